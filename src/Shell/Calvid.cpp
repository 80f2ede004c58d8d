// The program entry: start-up in its fixed order, the restart loop, the
// intro, the frame loop with its message pump, and the final release.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Commands/CmdLinks.h"
#include "Commands/GameControl.h"
#include "Rules/Inventory.h"
#include "Rules/WeaponView.h"
#include "Rules/Weapons.h"
#include "Commands/SoundChannel.h"
#include "Engine/Sound.h"
#include "Game/Client.h"
#include "Game/ClientView.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/LevelSounds.h"
#include "Game/PlayerControl.h"
#include "Game/SaveGame.h"
#include "Game/Session.h"
#include "Platform/Audio.h"
#include "Platform/Clock.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/Signal.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Procedurals/ProcEngine.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/FileTools.h"
#include "Shell/Hud.h"
#include "Shell/HudAssets.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/Menu.h"
#include "Shell/MenuText.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellMenuLinks.h"
#include "Shell/ShellUi.h"
#include "Shell/UiSound.h"
#include "Shell/VidMode.h"
#include "Shell/WndProc.h"
#include "Vfs/Vfs.h"

const char* const ProductName = "Zorvane 3D";
const char* const ProductVersion = "5.0b";
const char* const ProductBuild = "(Build 01)";
const char* const ProductWebAddress = "www.zorvane3d.com";
ShellGlobals ShellVars;

