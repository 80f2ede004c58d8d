#pragma once
// The game side's imports as a test or a benchmark stands in for the shell:
// every required entry holds a harmless stand-in (exits and waits that do
// nothing, a log and an error exit that drop the text, loaders that find
// nothing, queues that are never full, command files that say nothing,
// frames that draw nothing, the texts of a new game), the optional ones are
// null. A test
// or a benchmark replaces the entries it needs before it hands the record
// over.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Game/GameImports.h"

namespace gametest {

inline GameImports Imports()
{
    GameImports imports{};
    GameShellLinks& shell = imports.shell;
    shell.Error = [](const char*) {};
    shell.Exit = [](const char*) {};
    shell.ExitFailed = [](const char*) {};
    shell.Log = [](const char*) {};
    shell.Wait = [](int) {};
    imports.client.RunQueuedCommands = [](ServerApi*, Element*) { return 1; };
    imports.hud.Image = [](int) -> veBitmap* { return nullptr; };
    imports.hud.SetImage = [](int, veBitmap*, int, int) {};
    imports.hud.LoadImage = [](char*, size_t) -> veBitmap* { return nullptr; };
    imports.textures.LoadBitmap = [](const char*, veVFile*) -> veBitmap* { return nullptr; };
    imports.textures.LoadWithAlpha = [](const char*, veVFile*, const char*) -> veBitmap* { return nullptr; };
    imports.textures.GlyphOrigin = [](int, int, uint8_t, int*, int*) { return 0; };
    imports.textures.ProcSwitchesFull = [] { return 0; };
    imports.textures.QueueProcSwitch = [](veBitmap*, int) { return 1; };
    imports.textures.QueueAnimSwitch = [](const char*, int) { return 1; };
    PlayerLinks& player = imports.player;
    player.RunFile = [](const char*, ServerApi*, Element*) { return 1; };
    player.Execute = [](ServerApi*, Element*, const char*) { return 1; };
    player.SetVariable = [](const char*, int, const char*) {};
    player.FireCurrent = [](ServerApi*, Element*, veFloat) { return 1; };
    player.Damage = [](ServerApi*, Element*, Element*, int, int) {};
    RulesLinks& rules = imports.rules;
    rules.RunFile = [](const char*, ServerApi*, Element*, Element*) { return 1; };
    rules.Running = [] { return 0; };
    rules.Defer = [](int, const char*, Element*, Element*) {};
    rules.SetVariable = [](const char*, int, const char*) {};
    rules.Execute = [](ServerApi*, Element*, const char*) { return 1; };
    rules.ForwardToPlayer = [](ServerApi*, const char*, Element*, const char*) { return 1; };
    rules.GetVariable = [](char* out, int, const char*) { return out[0] = '\0', 0; };
    // The command language's texts as a new game has them.
    static char score[16], money[16], carriedScore[64], carriedMoney[64], record[16];
    std::strcpy(score, "000000");
    std::strcpy(money, "000000");
    std::strcpy(carriedScore, "NOHAY");
    std::strcpy(carriedMoney, "NOHAY");
    std::strcpy(record, "000000");
    imports.saveGame.score = {score, sizeof score};
    imports.saveGame.money = {money, sizeof money};
    imports.saveGame.carriedScore = {carriedScore, sizeof carriedScore};
    imports.saveGame.carriedMoney = {carriedMoney, sizeof carriedMoney};
    imports.saveGame.record = {record, sizeof record};
    imports.move.externalProgram = [] {};
    ClientViewLinks& view = imports.view;
    view.drawHud = [](Client*, veFloat) { return 1; };
    view.specificActorFrame = [](Client*, veFloat) { return 1; };
    view.weaponViewFrame = [](Client*, veFloat) { return 1; };
    view.itemObjectRadar = [](int, int* flagMark) { return *flagMark = 0, 0; };
    view.drawText = [](int, int, const char*) {};
    return imports;
}

} // namespace gametest
