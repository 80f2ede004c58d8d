#pragma once
// Fills the game side's imports (Game/GameImports.h) in one place: the
// shell's services and the settings the game reads, the game manager's
// steps above it, the command language's runner of forwarded commands, the
// head-up display and texture loaders of the commands, the player control's,
// the movers' and the rules' entries of the command language and the rules,
// the save games' texts, and the client's move and view entries. The shell
// hands them to GameMgr_Create, and again before every host
// (Shell_LinkGame), so changed settings reach the next game.
struct GameImports;
struct GameMgr;

// Fills every entry the program has; the result passes GameImports_Check.
void Shell_FillGameImports(GameImports* imports);
// Hands the game side fresh imports (a refused hand-over is fatal), the
// item objects' online game mode, the client's mouse and gamepad settings
// and the game manager to the host set-up. Called before every host is created.
void Shell_LinkGame(GameMgr* mgr);
// Hands the maze and dungeon generator the critical-error exit and the
// interface language (a refused hand-over is fatal); once, at start-up,
// before the driver dialog.
void Shell_LinkGenerator(void);
// Hands a command file that the console's "+name" asked for to the player
// control, which runs it in its next pass.
void Shell_PassConsoleRequest(void);
