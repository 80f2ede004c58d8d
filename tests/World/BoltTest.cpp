/*
 * Checks the bolt from its points to the driver calls. veBolt_SetEnds makes a new jittered path
 * and moves the colour on by one step, so tests call it repeatedly and check limits rather than
 * exact values. veBolt_Draw then files one polygon per segment in a world, and rendering that
 * world passes them to the driver. The jitter draws on a random generator that all bolts share, so
 * equal bolts need the same seed set before each one.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "World/Bolt.h"
#include "World/UserPoly.h"
#include "RenderTestSupport.h"
#include "WorldTestSupport.h"
#include "Engine/EngineRecord.h"
#include "World/WorldRecord.h"

namespace {
// Lets BoltPtr release a bolt through veBolt_Dispose, also when a failed ASSERT leaves the test
// early.
struct BoltDeleter {
    void operator()(veBolt* b) const { veBolt_Dispose(b); }
};
using BoltPtr = std::unique_ptr<veBolt, BoltDeleter>;

// Follows the onceNext links from the head and gives an empty list when the world has no record
// yet. The pointers are borrowed from the world, so the list is to be used before the world is
// freed.
std::vector<veUserPoly*> OncePolys(veWorld* world)
{
    std::vector<veUserPoly*> out;
    const veUserPolyWorld* record = static_cast<const veUserPolyWorld*>(world->oncePolys);
    for (veUserPoly* p = record ? record->onceHead : nullptr; p; p = p->onceNext)
        out.push_back(p);
    return out;
}

// The largest distance of a point from the straight line, per axis.
float LargestDeviation(const veBolt& b)
{
    float worst = 0;
    for (int i = 0; i <= kBoltSegments; ++i) {
        // Point i belongs to the fraction i / kBoltSegments of the straight line, so point 16 of
        // 32 is compared with the middle.
        const float t = static_cast<float>(i) / kBoltSegments;
        const veVec3 line {b.start.x + (b.end.x - b.start.x) * t, b.start.y + (b.end.y - b.start.y) * t,
                           b.start.z + (b.end.z - b.start.z) * t};
        worst = std::max({worst, std::fabs(b.points[i].x - line.x), std::fabs(b.points[i].y - line.y),
                          std::fabs(b.points[i].z - line.z)});
    }
    return worst;
}
} // namespace

TEST(BoltTest, PointsRunFromEndToEndWithJitterWithinTheAmplitude)
{
    BoltPtr bolt(veBolt_New());
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->generated, 0);
    EXPECT_EQ(bolt->segmentCount, 32);
    const veVec3 a {0, 0, 0}, b {300, 100, -200};
    // Amplitude 0.5 x (300 + 100 + 200) = 300; each level halves it, so no
    // point strays more than 300 x (1 + 1/2 + ... + 1/16) from the line, and
    // the middle point no more than 300.
    const float amplitude = 300.0f;
    float widest = 0;
    // The path is random, so the limits are tried on 200 paths. The widest deviation is kept over
    // all of them, as a single path may happen to be nearly straight.
    for (int round = 0; round < 200; ++round) {
        veBolt_SetEnds(bolt.get(), &a, &b);
        ASSERT_EQ(bolt->generated, 1);
        EXPECT_EQ(bolt->points[0].x, a.x);
        EXPECT_EQ(bolt->points[kBoltSegments].x, b.x);
        EXPECT_EQ(bolt->points[kBoltSegments].z, b.z);
        EXPECT_EQ(bolt->cursor, bolt->points + kBoltSegments) << "the walk wrote every point";
        const float deviation = LargestDeviation(*bolt);
        ASSERT_LE(deviation, amplitude * 1.9375f);
        widest = std::max(widest, deviation);
        // The middle of the straight line is (150, 50, -100), and this point gets only the first,
        // full amplitude.
        const veVec3& m = bolt->points[kBoltSegments / 2];
        ASSERT_LE(std::fabs(m.x - 150.0f), amplitude);
        ASSERT_LE(std::fabs(m.y - 50.0f), amplitude);
    }
    EXPECT_GT(widest, amplitude * 0.1f) << "and it does jitter";

    // With both ends equal the amplitude is 0, so each point must be exactly b.
    veBolt_SetEnds(bolt.get(), &b, &b);
    for (int i = 0; i <= kBoltSegments; ++i) {
        EXPECT_EQ(bolt->points[i].x, b.x);
        EXPECT_EQ(bolt->points[i].y, b.y);
    }
}

TEST(BoltTest, ItsOwnGeneratorHasTheRangeTheJitterIsScaledFor)
{
    veBolt_SeedRandom(12345);
    // low starts at the top and high at the bottom, so both limits have to be really drawn to
    // pass. A generator with a smaller range would make the jitter narrower than its scale
    // expects.
    int low = kBoltRandomMax, high = 0;
    for (int i = 0; i < 100000; ++i) {
        const int r = veBolt_Random();
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kBoltRandomMax);
    // The same seed, the same bolt.
    BoltPtr one(veBolt_New()), two(veBolt_New());
    const veVec3 a {0, 0, 0}, b {100, 0, 0};
    // veBolt_SeedRandom takes no bolt: the first path uses up numbers, so the seed is set again
    // before the second. The bolt runs along x, so its y values are jitter alone.
    veBolt_SeedRandom(7);
    veBolt_SetEnds(one.get(), &a, &b);
    veBolt_SeedRandom(7);
    veBolt_SetEnds(two.get(), &a, &b);
    for (int i = 0; i <= kBoltSegments; ++i)
        EXPECT_EQ(one->points[i].y, two->points[i].y);
}

TEST(BoltTest, RedAndGreenDipAndClimbBackWhileBlueStays)
{
    BoltPtr bolt(veBolt_New());
    const veVec3 a {0, 0, 0}, b {10, 0, 0};
    bool sawDip = false, sawClimb = false;
    for (int i = 0; i < 2000; ++i) {
        const float before = bolt->current[0];
        veBolt_SetEnds(bolt.get(), &a, &b);
        const float now = bolt->current[0];
        ASSERT_EQ(bolt->current[0], bolt->current[1]);
        ASSERT_EQ(bolt->current[2], 255.0f);
        ASSERT_LE(now, 160.0f);
        // At the peak of 160 the call picks a new fadeStep from 5 to 94 and may drop the colour,
        // but not below 1. Below the peak it climbs by that step.
        if (before == 160.0f) {
            ASSERT_GE(now, 160.0f - 159.0f);
            sawDip |= now < before;
            ASSERT_GE(bolt->fadeStep, 5);
            ASSERT_LE(bolt->fadeStep, 94);
        } else if (now < 160.0f) {
            // Only climbs that end below the peak are compared with the step, since the last one
            // is cut off: from 150 with a step of 20 the colour becomes 160, not 170.
            ASSERT_EQ(now - before, static_cast<float>(bolt->fadeStep));
            sawClimb = true;
        }
    }
    EXPECT_TRUE(sawDip);
    EXPECT_TRUE(sawClimb);

    // Peaks less than 1 apart: the smallest step, no division by zero.
    bolt->peak[0] = bolt->peak[1] = bolt->peak[2] = 200.0f;
    // The current colour equals the peak, so the next call has to pick a step again, this time
    // with no difference between the peaks. It gets 5, the low end of the range.
    bolt->current[0] = bolt->current[1] = bolt->current[2] = 200.0f;
    veBolt_SetEnds(bolt.get(), &a, &b);
    EXPECT_EQ(bolt->fadeStep, 5);
}

TEST(BoltTest, DrawingAddsOneTranslucentStripQuadPerSegmentFacingTheViewer)
{
    veWorld* world = worldtest::BuildEmpty();
    ASSERT_NE(world, nullptr);
    BoltPtr bolt(veBolt_New());
    // The identity view stands at the origin and looks along -z.
    veXform view {};
    veXform_SetIdentity(&view);
    EXPECT_EQ(veBolt_Draw(bolt.get(), &view, world), 0) << "nothing to draw before its ends are set";
    const veVec3 a {-100, 0, 0}, b {100, 0, 0};
    veBolt_SetEnds(bolt.get(), &a, &b);
    ASSERT_EQ(veBolt_Draw(bolt.get(), &view, world), kBoltSegments);
    const std::vector<veUserPoly*> polys = OncePolys(world);
    ASSERT_EQ(polys.size(), static_cast<size_t>(kBoltSegments));
    for (const veUserPoly* p : polys) {
        EXPECT_EQ(p->kind, veUserPoly_Shaded);
        EXPECT_EQ(p->vertexCount, 4);
        EXPECT_EQ(p->bitmap, nullptr);
        EXPECT_EQ(veUserPoly_DrawFlags(p, 0), 0x9u) << "no depth write, sorted as translucent";
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(p->vertices[v].a, 220.0f);
        // Looking along -z at a bolt along x: the strip spreads along y,
        // two units each side.
        EXPECT_NEAR(p->vertices[3].y - p->vertices[0].y, 4.0f, 1e-4);
        EXPECT_NEAR(p->vertices[3].x, p->vertices[0].x, 1e-4);
        EXPECT_EQ(p->vertices[1].v, 1.0f);
        EXPECT_EQ(p->vertices[3].u, 1.0f);
    }
    worldtest::FreeWorld(world);
}

TEST(BoltTest, AnEmptyWorldDrawsTheBoltThroughTheDriver)
{
    // The empty world's model is a single leaf: what is filed there must
    // still reach the driver.
    const veModuleTable modules = rendertest::RenderModules();
    veEngine* engine = veSystem_NewEngine(nullptr, "bolt-test-no-drivers", "Zorvane 3D", &modules);
    ASSERT_NE(engine, nullptr);
    datakit::RecordingDriver driver;
    // The recording driver takes the place of a real one and counts the calls; driverActive has to
    // be set along with it.
    engine->driver = driver.Bind();
    engine->driverActive = 1;
    veWorld* world = worldtest::BuildEmpty(engine);
    ASSERT_NE(world, nullptr);
    const veCameraRect rect {0, 639, 0, 479};
    veCamera* camera = veCamera_New(&rect);
    veXform eye {};
    // The eye stands at z = 800 and looks towards the origin. The bolt has amplitude 0.5 x 200 =
    // 100 and strays at most 193.75, so it stays in front of the eye.
    veXform_SetTranslation(&eye, 0, 0, 800);
    veCamera_SetViewTransform(&eye, camera);

    BoltPtr bolt(veBolt_New());
    const veVec3 a {-100, 0, 0}, b {100, 0, 0};
    veBolt_SetEnds(bolt.get(), &a, &b);
    ASSERT_EQ(veBolt_Draw(bolt.get(), &eye, world), kBoltSegments);
    // veBolt_Draw only files the polygons in the world; they reach the driver during this call.
    ASSERT_EQ(veWorld_RenderView(engine, world, camera), 1);
    EXPECT_EQ(driver.Count(datakit::DriverCall::ShadedPoly), kBoltSegments);

    veCamera_Destroy(&camera);
    veWorld_Free(&world);
    // The driver is a local object of this test, so the engine lets go of it before it is disposed
    // of. The world was built on the engine and is freed earlier.
    engine->driver = nullptr;
    engine->driverActive = 0;
    veSystem_DisposeEngine(&engine);
}
