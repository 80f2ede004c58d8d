// The level's rain, spouts and sprite clouds as the level load turns them
// into the effect manager's records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Actor/Actor.h"
#include "Actor/ActorTestSupport.h"
#include "Actor/Pose.h"
#include "Fx/EffectManager.h"
#include "FxLevelSupport.h"
#include "Game/LevelConfig.h"
#include "Rules/SpecificActor.h"
#include "Rules/WeaponView.h"
#include "World/Entities.h"
#include "datakit/ActorFigures.h"
#include "datakit/FxWeatherData.h"

namespace {

using fxtest::LevelFixture;
using fxtest::PlainOrvak;

// Walks the slots from the first up, and the tests index the result by the order in which they
// added their entities, so they rely on the manager filling its slots in that order. The cast is
// not checked: T has to be the record type that goes with the kind. The pointers stay the
// manager's, so gather them again after a tick that may end effects.
template <typename T>
std::vector<T*> Records(const EffectManager* m, int32_t kind)
{
    std::vector<T*> out;
    for (const EmSlot& slot : m->slots)
        if (slot.used && slot.kind == kind)
            out.push_back(static_cast<T*>(slot.effect));
    return out;
}

// The tolerance of 0.01 absorbs the rounding left by turning angles into directions. A miss does
// not stop the test, so one run reports each component that is off.
void ExpectVec(const veVec3& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-2f) << what;
    EXPECT_NEAR(v.y, y, 1e-2f) << what;
    EXPECT_NEAR(v.z, z, 1e-2f) << what;
}

// Pairs the level fixture with its effect manager, which is null until Load has succeeded. Hooks
// and links that the load depends on are set between building a Loaded and calling Load, as the
// two bone tests do.
struct Loaded {
    LevelFixture f;
    EffectManager* m = nullptr;
    // Takes the manager only after the load and counts a missing one as a failure, so an
    // ASSERT_TRUE on this call is enough to let a test use m without a null check of its own.
    bool Load(const datakit::LevelDesc& d)
    {
        if (!f.Load(d))
            return false;
        m = f.fx.mgr->effectManager;
        return m != nullptr;
    }
};