namespace {
constexpr int kVirtualKeyCount = 255;
constexpr int kVkLButton = 0x01;
constexpr int kVkRButton = 0x02;
constexpr int kVkReturn = 0x0D;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kMaxIntroSlide = 98;
constexpr uint32_t kWaitPassMs = 10;
constexpr float kBannerSeconds = 8.0f;
constexpr float kMinGamma = 0.01f;
constexpr int kBassVolume = 95;
constexpr uint32_t kIntroStreamFlags = 0x80;
constexpr uint32_t kIntroMusicFlags = 0x284;
constexpr int kIntroVolume = 90;
constexpr int kPanUnchanged = -101;
constexpr uint32_t kMinDirectSound = 8;
constexpr float kMasterVolume = 0.95f;
constexpr const char* kCipherFolder = "encriptados";
constexpr const char* kFrameHint =
    "\nNormalmente debido a una incompatibilidad de las texturas con el adaptador gr\xE1" "fico o por falta de "
    "memoria gr\xE1" "fica.";

int64_t gCounterFrequency = 1;
int64_t gLastCounter;

float ClampStep(float step)
{
    return step < 0.001f ? 0.001f : (step > 0.1f ? 0.1f : step);
}

const ModeEntry* ChosenRow()
{
    if (!VidModeVars.ModeList || VidModeVars.ChosenMode < 0 || VidModeVars.ChosenMode >= VidModeVars.ModeCount)
        return nullptr;
    return &VidModeVars.ModeList[VidModeVars.ChosenMode];
}

const char* RowDriverName()
{
    const ModeEntry* row = ChosenRow();
    return row && row->driverName ? row->driverName : "";
}

const char* RowModeName()
{
    const ModeEntry* row = ChosenRow();
    return row && row->modeName ? row->modeName : "";
}

bool KeyHeld(int virtualKey)
{
    return Plat_GetAsyncKeyState(virtualKey) < 0;
}

// The executable's folder becomes the current directory: every relative
// name of the program (settings, logs, data folders) is found there.
void EnterExecutableFolder()
{
    char hostPath[kPlatMaxPath];
    char path[kPlatMaxPath];
    if (!Plat_GetModulePath(hostPath, sizeof hostPath) || !Plat_Utf8ToCp1252(hostPath, path, sizeof path)) {
        Calvid_Error("No se ha podido obtener el nombre del fichero .EXE.\n");
        return;
    }
    // A separator in position 0 does not count: the root is no folder to run from.
    int cut = static_cast<int>(std::strlen(path)) - 1;
    while (cut >= 1 && path[cut] != '\\' && path[cut] != '/')
        --cut;
    if (cut < 1) {
        Calvid_Error("No se ha podido obtener la ruta del nombre del fichero .EXE.\n");
        return;
    }
    path[cut] = '\0';
    if (!Plat_SetCurrentDirectory(path))
        Calvid_Error("No se ha podido establecer el directorio de la ruta donde se encuentra el .EXE.\n");
}

// The command line of an unattended start: the first bytes of
// levels\autonivel.ini, or the built-in line when the file is missing.
const char* AutoCommandLine(char* buffer, size_t size)
{
    std::memset(buffer, 0, size);
    veVFile* file = ShellVars.VfsRoot ? veVfs_OpenFile(kAutoLevelFile, ShellVars.VfsRoot, veVfsFlag_ReadOnly) : nullptr;
    if (!file)
        return kDefaultCommandLine;
    uint32_t fileSize = 0;
    if (!veVfs_Size(file, &fileSize))
        fileSize = 0;
    uint32_t count = fileSize < kAutoLevelBytes ? fileSize : static_cast<uint32_t>(kAutoLevelBytes);
    if (count > size - 1)
        count = static_cast<uint32_t>(size - 1);
    if (!veVfs_Read(file, count, buffer))
        std::memset(buffer, 0, size);
    veVfs_Close(file);
    return buffer;
}

// One pass of a wait on the player (an intro slide, the level's cover): it
// counts as a frame, so an input script's events and the frame limit of
// ZORVANE_FRAMES reach the wait as they reach the frame loop, then hands the
// waiting messages to the window procedure and waits a little for more.
// Returns 1 on a quit, which is left queued for the frame loop's pump; the
// frame loop then never starts.
int WaitPass()
{
    Plat_FrameTick();
    // The wait runs no frame of the game: an online session would fall
    // silent and its peers drop this side once the player has looked at a
    // slide or the level's cover for longer than the session's silence limit.
    veCSNetMgr_KeepAlive();
    PlatMsg msg {};
    while (Plat_PeekMessage(&msg, 1)) {
        if (msg.message == PLAT_WM_QUIT) {
            Plat_PostQuitMessage(static_cast<int>(msg.wParam));
            ShellVars.MainLoopRunning = 0;
            return 1;
        }
        Calvid_WndProc(msg.window, msg.message, msg.wParam, msg.lParam);
    }
    Plat_WaitMessage(kWaitPassMs);
    return 0;
}

// Returns 1 when the intro must end (Escape, right button or a quit), 0 for
// the next slide.
int WaitOnSlide()
{
    PlatSystemTime now {};
    Plat_GetLocalTime(&now);
    int target = now.second + SettingsVars.IntroDelay;
    if (target > 59)
        target -= 60;
    // Every look at the keys follows a pass: a key held down moves on one
    // slide a pass, and a scripted key is released in a later frame.
    for (;;) {
        if (WaitPass())
            return 1;
        if (SettingsVars.IntroDelay != 0) {
            Plat_GetLocalTime(&now);
            if (now.second == target)
                return 0;
        }
        if (KeyHeld(kVkLButton) || KeyHeld(kVkSpace) || KeyHeld(kVkReturn))
            return 0;
        if (KeyHeld(kVkEscape) || KeyHeld(kVkRButton))
            return 1;
    }
}

void PlayIntro()
{
    GameMgr* mgr = ShellVars.ShellGameMgr;
    Informe_Log("Iniciando presentaci\xF3n 'intro'");

    char music[kPlatMaxPath];
    uint32_t handle = 0;
    if (veStr_Format(music, sizeof music, "%s_intro", CommandLineVars.LevelName) && SoundChannel_FindFile(music, sizeof music)) {
        handle = BASS_StreamCreateFile(0, music, 0, 0, kIntroStreamFlags);
        if (!handle)
            handle = BASS_MusicLoad(0, music, 0, 0, kIntroMusicFlags, 0);
        if (!handle)
            Calvid_Error("[ERROR] No se ha podido usar el fichero de sonido %s,\nprobablemente no sea un fichero de "
                         "sonido v\xE1lido.\n",
                         music);
        BASS_MusicPlay(handle);
        BASS_StreamPlay(handle, 0, BASS_SAMPLE_LOOP);
        BASS_ChannelSetAttributes(handle, 0, kIntroVolume, kPanUnchanged);
    }

    int slideNumber = 1;
    for (;;) {
        char name[kPlatMaxPath];
        veStr_Format(name, sizeof name, "bmp\\intros\\%s_intro%d", CommandLineVars.LevelName, slideNumber);
        veBitmap* slide = Image_Load(name, sizeof name, GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr));
        if (!slide) {
            if (slideNumber == 1)
                break;
            slideNumber = 1;
            continue;
        }
        GameMgr_ShowSlide(mgr, slide);
        const int endIntro = WaitOnSlide();
        GameMgr_DropSlide(mgr, &slide);
        if (endIntro)
            break;
        slideNumber = slideNumber >= kMaxIntroSlide ? 1 : slideNumber + 1;
    }

