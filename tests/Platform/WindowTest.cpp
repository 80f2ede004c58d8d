/*
 * Checks the window, its message queue and the input state without a real display. Tests post
 * messages or load a text script, advance with Plat_FrameTick and read what has been queued. A
 * tick replays the script lines of its frame, counted from 0, and the effect shows twice: as
 * messages and as polled state such as keys, cursor and gamepad. Emptying the queue between ticks
 * keeps the messages of different frames apart. Settings from environment variables need a
 * shutdown and a new start after the variable is set.
 */
#include <cstdlib>
#include <vector>

#include "Platform/Display.h"
#include "Platform/Window.h"
#include "PlatformTestUtil.h"

namespace {
// Takes messages until none is left. The argument 1 removes each one; with 0 the loop would see
// the first message forever. A quit is collected like the others and does not end the loop.
std::vector<PlatMsg> Drain()
{
    std::vector<PlatMsg> all;
    PlatMsg m {};
    while (Plat_PeekMessage(&m, 1))
        all.push_back(m);
    return all;
}

// Narrows lParam to 32 unsigned bits, so that key data with the top bit set, such as 0xC1480001,
// compares equal however wide or signed lParam is.
uint32_t Data(const PlatMsg& m)
{
    return static_cast<uint32_t>(m.lParam);
}
} // namespace

using PlatformWindowTest = PlatformTest;

TEST_F(PlatformWindowTest, QueueKeepsOrderAndQuitIsAMessage)
{
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    // One window at a time: a second create is refused while the first exists.
    EXPECT_EQ(Plat_WindowCreate("second", 10, 10), nullptr);
    Plat_PostMessage(w, PLAT_WM_USER, 1, 2);
    // The quit is posted between two user messages to show that it keeps its place and does not
    // wait for the queue to run empty.
    Plat_PostQuitMessage(3);
    Plat_PostMessage(w, PLAT_WM_USER + 1, 0, 0);

    PlatMsg m {};
    ASSERT_EQ(Plat_PeekMessage(&m, 0), 1); // peek leaves it queued
    EXPECT_EQ(m.message, PLAT_WM_USER);
    const std::vector<PlatMsg> all = Drain();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].message, PLAT_WM_USER);
    EXPECT_EQ(all[0].wParam, 1u);
    EXPECT_EQ(all[0].lParam, 2);
    EXPECT_EQ(all[1].message, PLAT_WM_QUIT);
    EXPECT_EQ(all[1].wParam, 3u);
    EXPECT_EQ(all[2].message, PLAT_WM_USER + 1);
    EXPECT_EQ(Plat_PeekMessage(&m, 1), 0);
}

TEST_F(PlatformWindowTest, FullQueueRefusesPostsButNeverTheQuit)
{
    // Each post carries its number in wParam, so the check on the last user message below shows
    // that the queue kept the posts up to its limit in order.
    for (int i = 0; i < kPlatMaxQueuedMessages; ++i)
        ASSERT_EQ(Plat_PostMessage(nullptr, PLAT_WM_USER, static_cast<uintptr_t>(i), 0), 1) << "post " << i;
    EXPECT_EQ(Plat_PostMessage(nullptr, PLAT_WM_USER, 0, 0), 0);
    // The quit is accepted although the queue has just refused an ordinary post, which makes the
    // total one more than the limit.
    Plat_PostQuitMessage(0);
    const std::vector<PlatMsg> all = Drain();
    ASSERT_EQ(all.size(), static_cast<size_t>(kPlatMaxQueuedMessages) + 1);
    EXPECT_EQ(all[kPlatMaxQueuedMessages - 1].wParam, static_cast<uintptr_t>(kPlatMaxQueuedMessages - 1));
    EXPECT_EQ(all.back().message, PLAT_WM_QUIT);
    EXPECT_EQ(Plat_PostMessage(nullptr, PLAT_WM_USER, 0, 0), 1); // room again once taken
}

