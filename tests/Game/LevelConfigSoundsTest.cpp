/*
 * Checks which sound files a level's enemy and player sound entities select, and under which
 * numbers they are sent to the server api. A case loads a level first, then IndexedSounds runs the
 * index step and returns a map from number to file. The order matters, because the index reflects
 * what the latest load left in ConfigSounds. Blank fields and levels without these entities give
 * the default names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Game/ConfigSupport.h"
#include "Game/LevelConfigSounds.h"
#include "Game/LevelIndex.h"
#include "Game/ServerApi.h"

using gametest::Fixture;
using gametest::FirstError;
using gametest::LoadConfigLevel;

namespace {

using datakit::Config_Add;
using datakit::Config_DeclareSoundClasses;
using datakit::LevelDesc;

// The sound numbers the index tables give, read through a recording api.
std::map<int, std::string> IndexedSounds()
{
    // The map is static because a lambda used as a plain function pointer cannot capture a local.
    // The caller gets a copy, so a later call does not change an earlier result.
    static std::map<int, std::string> sounds;
    sounds.clear();
    ServerApi api{};
    api.SetSoundIndex = [](void*, int16_t number, const char* file) { sounds[number] = file; };
    LevelIndex_ResetNames(&LevelIndex_Names);
    Game_SetWorld(&api, "", nullptr);
    return sounds;
}

TEST(ConfigSounds, WithoutEntitiesEveryDefaultIsIndexed)
{
    Fixture f;
    ASSERT_EQ(LoadConfigLevel(f, "sin_sonidos", nullptr), 1) << FirstError();
    const std::map<int, std::string> s = IndexedSounds();
    EXPECT_EQ(s.at(13), "wav\\saltar.wav");
    EXPECT_EQ(s.at(32), "wav\\saltar_f.wav");
    EXPECT_EQ(s.at(10), "wav\\coger_vida.wav");
    EXPECT_EQ(s.at(31), "wav\\coger_vida_f.wav");
    // The numbers run in blocks, plain names first and the "_f" ones after them: deaths take 50 to
    // 53 and 54 to 57, pains 58 to 62 and 63 to 67. The checks look at the ends of the blocks.
    EXPECT_EQ(s.at(50), "wav\\muerte1.wav");
    EXPECT_EQ(s.at(57), "wav\\muerte4_f.wav");
    EXPECT_EQ(s.at(58), "wav\\dolor1.wav");
    EXPECT_EQ(s.at(67), "wav\\dolor5_f.wav");
    // Every enemy kind: pain, death and calls in their numbers.
    for (int e = 0; e < kEnemySoundKinds; ++e) {
        // Pain and death take six numbers for each kind, three plain and then three "_f". Calls
        // take two, with the plain ones from 200 and the "_f" ones from 216. For e = 2, pain
        // starts at 92, death at 152 and the calls at 204 and 220.
        EXPECT_EQ(s.at(80 + 6 * e), "wav\\da\xF1o1a.wav");
        EXPECT_EQ(s.at(85 + 6 * e), "wav\\da\xF1o1c_f.wav");
        EXPECT_EQ(s.at(140 + 6 * e), "wav\\muerto1a.wav");
        EXPECT_EQ(s.at(200 + 2 * e), "wav\\emite_ene1a.wav");
        EXPECT_EQ(s.at(217 + 2 * e), "wav\\emite_ene1b_f.wav");
    }
}

TEST(ConfigSounds, AnActiveEnemyEntityReplacesItsKindsSlots)
{
    Fixture f;
    ASSERT_EQ(LoadConfigLevel(f, "enemigos",
                              [](LevelDesc& d) {
                                  Config_DeclareSoundClasses(d);
                                  Config_Add(d, "ConfigSonidosEne",
                                             {{"tipo", "3"}, {"activo", "1"}, {"muerte1", "grito"},
                                              {"muerte3_f", "ay.WAV"}, {"dolor2", "au"}, {"llamada2_f", "hola"}});
                                  // Kinds outside 1-8 and inactive entities change nothing.
                                  Config_Add(d, "ConfigSonidosEne", {{"tipo", "9"}, {"activo", "1"}, {"muerte1", "x"}});
                                  Config_Add(d, "ConfigSonidosEne", {{"tipo", "0"}, {"activo", "1"}, {"muerte1", "x"}});
                                  Config_Add(d, "ConfigSonidosEne", {{"tipo", "4"}, {"activo", "0"}, {"muerte1", "x"}});
                              }),
              1)
        << FirstError();
    // The field tipo counts from 1 and the array from 0, so kind 3 is row 2.
    const auto& set = ConfigSounds.enemy[2];
    EXPECT_STREQ(set[EnemySound_Death], "wav\\grito.wav");
    EXPECT_STREQ(set[EnemySound_DeathF + 2], "wav\\ay.WAV");   // already holds ".wav": only the folder
    EXPECT_STREQ(set[EnemySound_Pain + 1], "wav\\au.wav");
    EXPECT_STREQ(set[EnemySound_CallF + 1], "wav\\hola.wav");
    EXPECT_STREQ(set[EnemySound_Death + 1], "wav\\muerto1b.wav");  // blank: the default
    // Kind 4 is in this list because its entity was inactive; had it been taken, the slot would
    // hold "wav\\x.wav".
    for (int kind : {1, 2, 4, 5, 6, 7, 8})
        EXPECT_STREQ(ConfigSounds.enemy[kind - 1][EnemySound_Death], "wav\\muerto1a.wav") << kind;
    const std::map<int, std::string> s = IndexedSounds();
    // With e = 2 the three numbers are 152, 93 and 221.
    EXPECT_EQ(s.at(140 + 6 * 2), "wav\\grito.wav");
    EXPECT_EQ(s.at(80 + 6 * 2 + 1), "wav\\au.wav");
    EXPECT_EQ(s.at(217 + 2 * 2), "wav\\hola.wav");
}

TEST(ConfigSounds, ThePlayersLastEntityWinsAndABlankFieldIsTheDefault)
{
    Fixture f;
    ASSERT_EQ(LoadConfigLevel(f, "jugador",
                              [](LevelDesc& d) {
                                  Config_DeclareSoundClasses(d);
                                  Config_Add(d, "ConfigSonidosJug",
                                             {{"saltar", "hop"}, {"dolor5_f", "uf"}, {"coger_vida", "mmm"}});
                                  // The later entity replaces the whole set and is not merged with
                                  // the first, so a field it leaves out goes back to its default.
                                  Config_Add(d, "ConfigSonidosJug",
                                             {{"saltar", "boing"}, {"muerte4", "fin.wav"}, {"coger_vida", ".wav"}});
                              }),
              1)
        << FirstError();
    const PlayerSoundSet& p = ConfigSounds.player;
    EXPECT_STREQ(p.jump[0], "wav\\boing.wav");
    // The first index is 0 for plain names and 1 for "_f" ones, the second counts variants from 0.
    // So muerte4 is death[0][3] and dolor5_f is pain[1][4].
    EXPECT_STREQ(p.death[0][3], "wav\\fin.wav");
    // The first entity's sounds that the last one leaves blank are gone.
    EXPECT_STREQ(p.pain[1][4], "wav\\dolor5_f.wav");
    // A value that is nothing but the extension counts as blank, so the default is used and not
    // "wav\\.wav".
    EXPECT_STREQ(p.healthPickup[0], "wav\\coger_vida.wav");
    const std::map<int, std::string> s = IndexedSounds();
    EXPECT_EQ(s.at(13), "wav\\boing.wav");
    EXPECT_EQ(s.at(53), "wav\\fin.wav");

    // The next level without the class is back to the defaults.
    ASSERT_EQ(LoadConfigLevel(f, "otro", nullptr), 1) << FirstError();
    EXPECT_STREQ(ConfigSounds.player.jump[0], "wav\\saltar.wav");
    EXPECT_STREQ(ConfigSounds.player.death[0][3], "wav\\muerte4.wav");
}

} // namespace