    LevelSounds_Release(&handle);
    if (!ShellVars.ShellSound)
        Informe_Log("No se ha encontrado ning\xFAn dispositivo de sonido");
    Informe_Log("Presentaci\xF3n 'intro' OK");
}

} // namespace

void Calvid_WaitIntroKey(void)
{
    for (;;) {
        if (WaitPass())
            return;
        if (KeyHeld(kVkLButton) || KeyHeld(kVkRButton) || KeyHeld(kVkSpace) || KeyHeld(kVkEscape) ||
            KeyHeld(kVkReturn))
            return;
    }
}

namespace {

// One pass of the restart loop, from the driver choice to the log line that
// opens the frame loop.
void RunPass(void* instance)
{
    GameMgr* mgr = ShellVars.ShellGameMgr;

    Informe_Log("Activando el 'driver' de pantalla");
    // The console of the previous mode goes with it; the new mode gets its own.
    Console_Destroy(&mgr->console);
    Calvid_SelectDriver(mgr->window, instance, CommandLineVars.PickModeSwitch);
    ShellVars.RestartRequested = 0;
    mgr->console = Console_Create(ShellVars.ShellEngine);
    if (!mgr->console)
        Calvid_Error("[ERROR 2] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
    Informe_Log("Activaci\xF3n del 'driver' de pantalla OK");

    Informe_Log("Creando el sistema de textos en pantalla");
    if (!Text_Create())
        Calvid_Error("[ERROR] No se ha podido crear el sistema de textos en pantalla.\n");
    // Menus and console draw before any level: their fonts come now. What
    // is missing only leaves blanks.
    ShellFonts_LoadInterface(ShellVars.ShellEngine);
    Informe_Log("Creaci\xF3n del sistema de textos en pantalla OK");

    Config_ReadGameSettings();

    Informe_Log("Creando el sistema de men\xFA del jugador");
    if (!Gmenu_Create())
        Calvid_Error("[ERROR] No se ha podido crear el sistema de men\xFA del jugador.\n");
    ShellVars.PlayerMenuCreated = 1;
    Informe_Log("Creaci\xF3n del sistema de men\xFA del jugador OK");

    Informe_Log("Creando el sistema de sonido del motor 3D");
    ShellVars.ShellSound = mgr->soundDevice;
    // A restart keeps the effects volume the player chose in the menu.
    if (ShellVars.ShellSound)
        GameMgr_SetMasterVolume(mgr, EffectsVolumeChosen ? EffectsVolume : kMasterVolume);
    Informe_Log("Creaci\xF3n del sistema de sonido del motor 3D OK");

    ShellVars.HostSetup.window = mgr->window;
    ShellVars.ShellConsole = mgr->console;
    veStr_Copy(ShellVars.HostSetup.playerName, sizeof ShellVars.HostSetup.playerName, CommandLineVars.PlayerName);

    Informe_Log("Borrado inicial de pantalla");
    if (!GameMgr_ClearBackground(mgr, 1, nullptr, nullptr, 0, 0))
        Calvid_Error("[ERROR 1] usando 'GameMgr_ClearBackground'.\n");
    Informe_Log("Borrado inicial de pantalla OK");

    if (ShellVars.HostSetup.levelPath[0] == '\0' && ShellVars.HostSetup.mode != HostMode_Client)
        ShellVars.HostSetup.startState = kHostStartNoLevel;
    else
        ShellVars.CurrentMenu = nullptr;
    Informe_Log("Creando el sistema 'host' del motor 3D");
    Shell_LinkGame(mgr);
    Shell_ResetMenuReady();
    ShellVars.HostSetup.rules = GameControl_Rules(Rules_GameRules(Player_Rules()));
    ShellVars.ShellHost = Host_Create(&ShellVars.HostSetup, mgr->screenSize);
    if (!ShellVars.ShellHost)
        Calvid_Error("[ERROR] No se ha podido crear el sistema 'host'.\n");
    Informe_Log("Creaci\xF3n del sistema 'host' del motor 3D OK");
    Plat_PollSignal();

    const float gamma = CommandLineVars.GammaSetting < kMinGamma ? kMinGamma : CommandLineVars.GammaSetting;
    if (std::fabs(gamma - GameMgr_GetGamma(mgr)) >= kMinGamma)
        GameMgr_ApplyGamma(mgr, gamma);

    Informe_Log("Creando el sistema de marcadores (HUD)");
    gCounterFrequency = Plat_QueryPerformanceFrequency();
    if (gCounterFrequency <= 0)
        gCounterFrequency = 1;
    gLastCounter = Plat_QueryPerformanceCounter();
    // The previous pass's display is replaced, not leaked.
    Hud_Destroy(&ShellVars.ShellHud);
    ShellVars.ShellHud = Hud_Create(GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr));
    Plat_ClipCursor(mgr->window, 1);
    // The cursor starts the pass on the centre of the window: after a new
    // video mode it would still sit on the old mode's centre, and the first
    // mouse look would turn the player's view by that offset.
    int centreX = GameMgr_ScreenWidth(mgr) / 2;
    int centreY = GameMgr_ScreenHeight(mgr) / 2;
    if (Plat_ClientToScreen(mgr->window, &centreX, &centreY))
        Plat_SetCursorPos(centreX, centreY);
    ShellVars.MainLoopRunning = 1;
    Informe_Log("Creaci\xF3n del sistema de marcadores (HUD) OK");

    if (BASS_GetVersion() != 2)
        Calvid_Error("[ERROR] Versi\xF3n incorrecta del 'driver' de sonido BASS.\n");
    if (!ShellVars.BassReady) {
        Informe_Log("Inicializando el sistema de sonido BASS");
        if (!BASS_Init(1, 44100, 0, nullptr, nullptr))
            Calvid_Error("[ERROR] No se puede inicializar el 'driver' de sonido BASS.\n");
        BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, kBassVolume);
        BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, kBassVolume);
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, kBassVolume);
        ShellVars.BassReady = 1;
        Informe_Log("Inicializaci\xF3n el sistema de sonido BASS OK");
    }

    const char* driverName = RowDriverName();
    ShellVars.OpenGLDriver = 0;
    if (driverName[0] != '\0') {
        if (std::strstr(driverName, "OpenGL")) {
            ShellVars.OpenGLDriver = 1;
        } else {
            Informe_Log("Comprobando 'API' Microsoft DirectX");
            BASS_INFO info {};
            if (!BASS_GetInfo(&info))
                info.dsver = 0;
            if (info.dsver < kMinDirectSound)
                Calvid_Error("[ERROR] 'API' Microsoft DirectX v8.1 o superior no instalados.\n");
            Informe_Log("Microsoft DirectX instalado: v%d.x", static_cast<int>(info.dsver));
            Informe_Log("Comprobaci\xF3n de 'API' Microsoft DirectX OK");
        }
    }

    Informe_Log("Leyendo fichero de configuraci\xF3n '%s'", SettingsVars.SettingsFile);
    Config_ReadLateSettings();
    Informe_Log("Fichero de configuraci\xF3n '%s' OK", SettingsVars.SettingsFile);

    Plat_PollSignal();
    PlayIntro();
    Informe_Log("Driver y resoluci\xF3n de pantalla: %s %s", driverName, RowModeName());
    int bpp = 0;
    int zbuffer = 0;
    Config_ReadD3D24(&bpp, &zbuffer);
    Informe_Log("Profundidad de color: %d Bpp", bpp);
    Informe_Log("'Buffering' de profundidad (ZBufferD): %d Bpp", zbuffer);
    Informe_Log("Entrando en el bucle principal del nivel");
}

