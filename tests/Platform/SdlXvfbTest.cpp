// The SDL backend on a real display: the window as the display server sees
// it, and SDL's events as the window procedure receives them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display.h"
#include "Platform/Window.h"
#include "Platform/SdlXvfbSupport.h"
#include "PlatformTestUtil.h"

namespace {

// SDL scancodes (USB usage numbers) and the virtual keys they give.
enum : int {
    kScA = 4, kScReturn = 40, kScF4 = 61, kScRight = 79, kScLCtrl = 224, kScLShift = 225, kScLAlt = 226,
    kScRCtrl = 228,
};
enum : int {
    kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkRight = 0x27, kVkA = 0x41,
    kVkF4 = 0x73, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4,
};
// SDL buttons.
enum : int { kLeft = 1, kMiddle = 2, kRight = 3, kX1 = 4, kX2 = 5 };

intptr_t Point(int x, int y)
{
    return static_cast<intptr_t>((uint32_t(x) & 0xFFFFu) | ((uint32_t(y) & 0xFFFFu) << 16));
}

bool IsInput(uint32_t message)
{
    return (message >= PLAT_WM_KEYDOWN && message <= PLAT_WM_SYSCHAR) ||
           (message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_XBUTTONUP);
}

class SdlXvfbTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        bool fail = false;
        const std::string why = guard_.StartSdl(&fail);
        if (fail) FAIL() << why;
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(Plat_GetBackend(), PlatBackend_Sdl);
    }
    void TearDown() override
    {
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        guard_.Leave();
        PlatformTest::TearDown();
    }

    // Creates, places and shows the main window, and waits until the display
    // has mapped it and given it the focus.
    PlatWindow OpenShown(int width = 320, int height = 240)
    {
        PlatWindow w = Plat_WindowCreate("Zorvane", width, height);
        if (!w) return nullptr;
        Plat_WindowSetPosition(w, 100, 60);
        std::vector<PlatMsg> got;
        if (!SdlShowAndWait(w, &got)) return nullptr;
        return w;
    }

    static bool Push(int kind, int code = 0, int value = 0, int x = 0, int y = 0, const char* text = nullptr)
    {
        const PlatSdlTestEvent e {kind, code, value, x, y, text};
        return Plat_SdlTestPushEvent(&e) == 1;
    }

    SdlDisplayGuard guard_;
};

} // namespace