// Covers how one rain entity becomes several sprays. The count is the amount divided by 50 with
// the remainder dropped: 149 gives 2 and 50 gives 1, hence 3 records, with those of the first
// entity in front.
TEST(EffectSpawn, RainMakesASprayPerFiftyOfItsAmountFallingByItsDrift)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameRain rain;
    rain.origin = veVec3{128, 300, 128};
    rain.fall = veVec3{10, -400, 0};
    // Chosen just below 150 to show that both divisions round down: 149 / 50 makes 2 sprays, not
    // 3, and 149 / 2 makes a spread of 74.
    rain.amount = 149;
    // The period works out as 0.01 divided by the density, which is capped at 1. So 1.5 gives 0.01
    // seconds, while the second rain's 0.1 gives 0.1 seconds.
    rain.density = 1.5f;
    rain.dropLife = 0.5f;
    rain.colourA = veVec3{10, 20, 30};
    rain.colourB = veVec3{40, 50, 60};
    rain.alpha = 300;
    rain.sizeMin = 2;
    rain.sizeMax = 3;
    datakit::FxData_AddRain(d, rain);
    datakit::GameRain still = rain;
    still.amount = 50;
    still.dropLife = 0;
    still.density = 0.1f;
    still.active = 0;
    datakit::FxData_AddRain(d, still);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const EmSpray* s = sprays[static_cast<size_t>(i)];
        EXPECT_EQ(s->originSpread, 74);
        EXPECT_EQ(s->targetSpread, 74);
        EXPECT_NEAR(s->period, 0.01f, 1e-6f) << "density held to 1";
        // The target is where a drop ends its life: x is 128 + 10 x 0.5 = 133 and y is 300 - 400 x
        // 0.5 = 100. The drift itself stays the unscaled fall.
        ExpectVec(s->target, 133, 100, 128, "origin + fall x life");
        ASSERT_NE(s->drift, nullptr);
        ExpectVec(*s->drift, 10, -400, 0, "drift");
        EXPECT_EQ(s->lifeMin, 0.5f);
        EXPECT_EQ(s->lifeMax, 0.5f);
        EXPECT_EQ(s->speedMin, 0.0f);
        EXPECT_EQ(s->sizeMin, 2.0f);
        EXPECT_EQ(s->sizeMax, 3.0f);
        EXPECT_EQ(s->colourA[0], 10.0f);
        EXPECT_EQ(s->colourB[2], 60.0f);
        EXPECT_EQ(s->colourA[3], 255.0f) << "alpha held to 255";
        EXPECT_EQ(s->always, 1);
        EXPECT_EQ(s->disabled, 0);
        EXPECT_EQ(s->remainingLife, 0.0f);
        EXPECT_NE(s->texture, nullptr) << "the default rain pair";
    }
    EXPECT_EQ(sprays[2]->disabled, 1);
    EXPECT_EQ(sprays[2]->lifeMin, 0.1f) << "a drop life of 0 becomes 0.1";
    EXPECT_NEAR(sprays[2]->period, 0.1f, 1e-6f);

    // Four ticks of a quarter second: the active rain emits, the inactive never.
    for (int i = 0; i < 4; ++i)
        l.f.Tick(250);
    EXPECT_GT(l.m->particles.count, 0);
    // Both counters still at zero after a second show that a disabled spray is passed over before
    // its timing runs. Had time gone on adding up, switching it on later could release a burst of
    // owed particles.
    EXPECT_EQ(sprays[2]->particlesOwed, 0.0f);
    EXPECT_EQ(sprays[2]->emissionTimer, 0.0f);
    // A loose bound of 74 x 1.5 + 10 = 121 units to either side of the origin, so x may lie from 7
    // to 249. It catches particles born at the wrong place without depending on the random spread.
    for (const EmParticle* p = l.m->particles.head; p; p = p->next)
        EXPECT_NEAR(p->vertex.x, 128.0f, 74.0f * 1.5f + 10.0f);
}

