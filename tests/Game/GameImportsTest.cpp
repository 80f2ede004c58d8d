// The game side's imports: the game manager refuses a record that lacks a
// required entry or holds half a set, naming what is missing, and takes a
// complete one.
#include "GameTestSupport.h"

#include "Base/ErrorTrailSupport.h"
#include "Game/GameImports.h"
#include "Game/ImportsSupport.h"

#include <gtest/gtest.h>

using gametest::Fixture;
using zvtest::ErrorTrail;

namespace {

using Edit = void (*)(GameImports&);

// One row of the refusal table: an edit that spoils a complete record in exactly one place, and
// the text the error trail must then hold. The edits are lambdas without captures, which is what
// lets them convert to the plain function pointer Edit.
struct RefusedImports {
    Edit edit;
    const char* named;   // the entry the log entry must name
};

// The rows come in two kinds. Those that clear a pointer expect "falta la entrada" with the member
// path. The last three set one function of a pair and expect "a medias" with both names, which
// relies on gametest::Imports() leaving both functions of each pair unset. A new required entry
// needs a row here, or its refusal goes untested.
const RefusedImports kRefused[] = {
    {[](GameImports& i) { i.shell.Error = nullptr; }, "falta la entrada shell.Error"},
    {[](GameImports& i) { i.shell.Exit = nullptr; }, "falta la entrada shell.Exit"},
    {[](GameImports& i) { i.shell.ExitFailed = nullptr; }, "falta la entrada shell.ExitFailed"},
    {[](GameImports& i) { i.shell.Log = nullptr; }, "falta la entrada shell.Log"},
    {[](GameImports& i) { i.shell.Wait = nullptr; }, "falta la entrada shell.Wait"},
    {[](GameImports& i) { i.client.RunQueuedCommands = nullptr; }, "falta la entrada client.RunQueuedCommands"},
    {[](GameImports& i) { i.hud.Image = nullptr; }, "falta la entrada hud.Image"},
    {[](GameImports& i) { i.hud.SetImage = nullptr; }, "falta la entrada hud.SetImage"},
    {[](GameImports& i) { i.hud.LoadImage = nullptr; }, "falta la entrada hud.LoadImage"},
    {[](GameImports& i) { i.textures.LoadBitmap = nullptr; }, "falta la entrada textures.LoadBitmap"},
    {[](GameImports& i) { i.textures.LoadWithAlpha = nullptr; }, "falta la entrada textures.LoadWithAlpha"},
    {[](GameImports& i) { i.textures.GlyphOrigin = nullptr; }, "falta la entrada textures.GlyphOrigin"},
    {[](GameImports& i) { i.textures.ProcSwitchesFull = nullptr; }, "falta la entrada textures.ProcSwitchesFull"},
    {[](GameImports& i) { i.textures.QueueProcSwitch = nullptr; }, "falta la entrada textures.QueueProcSwitch"},
    {[](GameImports& i) { i.textures.QueueAnimSwitch = nullptr; }, "falta la entrada textures.QueueAnimSwitch"},
    {[](GameImports& i) { i.player.RunFile = nullptr; }, "falta la entrada player.RunFile"},
    {[](GameImports& i) { i.player.Execute = nullptr; }, "falta la entrada player.Execute"},
    {[](GameImports& i) { i.player.SetVariable = nullptr; }, "falta la entrada player.SetVariable"},
    {[](GameImports& i) { i.player.FireCurrent = nullptr; }, "falta la entrada player.FireCurrent"},
    {[](GameImports& i) { i.player.Damage = nullptr; }, "falta la entrada player.Damage"},
    {[](GameImports& i) { i.rules.RunFile = nullptr; }, "falta la entrada rules.RunFile"},
    {[](GameImports& i) { i.rules.Running = nullptr; }, "falta la entrada rules.Running"},
    {[](GameImports& i) { i.rules.Defer = nullptr; }, "falta la entrada rules.Defer"},
    {[](GameImports& i) { i.rules.SetVariable = nullptr; }, "falta la entrada rules.SetVariable"},
    {[](GameImports& i) { i.rules.Execute = nullptr; }, "falta la entrada rules.Execute"},
    {[](GameImports& i) { i.rules.ForwardToPlayer = nullptr; }, "falta la entrada rules.ForwardToPlayer"},
    {[](GameImports& i) { i.rules.GetVariable = nullptr; }, "falta la entrada rules.GetVariable"},
    {[](GameImports& i) { i.saveGame.score.text = nullptr; }, "falta la entrada saveGame.score.text"},
    {[](GameImports& i) { i.saveGame.money.text = nullptr; }, "falta la entrada saveGame.money.text"},
    {[](GameImports& i) { i.saveGame.carriedScore.text = nullptr; }, "falta la entrada saveGame.carriedScore.text"},
    {[](GameImports& i) { i.saveGame.carriedMoney.text = nullptr; }, "falta la entrada saveGame.carriedMoney.text"},
    {[](GameImports& i) { i.saveGame.record.text = nullptr; }, "falta la entrada saveGame.record.text"},
    {[](GameImports& i) { i.move.externalProgram = nullptr; }, "falta la entrada move.externalProgram"},
    {[](GameImports& i) { i.view.drawHud = nullptr; }, "falta la entrada view.drawHud"},
    {[](GameImports& i) { i.view.specificActorFrame = nullptr; }, "falta la entrada view.specificActorFrame"},
    {[](GameImports& i) { i.view.weaponViewFrame = nullptr; }, "falta la entrada view.weaponViewFrame"},
    {[](GameImports& i) { i.view.itemObjectRadar = nullptr; }, "falta la entrada view.itemObjectRadar"},
    {[](GameImports& i) { i.view.drawText = nullptr; }, "falta la entrada view.drawText"},
    {[](GameImports& i) { i.mgr.CreateFxPool = [](veWorld*) -> FxPool* { return nullptr; }; },
     "a medias: mgr.CreateFxPool / mgr.TickFxPool"},
    {[](GameImports& i) { i.mgr.DestroyEffectManager = [](EffectManager*) {}; },
     "a medias: mgr.CreateEffectManager / mgr.DestroyEffectManager"},
    {[](GameImports& i) { i.mgr.AnimateProcedures = [](ProcEngine*, float) { return 1; }; },
     "a medias: mgr.CreateProcedures / mgr.AnimateProcedures"},
};

// Runs each row against GameMgr_Create while a working manager exists, so a refusal is checked
// both for its message and for leaving the installed imports alone. A null record is a case of its
// own after the loop, with a different message.
TEST(GameImports, TheGameManagerRefusesImportsThatLackARequiredEntryAndNamesIt)
{
    // The fixture has to outlive the loop: its own successful create call puts a Log function into
    // Game_Imports, and that is the value the refusals are compared with.
    Fixture game;
    ASSERT_NE(game.mgr, nullptr) << "every required entry, no optional one";
    // Read after the fixture has installed its imports and before the first refusal. Had a refused
    // record been copied before it was checked, the shell.Log row, whose Log is null, would change
    // this pointer.
    void (*const inUse)(const char*) = Game_Imports.shell.Log;
    for (const RefusedImports& c : kRefused) {
        // A fresh record for each row keeps the edits from adding up; with a shared one, the
        // shell.Exit row would also lack shell.Error.
        GameImports imports = gametest::Imports();
        c.edit(imports);
        // Made inside the loop and ahead of the create call, so each row has a trail of its own to
        // search.
        ErrorTrail trail;
        EXPECT_EQ(GameMgr_Create(nullptr, "Zorvane 3D", &imports), nullptr) << c.named;
        EXPECT_TRUE(trail.Has(c.named)) << c.named;
        // The general heading is expected along with the specific entry, for missing entries and
        // half sets alike.
        EXPECT_TRUE(trail.Has("Faltan importaciones del juego")) << c.named;
        EXPECT_EQ(Game_Imports.shell.Log, inUse) << "a refused record leaves the imports in use: " << c.named;
    }
    ErrorTrail trail;
    // With no record there is no entry to name, so the text says that there are no imports at all.
    EXPECT_EQ(GameMgr_Create(nullptr, "Zorvane 3D", nullptr), nullptr);
    EXPECT_TRUE(trail.Has("no hay importaciones"));
}

} // namespace