TEST_F(SdlXvfbTest, WindowCaptionSizeShowAndMoveReachTheDisplay)
{
    // Windows-1252 in, UTF-8 on the window: n with tilde, the euro sign.
    PlatWindow w = Plat_WindowCreate(" Zorvane 3D v5.0b (Build 01) \xF1\x80", 570, 440);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(Plat_WindowNativeHandle(w), nullptr);
    char title[512] = {};
    ASSERT_EQ(Plat_WindowNativeTitle(w, title, sizeof title), 1);
    EXPECT_STREQ(title, " Zorvane 3D v5.0b (Build 01) \xC3\xB1\xE2\x82\xAC");
    Plat_WindowSetTitle(w, "Espa\xF1" "a");
    ASSERT_EQ(Plat_WindowNativeTitle(w, title, sizeof title), 1);
    EXPECT_STREQ(title, "Espa\xC3\xB1" "a");
    EXPECT_STREQ(Plat_WindowGetTitle(w), "Espa\xF1" "a");

    int cw = 0, ch = 0;
    ASSERT_EQ(Plat_WindowGetClientSize(w, &cw, &ch), 1);
    EXPECT_EQ(cw, 570);
    EXPECT_EQ(ch, 440);
    int dw = 0, dh = 0;
    ASSERT_EQ(Plat_GetDesktopSize(&dw, &dh), 1);
    EXPECT_GE(dw, 640);
    EXPECT_GE(dh, 480);

    // Showing activates the window, in the order Windows reports it.
    std::vector<PlatMsg> got;
    ASSERT_TRUE(SdlShowAndWait(w, &got)) << "no focus or no paint after show";
    std::vector<uint32_t> focus;
    for (const PlatMsg& m : got)
        if (m.message == PLAT_WM_ACTIVATEAPP || m.message == PLAT_WM_ACTIVATE || m.message == PLAT_WM_SETFOCUS)
            focus.push_back(m.message);
    EXPECT_EQ(focus, (std::vector<uint32_t> {PLAT_WM_ACTIVATEAPP, PLAT_WM_ACTIVATE, PLAT_WM_SETFOCUS}));
    EXPECT_EQ(Plat_WindowIsActive(w), 1);

    // Moving: the position reads back and the program hears of it.
    got.clear();
    ASSERT_EQ(Plat_WindowSetPosition(w, 100, 60), 1);
    int x = 0, y = 0;
    ASSERT_EQ(Plat_WindowGetPosition(w, &x, &y), 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);
    EXPECT_TRUE(SdlWaitMessages(&got, [](const std::vector<PlatMsg>& g) {
        for (const PlatMsg& m : g)
            if (m.message == PLAT_WM_MOVE && m.lParam == Point(100, 60)) return true;
        return false;
    })) << "no WM_MOVE to (100, 60)";
    int sx = 10, sy = 20;
    ASSERT_EQ(Plat_ClientToScreen(w, &sx, &sy), 1);
    EXPECT_EQ(sx, 110);
    EXPECT_EQ(sy, 80);

    // A new client size comes back from the display as WM_SIZE.
    got.clear();
    ASSERT_EQ(Plat_WindowSetClientSize(w, 400, 300), 1);
    EXPECT_TRUE(SdlWaitMessages(&got, [](const std::vector<PlatMsg>& g) {
        for (const PlatMsg& m : g)
            if (m.message == PLAT_WM_SIZE && m.lParam == Point(400, 300)) return true;
        return false;
    })) << "no WM_SIZE 400 x 300";
    ASSERT_EQ(Plat_WindowGetClientSize(w, &cw, &ch), 1);
    EXPECT_EQ(cw, 400);
    EXPECT_EQ(ch, 300);
}

