// The window procedure, driven with the messages and key states of the
// headless platform, against a console, a menu and a head-up display that
// only record what they are asked to do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Text.h"
#include "Engine/Sound.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/ModuleTable.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/VidMode.h"
#include "Shell/ShellUi.h"
#include "Shell/WndProc.h"
#include "ShellApi/HudTables.h"
#include "datakit/Collection.h"
#include "datakit/ShellAssets.h"
#include "Vfs/Vfs.h"

namespace {
namespace fs = std::filesystem;

// One call of the menu's key handler, with the two values just as the window procedure passed
// them.
struct MenuCall {
    intptr_t keyData;
    uintptr_t virtualKey;
};

// What the fake console, menu and head-up display were asked to do.
struct Recorder {
    // Both a record and a state: the fake console reports this value as its open flag and the
    // procedure's open and close calls write it, so a test can also set it beforehand.
    int consoleOpen = 0;
    int consoleCleared = 0;
    std::vector<int> consoleKeys;
    std::vector<std::string> printed;
    std::vector<MenuCall> menuCalls;
    // What the fake menu answers to a key. Action 1 neither makes a host nor ends the main loop,
    // so it is the neutral default.
    int menuAction = 1;
    int crosshairToggles = 0;
    // Differs from the "Ana" that SetUp puts into the host setup, which shows where a new host's
    // player name came from.
    const char* menuName = "Marta";
};
// Global because the links are plain function pointers: their lambdas can't capture anything.
// SetUp replaces it before each test.
Recorder rec;
// Only the addresses of these two are used, as non-null console and menu pointers. The fakes
// ignore the pointer they get, so no real object is needed behind it.
int fakeConsole;
int fakeMenu;

// The entries go by position and must keep the order of the members of WndProcLinks. The null ones
// are the key remap, without which a key stands for itself, and the two sound calls.
const WndProcLinks kFakeLinks = {
    [](intptr_t keyData, uintptr_t virtualKey) {
        rec.menuCalls.push_back({keyData, virtualKey});
        return rec.menuAction;
    },
    [] { return rec.menuName; },
    nullptr,
    [](Console*) { return rec.consoleOpen; },
    [](Console*, int open) { rec.consoleOpen = open; },
    [](Console*) { ++rec.consoleCleared; },
    [](Console*, int code, int typed) {
        EXPECT_EQ(typed, 1);
        rec.consoleKeys.push_back(code);
    },
    [](Console*, const char* text) { rec.printed.emplace_back(text); },
    [] { ++rec.crosshairToggles; },
    nullptr,
    nullptr,
};

// Sets up a running server game with console, no menu and no host, and all view and hot keys
// allowed. The state lives in globals, so the table tests call TearDown and SetUp again for each
// row to keep one row's keys and switches out of the next.
class WndProc : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shelltest::OpenHeadlessWindow();
        ASSERT_NE(window, nullptr);