void DrawBanner(float step)
{
    Console_DrawText(ShellVars.ShellConsole, 0, 0, 0, 255,
                     ShellVars.InterfaceLanguage == 2 ? "Display driver: %s %s" : "Driver de pantalla: %s %s", RowDriverName(),
                     RowModeName());
    Console_DrawText(ShellVars.ShellConsole, 0, 1, 0, 255, "%s v%s %s", ProductName, ProductVersion, ProductWebAddress);
    ShellVars.BannerTime += ClampStep(step);
    if (ShellVars.BannerTime > kBannerSeconds)
        ShellVars.BannerShown = 0;
}

// A SIGINT or SIGTERM, taken by whichever pump or poll meets it first: the
// logo, the intro and the level's cover wait, a level load and the frame
// loop all reach one within a fraction of a second, while the frame loop
// itself may be many seconds away. The program leaves from there as it
// leaves at the end of Calvid_Main: everything released (the key bindings
// saved), the closing log line, exit code 0.
void LeaveOnSignal()
{
    if (ShellVars.LeavingOnSignal)
        return;
    ShellVars.LeavingOnSignal = 1;
    Informe_Log("Se\xF1" "al del sistema recibida: fin del programa");
    Calvid_ShutdownAll();
    Informe_Log("[FIN] Salida normal del programa Zorvane 3D");
    Calvid_EndProcess(0);
}

