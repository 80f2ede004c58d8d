// The main window record, the message queue, the frame counter and the
// cursor, shared by every backend; what only a backend can do goes through
// its window table (WindowSdl.cpp, WindowHeadless.cpp).
#include "Platform/Window.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "Platform/Clock.h"
#include "Platform/Signal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"

namespace {
// Alt+F4 and the close command of the default window procedure.
constexpr uintptr_t kVkF4 = 0x73;
constexpr uintptr_t kScClose = 0xF060;

// Oldest message at the front: PlatQueue_Post adds at the back and Plat_PeekMessage takes from the
// front.
std::deque<PlatMsg> g_queue;
// The only storage behind a window handle: g_main holds its address from a successful create until
// destroy and is null otherwise.
PlatWindowRec g_mainRec;
PlatWindow g_main = nullptr;

uint32_t g_frame = 0;
uint32_t g_quitAfterFrames = 0; // 0: never
int g_pacing = 1;               // ZORVANE_VSYNC, Plat_SetFramePacing
// Taken where a display tells no refresh of its own.
constexpr int kDefaultRefreshHz = 60;
constexpr int64_t kMicrosPerSecond = 1000000;

int g_cursorCount = 0; // ShowCursor display count; shown while >= 0
int g_clipped = 0;
PlatWindow g_capture = nullptr;

bool IsMain(PlatWindow window)
{
    // The null test matters: with no window open g_main is null too, and a null handle would
    // otherwise match it.
    return window && window == g_main;
}

const PlatWindowOps& Ops()
{
    return *PlatCore_Ops().window;
}

void Pump()
{
    // g_main may be null here, so a backend's pump has to cope with having no window.
    Ops().pump(g_main);
    Plat_PollSignal();
}
} // namespace

int PlatQueue_Post(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // With 10000 messages waiting an ordinary post gives 0, while a quit message still goes in as
    // number 10001.
    if (message != PLAT_WM_QUIT && g_queue.size() >= static_cast<size_t>(kPlatMaxQueuedMessages))
        return 0;
    PlatMsg msg {};
    msg.window = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = PlatClock_PeekTicks();
    g_queue.push_back(msg);
    return 1;
}

void PlatQueue_Clear(void)
{
    g_queue.clear();
}

// Keeps the low 16 bits of each coordinate, so a negative one survives only if the reader
// sign-extends its half: (-5, 10) packs to 0x000AFFFB.
intptr_t PlatQueue_PackPoint(int x, int y)
{
    constexpr uint32_t kWord = 0xFFFFu;
    constexpr int kHighWord = 16;
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & kWord) | ((static_cast<uint32_t>(y) & kWord) << kHighWord));
}

void PlatFrames_LoadFromEnv(void)
{
    const char* vsync = std::getenv("ZORVANE_VSYNC");
    // Only the exact text "0" turns pacing off; an unset or empty variable leaves it on.
    g_pacing = !(vsync && std::strcmp(vsync, "0") == 0);
    g_quitAfterFrames = 0;
    const char* env = std::getenv("ZORVANE_FRAMES");
    if (!env || !*env)
        return;
    char* end = nullptr;
    const long long n = std::strtoll(env, &end, 10);
    // The whole text must be a number from 1 to UINT32_MAX: "100" counts, while "100x", "0" and
    // "-3" leave the run unlimited. A number too big for strtoll comes back as LLONG_MAX and fails
    // the upper bound.
    if (end && *end == 0 && n > 0 && n <= UINT32_MAX)
        g_quitAfterFrames = static_cast<uint32_t>(n);
}

// Resets only this file's counters and flags: the window record stays, and the queue is emptied
// separately by PlatQueue_Clear.
void PlatFrames_Reset(void)
{
    g_frame = 0;
    g_quitAfterFrames = 0;
    g_pacing = 1;
    PlatPace_Reset();
    g_cursorCount = 0;
    g_clipped = 0;
    g_capture = nullptr;
}

PlatWindow Plat_WindowCreate(const char* title, int width, int height)
{
    if (g_main || width <= 0 || height <= 0)
        return nullptr;
    PlatWindowRec* rec = &g_mainRec;
    *rec = PlatWindowRec {};
    PlatText_Copy(rec->title, sizeof rec->title, title);
    rec->width = rec->windowedWidth = width;
    rec->height = rec->windowedHeight = height;
    // The record is filled in before this call because the SDL backend reads the title and size
    // from it. g_main is set only on success, so a failed create can be tried again.
    if (!Ops().create(rec))
        return nullptr;
    g_main = rec;
    return g_main;
}