        rec = Recorder {};
        ASSERT_EQ(WndProc_SetLinks(&kFakeLinks), 1);
        ShellVars.ShellConsole = reinterpret_cast<Console*>(&fakeConsole);
        ShellVars.CurrentMenu = nullptr;
        mgr = GameMgr {};
        mgr.window = window;
        mgr.screenSize = (640u << 16) | 480u;
        ShellVars.ShellGameMgr = &mgr;
        ShellVars.ShellHost = nullptr;
        // Starts as a server so that a change to single player by the menu can be seen.
        ShellVars.HostSetup.mode = HostMode_Server;
        veStr_Copy(ShellVars.HostSetup.playerName, sizeof ShellVars.HostSetup.playerName, "Ana");
        // The host setup has no level and the command line has one, so a new host's level path can
        // only have come from the command line.
        ShellVars.HostSetup.levelPath[0] = '\0';
        veStr_Copy(CommandLineVars.LevelPath, sizeof CommandLineVars.LevelPath, "levels\\orvak");
        ShellVars.FrameInProgress = 0;
        WndProcVars.CursorClipped = 1;
        ShellVars.MainLoopRunning = 1;
        ShellVars.RestartRequested = 0;
        CommandLineVars.OnlineGame = 0;
        ShellVars.OpenGLDriver = 0;
        GameVars.MouseButtons = 0;
        // The view keys write 0 or 1, so a 7 that is still there proves that a switch wasn't
        // written.
        GameVars.FirstPersonView = GameVars.CrosshairHiddenView = GameVars.ViewExtraSwitch = 7;
        for (int& p : GameVars.ViewPermissions)
            p = 1;
        GameVars.KeyCAllowed[0] = GameVars.KeyCAllowed[1] = 1;
        GameVars.KeyCMoveRequest = 0;
        GameVars.PlayerHasLight = 1;
        GameVars.PlayerLightOn = 0;
        GameVars.ClientPaused = 0;
        GameVars.CameraViewLock = 0;
        GameVars.ConsoleNoticeState = 0;
        GameVars.ConsoleNotice[0] = '\0';
        GameVars.HostRecreateRequested = 0;
    }
    void TearDown() override
    {
        // The host goes first, while the game manager is still linked. The pointers are cleared
        // after it because the manager is a member of the fixture and dies with it.
        Host_DestroyCurrent();
        ShellVars.ShellGameMgr = nullptr;
        ShellVars.ShellConsole = nullptr;
        ShellVars.CurrentMenu = nullptr;
        WndProc_SetTestLinks(nullptr);
        ShellVars.FrameInProgress = 0;
        Plat_Shutdown();
    }

    static void Drain()
    {
        PlatMsg msg {};
        while (Plat_PeekMessage(&msg, 1)) {
        }
    }
    // Every queued message through the window procedure, as the frame loop's
    // pump hands them on. Returns whether a quit message came out.
    static bool Pump()
    {
        bool quit = false;
        PlatMsg msg {};
        while (Plat_PeekMessage(&msg, 1)) {
            // A quit message is only noted, not handed to the procedure, and the loop goes on
            // until the queue is empty.
            if (msg.message == PLAT_WM_QUIT)
                quit = true;
            else
                Calvid_WndProc(msg.window, msg.message, msg.wParam, msg.lParam);
        }
        return quit;
    }
    // Replays script events ("keydown Q", "key W", "focus 0" ...) in the
    // next frame and pumps the messages they queue.
    // Returns whether a quit message came out.
    static bool Input(const std::vector<std::string>& events)
    {
        // Each event becomes a script line stamped with the current frame: at frame 5, {"keydown
        // X", "keydown Q"} becomes "5 keydown X" and "5 keydown Q", in that order.
        std::string script;
        for (const std::string& e : events)
            script += std::to_string(Plat_FrameNumber()) + " " + e + "\n";
        // The loader returns the number of events it took, so a misspelt event fails here and not
        // as a puzzling result later.
        EXPECT_EQ(Plat_InputScriptLoadText(script.c_str()), static_cast<int>(events.size()));
        // The tick turns the events that are due into key states and messages, so it has to come
        // before the pump.
        Plat_FrameTick();
        return Pump();
    }

    PlatWindow window = nullptr;
    GameMgr mgr {};
};

// One row: the keys pressed, in order, the state they meet, and the three switches expected
// afterwards.
struct ViewCase {
    const char* name;
    std::vector<std::string> held;
    int permissionOff;   // index of the view key whose permission is cleared, -1 none
    int consoleOpen, paused, locked;
    int first, hidden, extra; // 7 7 7: unchanged
};

TEST_F(WndProc, ViewKeysSetTheSwitchesOnlyWhereAllowed)
{
    // The permission index follows the order Q, A, Z, X, which is also the order of precedence:
    // with X and Q both down the result is Q's 1 0 0. The first held key decides even when it
    // isn't allowed: with Q and A down and permission 0 cleared nothing changes, and A doesn't
    // step in. A cleared permission doesn't affect other keys, as the X row with Q's permission
    // off shows.
    const ViewCase cases[] = {
        {"Q", {"Q"}, -1, 0, 0, 0, 1, 0, 0},
        {"A", {"A"}, -1, 0, 0, 0, 0, 0, 0},
        {"Z", {"Z"}, -1, 0, 0, 0, 0, 1, 0},
        {"X", {"X"}, -1, 0, 0, 0, 0, 1, 1},
        {"Q before X", {"X", "Q"}, -1, 0, 0, 0, 1, 0, 0},
        {"Z before X", {"X", "Z"}, -1, 0, 0, 0, 0, 1, 0},
        {"Z not allowed", {"Z"}, 2, 0, 0, 0, 7, 7, 7},
        {"first held decides", {"Q", "A"}, 0, 0, 0, 0, 7, 7, 7},
        {"other key not allowed", {"X"}, 0, 0, 0, 0, 0, 1, 1},
        {"console open", {"Q"}, -1, 1, 0, 0, 7, 7, 7},
        {"client paused", {"A"}, -1, 0, 1, 0, 7, 7, 7},
        {"camera holds the view", {"X"}, -1, 0, 0, 1, 7, 7, 7},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Comes after SetUp, which grants all the permissions again.
        if (c.permissionOff >= 0)
            GameVars.ViewPermissions[c.permissionOff] = 0;
        rec.consoleOpen = c.consoleOpen;
        GameVars.ClientPaused = c.paused;
        GameVars.CameraViewLock = c.locked;
        std::vector<std::string> events;
        for (const std::string& key : c.held)
            events.push_back("keydown " + key);
        // The events are key downs without a release, so the keys are still held when the
        // procedure looks at them.
        Input(events);
        EXPECT_EQ(GameVars.FirstPersonView, c.first);
        EXPECT_EQ(GameVars.CrosshairHiddenView, c.hidden);
        EXPECT_EQ(GameVars.ViewExtraSwitch, c.extra);
    }
}