// The target lies 50 units from the origin along the direction the angles give: a yaw of 90 adds
// 50 to z, and a pitch of -90 adds 50 to y. The second spout then feeds bad ranges, to show that
// each minimum is repaired first and its maximum is raised to it afterwards.
TEST(EffectSpawn, ASpoutAimsFiftyUnitsAlongItsAnglesAndKeepsItsRangesInOrder)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameSpout forward;
    forward.origin = veVec3{100, 50, 100};
    forward.angles = veVec3{0, 90, 0};
    datakit::FxData_AddSpout(d, forward);
    datakit::GameSpout up;
    up.origin = veVec3{100, 50, 100};
    up.angles = veVec3{-90, 90, 0};
    // Negative and zero inputs have different floors: period, size and life go up to 0.1, while
    // speed and spread stop at 0.
    up.period = -1;
    up.sizeMin = 0;
    // Lies below even the repaired minimum. sizeMin goes from 0 to 0.1, then sizeMax from -2 to
    // that same 0.1, so the range is never upside down.
    up.sizeMax = -2;
    up.speedMin = -5;
    up.speedMax = -10;
    up.lifeMin = -1;
    up.lifeMax = 3;
    up.originSpread = -3;
    up.targetSpread = 7;
    // Each component is first held to 0..255, which turns A into 0, 255, 100. B, given as 0, 0,
    // 50, is then raised component by component to at least A and ends as 0, 255, 100.
    up.colourA = veVec3{-20, 300, 100};
    up.colourB = veVec3{0, 0, 50};
    up.alpha = -4;
    // Becomes the spray's remaining life in seconds. The other spout keeps the default, which
    // leaves it running without end.
    up.effectLife = 2;
    up.always = 1;
    up.active = 0;
    datakit::FxData_AddSpout(d, up);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 2u);
    ExpectVec(sprays[0]->target, 100, 50, 150, "along the identity's third axis");
    EXPECT_EQ(sprays[0]->disabled, 0);
    EXPECT_EQ(sprays[0]->always, 0);
    const EmSpray* u = sprays[1];
    ExpectVec(u->target, 100, 100, 100, "straight up");
    EXPECT_NEAR(u->period, 0.1f, 1e-6f);
    EXPECT_NEAR(u->sizeMin, 0.1f, 1e-6f);
    EXPECT_NEAR(u->sizeMax, 0.1f, 1e-6f);
    EXPECT_EQ(u->speedMin, 0.0f);
    EXPECT_EQ(u->speedMax, 0.0f);
    EXPECT_NEAR(u->lifeMin, 0.1f, 1e-6f);
    EXPECT_EQ(u->lifeMax, 3.0f);
    EXPECT_EQ(u->originSpread, 0);
    EXPECT_EQ(u->targetSpread, 7);
    EXPECT_EQ(u->colourA[0], 0.0f);
    EXPECT_EQ(u->colourA[1], 255.0f);
    EXPECT_EQ(u->colourB[0], 0.0f);
    EXPECT_EQ(u->colourB[1], 255.0f) << "colour B never below colour A";
    EXPECT_EQ(u->colourB[2], 100.0f);
    EXPECT_EQ(u->colourA[3], 0.0f);
    EXPECT_EQ(u->remainingLife, 2.0f);
    EXPECT_EQ(u->always, 1);
    EXPECT_EQ(u->disabled, 1);
    EXPECT_EQ(u->model, nullptr);
    ExpectVec(u->offset, 100, 50, 100, "the model's offset is the entity's origin");

    // The spout with a life ends after it; the endless one goes on.
    l.f.Tick(1500);
    // Brings the total to 1.5 + 0.6 = 2.1 seconds, just past the life of 2. The spout that ends is
    // the inactive one, so a life runs down even while nothing is emitted.
    l.f.Tick(600);
    EXPECT_EQ(Records<EmSpray>(l.m, EmKind_Spray).size(), 1u);
}

// A spout that names a model treats its own origin as an offset from that model, here 10 units up,
// instead of as a place in the world.
TEST(EffectSpawn, ASpoutOnAModelFollowsIt)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameSpout s;
    s.origin = veVec3{0, 10, 0};
    s.model = "puerta1_modelo";
    s.always = 1;
    s.period = 0.1f;
    datakit::FxData_AddSpout(d, s);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 1u);
    ASSERT_NE(sprays[0]->model, nullptr);
    l.f.Tick(150);
    veXform x;
    // The transform is read after the tick, so that the spray's origin and the model's translation
    // are compared at the same moment even if the model has moved.
    ASSERT_EQ(veWorld_CopyModelTransform(&x, sprays[0]->model), 1);
    ExpectVec(sprays[0]->origin, x.TX, x.TY + 10, x.TZ, "the model's translation plus the offset");
}

