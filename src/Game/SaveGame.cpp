#include "Game/SaveGame.h"

void Game_SaveGame(int) {}
int GameMgr_LoadSavedGame(void) { return 0; }
void GameMgr_LoadRecord(void) {}
void Game_SaveRecord(void) {}
void Game_SaveIni(void) {}
void Game_EndMusic(void) {}
