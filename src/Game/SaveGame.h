#pragma once
// Save games, records, the carried-over settings and the end-of-game music.
// The bodies are being written; until then saving and loading do nothing.

// Saves the running game to "partidas\<game>_partida.dat". whichLevel 1
// stores the current level name, 0 the save-level name the command
// language set.
void Game_SaveGame(int whichLevel);
// Reads the save game of the running game; 1 when one was read.
int GameMgr_LoadSavedGame(void);
// Reads "records\<game>_record.dat" into the record text when it exists.
void GameMgr_LoadRecord(void);
// Writes the record text to "records\<game>_record.dat".
void Game_SaveRecord(void);
// Carries lives, money, score and the first level over to the next run.
void Game_SaveIni(void);
// Stops the command language's channels and plays the end-of-game music.
void Game_EndMusic(void);