// The first line of numbers holds the conditions set before the key, the second the results
// expected after it.
struct HotKeyCase {
    const char* name;
    const char* event;
    int online, paused, allowedC, hasLight, consoleOpen;
    int moveRequest, lightOn, crosshairToggles;
};

TEST_F(WndProc, KeysCMAndFActOnlyWhenTheirConditionsHold)
{
    // The first row reads: offline, not paused, C allowed, light owned, console closed, so C makes
    // a move request of 1 and leaves light and crosshair at 0. Each further row for a key changes
    // one condition that must stop it.
    const HotKeyCase cases[] = {
        {"C", "keydown C", 0, 0, 1, 1, 0, 1, 0, 0},
        {"C online", "keydown C", 1, 0, 1, 1, 0, 0, 0, 0},
        {"C paused", "keydown C", 0, 1, 1, 1, 0, 0, 0, 0},
        {"C not allowed by the start", "keydown C", 0, 0, 0, 1, 0, 0, 0, 0},
        {"C console open", "keydown C", 0, 0, 1, 1, 1, 0, 0, 0},
        {"M", "key M", 0, 0, 1, 1, 0, 0, 1, 0},
        {"M without a light", "key M", 0, 0, 1, 0, 0, 0, 0, 0},
        {"M console open", "key M", 0, 0, 1, 1, 1, 0, 0, 0},
        {"F", "key F", 0, 0, 1, 1, 0, 0, 0, 1},
        {"F console open", "key F", 0, 0, 1, 1, 1, 0, 0, 0},
    };
    for (const HotKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CommandLineVars.OnlineGame = c.online;
        GameVars.ClientPaused = c.paused;
        // Entry 0 keeps the 1 from SetUp, so the refused row shows that a 0 in entry 1 is enough
        // to stop C.
        GameVars.KeyCAllowed[1] = c.allowedC;
        GameVars.PlayerHasLight = c.hasLight;
        rec.consoleOpen = c.consoleOpen;
        Input({c.event});
        EXPECT_EQ(GameVars.KeyCMoveRequest, c.moveRequest);
        EXPECT_EQ(GameVars.PlayerLightOn, c.lightOn);
        EXPECT_EQ(rec.crosshairToggles, c.crosshairToggles);
    }
}

TEST_F(WndProc, PressedKeysActOncePerPress)
{
    // The light starts at 0, goes to 1 with the first M, stays there through J and returns to 0
    // with the second M. If J's message acted on M's old press again, the light would already be
    // off at the second check.
    Input({"key M"});
    EXPECT_EQ(GameVars.PlayerLightOn, 1);
    // Another key down without a new press of M leaves the light alone.
    Input({"key J"});
    EXPECT_EQ(GameVars.PlayerLightOn, 1);
    Input({"key M"});
    EXPECT_EQ(GameVars.PlayerLightOn, 0);
}

TEST_F(WndProc, HotKeysFollowTheRemappedKey)
{
    WndProcLinks links = kFakeLinks;
    // The procedure looks for the key now bound to the light, so M does nothing and L switches it.
    links.RemapKey = [](int code) { return code == 'M' ? 'L' : code; };
    ASSERT_EQ(WndProc_SetLinks(&links), 1);
    Input({"key M"});
    EXPECT_EQ(GameVars.PlayerLightOn, 0);
    Input({"key L"});
    EXPECT_EQ(GameVars.PlayerLightOn, 1);
}

TEST_F(WndProc, ConsoleKeyWAndTheKeysTypedIntoIt)
{
    // Opening the console hands it one code 13, and the W itself is not passed on as a typed key.
    Input({"key W"});
    EXPECT_EQ(rec.consoleOpen, 1);
    EXPECT_EQ(rec.consoleKeys, std::vector<int>({13}));

    // Typed keys reach the open console, F among them: "FLY" can be typed.
    Input({"key J"});
    Input({"key F"});
    EXPECT_EQ(rec.consoleKeys, std::vector<int>({13, 'J', 'F'}));
    EXPECT_EQ(rec.crosshairToggles, 0);

    // Closing passes nothing to the console, and neither does J once it is closed: the list stays
    // at the three entries 13, J and F.
    Input({"key W"});
    EXPECT_EQ(rec.consoleOpen, 0);
    Input({"key J"});
    EXPECT_EQ(rec.consoleKeys.size(), 3u);

    // Key code 255 toggles without passing anything.
    Calvid_WndProc(window, PLAT_WM_KEYDOWN, 255, 0);
    EXPECT_EQ(rec.consoleOpen, 1);
    Calvid_WndProc(window, PLAT_WM_KEYDOWN, 255, 0);
    EXPECT_EQ(rec.consoleOpen, 0);
    EXPECT_EQ(rec.consoleKeys.size(), 3u);
}

