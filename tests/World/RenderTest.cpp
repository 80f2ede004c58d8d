// World rendering through a recording driver: passes, faces of each kind,
// mirrors, sky, translucency, actors and the shadow pass.
#include "RenderTestSupport.h"

#include "World/Entities.h"
#include "datakit/StandInModules.h"
#include "Engine/EngineRecord.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <cmath>

using namespace rendertest;
using worldtest::ErrorTrail;

namespace {

// The masked value is 3 just when both bits are set, so a polygon carrying one of the two gives 1
// or 2 and does not pass.
bool IsTranslucent(const RecordedCall* c) { return (c->flags & (kPoly_Translucent | kPoly_DrawNow)) == 3; }

// A deferred face: its surface is of a translucent face.
bool IsDeferredFace(const RecordedCall* c)
{
    // The lightmap field points at the face's surface record, and a face without a lightmap is
    // handed over with null, so the null test has to come before the flags are read. A translucent
    // face without a lightmap would therefore not be recognised here.
    return c->call == DriverCall::WorldPoly && c->lightmap && (c->lightmap->flags & veSurface_Translucent);
}

// Depth by which the sorting tests compare polygons: the average of the vertices' Z, larger being
// farther. The call must hold at least one vertex, since the sum is divided by their count.
float MeanZ(const RecordedCall* c)
{
    float z = 0;
    for (const DriverVertex& v : c->vertices)
        z += v.Z;
    return z / static_cast<float>(c->vertices.size());
}

// The face of the compiled tables on the axis plane at dist whose vertices
// all lie in the box.
int32_t TableFace(const datakit::LevelTables& t, int axis, float dist, veVec3 mn, veVec3 mx)
{
    // Faces are tried in index order and the first match wins. The distance is compared exactly,
    // which suits planes lying on whole brush coordinates such as 256.
    for (size_t f = 0; f < t.faces.size(); ++f) {
        const veVbspPlane& p = t.planes[t.faces[f].plane];
        if (p.type != axis || p.distance != dist)
            continue;
        bool inside = true;
        for (int32_t k = 0; k < t.faces[f].vertexCount; ++k) {
            const veVec3& v = t.vertices[t.faceVertexIndices[t.faces[f].firstIndex + k]];
            // The bounds are inclusive, so a box may be flat along the plane's axis: with mn.x and
            // mx.x both 256, vertices at x 256 still count as inside.
            inside &= v.x >= mn.x && v.x <= mx.x && v.y >= mn.y && v.y <= mx.y && v.z >= mn.z && v.z <= mx.z;
        }
        if (inside)
            return static_cast<int32_t>(f);
    }
    // Callers have to check for -1 before they use the result as an index.
    return -1;
}

// Replaces a quad face by n points on the ellipse inside it, same winding:
// the extents, and so the lightmap, stay those of the quad.
void RoundFace(datakit::LevelTables& t, int32_t f, int n)
{
    // The reference stays valid through the loop below because the vertices, indices and colours
    // grow there, not the faces.
    veVbspFace& face = t.faces[f];
    veVec3 c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = t.vertices[t.faceVertexIndices[face.firstIndex + k]];
    // The midpoint of the diagonal from corner 0 to corner 2. With a and b as half edges, the
    // corners are centre-a-b, centre+a-b, centre+a+b and centre-a+b, so turning from a towards b
    // follows the quad's own order.
    const veVec3 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2};
    const veVec3 a{(c[1].x - c[0].x) / 2, (c[1].y - c[0].y) / 2, (c[1].z - c[0].z) / 2};
    const veVec3 b{(c[3].x - c[0].x) / 2, (c[3].y - c[0].y) / 2, (c[3].z - c[0].z) / 2};
    // Taken before firstIndex moves, as it is read through the old index. Colours run parallel to
    // the face vertex indices, which is why the loop pushes one of each per point.
    const veVbspColor colour = t.faceVertexColors[face.firstIndex];
    // The new run starts at the present end of the index table, so this must be set before the
    // first push. The quad's old entries stay where they are, and no other face's indices shift.
    face.firstIndex = static_cast<int32_t>(t.faceVertexIndices.size());
    face.vertexCount = n;
    for (int k = 0; k < n; ++k) {
        // With n = 16 the step is 22.5 degrees: k = 0 gives centre + a, the middle of one edge,
        // and k = 4 gives centre + b, the middle of the next.
        const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
        const float u = std::cos(angle), v = std::sin(angle);
        t.faceVertexIndices.push_back(static_cast<int32_t>(t.vertices.size()));
        t.vertices.push_back(veVec3{centre.x + a.x * u + b.x * v, centre.y + a.y * u + b.y * v, centre.z + a.z * u + b.z * v});
        t.faceVertexColors.push_back(colour);
    }
}

