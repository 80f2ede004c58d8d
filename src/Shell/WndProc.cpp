// The window procedure: driver notifications, cursor clipping, restarts on a
// display change, the player menu's keys and actions, and the hot keys.
#include "Shell/WndProc.h"

#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Engine/ModuleTable.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Platform/Files.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/ShellMenuLinks.h"
#include "Shell/VidMode.h"
#include "Vfs/Vfs.h"

WndProcGlobals WndProcVars;

namespace {
constexpr const char* kSource = "Shell\\WndProc";

WndProcLinks gLinks;

constexpr uintptr_t kSysCommandMask = 0xFFF0;
constexpr uintptr_t kScScreenSave = 0xF140;

constexpr int kVkReturn = 13;
constexpr int kConsoleKey = 255;
constexpr int kRemapEntries = 256;

// Action codes of the player menu.
constexpr int kActionNewGame = 4;
constexpr int kActionRecreateHost = 6;
constexpr int kActionNewGameB = 7;
constexpr int kActionNewGameC = 8;
constexpr int kActionQuit = 85;

// Buttons as the player menu numbers them.
constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 2;
constexpr int kButtonMiddle = 4;
constexpr int kButtonExtra1 = 5;
constexpr int kButtonExtra2 = 6;

constexpr int kScreenshotSlots = 999;
constexpr const char* kScreenshotFolder = "capturas";
constexpr const char* kScreenshotSoundFile = "wav\\captura_pantalla.wav";

// The view keys in the order they are tested, with the switches each sets.
struct ViewKey {
    int key;
    int firstPerson;
    int crosshairHidden;
    int extra;
};
constexpr ViewKey kViewKeys[kViewKeyCount] = {
    {'Q', 1, 0, 0},
    {'A', 0, 0, 0},
    {'Z', 0, 1, 0},
    {'X', 0, 1, 1},
};

int ChosenKey(int defaultCode)
{
    if (!gLinks.RemapKey)
        return defaultCode;
    const int key = gLinks.RemapKey(defaultCode);
    return key >= 0 && key < kRemapEntries ? key : defaultCode;
}

// A key that just took a binding in the player menu counts as up until it
// is let go; its pressed bit is still read, so the capture's press is spent.
bool KeyHeld(int defaultCode)
{
    const int key = ChosenKey(defaultCode);
    // Both are read every time: the hold-back ends only when it sees the key up.
    const bool down = Plat_GetAsyncKeyState(key) < 0;
    return !Keys_HeldBack(key) && down;
}

bool KeyPressedSinceLastTest(int defaultCode)
{
    const int key = ChosenKey(defaultCode);
    const bool pressed = (Plat_GetAsyncKeyState(key) & 1) != 0;
    return !Keys_HeldBack(key) && pressed;
}

bool ConsoleOpen()
{
    return ShellVars.ShellConsole && gLinks.ConsoleIsOpen && gLinks.ConsoleIsOpen(ShellVars.ShellConsole);
}

void ConsoleToggle()
{
    if (ShellVars.ShellConsole && gLinks.ConsoleSetOpen)
        gLinks.ConsoleSetOpen(ShellVars.ShellConsole, ConsoleOpen() ? 0 : 1);
}

void ConsoleKey(int code)
{
    if (gLinks.ConsoleKeyInput)
        gLinks.ConsoleKeyInput(ShellVars.ShellConsole, code, 1);
}

void ConsolePrint(const char* text)
{
    if (ShellVars.ShellConsole && gLinks.ConsolePrint)
        gLinks.ConsolePrint(ShellVars.ShellConsole, text);
}

// The question of the command language: shown once, in an emptied console.
void ShowConsoleNotice()
{
    GameVars.ConsoleNoticeState = 2;
    if (!ShellVars.ShellConsole)
        return;
    if (gLinks.ConsoleSetOpen)
        gLinks.ConsoleSetOpen(ShellVars.ShellConsole, 1);
    if (gLinks.ConsoleClear)
        gLinks.ConsoleClear(ShellVars.ShellConsole);
    ConsolePrint("*******************\n");
    ConsolePrint(GameVars.ConsoleNotice);
    ConsolePrint("\n");
}

// A new single-player game on LevelPath with the name typed in the player
// menu. A failed creation leaves the program without a host; the frame loop
// then only clears the screen.
void CreateSinglePlayerHost()
{
    GameMgr* mgr = ShellVars.ShellGameMgr;
    if (!mgr)
        return;
    ShellVars.HostSetup.window = mgr->window;
    Host_DestroyCurrent();
    ShellVars.HostSetup.mode = HostMode_Single;
    const char* name = gLinks.MenuPlayerName ? gLinks.MenuPlayerName() : nullptr;
    if (name && name[0] != '\0')
        veStr_Copy(ShellVars.HostSetup.playerName, sizeof ShellVars.HostSetup.playerName, name);
    veStr_Copy(ShellVars.HostSetup.levelPath, sizeof ShellVars.HostSetup.levelPath, CommandLineVars.LevelPath);
    Shell_ResetMenuReady();
    ShellVars.ShellHost = Host_Create(&ShellVars.HostSetup, mgr->screenSize);
}

void TakeScreenshot(veEngine* engine)
{
    char bmpName[kPlatMaxPath];
    char tgaName[kPlatMaxPath];
    if (Calvid_FindScreenshotName(bmpName, sizeof bmpName, tgaName, sizeof tgaName) < 0)
        return;
    if (!WndProcVars.ScreenshotSound && gLinks.SoundLoad)
        WndProcVars.ScreenshotSound = gLinks.SoundLoad(kScreenshotSoundFile);
    if (WndProcVars.ScreenshotSound && gLinks.SoundPlay)
        gLinks.SoundPlay(WndProcVars.ScreenshotSound);
    // The driver writes the file itself and cannot make the folder.
    if (!Plat_IsDirectory(kScreenshotFolder))
        Plat_DirectoryCreate(kScreenshotFolder);
    // A failed save is not announced as a screenshot.
    if (!veEngine_SaveScreenShot(engine, bmpName))
        return;
    char line[kPlatMaxPath + 64];
    veStr_Format(line, sizeof line, ShellVars.InterfaceLanguage == 2 ? "Screenshot: %s\n" : "Captura de pantalla: %s\n",
                 ShellVars.OpenGLDriver ? tgaName : bmpName);
    ConsolePrint(line);
}

void RunViewKeys(int* code)
{
    for (const ViewKey& view : kViewKeys) {
        if (!KeyHeld(view.key))
            continue;
        // Only the first held view key counts, allowed or not.
        const int index = static_cast<int>(&view - kViewKeys);
        if (GameVars.ViewPermissions[index] && !ConsoleOpen() && !GameVars.ClientPaused && !GameVars.CameraViewLock) {
            GameVars.FirstPersonView = view.firstPerson;
            GameVars.CrosshairHiddenView = view.crosshairHidden;
            GameVars.ViewExtraSwitch = view.extra;
            *code = kVkReturn;
        }
        return;
    }
}

// The hot keys, tested on every key press and menu button after the menu's
// action. code starts as the message's key code and becomes 13 when a hot
// key acted; what is left of it goes to the open console, unless the player
// menu is drawn over it (menuOnTop): the menu then takes the key alone, so
// an Enter that chooses a menu item does not also run the console's line.
void RunHotKeys(int code, bool menuOnTop)
{
    GameVars.ConsoleWasOpen = ConsoleOpen() ? 1 : 0;
    RunViewKeys(&code);

    if (KeyHeld('C') && !CommandLineVars.OnlineGame && !ConsoleOpen() && !GameVars.ClientPaused && GameVars.KeyCAllowed[0] && GameVars.KeyCAllowed[1]) {
        GameVars.KeyCMoveRequest = 1;
        code = kVkReturn;
    }
    if (KeyPressedSinceLastTest('M') && GameVars.PlayerHasLight && !ConsoleOpen()) {
        GameVars.PlayerLightOn = GameVars.PlayerLightOn ? 0 : 1;
        code = kVkReturn;
    }
    // With the console open F is a letter of the line being typed: toggling
    // the crosshair there would also end the line as an Enter.
    if (KeyPressedSinceLastTest('F') && !ConsoleOpen()) {
        if (gLinks.HudToggleCrosshair)
            gLinks.HudToggleCrosshair();
        code = kVkReturn;
    }
    if (KeyPressedSinceLastTest('S') && !ConsoleOpen() && ShellVars.ShellEngine) {
        TakeScreenshot(ShellVars.ShellEngine);
        code = kVkReturn;
    }

    // W's pressed bit is read even under the menu: left set, it would
    // toggle the console on the first key after the menu closes.
    const bool consoleKey = KeyPressedSinceLastTest('W');
    if (menuOnTop)
        return;
    if (consoleKey) {
        if (GameVars.ConsoleNoticeState != 2)
            ConsoleToggle();
        if (ConsoleOpen())
            ConsoleKey(kVkReturn);
    } else if (code == kConsoleKey) {
        if (GameVars.ConsoleNoticeState != 2)
            ConsoleToggle();
    } else if (ConsoleOpen()) {
        ConsoleKey(code & 0xFF);
    }
}

void HandleKey(intptr_t keyData, uintptr_t virtualKey)
{
    // A key that opens, works or closes a menu page is the menu's.
    const bool menuShown = ShellVars.CurrentMenu != nullptr;
    int action = gLinks.MenuHandleKey ? gLinks.MenuHandleKey(keyData, virtualKey) : 1;
    if (GameVars.HostRecreateRequested) {
        GameVars.HostRecreateRequested = 0;
        action = kActionRecreateHost;
    }
    if (action == kActionNewGame || action == kActionRecreateHost || action == kActionNewGameB ||
        action == kActionNewGameC)
        CreateSinglePlayerHost();
    else if (action == kActionQuit)
        ShellVars.MainLoopRunning = 0;
    RunHotKeys(static_cast<int>(virtualKey), menuShown || ShellVars.CurrentMenu != nullptr);
}

// Mouse buttons reach the player menu, as keys, only while it is open.
void HandleButton(int button, uintptr_t virtualKey)
{
    if (ShellVars.CurrentMenu)
        HandleKey(button, virtualKey);
}

void HandleActivation(bool active)
{
    if (ShellVars.ShellEngine)
        veEngine_NotifyActive(ShellVars.ShellEngine, active ? 1 : 0);
    // Before the first frame and during a restart the clip is left alone.
    if (!ShellVars.FrameInProgress)
        return;
    if (active && ShellVars.ShellGameMgr) {
        Plat_ClipCursor(ShellVars.ShellGameMgr->window, 1);
        WndProcVars.CursorClipped = 1;
    } else {
        WndProcVars.CursorClipped = 0;
        Plat_ClipCursor(nullptr, 0);
    }
}

bool ScreenshotTaken(const char* name)
{
    return (ShellVars.VfsRoot ? veVfs_FileExists(ShellVars.VfsRoot, name) : Plat_FileExists(name)) != 0;
}

bool WindowedModeInUse()
{
    return VidModeVars.ModeList && VidModeVars.ChosenMode >= 0 && VidModeVars.ChosenMode < VidModeVars.ModeCount && VidModeVars.ModeList[VidModeVars.ChosenMode].windowed;
}
} // namespace

