// The world object: building, references, models, sky, actors, fog lights
// and its entries of the module table.
#include "WorldTestSupport.h"

#include "Engine/Engine.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/Fog.h"
#include "World/Surface.h"
#include "datakit/LevelScenes.h"
#include "World/WorldRecord.h"

#include <cmath>

using namespace datakit;
using worldtest::AsActor;
using worldtest::Build;
using worldtest::BuildEmpty;
using worldtest::FreeWorld;
using worldtest::StandInActor;

namespace {

void ExpectBox(const veExtBox& b, veVec3 mn, veVec3 mx)
{
    EXPECT_FLOAT_EQ(b.Min.x, mn.x);
    EXPECT_FLOAT_EQ(b.Min.y, mn.y);
    EXPECT_FLOAT_EQ(b.Min.z, mn.z);
    EXPECT_FLOAT_EQ(b.Max.x, mx.x);
    EXPECT_FLOAT_EQ(b.Max.y, mx.y);
    EXPECT_FLOAT_EQ(b.Max.z, mx.z);
}

// BuildEmpty hands the build a null level, and the result must still be a usable world: one leaf
// with contents 0, a model record with root -1 and no faces.
TEST(WorldBuild, EmptyBoxWithoutFile)
{
    veWorld* w = BuildEmpty();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->references, 1);
    EXPECT_EQ(w->cameraLeaf, -1);
    EXPECT_EQ(w->bitmapsDirty, 1);
    ASSERT_NE(w->bsp, nullptr);
    EXPECT_EQ(w->bsp->leafCount, 1);
    EXPECT_EQ(w->bsp->leaves[0].contents, 0);
    EXPECT_EQ(w->bsp->faceCount, 0);
    EXPECT_EQ(w->bsp->models[0].rootNode, -1);
    EXPECT_FLOAT_EQ(w->bsp->models[0].boxMax.x, 1000);
    for (int t : w->sky.textures)
        EXPECT_EQ(t, -1);
    const veVec3 origin{0, 0, 0};
    EXPECT_EQ(veWorld_LeafAtPoint(w, &origin), 0);

    // Both ends lie inside the box, which reaches to 1000 in x, so the segment from -500 to 500
    // must meet nothing. The box test at the first end, with 8 to each side, must find no contents
    // either.
    const veVec3 a{-500, 0, 0}, b{500, 10, 3};
    const veVec3 mn{-8, -8, -8}, mx{8, 8, 8};
    EXPECT_EQ(veCollision_TraceSegment(w, &a, &b, -1, 0x6, nullptr, nullptr, nullptr, nullptr, nullptr, -1, nullptr, nullptr), 0);
    veContentsResult r{};
    EXPECT_EQ(veCollision_TestBox(w, &a, &mn, &mx, 0x6, -1, nullptr, nullptr, &r), 0);
    EXPECT_EQ(r.contents, 0);
    FreeWorld(w);
}

TEST(WorldBuild, ReferencesAndTheWorldsEntries)
{
    veModuleTable t{};
    // The order matters here: the world fills its part first and leaves RenderView null, then the
    // renderer adds its own. The engine check passes with both parts in the table.
    veWorld_FillModuleTable(&t);
    EXPECT_EQ(t.world.RenderView, nullptr) << "left to the renderer";
    veRender_FillModuleTable(&t);
    EXPECT_EQ(veModules_CheckEngine(&t), 1) << "the world and the renderer fill all the engine requires of them";
    veWorld* w = BuildEmpty();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(t.world.Free, &veWorld_Free);
    EXPECT_EQ(t.world.GetBitmapList(w), w->bitmapList);
    EXPECT_EQ(t.world.BitmapsDirty(w), &w->bitmapsDirty);
    // A second reference makes two, so the free that follows takes the count back to 1 and keeps
    // the world alive. It goes through a copy of the pointer because a real free sets its argument
    // to null, as FreeWorld expects, and w is still needed.
    t.world.AddReference(w);
    veWorld* held = w;
    veWorld_Free(&held);
    EXPECT_EQ(held, w) << "a registered world is only dropped";
    EXPECT_EQ(w->references, 1);
    FreeWorld(w);
}