TEST_F(PlatformWindowTest, FramesVariablePostsQuitAfterN)
{
    Plat_Shutdown();
    setenv("ZORVANE_FRAMES", "3", 1);
    ASSERT_EQ(Plat_Init(), 1);
    PlatMsg m {};
    // With a limit of 3 the first two ticks must stay silent; the third one posts the quit.
    for (int i = 0; i < 2; ++i) {
        Plat_FrameTick();
        EXPECT_EQ(Plat_PeekMessage(&m, 1), 0) << "frame " << i;
    }
    Plat_FrameTick();
    EXPECT_EQ(Plat_FrameNumber(), 3u);
    ASSERT_EQ(Plat_PeekMessage(&m, 1), 1);
    EXPECT_EQ(m.message, PLAT_WM_QUIT);
    Plat_FrameTick();
    EXPECT_EQ(Plat_PeekMessage(&m, 1), 0); // posted once; the program re-posts it
}

TEST_F(PlatformWindowTest, ScriptReplaysKeysIntoMessagesAndKeyState)
{
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    // The result is the number of commands: seven lines less the comment line give 6. A key may be
    // written in hexadecimal, in decimal (38 is 0x26) or as a letter, and a comment may follow a
    // command.
    ASSERT_EQ(Plat_InputScriptLoadText("# keys\n"
                                       "1 keydown 0x26\n"
                                       "1 keydown 38\n"
                                       "2 keyup 38\n"
                                       "2 key a\n"
                                       "3 keydown 0x12\n"
                                       "3 key 0x73 # Alt+F4\n"),
              6);
    Plat_FrameTick(); // frame 0: nothing
    EXPECT_TRUE(Drain().empty());

    Plat_FrameTick(); // frame 1: up arrow, then its auto-repeat
    std::vector<PlatMsg> f1 = Drain();
    ASSERT_EQ(f1.size(), 2u);
    EXPECT_EQ(f1[0].message, PLAT_WM_KEYDOWN);
    EXPECT_EQ(f1[0].wParam, 0x26u);
    // The low word is the repeat count 1, bits 16 to 23 hold the scan code and bit 24 marks an
    // extended key.
    EXPECT_EQ(Data(f1[0]), 0x01480001u); // scan 0x48, extended, first press
    EXPECT_EQ(Data(f1[1]), 0x41480001u); // previous-state bit on the repeat
    // Bit 15 says the key is down now, bit 0 that it was pressed since the last query. Asking
    // clears bit 0, so the two calls in a row give different answers.
    EXPECT_EQ(Plat_GetAsyncKeyState(0x26), static_cast<int16_t>(0x8001));
    EXPECT_EQ(Plat_GetAsyncKeyState(0x26), static_cast<int16_t>(0x8000)); // bit 0 cleared by the test
    EXPECT_TRUE(Plat_IsKeyDown(0x26));

    Plat_FrameTick(); // frame 2: release, then A down and up
    std::vector<PlatMsg> f2 = Drain();
    ASSERT_EQ(f2.size(), 3u);
    EXPECT_EQ(f2[0].message, PLAT_WM_KEYUP);
    // A release sets bits 30 and 31 on top of the press data: 0x01480001 becomes 0xC1480001.
    EXPECT_EQ(Data(f2[0]), 0xC1480001u);
    EXPECT_EQ(f2[1].message, PLAT_WM_KEYDOWN);
    EXPECT_EQ(f2[1].wParam, 0x41u);
    EXPECT_EQ(Data(f2[1]), 0x001E0001u);
    EXPECT_EQ(f2[2].message, PLAT_WM_KEYUP);
    EXPECT_FALSE(Plat_IsKeyDown(0x26));
    // A was pressed and released since the last test: bit 0 only.
    EXPECT_EQ(Plat_GetAsyncKeyState('A'), 1);
    EXPECT_EQ(Plat_GetAsyncKeyState('A'), 0);

    Plat_FrameTick(); // frame 3: Alt, then F4 with Alt held
    std::vector<PlatMsg> f3 = Drain();
    // Alt down, F4 down and F4 up. The script has no release for Alt, so it is still held when the
    // key state is checked below.
    ASSERT_EQ(f3.size(), 3u);
    EXPECT_EQ(f3[0].message, PLAT_WM_SYSKEYDOWN);
    EXPECT_EQ(f3[0].wParam, 0x12u);
    EXPECT_EQ(f3[1].message, PLAT_WM_SYSKEYDOWN);
    EXPECT_EQ(f3[1].wParam, 0x73u);
    EXPECT_EQ(Data(f3[1]), 0x203E0001u); // scan 0x3E with the Alt context bit
    EXPECT_EQ(f3[2].message, PLAT_WM_SYSKEYUP);
    EXPECT_TRUE(Plat_IsKeyDown(0x12));
    EXPECT_TRUE(Plat_IsKeyDown(0xA4)); // left Alt as well as the generic code

    // Alt+F4 through the default handling becomes SC_CLOSE, then WM_CLOSE.
    Plat_DefWindowProc(w, f3[1].message, f3[1].wParam, f3[1].lParam);
    std::vector<PlatMsg> sys = Drain();
    // The default handling queues the system command instead of acting on it directly, so one
    // message is waiting here.
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].message, PLAT_WM_SYSCOMMAND);
    EXPECT_EQ(sys[0].wParam, 0xF060u);
}

