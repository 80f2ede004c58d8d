// User polygons: leaf lists, once-polygons, draw flags, sprites, sorting.
#include "RenderTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "World/WorldRecord.h"

using namespace rendertest;

namespace {

// Checks how user polygons are stored, drawn and deleted, with a fresh room scene for each fixture
// test. Polygons are made through Add or directly and filed by leaf; they then reach the recording
// driver through a full scene.Render or by a direct draw call. A direct draw needs UseCamera
// first, which sets the render state and camera and empties the driver's record. The driver's
// calls and vertices are then compared with values worked out from the camera at x 100 looking
// along +x. Bitmaps made here are owned by BitmapPtr, while polygons belong to the world until
// they are deleted.
struct BitmapDeleter {
    void operator()(veBitmap* b) const { veBitmap_Destroy(&b); }
};
using BitmapPtr = std::unique_ptr<veBitmap, BitmapDeleter>;

BitmapPtr NewBitmap(int size = 64) { return BitmapPtr(veBitmap_Create(1, size, size, vePixelFormat_32BitARGB)); }

veUserVertex Vertex(float x, float y, float z, float alpha = 255)
{
    return veUserVertex{x, y, z, 0, 0, 200, 100, 50, alpha};
}

// A quad facing -x at x, seen by a camera looking along +x.
std::vector<veUserVertex> Quad(float x, float y, float z, float half = 8, float alpha = 255)
{
    // The corners run round the square from the low y, low z one. That first corner decides the
    // leaf: Quad(300, 256, 128) is filed by (300, 248, 120), not by its centre.
    return {Vertex(x, y - half, z - half, alpha), Vertex(x, y + half, z - half, alpha), Vertex(x, y + half, z + half, alpha),
            Vertex(x, y - half, z + half, alpha)};
}

class UserPolyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.Ready());
        scene.Look(eye, veVec3{500, 256, 128});
    }
    veUserPoly* Add(const std::vector<veUserVertex>& v, int kind, uint32_t flags, veBitmap* bitmap = nullptr)
    {
        // The vertex count comes from the vector, so the same helper makes a quad from four
        // vertices or tries a sprite from one. The result may be null, which the bad argument test
        // relies on.
        return veUserPoly_New(scene.world, v.data(), static_cast<int>(v.size()), bitmap, kind, flags, 1.0f);
    }
    veBspLeafInfo& LeafOf(float x, float y, float z)
    {
        const veVec3 p{x, y, z};
        // This is a reference into the world's own leafInfos, so two lookups in one leaf give the
        // same address. The tests compare those addresses with a polygon's leafList.
        return scene.world->bsp->leafInfos[veWorld_LeafAtPoint(scene.world, &p)];
    }
    // Draws with the render state of the scene's camera, outside a render.
    void UseCamera()
    {
        // The driver's record is cleared last, so that what it holds afterwards comes from the
        // test's own draw calls and not from this setup.
        veUserPoly_SetRenderState(scene.engine, scene.world, scene.camera, nullptr, 0);
        veUserPoly_SetRenderCamera(scene.camera);
        scene.driver.Clear();
    }

    // The scene is looked at from here towards x 500 at the same y and z, so the distance ahead is
    // simply x - 100. A quad at x 300 is 200 away.
    const veVec3 eye{100, 256, 128};
    Scene scene{datakit::Scene_Room()};
};

} // namespace