TEST(WorldBuild, DoorRoomsModelsAndPlacement)
{
    veWorld* w = Build(Scene_DoorRooms());
    ASSERT_NE(w, nullptr);
    veBspData* b = w->bsp;
    ASSERT_EQ(b->modelCount, 2);
    // The door is model 1, after model 0. Its current box is the initial one widened by 1 on each
    // side: 264 to 280 in x becomes 263 to 281. The centre is the middle of the initial box, so y
    // is (96 + 160) / 2 = 128.
    veBspModel* door = &b->bspModels[1];
    EXPECT_EQ(door->index, 1);
    EXPECT_EQ(door->record, &b->models[1]);
    EXPECT_EQ(door->renderFlags, 3);
    EXPECT_EQ(door->stateFlags, 1);
    EXPECT_EQ(door->visibleRenderFrame, -1);
    ExpectBox(door->initialBox, {264, 96, 0}, {280, 160, 96});
    ExpectBox(door->currentBox, {263, 95, -1}, {281, 161, 97});
    EXPECT_FLOAT_EQ(door->origin.x, 264);
    EXPECT_FLOAT_EQ(door->centre.y, 128);
    EXPECT_NE(veWorld_GetModelMotion(w, door), nullptr);
    EXPECT_EQ(veWorld_NextModel(w, nullptr), &b->bspModels[0]);
    EXPECT_EQ(veWorld_NextModel(w, &b->bspModels[0]), door);
    EXPECT_EQ(veWorld_NextModel(w, door), nullptr);

    veXform up;
    veXform_SetTranslation(&up, 0, 0, 200);
    // The build has already set this bit, so it is cleared first; otherwise the check below would
    // pass even if placing the model did not set it.
    door->stateFlags = 0;
    EXPECT_EQ(veWorld_PlaceModel(door, &up), 1);
    EXPECT_EQ(door->stateFlags & 1, 1);
    ExpectBox(door->currentBox, {263, 95, 199}, {281, 161, 297});
    veXform copy;
    veWorld_CopyModelTransform(&copy, door);
    EXPECT_FLOAT_EQ(copy.TZ, 200);

    // A quarter turn about z swaps the x and y extents (16 and 64).
    veXform turn;
    veXform_SetZRotation(&turn, 3.14159265f / 2);
    veWorld_PlaceModel(door, &turn);
    // The turn is about the model's centre (272, 128), not the world origin, and starts again from
    // the initial box: z is back at -1 to 97, with nothing left of the lift by 200.
    ExpectBox(door->currentBox, {272 - 32 - 1, 128 - 8 - 1, -1}, {272 + 32 + 1, 128 + 8 + 1, 97});
    FreeWorld(w);
}

TEST(WorldBuild, SkyBox)
{
    LevelDesc d = Level_DemoDesc();
    // An axis only 0.04 long is not taken as a direction: the build falls back to the x axis, as
    // the checks below expect.
    d.skyAxis = veVec3{0, 0, 0.04f};
    veWorld* w = Build(d);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->sky.axis.x, 1);
    EXPECT_FLOAT_EQ(w->sky.axis.z, 0);
    EXPECT_FLOAT_EQ(w->sky.speed, 2.5f);
    for (int t : w->sky.textures)
        EXPECT_EQ(t, 2);
    const veSkyFace& top = w->sky.faces[0];
    EXPECT_FLOAT_EQ(top.corners[0].x, -5000);
    EXPECT_FLOAT_EQ(top.corners[0].y, 5000);
    EXPECT_FLOAT_EQ(top.corners[2].z, -5000);
    EXPECT_FLOAT_EQ(top.u[1], 1);
    EXPECT_FLOAT_EQ(top.v[1], 0);
    EXPECT_FLOAT_EQ(top.v[3], 1);
    FreeWorld(w);
}

// ---- Actors, with the actor library's entries stood in ----

TEST(WorldActors, AttachDetachAndFree)
{
    veWorld* w = BuildEmpty();
    ASSERT_NE(w, nullptr);
    StandInActor a, b;
    worldtest::ErrorTrail trail;
    EXPECT_EQ(veWorld_DetachActor(AsActor(&a), w), 0);
    EXPECT_TRUE(trail.Names("World"));

    EXPECT_EQ(veWorld_AttachActor(AsActor(&a), w, 1, 5), 1);
    // The same actor may be attached twice, with its own flags and user data each time. Each entry
    // holds a reference, so a goes from its initial 1 to 3.
    EXPECT_EQ(veWorld_AttachActor(AsActor(&a), w, 2, 6), 1);
    EXPECT_EQ(veWorld_AttachActor(AsActor(&b), w, 1, 7), 1);
    EXPECT_EQ(w->actorCount, 3);
    EXPECT_EQ(a.references, 3);
    EXPECT_EQ(veWorld_ChangeActorFlags(AsActor(&b), w, 9), 1);
    EXPECT_EQ(w->actors[2].renderFlags, 9);

    // The first entry goes; the last one moves into its place.
    EXPECT_EQ(veWorld_DetachActor(AsActor(&a), w), 1);
    // a still has its entry with user data 6 at index 1, while b has moved from index 2 to 0. The
    // list does not keep the order of attaching, and an index may name another actor after a
    // detach.
    EXPECT_EQ(w->actorCount, 2);
    EXPECT_EQ(w->actors[0].actor, AsActor(&b));
    EXPECT_EQ(w->actors[1].userData, 6);
    EXPECT_EQ(a.references, 2);

    FreeWorld(w);
    // Freeing the world gives back the remaining entries: a and b drop from 2 to the reference
    // they started with.
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 1);
    EXPECT_EQ(a.puppets, 0);
}

