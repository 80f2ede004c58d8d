// The save-game reader over an arbitrary file in place of
// "partidas\<game>_partida.dat": the collection, its five entries of any
// size, the scrambled control entry and the texts it carries over must never
// read past a field, and a refused file changes nothing it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/SaveGame.h"
#include "Game/Spawn.h"

namespace {
char gScore[16], gMoney[16], gCarriedScore[64], gCarriedMoney[64];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        veVfs_RegisterBuiltInSystems();
        mkdir("partidas", 0755);
        return true;
    }();
    (void)ready;
    if (size > 1 << 20 || !Fuzz_WriteFile("partidas/fuzz_partida.dat", data, size))
        return 0;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = [](const char*) {};
    std::strcpy(Game_Imports.shell.gameName, "fuzz");
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
    std::strcpy(gCarriedScore, "NOHAY");
    std::strcpy(gCarriedMoney, "NOHAY");
    SaveGameLinks& l = Game_Imports.saveGame;
    l.score = {gScore, sizeof gScore};
    l.money = {gMoney, sizeof gMoney};
    l.carriedScore = {gCarriedScore, sizeof gCarriedScore};
    l.carriedMoney = {gCarriedMoney, sizeof gCarriedMoney};
    PlayerSpawn = SpawnGlobals{};
    GameLevel.pendingAction[0] = '\0';
    const int loaded = GameMgr_LoadSavedGame();
    if (!std::memchr(GameLevel.pendingAction, 0, sizeof GameLevel.pendingAction) ||
        !std::memchr(gCarriedScore, 0, sizeof gCarriedScore) || !std::memchr(gCarriedMoney, 0, sizeof gCarriedMoney))
        __builtin_trap();
    if (!loaded && (PlayerSpawn.carry.loadedGame || std::strcmp(gCarriedMoney, "NOHAY") != 0))
        __builtin_trap();
    return 0;
}