// The features room, with the front face of the translucent box and of the
// no-lightmap box replaced by round faces of the given vertex counts.
struct RoundLevel {
    // Both faces are looked up in the compiled tables, rounded there and then serialized. A face
    // that is not found leaves its index at -1 and is not rounded, so tests assert both indices
    // before using them. The indices also serve for the loaded level's surfaces, which relies on
    // loading to keep the face order.
    RoundLevel(int translucentVertices, int opaqueVertices)
    {
        datakit::LevelTables t = datakit::Level_Compile(datakit::Scene_Features());
        // The side of the box at x 256, which faces a camera looking along +x; it spans y 320 to
        // 384 and z 0 to 64.
        translucent = TableFace(t, 0, 256, veVec3{256, 320, 0}, veVec3{256, 384, 64});
        opaque = TableFace(t, 0, 384, veVec3{384, 32, 0}, veVec3{384, 96, 64});
        if (translucent >= 0)
            RoundFace(t, translucent, translucentVertices);
        if (opaque >= 0)
            RoundFace(t, opaque, opaqueVertices);
        bytes = datakit::Level_Serialize(t);
    }
    int32_t translucent = -1, opaque = -1;
    std::vector<uint8_t> bytes;
};

// Shared setup for tests on the features level. The fatal assertion in SetUp keeps a test body
// from running on a scene that did not come up.
class FeaturesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.Ready()); }
    // Looks along +x at height z from x = 100 towards y.
    void LookAlongX(float y, float z = 32) { scene.Look(veVec3{100, y, z}, veVec3{500, y, z}); }

    RenderActor actor;  // outlives the world that holds it
    Scene scene{datakit::Scene_Features()};
};

} // namespace

// Drops the polygon calls from the record and compares the rest, in order, with one complete view.
// A mirror in view would add the passes of a second view and break the match.
TEST_F(FeaturesTest, PassesAreBracketedInTheirOrder)
{
    LookAlongX(64);  // the two-style box, no mirror in view
    ASSERT_EQ(scene.Render(), 1);
    std::vector<DriverCall> passes;
    for (const RecordedCall& c : scene.driver.calls)
        if (c.call != DriverCall::WorldPoly && c.call != DriverCall::MeshPoly && c.call != DriverCall::ShadedPoly)
            passes.push_back(c.call);
    const std::vector<DriverCall> expected = {DriverCall::BeginWorld,  DriverCall::EndWorld,  DriverCall::BeginModels,
                                              DriverCall::EndModels,   DriverCall::BeginMeshes, DriverCall::EndMeshes,
                                              DriverCall::BeginModels, DriverCall::EndModels};
    EXPECT_EQ(passes, expected);
    // Every opaque world polygon lies inside the world pass.
    const auto& calls = scene.driver.calls;
    // With a single view recorded, the first EndWorld is the end of the main world pass, so it
    // splits the record cleanly in two.
    const auto end = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) { return c.call == DriverCall::EndWorld; });
    EXPECT_GT(std::count_if(calls.begin(), end, [](const RecordedCall& c) { return c.call == DriverCall::WorldPoly; }), 0);
    // Holds for this view because no translucent face is in it; such a face is also a WorldPoly
    // call and comes after the meshes pass.
    EXPECT_EQ(std::count_if(end, calls.end(), [](const RecordedCall& c) { return c.call == DriverCall::WorldPoly; }), 0);
}

// Collects the deferred faces from the recorded world polygons and checks their place, alpha and
// depth order. The raised eye brings two sides of the box into view, so there is a pair to
// compare.
TEST_F(FeaturesTest, TranslucentFacesComeLastFarToNearWithTheirAlpha)
{
    scene.Look(veVec3{100, 352, 120}, veVec3{288, 352, 32});  // the translucent box, from above
    ASSERT_EQ(scene.Render(), 1);
    const auto polys = scene.driver.Polys(DriverCall::WorldPoly);
    std::vector<const RecordedCall*> translucent;
    // Starts one past the last index, so the minimum below takes the first deferred face found.
    size_t firstTranslucent = polys.size();
    for (size_t i = 0; i < polys.size(); ++i)
        if (IsDeferredFace(polys[i])) {
            translucent.push_back(polys[i]);
            firstTranslucent = std::min(firstTranslucent, i);
        }
    ASSERT_GE(translucent.size(), 2u) << "its front and its top";
    // This also proves that the deferred faces are contiguous: with 10 polygons of which 3 are
    // deferred, the first must be number 7, and the three then fill 7 to 9.
    EXPECT_EQ(firstTranslucent, polys.size() - translucent.size()) << "after every opaque face";
    for (size_t i = 0; i < translucent.size(); ++i) {
        EXPECT_TRUE(IsTranslucent(translucent[i]));
        EXPECT_FLOAT_EQ(translucent[i]->vertices[0].a, 128);
        if (i > 0) {
            // Equal depths are accepted, as faces at the same mean depth have no required order.
            EXPECT_GE(MeanZ(translucent[i - 1]), MeanZ(translucent[i])) << "far to near";
        }
    }
    const auto calls = scene.driver.calls;
    const auto endMeshes = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) { return c.call == DriverCall::EndMeshes; });
    EXPECT_EQ(std::count_if(calls.begin(), endMeshes, [](const RecordedCall& c) { return IsDeferredFace(&c); }), 0);
}