TEST(WorldActors, NoPuppetNoEntry)
{
    veModuleTable t = worldtest::TestModules();
    // Makes the puppet step fail. The attach must then leave nothing behind: it returns 0, adds no
    // entry and the actor's count stays at 1.
    t.actor.CreatePuppet = [](veActor*, veWorld*) { return 0; };
    const worldtest::EnginePtr engine = worldtest::NewEngine(t);
    ASSERT_NE(engine, nullptr);
    veWorld* w = BuildEmpty(engine.get());
    ASSERT_NE(w, nullptr);
    StandInActor a;
    worldtest::ErrorTrail trail;
    EXPECT_EQ(veWorld_AttachActor(AsActor(&a), w, 1, 1), 0);
    EXPECT_TRUE(trail.Names("World"));
    EXPECT_EQ(w->actorCount, 0);
    EXPECT_EQ(a.references, 1);
    FreeWorld(w);
}

// ---- What the world takes from the module table ----

TEST(WorldModules, BuildRefusesATableWithoutTheActorLibrary)
{
    using Edit = void (*)(veModuleTable&);
    // Pairs a change to the table with the text the log must then contain. A create entry without
    // its free entry is refused too, and the message then names both halves.
    const struct {
        Edit edit;
        const char* named;
    } cases[] = {
        {[](veModuleTable& t) { t.actor = veActorEntries{}; }, "actor.CreatePuppet"},
        {[](veModuleTable& t) { t.actor.GetCollisionBox = nullptr; }, "actor.GetCollisionBox"},
        {[](veModuleTable& t) { t.motion.Read = nullptr; }, "motion.Read"},
        {[](veModuleTable& t) { t.vis.FreeTables = nullptr; }, "vis.CreateTables / vis.FreeTables"},
        {[](veModuleTable& t) { t.light.FreeWorldData = nullptr; }, "light.NewWorldData / light.FreeWorldData"},
        {[](veModuleTable& t) { t.vis = veVisEntries{}; }, "vis.CreateTables"},
        {[](veModuleTable& t) { t.light.NewWorldData = nullptr; }, "light.NewWorldData"},
        {[](veModuleTable& t) { t.userPolys = veUserPolyEntries{}; }, "userPolys.PrepareWorld"},
    };
    for (const auto& c : cases) {
        veModuleTable t = worldtest::TestModules();
        c.edit(t);
        const worldtest::EnginePtr engine = worldtest::NewEngine(t);
        ASSERT_NE(engine, nullptr) << "the engine itself needs none of these: " << c.named;
        worldtest::ErrorTrail trail;
        EXPECT_EQ(BuildEmpty(engine.get()), nullptr) << c.named;
        EXPECT_TRUE(trail.Has(c.named)) << c.named;
        EXPECT_TRUE(trail.Names("World")) << c.named;
    }
    worldtest::ErrorTrail trail;
    EXPECT_EQ(BuildEmpty(nullptr), nullptr);
    EXPECT_TRUE(trail.Names("World"));
}

// Record of the steps in call order. It is global because the table holds plain function pointers,
// so the lambdas below cannot capture; it has to be cleared before each recorded run.
std::string gWorldCalls;

// Notes the step and hands back the result, so that passing 0 makes a create step fail.
int NoteWorldStep(const char* step, int result)
{
    gWorldCalls += step;
    return result;
}

