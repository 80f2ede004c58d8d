/*
 * Loads small made-up levels and checks what their configuration entities leave in two global
 * tables, ActorSettings and LevelObjectives. A case usually builds its level in a callback that
 * adds entities by class name with text fields; a null callback adds none. The tables outlive a
 * load, so a case calls StartOver first and may then load a second level to show what is kept and
 * what is emptied. Two cases load no level: one asks for the character rows directly, the other
 * builds the demo world and calls the objective reader itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/ConfigSupport.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Game/Spawn.h"
#include "Game/PlaySupport.h"
#include "World/World.h"
#include "datakit/GameData.h"

using gametest::Fixture;
using gametest::FirstError;
using gametest::LoadConfigLevel;

namespace {

using datakit::Config_Add;
using datakit::Config_DeclareItemClasses;
using datakit::LevelDesc;

// Both tables are globals, so rows written by an earlier case would still be there without this.
// PlayerSpawn is not reset here; a case that changes it has to put it back.
void StartOver()
{
    ActorSettings = ActorSettingsTables{};
    LevelObjectives = ObjectiveTable{};
}

TEST(ActorSettings, TheFirstLoadSetsTheItemAndEnemyRows)
{
    Fixture f;
    StartOver();
    ActorSettings.alpha[3] = 77;   // a dash in the table: left as it is
    ASSERT_EQ(LoadConfigLevel(f, "vacio", nullptr), 1) << FirstError();
    struct Row {
        int actor, alpha, appearance, second, shadow;
    };
    // The columns are actor, alpha, appearance, second appearance and death shadow. Actor 3 keeps
    // the 77 planted above but still gets appearance 190, so a dash skips one column and not the
    // row. Actor 50 and the actor just past kItemObjectActorLast expect zeros, which shows that
    // the load writes nothing there.
    const Row rows[] = {
        {2, 255, 190, 1, 0},  {9, 255, 190, 1, 0},   {3, 77, 190, 1, 0},    {10, 0, 190, 1, 0},
        {8, 0, 220, 1, 0},    {11, 130, 230, 0, 0},  {14, 130, 230, 0, 0},  {30, 255, 190, 1, 0},
        {33, 255, 190, 1, 0}, {34, 200, 200, 0, 0},
        {kItemObjectActorFirst, 255, 190, 1, 0}, {kItemObjectActorLast, 255, 190, 1, 0},
        {120, 255, 190, 1, 1}, {127, 255, 190, 1, 1}, {50, 0, 0, 0, 0}, {kItemObjectActorLast + 1, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ActorSettings.alpha[r.actor], r.alpha) << r.actor;
        EXPECT_EQ(ActorSettings_Appearance(r.actor), r.appearance) << r.actor;
        EXPECT_EQ(ActorSettings_SecondAppearance(r.actor), r.second) << r.actor;
        EXPECT_EQ(ActorSettings.deathShadow[r.actor], r.shadow) << r.actor;
    }
    // Only the first level of a game: the next one keeps what is there.
    ActorSettings.alpha[2] = 10;
    // The planted 10 differs from the 255 that the first load gives actor 2, so a second fill
    // would show.
    ASSERT_EQ(LoadConfigLevel(f, "vacio2", nullptr), 1) << FirstError();
    EXPECT_EQ(ActorSettings.alpha[2], 10);
}

TEST(ActorSettings, TheCharactersAreTheCharacterTablesRows)
{
    // No level is loaded here: for character actors the two lookups answer from PlayerSpawn, so a
    // change there is visible at once.
    StartOver();
    PlayerSpawn.characters[0].appearance = 140;
    PlayerSpawn.characters[3].secondAppearance = 7;   // character 4: actor 252
    EXPECT_EQ(ActorSettings_Appearance(0), 140);
    EXPECT_EQ(ActorSettings_SecondAppearance(252), 7);
    // An actor outside the table gives 0 on both sides: -1 lies below the first row and
    // kActorSettingRows is one past the last.
    EXPECT_EQ(ActorSettings_Appearance(-1), 0);
    EXPECT_EQ(ActorSettings_Appearance(kActorSettingRows), 0);
    PlayerSpawn = SpawnGlobals{};
}

TEST(ItemConfig, TheFirstEntitySetsAlphaAndLookTheLastTheSecondValue)
{
    // Two entities of a class share one actor row, and the fields differ in which entity wins. For
    // ItemArmor, alpha 100 and appearance 120 stay from the first, while the second value goes
    // from 4 to the later 9.
    Fixture f;
    StartOver();
    ASSERT_EQ(LoadConfigLevel(f, "items",
                              [](LevelDesc& d) {
                                  Config_DeclareItemClasses(d);
                                  Config_Add(d, "ItemArmor", {{"alfa", "100"}, {"apariencia", "120"}, {"apariencia2", "4"}});
                                  Config_Add(d, "ItemArmor", {{"alfa", "50"}, {"apariencia", "60"}, {"apariencia2", "9"}});
                                  // Alpha 300 is above the range and ends as 255. The appearance
                                  // field is left out on purpose, to show that a blank is written
                                  // as 0.
                                  Config_Add(d, "ItemHealth", {{"tipo", "2"}, {"alfa", "300"}, {"apariencia2", "5"}});
                                  Config_Add(d, "ItemHealth", {{"tipo", "4"}, {"alfa", "10"}, {"apariencia2", "6"}});
                                  Config_Add(d, "ItemVida", {{"alfa", "255"}, {"apariencia", "80"}, {"apariencia2", "3"}});
                                  Config_Add(d, "ItemVida", {{"alfa", "40"}, {"apariencia", "90"}});
                              }),
              1)
        << FirstError();
    EXPECT_EQ(ActorSettings.alpha[9], 100);
    EXPECT_EQ(ActorSettings.look[9].appearance, 120);
    EXPECT_EQ(ActorSettings.look[9].secondAppearance, 9);
    // Kind 2 is actor 31; a blank appearance field gives 0, which ends the
    // first-load value there. Alpha is held to 0-255.
    EXPECT_EQ(ActorSettings.alpha[31], 255);
    EXPECT_EQ(ActorSettings.look[31].appearance, 0);
    EXPECT_EQ(ActorSettings.look[31].secondAppearance, 5);
    // Kind 4 changes nothing.
    EXPECT_EQ(ActorSettings.alpha[2], 255);
    EXPECT_EQ(ActorSettings.look[2].secondAppearance, 1);
    // An alpha of 255 keeps the row open for the next entity.
    EXPECT_EQ(ActorSettings.alpha[30], 40);
    // Appearance stays at the first entity's 80 although alpha was still open to the second. The
    // second value follows the last entity, whose blank field replaces 3 with 0.
    EXPECT_EQ(ActorSettings.look[30].appearance, 80);
    EXPECT_EQ(ActorSettings.look[30].secondAppearance, 0);
}

TEST(ObjectiveConfig, ARowTakesAShortTextOfItsNumber)
{
    Fixture f;
    StartOver();
    // These two texts sit on either side of the length limit: 50 characters are stored whole, 51
    // leave row 3 inactive.
    const std::string fifty(50, 'a');
    const std::string fiftyOne(51, 'b');
    ASSERT_EQ(LoadConfigLevel(f, "objetivos",
                              [&](LevelDesc& d) {
                                  Config_DeclareItemClasses(d);
                                  Config_Add(d, "Objetivo", {{"texto", "Abre la puerta"}, {"valor", "5"}, {"numero", "1"}});
                                  Config_Add(d, "Objetivo", {{"texto", fifty}, {"valor", "2"}, {"numero", "10"}});
                                  Config_Add(d, "Objetivo", {{"texto", fiftyOne}, {"numero", "3"}});
                                  Config_Add(d, "Objetivo", {{"texto", ""}, {"numero", "4"}});
                                  // Number 11 is still recorded in last and lastText, which follow
                                  // the entity read last.
                                  Config_Add(d, "Objetivo", {{"texto", "lejos"}, {"numero", "11"}});
                              }),
              1)
        << FirstError();
    // This is a reference to the global, so the checks after the second load see the new contents
    // and not a copy.
    const ObjectiveTable& t = LevelObjectives;
    EXPECT_STREQ(t.rows[1].text, "Abre la puerta");
    EXPECT_EQ(t.rows[1].active, 1);
    EXPECT_EQ(t.rows[1].value, 5);
    EXPECT_EQ(t.rows[1].done, 0);
    EXPECT_EQ(t.rows[10].text, fifty);
    EXPECT_EQ(t.rows[3].active, 0);
    EXPECT_EQ(t.rows[4].active, 0);
    EXPECT_EQ(t.last, 11);
    EXPECT_STREQ(t.lastText, "lejos");

    // The next level has none: the panel has nothing of this one.
    ASSERT_EQ(LoadConfigLevel(f, "sin", nullptr), 1) << FirstError();
    // Rows are addressed by the objective's own number, so the loop runs from 1 up to and
    // including kObjectiveRows.
    for (int row = 1; row <= kObjectiveRows; ++row)
        EXPECT_EQ(t.rows[row].active, 0) << row;
    EXPECT_EQ(t.last, 0);
}

// The demo level names its mission objectives, so that key O shows more
// than an empty panel.
TEST(ObjectiveConfig, TheDemoLevelShowsItsObjectives)
{
    StartOver();
    // The world is built straight from the demo data without a level load, so the objectives have
    // to be read by an explicit call.
    veWorld* world = playtest::BuildWithMotions(datakit::GameData_Orvak());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Cfg_ReadObjetivo(world), 1);
    // A row counts when it is active and has both a nonzero value and some text.
    int shown = 0;
    for (int i = 1; i <= kObjectiveRows; ++i)
        if (LevelObjectives.rows[i].active && LevelObjectives.rows[i].value && LevelObjectives.rows[i].text[0])
            ++shown;
    EXPECT_GE(shown, 1);
    // The case owns this world and frees it, then empties the tables so that the demo objectives
    // do not reach later cases.
    worldtest::FreeWorld(world);
    StartOver();
}

TEST(EnemyConfig, OnlyTheFirstEntityIsReadAndANegativeDistanceIsNone)
{
    // The number at the end of a field name picks the actor, counted from 120: apariencia_1 goes
    // to actor 120, distancia_4 to 123 and alfa_8 to 127. The second entity's 20 must not replace
    // the first one's 100.
    Fixture f;
    StartOver();
    ASSERT_EQ(LoadConfigLevel(f, "enemigos",
                              [](LevelDesc& d) {
                                  Config_DeclareItemClasses(d);
                                  Config_Add(d, "ConfigEnemigos",
                                             {{"apariencia_1", "100"}, {"sombra_2", "0"}, {"alfa_8", "128"},
                                              {"apariencia2_3", "7"}, {"distancia_4", "-5"}, {"distancia_5", "900"}});
                                  Config_Add(d, "ConfigEnemigos", {{"apariencia_1", "20"}});
                              }),
              1)
        << FirstError();
    EXPECT_EQ(ActorSettings.look[120].appearance, 100);
    EXPECT_EQ(ActorSettings.deathShadow[121], 0);
    EXPECT_EQ(ActorSettings.alpha[127], 128);
    EXPECT_EQ(ActorSettings.look[122].secondAppearance, 7);
    // A distance of -5 is stored as 0, while 900 passes through unchanged.
    EXPECT_FLOAT_EQ(ActorSettings.look[123].drawDistance, 0.0f);
    EXPECT_FLOAT_EQ(ActorSettings.look[124].drawDistance, 900.0f);
}

} // namespace
