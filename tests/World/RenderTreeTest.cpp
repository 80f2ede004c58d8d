// The render walks go over their own copy of the level's trees, laid out
// when the world is built: the order the level stores its nodes in must not
// change a single driver call, a light mark or a lightmap texel.
#include "World/RenderTestSupport.h"
#include "World/WorldRecord.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rendertest::Scene;

// The same level with its nodes stored last to first: every child and model
// root renumbered, every other table as it was.
std::vector<uint8_t> NodesReversed(datakit::LevelTables t)
{
    const int32_t n = static_cast<int32_t>(t.nodes.size());
    auto moved = [n](int32_t node) { return node >= 0 ? n - 1 - node : node; };
    std::vector<veVbspNode> reversed(t.nodes.rbegin(), t.nodes.rend());
    for (veVbspNode& node : reversed)
        for (int32_t& child : node.children)
            child = moved(child);
    t.nodes = reversed;
    for (veVbspModel& m : t.models)
        m.rootNode = moved(m.rootNode);
    return datakit::Level_Serialize(t);
}

struct View {
    veVec3 eye;
    veVec3 target;
};

void AddLights(Scene& s, veVec3 a, veVec3 b)
{
    const float colour[4] = {200, 180, 160, 255};
    const float p[3] = {a.x, a.y, a.z}, q[3] = {b.x, b.y, b.z}, angles[3] = {0, 30, 45};
    veLight_Configure(colour, p, veLight_NewDynamic(s.world), 300, 0);
    veLight_ConfigureSpot(colour, q, veLight_NewDynamic(s.world), 400, 70, angles, veLightFalloff_Squared, 0);
}

// Everything a call hands the driver, with the surfaces as face numbers and
// the lightmap texels the light module built for them in this frame.
std::string Describe(const Scene& s)
{
    std::string out;
    auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    for (const datakit::RecordedCall& c : s.driver.calls) {
        put(&c.call, sizeof(c.call));
        put(&c.flags, sizeof(c.flags));
        const bool textured = c.texture != nullptr;
        put(&textured, sizeof(textured));
        put(&c.mapping, sizeof(c.mapping));
        put(c.vertices.data(), c.vertices.size() * sizeof(DriverVertex));
        const int64_t face = c.lightmap ? c.lightmap - s.world->bsp->surfaces : -1;
        put(&face, sizeof(face));
        if (c.lightmap && c.lightmap->lightmapData)
            put(c.lightmap->lightmapData, static_cast<size_t>(c.lightmap->lightmapWidth) * c.lightmap->lightmapHeight * 3);
    }
    return out;
}

void ExpectSameFrames(const datakit::LevelTables& tables, const std::vector<View>& views, veVec3 light, veVec3 spot)
{
    Scene stored(datakit::Level_Serialize(tables));
    Scene reversed(NodesReversed(tables));
    ASSERT_TRUE(stored.Ready());
    ASSERT_TRUE(reversed.Ready());
    for (Scene* s : {&stored, &reversed}) {
        s->driver.prepareLightmaps = true;
        AddLights(*s, light, spot);
    }
    for (const View& v : views) {
        stored.Look(v.eye, v.target);
        reversed.Look(v.eye, v.target);
        // One recorder takes the calls at a time.
        stored.driver.Bind();
        ASSERT_EQ(stored.Render(), 1);
        const std::string drawn = Describe(stored);
        reversed.driver.Bind();
        ASSERT_EQ(reversed.Render(), 1);
        EXPECT_GT(stored.WorldPolys(), 0);
        EXPECT_EQ(stored.driver.calls.size(), reversed.driver.calls.size());
        EXPECT_TRUE(drawn == Describe(reversed))
            << "view from " << v.eye.x << " " << v.eye.y << " " << v.eye.z;
        EXPECT_EQ(stored.world->statNodesVisited, reversed.world->statNodesVisited);
        EXPECT_EQ(stored.world->statCollectLeaves, reversed.world->statCollectLeaves);
    }
}

TEST(RenderTree, TheOrderOfTheStoredNodesChangesNothingDrawnInTheGrid)
{
    ExpectSameFrames(datakit::Level_Compile(datakit::Level_GridDesc(6, 5, 4)),
                     {{{40, 40, 100}, {300, 400, 200}}, {{400, 380, 60}, {0, 20, 200}}, {{-100, 200, 120}, {300, 150, 120}},
                      {{200, 160, 400}, {180, 150, 0}}},
                     veVec3{100, 100, 120}, veVec3{250, 200, 200});
}

TEST(RenderTree, TheOrderOfTheStoredNodesChangesNothingDrawnThroughDoorsAndAreas)
{
    ExpectSameFrames(datakit::Level_Compile(datakit::Scene_TwoDoors()),
                     {{{40, 128, 64}, {800, 128, 48}}, {{400, 60, 90}, {100, 200, 20}}, {{272, 40, 64}, {800, 128, 48}},
                      {{700, 200, 100}, {0, 100, 30}}},
                     veVec3{128, 128, 64}, veVec3{420, 128, 100});
}

} // namespace