// The spreads are full widths, so a sprite lies at most half of one from the origin: 40 gives 20
// either way in x and z, and 10 gives 5 in y. Positions are random, so the test checks bounds
// rather than exact places.
TEST(EffectSpawn, SpritesSpreadAroundTheirOriginAndAnInactiveCloudEndsAtOnce)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameSprites cloud;
    cloud.origin = veVec3{200, 100, 50};
    cloud.colour = veVec3{-5, 100, 200};
    cloud.count = 12;
    cloud.spreadH = 40;
    cloud.spreadV = 10;
    cloud.wanderMin = 1;
    cloud.wanderRange = 2;
    cloud.size = 0.5f;
    cloud.rotation = 1;
    cloud.alpha = 400;
    cloud.always = 1;
    cloud.wanderSpread = 5;
    datakit::FxData_AddSprites(d, cloud);
    datakit::GameSprites gone = cloud;
    gone.count = 3;
    gone.active = 0;
    datakit::FxData_AddSprites(d, gone);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    std::vector<EmSprite*> sprites = Records<EmSprite>(l.m, EmKind_Sprite);
    // 12 + 3: the inactive cloud gets its records at load like the active one and loses them only
    // at the first tick. This count therefore has to come before any tick.
    ASSERT_EQ(sprites.size(), 15u);
    for (int i = 0; i < 12; ++i) {
        const EmSprite* s = sprites[static_cast<size_t>(i)];
        EXPECT_LE(std::fabs(s->position.x - 200), 20.0f);
        EXPECT_LE(std::fabs(s->position.z - 50), 20.0f);
        EXPECT_LE(std::fabs(s->position.y - 100), 5.0f);
        // At load the home equals the position the sprite was given, not the centre of its cloud.
        ExpectVec(s->home, s->position.x, s->position.y, s->position.z, "home");
        // The entity's wanderRange is the width of the speed range, not a distance: speeds start
        // at wanderMin, 1, and stay below 1 + 2 = 3.
        EXPECT_GE(s->wanderSpeed, 1.0f);
        EXPECT_LT(s->wanderSpeed, 3.0f);
        EXPECT_EQ(s->r, 0.0f);
        EXPECT_EQ(s->alpha, 255.0f);
        EXPECT_EQ(s->frameCount, 1);
        EXPECT_NE(s->textures[0], nullptr) << "the default bubble pair";
        // Despite the shared name, the record's wanderRange is filled from the entity's
        // wanderSpread, 5, and not from its wanderRange, 2.
        EXPECT_EQ(s->wanderRange, 5.0f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(s->wanderUp[axis] == 0 || s->wanderUp[axis] == 1);
    }
    l.f.Tick(20);
    // Gathered afresh, because the older vector still holds 15 pointers, three of them to sprites
    // that have ended.
    EXPECT_EQ(Records<EmSprite>(l.m, EmKind_Sprite).size(), 12u) << "the inactive ones end at their first tick";
}

// The four rains share one pair of names and change one thing each. Comparing pointers works
// because asking for the same pair again in the same world gives back the texture already loaded.
TEST(EffectSpawn, TextureNamesTakeTheEffectsFolderAndMissingOnesTheDefaultPair)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameRain named;
    named.amount = 50;
    named.texture = "lvsfuego.bmp";
    named.alphaTexture = "a_lvsmoke.bmp";
    datakit::FxData_AddRain(d, named);
    datakit::GameRain nulled = named;
    // The word NULL as text, not a null pointer. It replaces the whole pair by the default one, so
    // the alpha name goes unused although it is valid.
    nulled.texture = "NULL";
    datakit::FxData_AddRain(d, nulled);
    datakit::GameRain own = named;
    own.alphaTexture = "";
    datakit::FxData_AddRain(d, own);
    datakit::GameRain outside = named;
    // Climbs out of the effects folder. Such a name gets no texture at all, and the default pair
    // does not step in for it either.
    outside.texture = "..\\..\\levels\\orvak.bmp";
    datakit::FxData_AddRain(d, outside);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 4u);
    veWorld* world = l.f.fx.mgr->world;
    EXPECT_EQ(sprays[0]->texture,
              EM_LoadTexturePair("bmp\\fx\\lvsfuego.bmp", "bmp\\fx\\a_lvsmoke.bmp", nullptr, nullptr, world));
    EXPECT_EQ(sprays[1]->texture, EM_LoadTexturePair("bmp\\fx\\rain.bmp", "bmp\\fx\\a_rain.bmp", nullptr, nullptr, world));
    // Needed beside the comparison above, since two failed loads would both be null and compare as
    // equal.
    EXPECT_NE(sprays[1]->texture, nullptr);
    // The colour bitmap stands in both places of the pair, so it serves as its own alpha.
    EXPECT_EQ(sprays[2]->texture,
              EM_LoadTexturePair("bmp\\fx\\lvsfuego.bmp", "bmp\\fx\\lvsfuego.bmp", nullptr, nullptr, world));
    EXPECT_NE(sprays[2]->texture, nullptr);
    EXPECT_EQ(sprays[3]->texture, nullptr) << "a name out of the folder is not read";
}

