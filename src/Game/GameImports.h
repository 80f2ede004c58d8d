#pragma once
// The game side's imports: the entry points of the parts above it (the
// command language, the effect systems and the shell) that the game side
// and the command language call. They sit above those callers in the area
// order, so the program hands them over in this one record instead, as the
// engine receives its module table (Engine/ModuleTable.h): the shell fills
// it in one place (Shell_FillGameImports, Shell/ShellGameLinks.h) and hands
// it to GameMgr_Create, which checks it and installs a copy; the shell hands
// it over again before every host (Game_SetImports), since the settings in
// its shell section change between games.
//
// Each section names its consumer. Required entries are checked where the
// record is handed over, with the module table's checker: a missing one adds
// an error-log entry naming it ("falta la entrada shell.Error") and the
// hand-over fails. An optional entry may be null; its comment says what the
// caller does without it.
//
// To add an entry: put it in its consumer's section with "required" or
// "optional: <what happens without it>", add a required one to
// GameImports_Check (GameImports.cpp), and fill it in Shell_FillGameImports.
// Where the area order lets the caller name the function itself, call it
// directly instead.
#include <cstddef>
#include <cstdint>

#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"

struct Element;
struct Host;
struct ServerApi;
struct veBitmap;
struct veVFile;

// What the client calls of the command language (Game/Client.h).
struct GameClientImports {
    // Required: runs the command lines the server forwarded to this client
    // for its local player (Cmd_RunQueued), once per client frame.
    int (*RunQueuedCommands)(ServerApi* api, Element* localPlayer);
};

// What the host calls (Game/Host.h).
struct GameHostImports {
    // Optional: called at the end of every host frame, after the server and
    // the client ran (tests watch the frames with it); null: nothing is called.
    void (*FrameObserver)(Host* host);
};

// The head-up display's image table and the shell's loader of picture files
// of any type, for the overlay commands (Commands/CmdHud.h). All required.
struct CmdHudLinks {
    // The picture of a HUD image number, null for none.
    veBitmap* (*Image)(int number);
    // Puts a picture (owned by the table from then on, null to empty it)
    // and its size at a HUD image number.
    void (*SetImage)(int number, veBitmap* bitmap, int width, int height);
    // A picture file that is not a BMP; null when it cannot be read. May
    // write the name it found back into path (size bytes).
    veBitmap* (*LoadImage)(char* path, size_t size);
};

// The bitmap loaders, the head-up display's glyph table and the queues the
// procedures consume, for the level texture commands (Commands/CmdTextures.h).
// All required.
struct CmdTextureLinks {
    // A new bitmap from a file of fs (or of the disk when null); null when
    // it cannot be read.
    veBitmap* (*LoadBitmap)(const char* name, veVFile* fs);
    veBitmap* (*LoadWithAlpha)(const char* name, veVFile* fs, const char* alphaName);
    // The top-left corner of a character's cell in the picture of font
    // type 1 or 2; 0 when the table has none.
    int (*GlyphOrigin)(int fontType, int font, uint8_t code, int* x, int* y);
    // The procedure switch queue: whether it is full, and an append.
    int (*ProcSwitchesFull)(void);
    int (*QueueProcSwitch)(veBitmap* bitmap, int active);
    // Appends a play (1) or stop (0) of the animated texture of that name;
    // 0 when the queue is full.
    int (*QueueAnimSwitch)(const char* name, int playing);
};

struct GameImports {
    // The shell's services and settings, for the whole game side
    // (Game/GameGlobals.h). Required: Error, Exit, ExitFailed, Log and Wait.
    // Optional, with the helpers' answer without them: ConsolePrint and
    // ConsoleMessage (the text is dropped), KeyCodeFromName (every key name
    // is unknown), HudImageSize (no image has a size), TeamName (no team
    // has a name). The settings are plain values.
    GameShellLinks shell;
    // The level load's and the frame's steps above the game manager
    // (Game/GameMgr.h, where each entry says what happens without it); all
    // optional, but the effect pool's, the effect manager's and the
    // procedures' entries come as whole sets.
    GameMgrLinks mgr;
    GameClientImports client;
    GameHostImports host;
    CmdHudLinks hud;
    CmdTextureLinks textures;
};

// The imports in use: the copy the last successful hand-over installed.
// Read by their consumers and written by Game_SetImports, with two
// exceptions the game side makes itself: the player command keeps
// shell.characterNumber in step with the character it gives this machine's
// player, and Cmd_RunQueued turns shell.Error into a log entry while it
// runs the lines a server forwarded. The game manager keeps its own copy of
// the mgr section (GameMgr::links). Tests stand in for the shell and write
// entries directly.
extern GameImports Game_Imports;

// 1 when the record holds every required entry (and no half set);
// otherwise 0 after one error-log entry per fault, each naming the entry.
int GameImports_Check(const GameImports* imports);
// Checks the record and installs a copy as the imports in use; 0, leaving
// the imports in use unchanged, when the check fails or imports is null.
int Game_SetImports(const GameImports* imports);
