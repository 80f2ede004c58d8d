// The check of the game side's imports: which entries the game side, the
// rules and the command language cannot do without, and which entries come
// as sets.
#include "Game/GameImports.h"

#include "Base/Error.h"
#include "Engine/ModuleTable.h"

// Static storage, so the shell section's links are all null until the first successful
// Game_SetImports.
GameImports Game_Imports;

namespace {
constexpr const char* kSource = "Game\\Imports";
constexpr const char* kTable = " [ERROR_SEC] Importaciones del juego";
} // namespace

// Runs through the whole list without an early exit, so one failed hand-over logs all the faults
// found, not just the first.
int GameImports_Check(const GameImports* t)
{
    // Tested by hand because the checker lines below read through t.
    if (!t) {
        VE_ERROR(kSource, " [ERROR_SEC] Importaciones del juego: no hay importaciones");
        return 0;
    }
    veModuleChecker c(kSource, kTable);
    VE_MODULE_REQUIRE(c, t, shell.Error);
    VE_MODULE_REQUIRE(c, t, shell.Exit);
    VE_MODULE_REQUIRE(c, t, shell.ExitFailed);
    VE_MODULE_REQUIRE(c, t, shell.Log);
    VE_MODULE_REQUIRE(c, t, shell.Wait);
    // A set of three is written as two pairs that share the create entry. Create and tick without
    // destroy passes this line and fails the next; all three null passes both.
    VE_MODULE_PAIR(c, t, mgr.CreateFxPool, mgr.TickFxPool);
    VE_MODULE_PAIR(c, t, mgr.CreateFxPool, mgr.DestroyFxPool);
    VE_MODULE_PAIR(c, t, mgr.CreateEffectManager, mgr.TickEffectManager);
    VE_MODULE_PAIR(c, t, mgr.CreateEffectManager, mgr.DestroyEffectManager);
    VE_MODULE_PAIR(c, t, mgr.CreateProcedures, mgr.AnimateProcedures);
    VE_MODULE_PAIR(c, t, mgr.CreateProcedures, mgr.DestroyProcedures);
    VE_MODULE_REQUIRE(c, t, client.RunQueuedCommands);
    VE_MODULE_REQUIRE(c, t, hud.Image);
    VE_MODULE_REQUIRE(c, t, hud.SetImage);
    VE_MODULE_REQUIRE(c, t, hud.LoadImage);
    VE_MODULE_REQUIRE(c, t, textures.LoadBitmap);
    VE_MODULE_REQUIRE(c, t, textures.LoadWithAlpha);
    VE_MODULE_REQUIRE(c, t, textures.GlyphOrigin);
    VE_MODULE_REQUIRE(c, t, textures.ProcSwitchesFull);
    VE_MODULE_REQUIRE(c, t, textures.QueueProcSwitch);
    VE_MODULE_REQUIRE(c, t, textures.QueueAnimSwitch);
    VE_MODULE_REQUIRE(c, t, player.RunFile);
    VE_MODULE_REQUIRE(c, t, player.Execute);
    VE_MODULE_REQUIRE(c, t, player.SetVariable);
    VE_MODULE_REQUIRE(c, t, player.FireCurrent);
    VE_MODULE_REQUIRE(c, t, player.Damage);
    VE_MODULE_REQUIRE(c, t, rules.RunFile);
    VE_MODULE_REQUIRE(c, t, rules.Running);
    VE_MODULE_REQUIRE(c, t, rules.Defer);
    VE_MODULE_REQUIRE(c, t, rules.SetVariable);
    VE_MODULE_REQUIRE(c, t, rules.Execute);
    VE_MODULE_REQUIRE(c, t, rules.ForwardToPlayer);
    VE_MODULE_REQUIRE(c, t, rules.GetVariable);
    // Buffers rather than functions: what is required is the text pointer.
    VE_MODULE_REQUIRE(c, t, saveGame.score.text);
    VE_MODULE_REQUIRE(c, t, saveGame.money.text);
    VE_MODULE_REQUIRE(c, t, saveGame.carriedScore.text);
    VE_MODULE_REQUIRE(c, t, saveGame.carriedMoney.text);
    VE_MODULE_REQUIRE(c, t, saveGame.record.text);
    VE_MODULE_REQUIRE(c, t, move.externalProgram);
    VE_MODULE_REQUIRE(c, t, view.drawHud);
    VE_MODULE_REQUIRE(c, t, view.specificActorFrame);
    VE_MODULE_REQUIRE(c, t, view.weaponViewFrame);
    VE_MODULE_REQUIRE(c, t, view.itemObjectRadar);
    VE_MODULE_REQUIRE(c, t, view.drawText);
    return c.Result();
}

int Game_SetImports(const GameImports* imports)
{
    // Checked before the copy, so a refused record leaves the imports in use as they were.
    if (!GameImports_Check(imports))
        return 0;
    // Copies the whole record, so the caller's may go away, but what its pointers lead to (the
    // cheat switches, carryOver, the text buffers) must outlive the copy. Entries written directly
    // into Game_Imports are overwritten here.
    Game_Imports = *imports;
    return 1;
}