TEST_F(SdlXvfbTest, SdlEventsBecomeWin32MessagesWithTheirKeyDataAndState)
{
    PlatWindow w = OpenShown();
    ASSERT_NE(w, nullptr);
    struct Expect {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Step {
        const char* name;
        std::vector<PlatSdlTestEvent> events;
        std::vector<Expect> expect;
        int heldAfter;    // a virtual key that must be held afterwards, or 0
        int releasedAfter; // one that must not be
    };
    using E = PlatSdlTestEvent;
    const uint32_t kPrev = 1u << 30, kUp = 1u << 31, kExt = 1u << 24, kAlt = 1u << 29;
    int wheelX = 50, wheelY = 60;
    Plat_ClientToScreen(w, &wheelX, &wheelY);
    const Step steps[] = {
        {"A down", {E {PlatSdlTest_KeyDown, kScA}}, {{PLAT_WM_KEYDOWN, kVkA, 0x1E0001}}, kVkA, 0},
        {"A repeat", {E {PlatSdlTest_KeyDown, kScA, 1}}, {{PLAT_WM_KEYDOWN, kVkA, intptr_t(0x1E0001 | kPrev)}}, kVkA, 0},
        {"A up", {E {PlatSdlTest_KeyUp, kScA}}, {{PLAT_WM_KEYUP, kVkA, intptr_t(0x1E0001 | kPrev | kUp)}}, 0, kVkA},
        {"right arrow is extended",
         {E {PlatSdlTest_KeyDown, kScRight}, E {PlatSdlTest_KeyUp, kScRight}},
         {{PLAT_WM_KEYDOWN, kVkRight, intptr_t(0x4D0001 | kExt)}, {PLAT_WM_KEYUP, kVkRight, intptr_t(0x4D0001 | kExt | kPrev | kUp)}},
         0, kVkRight},
        {"right Ctrl is the extended Ctrl",
         {E {PlatSdlTest_KeyDown, kScRCtrl}},
         {{PLAT_WM_KEYDOWN, kVkControl, intptr_t(0x1D0001 | kExt)}}, kVkRControl, kVkLControl},
        {"Ctrl held as well", {}, {}, kVkControl, 0},
        {"right Ctrl up", {E {PlatSdlTest_KeyUp, kScRCtrl}},
         {{PLAT_WM_KEYUP, kVkControl, intptr_t(0x1D0001 | kExt | kPrev | kUp)}}, 0, kVkControl},
        {"Alt+F4 are system keys",
         {E {PlatSdlTest_KeyDown, kScLAlt}, E {PlatSdlTest_KeyDown, kScF4}, E {PlatSdlTest_KeyUp, kScF4}},
         {{PLAT_WM_SYSKEYDOWN, kVkMenu, intptr_t(0x380001 | kAlt)},
          {PLAT_WM_SYSKEYDOWN, kVkF4, intptr_t(0x3E0001 | kAlt)},
          {PLAT_WM_SYSKEYUP, kVkF4, intptr_t(0x3E0001 | kAlt | kPrev | kUp)}},
         kVkLMenu, kVkF4},
        {"Alt up", {E {PlatSdlTest_KeyUp, kScLAlt}}, {{PLAT_WM_SYSKEYUP, kVkMenu, intptr_t(0x380001 | kPrev | kUp)}}, 0, kVkMenu},
        {"Return gives its character",
         {E {PlatSdlTest_KeyDown, kScReturn}, E {PlatSdlTest_KeyUp, kScReturn}},
         {{PLAT_WM_KEYDOWN, kVkReturn, 0x1C0001}, {PLAT_WM_CHAR, kVkReturn, 0x1C0001},
          {PLAT_WM_KEYUP, kVkReturn, intptr_t(0x1C0001 | kPrev | kUp)}},
         0, 0},
        {"UTF-8 text becomes Windows-1252 characters",
         {E {PlatSdlTest_Text, 0, 0, 0, 0, "\xC3\xB1\xE2\x82\xAC" "a"}},
         {{PLAT_WM_CHAR, 0xF1, 1}, {PLAT_WM_CHAR, 0x80, 1}, {PLAT_WM_CHAR, 'a', 1}}, 0, 0},
        {"motion", {E {PlatSdlTest_MouseMotion, 0, 0, 30, 40}}, {{PLAT_WM_MOUSEMOVE, 0, Point(30, 40)}}, 0, 0},
        {"left drag",
         {E {PlatSdlTest_ButtonDown, kLeft, 0, 31, 41}, E {PlatSdlTest_MouseMotion, 0, 0, 35, 45},
          E {PlatSdlTest_ButtonUp, kLeft, 0, 36, 46}},
         {{PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, Point(31, 41)}, {PLAT_WM_MOUSEMOVE, PLAT_MK_LBUTTON, Point(35, 45)},
          {PLAT_WM_LBUTTONUP, 0, Point(36, 46)}},
         0, 0x01},
        {"right and middle with Shift",
         {E {PlatSdlTest_KeyDown, kScLShift}, E {PlatSdlTest_ButtonDown, kRight, 0, 1, 2},
          E {PlatSdlTest_ButtonDown, kMiddle, 0, 3, 4}, E {PlatSdlTest_ButtonUp, kRight, 0, 5, 6},
          E {PlatSdlTest_ButtonUp, kMiddle, 0, 7, 8}, E {PlatSdlTest_KeyUp, kScLShift}},
         {{PLAT_WM_KEYDOWN, kVkShift, 0x2A0001},
          {PLAT_WM_RBUTTONDOWN, PLAT_MK_RBUTTON | PLAT_MK_SHIFT, Point(1, 2)},
          {PLAT_WM_MBUTTONDOWN, PLAT_MK_RBUTTON | PLAT_MK_MBUTTON | PLAT_MK_SHIFT, Point(3, 4)},
          {PLAT_WM_RBUTTONUP, PLAT_MK_MBUTTON | PLAT_MK_SHIFT, Point(5, 6)},
          {PLAT_WM_MBUTTONUP, PLAT_MK_SHIFT, Point(7, 8)},
          {PLAT_WM_KEYUP, kVkShift, intptr_t(0x2A0001 | kPrev | kUp)}},
         0, kVkShift},
        {"extra buttons",
         {E {PlatSdlTest_ButtonDown, kX1, 0, 9, 9}, E {PlatSdlTest_ButtonUp, kX1, 0, 9, 9},
          E {PlatSdlTest_ButtonDown, kX2, 0, 9, 9}, E {PlatSdlTest_ButtonUp, kX2, 0, 9, 9}},
         {{PLAT_WM_XBUTTONDOWN, (1u << 16) | PLAT_MK_XBUTTON1, Point(9, 9)}, {PLAT_WM_XBUTTONUP, 1u << 16, Point(9, 9)},
          {PLAT_WM_XBUTTONDOWN, (2u << 16) | PLAT_MK_XBUTTON2, Point(9, 9)}, {PLAT_WM_XBUTTONUP, 2u << 16, Point(9, 9)}},
         0, 0},
        {"wheel, at the cursor in screen coordinates",
         {E {PlatSdlTest_MouseMotion, 0, 0, 50, 60}, E {PlatSdlTest_Wheel, 0, 1}, E {PlatSdlTest_Wheel, 1, 2}},
         {{PLAT_WM_MOUSEMOVE, 0, Point(50, 60)}, {PLAT_WM_MOUSEWHEEL, 120u << 16, Point(wheelX, wheelY)},
          {PLAT_WM_MOUSEWHEEL, uintptr_t(uint16_t(-240)) << 16, Point(wheelX, wheelY)}},
         0, 0},
    };
    for (const Step& s : steps) {
        for (const PlatSdlTestEvent& e : s.events) ASSERT_TRUE(Push(e.kind, e.code, e.value, e.x, e.y, e.text)) << s.name;
        std::vector<PlatMsg> got;
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1))
            if (IsInput(m.message)) got.push_back(m);
        ASSERT_EQ(got.size(), s.expect.size()) << s.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].window, w) << s.name << " #" << i;
            EXPECT_EQ(got[i].message, s.expect[i].message) << s.name << " #" << i;
            EXPECT_EQ(got[i].wParam, s.expect[i].wParam) << s.name << " #" << i;
            EXPECT_EQ(got[i].lParam, s.expect[i].lParam) << s.name << " #" << i;
        }
        if (s.heldAfter) {
            EXPECT_EQ(Plat_GetAsyncKeyState(s.heldAfter) & 0x8000, 0x8000) << s.name;
        }
        if (s.releasedAfter) {
            EXPECT_EQ(Plat_IsKeyDown(s.releasedAfter), 0) << s.name;
        }
    }
}

