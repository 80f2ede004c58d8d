// Polygon clipping against one plane, projection, and the view and portal
// plane sets.
#include "Engine/Camera.h"
#include "World/Clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The kept side is dot(normal, p) >= distance, so this plane keeps points with x >= 1 and counts x
// == 1 as inside.
const veClipPlane kXAtLeast1{{1, 0, 0}, 1, kClipPlaneGeneral};

std::vector<veVec3> ClipXYZ(const std::vector<veVec3>& in, const veClipPlane& plane, int* result)
{
    // One plane adds at most one vertex to a convex polygon: it cuts off at least one corner and
    // puts two crossings in its place. Hence the room for input + 1.
    std::vector<veVec3> out(in.size() + 1);
    int n = -1;
    *result = veClip_PolyPlaneXYZ(&plane, in.data(), out.data(), static_cast<int>(in.size()), &n);
    // The clipper has to set n even when nothing is left. A leftover -1 would become a huge size_t
    // here and make resize throw.
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(Clip, OnePlaneKeepsCutsOrDropsAPolygon)
{
    struct Case {
        const char* what;
        std::vector<veVec3> in;
        // Expected vertices are those kept plus two crossings when the plane cuts the polygon. For
        // the five-sided case only (0, 0, 0) lies below x = 1, so three corners stay and the edges
        // to (4, 0, 0) and (2, 6, 0) give one crossing apiece: 3 + 2 = 5.
        int count;
        int result;
    } cases[] = {
        {"inside, unchanged", {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, 3, 1},
        {"outside", {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, 0, 0},
        {"one corner cut off", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, 4, 1},
        {"quad cut through two edges", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 4, 1},
        {"corner beyond, quad gives five", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 6, 0}}, 5, 1},
        {"vertex on the plane is inside", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 3, 1},
    };
    for (const Case& c : cases) {
        int result = -1;
        const std::vector<veVec3> out = ClipXYZ(c.in, kXAtLeast1, &result);
        EXPECT_EQ(static_cast<int>(out.size()), c.count) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Crossings are computed in floating point, so they may fall a hair short of the plane. A
        // polygon clipped to nothing skips this loop and rests on the count alone.
        for (const veVec3& p : out)
            EXPECT_GE(p.x, 1.0f - 1e-6f) << c.what;
    }
    // An uncut polygon must come back with its x values copied exactly, not recomputed, hence the
    // comparison without a tolerance.
    int result = 0;
    const std::vector<veVec3> same = ClipXYZ(cases[0].in, kXAtLeast1, &result);
    for (size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ(same[i].x, cases[0].in[i].x);
}

TEST(Clip, CrossingVerticesCarryTheirLayoutsAttributes)
{
    const veVec3 in[3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    // Vertex 0 has zeros and vertex 2 the full values, so at the middle of edge 2-0 an
    // interpolated attribute is half of vertex 2's, while one outside the layout is copied whole.
    // The colour layout, for example, gives 10, 20, 15, 20, 25, 60.
    const veClipAttr attr[3] = {{0, 0, 0, 0, 0, 0}, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}};
    veVec3 out[4];
    veClipAttr outAttr[4];
    int n = 0;
    // Vertex 0 lies outside x >= 1: the output is the crossing on edge 0-1,
    // vertices 1 and 2, then the crossing on edge 2-0 at its middle.
    struct Layout {
        int (*clip)(veClipAttr*, const veClipPlane*, const veVec3*, veVec3*, const veClipAttr*, int, int*);
        bool interpolated[6];
    } layouts[] = {
        {veClip_PolyPlaneUV, {true, true, false, false, false, false}},
        {veClip_PolyPlaneColour, {false, false, true, true, true, false}},
        {veClip_PolyPlaneAttr5, {true, true, true, true, true, false}},
        {veClip_PolyPlaneAttr6, {true, true, true, true, true, true}},
    };
    for (const Layout& l : layouts) {
        ASSERT_EQ(l.clip(outAttr, &kXAtLeast1, in, out, attr, 3, &n), 1);
        ASSERT_EQ(n, 4);
        // The six attributes are walked as an array, which relies on veClipAttr being six floats
        // in a row from u on. The order of the interpolated flags follows that layout.
        const float* got = &outAttr[3].u;
        const float* full = &attr[2].u;
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(got[k], l.interpolated[k] ? full[k] * 0.5f : full[k]) << k;
        EXPECT_FLOAT_EQ(out[3].x, 1);
        EXPECT_FLOAT_EQ(out[3].y, 1);
        EXPECT_FLOAT_EQ(out[0].x, 1);
        EXPECT_FLOAT_EQ(out[0].y, 0);
    }
}

TEST(Clip, ANonConvexInputThatWouldOverrunGivesNothing)
{
    // A comb: every tooth crosses the plane twice, more vertices than
    // input + 1 would come out.
    std::vector<veVec3> comb;
    // Eight teeth make 16 vertices and all 16 edges, the closing one included, cross x = 1. With
    // the 8 vertices at x = 2 that would be 24 output vertices where 17 are allowed.
    for (int i = 0; i < 8; ++i) {
        comb.push_back(veVec3{0, static_cast<float>(i), 0});
        comb.push_back(veVec3{2, static_cast<float>(i) + 0.5f, 0});
    }
    std::vector<veVec3> out(comb.size() + 1, veVec3{-7, -7, -7});
    // The buffer has the 17 allowed slots plus 8 filled with -7. The 24 vertices of an unchecked
    // clip would still fit in these 25, so an overrun shows up as a changed marker and not as a
    // stray write.
    std::vector<veVec3> guarded(out.size() + 8, veVec3{-7, -7, -7});
    int n = -1;
    EXPECT_EQ(veClip_PolyPlaneXYZ(&kXAtLeast1, comb.data(), guarded.data(), static_cast<int>(comb.size()), &n), 0);
    EXPECT_EQ(n, 0);
    for (size_t i = comb.size() + 1; i < guarded.size(); ++i)
        EXPECT_EQ(guarded[i].x, -7) << "written past input + 1";
}

TEST(Clip, ProjectionClampsToTheScreenAndKeepsTheNearestDepth)
{
    const veCameraRect rect{0, 639, 0, 479};
    veCamera* c = veCamera_New(&rect);
    ASSERT_NE(c, nullptr);
    // The first point is at depth 2, as the camera looks down -z. With the centre at (319.5,
    // 239.5) and a scale of 320 it lands at X = 319.5 + 320 / 2 = 479.5 and Y = 239.5 - 160 =
    // 79.5. The second has depth 0, where the division needs a smallest depth and X then clamps to
    // the right edge.
    const veVec3 p[2] = {{1, 1, -2}, {1, 0, 0}};
    const veClipAttr a[2] = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}};
    DriverVertex v[2];
    for (DriverVertex& x : v)
        x.a = -1;
    // The return value points just past the last vertex written, so a caller can go on appending
    // there.
    EXPECT_EQ(veClip_ProjectPolyAttr5(v, c, p, a, 2), v + 2);
    EXPECT_FLOAT_EQ(v[0].X, 479.5f);
    EXPECT_FLOAT_EQ(v[0].Y, 79.5f);
    EXPECT_FLOAT_EQ(v[0].Z, 1.0f);
    EXPECT_FLOAT_EQ(v[0].b, 5);
    EXPECT_FLOAT_EQ(v[0].a, -1);  // five attributes: alpha untouched
    EXPECT_FLOAT_EQ(v[1].X, 639);
    EXPECT_FLOAT_EQ(v[1].Z, 0.005f);
    veCamera_Destroy(&c);
}