// The menu's claim on a key has to hold whether the menu was open before the handler ran or is
// open after it, because the handler itself may close or open the menu. The test goes through both
// changes.
TEST_F(WndProc, TheMenuDrawnOverTheConsoleTakesItsKeysAlone)
{
    rec.consoleOpen = 1;
    ShellVars.CurrentMenu = reinterpret_cast<Menu*>(&fakeMenu);
    // Enter chooses the menu item and is not also the console's Enter; W
    // neither closes the console now nor later, once the menu is gone.
    Input({"key 13"});
    Input({"key J"});
    Input({"key W"});
    // Three whole presses give three calls, so a key's release isn't passed to the menu as another
    // key.
    EXPECT_EQ(rec.menuCalls.size(), 3u);
    EXPECT_TRUE(rec.consoleKeys.empty());
    EXPECT_EQ(rec.consoleOpen, 1);
    Calvid_WndProc(window, PLAT_WM_KEYDOWN, 255, 0);
    EXPECT_EQ(rec.consoleOpen, 1);

    // The key that closes the menu is the menu's too.
    WndProcLinks links = kFakeLinks;
    // This handler closes the menu during its call. Looking at CurrentMenu only afterwards would
    // find no menu and send the same Enter on to the console.
    links.MenuHandleKey = [](intptr_t, uintptr_t) {
        ShellVars.CurrentMenu = nullptr;
        return 1;
    };
    ASSERT_EQ(WndProc_SetLinks(&links), 1);
    Input({"key 13"});
    EXPECT_TRUE(rec.consoleKeys.empty());
    EXPECT_EQ(rec.consoleOpen, 1);

    // With the menu closed the console has its keys again.
    Input({"key J"});
    EXPECT_EQ(rec.consoleKeys, std::vector<int>({'J'}));
    EXPECT_EQ(rec.consoleOpen, 1);

    // A key that opens the menu over the console stays the menu's.
    links.MenuHandleKey = [](intptr_t, uintptr_t) {
        // The opposite case: no menu when the key arrives, one when the handler returns. Looking
        // only beforehand would let the key through to the console.
        ShellVars.CurrentMenu = reinterpret_cast<Menu*>(&fakeMenu);
        return 1;
    };
    ASSERT_EQ(WndProc_SetLinks(&links), 1);
    Input({"key 27"});
    EXPECT_EQ(rec.consoleKeys, std::vector<int>({'J'}));
}

TEST_F(WndProc, ANoticeOpensAnEmptiedConsoleOnceAndHoldsItOpen)
{
    // The percent sign and the byte above 0x7F must reach the console as they are, so the text
    // can't be used as a format string.
    veStr_Copy(GameVars.ConsoleNotice, sizeof GameVars.ConsoleNotice, "\xBFLa clave? 100%s");
    GameVars.ConsoleNoticeState = 1;
    // A mouse move has nothing to do with the console, which shows that the notice doesn't wait
    // for a key.
    Calvid_WndProc(window, PLAT_WM_MOUSEMOVE, 0, 0);
    // State 1 asks for the notice and 2 marks it as shown. The second mouse move finds 2 and
    // prints nothing more, so the count stays at three.
    EXPECT_EQ(GameVars.ConsoleNoticeState, 2);
    EXPECT_EQ(rec.consoleOpen, 1);
    EXPECT_EQ(rec.consoleCleared, 1);
    EXPECT_EQ(rec.printed, std::vector<std::string>({"*******************\n", "\xBFLa clave? 100%s", "\n"}));

    Calvid_WndProc(window, PLAT_WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(rec.printed.size(), 3u);
    // The console toggle does nothing while the notice is shown.
    Input({"key W"});
    EXPECT_EQ(rec.consoleOpen, 1);
    Calvid_WndProc(window, PLAT_WM_KEYDOWN, 255, 0);
    EXPECT_EQ(rec.consoleOpen, 1);
}

// A menu action, whether it makes a new host, and the MainLoopRunning value expected after it.
struct ActionCase {
    int action;
    bool newHost;
    int mainLoop;
};

TEST_F(WndProc, MenuActionsMakeANewSinglePlayerHostOrQuit)
{
    // Actions 4, 6, 7 and 8 make a new host, 1 and 9 leave everything as it is, and 85 ends the
    // main loop but keeps the host.
    const ActionCase cases[] = {
        {1, false, 1}, {4, true, 1}, {6, true, 1}, {7, true, 1}, {8, true, 1}, {9, false, 1}, {85, false, 0},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        TearDown();
        SetUp();
        // A host without a level of its own: the fixture's game manager has
        // no engine to build one. The menu's new host keeps the start state.
        ShellVars.HostSetup.mode = HostMode_Single;
        ShellVars.HostSetup.startState = kHostStartNoLevel;
        ShellVars.ShellHost = Host_Create(&ShellVars.HostSetup, mgr.screenSize);
        // Single player was needed only to create this first host. With the mode back at server,
        // finding single player later shows that the menu action set it.
        ShellVars.HostSetup.mode = HostMode_Server;
        ASSERT_NE(ShellVars.ShellHost, nullptr);
        // Compared only in the rows that keep their host. After a replacement a difference in
        // address would prove nothing, as the new host may get the memory of the old one.
        const Host* before = ShellVars.ShellHost;
        rec.menuAction = c.action;
        // J is an arbitrary key: what happens depends on the action that the fake menu returns.
        Input({"key J"});
        ASSERT_EQ(rec.menuCalls.size(), 1u);
        EXPECT_EQ(rec.menuCalls[0].virtualKey, static_cast<uintptr_t>('J'));
        // Bits 16 to 23 of a key message's data word hold the scan code: 0x00240001 shifted right
        // by 16 and masked gives 0x24.
        EXPECT_EQ((rec.menuCalls[0].keyData >> 16) & 0xFF, 0x24) << "scan code of J in the key data word";
        EXPECT_EQ(ShellVars.MainLoopRunning, c.mainLoop);
        if (c.newHost) {
            EXPECT_NE(ShellVars.ShellHost, nullptr);
            EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Single);
            EXPECT_STREQ(ShellVars.HostSetup.playerName, "Marta");
            EXPECT_STREQ(ShellVars.HostSetup.levelPath, "levels\\orvak");
            EXPECT_EQ(ShellVars.HostSetup.window, window);
        } else {
            EXPECT_EQ(ShellVars.ShellHost, before);
            EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Server);
        }
    }
}