int WndProc_SetLinks(const WndProcLinks* links)
{
    constexpr const char* kTable = " [ERROR_SEC] Enlaces del procedimiento de ventana";
    return veModule_SetLinks(kSource, kTable, links, &gLinks, [](veModuleChecker& c, const WndProcLinks* t) {
        VE_MODULE_REQUIRE(c, t, MenuHandleKey);
        VE_MODULE_REQUIRE(c, t, ConsoleIsOpen);
        VE_MODULE_REQUIRE(c, t, ConsoleSetOpen);
        VE_MODULE_REQUIRE(c, t, ConsoleClear);
        VE_MODULE_REQUIRE(c, t, ConsoleKeyInput);
        VE_MODULE_REQUIRE(c, t, ConsolePrint);
        VE_MODULE_PAIR(c, t, SoundLoad, SoundPlay);
    });
}

WndProcLinks WndProc_GetLinks(void)
{
    return gLinks;
}

void WndProc_SetTestLinks(const WndProcLinks* links)
{
    gLinks = links ? *links : WndProcLinks {};
}

int Calvid_FindScreenshotName(char* bmpName, size_t bmpSize, char* tgaName, size_t tgaSize)
{
    char bmp[kPlatMaxPath];
    char tga[kPlatMaxPath];
    for (int n = 0; n < kScreenshotSlots; ++n) {
        veStr_Format(bmp, sizeof bmp, "capturas\\pantalla_%03d.bmp", n);
        veStr_Format(tga, sizeof tga, "capturas\\pantalla_%03d.tga", n);
        if (ScreenshotTaken(bmp) || (ShellVars.OpenGLDriver && ScreenshotTaken(tga)))
            continue;
        if (bmpName)
            veStr_Copy(bmpName, bmpSize, bmp);
        if (tgaName)
            veStr_Copy(tgaName, tgaSize, tga);
        return n;
    }
    return -1;
}