TEST_F(UserPolyTest, PolygonsAreFiledNewestFirstInTheLeafOfTheirFirstVertex)
{
    // The later counts are taken relative to this one, so the test doesn't depend on how many
    // polygons the scene starts with.
    const int before = veUserPoly_Count(scene.world);
    veUserPoly* a = Add(Quad(300, 256, 128), veUserPoly_Shaded, 0);
    veUserPoly* b = Add(Quad(300, 250, 128), veUserPoly_Shaded, 0);
    veUserPoly* c = Add(Quad(300, 260, 128), veUserPoly_Shaded, 0);
    ASSERT_TRUE(a && b && c);
    veBspLeafInfo& leaf = LeafOf(300, 256, 128);
    // The lookup uses the quad's centre while the polygon is filed by its first corner, so this
    // also confirms that both points share a leaf before the list is examined.
    ASSERT_EQ(&leaf, a->leafList);
    EXPECT_EQ(leaf.userPolys, c);
    EXPECT_EQ(c->older, b);
    EXPECT_EQ(b->older, a);
    EXPECT_EQ(veUserPoly_Count(scene.world), before + 3);

    // With the list running c, b, a, the deletions take the head, then the tail, then the sole
    // entry left. Each case repairs different links: the leaf's head and b->newer, then b->older,
    // then the head back to null.
    veUserPoly_Delete(c, scene.world);
    EXPECT_EQ(leaf.userPolys, b) << "the next older becomes the head";
    EXPECT_EQ(b->newer, nullptr);
    veUserPoly_Delete(a, scene.world);
    EXPECT_EQ(b->older, nullptr);
    veUserPoly_Delete(b, scene.world);
    EXPECT_EQ(leaf.userPolys, nullptr);
    EXPECT_EQ(veUserPoly_Count(scene.world), before);

    // Moving the first vertex to another leaf files it there.
    veUserPoly* m = Add(Quad(300, 256, 128), veUserPoly_Shaded, 0);
    const veUserVertex far = Vertex(40, 40, 20);
    veUserPoly_Move(m, scene.world, &far);
    // The polygon must change lists and not only coordinates, because the world render draws
    // polygons by the visible leaf they are filed in.
    EXPECT_EQ(m->leafList, &LeafOf(40, 40, 20));
    veUserPoly_Delete(m, scene.world);
}

TEST_F(UserPolyTest, BadArgumentsMakeNoPolygonAndABitmapIsHeldWhileUsed)
{
    BitmapPtr bitmap = NewBitmap();
    ASSERT_NE(bitmap, nullptr);
    std::vector<veUserVertex> five = Quad(300, 256, 128);
    five.push_back(five[0]);
    // The array really holds five vertices and the bitmap is valid, so the count alone causes the
    // refusal. Four is accepted elsewhere in these tests; five and zero are not.
    EXPECT_EQ(veUserPoly_New(scene.world, five.data(), 5, bitmap.get(), veUserPoly_Textured, 0, 1), nullptr);
    EXPECT_EQ(veUserPoly_New(scene.world, five.data(), 0, bitmap.get(), veUserPoly_Textured, 0, 1), nullptr);
    EXPECT_EQ(Add(Quad(300, 256, 128), veUserPoly_Textured, 0), nullptr) << "textured without a bitmap";
    EXPECT_EQ(Add({Vertex(300, 256, 128)}, veUserPoly_Sprite, 0), nullptr) << "a sprite without a bitmap";

    // Only the change matters: the polygon adds one reference when made and gives it back when
    // deleted, leaving the test's own hold on the bitmap intact.
    const int32_t references = bitmap->references;
    veUserPoly* p = Add(Quad(300, 256, 128), veUserPoly_Textured, 0, bitmap.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bitmap->references, references + 1);
    veUserPoly_Delete(p, scene.world);
    EXPECT_EQ(bitmap->references, references);
}

TEST_F(UserPolyTest, AOncePolygonIsDrawnInTheNextRenderAndGoneAfterIt)
{
    const int before = veUserPoly_Count(scene.world);
    const std::vector<veUserVertex> q = Quad(300, 256, 128);
    ASSERT_NE(veUserPoly_NewOnce(scene.world, q.data(), 4, nullptr, veUserPoly_Shaded, 0, 1), nullptr);
    EXPECT_EQ(veUserPoly_Count(scene.world), before + 1);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 1);
    // The count and the leaf's head are both checked, since a polygon dropped from one but left in
    // the other would leave a stale entry behind.
    EXPECT_EQ(veUserPoly_Count(scene.world), before);
    EXPECT_EQ(LeafOf(300, 256, 128).userPolys, nullptr);
    ASSERT_EQ(scene.Render(), 1);
    // The first render drew one and this one draws none, so the polygon is gone and the driver's
    // count covers just the latest render.
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 0);

    // Deleted by the game before the render: the render must not free it again.
    veUserPoly* early = veUserPoly_NewOnce(scene.world, q.data(), 4, nullptr, veUserPoly_Shaded, 0, 1);
    ASSERT_NE(early, nullptr);
    veUserPoly_Delete(early, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(veUserPoly_Count(scene.world), before);
}