TEST_F(WndProc, AHostRecreationTurnsAnyMessageIntoAKeyWithAction6)
{
    // The fake menu still answers 1, which makes no host by itself. The host found at the end
    // therefore comes from the recreation request and not from the menu's answer.
    GameVars.HostRecreateRequested = 1;
    const intptr_t result = Calvid_WndProc(window, PLAT_WM_MOUSEMOVE, 0x1234, 0x00500060);
    EXPECT_EQ(result, 0);
    // The request is used up by the first message, so the next one doesn't recreate the host
    // again.
    EXPECT_EQ(GameVars.HostRecreateRequested, 0);
    ASSERT_EQ(rec.menuCalls.size(), 1u);
    // The message's own parameters go to the menu as they came, lParam as the key data and wParam
    // as the key, even though this was a mouse move.
    EXPECT_EQ(rec.menuCalls[0].keyData, 0x00500060);
    EXPECT_EQ(rec.menuCalls[0].virtualKey, 0x1234u);
    EXPECT_NE(ShellVars.ShellHost, nullptr);
    EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Single);
}

// A button message, the button state expected after it, and the two values that the open menu
// should receive.
struct ButtonCase {
    uint32_t message;
    uintptr_t wParam;
    int buttonsAfter;
    intptr_t keyData;
    uintptr_t virtualKey;
};

TEST_F(WndProc, MouseButtonsReachTheMenuOnlyWhileItIsOpen)
{
    // For left and right the menu gets the button number 1 or 2 as key data and the whole wParam,
    // shift bit included, as the key, for the release as well as the press. The middle and extra
    // buttons pass one code twice: 4, then 5 or 6 by the high word of wParam. Those leave
    // MouseButtons at 0.
    const ButtonCase cases[] = {
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 1, 1, PLAT_MK_LBUTTON},
        {PLAT_WM_LBUTTONUP, 0, 0, 1, 0},
        {PLAT_WM_RBUTTONDOWN, PLAT_MK_RBUTTON | PLAT_MK_SHIFT, 2, 2, PLAT_MK_RBUTTON | PLAT_MK_SHIFT},
        {PLAT_WM_RBUTTONUP, 0, 0, 2, 0},
        {PLAT_WM_MBUTTONDOWN, PLAT_MK_MBUTTON, 0, 4, 4},
        {PLAT_WM_XBUTTONDOWN, (1u << 16) | PLAT_MK_XBUTTON1, 0, 5, 5},
        {PLAT_WM_XBUTTONDOWN, (2u << 16) | PLAT_MK_XBUTTON2, 0, 6, 6},
    };
    for (int menuOpen = 0; menuOpen < 2; ++menuOpen) {
        for (const ButtonCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "message " << c.message << " menu " << menuOpen);
            rec.menuCalls.clear();
            ShellVars.CurrentMenu = menuOpen ? reinterpret_cast<Menu*>(&fakeMenu) : nullptr;
            // A release starts with its own bit set, 1 for left and 2 for right, since clearing it
            // could not be seen from 0.
            GameVars.MouseButtons = c.message == PLAT_WM_LBUTTONUP ? 1 : (c.message == PLAT_WM_RBUTTONUP ? 2 : 0);
            // The position in lParam isn't passed on: the menu's key data is the button code
            // instead.
            EXPECT_EQ(Calvid_WndProc(window, c.message, c.wParam, 0x00100020), 0);
            EXPECT_EQ(GameVars.MouseButtons, c.buttonsAfter);
            // With no menu the button state checked above is still kept up to date, but no call
            // may be made.
            if (!menuOpen) {
                EXPECT_TRUE(rec.menuCalls.empty());
                continue;
            }
            ASSERT_EQ(rec.menuCalls.size(), 1u);
            EXPECT_EQ(rec.menuCalls[0].keyData, c.keyData);
            EXPECT_EQ(rec.menuCalls[0].virtualKey, c.virtualKey);
        }
    }
}

