// The collision walks over the trace tables against a copy of the walks as
// they stood before them (bench/TraceToday.h): the same answer, bit for
// bit, for many random segment traces and box sweeps through built worlds,
// and the tables refused where the walks could not trust them.
#include "WorldTestSupport.h"

#include "World/Collision.h"
#include "datakit/LevelScenes.h"

#define TODAY_NAMESPACE today
#define TODAY_VISIT(node)
#include "../../bench/TraceToday.h"
#include "World/WorldRecord.h"
#undef TODAY_NAMESPACE
#undef TODAY_VISIT

#include <cstring>
#include <memory>
#include <vector>

using namespace datakit;
using worldtest::Build;
using worldtest::FreeWorld;

namespace {

struct Scene {
    veWorld* w = nullptr;
    explicit Scene(const LevelDesc& d) : w(Build(d)) {}
    ~Scene() { FreeWorld(w); }
};

bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Leans every third plane of the level off its axis (the nodes' and the
// leaf sides' alike) and builds the trace copy again: a tree no box level
// gives, whose nodes and leaf sides on no axis take the walks' general
// formulas beside the axial ones. Both walks read the same planes, so they
// must still agree bit for bit, however the leaves now lie.
void LeanPlanes(veBspData* b)
{
    for (int32_t i = 0; i < b->planeCount; i += 3) {
        veVbspPlane& p = b->planes[i];
        p.normal = veVec3{p.normal.x + 0.25f * p.normal.y, p.normal.y + 0.25f * p.normal.z,
                          p.normal.z + 0.25f * p.normal.x};
        veVec3_Normalize(&p.normal);
        p.type = kPlaneType_Made;
    }
    ASSERT_EQ(veCollision_BuildTree(b), 1);
}

TEST(TraceWalk, AnswersAsTheOldWalkBitForBit)
{
    Scene grid(Level_GridDesc(6, 5, 4, 32, 96));
    Scene doors(Scene_DoorRooms());
    Scene leaning(Level_GridDesc(6, 5, 4, 32, 96));
    ASSERT_TRUE(grid.w && doors.w && leaning.w);
    LeanPlanes(leaning.w->bsp);
    veXform turned;
    veXform_SetZRotation(&turned, 0.3f);
    veXform_Translate(&turned, 5, -20, 10);
    veWorld_PlaceModel(&doors.w->bsp->bspModels[1], &turned);
    uint32_t seed = 777;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    struct World {
        veWorld* w;
        veVec3 lo, hi;
    };
    const World worlds[] = {{grid.w, {-20, -20, -20}, {620, 520, 420}},
                            {doors.w, {-20, -20, -20}, {560, 300, 140}},
                            {leaning.w, {-20, -20, -20}, {620, 520, 420}}};
    int hits = 0, misses = 0, queries = 0;
    for (const World& wd : worlds) {
        for (int i = 0; i < 6000; ++i) {
            const veVec3 a{next(wd.lo.x, wd.hi.x), next(wd.lo.y, wd.hi.y), next(wd.lo.z, wd.hi.z)};
            veVec3 d{next(-300, 300), next(-300, 300), next(-300, 300)};
            if (i % 9 == 0)
                d = veVec3{0, d.y, 0};   // along an axis
            if (i % 17 == 0)
                d = veVec3{0, 0, 0};     // no length
            const veVec3 b{a.x + d.x, a.y + d.y, a.z + d.z};
            // Segments, cubes of 16 and 32 and boxes of any shape.
            const int kind = i % 4;
            const float half = kind == 1 ? 8.f : 16.f;
            veVec3 mn{-half, -half, -half}, mx{half, half, half};
            if (kind == 3) {
                mn = veVec3{-next(0, 24), -next(0, 24), -next(0, 40)};
                mx = veVec3{next(0, 24), next(0, 24), next(0, 40)};
            }
            const int32_t flags = veQuery_Models | (i % 5 == 0 ? veQuery_FirstModel : 0);
            veSweepResult r1{}, r2{};
            const veSweepRequest q1{kind ? &mn : nullptr, kind ? &mx : nullptr, &a, &b, 1, flags, -1, nullptr, &r1,
                                    nullptr};
            const veSweepRequest q2{kind ? &mn : nullptr, kind ? &mx : nullptr, &a, &b, 1, flags, -1, nullptr, &r2,
                                    nullptr};
            const int h1 = veCollision_Sweep(wd.w, &q1);
            const int h2 = today::Today_Sweep(wd.w, &q2);
            ASSERT_EQ(h1, h2) << "query " << i << " kind " << kind;
            ++queries;
            hits += h1;
            misses += !h1;
            if (!h1)
                continue;
            ASSERT_EQ(r1.model, r2.model) << i;
            ASSERT_TRUE(SameBits(&r1.impact, &r2.impact, sizeof r1.impact)) << i;
            ASSERT_TRUE(SameBits(&r1.fraction, &r2.fraction, sizeof r1.fraction)) << i;
            ASSERT_TRUE(SameBits(&r1.normal, &r2.normal, sizeof r1.normal)) << i;
            ASSERT_TRUE(SameBits(&r1.distance, &r2.distance, sizeof r1.distance)) << i;
            if (kind == 0) {
                // The segment trace's own entry: its plane as well.
                veVec3 i1{}, i2{};
                veVbspPlane p1{}, p2{};
                ASSERT_EQ(veCollision_TraceSegment(wd.w, &a, &b, 1, flags, &i1, &p1, nullptr, nullptr, nullptr, -1,
                                                   nullptr, nullptr),
                          today::Today_TraceSegment(wd.w, &a, &b, 1, flags, &i2, &p2, nullptr, nullptr, nullptr, -1,
                                                    nullptr, nullptr));
                ASSERT_TRUE(SameBits(&i1, &i2, sizeof i1)) << i;
                ASSERT_TRUE(SameBits(&p1.normal, &p2.normal, sizeof p1.normal)) << i;
                ASSERT_EQ(p1.type, p2.type) << i;
            }
        }
    }
    EXPECT_GT(hits, 4500);
    EXPECT_GT(misses, 1500);
    EXPECT_EQ(queries, 18000);
}

// A level made by hand: one node whose two children are given.
struct OneNode {
    veBspData b{};
    veVbspModel model{};
    veVbspNode nodes[2]{};
    veVbspLeaf leaves[2]{};
    veVbspLeafSide sides[1]{{0, 0}};
    veVbspPlane planes[1]{{{1, 0, 0}, 0, 0}};

    veBspData* Finish()
    {
        b.models = &model;
        b.modelCount = 1;
        b.nodes = nodes;
        b.nodeCount = 2;
        b.leaves = leaves;
        b.leafCount = 2;
        b.leafSides = sides;
        b.leafSideCount = 1;
        b.planes = planes;
        b.planeCount = 1;
        return &b;
    }
};

// What the walks no longer check, the copy refuses to be built from: a
// child, a plane or a leaf side outside its table, a node reached twice (a
// cycle), a tree deeper than the world allows.
TEST(TraceWalk, TablesTheWalksCannotTrustAreRefused)
{
    struct Case {
        const char* what;
        void (*spoil)(OneNode&);
        int built;
    };
    const Case cases[] = {
        {"sound", [](OneNode&) {}, 1},
        {"child past the nodes", [](OneNode& h) { h.nodes[0].children[1] = 2; }, 0},
        {"child past the leaves", [](OneNode& h) { h.nodes[0].children[0] = -3; }, 0},
        {"plane past the planes", [](OneNode& h) { h.nodes[1].plane = 1; }, 0},
        {"negative plane", [](OneNode& h) { h.nodes[0].plane = -1; }, 0},
        {"side plane past the planes", [](OneNode& h) { h.sides[0].plane = 4; }, 0},
        {"sides past the table", [](OneNode& h) { h.leaves[1].leafSideCount = 2; }, 0},
        {"a cycle", [](OneNode& h) { h.nodes[1].children[0] = 0; }, 0},
        {"root past the nodes", [](OneNode& h) { h.model.rootNode = 5; }, 0},
    };
    for (const Case& c : cases) {
        OneNode h;
        h.model.rootNode = 0;
        h.nodes[0].children[0] = 1;    // node 1
        h.nodes[0].children[1] = -1;   // leaf 0
        h.nodes[1].children[0] = -1;
        h.nodes[1].children[1] = -2;   // leaf 1, solid with one side
        h.leaves[1].contents = 1;
        h.leaves[1].leafSideCount = 1;
        c.spoil(h);
        veBspData* b = h.Finish();
        EXPECT_EQ(veCollision_BuildTree(b), c.built) << c.what;
        EXPECT_EQ(b->traceRoots != nullptr, c.built == 1) << c.what;
        if (c.built) {
            // Depth first, front first: the root, its front node, then the
            // leaves with contents in that order; the empty ones all one.
            EXPECT_EQ(b->traceNodeCount, 2);
            EXPECT_EQ(b->traceNodes[0].children[0], 1);
            EXPECT_EQ(b->traceNodes[0].children[1], kTraceEmptyLeaf);
            EXPECT_EQ(b->traceNodes[1].children[0], kTraceEmptyLeaf);
            EXPECT_EQ(b->traceNodes[1].children[1], -1 - 0);
            EXPECT_EQ(b->traceLeafCount, 1);
            EXPECT_EQ(b->traceLeaves[0].leaf, 1);
        }
        veCollision_FreeTree(b);
    }

    // A chain one node deeper than the world allows.
    const int32_t count = kWorldMaxTreeDepth + 1;
    std::vector<veVbspNode> chain(size_t(count), veVbspNode{});
    for (int32_t i = 0; i < count; ++i) {
        chain[size_t(i)].children[0] = i + 1 < count ? i + 1 : -1;
        chain[size_t(i)].children[1] = -1;
    }
    OneNode h;
    veBspData* b = h.Finish();
    b->nodes = chain.data();
    b->nodeCount = count;
    EXPECT_EQ(veCollision_BuildTree(b), 0);
    chain[size_t(count - 2)].children[0] = -1;
    EXPECT_EQ(veCollision_BuildTree(b), 1) << "one node less";
    veCollision_FreeTree(b);
}

} // namespace
