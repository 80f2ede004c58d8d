// Puppet lighting: vertex colours, ordering and falloff, the world's
// dynamic lights, light entities and the floor's ambient.
#include "Actor/PuppetLight.h"

#include "Actor/Pose.h"
#include "PuppetTestSupport.h"
#include "World/Light.h"

#include <cmath>

using actortest::ActorScene;

namespace {
vePuppetLightEntry Entry(float distance2, float radius, veVec3 position)
{
    return vePuppetLightEntry{{position.x, position.y, position.z}, {255, 255, 255}, distance2, radius, position};
}

// A room with the given floor, two "light" entities and a spotlight.
datakit::LevelDesc LitRoom(bool floorLightmap)
{
    datakit::LevelDesc d = actortest::RoomY();
    for (datakit::LevelBrush& b : d.brushes)
        if (b.max.y == 0.0f && b.min.y < 0.0f) {
            b.flatLight = true;
            b.light = 230;
            if (!floorLightmap)
                b.texFlags = veTexInfo_NoLightmap;
        }
    // A pillar between the origin and the third light.
    datakit::LevelBrush pillar;
    pillar.min = veVec3{-320, 0, -20};
    pillar.max = veVec3{-280, 400, 20};
    d.brushes.push_back(pillar);
    datakit::Level_AddLightClasses(d);
    datakit::Level_AddLight(d, veVec3{0, 100.5f, 0}, veVec3{200, 100, 50}, 100);  // exactly its radius from (0, 0.5, 0)
    datakit::Level_AddLight(d, veVec3{0, 0, 150}, veVec3{10, 20, 30}, 151);
    datakit::Level_AddLight(d, veVec3{-380, 0, 0}, veVec3{255, 0, 0}, 500);   // behind the pillar
    // Straight down from above, a 60-degree cone: the origin is inside;
    // the second spot's cone misses it by direction, not by distance.
    datakit::Level_AddSpotlight(d, veVec3{0, 300, 0}, veVec3{0, 255, 0}, 400, veVec3{0, 0, -90}, 60);
    datakit::Level_AddSpotlight(d, veVec3{250, 300, 0}, veVec3{0, 0, 255}, 500, veVec3{0, 0, -90}, 60);
    return d;
}
} // namespace

TEST(PuppetLight, VertexColoursAddTheLightsThatFaceThemAndClamp)
{
    vePuppetLightModule& m = vePuppetLight_Module;
    m = vePuppetLightModule{};
    m.ambient = veVec3{0.2f, 0.2f, 0.2f};
    m.directional = 1;
    m.direction = veVec3{0, 1, 0};
    m.colour = veVec3{0.5f, 0.5f, 0.5f};
    m.material = veVec3{100, 100, 100};
    m.world.count = 1;
    m.world.entries[0] = vePuppetLightEntry{{1, 0, 0}, {0.3f, 0, 0}, 10, 100, {10, 0, 0}};
    const struct {
        veVec3 normal;
        float r, g;
    } cases[] = {
        {{0, 1, 0}, 70, 70},   // ambient and the directional light
        {{0, -1, 0}, 20, 20},  // facing away from every light: the ambient
        {{1, 0, 0}, 50, 20},   // the world light alone
    };
    for (const auto& c : cases) {
        float colour[3];
        vePuppet_ShadeVertex(0, &c.normal, colour);
        EXPECT_NEAR(colour[0], c.r, 1e-3f);
        EXPECT_NEAR(colour[1], c.g, 1e-3f);
    }
    m.material = veVec3{255, 255, 255};
    m.ambient = veVec3{0.7f, 0.7f, 0.7f};
    const veVec3 up{0, 1, 0};
    float colour[3];
    vePuppet_ShadeVertex(0, &up, colour);  // 255 x 1.2
    EXPECT_FLOAT_EQ(colour[0], 255.0f);
    m = vePuppetLightModule{};
}

