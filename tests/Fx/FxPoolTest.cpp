/*
 * Runs the effect pool on a loaded level: items spawned and ticked to their end, emitters that
 * spawn for actors and client elements, texture loads that fail, and the level's own animation.
 * The tests on the shared class get a pool loaded in SetUp, while the load and animation tests
 * build a PoolFixture per case because each needs other files before the load. Drawing is read
 * back through TakeSprites, which empties the world's draw-once list, so the loops take it after
 * each tick to count one tick's sprites at a time. FxPlayback is a global that outlives the level,
 * hence its resets around the loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "FxPoolSupport.h"
#include "Game/FxEvents.h"
#include "Game/LevelWeapons.h"
#include "Rules/Weapons.h"
#include "datakit/ConfigData.h"
#include "datakit/FxPoolData.h"
#include "datakit/SoundFiles.h"

namespace {

using fxtest::PoolFixture;
using fxtest::PoolOrvak;
using fxtest::Sprite;

class FxPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both globals are cleared before the load, as the load itself writes the animation's name
        // and frame count into FxPlayback.
        FxPlayback = FxAnimPlayback{};
        WeaponVars = WeaponGlobals{};
        ASSERT_EQ(level.LoadPool(PoolOrvak()), 1) << (gametest::Errors().empty() ? "" : gametest::Errors()[0]);
        ASSERT_NE(level.Pool(), nullptr);
    }
    void TearDown() override { FxPlayback = FxAnimPlayback{}; }
    FxPool* Pool() { return level.Pool(); }

    PoolFixture level;
};

TEST_F(FxPoolTest, LoadsEveryGroupAndLeavesTheAnimationSlotsEmpty)
{
    // The slots are listed as the two ends of each run, such as 10 and 17 or 316 and 325, so a
    // group that loads only in part fails at its last slot.
    for (int slot : {0, 9, 10, 17, 18, 23, 24, 29, 286, 293, 294, 301, 302, 309, 310, 315, 316, 325, 326, 335}) {
        ASSERT_NE(Pool()->bitmaps[slot], nullptr) << slot;
        // The alpha the sprites blend by survives the upload to the driver.
        EXPECT_EQ(Pool()->bitmaps[slot]->preferredFormat, vePixelFormat_4444ARGB) << slot;
    }
    // Slots 30 to 285 lie between two of the runs checked above; a level without an Animacion
    // entity leaves them null.
    for (int slot : {30, 100, 285})
        EXPECT_EQ(Pool()->bitmaps[slot], nullptr) << slot;
    EXPECT_NE(Pool()->bitmaps[18], Pool()->bitmaps[24]) << "the second copy is loaded apart";
    EXPECT_TRUE(gametest::Fixture::InOrder({"Creando proceso 'FxSystem'", "Creaci\xF3n proceso 'FxSystem' OK"}));
}

// Each type at a 0.01 s step: the ticks it runs, its first and end slots,
// its colour and its sprite size.
TEST_F(FxPoolTest, EachTypePlaysItsFramesThenItsEndFrameAndFreesItself)
{
    // For example, type 0 goes from slot 18 to slot 23 in 30 ticks of 0.01 s, which is 0.3 s in
    // all. The size is the sprite's scale, so type 2 is drawn at 0.3 x 20 = 6.
    struct Case {
        int type;
        int ticks;
        int first;
        int end;
        float alpha;
        float size;
    } cases[] = {
        {0, 30, 18, 23, 200, 12.0f},        {1, 40, 10, 17, 200, 0.3f * 8.0f}, {2, 60, 24, 29, 200, 0.3f * 20.0f},
        {5, 40, 286, 293, 200, 0.3f * 3.6f}, {6, 50, 310, 315, 220, 0.3f * 8.0f}, {7, 100, 316, 325, 220, 2.4f},
        {8, 100, 326, 335, 220, 2.4f},
    };
    for (const Case& c : cases) {
        const veVec3 at{100, 50, 60};
        ASSERT_EQ(Fx_Spawn(Pool(), &at, c.type), 1) << c.type;
        std::vector<int> slots;
        int ticks = 0;
        // The cap of 1000 ticks ends the loop for an item that never frees itself; the tick count
        // below then fails instead of the test hanging.
        while (Fx_CountRunning(Pool()) > 0 && ticks < 1000) {
            Fx_Tick(Pool(), 0.01f);
            ++ticks;
            const std::vector<Sprite> drawn = level.TakeSprites();
            // One sprite is due on every tick, including the one on which the item frees itself.
            // That keeps one entry in slots per tick, which the checks on the last two entries
            // rely on.
            ASSERT_EQ(drawn.size(), 1u) << "type " << c.type << " tick " << ticks;
            slots.push_back(level.SlotOf(drawn[0].bitmap));
            EXPECT_EQ(drawn[0].kind, 2);
            EXPECT_EQ(drawn[0].flags, 8u);
            EXPECT_FLOAT_EQ(drawn[0].vertex.a, c.alpha);
            EXPECT_FLOAT_EQ(drawn[0].scale, c.size);
            EXPECT_FLOAT_EQ(drawn[0].vertex.x, 100.0f);
        }
        // One tick of slack, because 0.01f summed many times is rounded and can cross the end time
        // a tick early or late.
        EXPECT_NEAR(ticks, c.ticks, 1) << "type " << c.type;
        EXPECT_EQ(slots.front(), c.first) << "type " << c.type;
        EXPECT_EQ(slots.back(), c.end) << "type " << c.type;
        EXPECT_EQ(slots[slots.size() - 2], c.end) << "type " << c.type << ": the last frame shows twice";
    }
}

TEST_F(FxPoolTest, UnknownTypesFailAndTheGameSideTreatsThemAsFatal)
{
    const veVec3 at{0, 0, 0};
    // Type 3 is a gap between the valid types 2 and 5, 9 comes just after the highest type played
    // above, and -1 and 255 are far outside.
    for (int type : {3, 9, -1, 255})
        EXPECT_EQ(Fx_Spawn(Pool(), &at, type), 0) << type;
    EXPECT_EQ(Fx_CountRunning(Pool()), 0);
    // Cleared so that the next entry can only come from the GameFx_Spawn call below.
    gametest::Errors().clear();
    EXPECT_EQ(GameFx_Spawn(level.fx.mgr, at, 3), 0);
    ASSERT_EQ(gametest::Errors().size(), 1u);
    EXPECT_EQ(gametest::Errors()[0], "[ERROR] Comando 'FX_EXPLOSION' fall\xF3 para el tipo de explosi\xF3n: 3\n");
    EXPECT_EQ(GameFx_Spawn(level.fx.mgr, at, FxType_Flash), 1);
    EXPECT_EQ(Fx_CountRunning(Pool()), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The call still reports success here, so a bad position does not become a fatal error; only
    // the unchanged count shows that nothing started.
    EXPECT_EQ(GameFx_Spawn(level.fx.mgr, veVec3{nan, 0, 0}, FxType_Flash), 1);
    EXPECT_EQ(Fx_CountRunning(Pool()), 1) << "a position that is not finite is dropped";
}

TEST_F(FxPoolTest, AFullPoolStartsNothingAndSearchesOnFromTheLastItem)
{
    const veVec3 at{10, 10, 10};
    for (int i = 0; i < kFxPoolItems; ++i)
        ASSERT_EQ(Fx_Spawn(Pool(), &at, 0), 1);
    EXPECT_EQ(Fx_CountRunning(Pool()), kFxPoolItems);
    // A spawn into a full pool also returns 1: the effect is skipped without an error, and only
    // Fx_AllocItem shows the shortage by returning null.
    EXPECT_EQ(Fx_Spawn(Pool(), &at, 0), 1);
    EXPECT_EQ(Fx_AllocItem(Pool()), nullptr);
    EXPECT_EQ(Fx_CountRunning(Pool()), kFxPoolItems);
    // One free item is placed on each side of the search's start. From item 100 the search meets
    // 300 before 7, although 7 has the lower index, and the following search has to pass the end
    // of the array to reach 7.
    Pool()->items[7].used = 0;
    Pool()->items[300].used = 0;
    Pool()->last = &Pool()->items[100];
    EXPECT_EQ(Fx_AllocItem(Pool()), &Pool()->items[300]);
    EXPECT_EQ(Fx_AllocItem(Pool()), &Pool()->items[7]) << "the search wraps";
}

TEST_F(FxPoolTest, EmittersShareOneTimerAcrossTheirFlags)
{
    // Flag 1 asks for smoke and flag 2 for particles. At 0.02 s a call the particles are due each
    // time and clear the shared timer, so it never grows to the longer wait of the smoke: 0 smoke
    // and 5 particles after five calls. At 0.05 s both are due in the same call, which gives 5 of
    // each.
    struct Case {
        float step;
        int smoke;
        int particles;
    } cases[] = {{0.02f, 0, 5}, {0.05f, 5, 5}};
    for (const Case& c : cases) {
        // Items left from the previous case are freed by hand, or they would be counted again.
        for (FxItem& item : Pool()->items)
            item.used = 0;
        FxEmitter emitter{};
        emitter.flags = 1 | 2;
        veXform x;
        veXform_SetIdentity(&x);
        for (int i = 0; i < 5; ++i)
            Fx_ActorEmitter(&emitter, &x, Pool(), c.step);
        int smoke = 0, particles = 0;
        for (const FxItem& item : Pool()->items)
            if (item.used) {
                // An item does not store its type here; the first slot of its animation tells
                // smoke from particles.
                smoke += item.anim->firstSlot == FxSlot_Smoke;
                particles += item.anim->firstSlot == FxSlot_Particles1;
            }
        EXPECT_EQ(smoke, c.smoke) << c.step;
        EXPECT_EQ(particles, c.particles) << c.step;
    }
}

TEST_F(FxPoolTest, AFullPoolStillResetsTheEmitterTimer)
{
    const veVec3 at{0, 0, 0};
    for (int i = 0; i < kFxPoolItems; ++i)
        Fx_Spawn(Pool(), &at, 0);
    FxEmitter emitter{};
    emitter.flags = 2;
    veXform x;
    veXform_SetIdentity(&x);
    Fx_ActorEmitter(&emitter, &x, Pool(), 0.05f);
    // The timer restarts although no item was free, so a puff missed on a full pool is not owed to
    // a later frame.
    EXPECT_EQ(emitter.timer, 0.0f);
}

TEST_F(FxPoolTest, EmittedPuffsFollowTheClientsElements)
{
    Client* client = level.UseClient(veVec3{0, 0, 0});
    Element& rocket = client->elements[20];
    rocket.used = 1;
    veXform_SetIdentity(&rocket.transform);
    // The effects and emitters arrays hold the client's temps first and its elements after them,
    // so element 20 is found at kClientTempElements + 20.
    client->effects[kClientTempElements + 20].status = 1;
    // Each 0.05 s frame starts one smoke puff where the rocket is now.
    for (int i = 0; i < 10; ++i) {
        rocket.transform.TX = 40.0f + 10.0f * static_cast<float>(i);
        rocket.transform.TZ = 128.0f;
        level.Frame(0.05f);
        const FxItem* newest = nullptr;
        // An item's time counts up from its start, so the smallest time marks the puff this frame
        // started.
        for (const FxItem& item : Pool()->items)
            if (item.used && (!newest || item.time < newest->time))
                newest = &item;
        ASSERT_NE(newest, nullptr);
        EXPECT_FLOAT_EQ(newest->position.x, rocket.transform.TX);
        EXPECT_FLOAT_EQ(newest->position.z, 128.0f);
        EXPECT_EQ(newest->anim->firstSlot, FxSlot_Smoke);
    }
    // The emitter keeps the last place it was given: 40 + 10 x 9 = 130 on the tenth frame.
    EXPECT_FLOAT_EQ(Pool()->emitters[kClientTempElements + 20].transform.TX, 130.0f);

    // The effect status stays set, so it is the element's used field alone that stops the
    // emission. The 60 frames make 3 s, enough for the puffs already running to end.
    rocket.used = 0;
    for (int i = 0; i < 60; ++i)
        level.Frame(0.05f);
    EXPECT_EQ(Fx_CountRunning(Pool()), 0) << "a freed element emits nothing";
}

TEST_F(FxPoolTest, ARemoteClientSeesOnlyTheEndFrameOfPuffs)
{
    Client* client = level.UseClient(veVec3{0, 0, 0});
    client->online = 1;
    client->mode = ClientMode_Network;
    Element& shot = client->temps[3];
    // A temp uses its own index in effects, with no offset: temps[3] goes with effects[3].
    shot.used = 1;
    veXform_SetIdentity(&shot.transform);
    client->effects[3].status = 1 | 2;
    level.Frame(0.05f);
    const std::vector<Sprite> drawn = level.TakeSprites();
    // Each of the two flags gives one sprite within this single frame, showing slot 9 or 17, the
    // last of its run, at its own alpha. Both items are free again when the frame ends.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(level.SlotOf(drawn[0].bitmap), 9);
    EXPECT_FLOAT_EQ(drawn[0].vertex.a, 120.0f);
    EXPECT_EQ(level.SlotOf(drawn[1].bitmap), 17);
    EXPECT_FLOAT_EQ(drawn[1].vertex.a, 200.0f);
    EXPECT_EQ(Fx_CountRunning(Pool()), 0);
}

TEST_F(FxPoolTest, TheShreddersTraceLeavesAnImpactAtTheWall)
{
    // The range must be long enough for the trace from z = 128 to reach the wall.
    Weapons[3].shredderRange = 1000.0f;
    // Status 4 is the flag that runs the trace; with status 0 the same call must leave the pool
    // empty.
    struct Case {
        int32_t status;
        int impacts;
    } cases[] = {{4, 1}, {0, 0}};
    for (const Case& c : cases) {
        for (FxItem& item : Pool()->items)
            item.used = 0;
        FxEmitter emitter{};
        emitter.flags = static_cast<uint16_t>(c.status);
        veXform x;
        veXform_SetIdentity(&x);
        x.TX = 128.0f;
        x.TY = 60.0f;
        x.TZ = 128.0f;
        Fx_ActorEmitter(&emitter, &x, Pool(), 0.03f);
        ASSERT_EQ(Fx_CountRunning(Pool()), c.impacts);
        if (!c.impacts)
            continue;
        // The pool's last item is the one handed out most recently, which here is the impact.
        const FxItem* item = Pool()->last;
        EXPECT_EQ(item->anim->firstSlot, FxSlot_Smoke);
        EXPECT_EQ(item->anim->shown, 10);
        // The impact is scattered at random by 0 to 14 on each axis, so x and y are compared with
        // the middle of that span, 7, with one unit to spare. The height is about 100, 40 above
        // the transform's 60.
        EXPECT_NEAR(item->position.x, 128.0f + 7.0f, 8.0f);
        EXPECT_NEAR(item->position.y, 100.0f + 7.0f, 8.0f);
        const float z = item->position.z;
        // The wall is at z = 0. An offset of 50 along either direction of the normal plus a
        // scatter of 0 to 14 gives 50 to 64 or -50 to -36.
        EXPECT_TRUE((z >= -50.0f && z <= -36.0f) || (z >= 50.0f && z <= 64.0f)) << z << ": 50 along the normal";
        EXPECT_EQ(emitter.timer, 0.0f);
    }
}

TEST(FxPoolLoad, ABadBloodTextureIsRecoverableAndAMissingParticleFrameFatal)
{
    // The field logged is looked for in the engine's newest log entry, and error must be the
    // game's first message; a null logged skips the first check.
    struct Case {
        const char* removed;
        const char* logged;
        const char* error;
    } cases[] = {
        {"bmp/fx/Sang01.bmp", " [ERROR_SEC] Texturas 'Bmp\\Fx\\Sang01.Bmp', 'Bmp\\Fx\\A_Sang01.Bmp' inv\xE1lidas o "
                              "inexistentes.\n",
         "[ERROR] Inicializando sistema de efectos visuales.\n"},
        {"bmp/fx/parti4.bmp", nullptr,
         "[ERROR] No se ha encontrado el fichero 'bmp\\fx\\parti4.bmp' de la animaci\xF3n de part\xED"
         "culas definida en la zorvane 'ConfigArmaUno'.\n"},
        {"bmp/explode/a_explosion_n07_f03.bmp", nullptr,
         " [ERROR_SEC] Texturas 'bmp\\explode\\explosion_n07_f03.bmp', 'bmp\\explode\\a_explosion_n07_f03.bmp' "
         "inv\xE1lidas o inexistentes.\n"},
    };
    for (const Case& c : cases) {
        FxPlayback = FxAnimPlayback{};
        PoolFixture level;
        // The file has to go before LoadPool, since that call is what reads the textures.
        level.fx.Remove(c.removed);
        EXPECT_EQ(level.LoadPool(PoolOrvak()), 0) << c.removed;
        EXPECT_EQ(level.Pool(), nullptr);
        ASSERT_FALSE(gametest::Errors().empty()) << c.removed;
        EXPECT_EQ(gametest::Errors()[0], c.error) << c.removed;
        if (c.logged) {
            EXPECT_NE(fxtest::LastError().find(c.logged), std::string::npos) << fxtest::LastError();
        }
    }
}

// The orvak level with an Animacion entity whose frames are called name.
datakit::LevelDesc AnimatedOrvak(const char* name)
{
    datakit::LevelDesc d = PoolOrvak();
    // The numero value stays 3 in every test, while the frame counts expected below (40, 12, 7)
    // follow the files on disk.
    datakit::Config_Add(d, "Animacion", {{"fotogramas", name}, {"numero", "3"}});
    return d;
}

// The frames "bmp\texturas\fuego001.bmp" and on with their alpha twins,
// and the animation's sound, which its reader asks for.
void WriteAnimation(PoolFixture& level, int frames)
{
    datakit::WavFile wav;
    wav.pcm = datakit::Tone(440.0, 0.1, 11025, 1, 8000);
    level.fx.Write("wav\\animacion.wav", datakit::WriteWav(wav));
    std::vector<DatakitEntry> files;
    const std::vector<DatakitEntry> pool = datakit::FxData_PoolTextures();
    // Numbers start at 1 and are padded to three digits. Every frame is a copy of the same
    // explosion picture and its alpha twin, so frames differ in name only; with frames 0 just the
    // sound is written.
    for (int n = 1; n <= frames; ++n) {
        char colour[64], alpha[64];
        std::snprintf(colour, sizeof colour, "bmp\\texturas\\fuego%03d.bmp", n);
        std::snprintf(alpha, sizeof alpha, "bmp\\texturas\\a_fuego%03d.bmp", n);
        for (const DatakitEntry& e : pool) {
            if (e.path == "bmp\\explode\\2EXP01.bmp")
                level.fx.Write(colour, e.data);
            else if (e.path == "bmp\\explode\\A_2EXP01.bmp")
                level.fx.Write(alpha, e.data);
        }
    }
}

TEST(FxPoolAnimation, CountsItsFramesAndPlaysThemOnceBetweenItsLimits)
{
    // Limits 0 to 256 over 40 files are cut to the files there are, so 40 sprites are drawn;
    // limits 10 to 20 draw 10. One of them is the end frame, which leaves 39 and 9 in draws.
    // Without frames nothing is drawn, and 0 - 1 gives the -1.
    struct Case {
        const char* name;
        int files;
        int count;
        int first;
        int last;
        float fps;
        int draws;                // frames drawn before the end frame (one a tick)
    } cases[] = {
        {"fuego", 40, 40, 0, 256, 8.0f, 39}, {"fuego", 40, 40, 10, 20, 8.0f, 9}, {"fuego", 12, 12, 0, 256, 0.0f, 11},
        {"nohay", 0, 0, 0, 256, 8.0f, -1},   {"", 0, 0, 0, 256, 8.0f, -1},
    };
    for (const Case& c : cases) {
        PoolFixture level;
        WriteAnimation(level, c.files);
        FxPlayback = FxAnimPlayback{};
        ASSERT_EQ(level.LoadPool(AnimatedOrvak(c.name)), 1) << c.name;
        EXPECT_EQ(FxPlayback.frameCount, c.count) << c.name;
        FxPlayback.firstFrame = c.first;
        FxPlayback.lastFrame = c.last;
        FxPlayback.framesPerSecond = c.fps;
        // State 1 starts the playback, and the effect itself sets 2 once it has ended, even when
        // it had no frames to show.
        FxPlayback.state = 1;
        const veVec3 at{0, 100, 0};
        ASSERT_EQ(Fx_Spawn(level.Pool(), &at, FxType_LevelAnimation), 1);
        int drawn = 0;
        for (int i = 0; i < 1000 && Fx_CountRunning(level.Pool()); ++i) {
            // A step of 1/8 s is exactly one frame at 8 frames per second, so each tick draws the
            // next frame and the sprites can be counted as frames.
            Fx_Tick(level.Pool(), 1.0f / 8.0f);
            drawn += static_cast<int>(level.TakeSprites().size());
        }
        EXPECT_EQ(Fx_CountRunning(level.Pool()), 0);
        EXPECT_EQ(FxPlayback.state, 2) << c.name;
        EXPECT_EQ(drawn - 1, c.draws) << c.name << " " << c.first << "-" << c.last;
    }
    FxPlayback = FxAnimPlayback{};
}

TEST(FxPoolAnimation, TheLevelsAnimacionNamesTheFramesTheLoadFinds)
{
    PoolFixture level;
    WriteAnimation(level, 7);
    FxPlayback = FxAnimPlayback{};
    ASSERT_EQ(level.LoadPool(AnimatedOrvak("fuego")), 1) << (gametest::Errors().empty() ? "" : gametest::Errors().back());
    EXPECT_STREQ(FxPlayback.name, "fuego");
    EXPECT_EQ(FxPlayback.frameCount, 7);
    // The seventh frame is at offset 6 and is the last one the load finds.
    ASSERT_NE(level.Pool()->bitmaps[FxSlot_Animation + 6], nullptr);
    FxPlayback = FxAnimPlayback{};
}

TEST(FxPoolAnimation, AMissingFirstFrameIsFatal)
{
    PoolFixture level;
    // With no frame files the name nohay loads above, while humo is expected to have a first frame
    // and stops the load.
    WriteAnimation(level, 0);
    FxPlayback = FxAnimPlayback{};
    EXPECT_EQ(level.LoadPool(AnimatedOrvak("humo")), 0);
    ASSERT_FALSE(gametest::Errors().empty());
    EXPECT_EQ(gametest::Errors()[0], "[ERROR] No se ha encontrado el fichero 'bmp\\texturas\\humo001.bmp' de la "
                                     "animaci\xF3n 'humo' de la zorvane 'Animacion'.\n");
    FxPlayback = FxAnimPlayback{};
}

} // namespace