void Calvid_TakeFrameRequests(void)
{
    if (GameVars.ConsoleNoticeState == 1)
        ShowConsoleNotice();
    if (GameVars.HostRecreateRequested) {
        GameVars.HostRecreateRequested = 0;
        CreateSinglePlayerHost();
    }
}

intptr_t Calvid_WndProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (GameVars.ConsoleNoticeState == 1)
        ShowConsoleNotice();
    if (GameVars.HostRecreateRequested) {
        HandleKey(lParam, wParam);
        return 0;
    }

    switch (message) {
    case PLAT_WM_DESTROY:
        Plat_PostQuitMessage(0);
        return 0;
    case PLAT_WM_MOVE:
        if (ShellVars.FrameInProgress)
            veEngine_NotifyWindowMoved(ShellVars.ShellEngine);
        return 0;
    case PLAT_WM_ACTIVATEAPP:
        HandleActivation(wParam != 0);
        return 0;
    case PLAT_WM_DISPLAYCHANGE:
        // A full-screen mode owns the display; only a window must be set up
        // again on the new desktop.
        if (WindowedModeInUse())
            ShellVars.RestartRequested = 1;
        return 0;
    case PLAT_WM_SYSCOMMAND:
        return (wParam & kSysCommandMask) == kScScreenSave ? 1 : 0;
    case PLAT_WM_KEYDOWN:
        HandleKey(lParam, wParam);
        return 0;
    case PLAT_WM_KEYUP:
    case PLAT_WM_MOUSEMOVE:
        return 0;
    case PLAT_WM_LBUTTONDOWN:
        GameVars.MouseButtons |= 1;
        HandleButton(kButtonLeft, wParam);
        return 0;
    case PLAT_WM_LBUTTONUP:
        GameVars.MouseButtons &= ~1;
        HandleButton(kButtonLeft, wParam);
        return 0;
    case PLAT_WM_RBUTTONDOWN:
        GameVars.MouseButtons |= 2;
        HandleButton(kButtonRight, wParam);
        return 0;
    case PLAT_WM_RBUTTONUP:
        GameVars.MouseButtons &= ~2;
        HandleButton(kButtonRight, wParam);
        return 0;
    case PLAT_WM_MBUTTONDOWN:
        HandleButton(kButtonMiddle, kButtonMiddle);
        return 0;
    case PLAT_WM_XBUTTONDOWN: {
        const int button = ((wParam >> 16) & 0xFFFF) == 2 ? kButtonExtra2 : kButtonExtra1;
        HandleButton(button, static_cast<uintptr_t>(button));
        return 0;
    }
    default:
        return Plat_DefWindowProc(window, message, wParam, lParam);
    }
}