// The engine lets its textures go and sets its fog again when it leaves a
// driver; the recording driver must answer every call that makes, or a
// run that never unbinds it (a fuzzer's, at exit) calls through nothing.
TEST(Render, AnEngineStillBoundToTheRecordingDriverIsDisposedCleanly)
{
    datakit::RecordingDriver driver;
    datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    ASSERT_NE(engine, nullptr);
    // The driver is bound by writing the engine's fields directly. It is declared before the
    // engine so that it still exists when the engine calls it during disposal.
    engine->driver = driver.Bind();
    engine->driverActive = 1;
    // Ownership is taken out of the smart pointer, since the explicit disposal below would
    // otherwise be followed by a second one at the end of the scope.
    veEngine* raw = engine.release();
    veSystem_DisposeEngine(&raw);
    EXPECT_EQ(raw, nullptr);
}

TEST(Render, FacesWithMoreVerticesThanTheStoresHoldAreSkipped)
{
    struct Case {
        int translucent, opaque;
        // Each limit is tried at its last accepted count and at the first one past it: 16 and 17
        // vertices for a translucent face, 64 and 65 for an opaque one. The 500 goes far beyond
        // the store rather than one past its end.
        bool translucentDrawn, opaqueDrawn;
    } cases[] = {{16, 64, true, true}, {17, 65, false, false}, {17, 500, false, false}};
    for (const Case& c : cases) {
        RoundLevel round(c.translucent, c.opaque);
        ASSERT_GE(round.translucent, 0);
        ASSERT_GE(round.opaque, 0);
        Scene scene(round.bytes);
        ASSERT_TRUE(scene.Ready()) << c.translucent;
        // Both faces wholly in view, so no clip adds a vertex.
        scene.Look(veVec3{20, 220, 40}, veVec3{400, 220, 32});
        ASSERT_EQ(scene.Render(), 1);
        bool translucentDrawn = false, opaqueDrawn = false;
        for (const RecordedCall* p : scene.driver.Polys(DriverCall::WorldPoly)) {
            // The surface's address identifies the translucent face exactly.
            translucentDrawn |= p->lightmap == &scene.world->bsp->surfaces[round.translucent];
            // A face without a lightmap has no surface pointer to compare, so the round face is
            // told by its size: a quad stays far below 40 vertices even when clipped. A face cut
            // down to 64 vertices would still count as drawn, so the test demands skipping, not
            // truncation.
            opaqueDrawn |= p->lightmap == nullptr && p->vertices.size() >= 40;
        }
        EXPECT_EQ(translucentDrawn, c.translucentDrawn) << c.translucent;
        EXPECT_EQ(opaqueDrawn, c.opaqueDrawn) << c.opaque;
    }
}

// Renders the same view twice, with mirrors allowed and then refused by the driver's preferences.
// The mirror's face is recognised by its alpha of 100.
TEST_F(FeaturesTest, AMirrorIsASecondViewAndItsFaceIsDrawnOverIt)
{
    LookAlongX(448);  // straight at the mirror box
    ASSERT_EQ(scene.Render(), 1);
    // One BeginWorld belongs to the main view and one to the view in the mirror.
    EXPECT_EQ(scene.driver.Count(DriverCall::BeginWorld), 2) << "one scene at depth 1";
    EXPECT_EQ(scene.engine->counters[veCounter_Mirrors], 1);
    int mirrorFaces = 0;
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly))
        if (IsTranslucent(c) && c->vertices[0].a == 100)
            ++mirrorFaces;
    EXPECT_GE(mirrorFaces, 1);

    // A driver that cannot show mirrors gets the face opaque and no view.
    scene.driver.preferences.Words[1] = kPref1_NoMirrors;
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::BeginWorld), 1);
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly))
        EXPECT_FALSE(IsTranslucent(c) && c->vertices[0].a == 100);
}