TEST_F(UserPolyTest, RenderFlagsBecomeDriverFlags)
{
    BitmapPtr plain = NewBitmap(), multi = NewBitmap(), bump = NewBitmap();
    // The flags are set by hand, so no bitmap chain has to be built to test how they are
    // translated.
    multi->useFlags |= kBitmapUse_MultiTextureHead;
    bump->useFlags |= kBitmapUse_BumpMapHead;
    // Each row gives the expected flags for both values of the second argument of
    // veUserPoly_DrawFlags: clipped for 0 and direct for 1. Only the sorted row differs between
    // them, with kPoly_DrawNow for 0 and nothing for 1. Translucency follows from the vertex
    // alpha, 128 against 255, and not from a render flag.
    struct Case {
        uint32_t renderFlags;
        float alpha;
        veBitmap* bitmap;
        uint32_t clipped;
        uint32_t direct;
    } cases[] = {
        {0, 255, plain.get(), 0, 0},
        {veUserRender_NoDepthWrite, 255, plain.get(), kPoly_NoDepthWrite, kPoly_NoDepthWrite},
        {veUserRender_NoDepthTest, 255, plain.get(), kPoly_NoDepthTest, kPoly_NoDepthTest},
        {veUserRender_Sorted, 255, plain.get(), kPoly_DrawNow, 0},
        {veUserRender_Clamp | veUserRender_Flag20, 255, plain.get(), kPoly_Clamp | 0x20, kPoly_Clamp | 0x20},
        {0, 128, plain.get(), kPoly_Translucent, kPoly_Translucent},
        {0, 255, multi.get(), kPoly_MultiTexture, kPoly_MultiTexture},
        {0, 255, bump.get(), kPoly_BumpChain, kPoly_BumpChain},
    };
    for (const Case& c : cases) {
        veUserPoly* p = Add(Quad(300, 256, 128, 8, c.alpha), veUserPoly_Textured, c.renderFlags, c.bitmap);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(veUserPoly_DrawFlags(p, 0), c.clipped) << c.renderFlags;
        EXPECT_EQ(veUserPoly_DrawFlags(p, 1), c.direct) << c.renderFlags;
        veUserPoly_Delete(p, scene.world);
    }
    // Shaded polygons take only the depth and translucency flags.
    veUserPoly* s = Add(Quad(300, 256, 128, 8, 10), veUserPoly_Shaded, veUserRender_Sorted | veUserRender_NoDepthTest |
                                                                            veUserRender_Clamp);
    // Sorted and Clamp leave no trace on a shaded polygon, while the alpha of 10 adds the
    // translucent flag.
    EXPECT_EQ(veUserPoly_DrawFlags(s, 0), kPoly_NoDepthTest | kPoly_Translucent);
    veUserPoly_Delete(s, scene.world);
}

TEST_F(UserPolyTest, SpritesScaleWithDistanceAndAreCutAtTheScreenEdge)
{
    BitmapPtr bitmap = NewBitmap(64);
    UseCamera();
    // A sprite 64 wide at distance 100 covers 64 x 320 / 100 = 204.8 pixels. In the last row it is
    // moved 99.84 sideways, which projects to 319.5 pixels and puts its centre on the edge. Half
    // of it, 102.4, remains, and its left U starts at 0.5.
    struct Case {
        const char* what;
        veVec3 at;
        int drawn;
        float width;
        float u0;
    } cases[] = {
        {"100 ahead: 64 x 320 / 100", {eye.x + 100, eye.y, eye.z}, 1, 204.8f, 0},
        {"nearer than 1: nothing", {eye.x + 0.5f, eye.y, eye.z}, 0, 0, 0},
        // Its centre on the screen's left edge (screen left is world +y here).
        {"half off the left", {eye.x + 100, eye.y + 100 * 319.5f / 320.0f, eye.z}, 1, 102.4f, 0.5f},
    };
    for (const Case& c : cases) {
        const veUserVertex v = Vertex(c.at.x, c.at.y, c.at.z);
        // A sprite is given by one vertex, its centre; the four corners seen by the driver are
        // worked out when it is drawn.
        veUserPoly* p = veUserPoly_New(scene.world, &v, 1, bitmap.get(), veUserPoly_Sprite, 0, 1.0f);
        ASSERT_NE(p, nullptr);
        scene.driver.Clear();
        veUserPoly_Render(p);
        const auto polys = scene.driver.Polys(DriverCall::MeshPoly);
        // This has to be an assertion, because the code below reads polys[0] and must not run when
        // nothing was drawn.
        ASSERT_EQ(static_cast<int>(polys.size()), c.drawn) << c.what;
        if (c.drawn) {
            const std::vector<DriverVertex>& q = polys[0]->vertices;
            ASSERT_EQ(q.size(), 4u);
            EXPECT_NEAR(q[1].X - q[0].X, c.width, 0.05f) << c.what;
            EXPECT_NEAR(q[0].U, c.u0, 1e-3f) << c.what;
            EXPECT_NEAR(q[1].U, 1.0f, 1e-3f) << c.what;
            // The driver gets half the distance as Z: 100 ahead gives 50. The sorting test uses
            // the same factor.
            EXPECT_FLOAT_EQ(q[0].Z, 50.0f) << c.what;
        }
        veUserPoly_Delete(p, scene.world);
    }
}