TEST_F(WndProc, FocusLossFreesTheClipAndFocusBringsItBack)
{
    // The procedure handles the clip only while this flag is set, as the last part of the test
    // shows.
    ShellVars.FrameInProgress = 1;
    // Turned on for real to match the CursorClipped value of 1 from SetUp. The procedure's record
    // and the platform's state are checked together below, as they have to change as a pair.
    Plat_ClipCursor(window, 1);
    Input({"focus 0"});
    EXPECT_EQ(WndProcVars.CursorClipped, 0);
    EXPECT_EQ(Plat_IsCursorClipped(), 0);
    Input({"focus 1"});
    EXPECT_EQ(WndProcVars.CursorClipped, 1);
    EXPECT_EQ(Plat_IsCursorClipped(), 1);

    // Outside the frame loop the clip is left alone.
    ShellVars.FrameInProgress = 0;
    // Both values stay at the 1 they got when the focus came back.
    Input({"focus 0"});
    EXPECT_EQ(WndProcVars.CursorClipped, 1);
    EXPECT_EQ(Plat_IsCursorClipped(), 1);
}

TEST_F(WndProc, ADisplayChangeAsksForARestartOnlyInAWindowedMode)
{
    ModeEntry rows[2] {};
    rows[0].windowed = 0;
    rows[1].windowed = 1;
    // The table below points the mode list at a local array, so the saved values must be put back
    // before the array goes out of scope.
    ModeEntry* const savedList = VidModeVars.ModeList;
    const int savedCount = VidModeVars.ModeCount;
    const int savedChosen = VidModeVars.ChosenMode;
    // With two modes, row 1 is windowed and asks for a restart, and row 0 is not and doesn't. An
    // empty list and the choices -1 and 2, just outside the valid 0 to 1, must ask for none and
    // must not be used as an index.
    struct Case {
        ModeEntry* list;
        int count, chosen, restart;
    } cases[] = {
        {rows, 2, 1, 1}, {rows, 2, 0, 0}, {nullptr, 0, 0, 0}, {rows, 2, -1, 0}, {rows, 2, 2, 0},
    };
    for (const Case& c : cases) {
        VidModeVars.ModeList = c.list;
        VidModeVars.ModeCount = c.count;
        VidModeVars.ChosenMode = c.chosen;
        // The first row sets this to 1, which would otherwise carry over into the rows that expect
        // 0.
        ShellVars.RestartRequested = 0;
        EXPECT_EQ(Calvid_WndProc(window, PLAT_WM_DISPLAYCHANGE, 16, 0), 0);
        EXPECT_EQ(ShellVars.RestartRequested, c.restart) << "row " << c.chosen;
    }
    VidModeVars.ModeList = savedList;
    VidModeVars.ModeCount = savedCount;
    VidModeVars.ChosenMode = savedChosen;
}

TEST_F(WndProc, SystemCommandsAndAltF4DoNothingButDestroyQuits)
{
    // Of the three commands tried, only this one is answered with 1.
    EXPECT_EQ(Calvid_WndProc(window, PLAT_WM_SYSCOMMAND, 0xF140, 0), 1);  // screen saver
    EXPECT_EQ(Calvid_WndProc(window, PLAT_WM_SYSCOMMAND, 0xF060, 0), 0);  // close
    EXPECT_EQ(Calvid_WndProc(window, PLAT_WM_SYSCOMMAND, 0xF100, 0), 0);  // system menu
    // Alt is held down by a key down without release while F4 is pressed, and still no quit
    // message may come out.
    EXPECT_FALSE(Input({"keydown 0x12", "key 0x73"}));                     // Alt+F4

    // The close message goes straight to the procedure. The quit it leads to arrives through the
    // queue, so only the pump can report it.
    Calvid_WndProc(window, PLAT_WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump());
}