// Puts a second mirror behind the camera, so that its face can be seen through the first mirror
// alone. Its alpha of 60 sets it apart from the mirror box's 100, and finding it as a translucent
// polygon shows that it was drawn in the mirrored view.
TEST(Render, AMirrorSeenInAMirrorIsAPlainTranslucentFace)
{
    datakit::LevelDesc d = datakit::Scene_Features();
    datakit::LevelBrush facing;  // on the wall behind the camera, facing the mirror box
    facing.min = veVec3{0, 416, 0};
    facing.max = veVec3{32, 480, 64};
    facing.texFlags = veTexInfo_Mirror;
    facing.alpha = 60;
    d.brushes.push_back(facing);
    Scene scene(d);
    ASSERT_TRUE(scene.Ready());
    scene.Look(veVec3{100, 448, 32}, veVec3{500, 448, 32});
    ASSERT_EQ(scene.Render(), 1);
    // The main view and one mirrored view make 2; following the second mirror as well would have
    // begun a third.
    EXPECT_EQ(scene.driver.Count(DriverCall::BeginWorld), 2) << "depth 1 does not recurse";
    int inner = 0;
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly))
        inner += IsTranslucent(c) && c->vertices[0].a == 60;
    EXPECT_GE(inner, 1);
}

// A mirror drawn while the walk gathers the user polygons of a subtree out
// of view (a leaf there holds some) walks its own view meanwhile; the
// polygons the main view draws are those it draws without the mirror.
TEST_F(FeaturesTest, AMirrorDrawnMidWalkLeavesTheMainViewsPolygonsAsTheyAre)
{
    scene.Look(veVec3{120, 400, 32}, veVec3{500, 400, 32});  // the mirror box ahead on the left
    // Mirrors stay off through the probing and the first recording, so the shaded polygons counted
    // there come from the main view alone.
    scene.driver.preferences.Words[1] = kPref1_NoMirrors;
    // A shaded sliver filed in the leaf of a point and reaching into the
    // view; its colour tells which it is.
    auto sliver = [&](veVec3 p, int id) {
        // The id is split over two colour channels because there can be more than 256 points: id
        // 300 becomes r 44 and g 1, and is read back as 44 + 256 * 1.
        const float r = static_cast<float>(id % 256), g = static_cast<float>(id / 256);
        // Two corners are fixed just ahead of the eye, so part of the sliver is in view wherever
        // the first corner lies. All three corners share one colour, so clipping cannot change the
        // id that is read from the first recorded vertex.
        const veUserVertex v[3] = {
            {p.x, p.y, p.z, 0, 0, r, g, 0, 255}, {140, 392, 28, 0, 0, r, g, 0, 255}, {140, 408, 36, 0, 0, r, g, 0, 255}};
        return veUserPoly_New(scene.world, v, 3, nullptr, veUserPoly_Shaded, 0, 1.0f);
    };
    // Only leaves the walk reaches through subtrees wholly out of view get
    // one: the faces it has chosen, the mirror among them, are then drawn
    // while it gathers their polygons.
    std::vector<veVec3> points;
    // x and y each take 16 values, 24 to 504, and z takes 24, 120 and 216, which makes 768 probes
    // with one render each.
    for (float x = 24; x < 512; x += 32)
        for (float y = 24; y < 512; y += 32)
            for (float z = 24; z < 256; z += 96) {
                veUserPoly* p = sliver(veVec3{x, y, z}, 0);
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(scene.Render(), 1);
                // No leaf with polygons was counted in view, and yet the sliver was drawn: it was
                // gathered from a subtree out of view.
                if (scene.world->statLeavesWithPolys == 0 && scene.driver.Count(DriverCall::ShadedPoly) == 1)
                    points.push_back(veVec3{x, y, z});
                // Each probe removes its sliver, so the next render's count of 1 can refer to the
                // new one alone.
                veUserPoly_Delete(p, scene.world);
            }
    // Guards against a level in which the probing finds next to nothing, where the comparison at
    // the end would prove little.
    ASSERT_GT(points.size(), 10u);
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_NE(sliver(points[i], static_cast<int>(i)), nullptr);
    // The ids the main view drew: its list is flushed after its meshes pass.
    auto mainView = [&] {
        std::vector<int> ids;
        const auto& calls = scene.driver.calls;
        auto at = calls.end();
        // The last EndMeshes is the one wanted, because a mirror's view is recorded in the midst
        // of the main view and has passes of its own. Had there been none, the iterator would stay
        // at the end and the list would be empty.
        for (auto c = calls.begin(); c != calls.end(); ++c)
            if (c->call == DriverCall::EndMeshes)
                at = c;
        for (; at != calls.end(); ++at)
            if (at->call == DriverCall::ShadedPoly)
                ids.push_back(static_cast<int>(at->vertices[0].r) + 256 * static_cast<int>(at->vertices[0].g));
        // Sorting makes the comparison one of which polygons were drawn and how often, not of
        // their order.
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ASSERT_EQ(scene.Render(), 1);
    const std::vector<int> plain = mainView();
    EXPECT_EQ(plain.size(), points.size());
    scene.driver.preferences.Words[1] = 0;
    ASSERT_EQ(scene.Render(), 1);
    // Without a mirrored view in this render, the equality below would hold trivially.
    ASSERT_GE(scene.driver.Count(DriverCall::BeginWorld), 2) << "the mirrors' views";
    EXPECT_EQ(mainView(), plain);
}

// Covers a view with a sky portal, one without, and the portal view again in a level without a sky
// texture. No actor is attached, so the MeshPoly calls counted here are the sky's.
TEST_F(FeaturesTest, TheSkyShowsThroughSkyPortalsOnly)
{
    scene.Look(veVec3{128, 40, 60}, veVec3{128, 128, 250});
    ASSERT_EQ(scene.Render(), 1);
    const auto sky = scene.driver.Polys(DriverCall::MeshPoly);
    ASSERT_GE(sky.size(), 1u);
    for (const RecordedCall* c : sky) {
        EXPECT_EQ(c->flags, kPoly_DrawNow | 0x20u | kPoly_Clamp) << "extent 1: clamped";
        for (const DriverVertex& v : c->vertices)
            EXPECT_FLOAT_EQ(v.r, 255);
    }
    LookAlongX(64);  // no portal in view
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::MeshPoly), 0);

    datakit::LevelDesc none = datakit::Scene_Features();
    none.skyTexture = -1;
    Scene dark(none);
    ASSERT_TRUE(dark.Ready());
    dark.Look(veVec3{128, 40, 60}, veVec3{128, 128, 250});
    ASSERT_EQ(dark.Render(), 1);
    EXPECT_EQ(dark.driver.Count(DriverCall::MeshPoly), 0) << "sky faces of texture -1 are never drawn";
}

