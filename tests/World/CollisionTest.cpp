// Collision and traces against written levels: walls, openings, the door
// model, contents, masks and the actor filter.
#include "WorldTestSupport.h"

#include "World/Collision.h"
#include "datakit/LevelScenes.h"
#include "World/WorldRecord.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace datakit;
using worldtest::Build;
using worldtest::FreeWorld;

namespace {

// Contents are bits and a trace stops at those its mask shares, so this one finds solid brushes
// and passes through the 0x20 brush of the openings level.
constexpr int32_t kSolid = 1;
constexpr int32_t kModels = veQuery_Models;

// Owns the world from Build to FreeWorld. Don't copy a Scene, since both copies would free the
// same world. Build may give null, so tests check w before they use it.
struct Scene {
    veWorld* w = nullptr;
    explicit Scene(const LevelDesc& d) : w(Build(d)) {}
    ~Scene() { FreeWorld(w); }
};

// Impact and plane start at -1, values no trace here should produce, so a test can tell an output
// that was left alone from one that was written.
struct Trace {
    int hit = 0;
    veVec3 impact{-1, -1, -1};
    veVbspPlane plane{{0, 0, 0}, -1, -1};
    veBspModel* model = nullptr;
    veActor* actor = nullptr;
};

// Defaults ask for solid contents of the world and its models, with no filter and with all user
// mask bits set. The reserved output starts at 7 and is checked here, so each trace in these tests
// also shows that it is cleared on a hit and on a miss alike.
Trace Segment(veWorld* w, veVec3 a, veVec3 b, int32_t mask = kSolid, int32_t flags = kModels,
              veCollisionAcceptFn accept = nullptr, int32_t userMask = -1, void* user = nullptr)
{
    Trace t;
    int32_t reserved = 7;
    t.hit = veCollision_TraceSegment(w, &a, &b, mask, flags, &t.impact, &t.plane, &t.model, &reserved, &t.actor,
                                     userMask, accept, user);
    EXPECT_EQ(reserved, 0);
    return t;
}

veSweepResult Sweep(veWorld* w, veVec3 a, veVec3 b, veVec3 mn, veVec3 mx, int* hit, int32_t flags = kModels)
{
    veSweepResult r{};
    // The request holds pointers to this function's own parameters and result, so it must not
    // outlive the call. The result starts zeroed; read *hit first, because a fraction of 0 can
    // also mean a sweep blocked at its start.
    const veSweepRequest q{&mn, &mx, &a, &b, kSolid, flags, -1, nullptr, &r, nullptr};
    *hit = veCollision_Sweep(w, &q);
    return r;
}

TEST(Collision, SegmentsHitWallsWithPlaneImpactAndFraction)
{
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    struct Case {
        const char* what;
        veVec3 a, b;
        veVec3 impact;
        veVec3 normal;
        float distance;
        // A node plane hit from its front keeps its own type, 0 for +x and 2 for +z here. One
        // turned to face the start no longer matches the stored plane and is marked
        // kPlaneType_Made.
        int32_t type;
        // The fraction is the share of the whole move up to the hit. From x = 100 towards 400 the
        // wall at 240 gives 140 / 300, and from z = 50 towards 120 the lintel at 96 gives 46 / 70.
        float fraction;
    } cases[] = {
        // The wall's node plane is x = 240 with normal +x: from its back the
        // plane is turned to face the start.
        {"into the wall from the low side", {100, 128, 50}, {400, 128, 50}, {240, 128, 50}, {-1, 0, 0}, -240, kPlaneType_Made, 140.0f / 300},
        {"into the wall from the high side", {400, 128, 50}, {100, 128, 50}, {272, 128, 50}, {1, 0, 0}, 272, 0, 128.0f / 300},
        {"down onto the floor", {64, 64, 100}, {64, 64, -50}, {64, 64, 0}, {0, 0, 1}, 0, 2, 100.0f / 150},
        {"up into the lintel of the wide opening", {256, 64, 50}, {256, 64, 120}, {256, 64, 96}, {0, 0, -1}, -96, kPlaneType_Made, 46.0f / 70},
    };
    for (const Case& c : cases) {
        const Trace t = Segment(s.w, c.a, c.b);
        ASSERT_EQ(t.hit, 1) << c.what;
        EXPECT_EQ(t.model, &s.w->bsp->bspModels[0]) << c.what;
        EXPECT_NEAR(t.impact.x, c.impact.x, 1e-3) << c.what;
        EXPECT_NEAR(t.impact.y, c.impact.y, 1e-3) << c.what;
        EXPECT_NEAR(t.impact.z, c.impact.z, 1e-3) << c.what;
        EXPECT_FLOAT_EQ(t.plane.normal.x, c.normal.x) << c.what;
        EXPECT_FLOAT_EQ(t.plane.normal.y, c.normal.y) << c.what;
        EXPECT_FLOAT_EQ(t.plane.normal.z, c.normal.z) << c.what;
        EXPECT_NEAR(t.plane.distance, c.distance, 1e-3) << c.what;
        EXPECT_EQ(t.plane.type, c.type) << c.what;

        // The same segment given to the sweep without a box has to hit at the same place. This
        // also covers the fraction, which the trace does not return.
        veSweepResult r{};
        const veSweepRequest q{nullptr, nullptr, &c.a, &c.b, kSolid, kModels, -1, nullptr, &r, nullptr};
        ASSERT_EQ(veCollision_Sweep(s.w, &q), 1) << c.what;
        EXPECT_NEAR(r.fraction, c.fraction, 1e-4) << c.what;
        EXPECT_NEAR(r.distance, c.distance, 1e-3) << c.what;
    }
}

TEST(Collision, ClearSegmentLeavesOutputsUntouched)
{
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    const Trace t = Segment(s.w, {100, 64, 50}, {400, 64, 50});
    EXPECT_EQ(t.hit, 0);
    EXPECT_FLOAT_EQ(t.impact.x, -1);
    EXPECT_FLOAT_EQ(t.plane.distance, -1);
    EXPECT_EQ(t.model, nullptr);

    // A box minimum without a maximum is a segment.
    const veVec3 a{100, 64, 50}, b{400, 64, 50}, mn{-100, -100, -100};
    veSweepResult r{};
    // Set beforehand to show that the sweep clears the model on a miss, whereas the trace above
    // leaves its impact and plane as they were.
    r.model = &s.w->bsp->bspModels[0];
    const veSweepRequest q{&mn, nullptr, &a, &b, kSolid, kModels, -1, nullptr, &r, nullptr};
    EXPECT_EQ(veCollision_Sweep(s.w, &q), 0);
    EXPECT_EQ(r.model, nullptr);
}

TEST(Collision, BoxStepsThroughAnOpeningThatFits)
{
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    const veVec3 mn{-16, -16, 0}, mx{16, 16, 64};
    int hit = 0;
    Sweep(s.w, {100, 64, 8}, {330, 64, 8}, mn, mx, &hit);
    EXPECT_EQ(hit, 0) << "32 wide through 64";

    const veSweepResult r = Sweep(s.w, {100, 172, 8}, {330, 172, 8}, mn, mx, &hit);
    ASSERT_EQ(hit, 1) << "32 wide through 24";
    EXPECT_EQ(r.model, &s.w->bsp->bspModels[0]);
    // The box's leading side is 16 ahead of its position and a sweep stops 0.1 short of the
    // surface: 240 - 16 - 0.1 = 223.9. The fraction follows from that stopped position, 123.9 /
    // 230, and not from the wall itself.
    EXPECT_NEAR(r.impact.x, 240 - 16 - 0.1f, 1e-3);
    EXPECT_FLOAT_EQ(r.normal.x, -1);
    EXPECT_NEAR(r.fraction, (240 - 16 - 0.1f - 100) / 230, 1e-4);

    // Too tall for the wide opening: stops under its lintel.
    const veSweepResult tall = Sweep(s.w, {100, 64, 8}, {330, 64, 8}, mn, veVec3{16, 16, 100}, &hit);
    ASSERT_EQ(hit, 1);
    // The box top is at 8 + 100 = 108, above the lintel at 96, while the 64 high box passes with
    // its top at 72. It stops at the same x as against the wall, since the lintel starts at the
    // same face.
    EXPECT_NEAR(tall.impact.x, 223.9f, 1e-3);

    // A box resting on the floor slides along it.
    Sweep(s.w, {64, 200, 0}, {200, 200, 0}, mn, mx, &hit);
    EXPECT_EQ(hit, 0);
    // Dropping onto the floor stops 0.1 above it.
    const veSweepResult drop = Sweep(s.w, {64, 200, 50}, {64, 200, -50}, mn, mx, &hit);
    ASSERT_EQ(hit, 1);
    // The box's minimum z is 0, so its position is its underside and the impact height is the gap
    // itself.
    EXPECT_NEAR(drop.impact.z, 0.1f, 1e-3);
    EXPECT_FLOAT_EQ(drop.normal.z, 1);
}

TEST(Collision, NothingPassesAClosedDoor)
{
    Scene s(Scene_DoorRooms());
    ASSERT_NE(s.w, nullptr);
    // Model 0 is the world and model 1 the door. A hit names the model, which is how these tests
    // tell a blocked doorway from a hit on the walls.
    veBspModel* door = &s.w->bsp->bspModels[1];
    const veVec3 a{128, 128, 40}, b{400, 128, 40};
    Trace t = Segment(s.w, a, b);
    ASSERT_EQ(t.hit, 1);
    EXPECT_EQ(t.model, door);
    EXPECT_NEAR(t.impact.x, 264, 1e-3);
    EXPECT_FLOAT_EQ(t.plane.normal.x, -1);
    int hit = 0;
    const veSweepResult r = Sweep(s.w, a, b, {-8, -8, -8}, {8, 8, 8}, &hit);
    ASSERT_EQ(hit, 1);
    EXPECT_EQ(r.model, door);
    EXPECT_NEAR(r.impact.x, 264 - 8 - 0.1f, 1e-3);
    // Without veQuery_Models the door is left out and the same segment passes, so the world's own
    // tree is open in the doorway.
    EXPECT_EQ(Segment(s.w, a, b, kSolid, 0).hit, 0) << "models not asked for";
    veVec3 impact{};
    EXPECT_EQ(veCollision_RayHitsModels(s.w, &a, &b, &impact, nullptr, nullptr), 1);
    EXPECT_NEAR(impact.x, 264, 1e-3);

    // Opened (lifted out of the doorway), everything passes.
    veXform up;
    veXform_SetTranslation(&up, 0, 0, 200);
    // Placing a model replaces its old placement and does not add to it: the 50 given further down
    // means 50 above rest, not 250. Traces see the new placement straight away, with no rebuild of
    // the level.
    veWorld_PlaceModel(door, &up);
    EXPECT_EQ(Segment(s.w, a, b).hit, 0);
    Sweep(s.w, a, b, {-8, -8, -8}, {8, 8, 8}, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(veCollision_RayHitsModels(s.w, &a, &b, &impact, nullptr, nullptr), 0);
    // Half open: a segment below it passes, one at its height does not.
    veXform_SetTranslation(&up, 0, 0, 50);
    veWorld_PlaceModel(door, &up);
    EXPECT_EQ(Segment(s.w, {128, 128, 20}, {400, 128, 20}).hit, 0);
    // With the door raised by 50, world height 60 is height 10 in the door's own space and hits
    // it, while height 20 is -30 there and runs underneath.
    EXPECT_EQ(Segment(s.w, {128, 128, 60}, {400, 128, 60}).model, door);
}

TEST(Collision, ContentsInsideAndOutsideSolids)
{
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    // The box reaches 4 to each side and the wall starts at x = 240. At 236 its side is exactly at
    // 240, and contact alone does not count; at 237 it reaches 241 and overlaps.
    const veVec3 mn{-4, -4, -4}, mx{4, 4, 4};
    struct Case {
        const char* what;
        veVec3 at;
        int32_t contents;
    } cases[] = {
        {"open air", {100, 128, 50}, 0},
        {"inside the wall", {256, 128, 50}, kSolid},
        {"touching the wall face from the air", {236, 128, 50}, 0},
        {"overlapping the wall face", {237, 128, 50}, kSolid},
        {"in the non-solid brush", {384, 64, 32}, 0x20},
        {"outside the level", {-500, 128, 50}, kSolid},
    };
    for (const Case& c : cases) {
        veContentsResult r{};
        // No contents mask is passed: the test returns 1 for non-zero contents of any kind and
        // reports the bits found, so the 0x20 brush counts although a solid trace would pass it.
        // Space outside the level reads as solid.
        const int hit = veCollision_TestBox(s.w, &c.at, &mn, &mx, kModels, -1, nullptr, nullptr, &r);
        EXPECT_EQ(hit, c.contents != 0) << c.what;
        EXPECT_EQ(r.contents, c.contents) << c.what;
        EXPECT_EQ(r.model, c.contents ? &s.w->bsp->bspModels[0] : nullptr) << c.what;
        // Looking up a leaf through the world has to match a walk from the root node of model 0,
        // at points inside solids and outside the level too.
        EXPECT_EQ(veWorld_LeafAtPoint(s.w, &c.at), veCollision_LeafAtPoint(s.w, s.w->bsp->models[0].rootNode, &c.at));
    }
}

TEST(Collision, ContentsMasks)
{
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    const veVec3 a{300, 64, 32}, b{600, 64, 32};
    const Trace water = Segment(s.w, a, b, 0x20);
    ASSERT_EQ(water.hit, 1);
    EXPECT_NEAR(water.impact.x, 352, 1e-3);
    // The same segment with the solid mask goes through the 0x20 brush that starts at 352 and ends
    // at the wall at 512.
    const Trace solid = Segment(s.w, a, b, kSolid);
    ASSERT_EQ(solid.hit, 1);
    EXPECT_NEAR(solid.impact.x, 512, 1e-3);
    // Nothing on the way carries this bit, so even the wall at 512 does not stop the segment.
    EXPECT_EQ(Segment(s.w, a, b, 0x40).hit, 0);
    int hit = 0;
    veSweepResult r{};
    const veVec3 mn{-4, -4, -4}, mx{4, 4, 4};
    const veSweepRequest q{&mn, &mx, &a, &b, 0x20, kModels, -1, nullptr, &r, nullptr};
    hit = veCollision_Sweep(s.w, &q);
    ASSERT_EQ(hit, 1);
    EXPECT_NEAR(r.impact.x, 352 - 4 - 0.1f, 1e-3);
}

// ---- Actors and the filter ----

int gAcceptCalls = 0;
// A filter returns non-zero to accept a candidate and zero to let the trace go on past it. The
// actor is null when the candidate is a piece of the world, so this one refuses actors alone, and
// it counts its calls.
int RejectActors(veBspModel*, veActor* actor, void*) { return ++gAcceptCalls, actor == nullptr; }
// Refuses the one model handed over through the user pointer. Actors come with a null model, so
// they are still accepted.
int RejectWorld(veBspModel* model, veActor*, void* user) { return model != static_cast<veBspModel*>(user); }

TEST(Collision, ActorsUserMasksAndAcceptCallback)
{
    // The actor outlives the world, which drops its reference when freed.
    worldtest::StandInActor actor;
    actor.box = {{140, 112, 0}, {160, 144, 80}};
    Scene s(Scene_Openings());
    ASSERT_NE(s.w, nullptr);
    veActor* a = worldtest::AsActor(&actor);
    // The actor carries user mask 0x2, and a query sees it only if its own user mask shares a bit.
    // The default -1 does; the 0x1 used below does not, so that trace goes on to the wall.
    ASSERT_EQ(veWorld_AttachActor(a, s.w, veRender_MainView | veRender_Solid, 0x2), 1);
    const veVec3 from{100, 128, 50}, to{400, 128, 50};
    const int32_t both = veQuery_Models | veQuery_Actors;

    Trace t = Segment(s.w, from, to, kSolid, both);
    ASSERT_EQ(t.hit, 1);
    EXPECT_EQ(t.actor, a);
    EXPECT_EQ(t.model, nullptr);
    // The box starts at x = 140 and traces see it 1 unit larger, so the hit is at 139 and not on
    // the box itself.
    EXPECT_NEAR(t.impact.x, 139, 1e-3) << "the actor's box grown by 1";
    EXPECT_FLOAT_EQ(t.plane.normal.x, -1);
    EXPECT_EQ(t.plane.type, kPlaneType_Made);

    EXPECT_EQ(Segment(s.w, from, to, kSolid, both, nullptr, 0x1).model, &s.w->bsp->bspModels[0]) << "user mask";
    gAcceptCalls = 0;
    EXPECT_EQ(Segment(s.w, from, to, kSolid, both, RejectActors).actor, nullptr);
    // More than one call shows that the trace asks again after a refusal instead of ending at the
    // refused actor.
    EXPECT_GT(gAcceptCalls, 1);
    EXPECT_EQ(Segment(s.w, from, to, kSolid, both, RejectWorld, -1, &s.w->bsp->bspModels[0]).actor, a)
        << "the world left out, the actor still stops it";
    EXPECT_EQ(Segment(s.w, from, to, kSolid, veQuery_Models, RejectWorld, -1, &s.w->bsp->bspModels[0]).hit, 0);

    int hit = 0;
    const veSweepResult r = Sweep(s.w, from, to, {-10, -10, -10}, {10, 10, 10}, &hit, both);
    ASSERT_EQ(hit, 1);
    EXPECT_EQ(r.actor, a);
    // The sweep stops at 140 - 1 - 10 = 129. The 1 unit growth already keeps the box off the
    // actor, and the 0.1 gap used at world surfaces is not added.
    EXPECT_NEAR(r.impact.x, 129, 1e-3);

    // Within 1 unit of the tested box counts; not solid does not.
    const veVec3 mn{-4, -4, -4}, mx{4, 4, 4};
    // The tested box reaches 135.5 + 4 = 139.5, inside the actor's grown side at 139. The far one
    // below reaches 138 and misses.
    const veVec3 near{135.5f, 128, 40};
    veContentsResult c{};
    EXPECT_EQ(veCollision_TestBox(s.w, &near, &mn, &mx, veQuery_Actors, -1, nullptr, nullptr, &c), 1);
    EXPECT_EQ(c.actor, a);
    const veVec3 far{134, 128, 40};
    EXPECT_EQ(veCollision_TestBox(s.w, &far, &mn, &mx, veQuery_Actors, -1, nullptr, nullptr, &c), 0);
    // The result is reused from the hit above, so a null here means that the miss cleared the
    // actor.
    EXPECT_EQ(c.actor, nullptr);
    // Dropping veRender_Solid takes the actor out of solid queries although it stays attached; the
    // trace then goes on past it.
    veWorld_ChangeActorFlags(a, s.w, veRender_MainView);
    EXPECT_EQ(Segment(s.w, from, to, kSolid, both).actor, nullptr);
}

TEST(Collision, FirstModelFlagReportsOnlyTheWorld)
{
    Scene s(Scene_DoorRooms());
    ASSERT_NE(s.w, nullptr);
    const veVec3 inDoor{272, 128, 40}, mn{-2, -2, -2}, mx{2, 2, 2};
    veContentsResult r{};
    ASSERT_EQ(veCollision_TestBox(s.w, &inDoor, &mn, &mx, kModels, -1, nullptr, nullptr, &r), 1);
    EXPECT_EQ(r.model, &s.w->bsp->bspModels[1]);
    // With veQuery_FirstModel the test stops after model 0. The box lies wholly in the doorway,
    // open in the world itself, so nothing is found.
    EXPECT_EQ(veCollision_TestBox(s.w, &inDoor, &mn, &mx, kModels | veQuery_FirstModel, -1, nullptr, nullptr, &r), 0);
}

TEST(Collision, DoorMoveCarriesOrStops)
{
    Scene s(Scene_DoorRooms());
    ASSERT_NE(s.w, nullptr);
    veBspModel* door = &s.w->bsp->bspModels[1];
    const veVec3 mn{-8, -8, -8}, mx{8, 8, 8};

    // Sliding along x in the first room, the door pushes a box ahead of it.
    veXform now, next;
    veXform_SetTranslation(&now, -100, 0, 0);
    veXform_SetTranslation(&next, -90, 0, 0);
    // The move test reads the door's present placement from the door and takes just the next one
    // as an argument, so the door has to be placed first.
    veWorld_PlaceModel(door, &now);
    const veVec3 ahead{190, 128, 40};
    veVec3 out{};
    EXPECT_EQ(veCollision_ModelMoveTest(door, &next, s.w, &mn, &mx, &ahead, &out), 1);
    // A result of 1 lets the door move and gives the position the box has to take. The box is
    // pushed from 190 to 198.2, which puts its near side at 190.2, a little ahead of the door.
    EXPECT_NEAR(out.x, 198.2f, 1e-3);
    EXPECT_FLOAT_EQ(out.y, 128);
    // This box is out of the door's way, so the move is allowed and the position comes back
    // unchanged.
    const veVec3 clear{100, 128, 40};
    EXPECT_EQ(veCollision_ModelMoveTest(door, &next, s.w, &mn, &mx, &clear, &out), 1);
    EXPECT_FLOAT_EQ(out.x, 100);

    // Closing along y onto a box in the doorway would push it into the wall.
    veXform open, shut;
    veXform_SetTranslation(&open, 0, -64, 0);
    veXform_SetIdentity(&shut);
    veWorld_PlaceModel(door, &open);
    const veVec3 inDoorway{272, 128, 40};
    // A result of 0 means the door must stop. The output still held x = 100 from the call before,
    // so the checks below show that the box's own position is written in this case too.
    EXPECT_EQ(veCollision_ModelMoveTest(door, &shut, s.w, &mn, &mx, &inDoorway, &out), 0);
    EXPECT_FLOAT_EQ(out.x, inDoorway.x);
    EXPECT_FLOAT_EQ(out.y, inDoorway.y);
}

TEST(Collision, PlaneHelpers)
{
    const veVec3 a{0, 0, 5}, b{1, 0, 5}, c{0, 1, 5};
    veVbspPlane p{};
    vePlane_FromPoints(&a, &b, &c, &p);
    // The normal follows the order of the points: a to b is +x, a to c is +y, and their cross
    // product is +z. Swapping b and c would turn the plane over.
    EXPECT_FLOAT_EQ(p.normal.z, 1);
    EXPECT_FLOAT_EQ(p.distance, 5);
    EXPECT_EQ(p.type, kPlaneType_Made);
    const veVbspPlane x{{1, 0, 0}, 10, 0};
    const veVec3 lo{0, 0, 0}, hi{9, 1, 1}, touch{10, 1, 1}, past{11, 0, 0}, far{12, 1, 1};
    // The answer is made of two bits, 1 for the front and 2 for the back. A box up to 9 is behind
    // x = 10 and one from 11 is in front, while one that just touches 10 counts as both, 3.
    EXPECT_EQ(veCollision_ClassifyBox(&x, &lo, &hi), 2);
    EXPECT_EQ(veCollision_ClassifyBox(&x, &lo, &touch), 3);
    EXPECT_EQ(veCollision_ClassifyBox(&x, &past, &far), 1);
    // Type 6 marks a plane that is not along an axis, so the corners have to be measured against
    // the normal. The nearest corner here gives 0.6 * 11 = 6.6, in front of 0.
    const veVbspPlane slanted{{0.6f, 0.8f, 0}, 0, 6};
    EXPECT_EQ(veCollision_ClassifyBox(&slanted, &past, &far), 1);
}

} // namespace

namespace {

// True if the point lies strictly inside the brush grown by margin on all six sides; a point
// exactly on the grown surface is outside.
bool Inside(const LevelBrush& b, const veVec3& p, float margin)
{
    return p.x > b.min.x - margin && p.x < b.max.x + margin && p.y > b.min.y - margin && p.y < b.max.y + margin &&
           p.z > b.min.z - margin && p.z < b.max.z + margin;
}

// Segments and box sweeps through a grid of boxes agree with a ray/box test
// over every brush (starts kept clear of the brushes).
TEST(Collision, AgreesWithBruteForceOverAGrid)
{
    const LevelDesc desc = Level_GridDesc(4, 4, 3);
    Scene s(desc);
    ASSERT_NE(s.w, nullptr);
    // A fixed seed draws the same moves in every run, so the index printed on a failure is enough
    // to find the move again.
    uint32_t seed = 99;
    auto next = [&seed](float lo, float hi) {
        // The unsigned product wraps by definition. The upper 24 bits are kept, as many as a float
        // holds exactly, and dividing by 2^24 gives a value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    const veVec3 mn{-6, -6, -6}, mx{6, 6, 6};
    int checked = 0, hits = 0;
    for (int i = 0; i < 400; ++i) {
        // Braced initialisers are evaluated left to right, so the draws go to x, y and z in a
        // fixed order. As plain function arguments their order would be open and the moves could
        // differ between builds.
        const veVec3 a{next(10, 374), next(10, 374), next(10, 310)};
        const veVec3 b{a.x + next(-200, 200), a.y + next(-200, 200), a.z + next(-200, 200)};
        bool clear = true;
        // A margin of 7 covers the box's reach of 6 plus the 0.5 by which brushes are grown later,
        // so no start touches a brush in either form.
        for (const LevelBrush& br : desc.brushes)
            clear = clear && !Inside(br, a, 7);
        if (!clear)
            continue;
        ++checked;
        for (const bool box : {false, true}) {
            // Nearest hit with every brush grown by a margin (negative: shrunk).
            auto nearest = [&](float margin) {
                // Stands for no hit, since a hit within the move has a fraction of at most 1.
                float best = 2;
                for (const LevelBrush& br : desc.brushes) {
                    // Sweeping a box against a brush equals casting a ray from its position
                    // against the brush grown by the box, so the box maximum comes off the brush
                    // minimum and the box minimum off the brush maximum. A side at 100 with margin
                    // 0.5 moves to 100 - 6 - 0.5 = 93.5.
                    const veVec3 lo = box ? mx : veVec3{0, 0, 0};
                    const veVec3 hi = box ? mn : veVec3{0, 0, 0};
                    const veExtBox e{{br.min.x - lo.x - margin, br.min.y - lo.y - margin, br.min.z - lo.z - margin},
                                     {br.max.x - hi.x + margin, br.max.y - hi.y + margin, br.max.z - hi.z + margin}};
                    float f = 0;
                    if (veExtBox_RayCollision(&e, &a, &b, &f, nullptr) && f < best)
                        best = f;
                }
                return best;
            };
            // A sweep stops 0.1 short of a side along its normal, so it may
            // miss what it only grazes.
            const float margin = box ? 0.5f : 0.01f;
            // The two answers bracket the true one. A reported hit needs the grown brushes to be
            // hit, and a reported miss needs the shrunk ones to be missed; near an edge, between
            // the two, either result is accepted.
            const float grown = nearest(margin), shrunk = nearest(-margin);
            int hit = 0;
            veVec3 at{};
            if (box) {
                at = Sweep(s.w, a, b, mn, mx, &hit).impact;
            } else {
                const Trace t = Segment(s.w, a, b);
                hit = t.hit;
                at = t.impact;
            }
            if (hit) {
                EXPECT_LE(grown, 1) << i << (box ? " box" : " segment");
            } else {
                EXPECT_GT(shrunk, 1) << i << (box ? " box" : " segment");
            }
            if (!hit)
                continue;
            ++hits;
            const float length = veVec3_DistanceBetween(&a, &b);
            const float got = veVec3_DistanceBetween(&a, &at);
            EXPECT_GE(got, grown * length - 0.01f) << i;
            // The upper bound exists only if the shrunk brushes are hit as well. A hit that merely
            // grazes a brush has just the lower bound above.
            if (shrunk <= 1) {
                EXPECT_LE(got, shrunk * length + 0.01f) << i;
            }
        }
    }
    // Guards the test itself: if the level changed so that most starts were skipped or most moves
    // missed, the loop would pass without having compared much.
    EXPECT_GT(checked, 100);
    EXPECT_GT(hits, 50);
}

// A world made by hand, for trees no written level has: plane tables that
// are missing or short, and planes that are not axial.
struct HandWorld {
    veWorld w{};
    std::unique_ptr<veBspData> b = std::make_unique<veBspData>();
    veVbspModel model{};
    std::vector<veVbspNode> nodes;
    std::vector<veVbspLeaf> leaves;
    std::vector<veVbspLeafSide> sides;
    std::vector<veVbspPlane> planes;
    // What veCollision_BuildTree returned: 0 means that it refused the tables.
    int built = 0;

    // The body runs before the members are destroyed, so the level data is still there when its
    // tree is freed.
    ~HandWorld() { veCollision_FreeTree(b.get()); }

    // Points the level's tables at the vectors and builds the walks' copy of
    // them; call after filling them.
    veWorld* Finish()
    {
        *b = veBspData{};
        b->models = &model;
        b->modelCount = 1;
        // An empty vector may still return a non-null data pointer, so a missing table is made
        // null explicitly, here and for the tables below.
        b->nodes = nodes.empty() ? nullptr : nodes.data();
        b->nodeCount = int32_t(nodes.size());
        b->leaves = leaves.empty() ? nullptr : leaves.data();
        b->leafCount = int32_t(leaves.size());
        b->leafSides = sides.empty() ? nullptr : sides.data();
        b->leafSideCount = int32_t(sides.size());
        b->planes = planes.empty() ? nullptr : planes.data();
        b->planeCount = int32_t(planes.size());
        veXform_SetIdentity(&b->bspModels[0].transform);
        w.bsp = b.get();
        // Comes last because the walks use a copy of the tables made here; later changes to the
        // vectors would not reach it.
        built = veCollision_BuildTree(b.get());
        return &w;
    }
};

// A square pillar turned 30 degrees about z, from z 0 to 100, centred on
// (200, 200): four planes at an angle and two axial ones, each a node whose
// back holds the rest, the last back the solid leaf with all six as sides.
veWorld* TurnedPillar(HandWorld& h)
{
    const float c = std::cos(0.5235988f), sn = std::sin(0.5235988f);
    const veVec3 normals[4] = {{c, sn, 0}, {-sn, c, 0}, {-c, -sn, 0}, {sn, -c, 0}};
    // A side lies where dot(n, p) = dot(n, centre) + 40, so the pillar is 80 across. For the first
    // normal that is 0.866 * 200 + 0.5 * 200 + 40, about 313.2.
    for (const veVec3& n : normals)
        h.planes.push_back({n, n.x * 200 + n.y * 200 + 40, 6});
    h.planes.push_back({{0, 0, 1}, 100, 2});
    h.planes.push_back({{0, 0, -1}, 0, 6});
    const int count = int(h.planes.size());
    for (int i = 0; i < count; ++i) {
        veVbspNode n{};
        n.plane = i;
        n.children[0] = -1 - i;                            // in front of the side: open
        // A negative child is a leaf, stored as -1 - index. The six open leaves take 0 to 5, so
        // the last node's back is -1 - 6 = -7, the solid leaf at index 6. This holds only while
        // one open leaf is added per node and the solid one after the loop.
        n.children[1] = i + 1 < count ? i + 1 : -1 - count; // behind: the rest
        h.nodes.push_back(n);
        veVbspLeaf open{};
        h.leaves.push_back(open);
        h.sides.push_back({i, 0});
    }
    veVbspLeaf solid{};
    solid.contents = kSolid;
    solid.firstLeafSide = 0;
    solid.leafSideCount = count;
    h.leaves.push_back(solid);
    return h.Finish();
}

// Compares with == on purpose, since the two sweeps must agree to the bit. On a miss just the hit
// flag, model and actor are compared, because the remaining values describe a hit.
bool SameSweep(int hitA, const veSweepResult& a, int hitB, const veSweepResult& b)
{
    if (hitA != hitB || a.model != b.model || a.actor != b.actor)
        return false;
    return !hitA || (a.fraction == b.fraction && a.impact.x == b.impact.x && a.impact.y == b.impact.y &&
                     a.impact.z == b.impact.z && a.normal.x == b.normal.x && a.normal.y == b.normal.y &&
                     a.normal.z == b.normal.z && a.distance == b.distance);
}

// The sweep that follows the move gives what the walk over every leaf the
// move's bounds touch gives, hit for hit and bit for bit: starts in free
// space and inside solids, boxes of every shape (flat, a point, lopsided),
// moves along an axis and of no length, the world grid, a door turned and
// moved, and planes at an angle.
TEST(Collision, PathSweepMatchesTheWholeMoveWalk)
{
    Scene grid(Level_GridDesc(4, 4, 3));
    Scene doors(Scene_DoorRooms());
    HandWorld hand;
    veWorld* pillar = TurnedPillar(hand);
    ASSERT_TRUE(grid.w && doors.w);
    veXform turned;
    // A turned and shifted door makes its planes slanted in world space, so the sweeps also go
    // through a model whose own space differs from the world's.
    veXform_SetZRotation(&turned, 0.3f);
    veXform_Translate(&turned, 5, -20, 10);
    veWorld_PlaceModel(&doors.w->bsp->bspModels[1], &turned);

    uint32_t seed = 4242;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    struct World {
        veWorld* w;
        veVec3 lo, hi;
    };
    // The ranges reach past the level on each side, so some starts lie outside it, which counts as
    // solid, and the blocked-at-start case comes up often.
    const World worlds[] = {{grid.w, {-20, -20, -20}, {400, 400, 330}},
                            {doors.w, {-20, -20, -20}, {560, 300, 140}},
                            {pillar, {100, 100, -40}, {300, 300, 140}}};
    int hits = 0, startsInside = 0, misses = 0;
    for (const World& wd : worlds) {
        for (int i = 0; i < 1500; ++i) {
            const veVec3 a{next(wd.lo.x, wd.hi.x), next(wd.lo.y, wd.hi.y), next(wd.lo.z, wd.hi.z)};
            veVec3 d{next(-250, 250), next(-250, 250), next(-250, 250)};
            // Cases 0 to 2 replace the random move; 3 to 5 keep it. The shape changes below go by
            // 7, 11 and 13, which share no factor with 6, so shapes and kinds of move meet in all
            // combinations over the 1500 rounds.
            switch (i % 6) {
            case 0: d = veVec3{d.x, 0, 0}; break;       // along an axis
            case 1: d = veVec3{0, 0, 0}; break;         // no length
            case 2: d = veVec3{d.x * 4, d.y * 4, d.z}; break;
            default: break;
            }
            const veVec3 b{a.x + d.x, a.y + d.y, a.z + d.z};
            veVec3 mn{-next(0, 24), -next(0, 24), -next(0, 40)}, mx{next(0, 24), next(0, 24), next(0, 40)};
            if (i % 7 == 0)
                mn.z = mx.z = 0;                        // flat
            if (i % 11 == 0)
                mn = mx = veVec3{0, 0, 0};              // a point
            if (i % 13 == 0)
                mn = veVec3{2, 3, 4};                   // lopsided: wholly off the position
            // The fixed minimum can end up above the random maximum, which would be an inverted
            // box. In round 143, a multiple of both 11 and 13, the maximum is 0 and the minimum
            // (2, 3, 4), so the maximum becomes (10, 11, 12).
            if (mn.x > mx.x || mn.y > mx.y || mn.z > mx.z)
                mx = veVec3{mn.x + 8, mn.y + 8, mn.z + 8};
            // Two separate results, so a value one sweep fails to write cannot be covered by what
            // the other left behind.
            veSweepResult r1{}, r2{};
            const veSweepRequest q1{&mn, &mx, &a, &b, kSolid, kModels, -1, nullptr, &r1, nullptr};
            const veSweepRequest q2{&mn, &mx, &a, &b, kSolid, kModels, -1, nullptr, &r2, nullptr};
            const int h1 = veCollision_Sweep(wd.w, &q1);
            const int h2 = veCollision_SweepEveryLeaf(wd.w, &q2);
            ASSERT_TRUE(SameSweep(h1, r1, h2, r2))
                << "sweep " << i << " from " << a.x << "," << a.y << "," << a.z << " to " << b.x << "," << b.y << ","
                << b.z << ": " << h1 << " at " << r1.fraction << " against " << h2 << " at " << r2.fraction;
            hits += h1;
            misses += !h1;
            // A hit at fraction 0 is counted as a start inside a solid. The three totals below
            // make sure that the 4500 sweeps keep covering hits, misses and blocked starts.
            startsInside += h1 && r1.fraction == 0;
        }
    }
    EXPECT_GT(hits, 1500);
    EXPECT_GT(misses, 500);
    EXPECT_GT(startsInside, 300);
}

// A box that starts inside a solid is blocked where it stands, whichever way
// it moves, partly inside or wholly.
TEST(Collision, SweepStartingInsideASolidIsBlockedAtItsStart)
{
    const LevelDesc desc = Level_GridDesc(2, 2, 2);
    Scene s(desc);
    ASSERT_NE(s.w, nullptr);
    // A box of the grid, the start off its middle so that it lies on none
    // of the level's planes.
    const LevelBrush& brush = desc.brushes.back();
    // The three offsets differ and are not whole numbers, which keeps the start off planes that
    // the tree may have placed at regular positions.
    const veVec3 centre{brush.min.x + 13.5f, brush.min.y + 11.25f, brush.min.z + 17.75f};
    struct Case {
        const char* what;
        veVec3 start, move, mn, mx;
    };
    // In the third case the position is 2 outside the brush but the box reaches 8, so 6 units of
    // it are inside. Moving away does not free it: an overlap at the start blocks in any
    // direction.
    const Case cases[] = {
        {"wholly inside, moving out", centre, {0, 0, 200}, {-4, -4, -4}, {4, 4, 4}},
        {"wholly inside, moving across", centre, {150, 0, 0}, {-4, -4, -4}, {4, 4, 4}},
        {"partly inside, moving away", {brush.min.x - 2, centre.y, centre.z}, {-40, 0, 0}, {-8, -8, -8}, {8, 8, 8}},
        {"a point inside", centre, {0, -30, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const veVec3 end{c.start.x + c.move.x, c.start.y + c.move.y, c.start.z + c.move.z};
        int hit = 0;
        const veSweepResult r = Sweep(s.w, c.start, end, c.mn, c.mx, &hit);
        ASSERT_EQ(hit, 1) << c.what;
        EXPECT_EQ(r.model, &s.w->bsp->bspModels[0]) << c.what;
        // Exactly 0, with the impact at the start itself: the 0.1 gap is not applied here, as it
        // would move the box backwards.
        EXPECT_EQ(r.fraction, 0) << c.what;
        EXPECT_NEAR(veVec3_DistanceBetween(&r.impact, &c.start), 0, 1e-4) << c.what;
    }
}

// A node 0 with no plane table (a level without planes), or with an index
// past its end, is no tree to walk: the walks' copy of the tables is
// refused, and nothing is read through it.
TEST(Collision, WalksFromANodeWithoutItsPlaneFindNothing)
{
    for (const int planeCount : {0, 1}) {
        SCOPED_TRACE(planeCount);
        HandWorld h;
        veVbspNode n{};
        // With no table index 0 is already out of range; with a table of one plane, index 3 is
        // past its end.
        n.plane = planeCount == 0 ? 0 : 3;
        // Both children are -1, leaf 0, which is solid. A walk that got past the node would
        // therefore report a hit on either side, so the zeros below show that none did.
        n.children[0] = -1;
        n.children[1] = -1;
        h.nodes.push_back(n);
        veVbspLeaf solid{};
        solid.contents = kSolid;
        h.leaves.push_back(solid);
        if (planeCount)
            h.planes.push_back({{1, 0, 0}, 0, 0});
        veWorld* w = h.Finish();
        EXPECT_EQ(h.built, 0);
        const veVec3 p{1, 2, 3}, q{50, 2, 3}, mn{-1, -1, -1}, mx{1, 1, 1};
        // -1 stands for no leaf, as leaf indices start at 0.
        EXPECT_EQ(veCollision_LeafAtPoint(w, 0, &p), -1);
        EXPECT_EQ(veCollision_SegmentBlocked(w, 0, &p, &q, kSolid), 0);
        EXPECT_EQ(Segment(w, p, q).hit, 0);
        int hit = 1;
        Sweep(w, p, q, mn, mx, &hit);
        EXPECT_EQ(hit, 0);
        veSweepResult r{};
        // Both sweeps are asked, as each walks the tree in its own way and has to cope with the
        // refused tables by itself.
        const veSweepRequest every{&mn, &mx, &p, &q, kSolid, kModels, -1, nullptr, &r, nullptr};
        EXPECT_EQ(veCollision_SweepEveryLeaf(w, &every), 0);
        veContentsResult c{};
        EXPECT_EQ(veCollision_TestBox(w, &p, &mn, &mx, kModels, -1, nullptr, nullptr, &c), 0);
        EXPECT_EQ(veCollision_RayHitsModels(w, &p, &q, nullptr, nullptr, nullptr), 0);
    }
}

} // namespace