// The program's own links: every entry is there, F switches the display's
// crosshair (on at start) and the screenshot sound is read from the program's
// folder into the sound device and played there.
TEST_F(WndProc, TheProgramsLinksSwitchTheCrosshairAndPlayTheScreenshotSound)
{
    // From here the real functions take the place of the recording fakes.
    ShellUiLinks links;
    ShellUi_FillLinks(&links);
    const WndProcLinks& l = links.window;
    ASSERT_EQ(WndProc_SetLinks(&l), 1);
    EXPECT_TRUE(l.MenuHandleKey && l.MenuPlayerName && l.RemapKey && l.ConsoleIsOpen && l.ConsoleSetOpen &&
                l.ConsoleClear && l.ConsoleKeyInput && l.ConsolePrint && l.HudToggleCrosshair && l.SoundLoad &&
                l.SoundPlay);
    // The real console functions would treat the fixture's plain int as a console, so the pointer
    // has to go before any key is sent.
    ShellVars.ShellConsole = nullptr;
    ClientHudState = ClientHudStateRecord {};
    EXPECT_EQ(ClientHudState.crosshairShown, 1);
    Input({"key F"});
    EXPECT_EQ(ClientHudState.crosshairShown, 0);
    Input({"key F"});
    EXPECT_EQ(ClientHudState.crosshairShown, 1);

    shelltest::ScratchDir dir;
    ASSERT_TRUE(Datakit_WriteFolder(dir.path(), {Datakit_File("wav\\captura_pantalla.wav",
                                                              datakit::Shell_ToneWav({{880, 880, 50}}))}));
    ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(ShellVars.VfsRoot, nullptr);
    // The file is there, but without a device the load gives 0, the value that stands for no
    // sound.
    EXPECT_EQ(l.SoundLoad("wav\\captura_pantalla.wav"), 0) << "no sound device";
    veModuleTable modules {};
    Game_FillModuleTable(&modules);
    veSoundDevice* device = veSound_OpenDevice(nullptr, &modules);
    ASSERT_NE(device, nullptr);
    // The load and play links find the device through this pointer, so the same call works from
    // here on.
    ShellVars.ShellSound = device;
    // A missing file also gives 0, so a sound that did load must have an id other than 0.
    EXPECT_EQ(l.SoundLoad("wav\\no_esta.wav"), 0);
    const int id = l.SoundLoad("wav\\captura_pantalla.wav");
    ASSERT_NE(id, 0);
    l.SoundPlay(id);
    EXPECT_EQ(veSound_IsPlaying(device, id), 1);
    // Cleared before the device is destroyed, so that the links can't reach a dead one.
    ShellVars.ShellSound = nullptr;
    veSound_DestroyDevice(&device);
    veVfs_Close(ShellVars.VfsRoot);
    ShellVars.VfsRoot = nullptr;
}

TEST_F(WndProc, ScreenshotsTakeTheFirstFreeNumber)
{
    shelltest::ScratchDir dir;
    ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(ShellVars.VfsRoot, nullptr);
    // Builds the names with a forward slash for creating files: ("bmp", 2) gives
    // capturas/pantalla_002.bmp.
    auto name = [](const char* ext, int n) {
        char text[64];
        std::snprintf(text, sizeof text, "capturas/pantalla_%03d.%s", n, ext);
        return std::string(text);
    };
    // The files present, the driver flag and the number expected. With 0 and 2 taken the answer is
    // 1, the first gap and not one past the highest. A .tga blocks its number only with OpenGL:
    // there tga 0 and bmp 1 together lead to 2, while without it a lone tga 0 still gives 0.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int openGL;
        int want;
    } cases[] = {
        {"none taken", {}, 0, 0},
        {"000 taken", {name("bmp", 0)}, 0, 1},
        {"a gap is filled", {name("bmp", 0), name("bmp", 2)}, 0, 1},
        {"a tga alone is no bmp", {name("tga", 0)}, 0, 0},
        {"a tga counts with OpenGL", {name("tga", 0), name("bmp", 1)}, 1, 2},
        {"capital letters", {"capturas/PANTALLA_000.BMP"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The relative path means the scratch folder, and each row starts without the previous
        // row's files.
        fs::remove_all("capturas");
        for (const std::string& f : c.files)
            shelltest::WriteFile(dir.file(f), "x");
        ShellVars.OpenGLDriver = c.openGL;
        char bmp[64];
        char tga[64];
        EXPECT_EQ(Calvid_FindScreenshotName(bmp, sizeof bmp, tga, sizeof tga), c.want);
        // The function returns its names with a backslash. "capturas" is eight letters long, so
        // index 8 is the slash to replace. Both names are filled in whichever driver is set.
        EXPECT_EQ(std::string(bmp), name("bmp", c.want).replace(8, 1, "\\"));
        EXPECT_EQ(std::string(tga), name("tga", c.want).replace(8, 1, "\\"));
    }

    fs::remove_all("capturas");
    ShellVars.OpenGLDriver = 0;
    // Takes the numbers 0 to 998. The result is -1 although 999 is free, so 998 is the last number
    // tried. Null buffers of size 0 are accepted when only the number is wanted.
    for (int n = 0; n < 999; ++n)
        shelltest::WriteFile(dir.file(name("bmp", n)), "");
    EXPECT_EQ(Calvid_FindScreenshotName(nullptr, 0, nullptr, 0), -1);
    // Now 999 is taken and 998 free, and the last usable number is found.
    shelltest::WriteFile(dir.file(name("bmp", 999)), "");
    fs::remove(dir.file(name("bmp", 998)));
    EXPECT_EQ(Calvid_FindScreenshotName(nullptr, 0, nullptr, 0), 998);

    veVfs_Close(ShellVars.VfsRoot);
    ShellVars.VfsRoot = nullptr;
}
} // namespace