TEST_F(FeaturesTest, FacesWithoutALightmapAreHandedWithoutOne)
{
    // The eye starts at x 330, beyond the two-style box at the same y, which would otherwise hide
    // the box without a lightmap at x 384.
    scene.Look(veVec3{330, 64, 32}, veVec3{500, 64, 32});
    ASSERT_EQ(scene.Render(), 1);
    int without = 0;
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly)) {
        without += c->lightmap == nullptr;
        EXPECT_FLOAT_EQ(c->mapping.UDivisor, 1) << "the texture info's scales";
    }
    EXPECT_GE(without, 1);
}

// Recomputes where each vertex of a wobbling face should land on the screen and compares that with
// what the driver received.
TEST_F(FeaturesTest, FacesUnderWobblingLeavesMoveByTheAnimatedIntensities)
{
    const veBspData* b = scene.world->bsp;
    int32_t pool = -1;
    for (int32_t f = 0; f < b->faceCount && pool < 0; ++f)
        if (b->surfaces[f].flags & veSurface_Wobbles)
            pool = f;
    ASSERT_GE(pool, 0);
    scene.Look(veVec3{64, -40, 150}, veVec3{64, 64, 0});
    ASSERT_EQ(scene.Render(), 1);
    const RecordedCall* drawn = nullptr;
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly))
        if (c->lightmap == &b->surfaces[pool])
            drawn = c;
    ASSERT_NE(drawn, nullptr);
    const veVbspFace& face = b->faces[pool];
    // An equal count means that clipping neither added nor removed a vertex, so vertex k of the
    // drawn polygon can be matched with vertex k of the face.
    ASSERT_EQ(static_cast<int32_t>(drawn->vertices.size()), face.vertexCount) << "wholly in view";
    for (int32_t k = 0; k < face.vertexCount; ++k) {
        const int32_t index = b->faceVertexIndices[face.firstIndex + k];
        // The intensity is picked by the vertex's index in the level, not by its place in the
        // face, so faces sharing a vertex move it alike and stay joined.
        const int I = scene.engine->intensities[index % 16];
        veVec3 p = b->vertices[index];
        // The division is in integers and drops the fraction towards zero before the cast: an
        // intensity of 120 moves x by 45 / 25 = 1 and z by 45 / 20 = 2, while 60 moves neither. Y
        // is left as it is.
        p.x += static_cast<float>((I - 75) / 25);
        p.z += static_cast<float>((I - 75) / 20);
        veVec3 view, screen;
        veCamera_PointToView(&view, &p, scene.camera);
        veCamera_Project(&screen, &view, scene.camera);
        EXPECT_NEAR(drawn->vertices[k].X, screen.x, 0.01f) << k;
        EXPECT_NEAR(drawn->vertices[k].Y, screen.y, 0.01f) << k;
    }
}

