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
// Class name and caption of the main window and the engine's application
// name; complete before GameMgr_Create runs.
extern char ApplicationTitle[kApplicationTitleSize];

extern GameMgr* ShellGameMgr;
extern veEngine* ShellEngine;
extern Console* ShellConsole;          // re-read after every driver choice
extern veSoundDevice* ShellSound;      // null when no sound device was found
extern Host* ShellHost;
extern Hud* ShellHud;
extern Menu* CurrentMenu;              // the open player menu, or null
extern veVFile* VfsRoot;               // the executable's folder; every data file is found here
extern uint8_t InterfaceLanguage;      // 1 Spanish, 2 English
extern int LogEnabled;
// The only ways other modules steer the loops: RestartRequested leaves the
// frame loop for a new driver choice, clearing MainLoopRunning ends the
// program after the current frame.
extern int RestartRequested;
extern int MainLoopRunning;
extern int FrameInProgress;
extern int BannerShown;
extern float BannerTime;
extern int PlayerMenuCreated;
extern int BassReady;
extern int OpenGLDriver;
// The one start-up record (it shares its type's name, so the type is
// written `struct HostSetup` where the variable is in scope).
extern struct HostSetup HostSetup;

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
// The message pump of the frame loop. Returns 0 when the frame loop must end
// (quit taken, or RestartRequested set).
int Calvid_PumpMessages(void);
// The teardown between two passes of the restart loop.
void Calvid_EndPass(void);
// Destroys and frees ShellHost and clears it.
void Host_DestroyCurrent(void);