namespace {
// Puts four bytes together, lowest first. The step through uint8_t matters where char is signed: a
// byte 0x80 would widen to 0xFFFFFF80 and overwrite the higher bytes. The caller must make sure
// that at + 3 lies inside the string.
uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The width and height at the end of the log's "Driver y resolución de
// pantalla: <driver> <mode>" line; 0 x 0 when there is none.
void LoggedModeSize(const std::string& log, int* width, int* height)
{
    *width = *height = 0;
    // The log is UTF-8, hence the two bytes for the accented letter. A line counts only if it
    // begins with this text.
    const std::string key = "Driver y resoluci\xC3\xB3n de pantalla: ";
    for (const std::string& line : shelltest::Lines(log)) {
        if (line.rfind(key, 0) != 0)
            continue;
        // The last " x " is taken, so one inside the driver's name does no harm. For a line ending
        // in "640 x 480" it marks the space after 640. The search for the space before the width
        // starts one character earlier, and the height begins three characters on.
        const size_t x = line.rfind(" x ");
        if (x == std::string::npos)
            return;
        const size_t start = line.rfind(' ', x - 1);
        *width = std::atoi(line.c_str() + (start == std::string::npos ? 0 : start + 1));
        *height = std::atoi(line.c_str() + x + 3);
        // The first line that matches decides, and later ones aren't read.
        return;
    }
}

// A BMP of the driver's back buffer: "BM", one plane of 16 or 24 bits, rows
// padded to 4 bytes, the whole file as large as the headers say.
void ExpectScreenBmp(const std::string& path, int width, int height)
{
    SCOPED_TRACE(path);
    const std::string b = shelltest::ReadFile(path);
    // 54 bytes are the 14 of the file header and the 40 of the info header. The check also covers
    // the Le32 reads below, which go no further than byte 31.
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    // The bit count is a 16-bit field, so the upper half of the four bytes read is masked off. The
    // plane count below is read the same way.
    const uint32_t bits = Le32(b, 28) & 0xFFFF;
    EXPECT_TRUE(bits == 16 || bits == 24) << bits;
    EXPECT_EQ(Le32(b, 26) & 0xFFFF, 1u);
    EXPECT_EQ(static_cast<int>(Le32(b, 18)), width);
    EXPECT_EQ(static_cast<int>(Le32(b, 22)), height);
    const uint32_t offset = Le32(b, 10);
    // Rounds a row up to a multiple of 4: 5 pixels of 24 bits are 15 bytes and take 16, while 640
    // pixels of 16 bits are 1280 and stay so.
    const uint64_t row = (static_cast<uint64_t>(width) * (bits / 8) + 3) / 4 * 4;
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(b.size(), offset + row * static_cast<uint64_t>(height));
}
} // namespace

TEST(WndProcProgram, TheScreenshotKeyWritesNumberedBmpsOfTheFrame)
{
    // Whether number 000 exists before the run, and the numbers that the two key presses should
    // then get.
    struct Case {
        const char* what;
        bool firstTaken;
        int first, second;
    } cases[] = {
        {"empty folder", false, 0, 1},
        {"000 already there", true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shelltest::ScratchDir dir;
        fs::copy_file(fs::path(ZV_BIN_DIR) / "Filarin.so", dir.file("Filarin.so"));
        // The log has to be on, because the expected picture size is read from it.
        shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\ngenerar_informe_log=si\n");
        // The two presses fall in frames 2 and 4 of a run of 6, so each has a frame of its own and
        // frames remain after the second.
        shelltest::WriteFile(dir.file("teclas.txt"), "2 key S\n4 key S\n");
        // Deliberately no BMP: if the program overwrote number 000, the comparison at the end
        // would show it.
        const std::string kept = "not a screenshot";
        if (c.firstTaken)
            shelltest::WriteFile(dir.file("capturas/pantalla_000.bmp"), kept);
        const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                               {"ZORVANE_FRAMES=6", "ZORVANE_INPUT=" + dir.file("teclas.txt")});
        ASSERT_EQ(run.exitCode, 0) << run.stdErr;
        int width = 0;
        int height = 0;
        LoggedModeSize(shelltest::ReadFile(dir.file("Informe_Zorvane_3D.Log")), &width, &height);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        char name[64];
        std::snprintf(name, sizeof name, "capturas/pantalla_%03d.bmp", c.first);
        ExpectScreenBmp(dir.file(name), width, height);
        std::snprintf(name, sizeof name, "capturas/pantalla_%03d.bmp", c.second);
        ExpectScreenBmp(dir.file(name), width, height);
        // Two presses may leave only two new files: in the empty folder 000 and 001 are written
        // and 002 must not exist.
        std::snprintf(name, sizeof name, "capturas/pantalla_%03d.bmp", c.second + 1);
        EXPECT_FALSE(shelltest::FileExists(dir.file(name)));
        if (c.firstTaken) {
            EXPECT_EQ(shelltest::ReadFile(dir.file("capturas/pantalla_000.bmp")), kept);
        }
    }
}