TEST_F(PlatformWindowTest, ScriptReplaysMouseFocusCharsAndQuit)
{
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Plat_InputScriptLoadText("0 focus 1\n"
                                       "0 mousemove 100 200\n"
                                       "0 lbuttondown 101 201\n"
                                       "0 mousemove 102 202\n"
                                       "0 lbuttonup 102 202\n"
                                       "0 wheel -120\n"
                                       "0 char 0xF1\n"
                                       "0 key 13\n"
                                       "1 focus 0\n"
                                       "1 quit\n"),
              10);
    Plat_FrameTick();
    const std::vector<PlatMsg> f0 = Drain();
    // Eight commands of frame 0 make twelve messages: gaining the focus gives three, and the Enter
    // key gives a character between its press and release. The letter key in the test above gave
    // no character message.
    const uint32_t expected[] = {PLAT_WM_ACTIVATEAPP, PLAT_WM_ACTIVATE, PLAT_WM_SETFOCUS, PLAT_WM_MOUSEMOVE,
                                 PLAT_WM_LBUTTONDOWN, PLAT_WM_MOUSEMOVE, PLAT_WM_LBUTTONUP, PLAT_WM_MOUSEWHEEL,
                                 PLAT_WM_CHAR, PLAT_WM_KEYDOWN, PLAT_WM_CHAR, PLAT_WM_KEYUP};
    ASSERT_EQ(f0.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < f0.size(); ++i)
        EXPECT_EQ(f0[i].message, expected[i]) << "message " << i;
    EXPECT_EQ(f0[1].wParam, PLAT_WA_ACTIVE);
    // The position is packed with x in the low word and y in the high word: 100 and 200 give
    // 13107300.
    EXPECT_EQ(f0[3].lParam, 100 | (200 << 16));
    EXPECT_EQ(f0[5].wParam, PLAT_MK_LBUTTON); // moved with the button held
    // The button word describes the state after the release, hence 0.
    EXPECT_EQ(f0[6].wParam, 0u);
    // The wheel distance is a signed value in the high word; without the cast to 16 bits, -120
    // would read as 65416.
    EXPECT_EQ(static_cast<int16_t>(f0[7].wParam >> 16), -120);
    EXPECT_EQ(f0[8].wParam, 0xF1u);
    EXPECT_EQ(f0[10].wParam, 13u);
    EXPECT_TRUE(Plat_WindowIsActive(w));
    int x = 0, y = 0;
    Plat_GetCursorPos(&x, &y);
    // The cursor rests where the last mouse line put it, the button release at 102, 202.
    EXPECT_EQ(x, 102);
    EXPECT_EQ(y, 202);
    // Mouse buttons share the key state table. This one is already up again, so bit 0 alone is
    // set.
    EXPECT_EQ(Plat_GetAsyncKeyState(0x01), 1); // left button pressed since last test

    Plat_FrameTick();
    const std::vector<PlatMsg> f1 = Drain();
    ASSERT_EQ(f1.size(), 4u);
    // On losing the focus the window message comes before the application message, the reverse of
    // the order on gaining it.
    EXPECT_EQ(f1[0].message, PLAT_WM_ACTIVATE);
    EXPECT_EQ(f1[0].wParam, PLAT_WA_INACTIVE);
    EXPECT_EQ(f1[1].message, PLAT_WM_ACTIVATEAPP);
    EXPECT_EQ(f1[2].message, PLAT_WM_KILLFOCUS);
    EXPECT_EQ(f1[3].message, PLAT_WM_QUIT);
    EXPECT_FALSE(Plat_WindowIsActive(w));
}