// Makes one driver entry fail at a time and expects the view to return 0, report an error and
// still clear the polygons made for one view.
TEST_F(FeaturesTest, AFailingPassEntryEndsTheViewWithItsEntry)
{
    LookAlongX(64);
    // Counted before any spark is added, so a spark left over from any of the failed views would
    // raise the count.
    const int polys = veUserPoly_Count(scene.world);
    const veUserVertex spark[3] = {{200, 100, 40, 0, 0, 255, 255, 255, 255}, {200, 110, 40, 0, 0, 255, 255, 255, 255},
                                   {200, 110, 50, 0, 0, 255, 255, 255, 255}};
    for (DriverCall call : {DriverCall::BeginWorld, DriverCall::EndModels, DriverCall::BeginMeshes}) {
        scene.driver.failOn = true;
        scene.driver.failCall = call;
        ASSERT_NE(veUserPoly_NewOnce(scene.world, spark, 3, nullptr, veUserPoly_Shaded, 0, 1.0f), nullptr);
        // A new trail for each failure, so that an error from an earlier round cannot satisfy the
        // check.
        ErrorTrail trail;
        scene.driver.Clear();
        EXPECT_EQ(veWorld_RenderView(scene.engine, scene.world, scene.camera), 0);
        EXPECT_TRUE(trail.Names("World"));
        EXPECT_EQ(veUserPoly_Count(scene.world), polys) << "a failed view still ends its once-polygons";
    }
    // This depends on BeginMeshes being last in the list: that entry comes after the world pass,
    // so the final failed view has world polygons on record. With BeginWorld last there would be
    // none.
    EXPECT_GT(scene.WorldPolys(), 0) << "what was drawn before stays";
    ASSERT_EQ(scene.Render(), 1) << "the next view renders again";
}

TEST_F(FeaturesTest, ActorsAreDrawnOncePerViewAndTheirTranslucentPolygonsSortedIn)
{
    // Both view kinds are asked for, since the second half of the test expects the actor in the
    // mirror too.
    ASSERT_EQ(veWorld_AttachActor(AsActor(&actor), scene.world, veRender_MainView | veRender_MirrorViews, 0), 1);
    // Screen polygons far (200) and near (10) of the translucent face (about 78).
    actor.translucent = {{{300, 200, 200, 0, 0, 255, 0, 0, 128}, {310, 200, 200, 0, 0, 255, 0, 0, 128},
                          {310, 210, 200, 0, 0, 255, 0, 0, 128}},
                         {{300, 200, 10, 0, 0, 0, 255, 0, 128}, {310, 200, 10, 0, 0, 0, 255, 0, 128},
                          {310, 210, 10, 0, 0, 0, 255, 0, 128}}};
    LookAlongX(352);
    scene.driver.preferences.Words[1] = kPref1_NoMirrors;  // the mirror box is in view too
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(actor.renders, 1);
    EXPECT_EQ(actor.mirrored, 0);
    std::vector<float> order;
    for (const RecordedCall& c : scene.driver.calls)
        if (c.call == DriverCall::ShadedPoly || IsDeferredFace(&c))
            order.push_back(MeanZ(&c));
    // The actor's two polygons and at least one face of the translucent box; with fewer, nothing
    // would lie between the two ends checked below.
    ASSERT_GE(order.size(), 3u);
    EXPECT_FLOAT_EQ(order.front(), 200);
    EXPECT_FLOAT_EQ(order.back(), 10);
    // Ascending when read from the back means never rising from the front, with equal depths
    // allowed.
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend()));

    // In view of the mirror: once in the main view, once in the mirror.
    actor.translucent.clear();
    scene.driver.preferences.Words[1] = 0;
    LookAlongX(448);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(actor.renders, 2);
    EXPECT_EQ(actor.mirrored, 1);
    ASSERT_EQ(veWorld_DetachActor(AsActor(&actor), scene.world), 1);
}