TEST(EffectSpawn, AFullManagerMakesNoMoreEffectsAndTheLoadStillSucceeds)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameRain flood;
    // Asks for 60000 / 50 = 1200 sprays, more than the manager has slots for. The surplus is
    // dropped without failing the load.
    flood.amount = 60000;
    datakit::FxData_AddRain(d, flood);
    datakit::GameSprites more;
    more.count = 5;
    datakit::FxData_AddSprites(d, more);
    Loaded l;
    ASSERT_TRUE(l.Load(d));
    EXPECT_EQ(Records<EmSpray>(l.m, EmKind_Spray).size(), static_cast<size_t>(kEmSlots));
    // Rain is turned into records before sprites, as the log order below shows, so the five
    // sprites find each slot taken.
    EXPECT_TRUE(Records<EmSprite>(l.m, EmKind_Sprite).empty());
    EXPECT_TRUE(gametest::Fixture::InOrder({"Procesando zorvanees 'Fx_Lluvia'", "Zorvanees 'Fx_Lluvia' OK",
                                            "Procesando zorvanees 'Fx_Sprite'", "Zorvanees 'Fx_Sprite' OK",
                                            "Procesando zorvanees 'Fx_Surtidor'", "Zorvanees 'Fx_Surtidor' OK"}));
}

// PlainOrvak without the weather classes' typedefs either, so that a test
// declares them again with actor references of its own.
datakit::LevelDesc OrvakWithoutWeatherTypes()
{
    datakit::LevelDesc d = PlainOrvak();
    std::vector<datakit::LevelEntity> kept;
    for (const datakit::LevelEntity& e : d.entities) {
        // Looks at the type name only, so what goes is the typedef. An entity placed in the level
        // with one of these classes as its classname would be kept.
        bool weather = false;
        for (const auto& kv : e)
            weather |= kv.first == "%typename%" &&
                       (kv.second == "Fx_Lluvia" || kv.second == "Fx_Surtidor" || kv.second == "Fx_Sprite");
        if (!weather)
            kept.push_back(e);
    }
    d.entities = kept;
    return d;
}

// The actor a test anchor entity stands for.
veActor*& AnchorActor()
{
    // Held in a static so that the lambda in the next test can reach the actor without capturing
    // it. It lives on between tests, which is why that test sets it back to null.
    static veActor* actor = nullptr;
    return actor;
}

// Two rains name the same anchor, one with a bone the actor has and one with a bone it lacks. The
// second still makes its spray, at the entity's own origin of 1, 2, 3, and leaves an error naming
// the bone.
TEST(EffectSpawn, EffectsOnAnActorsBoneStartAtItAndAMissingBoneIsReported)
{
    actortest::MemFile file(datakit::Actor_PlayerFile(0x336699));
    veActorTemplate* t = veActor_ReadTemplate(file);
    ASSERT_NE(t, nullptr);
    veActor* actor = veActor_Create(t);
    ASSERT_NE(actor, nullptr);
    AnchorActor() = actor;
    // Read before the load as the expected value. The test neither moves nor poses the actor
    // afterwards, so the bone is still there when the rain is placed.
    veVec3 bone;
    ASSERT_EQ(veActor_GetBonePosition(&bone, actor, "Bip01"), 1);

    // The weather classes again, their actor references naming anchors.
    datakit::LevelDesc d = OrvakWithoutWeatherTypes();
    datakit::Level_AddTypedef(d, "FxAncla", {{"origin", "point"}});
    datakit::FxData_DeclareWeatherClasses(d, "FxAncla");
    d.entities.push_back({{"classname", "FxAncla"}, {"%Name%", "ancla"}, {"origin", "0 0 0"}});
    datakit::GameRain onBone;
    onBone.origin = veVec3{1, 2, 3};
    onBone.amount = 50;
    onBone.actor = "ancla";
    onBone.bone = "Bip01";
    datakit::FxData_AddRain(d, onBone);
    datakit::GameRain noBone = onBone;
    noBone.bone = "Cola";
    datakit::FxData_AddRain(d, noBone);
    Loaded l;
    // Must be in place before Load, because the origins are already settled when it returns, with
    // no tick in between. It answers only for the data block of the first FxAncla in the world and
    // gives null for any other.
    FxState.entityActor = [](veWorld* world, const void* data) -> veActor* {
        const veLevelEntity* anchor = Cfg_Next(world, "FxAncla", nullptr);
        return anchor && veEntity_GetData(anchor) == data ? AnchorActor() : nullptr;
    };
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 2u);
    ExpectVec(sprays[0]->origin, bone.x, bone.y, bone.z, "the bone's position");
    ExpectVec(sprays[1]->origin, 1, 2, 3, "the entity's own position");
    EXPECT_NE(fxtest::LastError().find("'Cola'"), std::string::npos) << fxtest::LastError();
    // Cleared before the actor is destroyed, so that the hook cannot hand out a dangling pointer
    // while the level is still being torn down. The actor then goes before the template it was
    // created from.
    AnchorActor() = nullptr;
    veActor_Destroy(&actor);
    veActor_DestroyTemplate(&t);
}

