// A copy of the collision walks as they stood before the trace tables
// (node -> plane index -> plane, a bounds and depth check per node, a tree
// path kept at every node): the baseline bench_trace measures today's walk
// against, and the reference the trace tests compare it with bit for bit.
// Include with TODAY_NAMESPACE naming the namespace the copy goes into and
// TODAY_VISIT(node) the statement run at every node and leaf entered (empty
// for the timed copy; a counter for the one that counts the nodes visited).
// Deliberately without an include guard: a file may hold both copies.
#include "World/Collision.h"

#include "Base/Error.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TODAY_NAMESPACE {
// Internal, as the walk's own helpers were: the compiler inlines them as it
// did there.
namespace {

const char* const kModule = kCollisionSource;

// A hit farther than this from the start is not reported.
constexpr float kNoHitDistance = 99999.0f;
// A sweep stops this far in front of the side it hits, along its normal.
constexpr float kSweepBackOff = 0.1f;
constexpr float kActorSlack = 1.0f;
constexpr float kSegmentSlack = 2.0f;

veVec3 Add(const veVec3& a, const veVec3& b) { return veVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
veVec3 Mul(const veVec3& a, float s) { return veVec3{a.x * s, a.y * s, a.z * s}; }
float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
veVec3 Lerp(const veVec3& a, const veVec3& b, float t) { return Add(a, Mul(Sub(b, a), t)); }
float Clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

bool IsIdentityRotation(const veXform& x)
{
    return x.AX == 1 && x.AY == 0 && x.AZ == 0 && x.BX == 0 && x.BY == 1 && x.BZ == 0 && x.CX == 0 && x.CY == 0 &&
           x.CZ == 1;
}

// A model's space: p_model = Rᵀ(p - T - c) + c.
struct ModelSpace {
    const veXform* xf;
    veVec3 pivot;

    veVec3 ToModel(const veVec3& p) const
    {
        const veVec3 q{p.x - xf->TX - pivot.x, p.y - xf->TY - pivot.y, p.z - xf->TZ - pivot.z};
        veVec3 r;
        veWorld_RotateByTranspose(xf, &q, &r);
        return Add(r, pivot);
    }
    veVec3 ToWorld(const veVec3& p) const
    {
        const veVec3 q = Sub(p, pivot);
        veVec3 r;
        veXform_Rotate(xf, &q, &r);
        return veVec3{r.x + pivot.x + xf->TX, r.y + pivot.y + xf->TY, r.z + pivot.z + xf->TZ};
    }
    veVec3 NormalToWorld(const veVec3& n) const
    {
        veVec3 r;
        veXform_Rotate(xf, &n, &r);
        return r;
    }
};

bool Overlaps(const veExtBox& a, const veExtBox& b)
{
    return a.Min.x <= b.Max.x && b.Min.x <= a.Max.x && a.Min.y <= b.Max.y && b.Min.y <= a.Max.y &&
           a.Min.z <= b.Max.z && b.Min.z <= a.Max.z;
}

veExtBox Grown(const veExtBox& b, float by)
{
    return veExtBox{veVec3{b.Min.x - by, b.Min.y - by, b.Min.z - by}, veVec3{b.Max.x + by, b.Max.y + by, b.Max.z + by}};
}

veExtBox SegmentBounds(const veVec3& a, const veVec3& b)
{
    veExtBox box;
    veExtBox_Set(&box, &a, &b);
    return box;
}

// A model of the level that collision may test: model 0 always, the others
// when they have a tree of their own (their record is set).
bool ModelUsable(const veBspData* b, int i) { return i == 0 || b->bspModels[i].record != nullptr; }

veWorldActor* ActorEntry(veWorld* w, int i) { return &w->actors[i]; }

bool ActorPasses(const veWorld* w, veWorldActor* e, int32_t userMask, veCollisionAcceptFn accept, void* userData,
                 veExtBox* box)
{
    if (!(e->renderFlags & veRender_Solid) || !(e->userData & userMask))
        return false;
    if (accept && !accept(nullptr, e->actor, userData))
        return false;
    return w->modules.actor.GetCollisionBox(e->actor, box) != 0;
}

// ---- Segment trace through one tree ----

struct SegmentTrace {
    const veBspData* bsp;
    int32_t mask;
    bool recorded;
    veVec3 impact;
    int32_t plane;
    int32_t side;   // 1: the segment came from the plane's back
    int32_t node;
};

// The node's plane, or null when the node or its plane index lies outside
// the level's tables: every walk checks, since a level without planes still
// has a node 0.
const veVbspPlane* NodePlane(const veBspData* b, int32_t node)
{
    if (node >= b->nodeCount)
        return nullptr;
    const int32_t p = b->nodes[node].plane;
    return p >= 0 && p < b->planeCount ? &b->planes[p] : nullptr;
}

const veVbspLeaf* LeafOf(const veBspData* b, int32_t node)
{
    const int32_t leaf = -1 - node;
    return leaf < b->leafCount ? &b->leaves[leaf] : nullptr;
}

int TraceNode(SegmentTrace& t, int32_t node, const veVec3& p1, const veVec3& p2, int depth)
{
    TODAY_VISIT(node);
    if (node < 0) {
        const veVbspLeaf* leaf = LeafOf(t.bsp, node);
        return leaf && (leaf->contents & t.mask) != 0;
    }
    if (depth > kWorldMaxTreeDepth)
        return 0;
    const veVbspPlane* planePtr = NodePlane(t.bsp, node);
    if (!planePtr)
        return 0;
    const veVbspNode& n = t.bsp->nodes[node];
    const veVbspPlane& plane = *planePtr;
    const float d1 = vePlane_PointDistance(&plane, &p1);
    const float d2 = vePlane_PointDistance(&plane, &p2);
    if (d1 >= 0 && d2 >= 0)
        return TraceNode(t, n.children[0], p1, p2, depth + 1);
    if (d1 < 0 && d2 < 0)
        return TraceNode(t, n.children[1], p1, p2, depth + 1);
    const int side = d1 < 0 ? 1 : 0;
    const veVec3 mid = Lerp(p1, p2, d1 / (d1 - d2));
    if (TraceNode(t, n.children[side], p1, mid, depth + 1))
        return 1;
    if (!TraceNode(t, n.children[side ^ 1], mid, p2, depth + 1))
        return 0;
    if (!t.recorded) {
        t.recorded = true;
        t.impact = mid;
        t.plane = n.plane;
        t.side = side;
        t.node = node;
    }
    return 1;
}

int TraceTree(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end, SegmentTrace* out)
{
    *out = SegmentTrace{b, mask, false, start, -1, 0, root};
    return TraceNode(*out, root, start, end, 0);
}

// ---- Box in leaf solids and box sweeps ----

struct Side {
    veVec3 normal;
    float distance;
};

Side LeafSide(const veBspData* b, const veVbspLeafSide& s)
{
    const veVbspPlane& p = b->planes[s.plane];
    Side out{p.normal, p.distance};
    if (s.flip) {
        veVec3_Negate(&out.normal);
        out.distance = -out.distance;
    }
    return out;
}

// Visits every leaf under node that the box min..max may touch; the front
// side is walked by recursion, the back side by the loop, and a tree deeper
// than the world allows is cut off.
template <typename LeafVisitor>
void WalkBoxLeaves(const veBspData* bsp, int32_t node, const veVec3& min, const veVec3& max, int depth,
                   LeafVisitor& visit)
{
    while (node >= 0) {
        if (depth++ > kWorldMaxTreeDepth)
            return;
        const veVbspPlane* plane = NodePlane(bsp, node);
        if (!plane)
            return;
        const veVbspNode& n = bsp->nodes[node];
        const int sides = veCollision_ClassifyBox(plane, &min, &max);
        if (sides == 3) {
            WalkBoxLeaves(bsp, n.children[0], min, max, depth, visit);
            node = n.children[1];
        } else {
            node = n.children[sides == 1 ? 0 : 1];
        }
    }
    if (const veVbspLeaf* leaf = LeafOf(bsp, node))
        visit(*leaf);
}

// A box sweep takes the nearest hit over the solid leaves the move may
// reach, ties going to the leaf first in the tree's front-first order (so
// the result does not depend on the order the leaves are visited in). The
// path of the leaf being visited, one bit per depth (1: the back child), is
// kept in that order's key: of two leaves, the one whose path has a 0 where
// they first differ comes first, which the words compare as numbers.
constexpr int kPathWords = (kWorldMaxTreeDepth + 1 + 63) / 64;

struct TreePath {
    uint64_t bits[kPathWords];
};

void TreePath_Set(TreePath& p, int depth, int child)
{
    const uint64_t bit = uint64_t(1) << (63 - depth % 64);
    uint64_t& w = p.bits[depth / 64];
    w = child ? (w | bit) : (w & ~bit);
}

bool TreePath_Before(const TreePath& a, const TreePath& b)
{
    for (int i = 0; i < kPathWords; ++i)
        if (a.bits[i] != b.bits[i])
            return a.bits[i] < b.bits[i];
    return false;
}

struct BoxSweep {
    const veBspData* bsp;
    int32_t mask;
    veVec3 start, end;          // model space
    veVec3 boxMin, boxMax;
    veVec3 boundsMin, boundsMax;
    veVec3 centreStart, centreEnd;  // the box centre at start and end
    veVec3 half;                // the box's half sizes
    veVec3 reach;               // half sizes plus the path slack: the reach along each axis
    veVec3 inverseMove;         // 1 / the move along each axis (infinite for none)
    bool ordered;               // leaves come in any order: ties look at the paths
    bool hit;
    float fraction;             // of start..end at the nearest impact
    // The impact's entry time before the back-off clamps it into 0-1: of two
    // hits at the same fraction, the one entered earlier is the one met. A
    // box sliding along a floor sinks into it by its step of gravity; the
    // floor beyond a seam under it is entered through its top as early, but
    // through the seam's side later, and must not stop the slide.
    float entry;
    veVec3 normal;              // model space
    float distance;
    int pathDepth;              // of the leaf being clipped
    TreePath path;              // of the leaf being clipped; bits past its depth are stale
    TreePath hitPath;           // of the leaf that gave the hit
};

// The leaf's hit becomes the sweep's when it is nearer, or as near and
// entered earlier, or as both and first in tree order. Leaves visited in
// tree order never win a full tie.
void TakeHit(BoxSweep& s, float fraction, float entry, const veVec3& normal, float distance)
{
    if (s.hit && !(fraction < s.fraction) && !(fraction == s.fraction && entry < s.entry) &&
        !(s.ordered && fraction == s.fraction && entry == s.entry && TreePath_Before(s.path, s.hitPath)))
        return;
    s.hit = true;
    s.fraction = fraction;
    s.entry = entry;
    s.normal = normal;
    s.distance = distance;
    // Two leaves' paths differ before either ends, so the words up to this
    // leaf's depth are all a later comparison reads.
    if (s.ordered)
        for (int i = 0; i <= s.pathDepth / 64; ++i)
            s.hitPath.bits[i] = s.path.bits[i];
}

void ClipLeaf(BoxSweep& s, const veVbspLeaf& leaf)
{
    float enter = -1, leave = 1;
    float entry = 0;
    bool entered = false;
    Side enterSide{}, nearestSide{};
    float nearest = -1e30f;
    for (int32_t i = 0; i < leaf.leafSideCount; ++i) {
        const Side side = LeafSide(s.bsp, s.bsp->leafSides[leaf.firstLeafSide + i]);
        const float d = vePlane_PushOut(&side.normal, side.distance, &s.boxMin, &s.boxMax);
        const float d1 = Dot(side.normal, s.start) - d;
        const float d2 = Dot(side.normal, s.end) - d;
        if (d1 >= 0 && d2 >= 0)
            return;
        if (d1 > nearest) {
            nearest = d1;
            nearestSide = side;
        }
        if (d1 < 0 && d2 < 0)
            continue;
        if (d1 >= 0) {
            const float raw = (d1 - kSweepBackOff) / (d1 - d2);
            if (!entered || raw > entry) {
                entry = raw;
                enter = Clamp01(raw);
                enterSide = side;
                entered = true;
            }
        } else {
            const float t = Clamp01((d1 + kSweepBackOff) / (d1 - d2));
            if (t < leave)
                leave = t;
        }
    }
    if (!entered) {
        // The box starts inside this solid: a hit where it stands, against
        // the side it is nearest to leaving through.
        TakeHit(s, 0, -std::numeric_limits<float>::infinity(), nearestSide.normal, Dot(nearestSide.normal, s.start));
        return;
    }
    if (enter > leave)
        return;
    TakeHit(s, enter, entry, enterSide.normal, Dot(enterSide.normal, Lerp(s.start, s.end, enter)));
}

void ClipLeafIfSolid(BoxSweep& s, const veVbspLeaf& leaf)
{
    if ((leaf.contents & s.mask) && leaf.leafSideCount > 0)
        ClipLeaf(s, leaf);
}

// How far the box may stray from the half-space of a node's child and still
// be taken into it. A clipped leaf's hit can lie up to the back-off (0.1)
// before the box touches the leaf's solid; the rest covers the rounding of
// distances and fractions many times over for coordinates within
// kPathCoordLimit.
constexpr float kPathSlack = 0.25f;
// Coordinates up to this have a float spacing of 1/64 at most.
constexpr float kPathCoordLimit = 131072.0f;

// The part [t0, t1] of the move during which f(t) = d1 + (d2 - d1) t stays
// at or above limit (the front child, limit = -reach) or, with above false,
// at or below it (the back child); inv is 1 / (d2 - d1). False when there is
// none. The crossing is widened by a little more than its rounding.
inline bool MoveRange(float d1, float d2, float inv, float limit, bool above, float& t0, float& t1)
{
    const bool in1 = above ? d1 >= limit : d1 <= limit;
    const bool in2 = above ? d2 >= limit : d2 <= limit;
    if (in1 == in2)
        return in1 && t0 <= t1;
    const float tc = (limit - d1) * inv;
    if (in1) {
        const float end = tc + 1e-6f;
        t1 = end < t1 ? end : t1;
    } else {
        const float begin = tc - 1e-6f;
        t0 = begin > t0 ? begin : t0;
    }
    return t0 <= t1;
}

inline void Prefetch(const veBspData* b, int32_t child)
{
    if (child >= 0) {
        if (child < b->nodeCount)
            __builtin_prefetch(&b->nodes[child]);
    } else if (-1 - child < b->leafCount) {
        __builtin_prefetch(&b->leaves[-1 - child]);
    }
}

// Descends as the segment trace does, but with the box's extent along each
// node's plane: a child is entered for the part of the move during which the
// box may touch its side (and only when the move's bounds reach that side,
// as the whole-move walk requires), the child reached first before the
// other, and a child whose part begins after the nearest hit found is not
// entered at all. The back child of a node is taken by the loop.
void SweepPath(BoxSweep& s, int32_t node, float t0, float t1, int depth)
{
    const veBspData* b = s.bsp;
    while (node >= 0) {
        TODAY_VISIT(node);
        const veVbspPlane* planePtr = depth > kWorldMaxTreeDepth ? nullptr : NodePlane(b, node);
        if (!planePtr)
            return;
        const veVbspNode& n = b->nodes[node];
        const veVbspPlane& plane = *planePtr;
        float d1, d2, reach, inv;
        int sides;
        if (plane.type >= 0 && plane.type <= 2) {
            const int a = plane.type;
            d1 = (&s.centreStart.x)[a] - plane.distance;
            d2 = (&s.centreEnd.x)[a] - plane.distance;
            reach = (&s.reach.x)[a];
            // Most nodes of a descent lie wholly to one side of the box's
            // path; the move's bounds then reach only that side as well.
            if (d1 > reach && d2 > reach) {
                TreePath_Set(s.path, depth++, 0);
                node = n.children[0];
                continue;
            }
            if (d1 < -reach && d2 < -reach) {
                TreePath_Set(s.path, depth++, 1);
                node = n.children[1];
                continue;
            }
            inv = (&s.inverseMove.x)[a];
            const float lo = (&s.boundsMin.x)[a], hi = (&s.boundsMax.x)[a];
            sides = lo > plane.distance ? 1 : (hi < plane.distance ? 2 : 3);
        } else {
            const veVec3& nv = plane.normal;
            d1 = Dot(nv, s.centreStart) - plane.distance;
            d2 = Dot(nv, s.centreEnd) - plane.distance;
            reach = std::fabs(nv.x) * s.half.x + std::fabs(nv.y) * s.half.y + std::fabs(nv.z) * s.half.z + kPathSlack;
            inv = 1.0f / (d2 - d1);
            sides = veCollision_ClassifyBox(&plane, &s.boundsMin, &s.boundsMax);
        }
        float f0 = t0, f1 = t1, b0 = t0, b1 = t1;
        const bool front =
            (sides & 1) && MoveRange(d1, d2, inv, -reach, true, f0, f1) && !(s.hit && f0 > s.fraction);
        const bool back =
            (sides & 2) && MoveRange(d1, d2, inv, reach, false, b0, b1) && !(s.hit && b0 > s.fraction);
        ++depth;
        if (front && back) {
            const int first = b0 < f0 || (b0 == f0 && d1 + (d2 - d1) * t0 < 0) ? 1 : 0;
            // The other child's record is likely far from this one's: fetch
            // it while the first is walked.
            Prefetch(b, n.children[first ^ 1]);
            TreePath_Set(s.path, depth - 1, first);
            SweepPath(s, n.children[first], first ? b0 : f0, first ? b1 : f1, depth);
            const int second = first ^ 1;
            t0 = second ? b0 : f0;
            t1 = second ? b1 : f1;
            if (s.hit && t0 > s.fraction)
                return;
            TreePath_Set(s.path, depth - 1, second);
            node = n.children[second];
        } else if (front || back) {
            const int child = front ? 0 : 1;
            TreePath_Set(s.path, depth - 1, child);
            t0 = front ? f0 : b0;
            t1 = front ? f1 : b1;
            node = n.children[child];
        } else {
            return;
        }
    }
    if (const veVbspLeaf* leaf = LeafOf(b, node)) {
        s.pathDepth = depth;
        ClipLeafIfSolid(s, *leaf);
    }
}

void SweepSetUp(const veBspData* b, int32_t mask, const veVec3& start, const veVec3& end, const veVec3& mn,
                const veVec3& mx, BoxSweep* out)
{
    // Field by field: the paths are written before they are read, and
    // clearing them would cost more than many a short sweep.
    out->bsp = b;
    out->mask = mask;
    out->start = start;
    out->end = end;
    out->boxMin = mn;
    out->boxMax = mx;
    veExtBox bounds;
    veCollision_MoveBounds(&start, &end, &mn, &mx, &bounds);
    out->boundsMin = bounds.Min;
    out->boundsMax = bounds.Max;
    const veVec3 centre = Mul(Add(mn, mx), 0.5f);
    out->half = Mul(Sub(mx, mn), 0.5f);
    out->reach = Add(out->half, veVec3{kPathSlack, kPathSlack, kPathSlack});
    out->centreStart = Add(start, centre);
    out->centreEnd = Add(end, centre);
    const veVec3 move = Sub(out->centreEnd, out->centreStart);
    out->inverseMove = veVec3{1.0f / move.x, 1.0f / move.y, 1.0f / move.z};
    out->ordered = false;
    out->hit = false;
    out->fraction = 0;
    out->entry = 0;
    out->normal = veVec3{0, 0, 0};
    out->distance = 0;
    out->pathDepth = 0;
    out->path.bits[0] = 0;
}

// The sweep over every leaf the move's bounds touch, in tree order: what
// SweepTree must give, hit for hit, at several times its cost.
int SweepTreeEveryLeaf(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end,
                       const veVec3& mn, const veVec3& mx, BoxSweep* out)
{
    SweepSetUp(b, mask, start, end, mn, mx, out);
    auto visit = [out](const veVbspLeaf& leaf) { ClipLeafIfSolid(*out, leaf); };
    WalkBoxLeaves(b, root, out->boundsMin, out->boundsMax, 0, visit);
    return out->hit;
}

bool PathUsable(const veVec3& v)
{
    return std::fabs(v.x) <= kPathCoordLimit && std::fabs(v.y) <= kPathCoordLimit && std::fabs(v.z) <= kPathCoordLimit;
}

int SweepTree(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end,
              const veVec3& mn, const veVec3& mx, BoxSweep* out)
{
    // Non-finite, far-away or inside-out input takes the whole-move walk,
    // whose results the path walk reproduces only for sound input.
    if (!PathUsable(start) || !PathUsable(end) || !PathUsable(mn) || !PathUsable(mx) || mn.x > mx.x || mn.y > mx.y ||
        mn.z > mx.z)
        return SweepTreeEveryLeaf(b, root, mask, start, end, mn, mx, out);
    SweepSetUp(b, mask, start, end, mn, mx, out);
    out->ordered = true;
    SweepPath(*out, root, 0.f, 1.f, 0);
    return out->hit;
}

// The best hit of a query so far.
struct Best {
    float distance;
    veBspModel* model;
    veActor* actor;
    veVec3 impact;
    veVec3 normal;
    float planeDistance;
    int32_t planeType;
};

void ActorRayHits(veWorld* w, const veVec3& start, const veVec3& end, const veExtBox& query, const veVec3* grow,
                  const veVec3* growMax, int32_t userMask, veCollisionAcceptFn accept, void* ud, Best& best)
{
    const float length = veVec3_DistanceBetween(&start, &end);
    const veVec3 dir = length > 0 ? Mul(Sub(end, start), 1.0f / length) : veVec3{0, 0, 0};
    for (int i = 0; i < w->actorCount; ++i) {
        veWorldActor* e = ActorEntry(w, i);
        veExtBox box;
        if (!ActorPasses(w, e, userMask, accept, ud, &box))
            continue;
        if (grow) {
            // The actor's box grown by the sweep box: the sweep becomes a segment.
            box.Min = Sub(box.Min, *growMax);
            box.Max = Sub(box.Max, *grow);
        }
        if (!Overlaps(box, query))
            continue;
        const veExtBox hitBox = Grown(box, kActorSlack);
        float f = 0;
        veVec3 n{0, 0, 0};
        if (!veExtBox_RayCollision(&hitBox, &start, &end, &f, &n))
            continue;
        const float distance = Clamp01(f) * length;
        if (distance >= best.distance)
            continue;
        best.distance = distance;
        best.actor = e->actor;
        best.model = nullptr;
        best.impact = Add(start, Mul(dir, distance));
        best.normal = n;
        best.planeDistance = Dot(n, best.impact);
        best.planeType = kPlaneType_Made;
    }
}

// Runs hitModel(model, space, start, end) on every usable model the query box
// overlaps and the accept callback takes, with start and end in the model's
// own space; hitModel updates best when its hit is nearer. Returns 1 and the
// fraction of the whole movement when anything was hit.
template <typename ModelHit>
int ModelQuery(veWorld* w, const veVec3& start, const veVec3& end, const veExtBox& query, int32_t flags,
               veCollisionAcceptFn accept, void* ud, Best& best, float* fraction, float length, ModelHit&& hitModel)
{
    const veBspData* b = w->bsp;
    if ((flags & veQuery_Models) && b) {
        for (int32_t i = 0; i < b->modelCount && i < kMaxBspModels; ++i) {
            veBspModel* m = &w->bsp->bspModels[i];
            if (!ModelUsable(b, i))
                continue;
            if (accept && !accept(m, nullptr, ud))
                continue;
            if (m->record && !Overlaps(m->currentBox, query))
                continue;
            const ModelSpace space{&m->transform, m->origin};
            hitModel(i, m, space, space.ToModel(start), space.ToModel(end));
            if (flags & veQuery_FirstModel)
                break;
        }
    }
    if (!best.model && !best.actor)
        return 0;
    if (fraction)
        *fraction = length > 0 ? Clamp01(best.distance / length) : 0;
    return 1;
}

int SegmentQuery(veWorld* w, const veVec3& start, const veVec3& end, int32_t mask, int32_t flags, int32_t userMask,
                 veCollisionAcceptFn accept, void* ud, Best& best, float* fraction)
{
    const veBspData* b = w->bsp;
    const float length = veVec3_DistanceBetween(&start, &end);
    const veExtBox query = Grown(SegmentBounds(start, end), kSegmentSlack);
    if (flags & veQuery_Actors)
        ActorRayHits(w, start, end, query, nullptr, nullptr, userMask, accept, ud, best);
    return ModelQuery(w, start, end, query, flags, accept, ud, best, fraction, length,
                      [&](int32_t i, veBspModel* m, const ModelSpace& space, const veVec3& s, const veVec3& e) {
        SegmentTrace t;
        if (!TraceTree(b, b->models[i].rootNode, mask, s, e, &t))
            return;
        const float distance = veVec3_DistanceBetween(&s, &t.impact);
        if (distance >= best.distance)
            return;
        best.distance = distance;
        best.model = m;
        best.actor = nullptr;
        best.impact = space.ToWorld(t.impact);
        if (t.recorded) {
            const veVbspPlane& p = b->planes[t.plane];
            best.normal = space.NormalToWorld(p.normal);
            best.planeType = IsIdentityRotation(m->transform) ? p.type : kPlaneType_Made;
            if (t.side) {
                veVec3_Negate(&best.normal);
                best.planeType = kPlaneType_Made;
            }
            best.planeDistance = Dot(best.normal, best.impact);
        } else {
            best.normal = veVec3{0, 0, 0};
            best.planeDistance = 0;
            best.planeType = kPlaneType_Made;
        }
    });
}

using SweepTreeFn = int (*)(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end,
                            const veVec3& mn, const veVec3& mx, BoxSweep* out);

int BoxQuery(veWorld* w, const veVec3& mn, const veVec3& mx, const veVec3& start, const veVec3& end, int32_t mask,
             int32_t flags, int32_t userMask, veCollisionAcceptFn accept, void* ud, Best& best, float* fraction,
             SweepTreeFn sweepTree)
{
    const veBspData* b = w->bsp;
    const float length = veVec3_DistanceBetween(&start, &end);
    veExtBox query;
    veCollision_MoveBounds(&start, &end, &mn, &mx, &query);
    if (flags & veQuery_Actors)
        ActorRayHits(w, start, end, query, &mn, &mx, userMask, accept, ud, best);
    return ModelQuery(w, start, end, query, flags, accept, ud, best, fraction, length,
                      [&](int32_t i, veBspModel* m, const ModelSpace& space, const veVec3& s, const veVec3& e) {
        BoxSweep sweep;
        if (!sweepTree(b, b->models[i].rootNode, mask, s, e, mn, mx, &sweep))
            return;
        const float distance = sweep.fraction * length;
        if (distance >= best.distance)
            return;
        best.distance = distance;
        best.model = m;
        best.actor = nullptr;
        best.impact = space.ToWorld(Lerp(s, e, sweep.fraction));
        best.normal = space.NormalToWorld(sweep.normal);
        best.planeDistance = Dot(best.normal, best.impact);
        best.planeType = kPlaneType_Made;
    });
}

Best NoHit(float distance) { return Best{distance, nullptr, nullptr, {}, {}, 0, 0}; }
} // namespace


int Today_TraceSegment(veWorld* world, const veVec3* start, const veVec3* end, int32_t contentsMask,
                             int32_t flags, veVec3* impact, veVbspPlane* plane, veBspModel** model, int32_t* reserved,
                             veActor** actor, int32_t userMask, veCollisionAcceptFn accept, void* userData)
{
    if (model)
        *model = nullptr;
    if (reserved)
        *reserved = 0;
    if (actor)
        *actor = nullptr;
    if (!world || !start || !end) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    Best best = NoHit(kNoHitDistance);
    if (!SegmentQuery(world, *start, *end, contentsMask, flags, userMask, accept, userData, best, nullptr))
        return 0;
    if (impact)
        *impact = best.impact;
    if (plane)
        *plane = veVbspPlane{best.normal, best.planeDistance, best.planeType};
    if (model)
        *model = best.model;
    if (actor)
        *actor = best.actor;
    return 1;
}

int Today_SweepWith(veWorld* world, const veSweepRequest* q, SweepTreeFn sweepTree)
{
    if (!q || !q->result) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veSweepResult* r = q->result;
    r->model = nullptr;
    r->reserved = 0;
    r->actor = nullptr;
    if (!world || !q->start || !q->end) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    Best best = NoHit(kNoHitDistance);
    float fraction = 0;
    const int hit = q->boxMin && q->boxMax
                        ? BoxQuery(world, *q->boxMin, *q->boxMax, *q->start, *q->end, q->contentsMask, q->flags,
                                   q->userMask, q->accept, q->userData, best, &fraction, sweepTree)
                        : SegmentQuery(world, *q->start, *q->end, q->contentsMask, q->flags, q->userMask, q->accept,
                                       q->userData, best, &fraction);
    if (!hit)
        return 0;
    r->model = best.model;
    r->actor = best.actor;
    r->impact = best.impact;
    r->fraction = fraction;
    r->normal = best.normal;
    r->distance = best.planeDistance;
    return 1;
}

inline int Today_Sweep(veWorld* world, const veSweepRequest* q) { return Today_SweepWith(world, q, SweepTree); }
} // namespace TODAY_NAMESPACE