// Two actors share one hint box and differ in their flags alone. With the doors shut, the one
// needing sight is skipped and the other is drawn; connecting the areas then makes the first
// appear too.
TEST(Render, AnActorWhoseHintBoxLiesOutOfSightIsNotDrawn)
{
    RenderActor hidden, always;
    Scene scene(datakit::Scene_TwoDoors());
    ASSERT_TRUE(scene.Ready());
    for (RenderActor* a : {&hidden, &always}) {
        a->hintSet = 1;
        a->hint = veExtBox{{690, 100, 20}, {710, 140, 60}};  // in the third room
    }
    ASSERT_EQ(veWorld_AttachActor(AsActor(&hidden), scene.world, veRender_MainView, 0), 1);
    ASSERT_EQ(veWorld_AttachActor(AsActor(&always), scene.world, veRender_Always, 0), 1);
    scene.Look(veVec3{64, 128, 48}, veVec3{800, 128, 48});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(hidden.renders, 0);
    EXPECT_EQ(hidden.notDrawn, 1);
    EXPECT_EQ(always.renders, 1);
    // Both door models have to be connected, as the third room lies beyond the two of them. Camera
    // and actors stay as they were, so the connections alone explain the change in the second
    // render.
    veWorld_ConnectModelAreas(&scene.world->bsp->bspModels[1], 1, scene.world);
    veWorld_ConnectModelAreas(&scene.world->bsp->bspModels[2], 1, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(hidden.renders, 1);
    EXPECT_EQ(hidden.notDrawn, 0);
    veWorld_DetachActor(AsActor(&hidden), scene.world);
    veWorld_DetachActor(AsActor(&always), scene.world);
}

namespace {
// The hook is a plain function pointer and its lambda can capture nothing, so the camera and the
// result pass through globals.
veCamera* gReentryCamera = nullptr;
// Starts at -1 so that a hook that was never called is not mistaken for a refusal, which is 0.
int gReentryResult = -1;
} // namespace

TEST(Render, AHookThatStartsAnotherRenderIsRefused)
{
    veModuleTable t = RenderModules();
    // The hook is replaced in a copy of the module table, and this has to happen before the scene
    // is built from that table.
    t.actor.Render = [](const veRenderView* view, veActor*) {
        gReentryResult = veWorld_RenderView(view->engine, view->world, gReentryCamera);
        return 1;
    };
    RenderActor actor;
    Scene scene(datakit::Scene_Room(), t);
    ASSERT_TRUE(scene.Ready());
    gReentryCamera = scene.camera;
    ASSERT_EQ(veWorld_AttachActor(AsActor(&actor), scene.world, veRender_MainView, 0), 1);
    scene.Look(veVec3{100, 256, 128}, veVec3{500, 256, 128});
    ErrorTrail trail;
    // The outer render still succeeds: refusing the inner one must not disturb the view in
    // progress.
    EXPECT_EQ(scene.Render(), 1);
    EXPECT_EQ(gReentryResult, 0);
    EXPECT_TRUE(trail.Names("World"));
    veWorld_DetachActor(AsActor(&actor), scene.world);
}

// A render hook queues 100 polygons more than the list can hold, and the driver must receive
// exactly the capacity. The room adds no translucent face of its own, which would take up an entry
// and lower the count.
TEST(Render, TheRenderListHoldsTenTwentyFourEntriesAndDropsTheRest)
{
    veModuleTable t = RenderModules();
    t.actor.Render = [](const veRenderView* view, veActor*) {
        for (int i = 0; i < kRenderListEntries + 100; ++i) {
            const veUserVertex v[3] = {{10, 10, 50, 0, 0, 255, 255, 255, 128},
                                       {20, 10, 50, 0, 0, 255, 255, 255, 128},
                                       {20, 20, 50, 0, 0, 255, 255, 255, 128}};
            veWorld_QueueActorPolys(view->world, veUserPoly_NewLoose(v, 3, nullptr, veUserPoly_Shaded, veUserRender_Sorted, 1));
        }
        return 1;
    };
    RenderActor actor;
    Scene scene(datakit::Scene_Room(), t);
    ASSERT_TRUE(scene.Ready());
    ASSERT_EQ(veWorld_AttachActor(AsActor(&actor), scene.world, veRender_MainView, 0), 1);
    scene.Look(veVec3{100, 256, 128}, veVec3{500, 256, 128});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), kRenderListEntries);
    veWorld_DetachActor(AsActor(&actor), scene.world);
}

// Three lights in view compete for two places, and the test checks which are kept, in what order,
// and how each is marked. The lights are added to the description before the scene is built from
// it.
TEST(Render, ShadowsComeFromTheNearestLightsInViewOncePerActorAndLight)
{
    datakit::LevelDesc d = datakit::Scene_Features();
    // From the eye at x 100: 19 units (radius 10), 20 (radius 300), 5 (radius 300);
    // a spotlight inside a box, out of every leaf in view.
    datakit::Level_AddLight(d, veVec3{119, 256, 128}, veVec3{255, 255, 255}, 10);
    datakit::Level_AddLight(d, veVec3{120, 256, 128}, veVec3{255, 255, 255}, 300);
    datakit::Level_AddLight(d, veVec3{105, 256, 128}, veVec3{255, 255, 255}, 300);
    datakit::Level_AddSpotlight(d, veVec3{288, 64, 32}, veVec3{255, 255, 255}, 500, veVec3{0, 0, 0}, 40);
    RenderActor actor, other;
    Scene scene(d);
    ASSERT_TRUE(scene.Ready());
    scene.driver.preferences.Words[0] |= kPref0_ActorShadows;
    // The 2 limits how many lights cast shadows; the 20 and the 96 come back in the shade call's
    // values 1 and 3.
    ASSERT_EQ(veEngine_SetShadows(scene.engine, 1, 2, 10, 20, 30, 96), 1);
    ASSERT_EQ(veWorld_AttachActor(AsActor(&actor), scene.world, veRender_MainView, 0), 1);
    ASSERT_EQ(veWorld_AttachActor(AsActor(&other), scene.world, veRender_MirrorViews, 0), 1);
    scene.Look(veVec3{100, 256, 128}, veVec3{500, 256, 128});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::BeginShadows), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::EndShadows), 1);
    const auto shades = scene.driver.Polys(DriverCall::ShadeShadows);
    ASSERT_EQ(shades.size(), 2u);
    EXPECT_FLOAT_EQ(shades[0]->shade[1], 20);
    EXPECT_FLOAT_EQ(shades[0]->shade[3], 96);
    // The third light is nearer than the farthest kept one and takes its place.
    ASSERT_EQ(actor.shadows.size(), 2u);
    // The lights at 19 and 20 units fill the two places first. The one at 5 units then replaces
    // the one at 20, so the order is 119 and 105 and not nearest first.
    EXPECT_FLOAT_EQ(actor.shadows[0].radius, 10);
    EXPECT_FLOAT_EQ(actor.shadows[0].position.x, 119);
    EXPECT_FLOAT_EQ(actor.shadows[1].position.x, 105);
    // Marks: 0 when the light lies less than its radius before the near plane.
    EXPECT_EQ(actor.shadowMarks, (std::vector<int>{1, 0}));
    EXPECT_EQ(shades[0]->shadowLight, 1);
    EXPECT_EQ(shades[1]->shadowLight, 0);
    EXPECT_TRUE(other.shadows.empty()) << "mirror-only actors cast no shadow";
    veWorld_DetachActor(AsActor(&actor), scene.world);
    veWorld_DetachActor(AsActor(&other), scene.world);
}