TEST_F(SdlXvfbTest, FocusFollowsTheWindowAndTheCloseButtonAsksOnce)
{
    PlatWindow w = OpenShown();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Plat_WindowIsActive(w), 1);

    struct Case {
        const char* name;
        int show;
        std::vector<std::pair<uint32_t, uintptr_t>> expect;
    };
    const Case cases[] = {
        {"hidden: the focus goes", 0,
         {{PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE}, {PLAT_WM_ACTIVATEAPP, 0}, {PLAT_WM_KILLFOCUS, 0}}},
        {"shown: it comes back", 1, {{PLAT_WM_ACTIVATEAPP, 1}, {PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE}, {PLAT_WM_SETFOCUS, 0}}},
    };
    for (const Case& c : cases) {
        Plat_WindowShow(w, c.show);
        std::vector<PlatMsg> got;
        const uint32_t last = c.expect.back().first;
        ASSERT_TRUE(SdlWaitMessages(&got, [last](const std::vector<PlatMsg>& g) { return SdlHasMessage(g, last); }))
            << c.name;
        std::vector<std::pair<uint32_t, uintptr_t>> focus;
        for (const PlatMsg& m : got)
            if (m.message == PLAT_WM_ACTIVATE || m.message == PLAT_WM_ACTIVATEAPP || m.message == PLAT_WM_SETFOCUS ||
                m.message == PLAT_WM_KILLFOCUS)
                focus.push_back({m.message, m.wParam});
        EXPECT_EQ(focus, c.expect) << c.name;
        EXPECT_EQ(Plat_WindowIsActive(w), c.show) << c.name;
    }

    // The close button, a quit request from the session, and Alt+F4 through
    // the default window procedure each ask the program once to close.
    struct CloseCase {
        const char* name;
        std::vector<int> kinds;
    };
    const CloseCase closes[] = {
        {"close button", {PlatSdlTest_Close}},
        {"session quit", {PlatSdlTest_Quit}},
        {"close button, then the quit that follows it", {PlatSdlTest_Close, PlatSdlTest_Quit}},
    };
    for (const CloseCase& c : closes) {
        for (int kind : c.kinds) ASSERT_TRUE(Push(kind)) << c.name;
        std::vector<PlatMsg> got;
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1)) got.push_back(m);
        int closeCount = 0;
        for (const PlatMsg& g : got) closeCount += g.message == PLAT_WM_CLOSE;
        EXPECT_EQ(closeCount, 1) << c.name;
    }

    ASSERT_TRUE(Push(PlatSdlTest_KeyDown, kScLAlt));
    ASSERT_TRUE(Push(PlatSdlTest_KeyDown, kScF4));
    std::vector<uint32_t> chain;
    for (int round = 0; round < 4; ++round) {
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1)) {
            if (m.message == PLAT_WM_SYSKEYDOWN || m.message == PLAT_WM_SYSCOMMAND || m.message == PLAT_WM_CLOSE) {
                chain.push_back(m.message);
                Plat_DefWindowProc(m.window, m.message, m.wParam, m.lParam);
            }
        }
    }
    EXPECT_EQ(chain, (std::vector<uint32_t> {PLAT_WM_SYSKEYDOWN, PLAT_WM_SYSKEYDOWN, PLAT_WM_SYSCOMMAND, PLAT_WM_CLOSE}));
}

