/*
 * Checks the effect manager: sprays that emit particles, sprites that shrink, fade or wander, and
 * the helpers for aiming, visibility and textures. Most tests use a manager with no level behind
 * it: they copy a template into an effect, put it in a slot, advance the fake clock and call
 * EM_Tick, then read the effect, the particle list or the slots. The last test uses the manager of
 * a loaded level instead, to follow textures and polygons until the world is released. The clock
 * must be reset before a manager is created, because the first step is measured from its creation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Fx/EffectManager.h"
#include "FxLevelSupport.h"
#include "FxTestSupport.h"
#include "World/UserPoly.h"

namespace {

using fxtest::Advance;
using fxtest::ResetFx;

// Emits ten particles a second, each living 10 seconds, so in the short tests none dies and the
// particle count equals the number emitted.
EmSpray RainTemplate()
{
    EmSpray t{};
    t.always = 1;
    t.period = 0.1f;
    t.origin = veVec3{0, 100, 0};
    t.target = veVec3{0, 0, 0};
    t.sizeMin = t.sizeMax = 1.0f;
    t.lifeMin = t.lifeMax = 10.0f;
    for (int c = 0; c < 4; ++c)
        t.colourA[c] = t.colourB[c] = 200.0f;
    return t;
}

// Gives each test a fresh clock and manager. The Add helpers return the very object held by the
// slot, so a test can watch its fields change, but only while the effect lasts.
struct ManagerTest : ::testing::Test {
    void SetUp() override
    {
        ResetFx();
        manager = EM_Create(nullptr, nullptr, nullptr);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override { EM_Destroy(manager); }
    EmSpray* AddSpray(const EmSpray& t)
    {
        EmSpray* s = EM_CreateSpray(manager, &t);
        EXPECT_GE(EM_AddEffect(manager, EmKind_Spray, s), 0);
        return s;
    }
    EmSprite* AddSprite(const EmSprite& t)
    {
        EmSprite* s = EM_CreateSprite(manager, &t);
        EXPECT_GE(EM_AddEffect(manager, EmKind_Sprite, s), 0);
        return s;
    }
    int UsedSlots() const
    {
        int n = 0;
        for (const EmSlot& slot : manager->slots)
            n += slot.used;
        return n;
    }
    EffectManager* manager = nullptr;
};

TEST_F(ManagerTest, SprayOwesWholePeriodsAndKeepsTheRestOfTheStep)
{
    EmSpray* spray = AddSpray(RainTemplate());
    // 0.25 seconds hold two whole periods of 0.1 and leave 0.05 in the timer. The next 0.05
    // completes a third period, so no time is lost between ticks.
    Advance(250);
    EM_Tick(manager);
    EXPECT_EQ(manager->particles.count, 2);
    EXPECT_NEAR(spray->emissionTimer, 0.05f, 1e-4f);
    EXPECT_FLOAT_EQ(spray->particlesOwed, 0.0f);
    Advance(50);
    EM_Tick(manager);
    EXPECT_EQ(manager->particles.count, 3);
}

TEST_F(ManagerTest, StepFollowsTheManagersOwnClockAcrossAWrap)
{
    // The manager from SetUp started on the old clock, so it is replaced once the clock stands
    // just below the 32-bit limit. 0xFFFFFF00 + 0x200 wraps to 0x100, yet the step must come out
    // as 512 ms. TearDown destroys the replacement.
    ResetFx(0xFFFFFF00u);
    EM_Destroy(manager);
    manager = EM_Create(nullptr, nullptr, nullptr);
    Advance(0x200);
    EM_Tick(manager);
    EXPECT_NEAR(manager->lastStep, 0.512f, 1e-5f);
    EXPECT_EQ(manager->lastTick, 0x100u);
}

TEST_F(ManagerTest, SprayWithALifeEndsAndFreesItsSlot)
{
    EmSpray t = RainTemplate();
    // A remaining life ends the spray even though the template sets always: 0.6 seconds leave 0.4,
    // and the next 0.4 use it up.
    t.remainingLife = 1.0f;
    AddSpray(t);
    Advance(600);
    EM_Tick(manager);
    EXPECT_EQ(UsedSlots(), 1);
    Advance(400);
    EM_Tick(manager);
    EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(ManagerTest, DisabledSprayAndZeroPeriodEmitNothing)
{
    EmSpray off = RainTemplate();
    off.disabled = 1;
    AddSpray(off);
    EmSpray zero = RainTemplate();
    zero.period = 0.0f;
    AddSpray(zero);
    Advance(5000);
    EM_Tick(manager);
    EXPECT_EQ(manager->particles.count, 0);
    // Both sprays keep their slots although they emit nothing, unlike a disabled sprite, which
    // loses its slot at the first tick.
    EXPECT_EQ(UsedSlots(), 2);
}

TEST_F(ManagerTest, StalledClockEmitsAtMostOneTicksWorth)
{
    EmSpray t = RainTemplate();
    // 600 seconds at this period would owe about six million particles, so the cap decides the
    // count. The long life keeps the particles from dying within that same step.
    t.period = 0.0001f;
    t.lifeMin = t.lifeMax = 1000.0f;
    AddSpray(t);
    Advance(600000);
    EM_Tick(manager);
    EXPECT_EQ(manager->particles.count, kEmMaxEmissionsPerTick);
}

TEST_F(ManagerTest, AFullSlotTableRefusesFurtherEffects)
{
    const EmSpray t = RainTemplate();
    // Slots are handed out in order from 0, and the effect that finds no free one gets -1.
    for (int i = 0; i < kEmSlots; ++i)
        ASSERT_EQ(EM_AddEffect(manager, EmKind_Spray, EM_CreateSpray(manager, &t)), i);
    EXPECT_EQ(EM_AddEffect(manager, EmKind_Spray, EM_CreateSpray(manager, &t)), -1);
    EXPECT_EQ(UsedSlots(), kEmSlots);
}

TEST_F(ManagerTest, ParticlesMoveByVelocityAndDriftAndFadeOut)
{
    EmParticleList& list = manager->particles;
    const veUserVertex v{0, 0, 0, 0, 0, 255, 255, 255, 200};
    const veVec3 drift{0, -10, 0};
    const veVec3 velocity{5, 0, 0};
    EM_AddParticle(&list, &v, 1.0f, 2.0f, &drift, nullptr, &velocity);
    ASSERT_EQ(list.count, 1);
    // Position moves by velocity plus drift, and drift also adds to the velocity. After half a
    // second y is -10 * 0.5 = -5 and so is the velocity; the next half adds -2.5 and -5, giving
    // -12.5. Alpha follows the remaining life: 1.5 of 2 seconds leaves 150 of 200.
    EM_TickParticles(&list, 0.5f);
    const EmParticle* p = list.head;
    EXPECT_FLOAT_EQ(p->vertex.x, 2.5f);
    EXPECT_FLOAT_EQ(p->vertex.y, -5.0f);
    EXPECT_FLOAT_EQ(p->velocity.y, -5.0f);
    EXPECT_FLOAT_EQ(p->vertex.a, 150.0f);
    // The second step moves by the gathered velocity and the new drift.
    EM_TickParticles(&list, 0.5f);
    EXPECT_FLOAT_EQ(p->vertex.y, -12.5f);
    EM_TickParticles(&list, 1.0f);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(ManagerTest, SpritesEndWhenTheyShrinkOrFadeAwayOrStartDisabled)
{
    EmSprite shrink{};
    shrink.always = 1;
    shrink.size = 1.0f;
    shrink.shrinkRate = 2.0f;
    EmSprite fade{};
    fade.always = 1;
    fade.alpha = 100.0f;
    fade.fadeRate = 300.0f;
    EmSprite disabled{};
    disabled.disabled = 1;
    EmSprite* s = AddSprite(shrink);
    EmSprite* f = AddSprite(fade);
    AddSprite(disabled);
    // Size drops by 2 a second and alpha by 300. After 0.25 seconds they are 0.5 and 25; 0.1 more
    // takes alpha below zero and frees that slot while the size is still 0.3. The last 0.2 ends
    // the shrinking sprite too. Neither pointer is read once its effect has ended.
    Advance(250);
    EM_Tick(manager);
    EXPECT_EQ(UsedSlots(), 2);
    EXPECT_FLOAT_EQ(s->size, 0.5f);
    EXPECT_FLOAT_EQ(f->vertices[2].a, 25.0f);
    Advance(100);
    EM_Tick(manager);
    EXPECT_EQ(UsedSlots(), 1);
    Advance(200);
    EM_Tick(manager);
    EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(ManagerTest, SpriteWandersAroundItsHomeAndTurns)
{
    EmSprite t{};
    t.always = 1;
    t.size = 1.0f;
    t.position = t.home = veVec3{0, 0, 0};
    t.wanderSpeed = 1.0f;
    t.wanderRange = 1.5f;
    // Sends x upwards first, while y starts downwards. The direction turns only after the range is
    // passed, so x overshoots 1.5 and reaches 2 before coming back.
    t.wanderUp[0] = 1;
    t.rotationSpeed = 3.0f;
    EmSprite* s = AddSprite(t);
    float xs[5];
    for (float& x : xs) {
        Advance(1000);
        EM_Tick(manager);
        x = s->position.x;
    }
    EXPECT_FLOAT_EQ(xs[0], 1.0f);
    EXPECT_FLOAT_EQ(xs[1], 2.0f);
    EXPECT_FLOAT_EQ(xs[2], 1.0f);
    EXPECT_FLOAT_EQ(xs[4], -1.0f);
    // y falls first, turns below -1.5 and is back above home after five ticks.
    EXPECT_FLOAT_EQ(s->position.y, 1.0f);
    // Five seconds at 3 radians a second make 15 radians, so the angle must have been wrapped into
    // one turn.
    EXPECT_GE(s->angle, -3.1416f);
    EXPECT_LE(s->angle, 3.1416f);
}

TEST(EffectManagerFrame, FrameAimsItsThirdColumnAtTheTarget)
{
    const veVec3 origin{1, 2, 3};
    // The targets lie along +z, +y and -x. The straight-up one matters most, since a frame built
    // from a fixed up vector would have no sideways axis there.
    const veVec3 cases[] = {{1, 2, 13}, {1, 12, 3}, {-4, 2, 3}};
    for (const veVec3& target : cases) {
        const veXform f = EM_BuildFrame(&origin, &target);
        veVec3 dir;
        veVec3_Subtract(&target, &origin, &dir);
        veVec3_Normalize(&dir);
        EXPECT_NEAR(f.AZ, dir.x, 1e-5f);
        EXPECT_NEAR(f.BZ, dir.y, 1e-5f);
        EXPECT_NEAR(f.CZ, dir.z, 1e-5f);
        const veVec3 x{f.AX, f.BX, f.CX};
        const veVec3 y{f.AY, f.BY, f.CY};
        EXPECT_NEAR(veVec3_Length(&x), 1.0f, 1e-5f);
        EXPECT_NEAR(veVec3_Length(&y), 1.0f, 1e-5f);
        EXPECT_NEAR(veVec3_DotProduct(&x, &dir), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(f.TX, 1.0f);
    }
}

TEST(EffectManagerVisibility, PointBehindTheCameraFailsTheFrontTest)
{
    const veCameraRect rect{0, 639, 0, 479};
    veCamera* camera = veCamera_New(&rect);
    ASSERT_NE(camera, nullptr);
    veXform view;
    veXform_SetIdentity(&view);
    veCamera_SetViewTransform(&view, camera);
    const veVec3 ahead{0, 0, -50};
    const veVec3 behind{0, 0, 50};
    // The identity view looks down -z, so z = -50 is ahead. The front test needs neither a leaf
    // nor a world.
    EXPECT_EQ(EM_IsVisible(-1, &ahead, camera, nullptr, EmTest_Front), 1);
    EXPECT_EQ(EM_IsVisible(-1, &behind, camera, nullptr, EmTest_Front), 0);
    // The point is in front, but leaf -1 is no leaf, so the leaf test fails.
    EXPECT_EQ(EM_IsVisible(-1, &ahead, camera, nullptr, EmTest_Leaf), 0);
    veCamera_Destroy(&camera);
}

// The manager made by the level load through the links caches its
// textures per pair and releases them with the level.
TEST(EffectManagerLevel, TextureCacheLoadsAPairOnceAndFallsBackForNullNames)
{
    fxtest::LevelFixture level;
    gametest::Fixture& fx = level.fx;
    ASSERT_EQ(level.Load(fxtest::PlainOrvak()), 1);
    ASSERT_NE(fx.mgr->effectManager, nullptr);
    veWorld* world = fx.mgr->world;
    veBitmap* a = EM_LoadTexturePair("bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp", nullptr, nullptr, world);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->preferredFormat, vePixelFormat_4444ARGB);
    // Names match without regard to case, so the same bitmap comes back.
    EXPECT_EQ(EM_LoadTexturePair("BMP\\FX\\smoke_05.BMP", "bmp\\fx\\a_smk05.bmp", nullptr, nullptr, world), a);
    // Names that stand for no texture select the second pair, which is already cached.
    EXPECT_EQ(EM_LoadTexturePair("NULLtexture", "", "bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp", world), a);
    EXPECT_EQ(EM_LoadTexturePair("<null>", nullptr, "bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp", world), a);
    EXPECT_EQ(EM_LoadTexturePair("bmp\\fx\\missing.bmp", nullptr, nullptr, nullptr, world), nullptr);
    int entries = 0;
    for (const EmTexture* e = FxState.textureCache; e; e = e->next)
        ++entries;
    // The five calls ask for two different pairs, the smoke one and the missing one; repeats and
    // fallbacks add no entry.
    EXPECT_EQ(entries, 2);

    // A spray with that texture gives each particle a polygon of the world,
    // and the level's release takes them all back.
    EmSpray t = RainTemplate();
    t.texture = a;
    t.origin = veVec3{128, 200, 128};
    t.target = veVec3{128, 0, 128};
    // The level may already own polygons, so only the increase is checked: 300 ms give three
    // particles, one polygon each.
    const int before = veUserPoly_Count(world);
    EffectManager* m = fx.mgr->effectManager;
    ASSERT_GE(EM_AddEffect(m, EmKind_Spray, EM_CreateSpray(m, &t)), 0);
    Advance(300);
    EM_Tick(m);
    EXPECT_EQ(veUserPoly_Count(world), before + 3);
    // The bitmap and the manager pointer must not be used after this; the checks below read only
    // the globals and the game manager.
    GameMgr_FreeWorld(fx.mgr);
    EXPECT_EQ(FxState.textureCache, nullptr);
    EXPECT_EQ(fx.mgr->effectManager, nullptr);
}

} // namespace
