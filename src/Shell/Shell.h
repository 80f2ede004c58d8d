#pragma once
// The program shell's entry, its globals and the start-up record it hands to
// the host. Everything here lives for the whole process; one thread reads and
// writes it, between frames or inside the message pumps of Calvid_Main.
#include <cstdint>

#include "Game/Host.h"
#include "Platform/Window.h"

struct GameMgr;
struct Console;
struct Hud;
struct Menu;
struct veEngine;
struct veSoundDevice;
struct veVFile;

constexpr int kApplicationTitleSize = 256;
// Source name of the shell's own error-log entries.
constexpr const char* kCalvidSource = "Calvid";

extern const char* const ProductName;
extern const char* const ProductVersion;
extern const char* const ProductBuild;
extern const char* const ProductWebAddress;
// The shell's globals, in one record so that a test starts from the initial
// values with one assignment (ShellVars = ShellGlobals{}); the program names
// its fields through it (ShellVars.ShellEngine).
struct ShellGlobals {
    // Class name and caption of the main window and the engine's application
    // name; complete before GameMgr_Create runs.
    char ApplicationTitle[kApplicationTitleSize] = {};

    GameMgr* ShellGameMgr = nullptr;
    veEngine* ShellEngine = nullptr;
    Console* ShellConsole = nullptr;       // re-read after every driver choice
    veSoundDevice* ShellSound = nullptr;   // null when no sound device was found
    Host* ShellHost = nullptr;
    Hud* ShellHud = nullptr;
    Menu* CurrentMenu = nullptr;           // the open player menu, or null
    veVFile* VfsRoot = nullptr;            // the executable's folder; every data file is found here
    uint8_t InterfaceLanguage = 1;         // 1 Spanish, 2 English
    int LogEnabled = 0;
    // The only ways other modules steer the loops: RestartRequested leaves
    // the frame loop for a new driver choice, clearing MainLoopRunning ends
    // the program after the current frame.
    int RestartRequested = 0;
    int MainLoopRunning = 1;
    int FrameInProgress = 0;
    int BannerShown = 1;
    float BannerTime = 0;
    int PlayerMenuCreated = 0;
    int BassReady = 0;
    int OpenGLDriver = 0;
    // Set by the first signal the program takes: a second one while it
    // shuts down does not start the shutdown again.
    int LeavingOnSignal = 0;
    // The one start-up record (it shares its type's name, so the type is
    // written `struct HostSetup` where the variable is in scope).
    struct HostSetup HostSetup = {nullptr, "", "", "", HostMode_Single, 0, nullptr, nullptr};
};
extern ShellGlobals ShellVars;

// The program entry: instance handle (none on this platform) and the command
// line after the program name. Returns 0 after a normal exit; every fatal
// condition ends the process inside Calvid_Error instead.
int Calvid_Main(void* instance, const char* commandLine);

// The final release, also run by Calvid_Error and Calvid_Exit. Safe to run
// at any stage of start-up: it frees only what exists.
void Calvid_ShutdownAll(void);

// The restart loop: a pass (driver choice to the intro), the frame loop, and
// a teardown back to the driver choice for as long as restarts are asked
// for. Needs the start-up done: ShellGameMgr, VfsRoot and ModeList.
void Calvid_RestartLoop(void* instance);
// One frame of the frame loop, then the message pump. Exposed so that the
// loop can be driven without the start-up; needs ShellGameMgr.
void Calvid_RunFrame(void);
// The game manager's wait on the level's cover: until a mouse button,
// space, escape or return is down, a quit message (left queued for the frame
// loop) or the frame limit. Each pass counts as a frame, as the intro
// slides' waits do, and keeps an open online session alive.
void Calvid_WaitIntroKey(void);
// The message pump of the frame loop. Returns 0 when the frame loop must end
// (quit taken, or RestartRequested set).
int Calvid_PumpMessages(void);
// The teardown between two passes of the restart loop.
void Calvid_EndPass(void);
// Destroys and frees ShellHost and clears it.
void Host_DestroyCurrent(void);