TEST_F(PlatformWindowTest, MalformedScriptIsRejectedWhole)
{
    // One fault per text, in order: no key, a frame that is no number, a key code out of range, an
    // unknown command, a missing coordinate, a focus value other than 0 or 1, a negative frame, an
    // unknown button action and a surplus word.
    const char* bad[] = {
        "0 keydown\n", "x key 13\n", "0 key 300\n", "0 jump 1\n", "0 mousemove 1\n", "0 focus 2\n", "-1 quit\n",
        "0 lbuttonsideways 1 2\n", "0 quit now\n",
    };
    for (const char* text : bad) {
        EXPECT_EQ(Plat_InputScriptLoadText(text), -1) << text;
        // A tick after the refusal shows that nothing of the text was kept for replay.
        Plat_FrameTick();
        PlatMsg m {};
        EXPECT_EQ(Plat_PeekMessage(&m, 1), 0) << text;
    }
    EXPECT_EQ(Plat_InputScriptLoadFile("/nonexistent/script"), -1);
}

TEST_F(PlatformWindowTest, ScriptFileFromEnvironment)
{
    FILE* f = std::fopen("input.txt", "w");
    ASSERT_NE(f, nullptr);
    // The line ends are CR LF on purpose: the CR must not become part of the key name or of the
    // command.
    std::fputs("0 key W\r\n2 quit\r\n", f);
    std::fclose(f);
    Plat_Shutdown();
    setenv("ZORVANE_INPUT", "input.txt", 1);
    ASSERT_EQ(Plat_Init(), 1);
    Plat_FrameTick();
    PlatMsg m {};
    ASSERT_EQ(Plat_PeekMessage(&m, 1), 1);
    EXPECT_EQ(m.message, PLAT_WM_KEYDOWN);
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>('W'));
    // Drops the key's remaining messages, so that the next one seen is the quit.
    Drain();
    // Frame 1 has no lines; the second of these ticks is frame 2, which quits.
    Plat_FrameTick();
    Plat_FrameTick();
    ASSERT_EQ(Plat_PeekMessage(&m, 1), 1);
    EXPECT_EQ(m.message, PLAT_WM_QUIT);
}

TEST_F(PlatformWindowTest, CursorClipShowCountAndWindowRecord)
{
    PlatWindow w = Plat_WindowCreate("Caf\xE9", 570, 440);
    ASSERT_NE(w, nullptr);
    // The title comes back byte for byte, without conversion to UTF-8.
    EXPECT_STREQ(Plat_WindowGetTitle(w), "Caf\xE9");
    EXPECT_EQ(Plat_WindowNativeHandle(w), nullptr);
    // Showing and hiding moves a counter and returns its new value: from 0, two hides give -2 and
    // one show brings it back to -1. A single show therefore does not undo two hides.
    EXPECT_EQ(Plat_ShowCursor(0), -1);
    EXPECT_EQ(Plat_ShowCursor(0), -2);
    EXPECT_EQ(Plat_ShowCursor(1), -1);
    EXPECT_EQ(Plat_ClipCursor(w, 1), 1);
    EXPECT_EQ(Plat_IsCursorClipped(), 1);
    Plat_ClipCursor(nullptr, 0);
    EXPECT_EQ(Plat_IsCursorClipped(), 0);
    Plat_SetCapture(w);
    EXPECT_EQ(Plat_GetCapture(), w);
    Plat_ReleaseCapture();
    EXPECT_EQ(Plat_GetCapture(), nullptr);

    Plat_SetCursorPos(285, 220);
    int x = 0, y = 0;
    Plat_GetCursorPos(&x, &y);
    EXPECT_EQ(x, 285);
    EXPECT_EQ(y, 220);
    ASSERT_EQ(Plat_ScreenToClient(w, &x, &y), 1);
    // The client area starts at the left edge of the desktop here, so x is the same in both
    // systems.
    EXPECT_EQ(x, 285);

    int cw = 0, ch = 0;
    Plat_WindowSetFullscreen(w, 1);
    Plat_WindowGetClientSize(w, &cw, &ch);
    EXPECT_EQ(cw, 1920);
    // Leaving full screen must bring back the size from before it, not keep that of the desktop.
    Plat_WindowSetFullscreen(w, 0);
    Plat_WindowGetClientSize(w, &cw, &ch);
    EXPECT_EQ(cw, 570);
    EXPECT_EQ(ch, 440);

    // Showing the window activates it, as on Windows.
    Plat_WindowShow(w, 1);
    EXPECT_TRUE(Plat_WindowIsActive(w));
    // Minimising keeps it shown, as an icon, and takes its focus; showing
    // it again restores it.
    Plat_WindowShow(w, kPlatWindowMinimize);
    EXPECT_TRUE(Plat_WindowIsMinimized(w));
    EXPECT_FALSE(Plat_WindowIsActive(w));
    Plat_WindowShow(w, 1);
    EXPECT_FALSE(Plat_WindowIsMinimized(w));
    EXPECT_TRUE(Plat_WindowIsActive(w));
    Plat_WindowDestroy(w);
    EXPECT_EQ(Plat_MainWindow(), nullptr);
}