TEST_F(SdlXvfbTest, CursorMovesWhereItIsSetAndTheClipHoldsItInTheClientArea)
{
    PlatWindow w = OpenShown(320, 240);
    ASSERT_NE(w, nullptr);
    int wx = 0, wy = 0;
    ASSERT_EQ(Plat_WindowGetPosition(w, &wx, &wy), 1);

    // Setting the cursor reads back at once and reaches the window as the
    // display's own motion.
    ASSERT_EQ(Plat_SetCursorPos(wx + 20, wy + 30), 1);
    int x = -1, y = -1;
    ASSERT_EQ(Plat_GetCursorPos(&x, &y), 1);
    EXPECT_EQ(x, wx + 20);
    EXPECT_EQ(y, wy + 30);
    std::vector<PlatMsg> got;
    EXPECT_TRUE(SdlWaitMessages(&got, [](const std::vector<PlatMsg>& g) {
        for (const PlatMsg& m : g)
            if (m.message == PLAT_WM_MOUSEMOVE && m.lParam == Point(20, 30)) return true;
        return false;
    })) << "no WM_MOUSEMOVE at (20, 30)";

    struct Case {
        const char* name;
        int clip;
        int toX, toY;       // screen position asked for
        int wantX, wantY;   // where the cursor ends up
    };
    const Case cases[] = {
        {"clipped: held at the top-left corner", 1, 2, 2, wx, wy},
        {"clipped: held at the bottom-right corner", 1, wx + 1000, wy + 1000, wx + 319, wy + 239},
        {"clipped: free inside", 1, wx + 100, wy + 100, wx + 100, wy + 100},
        {"freed: anywhere", 0, 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Plat_ClipCursor(c.clip ? w : nullptr, c.clip), 1) << c.name;
        EXPECT_EQ(Plat_IsCursorClipped(), c.clip) << c.name;
        Plat_SetCursorPos(c.toX, c.toY);
        ASSERT_EQ(Plat_GetCursorPos(&x, &y), 1);
        EXPECT_EQ(x, c.wantX) << c.name;
        EXPECT_EQ(y, c.wantY) << c.name;
    }
}