TEST(WorldModules, BuildAndFreeRunTheOptionalSteps)
{
    veModuleTable t = worldtest::TestModules();
    t.light.NewWorldData = [](veWorld*) { return NoteWorldStep("light+ ", 1); };
    t.light.FreeWorldData = [](veWorld*) { NoteWorldStep("light- ", 1); };
    t.vis.CreateTables = [](veWorld*) { return NoteWorldStep("vis+ ", 1); };
    t.vis.FreeTables = [](veWorld*) { NoteWorldStep("vis- ", 1); };
    t.userPolys.PrepareWorld = [](veWorld*) { return NoteWorldStep("polys+ ", 1); };
    t.userPolys.FreeWorld = [](veWorld*) { NoteWorldStep("polys- ", 1); };
    const worldtest::EnginePtr engine = worldtest::NewEngine(t);
    ASSERT_NE(engine, nullptr);
    gWorldCalls.clear();
    veWorld* w = BuildEmpty(engine.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gWorldCalls, "light+ vis+ polys+ ");
    FreeWorld(w);
    // Freeing runs in the same order as building, light, vis, polys, and not in reverse.
    EXPECT_EQ(gWorldCalls, "light+ vis+ polys+ light- vis- polys- ");

    // A failing step frees what was made before it.
    t.vis.CreateTables = [](veWorld*) { return NoteWorldStep("vis+ ", 0); };
    const worldtest::EnginePtr failing = worldtest::NewEngine(t);
    ASSERT_NE(failing, nullptr);
    gWorldCalls.clear();
    worldtest::ErrorTrail trail;
    EXPECT_EQ(BuildEmpty(failing.get()), nullptr);
    // vis+ fails, so polys+ is never reached, yet the three free steps run, polys- included. A
    // free entry must therefore cope with a world whose create step failed or did not run.
    EXPECT_EQ(gWorldCalls, "light+ vis+ light- vis- polys- ");
    EXPECT_TRUE(trail.Names("World"));
}

// ---- Fog lights ----

TEST(WorldFog, FogLightEntitiesBecomeVolumes)
{
    veWorld* w = Build(Scene_DoorRooms());
    ASSERT_NE(w, nullptr);
    // Newest first: the second FogLight entity heads the list.
    veFogVolume* f = w->fogVolumes;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->next, nullptr);
    EXPECT_EQ(f->next->next, nullptr);
    EXPECT_FLOAT_EQ(f->position.x, 400);
    EXPECT_FLOAT_EQ(f->radius, 40);
    const veFogVolume* first = f->next;
    EXPECT_FLOAT_EQ(first->position.z, 64);
    EXPECT_FLOAT_EQ(first->color.x, 256);
    EXPECT_FLOAT_EQ(first->color.y, 0);
    // Colours from 0 to 255 are scaled by 256 / 255: 255 becomes 256 and 51 becomes 51.2. The
    // diameter and the squared radius below follow from a radius of 100, as 200 and 10000.
    EXPECT_FLOAT_EQ(first->color.z, 51 * 256.0f / 255.0f);
    EXPECT_FLOAT_EQ(first->brightness, 4590);
    EXPECT_FLOAT_EQ(first->diameter, 200);
    EXPECT_FLOAT_EQ(first->radiusSquared, 10000);
    EXPECT_FLOAT_EQ(first->intensity, 1);
    const veWorldFogInfo* info = static_cast<const veWorldFogInfo*>(first->user);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->world, w);
    EXPECT_EQ(info->leaf, veWorld_LeafAtPoint(w, &first->position));
    EXPECT_FLOAT_EQ(info->box.Min.x, 28);

    const veVec3 at{10, 10, 10}, black{0, 0, 0};
    veFogVolume* added = veWorld_NewFogLight(w, &at, &black, 1, 5);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(w->fogVolumes, added);
    FreeWorld(w);
}

// The values sit at fixed bytes of the data block whatever the class's
// fields are called: here the colour is a 12-byte point followed by a float
// of the editor's own, so the brightness and the radius are the fourth and
// fifth declared fields, at bytes 28 and 32.
TEST(WorldFog, BrightnessAndRadiusAreTakenAtBytes28And32)
{
    LevelDesc d;
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{256, 256, 128}, 16);
    Level_AddTypedef(d, "FogLight", {{"pos", "point"}, {"color", "point"}, {"density", "float"},
                                     {"brightness", "float"}, {"radius", "float"}});
    // The three numbers differ, so a read at the wrong offset shows: 3 would mean that density at
    // byte 24 was taken for the brightness.
    d.entities.push_back({{"classname", "FogLight"}, {"pos", "10 20 30"}, {"color", "255 255 255"},
                          {"density", "3"}, {"brightness", "7"}, {"radius", "9"}});
    veWorld* w = Build(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(veEntity_FieldOffset(w, "FogLight", "brightness"), 28);
    EXPECT_EQ(veEntity_FieldOffset(w, "FogLight", "radius"), 32);
    ASSERT_NE(w->fogVolumes, nullptr);
    EXPECT_FLOAT_EQ(w->fogVolumes->position.z, 30);
    EXPECT_FLOAT_EQ(w->fogVolumes->color.y, 256);
    EXPECT_FLOAT_EQ(w->fogVolumes->brightness, 7);
    EXPECT_FLOAT_EQ(w->fogVolumes->radius, 9);
    FreeWorld(w);
}

