#pragma once
// Save games, records, the carried-over settings and the end-of-game music.
//
// A save game "partidas\<game>_partida.dat" is a collection file of five
// entries: the level to continue at, the score, the lives, the money and a
// control entry, the lives and money scrambled with a key made of the save
// path and a key suffix, so that an edited file is refused. The record file
// "records\<game>_record.dat" holds the best score as six characters and a
// zero. <game> is the Map option of the command line.
//
// The score, money and record texts belong to the command language, which
// sits above the game side: they and the sound channels are reached through
// the saveGame section of the game side's imports (Game/GameImports.h).
// One thread; these run between frames.
#include <cstddef>
#include <cstdint>

constexpr size_t kSaveLevelNameSize = 128;
constexpr size_t kSaveKeySuffixSize = 32;
// The built-in key suffix, kept for the save games already written; the
// setting "clave_partidas" of section "zorvane3d" in ".\zorvane3d.ini"
// replaces it.
constexpr const char* kSaveKeySuffixDefault = "zv3Dpartida";

struct SaveGameState {
    // The level the game control saves (the command language sets it);
    // empty or "nada": none.
    char saveLevelName[kSaveLevelNameSize] = {};
    // The key suffix as the command language set it; empty: the setting.
    char keySuffix[kSaveKeySuffixSize] = {};
    // Set by the carry-over reader when this run was started with the
    // Salirjuego option, which that reader clears: such a run keeps the
    // first level of the run that wrote the settings.
    int32_t startedWithCarryOver = 0;
};
extern SaveGameState SaveGameVars;

// Saves the running game to "partidas\<game>_partida.dat". whichLevel 1
// stores the current level name, 0 the save-level name the command
// language set. The file is replaced whole or not at all: a save that
// cannot be written leaves the previous one, says so on the console's
// message line, in the error log and the process log, and returns 0.
int Game_SaveGame(int whichLevel);
// The save game and the carried-over settings of the same moment, written
// as one: a kill leaves both old or (after the next start) both new. 0, with
// the failure said as for the save, when either cannot be written.
int Game_SaveGameAndSettings(int whichLevel);
// At start-up, before the settings are read: completes a save and settings
// write a kill interrupted after its commit, and removes the temporary
// files killed writes of the save games, records, settings and key
// bindings left behind.
void Game_FinishInterruptedWrites(void);
// Reads the save game of the running game; 1 when one was read, with the
// level name in the pending game action, the score and money as the
// carried texts, the lives in the carry-over state and the loaded-game
// flag set. 0 with nothing changed when there is no save or it cannot be
// read whole; a control entry that does not match is the critical error
// "Fichero de partida manipulado" (and 0 when it returns).
int GameMgr_LoadSavedGame(void);
// Leaves the pending game action "cargar partida": the next level load
// reads the save game. The player menu's load-game action.
void Game_RequestLoadGame(void);
// Reads "records\<game>_record.dat" into the record text when it exists.
void GameMgr_LoadRecord(void);
// Writes the record text to "records\<game>_record.dat"; a file that
// cannot be created is the critical error.
void Game_SaveRecord(void);
// Carries lives, money, score and the first level over to the next run, in
// one write of the settings file; 0, said as for the save, on failure.
int Game_SaveIni(void);
// A level change of the command language: the local player's lives now go
// into the carry-over state with its level-change flag, so the next level's
// spawn gives them back instead of the level's own lives setting.
void Game_CarryLivesOver(void);
// Stops the command language's channels and plays the end-of-game music.
void Game_EndMusic(void);

// The key suffix in force: the command language's, else the setting.
void Game_KeySuffix(char* out, size_t size);
// The control entry of a save: "%d%s" of lives and money, cut to 15
// characters, scrambled with the key and zero-filled to 16 bytes.
void Game_BuildSaveControl(const char* key, int32_t lives, const char* money, uint8_t out[16]);
