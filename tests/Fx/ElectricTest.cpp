/*
 * Loads small levels with electric bolts in them and checks the sound, shape, timing and drawing
 * that result. Each test adds bolts to a plain level, loads it through the fixture, moves time on
 * with Tick in milliseconds, and then reads the global Electric table, the sound device's channels
 * or the count of polygons drawn. Bolts stand in that table in the order they were added, which is
 * how the tests index them. The table outlives a single load, so releasing the level, or failing
 * to load it, has to empty it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Sound.h"
#include "FxLevelSupport.h"

namespace {

using fxtest::LevelFixture;
using fxtest::PlainOrvak;

// A vertical bolt 240 units long, from y 20 to y 260. The number is what Electric_SwitchSound
// finds it by, and the name is what a load error quotes.
datakit::GameElectricBolt Bolt(int number)
{
    datakit::GameElectricBolt b;
    b.origin = veVec3{60, 20, 60};
    b.terminus = veVec3{60, 260, 60};
    b.number = number;
    b.name = "rayo" + std::to_string(number);
    return b;
}

TEST(ElectricLevel, AContinuousBoltHumsUntilItsSoundIsSwitchedOffOrTheLevelEnds)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameData_AddElectricBolt(d, Bolt(1));
    datakit::GameElectricBolt quiet = Bolt(2);
    quiet.soundOn = 0;
    datakit::GameData_AddElectricBolt(d, quiet);
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1) << (gametest::Errors().empty() ? "" : gametest::Errors().back());
    veSoundDevice* device = f.fx.mgr->soundDevice;
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Electric.count, 2);
    ElectricBolt& loud = Electric.bolts[0];
    ASSERT_NE(loud.loopChannel, 0);
    EXPECT_EQ(veSound_IsPlaying(device, loud.loopChannel), 1);
    EXPECT_EQ(Electric.bolts[1].loopChannel, 0);

    f.Tick(20);
    EXPECT_EQ(veSound_IsPlaying(device, loud.loopChannel), 1);
    // Copied first, because loud refers to the live record and switching the sound off may change
    // its channel.
    const int32_t channel = loud.loopChannel;
    // Takes the bolt's number, not its index: 1 is bolts[0] here and 2 is bolts[1].
    EXPECT_EQ(Electric_SwitchSound(1, 0), 1);
    EXPECT_EQ(veSound_IsPlaying(device, channel), 0);
    EXPECT_EQ(Electric_SwitchSound(2, 1), 1);
    const int32_t second = Electric.bolts[1].loopChannel;
    ASSERT_NE(second, 0);
    EXPECT_EQ(veSound_IsPlaying(device, second), 1);

    // Called by hand so that the release can be watched while the device is still there to be
    // asked about the channel.
    GameMgr_FreeWorld(f.fx.mgr);
    EXPECT_EQ(veSound_IsPlaying(device, second), 0);
    EXPECT_EQ(Electric.count, 0);
    EXPECT_EQ(Electric.loopSound, 0);
    EXPECT_TRUE(gametest::Fixture::InOrder(
        {"Liberando memoria de zorvanees de sonido", "Liberaci\xF3n de memoria de zorvanees sonido OK"}));
}

// The channel's node in the device's lists: a definition or a duplicate.
const SoundNode* ChannelNode(const veSoundDevice* device, int32_t id)
{
    // Definitions are chained by next, and each one's duplicates hang from it by nextDuplicate.
    // The inner loop starts at the definition itself, so both are searched.
    for (const SoundNode* d = device->list.first; d; d = d->next)
        for (const SoundNode* n = d; n; n = n->nextDuplicate)
            if (n->id == id)
                return n;
    return nullptr;
}

TEST(ElectricLevel, TheHumIsHeardWithTheBoltsOwnFrequencyFactor)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameData_AddElectricBolt(d, Bolt(1));
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    f.UseClient(veVec3{128, 5, 208});
    f.Tick(5);
    const SoundNode* hum = ChannelNode(f.fx.mgr->soundDevice, Electric.bolts[0].loopChannel);
    ASSERT_NE(hum, nullptr);
    // About 1.00604. The tolerance is far smaller than that distance from 1, so a hum left at the
    // plain frequency fails.
    EXPECT_NEAR(hum->frequency, 1.0f + 2.0f / 331.0f, 1e-5f);
}

TEST(ElectricLevel, AFullRebuildRunsFromOriginToTerminusAndDrawsEverySegment)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameData_AddElectricBolt(d, Bolt(1));
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    const ElectricBoltShape& s = Electric.bolts[0].shape;
    ASSERT_EQ(s.segments, 32);
    f.UseClient(veVec3{128, 5, 208});
    f.Tick(20);
    ASSERT_EQ(s.initialised, 1);
    // 32 segments need 33 points, 0 to 32, and the two outermost are pinned exactly to the origin
    // and the terminus.
    EXPECT_FLOAT_EQ(s.points[0].y, 20.0f);
    EXPECT_FLOAT_EQ(s.points[32].y, 260.0f);
    EXPECT_FLOAT_EQ(s.points[32].x, 60.0f);
    // The points between wander off the straight line, but not far.
    bool jagged = false;
    for (int i = 1; i < 32; ++i) {
        jagged |= s.points[i].x != 60.0f;
        EXPECT_NEAR(s.points[i].x, 60.0f, 240.0f);
    }
    EXPECT_TRUE(jagged);
    EXPECT_EQ(f.OncePolygons(), 32);
}

// Runs 1500 frames of 10 ms, 15 seconds in all. With at most about 3 seconds between strikes, four
// of them take some 12 seconds, so at least four must fall within the run.
TEST(ElectricLevel, AnIntermittentBoltStrikesWithinItsIntervalsAndShowsBriefly)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameElectricBolt b = Bolt(1);
    b.intermittent = 1;
    b.minInterval = 1.0f;
    b.maxInterval = 3.0f;
    datakit::GameData_AddElectricBolt(d, b);
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    const ElectricBolt& bolt = Electric.bolts[0];
    EXPECT_EQ(bolt.loopChannel, 0);
    std::vector<float> strikes;
    int shownFrames = 0;
    for (int frame = 0; frame < 1500; ++frame) {
        const float before = bolt.lastStrike;
        const int polygons = f.OncePolygons();
        f.Tick(10);
        if (bolt.lastStrike != before)
            strikes.push_back(bolt.lastStrike);
        if (f.OncePolygons() > polygons) {
            ++shownFrames;
            EXPECT_LE(bolt.clock - bolt.lastStrike, 0.05f + 1e-4f);
        }
        // Empties the drawn polygons after each frame, so that a rise in the count means the bolt
        // was drawn in this very frame.
        veUserPoly_FlushOnce(f.fx.mgr->world);
    }
    ASSERT_GE(strikes.size(), 4u);
    float last = 0.0f;
    for (float t : strikes) {
        EXPECT_GT(t - last, 1.0f);
        // A strike can only be noticed on a frame, so the longest interval of 3 seconds gets one
        // frame of 0.01 on top.
        EXPECT_LE(t - last, 3.01f);
        last = t;
    }
    // A strike shows for 0.05 seconds, which is about 6 frames of 10 ms counting both ends.
    // Rounding may move that by one, hence 5 to 7 for each strike.
    EXPECT_GE(shownFrames, static_cast<int>(strikes.size()) * 5);
    EXPECT_LE(shownFrames, static_cast<int>(strikes.size()) * 7);
}

TEST(ElectricLevel, AnUnseenBoltNeitherAdvancesNorDraws)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameData_AddElectricBolt(d, Bolt(1));
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    f.HideEveryLeaf();
    f.Tick(500);
    // The clock stands still after half a second, so an unseen bolt does not catch up on the
    // missed time when it comes into view.
    EXPECT_FLOAT_EQ(Electric.bolts[0].clock, 0.0f);
    EXPECT_EQ(Electric.bolts[0].shape.initialised, 0);
    EXPECT_EQ(f.OncePolygons(), 0);
}

TEST(ElectricLevel, SoundNamesGetTheirFolderAndExtensionAndStayInIt)
{
    struct Case {
        const char* name;
        bool own;
    } cases[] = {
        {"onebzzt", true}, {"onebzzt.wav", true}, {"ONEBZZT.WAV", true}, {"", false},
        {"no_such_sound", false}, {"..\\wav\\onebzzt", false},
    };
    datakit::LevelDesc d = PlainOrvak();
    int number = 1;
    for (const Case& c : cases) {
        datakit::GameElectricBolt b = Bolt(number++);
        b.soundName = c.name;
        datakit::GameData_AddElectricBolt(d, b);
    }
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    ASSERT_EQ(Electric.count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Electric.bolts[i].sound != 0, cases[i].own) << cases[i].name;
        // Every continuous bolt hums, on its own sound or the default loop.
        EXPECT_NE(Electric.bolts[i].loopChannel, 0) << cases[i].name;
    }
}

TEST(ElectricLevel, TheSoundNameIsFoundAfterAColourDeclaredAsAPoint)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameElectricBolt b = Bolt(1);
    b.soundName = "onebzzt";
    datakit::GameData_AddElectricBolt(d, b);
    fxtest::DeclareColourAsPoint(d, "ElectricBolt");
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    ASSERT_EQ(Electric.count, 1);
    // A bolt's own sound is nonzero only if its name was read and the file found. The default loop
    // would leave it 0, so the check cannot pass by falling back.
    EXPECT_NE(Electric.bolts[0].sound, 0);
}

// Segments drop to a power of two, so 12 becomes 8, with 1 raised to 2 and 1 << 20 cut to 1024.
// Zero or fewer segments leave both segments and width at 0. Otherwise the width is held to
// 1..256, so 0 becomes 1 and 9999 becomes 256.
TEST(ElectricLevel, OddFieldsAreHeldToSafeShapes)
{
    struct Case {
        int segments;
        int width;
        float wildness;
        int expectSegments;
        int expectWidth;
    } cases[] = {
        {12, 4, 0.5f, 8, 4}, {0, 4, 0.5f, 0, 0}, {-5, 4, 0.5f, 0, 0}, {1, 0, -3.0f, 2, 1}, {1 << 20, 9999, 50.0f, 1024, 256},
    };
    datakit::LevelDesc d = PlainOrvak();
    int number = 1;
    for (const Case& c : cases) {
        datakit::GameElectricBolt b = Bolt(number++);
        b.segments = c.segments;
        b.width = c.width;
        b.wildness = c.wildness;
        b.dominant = 7;
        datakit::GameData_AddElectricBolt(d, b);
    }
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    f.UseClient(veVec3{128, 5, 208});
    for (int frame = 0; frame < 3; ++frame)
        f.Tick(20);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ElectricBoltShape& s = Electric.bolts[i].shape;
        EXPECT_EQ(s.segments, cases[i].expectSegments) << i;
        EXPECT_EQ(s.width, cases[i].expectWidth) << i;
        EXPECT_GE(s.wildness, 0.0f);
        EXPECT_LE(s.wildness, 4.0f);
        EXPECT_LE(s.dominant, 2);
        // A bolt with no segments may have no points at all. Where there are points, the last one
        // must still be the terminus, whatever the segment count was reduced to.
        if (s.points) {
            EXPECT_FLOAT_EQ(s.points[s.segments].y, 260.0f) << i;
        }
    }
}

// A missing terminus fails the whole load instead of skipping the one bolt. The log names the
// class, and the last error names the bolt and its origin so that the entity can be found in the
// level.
TEST(ElectricLevel, ABoltWithoutTerminusStopsTheLoad)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameElectricBolt b = Bolt(1);
    b.withTerminus = false;
    b.name = "rayo_suelto";
    datakit::GameData_AddElectricBolt(d, b);
    LevelFixture f;
    EXPECT_EQ(f.Load(d), 0);
    ASSERT_FALSE(gametest::Errors().empty());
    EXPECT_EQ(gametest::Errors().back(), "[ERROR] Procesando zorvanees 'ElectricBolt'.\n");
    EXPECT_NE(fxtest::LastError().find(
                  "La zorvane 'rayo_suelto' no tiene correctamente asignado el par\xE1metro 'Terminus'. Origen=60, 20, 60"),
              std::string::npos)
        << fxtest::LastError();
    // Its sounds and bolts are given back at once: the level's release will
    // not run, and the device may be gone before the next load.
    EXPECT_EQ(Electric.device, nullptr);
    EXPECT_EQ(Electric.loopSound, 0);
    EXPECT_EQ(Electric.strikeSound, 0);
    EXPECT_EQ(Electric.count, 0);
}

TEST(ElectricLevel, TheDemoLevelCarriesAHummingBoltAndAPulsingLight)
{
    LevelFixture f;
    ASSERT_EQ(f.Load(datakit::GameData_Orvak()), 1);
    ASSERT_EQ(Electric.count, 1);
    EXPECT_NE(Electric.bolts[0].loopChannel, 0);
    ASSERT_EQ(DynLights.count, 1);
    f.Tick(300);
    // Taken at 0.3 seconds and compared at 0.9, so the light must have changed its radius between
    // the two moments.
    const float first = DynLights.lights[0].light->radius;
    f.Tick(600);
    EXPECT_NE(DynLights.lights[0].light->radius, first);
}

} // namespace