TEST(Clip, ViewPlanesPassPointsInsideTheScreenAndRejectThoseOutside)
{
    const veCameraRect rect{0, 639, 0, 479};
    veCamera* c = veCamera_New(&rect);
    ASSERT_NE(c, nullptr);
    veClipPlanes planes;
    veClip_ViewPlanes(&planes, c);
    ASSERT_EQ(planes.count, 5);
    EXPECT_FLOAT_EQ(planes.planes[4].distance, 4.0f);
    // The planes are worked out from the camera at the time of the call, so they have to be built
    // again after the far clip changes. A far clip of 1500 comes out as distance -3000, the same
    // factor of two by which depth 2 projects to Z 1 above.
    veCamera_SetFarClip(c, 1, 1500);
    veClip_ViewPlanes(&planes, c);
    ASSERT_EQ(planes.count, 6);
    EXPECT_FLOAT_EQ(planes.planes[5].distance, -3000.0f);

    // A point at depth 100 one pixel inside, then one outside, each edge.
    const float depth = 100, k = depth / c->scale;
    struct Edge {
        float x, y;
    } inside[] = {{0.5f, 239.5f}, {638.5f, 239.5f}, {319.5f, 0.5f}, {319.5f, 478.5f}},
      outside[] = {{-1.5f, 239.5f}, {640.5f, 239.5f}, {319.5f, -1.5f}, {319.5f, 480.5f}};
    auto passes = [&](Edge e) {
        const veVec3 p{(e.x - c->xCentre) * k, (c->yCentre - e.y) * k, -depth};
        for (int i = 0; i < planes.count; ++i)
            if (planes.planes[i].normal.x * p.x + planes.planes[i].normal.y * p.y + planes.planes[i].normal.z * p.z <
                planes.planes[i].distance)
                return false;
        return true;
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(passes(inside[i])) << i;
        EXPECT_FALSE(passes(outside[i])) << i;
    }
    veCamera_Destroy(&c);
}