TEST(PuppetLight, TheNearestLightsComeFirstAndAllAreKept)
{
    vePuppetLightList list{};
    list.entries[0] = Entry(400, 50, {20, 0, 0});
    list.entries[1] = Entry(100, 50, {0, 10, 0});
    list.entries[2] = Entry(0, 50, {0, 0, 0});  // a light at the point itself
    list.count = 3;
    vePuppetLightList unordered = list;
    vePuppetLight_OrderAndNormalise(&list, 2);
    ASSERT_EQ(list.count, 3);
    EXPECT_FLOAT_EQ(list.entries[0].distance, 1.0f);
    EXPECT_FLOAT_EQ(list.entries[1].distance, 10.0f);
    EXPECT_FLOAT_EQ(list.entries[1].direction.y, 1.0f);
    EXPECT_FLOAT_EQ(list.entries[1].colour.x, 255.0f * (1.0f - 10.0f / 50.0f) / 255.0f);
    // Past the count the entries stay in their order, normalised as well.
    EXPECT_FLOAT_EQ(list.entries[2].distance, 20.0f);
    EXPECT_FLOAT_EQ(list.entries[2].direction.x, 1.0f);
    EXPECT_FLOAT_EQ(list.entries[2].colour.x, 255.0f * (1.0f - 20.0f / 50.0f) / 255.0f);
    // A nearest count of 0 neither orders nor drops.
    vePuppetLight_OrderAndNormalise(&unordered, 0);
    ASSERT_EQ(unordered.count, 3);
    EXPECT_FLOAT_EQ(unordered.entries[0].distance, 20.0f);
}

TEST(PuppetLight, DynamicSlotsReachByRadiusAndConeDirection)
{
    ActorScene s;
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    const float white[4] = {255, 255, 255, 255};
    const float exact[3] = {0, 0, 80};
    const float near[3] = {0, 0, 40};
    veLight_Configure(white, exact, veLight_NewDynamic(s.world), 80, 0);   // radius equal to the distance
    veLight_Configure(white, near, veLight_NewDynamic(s.world), 80, 0);
    // A spot 300 above and 250 aside, pointing down with a 60-degree cone:
    // 40 degrees off its axis, outside, whatever the distance.
    const float spotAt[3] = {250, 300, 0};
    const float down[3] = {0, 0, -90};
    veLightSlot* spot = veLight_NewDynamic(s.world);
    veLight_ConfigureSpot(white, spotAt, spot, 1000, 60, down, 0, 0);
    ASSERT_NEAR(spot->spotDirection.y, -1.0f, 1e-5f);
    const veVec3 origin{0, 0, 0};
    vePuppetLightList list;
    ASSERT_EQ(vePuppet_GatherDynamicLights(s.world, &origin, a->puppet, &list), 1);
    EXPECT_FLOAT_EQ(list.entries[0].position.z, 40.0f);
    // Right under the spot the cone takes the point.
    const veVec3 under{250, 0, 0};
    a->puppet->nearestLights = 5;
    vePuppet_GatherDynamicLights(s.world, &under, a->puppet, &list);
    bool spotTaken = false;
    for (int i = 0; i < list.count; ++i)
        spotTaken = spotTaken || list.entries[i].position.y == 300.0f;
    EXPECT_TRUE(spotTaken);

    // A nearest count of 0 takes no dynamic light at all.
    a->puppet->nearestLights = 0;
    ASSERT_EQ(vePuppetLight_Setup(a->puppet, a->pose, s.world), 1);
    EXPECT_EQ(vePuppetLight_Module.dynamic.count, 0);
    // Per-bone lights fill one list per joint.
    a->puppet->nearestLights = 3;
    a->puppet->perBoneLights = 1;
    ASSERT_EQ(vePuppetLight_Setup(a->puppet, a->pose, s.world), 1);
    ASSERT_GE(vePuppetLight_Module.boneCacheCount, a->pose->jointCount);
    EXPECT_EQ(vePuppetLight_Module.boneCache[datakit::kFigureRightCalf].count, 1);

    // With per-bone lights on and a nearest count of 0 the cache is not
    // gathered, so what it holds from the render before lights nothing.
    const veVec3 toLight{0, 0, 1};
    auto shade = [&](int perBone) {
        a->puppet->nearestLights = 0;
        a->puppet->perBoneLights = perBone;
        EXPECT_EQ(vePuppetLight_Setup(a->puppet, a->pose, s.world), 1);
        vePuppetLight_Module.material = veVec3{255, 255, 255};
        float colour[3];
        vePuppet_ShadeVertex(datakit::kFigureRightCalf, &toLight, colour);
        return colour[0];
    };
    EXPECT_FLOAT_EQ(shade(1), shade(0));
}

