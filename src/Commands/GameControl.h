#pragma once
// The game control: control process 14, the control of the level's one
// DeathMatchStart element. It runs once per frame on the server and carries
// the game-wide logic that belongs to no player: the dialogue option keys,
// the command timers (rows 1-30 of tem1, rows 31 and 32 of the damage and
// death files deferred while a file ran), the file-watch processes, the
// SALIRJUEGO exit, the restart of a repeating level animation, the head-up
// display bars that count by themselves and the wait on an external
// program. On the client side it returns at once.
//
// The online server's broadcasts (game over, the match clock, final deaths,
// disconnections, chat and private lines) are SysText_SendPending's alone:
// the server's frame runs it right after every control, this one included,
// so they are never sent twice.
//
// It lives with the command language because every step ends in a command
// file or a command; the shell hands it to the host in the game rules'
// table (GameControl_Rules). One thread.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct GameRules;
struct ServerApi;

constexpr int kFileWatchRows = 15;           // rows 1-15
constexpr size_t kGameCtlNameSize = 64;      // 63 characters and the terminator
constexpr int kDialogueOptions = 4;          // options 1-4; slot 0 is never filled
constexpr veFloat kFileWatchPeriod = 2.0f;
// The next-test time crear_procfich leaves: past at once, so the next pass
// tests the new watch.
constexpr veFloat kFileWatchArmed = 0.1f;
constexpr veFloat kExecWait = 5.0f;

// The states of an external program: 0 none, 1 asked for (the client
// minimises the window and starts it), 2 waiting, 3 the wait is over (the
// client restores the window). PlayerCtl.execState holds the value.
enum : int32_t {
    ExecState_Idle = 0,
    ExecState_Requested = 1,
    ExecState_Waiting = 2,
    ExecState_Over = 3,
};

struct FileWatch {
    int32_t active;
    char trigger[kGameCtlNameSize];          // tested in the program's root file system
    char file[kGameCtlNameSize];             // empty: no command file
    int32_t deleteTrigger;
    int32_t repeat;
};

struct GameControlGlobals {
    FileWatch watches[kFileWatchRows + 1]{};  // row 0 is never used
    veFloat watchNextTest = 0;

    // Dialogue options of opci: slots 1-4 and the options-showing flag.
    char options[kDialogueOptions + 1][kGameCtlNameSize]{};
    int32_t optionsShown = 0;

    // External programs (EXEC, exec_proceso).
    char execProgram[kGameCtlNameSize]{};
    int32_t execShow = 1;
    int32_t execLaunch = 0;                   // both the program and the title are not "nada"
    char windowTitle[kGameCtlNameSize]{};
    int32_t windowWait = 0;
    veFloat waitUntil = 0;                    // game time; 0: no wait runs
    char afterFile[kGameCtlNameSize]{};
    int32_t afterFlag = 0;

    // SALIRJUEGO.
    int32_t exitNow = 0;
    veFloat exitTime = 0;                     // game time; 0: none
    char saveName[kGameCtlNameSize]{};

};
extern GameControlGlobals GameCtl;

// Control process 14. Result 1.
int Game_Control(ServerApi* api, Element* element, Element* other, veFloat dt);

// The host's rules: base with the game control as process 14. The table is
// the module's own, so the pointer stays valid for the program's run. The
// DeathMatchStart element runs the process through the imports
// (player.StartControl, filled by Commands_FillImports).
const GameRules* GameControl_Rules(const GameRules* base);

// The level start: all 32 timer rows inactive, the file watches reset, the
// level animation's playback state idle.
void GameControl_ResetForLevel(void);

// The client's half of an external program, run before every move is
// sampled: at state 1 the sounds pause, the window is minimised and the
// program starts (state 2); at state 3 the window comes back and the sounds
// resume (state 0). A program that cannot start ends the game with its
// critical error, as the wait could never end otherwise.
void GameControl_ClientExternal(void);