// A window manager on this display for the length of a test: openbox, when
// installed; it ends with the test. Started without --replace, it leaves a
// manager that already runs there alone (and exits), and that one frames
// the windows instead.
struct WindowManager {
    pid_t pid = 0;
    WindowManager()
    {
        if (access("/usr/bin/openbox", X_OK) != 0)
            return;
        char name[] = "openbox";
        char* argv[] = {name, nullptr};
        extern char** environ;
        if (posix_spawn(&pid, "/usr/bin/openbox", nullptr, nullptr, argv, environ) != 0)
            pid = 0;
    }
    ~WindowManager()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

// Whether the window's frame is known and not empty.
bool Framed(PlatWindow w, int frame[4])
{
    return Plat_SdlTestWindowFrame(w, frame) == 1 && frame[0] > 0;
}

// A window manager tells a window's frame only some time after it maps the
// window: a window sized while hidden is centred without its frame, and
// moves to the place that centres it frame included once the frame is known.
TEST_F(SdlXvfbTest, UnderAWindowManagerAWindowSizedBeforeItsFrameIsKnownEndsCentredFrameIncluded)
{
    WindowManager manager;
    if (manager.pid <= 0)
        GTEST_SKIP() << "no window manager to run here (openbox)";
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    int frame[4] = {0, 0, 0, 0};
    std::vector<PlatMsg> got;
    // The manager has started once it frames a window.
    ASSERT_TRUE(SdlShowAndWait(w, &got));
    ASSERT_TRUE(SdlWaitMessages(&got, [&](const std::vector<PlatMsg>&) { return Framed(w, frame); }, 30000));
    Plat_WindowDestroy(w);

    w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Plat_WindowSetClientSize(w, 800, 600), 1);
    ASSERT_TRUE(SdlShowAndWait(w, &got));
    int dw = 0, dh = 0;
    ASSERT_EQ(Plat_GetDesktopSize(&dw, &dh), 1);
    int x = -1, y = -1, wantX = 0, wantY = 0;
    SdlWaitMessages(&got, [&](const std::vector<PlatMsg>&) {
        if (!Framed(w, frame))
            return false;
        wantX = (dw - (800 + frame[1] + frame[3])) / 2 + frame[1];
        wantY = (dh - (600 + frame[0] + frame[2])) / 2 + frame[0];
        Plat_WindowGetPosition(w, &x, &y);
        return x == wantX && y == wantY;
    });
    EXPECT_GT(frame[0], 0) << "the manager drew no title bar";
    EXPECT_EQ(x, wantX);
    EXPECT_EQ(y, wantY);
    Plat_WindowDestroy(w);
}