TEST(Clip, CornerRowsPickTheFarthestAndNearestCorners)
{
    veClipPlanes p{};
    p.count = 1;
    p.planes[0] = veClipPlane{{-1, 1, 0}, 0, kClipPlaneGeneral};
    veClip_PlanesPrepareBoxTest(&p);
    // The entries index a box stored as min x, y, z, max x, y, z. The first three pick the corner
    // farthest along the normal, the last three the nearest. For (-1, 1, 0) the farthest is min x,
    // max y, max z = 0, 4, 5; a zero component counts as positive.
    const int32_t expected[6] = {0, 4, 5, 3, 1, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.rows[0][i], expected[i]) << i;
    const float behind[6] = {5, -5, 0, 6, -4, 1};     // x > y everywhere
    const float inFront[6] = {-6, 4, 0, -5, 5, 1};    // y > x everywhere
    // The farthest corner gives 1 + 1 = 2 and the nearest -1 - 1 = -2, so the box straddles the
    // plane and both tests must say no.
    const float across[6] = {-1, -1, 0, 1, 1, 1};
    EXPECT_TRUE(veClip_BoxBehind(&p, 0, behind));
    EXPECT_TRUE(veClip_BoxInFront(&p, 0, inFront));
    EXPECT_FALSE(veClip_BoxBehind(&p, 0, across));
    EXPECT_FALSE(veClip_BoxInFront(&p, 0, across));
}

TEST(Clip, PortalPlanesFollowThePolygonsEdges)
{
    const veVec3 quad[4] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
    veClipPlanes p;
    ASSERT_EQ(veClip_PlanesFromPolygon(&p, quad, 4, 1), 1);
    ASSERT_EQ(p.count, 4);
    // The dot products below are compared with 0 and not with a plane's distance, which takes the
    // planes to run through the camera at the origin.
    const veVec3 centre{0, 0, -5}, beside{3, 0, -5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(veVec3_DotProduct(&p.planes[i].normal, &centre), 0) << i;
        EXPECT_NEAR(veVec3_Length(&p.planes[i].normal), 1, 1e-5f);
    }
    // A point beside the portal is behind the plane of the edge it lies beyond but may be in front
    // of the others, so one rejection is enough.
    bool rejected = false;
    for (int i = 0; i < 4; ++i)
        rejected |= veVec3_DotProduct(&p.planes[i].normal, &beside) < 0;
    EXPECT_TRUE(rejected);

    // The first edge is about 0.07 long and gets no plane, since so short an edge gives no
    // dependable normal; the other three edges keep theirs.
    const veVec3 shortEdge[4] = {{-1, -1, -5}, {-0.95f, -1.05f, -5}, {1, 1, -5}, {-1, 1, -5}};
    ASSERT_EQ(veClip_PlanesFromPolygon(&p, shortEdge, 4, 1), 1);
    EXPECT_EQ(p.count, 3);
    std::vector<veVec3> big(32, veVec3{0, 0, -1});
    EXPECT_EQ(veClip_PlanesFromPolygon(&p, big.data(), 32, 0), 0);
}

TEST(Clip, PlanesMovedToWorldSpaceKeepWhatTheCameraSees)
{
    const veCameraRect rect{0, 639, 0, 479};
    veCamera* c = veCamera_New(&rect);
    ASSERT_NE(c, nullptr);
    veXform t;
    veXform_SetZRotation(&t, 0.7f);
    t.TX = 100;
    t.TY = 50;
    t.TZ = -20;
    veCamera_SetViewTransform(&t, c);
    veClipPlanes view, world;
    veClip_ViewPlanes(&view, c);
    veClip_TransformPlanes(c, &view, &world);
    ASSERT_EQ(world.count, view.count);
    // At scale 320 the first point projects to about (338.7, 252.3). The second lands at X = 319.5
    // + 8 * 320, far beyond 639.
    const veVec3 cameraPoints[2] = {{3, -2, -50}, {80, 0, -10}};  // in view, then off to the right
    for (int k = 0; k < 2; ++k) {
        veVec3 w;
        veXform_TransformPoint(&t, &cameraPoints[k], &w);
        bool inView = true, inWorld = true;
        for (int i = 0; i < view.count; ++i) {
            inView &= veVec3_DotProduct(&view.planes[i].normal, &cameraPoints[k]) >= view.planes[i].distance;
            inWorld &= veVec3_DotProduct(&world.planes[i].normal, &w) >= world.planes[i].distance;
        }
        // Tying the view result to a known answer keeps the next check from passing when both
        // plane sets are wrong in the same way.
        EXPECT_EQ(inView, k == 0);
        EXPECT_EQ(inWorld, inView) << k;
    }
    veCamera_Destroy(&c);
}
