/*
 * Checks how the weapon table is filled: each slot gets its defaults, then a level's ConfigArmaUno
 * entities may change slot 0. LoadWithBlasters builds a small level around the given entities,
 * writes it through the fixture and loads it, after which the tests read the global Weapons.
 * Values out of range, inactive entities, mistyped fields and numbers that aren't finite each have
 * their case. The last test makes the HUD font link fail and expects the load to fail with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Game/GameTestSupport.h"
#include "Game/LevelIndex.h"
#include "Game/LevelWeapons.h"
#include "Game/ServerApi.h"
#include "datakit/LevelScenes.h"

using gametest::Errors;
using gametest::Fixture;

namespace {

using Entity = datakit::LevelEntity;

// A room with its player start, the blaster's class declared and the given
// entities of it, loaded as a level.
int LoadWithBlasters(Fixture& f, const std::vector<Entity>& blasters, bool declare = true)
{
    datakit::LevelDesc d = datakit::Scene_Room();
    datakit::GameData_AddPlayerStart(d, veVec3{256, 5, 256});
    if (declare)
        datakit::GameData_DeclareBlasterConfig(d);
    // Taken by value because the class name is inserted at the front of each entity, while the
    // caller's list is const and leaves the class name out.
    for (Entity e : blasters) {
        e.insert(e.begin(), {"classname", "ConfigArmaUno"});
        d.entities.push_back(e);
    }
    // The same file name is used at each call, so the level written last is the one loaded.
    f.Write("levels\\armas.bsp", datakit::Level_Write(d));
    return GameMgr_LoadLevel(f.mgr, "levels\\armas");
}

TEST(WeaponConfig, EachSlotStartsFromItsOwnDefaults)
{
    WeaponConfig w[kWeaponSlots];
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        Weapon_SetDefaults(slot, &w[slot]);
    EXPECT_FLOAT_EQ(w[0].projectileSpeed, 5600.0f);
    EXPECT_FLOAT_EQ(w[1].projectileSpeed, 1100.0f);
    EXPECT_FLOAT_EQ(w[2].projectileSpeed, 3600.0f);
    // Slot 3 has no projectile speed; its reach is in shredderRange, checked below as 10000.
    EXPECT_FLOAT_EQ(w[3].projectileSpeed, 0.0f);
    EXPECT_STREQ(w[0].weaponModel, "armas\\blaster.act");
    EXPECT_STREQ(w[2].projectileModel, "armas\\rocket.act");
    EXPECT_STREQ(w[3].weaponModel, "armas\\shredder.act");
    EXPECT_FLOAT_EQ(w[1].fuseTime, 3.5f);
    EXPECT_FLOAT_EQ(w[3].shredderRange, 10000.0f);
    EXPECT_FLOAT_EQ(w[2].refireInterval, 0.8f);
    EXPECT_FLOAT_EQ(w[0].scale1, 0.15f);
    EXPECT_STREQ(w[0].fireAnimation, kNoAnimation);
    EXPECT_EQ(w[0].projectileFlagA, 1);
    EXPECT_EQ(w[1].projectileFlagB, 1);
}

TEST(WeaponConfig, TheFirstActiveEntityIsAppliedWithItsPathsAndRanges)
{
    Fixture f;
    // The first entity is inactive and the third comes too late, so neither 900 nor 700 may show
    // up: the second one sets the slot, and its speed of 90000 is held to 50000.
    ASSERT_EQ(LoadWithBlasters(f, {{{"velocidad", "900"}, {"activo", "0"}},
                                   {{"velocidad", "90000"},
                                    {"modelo", "pistola"},
                                    {"sonido_disparo", "zap.WAV"},
                                    {"escala_1", "50"},
                                    {"activo", "1"},
                                    {"cadencia", "25"},
                                    {"danyo", "300"}},
                                   {{"velocidad", "700"}, {"activo", "1"}}}),
              1)
        << (Errors().empty() ? "" : Errors()[0]);
    const WeaponConfig& w = Weapons[0];
    EXPECT_FLOAT_EQ(w.projectileSpeed, 50000.0f);
    // A bare model name gets both its folder and ".act". The sound name already ends in ".WAV", so
    // it only gets the folder and keeps its upper case.
    EXPECT_STREQ(w.weaponModel, "armas\\pistola.act");
    EXPECT_STREQ(w.fireSound, "wav\\armas\\zap.WAV");
    // The scale is given in percent: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(w.scale1, 0.5f);
    // The field is shots per second and the slot stores the time between them: 25 is cut to 10,
    // and 1 / 10 gives 0.1.
    EXPECT_FLOAT_EQ(w.refireInterval, 0.1f);  // the rate is held to 10
    EXPECT_FLOAT_EQ(w.damage, 255.0f);
    // Blank fields give the defaults back.
    EXPECT_STREQ(w.flashImage, "bmp\\explode\\explode3_01.bmp");
    EXPECT_STREQ(w.particleAnimation, "bmp\\fx\\parti");
    // The other slots keep their own defaults.
    EXPECT_FLOAT_EQ(Weapons[1].projectileSpeed, 1100.0f);

    // The level's set-up numbers the level's own model and sounds.
    static std::map<int, std::string> actors, sounds;
    actors.clear();
    sounds.clear();
    // Only the two index functions are set and the rest of the table is null. Their lambdas can't
    // capture, which is why the two maps are static and cleared by hand.
    ServerApi index{};
    index.SetActorIndex = [](void*, int16_t n, const char*, const char* file) { actors[n] = file; };
    index.SetSoundIndex = [](void*, int16_t n, const char* file) { sounds[n] = file; };
    Game_SetWorld(&index, "", nullptr);
    // Number 14 is the fire sound this level chose, while 15 is still a default, so the numbering
    // runs on the table after the level has changed it. A missing number makes at() throw, which
    // fails the test.
    EXPECT_EQ(sounds.at(14), "wav\\armas\\zap.WAV");
    EXPECT_EQ(sounds.at(15), "wav\\armas\\blaster_exp.wav");
    EXPECT_EQ(actors.at(4), "armas\\rlaunch.act");
}

TEST(WeaponConfig, NoActiveEntityOrAMistypedClassKeepsTheDefaults)
{
    Fixture f;
    // The only entity is switched off, so its 900 is passed over.
    ASSERT_EQ(LoadWithBlasters(f, {{{"velocidad", "900"}, {"activo", "0"}}}), 1);
    EXPECT_FLOAT_EQ(Weapons[0].projectileSpeed, 5600.0f);

    // A class declared by another version: the speed is a text and the
    // active flag is missing, so nothing of it is taken.
    datakit::LevelDesc d = datakit::Scene_Room();
    datakit::GameData_AddPlayerStart(d, veVec3{256, 5, 256});
    datakit::Level_AddTypedef(d, "ConfigArmaUno", {{"origin", "point"}, {"velocidad", "string"}});
    // The text "900" would be a usable speed; it is the type in the class declaration that keeps
    // it from being read as a number.
    d.entities.push_back({{"classname", "ConfigArmaUno"}, {"velocidad", "900"}});
    f.Write("levels\\otra.bsp", datakit::Level_Write(d));
    ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\otra"), 1);
    EXPECT_FLOAT_EQ(Weapons[0].projectileSpeed, 5600.0f);
    EXPECT_STREQ(Weapons[0].weaponModel, "armas\\blaster.act");
}

TEST(WeaponConfig, ANonFiniteNumberGetsItsDefault)
{
    Fixture f;
    // A range check alone would not catch "nan", as less-than and greater-than are both false for
    // it, so it needs a test of its own before the default can be put in.
    ASSERT_EQ(LoadWithBlasters(f, {{{"velocidad", "nan"}, {"escala_1", "inf"}, {"activo", "1"}}}), 1);
    EXPECT_FLOAT_EQ(Weapons[0].projectileSpeed, 5600.0f);
    EXPECT_TRUE(std::isfinite(Weapons[0].scale1));
}

// Returns 0, the failure result, where a working link returns 1.
int NoHudFonts(veWorld*)
{
    return 0;
}

TEST(LevelHud, AFailedHudLoadIsFatal)
{
    Fixture f;
    f.mgr->links.LoadHudFonts = NoHudFonts;
    EXPECT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 0);
    ASSERT_FALSE(Errors().empty());
    // Split after \xE1 because "f" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(Errors()[0], "[ERROR] Cargando fuentes gr\xE1" "ficas del HUD.\n");
}

} // namespace