void Plat_WindowDestroy(PlatWindow window)
{
    if (!IsMain(window))
        return;
    // The backend goes first, while the record still holds the native handle it needs. The record
    // is wiped last, procedure included, so a window created later needs Plat_SetWindowProc again.
    Ops().destroy(window);
    if (g_capture == window)
        g_capture = nullptr;
    g_clipped = 0;
    g_main = nullptr;
    *window = PlatWindowRec {};
}

void Plat_WindowShow(PlatWindow window, int show)
{
    if (!IsMain(window))
        return;
    // Taken before the flags change: the headless backend compares old and new visibility to
    // decide on a focus change. Minimising a shown window passes 1 here and takes the focus away.
    const int wasShown = window->shown && !window->minimized;
    window->minimized = show == 2 || show == kPlatWindowMinimize || show == 7 || show == 11;
    window->shown = show ? 1 : 0;
    Ops().show(window, wasShown);
}

int Plat_WindowIsMinimized(PlatWindow window)
{
    return IsMain(window) && window->shown && window->minimized ? 1 : 0;
}

void Plat_WindowSetTitle(PlatWindow window, const char* title)
{
    if (!IsMain(window))
        return;
    PlatText_Copy(window->title, sizeof window->title, title);
    Ops().setTitle(window);
}

// The pointer leads into the window record, so its text changes with the next Plat_WindowSetTitle
// and is cleared on destroy.
const char* Plat_WindowGetTitle(PlatWindow window)
{
    return IsMain(window) ? window->title : "";
}

int Plat_WindowGetClientSize(PlatWindow window, int* width, int* height)
{
    if (!IsMain(window))
        return 0;
    if (width)
        *width = window->width;
    if (height)
        *height = window->height;
    return 1;
}

int Plat_WindowSetClientSize(PlatWindow window, int width, int height)
{
    if (!IsMain(window) || width <= 0 || height <= 0)
        return 0;
    // A window size is a windowed mode's: full screen kept for the next
    // mode ends here.
    if (window->fullscreenHeld)
        Plat_WindowSetFullscreen(window, 0);
    Ops().setClientSize(window, width, height);
    window->width = width;
    window->height = height;
    if (!window->fullscreen) {
        window->windowedWidth = width;
        window->windowedHeight = height;
    }
    return 1;
}

int Plat_WindowGetPosition(PlatWindow window, int* x, int* y)
{
    if (!IsMain(window))
        return 0;
    // Asking for the origin brings the record up to date with the display.
    int originX = 0, originY = 0;
    // The answer is read from the record, not from these two locals: the headless backend gives 0,
    // 0 as the origin while its record keeps the position last set.
    Ops().clientOrigin(window, &originX, &originY);
    if (x)
        *x = window->x;
    if (y)
        *y = window->y;
    return 1;
}

int Plat_WindowSetPosition(PlatWindow window, int x, int y)
{
    if (!IsMain(window))
        return 0;
    // The backend stores the resulting position in the record and queues PLAT_WM_MOVE, so neither
    // is done here.
    Ops().setPosition(window, x, y);
    return 1;
}

int Plat_GetDesktopSize(int* width, int* height)
{
    // Both stay 0 if SDL cannot read the desktop's mode; the function returns 1 even then.
    int w = 0, h = 0;
    Ops().desktopSize(&w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

int Plat_WindowIsActive(PlatWindow window)
{
    return IsMain(window) && window->active;
}

int Plat_WindowSetFullscreen(PlatWindow window, int fullscreen)
{
    if (!IsMain(window))
        return 0;
    // Any call ends a held full screen, even one that asks for the state the window is already in.
    window->fullscreenHeld = 0;
    fullscreen = fullscreen ? 1 : 0;
    if (fullscreen == window->fullscreen)
        return 1;
    // The backend updates the record's fullscreen field, and SDL's leaves it alone when the switch
    // is refused. The 1 returned therefore does not prove that the mode changed.
    Ops().setFullscreen(window, fullscreen);
    return 1;
}

void* Plat_WindowNativeHandle(PlatWindow window)
{
    return IsMain(window) ? window->native : nullptr;
}

PlatWindow Plat_MainWindow(void)
{
    return g_main;
}

int Plat_PeekMessage(PlatMsg* out, int remove)
{
    Pump();
    if (g_queue.empty())
        return 0;
    // A null out with remove set drops the front message unread.
    if (out)
        *out = g_queue.front();
    if (remove)
        g_queue.pop_front();
    return 1;
}

int Plat_WaitMessage(uint32_t timeoutMs)
{
    Pump();
    if (!g_queue.empty())
        return 1;
    Ops().wait(timeoutMs);
    // SDL's wait only notices that events are pending; this second pump turns them into messages.
    // The result can still be 0, after a timeout or an event that yields no message.
    Pump();
    return !g_queue.empty();
}

int Plat_PostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return PlatQueue_Post(window, message, wParam, lParam);
}

void Plat_PostQuitMessage(int exitCode)
{
    PlatQueue_Post(nullptr, PLAT_WM_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(exitCode)), 0);
}