TEST_F(UserPolyTest, SortedPolygonsOfALeafAreDrawnFarToNearAndTheOverflowFirst)
{
    // 1,025 sorted polygons in one leaf, made nearest first.
    constexpr int kMany = kUserPolyMaxSorted + 1;
    std::vector<veUserPoly*> made;
    for (int i = 0; i < kMany; ++i) {
        // The quads run from x 200 to 456 in steps of 0.25, which a float holds exactly, so no two
        // have the same depth.
        const float x = 200 + 0.25f * static_cast<float>(i);
        made.push_back(Add(Quad(x, 256, 128, 4, 128), veUserPoly_Shaded, veUserRender_Sorted));
        ASSERT_NE(made.back(), nullptr);
        ASSERT_EQ(made.back()->leafList, made.front()->leafList) << "all in one leaf";
    }
    UseCamera();
    veUserPoly_RenderList(static_cast<veUserPoly*>(made.front()->leafList->userPolys));
    const auto polys = scene.driver.Polys(DriverCall::ShadedPoly);
    // The polygon beyond the sorting limit must still be drawn, not dropped, so the full 1,025 are
    // expected.
    ASSERT_EQ(static_cast<int>(polys.size()), kMany);
    // Walked newest first: the oldest, nearest one is the one past 1,024.
    EXPECT_NEAR(polys[0]->vertices[0].Z, (200 - eye.x) * 0.5f, 1e-3f);
    // The comparison starts at 2 because polys[0] is the overflow polygon, the nearest of all, and
    // would break the far to near order against polys[1].
    for (int i = 2; i < kMany; ++i)
        EXPECT_GE(polys[i - 1]->vertices[0].Z, polys[i]->vertices[0].Z) << i;
    // The loop above allows equal depths, so this strict check rules out a list of identical ones.
    // Z should fall from (456 - 100) x 0.5 = 178 to 50.125.
    EXPECT_GT(polys[1]->vertices[0].Z, polys[kMany - 1]->vertices[0].Z);
    for (veUserPoly* p : made)
        veUserPoly_Delete(p, scene.world);
}

TEST_F(UserPolyTest, OnlyPolygonsOfVisibleLeavesAreDrawnWithTheWorld)
{
    ASSERT_NE(Add(Quad(300, 256, 128), veUserPoly_Shaded, 0), nullptr);
    // The second polygon is sorted, so the count of 2 shows that sorted and unsorted ones both
    // come out of a full render.
    ASSERT_NE(Add(Quad(300, 256, 128), veUserPoly_Shaded, veUserRender_Sorted), nullptr);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 2);
    // Behind the camera: in view of nothing.
    scene.Look(eye, veVec3{-500, 256, 128});
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 0);
}

TEST_F(UserPolyTest, ALeafTheWalkFoundEmptyShowsAPolygonAddedToItLater)
{
    veUserPoly* p = Add(Quad(300, 256, 128), veUserPoly_Shaded, 0);
    ASSERT_NE(p, nullptr);
    // The camera stands still through all three renders, so visibility need not be recomputed
    // between them. The counts 1, 0, 1 show that a leaf found empty in one render is looked at
    // again in the next.
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 1);
    veUserPoly_Delete(p, scene.world);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 0);
    ASSERT_NE(Add(Quad(300, 256, 128), veUserPoly_Shaded, 0), nullptr);
    ASSERT_EQ(scene.Render(), 1);
    EXPECT_EQ(scene.driver.Count(DriverCall::ShadedPoly), 1);
}