void SaveMenuBindings()
{
    if (!ShellVars.PlayerMenuCreated)
        return;
    Text_ClearFontMetrics();
    Keys_Save();
    ShellVars.PlayerMenuCreated = 0;
}
} // namespace

void Host_DestroyCurrent(void)
{
    if (!ShellVars.ShellHost)
        return;
    Host_Destroy(ShellVars.ShellHost);
    veHeap_Free(ShellVars.ShellHost);
    ShellVars.ShellHost = nullptr;
}

int Calvid_PumpMessages(void)
{
    PlatMsg msg {};
    while (Plat_PeekMessage(&msg, 0)) {
        if (!Plat_PeekMessage(&msg, 1))
            break;
        if (msg.message == PLAT_WM_QUIT) {
            // Posted again for any later pump, and the pump ends here: the
            // quit would otherwise be taken again at once, for ever.
            Plat_PostQuitMessage(static_cast<int>(msg.wParam));
            ShellVars.MainLoopRunning = 0;
            return 0;
        }
        Calvid_WndProc(msg.window, msg.message, msg.wParam, msg.lParam);
        if (ShellVars.RestartRequested)
            return 0;
    }
    return ShellVars.MainLoopRunning;
}

void Calvid_RunFrame(void)
{
    GameMgr* mgr = ShellVars.ShellGameMgr;
    ShellVars.FrameInProgress = 1;
    const int64_t counter = Plat_QueryPerformanceCounter();
    const float step = static_cast<float>(static_cast<double>(counter - gLastCounter) /
                                          static_cast<double>(gCounterFrequency));
    gLastCounter = counter;

    Calvid_TakeFrameRequests();
    if (!GameVars.MouseLookPaused)
        Calvid_MouseLook(mgr->window, GameMgr_ScreenWidth(mgr), GameMgr_ScreenHeight(mgr));
    Shell_PassConsoleRequest();
    // Key commands wait while the player types into the console.
    PlayerCtl.consoleOpen = Console_IsOpen(ShellVars.ShellConsole);
    // Clicks meant for a menu page do not reach the level's overlays.
    ClientViewVars.menuOpen = ShellVars.CurrentMenu != nullptr;
    if (ShellVars.ShellHost && !Host_Frame(ShellVars.ShellHost, step))
        Calvid_Error("[ERROR] 'Host_Frame' fall\xF3.\n");
    const int hadWorld = mgr->world != nullptr;
    if (!GameMgr_Frame(mgr, step))
        Calvid_Error("[ERROR] 'GameMgr_Frame' fall\xF3.\n");
    // Between the game's frame and the drawing, both of which may be long
    // (the first frames of a level), a signal is taken as at the pump.
    Plat_PollSignal();

    if (mgr->frameOpen)
        Calvid_Error("[ERROR 01_BGF] CS:%d en GameMgr_BeginFrame. %s\n", mgr->farClip, kFrameHint);
    if (!GameMgr_BeginFrame(mgr, mgr->farClip)) {
        mgr->frameOpen = 0;
        Calvid_Error("[ERROR 02_BGF] CS:%d en GameMgr_BeginFrame. %s\n", mgr->farClip, kFrameHint);
    }
    mgr->frameOpen = 1;

    if ((!ShellVars.ShellHost || !hadWorld) && !GameMgr_ClearBackground(mgr, 1, nullptr, nullptr, 0, 0))
        Calvid_Error("[ERROR 3] 'GameMgr_ClearBackground' fall\xF3.\n");
    if (ShellVars.ShellHost && ShellVars.ShellHost->client && !Client_RenderFrame(ShellVars.ShellHost->client, step)) {
        veError_Add("Host", 422, " [ERROR_SEC] 'Renderizando' 'Host_RenderFrame'.\n");
        Calvid_Error("[ERROR 4] 'Host_RenderFrame' fall\xF3.\n");
    }
    Console_Draw(step);
    if (hadWorld && ShellVars.BannerShown)
        DrawBanner(step);
    if (ShellVars.CurrentMenu)
        Menu_Draw();

    if (!mgr->frameOpen)
        Calvid_Error("[ERROR 01_EDF] en GameMgr_EndFrame. %s\n", kFrameHint);
    const int ended = GameMgr_EndFrame(mgr);
    mgr->frameOpen = 0;
    if (!ended)
        Calvid_Error("[ERROR 02_EDF] en GameMgr_EndFrame. %s\n", kFrameHint);

    Plat_FrameTick();
    Calvid_PumpMessages();
}

