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
// The level's background music on sound channel 11, which "sonido_fondo 1"
// drives: "<level>_fondo" loaded at the player's music volume and started
// looping; a level without the file plays none.
void Shell_StartLevelMusic(const char* levelName);
// The level's own music volume (0-100) for the music playing on channel 11.
void Shell_SetLevelMusicVolume(int volume);
// The names of the eight teams A-H in the interface language, for
// EVENTO_NOM_EQUIPO_ONLINE; the first level load of a game sets them.
void Shell_SetTeamNameDefaults(void);