TEST(WorldFog, FogLightWithoutItsFieldsFailsTheBuild)
{
    // The Fog entry names the fog light and what its data block lacks.
    struct Case {
        // Name and type of each declared field. The size decides, not the names: a point takes 12
        // bytes, a float 4 and a color 16. The last case has the usual four names, but its point
        // colour gives 12 + 12 + 4 + 4 = 32 bytes, 4 short of 36.
        std::vector<std::pair<std::string, std::string>> fields;
        const char* says;
    } cases[] = {
        {{{"radius", "float"}}, "FogLight 0 \"niebla\": data block of 4 bytes, a fog light needs 36"},
        {{{"pos", "point"}, {"colour", "color"}, {"brightness", "float"}},
         "FogLight 0 \"niebla\": data block of 32 bytes, a fog light needs 36"},
        {{{"pos", "point"}, {"color", "point"}, {"brightness", "float"}, {"radius", "float"}},
         "data block of 32 bytes"},
    };
    for (const Case& c : cases) {
        LevelDesc d;
        Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{256, 256, 128}, 16);
        Level_AddTypedef(d, "FogLight", c.fields);
        d.entities.push_back({{"classname", "FogLight"}, {"%Name%", "niebla"}});
        worldtest::ErrorTrail trail;
        veWorld* w = Build(d);
        EXPECT_EQ(w, nullptr) << c.says;
        if (w) {
            FreeWorld(w);
            continue;
        }
        EXPECT_TRUE(trail.Names("Fog"));
        // rfind from position 0 can match only at the start, so this asks whether the entry begins
        // with the Fog tag.
        EXPECT_EQ(zvtest::ErrorEntry(0).rfind(" Fog ", 0), 0u);
        EXPECT_TRUE(trail.Has(c.says)) << (trail.Since().empty() ? std::string() : trail.Since().back());
    }
}

// One 1 x 1 lightmap texel at a point, seen from an eye.
veSurface TexelAt(veVec3 p)
{
    veSurface s{};
    s.lightmapWidth = 1;
    s.lightmapHeight = 1;
    s.origin = p;
    return s;
}

TEST(WorldFog, LayerKernel)
{
    veFogVolume fog{};
    const veVec3 centre{0, 0, 0}, white{255, 255, 255};
    ASSERT_EQ(veFogVolume_Set(&fog, &centre, &white, 4590, 100), 1);
    EXPECT_FLOAT_EQ(fog.color.x, 256);

    struct Case {
        const char* what;
        veVec3 eye;
        veVec3 texel;
        // Expected accumulator value, which grows with the square of the length inside the sphere
        // of radius 100. A length of 100 gives 65280, half of it a quarter, 16320, and the chord
        // of 200 four times as much, 261120. With 0 the volume adds nothing, and veFog_SetLayer
        // must say so by its return value.
        int32_t channel;
    } cases[] = {
        {"eye at the centre, texel outside: a segment of the radius", {0, 0, 0}, {300, 0, 0}, 65280},
        {"eye at the centre, texel inside", {0, 0, 0}, {50, 0, 0}, 16320},
        {"the ray passes beside the sphere", {-300, 200, 0}, {300, 200, 0}, 0},
        {"the sphere lies behind the eye", {300, 0, 0}, {600, 0, 0}, 0},
        {"eye and texel outside: the whole chord", {-300, 0, 0}, {300, 0, 0}, 261120},
        {"the texel lies before the sphere", {-300, 0, 0}, {-200, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The fog code keeps the eye between calls, so it must be set before the layer is
        // computed. A case expecting 0 after a lit one also shows that veFog_SetLayer overwrites
        // the accumulator.
        veFog_SetEye(&c.eye);
        const veSurface s = TexelAt(c.texel);
        EXPECT_EQ(veFog_SetLayer(&s, &fog), c.channel != 0) << c.what;
        EXPECT_NEAR(veFog_Accumulator()[0], c.channel, 2) << c.what;
        EXPECT_EQ(veFog_Accumulator()[0], veFog_Accumulator()[2]) << c.what;
    }
    // The add form keeps what the first volume set.
    veFog_SetEye(&cases[0].eye);
    const veSurface s = TexelAt(cases[0].texel);
    veFog_SetLayer(&s, &fog);
    veFog_AddLayer(&s, &fog);
    // The same layer twice gives 130560, with the tolerance doubled as well; channel 1 is the one
    // the loop above does not look at.
    EXPECT_NEAR(veFog_Accumulator()[1], 2 * 65280, 4);
}

} // namespace