TEST(PuppetLight, EveryLightInReachAddsToTheVertexColour)
{
    // Five dynamic lights in reach of an actor lit by its three nearest, as
    // players, bots and the weapon view are; each sits straight ahead of the
    // lit point so a vertex facing them takes all of it.
    ActorScene s;
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    vePuppet* p = a->puppet;
    p->nearestLights = 3;
    p->perBoneLights = 0;
    p->directional = 0;
    p->floorAmbient = 0;
    p->worldLights = 0;
    p->ambient = veVec3{0.1f, 0.1f, 0.1f};
    veXform at;
    vePose_GetJointTransform(p->lightingBone, &at, a->pose);
    const float white[4] = {255, 255, 255, 255};
    const float distances[] = {60, 20, 50, 30, 40};
    const float radius = 100;
    float expected = 0.1f;
    for (const float d : distances) {
        const float position[3] = {at.TX, at.TY, at.TZ + d};
        veLight_Configure(white, position, veLight_NewDynamic(s.world), radius, 0);
        expected += 1.0f - d / radius;
    }
    ASSERT_EQ(vePuppetLight_Setup(p, a->pose, s.world), 1);
    const vePuppetLightModule& m = vePuppetLight_Module;
    ASSERT_EQ(m.dynamic.count, 5);
    EXPECT_FLOAT_EQ(m.dynamic.entries[0].distance, 20.0f);
    EXPECT_FLOAT_EQ(m.dynamic.entries[1].distance, 30.0f);
    EXPECT_FLOAT_EQ(m.dynamic.entries[2].distance, 40.0f);
    vePuppetLight_Module.material = veVec3{50, 50, 50};
    const veVec3 toLights{0, 0, 1};
    float colour[3];
    vePuppet_ShadeVertex(0, &toLights, colour);
    EXPECT_NEAR(colour[0], 50.0f * expected, 1e-3f);
    EXPECT_NEAR(colour[2], 50.0f * expected, 1e-3f);
}

TEST(PuppetLight, LightEntitiesReachByRadiusSightAndCone)
{
    ActorScene s(LitRoom(true));
    ASSERT_TRUE(s.Ready());
    veActor* a = s.AddFigure();
    ASSERT_NE(a, nullptr);
    vePuppet* p = a->puppet;
    p->nearestLights = 10;
    veActor_SetWorldLighting(a, 1, 3);
    const veVec3 origin{0, 0.5f, 0};
    veVec3 ambient;
    vePuppetLightList list;
    veLight_SetCurrent(s.engine, s.world);
    const int n = vePuppet_GatherWorldLights(p, s.world, &ambient, &list, &origin);
    // The light 100 away with radius 100 is not taken; the one behind the
    // pillar is hidden; the second spot points past the origin.
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(list.entries[0].position.z, 150.0f);
    EXPECT_FLOAT_EQ(list.entries[1].position.y, 300.0f);
    // Without line of sight the hidden light is taken too.
    p->lineOfSight = 0;
    EXPECT_EQ(vePuppet_GatherWorldLights(p, s.world, &ambient, &list, &origin), 3);
    p->worldLights = 0;
    EXPECT_EQ(vePuppet_GatherWorldLights(p, s.world, &ambient, &list, &origin), 0);
}

TEST(PuppetLight, TheFloorGivesTheAmbient)
{
    for (bool lightmap : {true, false}) {
        ActorScene s(LitRoom(lightmap));
        veActor* a = s.AddFigure();
        ASSERT_NE(a, nullptr);
        veLight_SetCurrent(s.engine, s.world);
        const veVec3 above{0, 50, 0};
        veVec3 ambient{-1, -1, -1};
        vePuppetLightList list;
        vePuppet_GatherWorldLights(a->puppet, s.world, &ambient, &list, &above);
        // A bright floor caps at 0.3 a channel; one without a lightmap is black.
        EXPECT_FLOAT_EQ(ambient.x, lightmap ? 0.3f : 0.0f);
        EXPECT_FLOAT_EQ(ambient.z, lightmap ? 0.3f : 0.0f);
        // Without floor ambient, the puppet's own.
        a->puppet->floorAmbient = 0;
        vePuppet_GatherWorldLights(a->puppet, s.world, &ambient, &list, &above);
        EXPECT_FLOAT_EQ(ambient.y, 0.1f);
    }
}