void Calvid_RestartLoop(void* instance)
{
    for (;;) {
        RunPass(instance);
        while (ShellVars.MainLoopRunning && !ShellVars.RestartRequested)
            Calvid_RunFrame();
        if (!ShellVars.RestartRequested)
            break;
        Calvid_EndPass();
    }
}

void Calvid_EndPass(void)
{
    ShellVars.MainLoopRunning = 0;
    ShellVars.FrameInProgress = 0;
    SaveMenuBindings();
    ShellFonts_Free();
    Host_DestroyCurrent();
    Plat_ReleaseCapture();
}

void Calvid_ShutdownAll(void)
{
    Informe_MemoryData();
    Informe_Log("Inicio de procesos finales de liberaci\xF3n de toda la memoria");
    Plat_ReleaseCapture();
    Plat_ShowCursor(1);
    UiSound_UnloadAll();
    if (WndProcVars.ScreenshotSound && ShellVars.ShellSound)
        veSound_UnloadDef(ShellVars.ShellSound, WndProcVars.ScreenshotSound);
    WndProcVars.ScreenshotSound = 0;
    SaveMenuBindings();
    if (ShellVars.ShellHud) {
        Informe_Log("Liberando memoria del HUD");
        Hud_Destroy(&ShellVars.ShellHud);
        Informe_Log("Liberaci\xF3n de memoria del HUD OK");
    }
    Host_DestroyCurrent();
    ShellFonts_Free();
    if (ShellVars.ShellGameMgr) {
        Plat_WindowShow(ShellVars.ShellGameMgr->window, 0);
        Console_Destroy(&ShellVars.ShellGameMgr->console);
        GameMgr_Destroy(&ShellVars.ShellGameMgr);
    }
    // The next host of this process (a test's) must not be built on the
    // game manager just freed.
    ShellVars.HostSetup.gameMgr = nullptr;
    if (ShellVars.VfsRoot) {
        veVfs_SetMainSystem(nullptr);
        veVfs_Close(ShellVars.VfsRoot);
    }
    ShellVars.VfsRoot = nullptr;
    ShellVars.ShellGameMgr = nullptr;
    ShellVars.ShellEngine = nullptr;
    ShellVars.ShellConsole = nullptr;
    ShellVars.ShellSound = nullptr;
    ShellVars.ShellHost = nullptr;
    Plat_ClipCursor(nullptr, 0);
    Informe_Log("Procesos finales de liberaci\xF3n de toda la memoria OK");
    Informe_MemoryData();
}

