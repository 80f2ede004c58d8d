#pragma once
// Hands the game side the shell's services and the settings it reads
// (Game_Shell), and the game manager to the host set-up. Called before every
// host is created, so changed settings reach the next game.
struct GameMgr;

void Shell_LinkGame(GameMgr* mgr);
// Hands the maze and dungeon generator the critical-error exit and the
// interface language; once, at start-up, before the driver dialog.
void Shell_LinkGenerator(void);
// Hands a command file that the console's "+name" asked for to the player
// control, which runs it in its next pass.
void Shell_PassConsoleRequest(void);