// Every mode change centres the window on its display and keeps it on it;
// full screen covers the display with the picture scaled into it, its
// aspect kept, and the program's client coordinates stay the picture's;
// leaving full screen puts the window back where it was.
TEST_F(SdlXvfbTest, ModeChangesCentreTheWindowAndFullScreenScalesThePictureIntoTheDisplay)
{
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    std::vector<PlatMsg> got;
    ASSERT_TRUE(SdlShowAndWait(w, &got));
    int dw = 0, dh = 0;
    ASSERT_EQ(Plat_GetDesktopSize(&dw, &dh), 1);
    ASSERT_GE(dw, 1024);
    // The display confirms a move later than SDL reports it: each check
    // waits for the place the window settles at.
    auto settlesAt = [&](int wantX, int wantY) {
        std::vector<PlatMsg> seen;
        SdlWaitMessages(&seen, [&](const std::vector<PlatMsg>&) {
            int x = -1, y = -1;
            Plat_WindowGetPosition(w, &x, &y);
            return x == wantX && y == wantY;
        });
        int x = -1, y = -1;
        Plat_WindowGetPosition(w, &x, &y);
        EXPECT_EQ(x, wantX);
        EXPECT_EQ(y, wantY);
    };
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {800, 600}, {640, 480}, {640, 480}, {320, 240}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        ASSERT_EQ(Plat_WindowSetClientSize(w, s.width, s.height), 1);
        settlesAt((dw - s.width) / 2, (dh - s.height) / 2);
    }
    // A window larger than the display keeps its top-left corner on it.
    ASSERT_EQ(Plat_WindowSetClientSize(w, dw + 400, dh + 26), 1);
    settlesAt(0, 0);

    ASSERT_EQ(Plat_WindowSetClientSize(w, 640, 480), 1);
    const int windowedX = (dw - 640) / 2, windowedY = (dh - 480) / 2;
    settlesAt(windowedX, windowedY);
    PlatDisplay d = Plat_DisplayOpen(0, w);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Plat_DisplaySetMode(d, 640, 480, 16, 1), PLAT_DISPLAY_OK);
    settlesAt(0, 0);
    int cw = 0, ch = 0;
    Plat_WindowGetClientSize(w, &cw, &ch);
    EXPECT_EQ(cw, dw);
    EXPECT_EQ(ch, dh);
    // The picture's centre is the display's; a point of the picture goes to
    // the screen and back unchanged; the bars lie outside the picture.
    int px = 320, py = 240;
    ASSERT_EQ(Plat_ClientToScreen(w, &px, &py), 1);
    EXPECT_EQ(px, dw / 2);
    EXPECT_EQ(py, dh / 2);
    for (const auto& p : {std::pair<int, int> {0, 0}, {639, 479}, {17, 301}}) {
        int sx = p.first, sy = p.second;
        Plat_ClientToScreen(w, &sx, &sy);
        Plat_ScreenToClient(w, &sx, &sy);
        EXPECT_EQ(sx, p.first);
        EXPECT_EQ(sy, p.second);
    }

    // A white frame shows as a centred picture with black bars.
    int result = 0;
    PlatSurface back = Plat_SurfaceCreate(d, 640, 480, PlatPixel_565, 0, &result);
    ASSERT_NE(back, nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_EQ(Plat_SurfaceLock(back, &pixels, &pitch), PLAT_DISPLAY_OK);
    for (int row = 0; row < 480; ++row)
        std::memset(static_cast<uint8_t*>(pixels) + row * pitch, 0xFF, 640 * 2);
    Plat_SurfaceUnlock(back);
    ASSERT_EQ(Plat_DisplayPresent(d, back), PLAT_DISPLAY_OK);
    std::vector<uint32_t> front(static_cast<size_t>(dw) * dh);
    int fw = 0, fh = 0;
    ASSERT_EQ(Plat_DisplayReadFront(d, front.data(), static_cast<int>(front.size()), &fw, &fh), PLAT_DISPLAY_OK);
    ASSERT_EQ(fw, dw);
    ASSERT_EQ(fh, dh);
    const double scale = std::min(dw / 640.0, dh / 480.0);
    const int left = static_cast<int>((dw - 640 * scale) / 2), top = static_cast<int>((dh - 480 * scale) / 2);
    // White through 16 bits a pixel keeps the high bits of each channel.
    constexpr uint32_t kHigh = 0xF0F0F0u;
    auto at = [&](int fx, int fy) { return front[static_cast<size_t>(fy) * dw + fx]; };
    EXPECT_EQ(at(dw / 2, dh / 2) & kHigh, kHigh);
    EXPECT_EQ(at(left + 2, top + 2) & kHigh, kHigh);
    EXPECT_EQ(at(dw - left - 3, dh - top - 3) & kHigh, kHigh);
    if (top > 2) {
        EXPECT_EQ(at(dw / 2, top - 2), 0u);
        EXPECT_EQ(at(dw / 2, dh - top + 1), 0u);
    }
    if (left > 2) {
        EXPECT_EQ(at(left - 2, dh / 2), 0u);
        EXPECT_EQ(at(dw - left + 1, dh / 2), 0u);
    }

    Plat_SurfaceDestroy(back);
    Plat_DisplayRestoreMode(d);
    ASSERT_EQ(Plat_DisplaySetMode(d, 640, 480, 16, 0), PLAT_DISPLAY_OK);
    Plat_WindowGetClientSize(w, &cw, &ch);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 480);
    settlesAt(windowedX, windowedY);
    Plat_DisplayClose(d);
    Plat_WindowDestroy(w);
}