// Checks that the demo's rain is where the player sees it. With the client at z 208, twenty ticks
// of 50 ms give one second of emission, and the particles are then counted in a box that ends at z
// 200, ahead of the start.
TEST(EffectSpawn, TheDemoLevelRainsInFrontOfTheStartAndHasItsSparksAndBubbles)
{
    Loaded l;
    ASSERT_TRUE(l.Load(datakit::GameData_Orvak()));
    EXPECT_EQ(Records<EmSpray>(l.m, EmKind_Spray).size(), 3u) << "two of rain, one of sparks";
    EXPECT_EQ(Records<EmSprite>(l.m, EmKind_Sprite).size(), 24u);
    l.f.UseClient(veVec3{128, 5, 208});
    for (int i = 0; i < 20; ++i)
        l.f.Tick(50);
    int rain = 0;
    for (const EmParticle* p = l.m->particles.head; p; p = p->next) {
        // The start looks towards -z across the first room.
        if (p->vertex.x > 0 && p->vertex.x < 256 && p->vertex.z > 0 && p->vertex.z < 200 && p->vertex.y > 0 &&
            p->vertex.y < 320)
            ++rain;
    }
    // Far more than stray particles could reach, yet loose enough to hold whatever random places
    // the drops take.
    EXPECT_GT(rain, 100);
}

} // namespace