// Checks the demo level's content first in the loaded tables and entity sets, then by rendering it
// from the player start.
TEST(Render, TheDemoLevelHasLightsAFlickerADoorBetweenTwoAreasAndAWindow)
{
    Scene scene(datakit::Scene_Orvak());
    ASSERT_TRUE(scene.Ready());
    const veBspData* b = scene.world->bsp;
    int flicker = 0, window = -1;
    for (int32_t f = 0; f < b->faceCount; ++f) {
        // Counts style slots rather than faces, so a face with several styles can add more than
        // one.
        for (uint8_t style : b->faces[f].styles)
            flicker += style == kLightFlickerStyle;
        if (b->surfaces[f].flags & veSurface_Translucent)
            window = f;
    }
    EXPECT_GT(flicker, 0);
    ASSERT_GE(window, 0);
    const veVbspModel& door = *b->bspModels[1].record;
    EXPECT_NE(door.areaA, 0);
    EXPECT_NE(door.areaB, 0);
    // The door must join two different areas, neither of them 0, or connecting its model would
    // open nothing between them.
    EXPECT_NE(door.areaA, door.areaB);
    int lights = 0, spots = 0, starts = 0;
    for (const char* cls : {"light", "spotlight", "PlayerStart"}) {
        veEntityGroup* set = veWorld_FindEntitySet(scene.world, cls);
        for (veLevelEntity* e = veEntity_NextInSet(set, nullptr); e; e = veEntity_NextInSet(set, e))
            ++(cls[0] == 'l' ? lights : cls[0] == 's' ? spots : starts);
    }
    EXPECT_EQ(lights, 2);
    EXPECT_EQ(spots, 1);
    EXPECT_EQ(starts, 1);
    // From the player start, facing the wall with the window and the door.
    scene.Look(veVec3{64, 128, 60}, veVec3{300, 70, 60});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_TRUE(scene.Drew(window));
    EXPECT_EQ(veWorld_ConnectModelAreas(&scene.world->bsp->bspModels[1], 1, scene.world), 1);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_GT(scene.engine->counters[veCounter_Models], 0);
}

// A level with faces and no textures chunk builds with an empty bitmap list,
// and its faces reach the driver without a texture.
TEST(Render, ALevelWithoutTexturesDrawsItsFacesUntextured)
{
    datakit::LevelTables tables = datakit::Level_Compile(datakit::Scene_Room());
    tables.leftOut.push_back(veVbsp_Textures);
    // Set up before the scene so that it catches errors raised while the level is built; the last
    // of them becomes the failure message.
    ErrorTrail trail;
    Scene scene(datakit::Level_Serialize(tables));
    ASSERT_TRUE(scene.Ready()) << (trail.Since().empty() ? std::string() : trail.Since().back());
    EXPECT_EQ(scene.world->bsp->textureCount, 0);
    EXPECT_EQ(veWBitmap_GetCount(scene.world->bsp->bitmapList), 0);
    ASSERT_GT(scene.world->bsp->faceCount, 0);
    scene.Look(veVec3{64, 256, 128}, veVec3{512, 256, 128});
    ASSERT_EQ(scene.Render(), 1);
    // Without this the loop below could pass by having no polygons to look at.
    ASSERT_GT(scene.WorldPolys(), 0);
    for (const RecordedCall* c : scene.driver.Polys(DriverCall::WorldPoly))
        EXPECT_EQ(c->texture, nullptr);
}