TEST_F(PlatformWindowTest, HeadlessDesktopIsTheDisplaySettingsDesktop)
{
    // The configured size differs from the 1920 wide desktop that the test above meets, so a
    // source that ignored the setting would be noticed. The desktop size, the display mode and the
    // full-screen client area must all agree on it.
    PlatHeadlessDisplayConfig config {};
    config.desktopWidth = 1024;
    config.desktopHeight = 768;
    Plat_DisplayConfigureHeadless(&config);
    PlatWindow w = Plat_WindowCreate("Zorvane", 570, 440);
    ASSERT_NE(w, nullptr);
    int dw = 0, dh = 0;
    ASSERT_EQ(Plat_GetDesktopSize(&dw, &dh), 1);
    PlatDisplayMode mode {};
    ASSERT_EQ(Plat_DisplayDesktopMode(0, &mode), 1);
    Plat_WindowSetFullscreen(w, 1);
    int cw = 0, ch = 0;
    Plat_WindowGetClientSize(w, &cw, &ch);
    // The sizes are already copied into locals, so the configuration can be dropped before they
    // are compared.
    Plat_DisplayConfigureHeadless(nullptr);
    EXPECT_EQ(dw, 1024);
    EXPECT_EQ(dh, 768);
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    EXPECT_EQ(cw, 1024);
    EXPECT_EQ(ch, 768);
}

TEST_F(PlatformWindowTest, SendKeyQueuesKeyMessages)
{
    // No tick is needed: sent keys go into the queue at once, and no window has to exist.
    Plat_SendKey(0x20, 1);
    Plat_SendKey(0x20, 0);
    const std::vector<PlatMsg> all = Drain();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].message, PLAT_WM_KEYDOWN);
    EXPECT_EQ(Data(all[0]), 0x00390001u);
    EXPECT_EQ(all[1].message, PLAT_WM_KEYUP);
}

TEST_F(PlatformWindowTest, ScriptMovesSimulatedGamepad)
{
    PlatJoyInfo info {};
    // There is no gamepad until a script moves one.
    EXPECT_EQ(Plat_JoystickCount(), 0);
    EXPECT_EQ(Plat_JoystickRead(0, &info), 0);
    ASSERT_EQ(Plat_InputScriptLoadText("0 joybutton 1 1\n0 joybutton 3 1\n0 joyaxis x 0\n1 joybutton 1 0\n"), 4);
    Plat_FrameTick();
    EXPECT_EQ(Plat_JoystickCount(), 1);
    ASSERT_EQ(Plat_JoystickRead(0, &info), 1);
    // Buttons are numbered from 1 and button n is bit n - 1: buttons 1 and 3 give 1 + 4 = 5. The
    // field checked next is the number of buttons held, 2.
    EXPECT_EQ(info.buttons, 0x5u);
    EXPECT_EQ(info.buttonNumber, 2u);
    EXPECT_EQ(info.x, 0u);
    // An axis the script has not moved rests in the middle of 0 to 65535.
    EXPECT_EQ(info.y, 32767u);
    EXPECT_EQ(info.pov, kPlatJoyPovCentered);
    Plat_FrameTick();
    Plat_JoystickRead(0, &info);
    // State carries over between frames: releasing button 1 leaves button 3, bit 2, set.
    EXPECT_EQ(info.buttons, 0x4u);
    EXPECT_EQ(Plat_JoystickRead(1, &info), 0);
    // Button 33 would not fit a mask of 32 bits.
    EXPECT_EQ(Plat_InputScriptLoadText("0 joybutton 33 1\n"), -1);
    EXPECT_EQ(Plat_InputScriptLoadText("0 joyaxis w 1\n"), -1);
}