namespace {

// The level's own specific actor anchors a rain on one of its bones: the
// effect systems find the actor the level load made for the entity. An
// actor hidden at load (posed at scale 0) still gives the place its bone
// will have when it shows, and stays hidden.
TEST(EffectSpawn, RainOnASpecificActorsBoneStartsAtTheBoneShownOrHidden)
{
    for (const char* visible : {"1", "0"}) {
        datakit::LevelDesc d = OrvakWithoutWeatherTypes();
        for (datakit::LevelEntity& e : d.entities) {
            // Settled over all of the entity's pairs before any is changed, because the visible
            // key may come before the pair that names the guardian.
            bool guardian = false;
            for (const auto& kv : e)
                guardian |= kv.second == "SpecificActor_guardian";
            for (auto& kv : e)
                if (guardian && kv.first == "visible")
                    kv.second = visible;
        }
        // The actor field refers to the level's own actor class this time, so no anchor class and
        // no entityActor hook are set up here.
        datakit::FxData_DeclareWeatherClasses(d, "SpecificActor");
        datakit::GameRain onBone;
        onBone.origin = veVec3{1, 2, 3};
        onBone.amount = 50;
        onBone.actor = "SpecificActor_guardian";
        onBone.bone = "Bip01 Head";
        datakit::FxData_AddRain(d, onBone);
        Loaded l;
        // Given before the load, because both the guardian and the rain that hangs on it are made
        // during it.
        Rules_SetLevelLinks(&l.f.fx.mgr->links);
        ASSERT_TRUE(l.Load(d)) << fxtest::LastError();
        const SpecificActor* guardian = SpecificActor_FindByEntity("SpecificActor_guardian");
        ASSERT_NE(guardian, nullptr);
        ASSERT_NE(guardian->actor, nullptr);
        const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
        ASSERT_EQ(sprays.size(), 1u) << visible;
        // Taken straight after the load, before any tick, so it is the place worked out at load
        // time and not a later update.
        const veVec3 at = sprays[0]->origin;
        // The guardian stands at (45, 5, 100) from its load on: its head is
        // above its feet there, not at the world's origin nor on its feet.
        EXPECT_NEAR(at.x, guardian->position.x, 10.0f) << visible;
        EXPECT_NEAR(at.z, guardian->position.z, 10.0f) << visible;
        // With the feet at y 5 the head has to be above 55. A rain left on the feet, or at the
        // entity's own y of 2, fails here.
        EXPECT_GT(at.y, guardian->position.y + 50.0f) << visible;
        veVec3 bone;
        ASSERT_EQ(veActor_GetBonePosition(&bone, guardian->actor, "Bip01 Head"), 1);
        if (visible[0] == '1') {
            ExpectVec(at, bone.x, bone.y, bone.z, "the bone's position");
        } else {
            // At scale 0 the bones collapse onto the feet, so the head bone reads below 5 + 1 = 6
            // while the rain starts above 55. The rain's place therefore cannot have been read
            // from the pose as it stands.
            const vePose* pose = veActor_GetPose(guardian->actor);
            EXPECT_EQ(pose->scale.x, 0.0f) << "still hidden";
            EXPECT_LT(bone.y, guardian->position.y + 1.0f) << "its bones still on its feet";
        }
    }
}

} // namespace

namespace {

// Every value of an effect entity is found where it begins in the data
// block, however the class groups its colours and unused words.
TEST(EffectSpawn, TheFieldsAfterAColourOrUnusedWordsAreReadWhateverTheirDeclaration)
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameRain rain;
    rain.amount = 50;
    rain.colourA = veVec3{10, 20, 30};
    rain.colourB = veVec3{40, 50, 60};
    // Each entity has its own alpha, 99, 77 and 66, so a value picked up from a wrong place in the
    // block shows as a wrong number.
    rain.alpha = 99;
    rain.sizeMin = 2;
    rain.sizeMax = 3;
    rain.active = 0;
    datakit::FxData_AddRain(d, rain);
    datakit::GameSpout spout;
    spout.origin = veVec3{100, 50, 100};
    spout.angles = veVec3{0, 90, 0};
    spout.colourA = veVec3{10, 20, 30};
    spout.colourB = veVec3{40, 50, 60};
    spout.effectLife = 2;
    spout.always = 1;
    spout.alpha = 77;
    spout.active = 0;
    datakit::FxData_AddSpout(d, spout);
    datakit::GameSprites cloud;
    cloud.origin = veVec3{200, 100, 50};
    cloud.count = 1;
    cloud.size = 0.5f;
    cloud.wanderMin = 1;
    cloud.alpha = 66;
    cloud.always = 1;
    cloud.wanderSpread = 5;
    datakit::FxData_AddSprites(d, cloud);
    datakit::GamePlayerLight light;
    light.minRadius = 120;
    light.maxRadius = 340;
    light.cycleTime = 2.0f;
    light.colour = veVec3{11, 22, 33};
    light.spotAngle = 30.0f;
    datakit::GameData_AddPlayerLight(d, light);