// Takes effect only on an existing window, since creating one clears the record. A null proc
// brings back Plat_DefWindowProc.
void Plat_SetWindowProc(PlatWindow window, PlatWndProc proc)
{
    if (window)
        window->proc = proc;
}

intptr_t Plat_DispatchMessage(const PlatMsg* message)
{
    if (!message || message->message == PLAT_WM_QUIT)
        return 0;
    // Still null when no window is open; the message then goes to Plat_DefWindowProc with a null
    // window.
    PlatWindow window = message->window ? message->window : Plat_MainWindow();
    if (window && window->proc)
        return window->proc(window, message->message, message->wParam, message->lParam);
    return Plat_DefWindowProc(window, message->message, message->wParam, message->lParam);
}

intptr_t Plat_DefWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Each step queues the next instead of acting, so the window's procedure sees every one and
    // can break the chain. PLAT_WM_DESTROY has no default action: posting the quit message is left
    // to whoever handles it.
    switch (message) {
    case PLAT_WM_CLOSE:
        PlatQueue_Post(window, PLAT_WM_DESTROY, 0, 0);
        return 0;
    case PLAT_WM_SYSKEYDOWN:
        if (wParam == kVkF4 && (static_cast<uint32_t>(lParam) & PLAT_KEYDATA_ALT))
            PlatQueue_Post(window, PLAT_WM_SYSCOMMAND, kScClose, 0);
        return 0;
    case PLAT_WM_SYSCOMMAND:
        if (wParam == kScClose)
            PlatQueue_Post(window, PLAT_WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

int64_t PlatPace_RefreshIntervalUs(void)
{
    if (!g_pacing)
        return 0;
    const int hz = Ops().refreshHz(g_main);
    // Whole microseconds, rounded down: 60 Hz gives 16666 and 144 Hz gives 6944. SDL's backend
    // reports 0 for an unknown rate, which takes the default.
    return kMicrosPerSecond / (hz > 0 ? hz : kDefaultRefreshHz);
}

void Plat_FrameTick(void)
{
    Ops().frame(g_frame, g_quitAfterFrames != 0);
    ++g_frame;
    // Tested for equality after the increment, so a run of N frames posts its quit once, not on
    // each later tick.
    if (g_quitAfterFrames && g_frame == g_quitAfterFrames)
        Plat_PostQuitMessage(0);
    const int64_t interval = Plat_FramePacingIntervalUs();
    // PlatPace_TakeFrame stands first so that it runs on every tick; with the operands swapped it
    // would be skipped whenever the interval is 0.
    if (!PlatPace_TakeFrame() && interval > 0)
        PlatPace_Wait(interval);
}

void Plat_SetFramePacing(int on)
{
    g_pacing = on ? 1 : 0;
}

int Plat_FramePacing(void)
{
    return g_pacing;
}

int64_t Plat_FramePacingIntervalUs(void)
{
    // A counted run is a scripted one: its frames are held back only by
    // what presenting itself waits for.
    return g_quitAfterFrames ? 0 : PlatPace_RefreshIntervalUs();
}

uint32_t Plat_FrameNumber(void)
{
    return g_frame;
}

int Plat_GetCursorPos(int* x, int* y)
{
    int cx = 0, cy = 0;
    // A 0 means the backend has no pointer of its own, as headless or before SDL's video is up;
    // the position kept by the input code is used instead.
    if (!Ops().getCursor(&cx, &cy))
        PlatInput_GetCursorClient(&cx, &cy);
    if (x)
        *x = cx;
    if (y)
        *y = cy;
    return 1;
}

int Plat_SetCursorPos(int x, int y)
{
    return Ops().setCursor(g_main, x, y);
}

// A 640x480 picture in a 1920x1080 window is limited by height: scale 1080/480 = 2.25, width 1440,
// offsetX (1920 - 1440) / 2 = 240. A 1280x720 picture in 1024x768 is limited by width: scale 0.8,
// height 576, offsetY 96.
PlatPictureFit PlatWindow_PictureFit(const PlatWindowRec* rec)
{
    // Without a usable picture or window size this neutral fit is returned, so the conversions
    // below never divide by zero.
    PlatPictureFit fit {1.0, 0.0, 0.0};
    if (!rec || rec->pictureWidth <= 0 || rec->pictureHeight <= 0 || rec->width <= 0 || rec->height <= 0)
        return fit;
    // The display's own letterbox: the picture as large as the window lets
    // it, centred, the bars on the sides that are left over.
    const double w = rec->width, h = rec->height;
    const double pw = rec->pictureWidth, ph = rec->pictureHeight;
    constexpr double kSameAspect = 0.0001;
    const double want = pw / ph, real = w / h;
    if (std::fabs(want - real) < kSameAspect) {
        fit.scale = w / pw;
    } else if (want > real) {
        fit.scale = w / pw;
        fit.offsetY = static_cast<int>((h - std::floor(ph * fit.scale)) / 2);
    } else {
        fit.scale = h / ph;
        fit.offsetX = static_cast<int>((w - std::floor(pw * fit.scale)) / 2);
    }
    return fit;
}

// Only marks the full screen as held; the next Plat_WindowSetClientSize sees the mark and leaves
// full screen before it resizes.
void PlatWindow_HoldFullscreen(PlatWindowRec* rec)
{
    if (IsMain(rec) && rec->fullscreen)
        rec->fullscreenHeld = 1;
}

void PlatWindow_SetPicture(PlatWindowRec* rec, int width, int height)
{
    if (!rec)
        return;
    // One bad dimension clears both, so 640x0 is stored as 0x0 and means no picture.
    rec->pictureWidth = width > 0 && height > 0 ? width : 0;
    rec->pictureHeight = width > 0 && height > 0 ? height : 0;
}

namespace {
// Where the main window's picture stands on the screen: the client area's
// origin and the picture's fit in it.
struct PictureFrame {
    int originX = 0;
    int originY = 0;
    PlatPictureFit fit{};
};

// False for another window or a point without both coordinates.
bool MainPictureFrame(PlatWindow window, const int* x, const int* y, PictureFrame* frame)
{
    if (!IsMain(window) || !x || !y)
        return false;
    Ops().clientOrigin(window, &frame->originX, &frame->originY);
    frame->fit = PlatWindow_PictureFit(window);
    return true;
}
} // namespace

// With the client origin at x = 100, scale 2.25 and offsetX 240, screen x 400 gives 60 / 2.25 =
// 26.67, so 26. floor, unlike a plain cast, keeps a point just inside the left bar negative: 339
// gives -1, not 0.
int Plat_ScreenToClient(PlatWindow window, int* x, int* y)
{
    PictureFrame f;
    if (!MainPictureFrame(window, x, y, &f))
        return 0;
    *x = static_cast<int>(std::floor((*x - f.originX - f.fit.offsetX) / f.fit.scale));
    *y = static_cast<int>(std::floor((*y - f.originY - f.fit.offsetY) / f.fit.scale));
    return 1;
}

// With the same numbers, picture x 26 gives ceil(58.5) = 59 and screen x 399, which converts back
// to 26; rounding down to 398 would come back as 25.
int Plat_ClientToScreen(PlatWindow window, int* x, int* y)
{
    PictureFrame f;
    if (!MainPictureFrame(window, x, y, &f))
        return 0;
    // Rounded up, so that the way back lands on the same picture pixel.
    *x = f.originX + static_cast<int>(f.fit.offsetX + std::ceil(*x * f.fit.scale));
    *y = f.originY + static_cast<int>(f.fit.offsetY + std::ceil(*y * f.fit.scale));
    return 1;
}

int Plat_ShowCursor(int show)
{
    // Calls nest: after two hides the count is -2, and two shows are needed before the cursor is
    // visible again.
    g_cursorCount += show ? 1 : -1;
    Ops().showCursor(g_cursorCount >= 0);
    return g_cursorCount;
}

int Plat_ClipCursor(PlatWindow window, int clip)
{
    // Freeing the cursor is accepted with any handle, even null, so it also works once the window
    // is gone.
    if (clip && !IsMain(window))
        return 0;
    if (g_main)
        Ops().clipCursor(g_main, clip);
    g_clipped = clip ? 1 : 0;
    return 1;
}

int Plat_IsCursorClipped(void)
{
    return g_clipped;
}

void Plat_SetCapture(PlatWindow window)
{
    if (!IsMain(window))
        return;
    g_capture = window;
    Ops().capture(1);
}

void Plat_ReleaseCapture(void)
{
    // Without a capture the backend is not called, so a repeated release does nothing.
    if (!g_capture)
        return;
    g_capture = nullptr;
    Ops().capture(0);
}

PlatWindow Plat_GetCapture(void)
{
    return g_capture;
}