int Calvid_Main(void* instance, const char* commandLine)
{
    veStr_Copy(ShellVars.ApplicationTitle, sizeof ShellVars.ApplicationTitle, ProductName);
    Plat_SetSignalHook(LeaveOnSignal);
    ShellUi_InstallLinks();
    for (int key = 0; key < kVirtualKeyCount; ++key)
        Plat_GetAsyncKeyState(key);

    EnterExecutableFolder();
    // Before any setting is read: a save and its settings that a kill cut
    // short are made whole, and killed writes leave no temporaries behind.
    Game_FinishInterruptedWrites();

    ShellVars.LogEnabled = Config_ReadStartupKeys();
    if (ShellVars.LogEnabled)
        Informe_SystemReport(SettingsVars.ReadSystemSetting);

    Informe_MemoryData();
    Informe_Log("Inicio de procesos ...\n");
    veStr_Format(ShellVars.ApplicationTitle, sizeof ShellVars.ApplicationTitle, " %s v%s %s", ProductName, ProductVersion, ProductBuild);

    CommandLineVars.ShowStatsSwitch = 0;
    CommandLineVars.ServerAddress[0] = '\0';
    ShellVars.HostSetup.serverAddress[0] = '\0';
    char userName[256];
    if (Plat_GetUserName(userName, sizeof userName) && userName[0] != '\0')
        veStr_CopyN(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, userName, kUserNameChars);
    else
        veStr_Copy(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, "Jugador");
    ShellVars.HostSetup.mode = HostMode_Single;
    ShellVars.HostSetup.startState = 0;
    ShellVars.HostSetup.levelPath[0] = '\0';

    char directory[kLevelPathSize];
    if (Plat_GetCurrentDirectory(directory, sizeof directory))
        ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, directory, nullptr,
                                   veVfsFlag_Directory | veVfsFlag_ReadOnly);
    // Without its root the program could find none of its data.
    if (!ShellVars.VfsRoot)
        Calvid_Error("[ERROR] No se ha podido abrir la carpeta del programa.\n");
    veVfs_SetMainSystem(ShellVars.VfsRoot);
    Shell_LinkGenerator();

    char autoLine[kAutoLevelBytes + 1];
    const char* line = commandLine ? commandLine : "";
    if (line[0] == '\0')
        line = AutoCommandLine(autoLine, sizeof autoLine);
    Informe_Log("Procesando par\xE1metros de la l\xEDnea de comandos: %s", line);
    Config_ParseCommandLine(line);
    Informe_Log("Par\xE1metros OK");

    File_EncodeFolder(kCipherFolder);
    File_WriteChecksums(kCipherFolder, CommandLineVars.GameKey);
    File_RepairAnimation(kCipherFolder, SettingsVars.RepairAnimationOffset, SettingsVars.RepairAnimationHeight);
    // No message is pumped before the game manager's window exists: a
    // signal of the start-up so far is taken here.
    Plat_PollSignal();

    Informe_Log("Creando los procesos 'Game Manager' y 'Engine'");
    GameImports imports;
    Shell_FillGameImports(&imports);
    ShellVars.ShellGameMgr = GameMgr_Create(instance, ShellVars.ApplicationTitle, &imports);
    if (!ShellVars.ShellGameMgr)
        Calvid_Error("[ERROR] No se ha podido crear el gestor principal del juego.\n");
    ShellVars.ShellEngine = ShellVars.ShellGameMgr->engine;
    if (!ShellVars.ShellEngine)
        Calvid_Error("[ERROR] No se ha podido inicializar el motor 3D.\n");
    // Messages the engine pumps itself (the start-up logo) reach the window
    // procedure too.
    Plat_SetWindowProc(ShellVars.ShellGameMgr->window, Calvid_WndProc);
    Informe_Log("Procesos 'Game Manager' y 'Engine' OK");
    Plat_PollSignal();

    Informe_Log("Creando la lista de 'drivers' de v\xED" "deo disponibles");
    if (!ModeList_Create())
        Calvid_Error("[ERROR] No se ha podido crear una lista de los 'drivers' de v\xED" "deo disponibles. "
                     "Aseg\xFArate que los ficheros .DLL de los 'drivers' est\xE1n en la carpeta de Zorvane 3D.\n");
    Informe_Log("Lista de 'drivers' de v\xED" "deo disponibles OK");

    Informe_Log("Seleccionando el 'driver' de pantalla");
    std::qsort(VidModeVars.ModeList, static_cast<size_t>(VidModeVars.ModeCount), sizeof(ModeEntry), AutoSelect_CompareModes);
    Informe_Log("Selecci\xF3n del 'driver' de pantalla OK");
    GameMgr_SetShowStats(ShellVars.ShellGameMgr, CommandLineVars.ShowStatsSwitch);

    Informe_SetGameUnderWay(1);
    Calvid_RestartLoop(instance);
    Calvid_ShutdownAll();
    Informe_Log("[FIN] Salida normal del programa Zorvane 3D");
    return 0;
}