// The driver's reload ends the mode and sets the next one at once: from
// full screen to full screen the window never leaves full screen, and the
// new mode's picture is scaled into it; a windowed mode after it leaves
// full screen, the window at the new mode's size, centred. Without a window
// manager and under one.
TEST_F(SdlXvfbTest, AFullScreenModeAfterAFullScreenModeKeepsTheWindowFullScreen)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
        std::unique_ptr<WindowManager> manager;
        if (managed) {
            manager = std::make_unique<WindowManager>();
            if (manager->pid <= 0)
                continue;
        }
        PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
        ASSERT_NE(w, nullptr);
        std::vector<PlatMsg> got;
        ASSERT_TRUE(SdlShowAndWait(w, &got));
        int frame[4] = {0, 0, 0, 0};
        if (managed) {
            ASSERT_TRUE(SdlWaitMessages(&got, [&](const std::vector<PlatMsg>&) { return Framed(w, frame); }, 30000));
        }
        int dw = 0, dh = 0;
        ASSERT_EQ(Plat_GetDesktopSize(&dw, &dh), 1);
        // Whether the window covers the display, waited for as the display
        // (or the manager) confirms it.
        auto coversDisplay = [&]() {
            std::vector<PlatMsg> seen;
            return SdlWaitMessages(&seen, [&](const std::vector<PlatMsg>&) {
                int x = -1, y = -1, cw = 0, ch = 0;
                Plat_WindowGetPosition(w, &x, &y);
                Plat_WindowGetClientSize(w, &cw, &ch);
                return x == 0 && y == 0 && cw == dw && ch == dh;
            });
        };
        PlatDisplay d = Plat_DisplayOpen(0, w);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(Plat_DisplaySetMode(d, 640, 480, 16, 1), PLAT_DISPLAY_OK);
        ASSERT_TRUE(coversDisplay());

        // The reload: the mode ends, the display closes and opens again.
        Plat_DisplayRestoreMode(d);
        Plat_DisplayClose(d);
        int cw = 0, ch = 0;
        Plat_WindowGetClientSize(w, &cw, &ch);
        EXPECT_EQ(cw, dw) << "the window left full screen between the two modes";
        EXPECT_EQ(ch, dh);
        d = Plat_DisplayOpen(0, w);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(Plat_DisplaySetMode(d, 800, 600, 16, 1), PLAT_DISPLAY_OK);
        EXPECT_TRUE(coversDisplay());
        // The new picture fills the display's height (or width), centred.
        const double scale = std::min(dw / 800.0, dh / 600.0);
        int px = 400, py = 300;
        ASSERT_EQ(Plat_ClientToScreen(w, &px, &py), 1);
        EXPECT_EQ(px, dw / 2);
        EXPECT_EQ(py, dh / 2);
        int ex = 799, ey = 599;
        Plat_ClientToScreen(w, &ex, &ey);
        EXPECT_NEAR(ex, (dw + 800 * scale) / 2 - 1, 2);
        EXPECT_NEAR(ey, (dh + 600 * scale) / 2 - 1, 2);

        // A windowed mode after it: the window leaves full screen at the
        // mode's size, centred (frame included under a manager).
        Plat_DisplayRestoreMode(d);
        Plat_DisplayClose(d);
        ASSERT_EQ(Plat_WindowSetClientSize(w, 800, 600), 1);
        d = Plat_DisplayOpen(0, w);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(Plat_DisplaySetMode(d, 800, 600, 16, 0), PLAT_DISPLAY_OK);
        int x = -1, y = -1, wantX = 0, wantY = 0;
        SdlWaitMessages(&got, [&](const std::vector<PlatMsg>&) {
            Plat_SdlTestWindowFrame(w, frame);
            wantX = (dw - (800 + frame[1] + frame[3])) / 2 + frame[1];
            wantY = (dh - (600 + frame[0] + frame[2])) / 2 + frame[0];
            Plat_WindowGetPosition(w, &x, &y);
            Plat_WindowGetClientSize(w, &cw, &ch);
            return x == wantX && y == wantY && cw == 800 && ch == 600;
        });
        EXPECT_EQ(cw, 800);
        EXPECT_EQ(ch, 600);
        EXPECT_EQ(x, wantX);
        EXPECT_EQ(y, wantY);
        Plat_DisplayClose(d);
        Plat_WindowDestroy(w);
    }
}