    // Colours as a point and a word, three unused words as one point and
    // one as three numbers, a colour of four numbers as one color.
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Lluvia", "color_a", Fields{{"color_a", "point"}, {"pad_a", "veFloat"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Lluvia", "color_b", Fields{{"color_b", "point"}, {"pad_b", "int"}}));
    // Three one-word fields become a single point of three words. The first takes the new
    // declaration and the other two are removed, which keeps the block's size and the place of
    // each later field.
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "unused1", Fields{{"unused", "point"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "unused2", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "unused3", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "color_a", Fields{{"color_a", "point"}, {"pad_a", "int"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "unused4", Fields{{"limits", "point"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "limit_a", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Surtidor", "limit_b", Fields{}));
    // The color type takes four words, so it replaces red, green, blue and the unused word after
    // them, and the three lines below remove those.
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "red", Fields{{"rgb", "color"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "green", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "blue", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "unused3", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "unused4", Fields{{"unused", "point"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "unused5", Fields{}));
    ASSERT_TRUE(fxtest::Redeclare(d, "Fx_Sprite", "unused6", Fields{}));
    // The opposite case: a point is split into three separate ints of the same total size.
    ASSERT_TRUE(fxtest::Redeclare(d, "LuzJugador", "origin", Fields{{"u1", "int"}, {"u2", "int"}, {"u3", "int"}}));
    ASSERT_TRUE(fxtest::Redeclare(d, "LuzJugador", "color", Fields{{"color", "point"}, {"alpha", "veFloat"}}));
    for (const char* key : {"red", "green", "blue"})
        fxtest::RemoveKey(d, "Fx_Sprite", key);
    // The class no longer has red, green and blue, so their keys were removed above and the values
    // now come under the new name. They are expected back as r 5, g 100 and b 200.
    fxtest::SetKey(d, "Fx_Sprite", "rgb", "5 100 200");

    Loaded l;
    ASSERT_TRUE(l.Load(d));
    const std::vector<EmSpray*> sprays = Records<EmSpray>(l.m, EmKind_Spray);
    ASSERT_EQ(sprays.size(), 2u);
    const EmSpray* r = sprays[0];
    EXPECT_EQ(r->colourA[2], 30.0f);
    EXPECT_EQ(r->colourB[0], 40.0f);
    // The fourth component comes from the rain's alpha field, 99, and not from the pad word now
    // declared after the colour.
    EXPECT_EQ(r->colourB[3], 99.0f);
    EXPECT_EQ(r->sizeMin, 2.0f);
    EXPECT_EQ(r->sizeMax, 3.0f);
    EXPECT_EQ(r->disabled, 1);
    const EmSpray* s = sprays[1];
    ExpectVec(s->target, 100, 50, 150, "origin and angles after the slot's unused words");
    EXPECT_EQ(s->colourA[1], 20.0f);
    EXPECT_EQ(s->colourB[2], 60.0f);
    EXPECT_EQ(s->colourA[3], 77.0f);
    EXPECT_EQ(s->remainingLife, 2.0f);
    EXPECT_EQ(s->always, 1);
    EXPECT_EQ(s->disabled, 1);
    const std::vector<EmSprite*> sprites = Records<EmSprite>(l.m, EmKind_Sprite);
    ASSERT_EQ(sprites.size(), 1u);
    const EmSprite* b = sprites[0];
    ExpectVec(b->position, 200, 100, 50, "origin");
    EXPECT_EQ(b->r, 5.0f);
    EXPECT_EQ(b->g, 100.0f);
    EXPECT_EQ(b->b, 200.0f);
    EXPECT_EQ(b->size, 0.5f);
    EXPECT_EQ(b->alpha, 66.0f);
    EXPECT_EQ(b->always, 1);
    EXPECT_EQ(b->wanderRange, 5.0f);
    // The player's light is kept in a global table and not among the manager's slots, so it is
    // checked there.
    ASSERT_EQ(DynLights.hasPlayer, 1);
    const DynLight& p = DynLights.player;
    EXPECT_EQ(p.minRadius, 120);
    EXPECT_EQ(p.maxRadius, 340);
    EXPECT_EQ(p.cycleTime, 2.0f);
    EXPECT_EQ(p.colour[1], 22.0f);
    EXPECT_EQ(p.spotAngle, 30.0f);
}

} // namespace
