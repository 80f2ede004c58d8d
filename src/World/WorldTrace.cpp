// Collision and traces: leaf at a point, box contents, segment traces, box
// sweeps and the door move test, against the world's BSP models and actors.
#include "World/Collision.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

const char* const kModule = kCollisionSource;

// A hit farther than this from the start is not reported.
constexpr float kNoHitDistance = 99999.0f;
constexpr float kDoorNoHitDistance = 9999.0f;
// A sweep stops this far in front of the side it hits, along its normal.
constexpr float kSweepBackOff = 0.1f;
constexpr float kDoorPush = 0.1f;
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

// std::fmin and std::fmax as the library gives them (a NaN loses to a
// number; of two equal values the second), inline.
inline float MinOf(float a, float b) { return a < b || b != b ? a : b; }
inline float MaxOf(float a, float b) { return a > b || b != b ? a : b; }

// The bounds of a box moved from start to end, grown by one unit: inline,
// for the sweeps that ask for it twice (veCollision_MoveBounds is this).
inline veExtBox MoveBounds(const veVec3& start, const veVec3& end, const veVec3& mn, const veVec3& mx)
{
    constexpr float by = 1.0f;
    return veExtBox{veVec3{MinOf(start.x, end.x) + mn.x - by, MinOf(start.y, end.y) + mn.y - by,
                           MinOf(start.z, end.z) + mn.z - by},
                    veVec3{MaxOf(start.x, end.x) + mx.x + by, MaxOf(start.y, end.y) + mx.y + by,
                           MaxOf(start.z, end.z) + mx.z + by}};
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

// The node's plane, or null when the node or its plane index lies outside
// the level's tables: the descent from any node checks, since a level
// without planes still has a node 0.
const veVbspPlane* NodePlane(const veBspData* b, int32_t node)
{
    if (node >= b->nodeCount)
        return nullptr;
    const int32_t p = b->nodes[node].plane;
    return p >= 0 && p < b->planeCount ? &b->planes[p] : nullptr;
}

// ---- Segment trace through one tree ----

// The walks below read only the trace tables, whose every index
// veCollision_BuildTree checked, and trees no deeper than the world allows
// (the stack a walk recurses on stays bounded): they check nothing per node.

struct SegmentTrace {
    const veTraceNode* nodes;
    const veTraceNodePlane* planes;
    const veTraceLeaf* leaves;
    int32_t mask;
    bool recorded;
    veVec3 impact;
    int32_t node;   // trace node of the impact's plane
    int32_t side;   // 1: the segment came from the plane's back
};

// normal: the node's plane's (read only for a plane on no axis).
inline float NodeDistance(const veTraceNode& n, const veVec3& normal, const veVec3& p)
{
    return n.type < 3 ? (&p.x)[n.type] - n.distance : Dot(normal, p) - n.distance;
}

int TraceNode(SegmentTrace& t, int32_t node, const veVec3& p1, const veVec3& p2)
{
    while (node >= 0) {
        const veTraceNode& n = t.nodes[node];
        __builtin_prefetch(&t.nodes[std::max(n.children[1], 0)]);
        __builtin_prefetch(&t.nodes[std::max(n.children[0], 0)]);
        const veVec3& normal = t.planes[node].normal;
        const float d1 = NodeDistance(n, normal, p1);
        const float d2 = NodeDistance(n, normal, p2);
        if (d1 >= 0 && d2 >= 0) {
            node = n.children[0];
            continue;
        }
        if (d1 < 0 && d2 < 0) {
            node = n.children[1];
            continue;
        }
        const int side = d1 < 0 ? 1 : 0;
        const veVec3 mid = Lerp(p1, p2, d1 / (d1 - d2));
        if (TraceNode(t, n.children[side], p1, mid))
            return 1;
        if (!TraceNode(t, n.children[side ^ 1], mid, p2))
            return 0;
        if (!t.recorded) {
            t.recorded = true;
            t.impact = mid;
            t.node = node;
            t.side = side;
        }
        return 1;
    }
    return node != kTraceEmptyLeaf && (t.leaves[-1 - node].contents & t.mask) != 0;
}

// root: a trace child (a model's traceRoots entry).
int TraceTree(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end, SegmentTrace* out)
{
    *out = SegmentTrace{b->traceNodes, b->traceNodePlanes, b->traceLeaves, mask, false, start, -1, 0};
    return TraceNode(*out, root, start, end);
}

// The level plane and node of a recorded segment hit.
int32_t TracePlane(const veBspData* b, const SegmentTrace& t) { return b->nodes[b->traceNodePlanes[t.node].node].plane; }
int32_t TraceLevelNode(const veBspData* b, const SegmentTrace& t) { return b->traceNodePlanes[t.node].node; }

// ---- Box in leaf solids and box sweeps ----

bool BoxInLeafSolid(const veBspData* b, const veTraceLeaf& leaf, const veVec3& p, const veVec3& mn, const veVec3& mx)
{
    for (int32_t i = 0; i < leaf.sideCount; ++i) {
        const veTraceSide& s = b->traceSides[leaf.firstSide + i];
        const float d = vePlane_PushOut(&s.normal, s.distance, &mn, &mx);
        if (Dot(s.normal, p) - d >= 0)
            return false;
    }
    return true;
}

struct ContentsWalk {
    const veBspData* bsp;
    veVec3 position;
    veVec3 boxMin, boxMax;      // relative to the position
    veVec3 absMin, absMax;
    int32_t contents;
};

// 1 box in front, 2 behind, 3 both, as veCollision_ClassifyBox.
// normal: the node's plane's (read only for a plane on no axis).
inline int ClassifyBox(const veTraceNode& n, const veVec3& normal, const veVec3& mn, const veVec3& mx)
{
    if (n.type < 3) {
        const float lo = (&mn.x)[n.type], hi = (&mx.x)[n.type];
        if (lo > n.distance)
            return 1;
        if (hi < n.distance)
            return 2;
        return 3;
    }
    const veVec3& v = normal;
    const veVec3 far{v.x >= 0 ? mx.x : mn.x, v.y >= 0 ? mx.y : mn.y, v.z >= 0 ? mx.z : mn.z};
    const veVec3 near{v.x >= 0 ? mn.x : mx.x, v.y >= 0 ? mn.y : mx.y, v.z >= 0 ? mn.z : mx.z};
    if (Dot(v, near) - n.distance > 0)
        return 1;
    if (Dot(v, far) - n.distance < 0)
        return 2;
    return 3;
}

// Visits, in the tree's front-first order, every leaf under node that the
// box min..max may touch; the front side is walked by recursion, the back
// side by the loop.
template <typename LeafVisitor>
void WalkBoxLeaves(const veBspData* bsp, int32_t node, const veVec3& min, const veVec3& max, LeafVisitor& visit)
{
    const veTraceNode* nodes = bsp->traceNodes;
    while (node >= 0) {
        const veTraceNode& n = nodes[node];
        const int sides = ClassifyBox(n, bsp->traceNodePlanes[node].normal, min, max);
        if (sides == 3) {
            WalkBoxLeaves(bsp, n.children[0], min, max, visit);
            node = n.children[1];
        } else {
            node = n.children[sides == 1 ? 0 : 1];
        }
    }
    if (node != kTraceEmptyLeaf)
        visit(-1 - node, bsp->traceLeaves[-1 - node]);
}

void ContentsNode(ContentsWalk& w, int32_t node)
{
    auto visit = [&w](int32_t, const veTraceLeaf& leaf) {
        if (leaf.contents && BoxInLeafSolid(w.bsp, leaf, w.position, w.boxMin, w.boxMax))
            w.contents |= leaf.contents;
    };
    WalkBoxLeaves(w.bsp, node, w.absMin, w.absMax, visit);
}

// What the path walk reads first at a node whose plane is axial, one record
// per axis: the lesser and the greater of the box centre's coordinates at
// the start and the end, and the reach both ways. They stand in for the
// two distances' min and max: x - d rounds monotonically in x, so
// low - d == min(start - d, end - d) bit for bit.
struct SweepAxis {
    float low, high;
    float reach, negativeReach;
};

// A box sweep takes the nearest hit over the solid leaves the move may
// reach, ties going to the leaf first in the tree's front-first order (so
// the result does not depend on the order the leaves are visited in): the
// trace leaves' numbers are that order.
struct BoxSweep {
    SweepAxis axis[3];          // x, y, z
    const veBspData* bsp;
    const veTraceLeaf* leaves;  // the trace copy's
    const veTraceSide* sides;
    int32_t mask;
    veVec3 start, end;          // model space
    veVec3 boxMin, boxMax;
    veVec3 boundsMin, boundsMax;
    veVec3 centreStart, centreEnd;  // the box centre at start and end
    veVec3 half;                // the box's half sizes
    veVec3 reach;               // half sizes plus the path slack: the reach along each axis
    veVec3 inverseMove;         // 1 / the move along each axis (infinite for none)
    bool hit;
    float fraction;             // of start..end at the nearest impact
    float reached;              // the fraction while hit, infinite before: no part of the move past it is entered
    // The impact's entry time before the back-off clamps it into 0-1: of two
    // hits at the same fraction, the one entered earlier is the one met. A
    // box sliding along a floor sinks into it by its step of gravity; the
    // floor beyond a seam under it is entered through its top as early, but
    // through the seam's side later, and must not stop the slide.
    float entry;
    veVec3 normal;              // model space
    float distance;
    int32_t hitLeaf;            // trace leaf that gave the hit
    // For a leaf side on an axis (veTraceSide::axis): the box's push-out
    // along its normal, and the start's and end's coordinate along it.
    float sideOffset[6];
    float sideStart[6], sideEnd[6];
};

// The leaf's hit becomes the sweep's when it is nearer, or as near and
// entered earlier, or as both and first in tree order.
void TakeHit(BoxSweep& s, int32_t leaf, float fraction, float entry, const veVec3& normal, float distance)
{
    if (s.hit && !(fraction < s.fraction) && !(fraction == s.fraction && entry < s.entry) &&
        !(fraction == s.fraction && entry == s.entry && leaf < s.hitLeaf))
        return;
    s.hit = true;
    s.fraction = fraction;
    s.reached = fraction;
    s.entry = entry;
    s.normal = normal;
    s.distance = distance;
    s.hitLeaf = leaf;
}

// axialSides: the sweep's coordinates are finite (the path walk's sound
// input), so that a side on an axis may take its distances from the
// sweep's side tables. They are then the general formula's bit for bit:
// the products with the normal's zeros add nothing, and with its one
// exact.
template <bool axialSides>
void ClipLeaf(BoxSweep& s, int32_t leafNumber, const veTraceLeaf& leaf)
{
    float enter = -1, leave = 1;
    float entry = 0;
    bool entered = false;
    const veTraceSide* enterSide = nullptr;
    const veTraceSide* nearestSide = nullptr;
    float nearest = -1e30f;
    const veTraceSide* sides = s.sides + leaf.firstSide;
    for (int32_t i = 0; i < leaf.sideCount; ++i) {
        const veTraceSide& side = sides[i];
        float d1, d2;
        if (axialSides && side.axis < kTraceSideAnyAxis) {
            const float d = side.distance - s.sideOffset[side.axis];
            d1 = s.sideStart[side.axis] - d;
            d2 = s.sideEnd[side.axis] - d;
        } else {
            const float d = vePlane_PushOut(&side.normal, side.distance, &s.boxMin, &s.boxMax);
            d1 = Dot(side.normal, s.start) - d;
            d2 = Dot(side.normal, s.end) - d;
        }
        if (d1 >= 0 && d2 >= 0)
            return;
        if (d1 > nearest) {
            nearest = d1;
            nearestSide = &side;
        }
        if (d1 < 0 && d2 < 0)
            continue;
        if (d1 >= 0) {
            const float raw = (d1 - kSweepBackOff) / (d1 - d2);
            if (!entered || raw > entry) {
                entry = raw;
                enter = Clamp01(raw);
                enterSide = &side;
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
        const veVec3 n = nearestSide ? nearestSide->normal : veVec3{0, 0, 0};
        TakeHit(s, leafNumber, 0, -std::numeric_limits<float>::infinity(), n, Dot(n, s.start));
        return;
    }
    if (enter > leave)
        return;
    TakeHit(s, leafNumber, enter, entry, enterSide->normal, Dot(enterSide->normal, Lerp(s.start, s.end, enter)));
}

template <bool axialSides>
inline void ClipLeafIfSolid(BoxSweep& s, int32_t leafNumber, const veTraceLeaf& leaf)
{
    if ((leaf.contents & s.mask) && leaf.sideCount > 0)
        ClipLeaf<axialSides>(s, leafNumber, leaf);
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

// Descends as the segment trace does, but with the box's extent along each
// node's plane: a child is entered for the part of the move during which the
// box may touch its side (and only when the move's bounds reach that side,
// as the whole-move walk requires), the child reached first before the
// other, and a child whose part begins after the nearest hit found is not
// entered at all. The back child of a node is taken by the loop.
void SweepPath(BoxSweep& s, int32_t node, float t0, float t1)
{
    const veTraceNode* nodes = s.bsp->traceNodes;
    while (node >= 0) {
        const veTraceNode& n = nodes[node];
        // Whichever child comes next, its record is on its way while this
        // node is decided: the back child lies far from the front one.
        // A leaf child asks for node 0 instead (no branch to guess).
        __builtin_prefetch(&nodes[std::max(n.children[1], 0)]);
        __builtin_prefetch(&nodes[std::max(n.children[0], 0)]);
        float d1, d2, reach, inv;
        int sides;
        if (n.type < 3) {
            const int a = n.type;
            const SweepAxis& ax = s.axis[a];
            // Most nodes of a descent lie wholly to one side of the box's
            // path; the move's bounds then reach only that side as well.
            // (The distances are finite: the path walk takes sound input.)
            if (ax.low - n.distance > ax.reach) {
                node = n.children[0];
                continue;
            }
            if (ax.high - n.distance < ax.negativeReach) {
                node = n.children[1];
                continue;
            }
            d1 = (&s.centreStart.x)[a] - n.distance;
            d2 = (&s.centreEnd.x)[a] - n.distance;
            reach = ax.reach;
            inv = (&s.inverseMove.x)[a];
            const float lo = (&s.boundsMin.x)[a], hi = (&s.boundsMax.x)[a];
            sides = lo > n.distance ? 1 : (hi < n.distance ? 2 : 3);
        } else {
            const veVec3& nv = s.bsp->traceNodePlanes[node].normal;
            d1 = Dot(nv, s.centreStart) - n.distance;
            d2 = Dot(nv, s.centreEnd) - n.distance;
            reach = std::fabs(nv.x) * s.half.x + std::fabs(nv.y) * s.half.y + std::fabs(nv.z) * s.half.z + kPathSlack;
            inv = 1.0f / (d2 - d1);
            sides = ClassifyBox(n, nv, s.boundsMin, s.boundsMax);
        }
        // A child that is an empty leaf is never entered: nothing there
        // could be hit, and the nearest hit stays as it was for the other.
        float f0 = t0, f1 = t1, b0 = t0, b1 = t1;
        const bool front = (sides & 1) && n.children[0] != kTraceEmptyLeaf &&
                           MoveRange(d1, d2, inv, -reach, true, f0, f1) && !(f0 > s.reached);
        const bool back = (sides & 2) && n.children[1] != kTraceEmptyLeaf &&
                          MoveRange(d1, d2, inv, reach, false, b0, b1) && !(b0 > s.reached);
        if (front && back) {
            const int first = b0 < f0 || (b0 == f0 && d1 + (d2 - d1) * t0 < 0) ? 1 : 0;
            // The other child's record is likely far from this one's: fetch
            // it while the first is walked.
            const int32_t other = n.children[first ^ 1];
            if (other >= 0)
                __builtin_prefetch(&nodes[other]);
            else if (other != kTraceEmptyLeaf)
                __builtin_prefetch(&s.leaves[-1 - other]);
            SweepPath(s, n.children[first], first ? b0 : f0, first ? b1 : f1);
            const int second = first ^ 1;
            t0 = second ? b0 : f0;
            t1 = second ? b1 : f1;
            if (t0 > s.reached)
                return;
            node = n.children[second];
        } else if (front || back) {
            t0 = front ? f0 : b0;
            t1 = front ? f1 : b1;
            node = n.children[front ? 0 : 1];
        } else {
            return;
        }
    }
    if (node != kTraceEmptyLeaf)
        ClipLeafIfSolid<true>(s, -1 - node, s.leaves[-1 - node]);
}

void SweepSetUp(const veBspData* b, int32_t mask, const veVec3& start, const veVec3& end, const veVec3& mn,
                const veVec3& mx, BoxSweep* out)
{
    out->bsp = b;
    out->mask = mask;
    out->start = start;
    out->end = end;
    out->boxMin = mn;
    out->boxMax = mx;
    const veExtBox bounds = MoveBounds(start, end, mn, mx);
    out->boundsMin = bounds.Min;
    out->boundsMax = bounds.Max;
    const veVec3 centre = Mul(Add(mn, mx), 0.5f);
    out->half = Mul(Sub(mx, mn), 0.5f);
    out->reach = Add(out->half, veVec3{kPathSlack, kPathSlack, kPathSlack});
    out->centreStart = Add(start, centre);
    out->centreEnd = Add(end, centre);
    const veVec3 move = Sub(out->centreEnd, out->centreStart);
    out->inverseMove = veVec3{1.0f / move.x, 1.0f / move.y, 1.0f / move.z};
    for (int a = 0; a < 3; ++a) {
        const float c1 = (&out->centreStart.x)[a], c2 = (&out->centreEnd.x)[a];
        SweepAxis& ax = out->axis[a];
        ax.low = std::min(c1, c2);
        ax.high = std::max(c1, c2);
        ax.reach = (&out->reach.x)[a];
        ax.negativeReach = -ax.reach;
    }
    out->leaves = b->traceLeaves;
    out->sides = b->traceSides;
    out->hit = false;
    out->reached = std::numeric_limits<float>::infinity();
    out->fraction = 0;
    out->entry = 0;
    out->normal = veVec3{0, 0, 0};
    out->distance = 0;
    out->hitLeaf = 0;
    for (int a = 0; a < 3; ++a) {
        out->sideOffset[a] = (&mn.x)[a];
        out->sideOffset[a + 3] = -(&mx.x)[a];
        out->sideStart[a] = (&start.x)[a];
        out->sideStart[a + 3] = -(&start.x)[a];
        out->sideEnd[a] = (&end.x)[a];
        out->sideEnd[a + 3] = -(&end.x)[a];
    }
}

// The sweep over every leaf the move's bounds touch, in tree order: what
// SweepTree must give, hit for hit, at several times its cost.
int SweepTreeEveryLeaf(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end,
                       const veVec3& mn, const veVec3& mx, BoxSweep* out)
{
    SweepSetUp(b, mask, start, end, mn, mx, out);
    auto visit = [out](int32_t number, const veTraceLeaf& leaf) { ClipLeafIfSolid<false>(*out, number, leaf); };
    WalkBoxLeaves(b, root, out->boundsMin, out->boundsMax, visit);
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
    SweepPath(*out, root, 0.f, 1.f);
    return out->hit;
}

// The trace child at a model's root, or false when the model has none (the
// world's tables failed their checks, or the model is past them).
bool TraceRoot(const veBspData* b, int32_t model, int32_t* root)
{
    if (!b->traceRoots || model < 0 || model >= b->modelCount)
        return false;
    *root = b->traceRoots[model];
    return true;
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
        int32_t root = 0;
        if (!TraceRoot(b, i, &root) || !TraceTree(b, root, mask, s, e, &t))
            return;
        const float distance = veVec3_DistanceBetween(&s, &t.impact);
        if (distance >= best.distance)
            return;
        best.distance = distance;
        best.model = m;
        best.actor = nullptr;
        best.impact = space.ToWorld(t.impact);
        if (t.recorded) {
            const veVbspPlane& p = b->planes[TracePlane(b, t)];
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
    const veExtBox query = MoveBounds(start, end, mn, mx);
    if (flags & veQuery_Actors)
        ActorRayHits(w, start, end, query, &mn, &mx, userMask, accept, ud, best);
    return ModelQuery(w, start, end, query, flags, accept, ud, best, fraction, length,
                      [&](int32_t i, veBspModel* m, const ModelSpace& space, const veVec3& s, const veVec3& e) {
        BoxSweep sweep;
        int32_t root = 0;
        if (!TraceRoot(b, i, &root) || !sweepTree(b, root, mask, s, e, mn, mx, &sweep))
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

// ---- Planes ----

float vePlane_PointDistance(const veVbspPlane* plane, const veVec3* p)
{
    switch (plane->type) {
    case 0: return p->x - plane->distance;
    case 1: return p->y - plane->distance;
    case 2: return p->z - plane->distance;
    default: return Dot(plane->normal, *p) - plane->distance;
    }
}

float vePlane_PushOut(const veVec3* n, float distance, const veVec3* mn, const veVec3* mx)
{
    return distance - n->x * (n->x > 0 ? mn->x : mx->x) - n->y * (n->y > 0 ? mn->y : mx->y) -
           n->z * (n->z > 0 ? mn->z : mx->z);
}

void vePlane_FromPoints(const veVec3* a, const veVec3* b, const veVec3* c, veVbspPlane* plane)
{
    const veVec3 ac = Sub(*a, *c);
    const veVec3 bc = Sub(*b, *c);
    veVec3_CrossProduct(&ac, &bc, &plane->normal);
    veVec3_Normalize(&plane->normal);
    plane->distance = Dot(plane->normal, *b);
    plane->type = kPlaneType_Made;
}

void veCollision_MoveBounds(const veVec3* start, const veVec3* end, const veVec3* mn, const veVec3* mx, veExtBox* bounds)
{
    *bounds = MoveBounds(*start, *end, *mn, *mx);
}

int veCollision_ClassifyBox(const veVbspPlane* plane, const veVec3* mn, const veVec3* mx)
{
    if (plane->type >= 0 && plane->type <= 2) {
        const float lo = plane->type == 0 ? mn->x : (plane->type == 1 ? mn->y : mn->z);
        const float hi = plane->type == 0 ? mx->x : (plane->type == 1 ? mx->y : mx->z);
        if (lo > plane->distance)
            return 1;
        if (hi < plane->distance)
            return 2;
        return 3;
    }
    const veVec3& n = plane->normal;
    const veVec3 far{n.x >= 0 ? mx->x : mn->x, n.y >= 0 ? mx->y : mn->y, n.z >= 0 ? mx->z : mn->z};
    const veVec3 near{n.x >= 0 ? mn->x : mx->x, n.y >= 0 ? mn->y : mx->y, n.z >= 0 ? mn->z : mx->z};
    if (Dot(n, near) - plane->distance > 0)
        return 1;
    if (Dot(n, far) - plane->distance < 0)
        return 2;
    return 3;
}

// ---- Queries ----

int32_t veCollision_LeafAtPoint(const veWorld* world, int32_t node, const veVec3* point)
{
    if (!world || !world->bsp || !point)
        return -1;
    const veBspData* b = world->bsp;
    for (int depth = 0; node >= 0; ++depth) {
        const veVbspPlane* plane = depth > kWorldMaxTreeDepth ? nullptr : NodePlane(b, node);
        if (!plane)
            return -1;
        node = b->nodes[node].children[vePlane_PointDistance(plane, point) >= 0 ? 0 : 1];
    }
    const int32_t leaf = -1 - node;
    return leaf < b->leafCount ? leaf : -1;
}

int veCollision_TestBox(veWorld* world, const veVec3* position, const veVec3* mn, const veVec3* mx, int32_t flags,
                        int32_t userMask, veCollisionAcceptFn accept, void* userData, veContentsResult* result)
{
    veContentsResult r{0, nullptr, nullptr, 0};
    if (!world || !position || !mn || !mx) {
        VE_ERROR(kModule, nullptr);
        if (result)
            *result = r;
        return 0;
    }
    const veExtBox abs{Add(*position, *mn), Add(*position, *mx)};
    if (flags & veQuery_Actors) {
        for (int i = 0; i < world->actorCount && !r.actor; ++i) {
            veWorldActor* e = ActorEntry(world, i);
            veExtBox box;
            if (ActorPasses(world, e, userMask, accept, userData, &box) && Overlaps(Grown(box, kActorSlack), abs))
                r.actor = e->actor;
        }
    }
    const veBspData* b = world->bsp;
    if ((flags & veQuery_Models) && b) {
        for (int32_t i = 0; i < b->modelCount && i < kMaxBspModels; ++i) {
            veBspModel* m = &world->bsp->bspModels[i];
            if (!ModelUsable(b, i))
                continue;
            if (accept && !accept(m, nullptr, userData))
                continue;
            if (i != 0 && !Overlaps(m->currentBox, abs))
                continue;
            const ModelSpace space{&m->transform, m->centre};
            ContentsWalk walk{b, space.ToModel(*position), *mn, *mx, {}, {}, 0};
            walk.absMin = Add(walk.position, *mn);
            walk.absMax = Add(walk.position, *mx);
            int32_t root = 0;
            if (!TraceRoot(b, i, &root))
                continue;
            ContentsNode(walk, root);
            if (walk.contents) {
                if (!r.model || (walk.contents & kContents_ModelMove))
                    r.model = m;
                r.contents |= walk.contents;
            }
            if (flags & veQuery_FirstModel)
                break;
        }
    }
    if (!r.model && !r.actor)
        r = veContentsResult{0, nullptr, nullptr, 0};
    if (result)
        *result = r;
    return r.model || r.actor;
}

int veCollision_TraceSegment(veWorld* world, const veVec3* start, const veVec3* end, int32_t contentsMask,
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

namespace {
int SweepWith(veWorld* world, const veSweepRequest* q, SweepTreeFn sweepTree)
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
} // namespace

int veCollision_Sweep(veWorld* world, const veSweepRequest* q) { return SweepWith(world, q, SweepTree); }

int veCollision_SweepEveryLeaf(veWorld* world, const veSweepRequest* q)
{
    return SweepWith(world, q, SweepTreeEveryLeaf);
}

int veCollision_ModelMoveTest(veBspModel* model, const veXform* newTransform, veWorld* world, const veVec3* mn,
                              const veVec3* mx, const veVec3* position, veVec3* outPosition)
{
    if (!model || !newTransform || !world || !world->bsp || !mn || !mx || !position || !outPosition || !model->record) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    *outPosition = *position;
    const veBspData* b = world->bsp;
    const ModelSpace now{&model->transform, model->origin};
    const ModelSpace next{newTransform, model->origin};
    const veVec3 s = now.ToModel(*position);
    const veVec3 e = next.ToModel(*position);
    BoxSweep sweep;
    int32_t root = 0;
    if (!TraceRoot(b, model->index, &root) || !SweepTree(b, root, kContents_ModelMove, s, e, *mn, *mx, &sweep) ||
        sweep.fraction * veVec3_DistanceBetween(&s, &e) >= kDoorNoHitDistance)
        return 1;
    const veVec3 normal = next.NormalToWorld(sweep.normal);
    const veVec3 carried = Add(next.ToWorld(Lerp(s, e, sweep.fraction)), Mul(normal, kDoorPush));
    // Carried along only when the box can get there through the world.
    veSweepResult result{};
    const veSweepRequest request{mn, mx, position, &carried, kContents_ModelMove,
                                 veQuery_Models | veQuery_Actors | 0x1, -1, nullptr, &result, nullptr};
    if (veCollision_Sweep(world, &request))
        return 0;
    *outPosition = carried;
    return 1;
}

int veCollision_RayHitsModels(veWorld* world, const veVec3* start, const veVec3* end, veVec3* impact,
                              int32_t* planeIndex, int32_t* node)
{
    if (!world || !world->bsp || !start || !end)
        return 0;
    const veBspData* b = world->bsp;
    for (int32_t i = 0; i < b->modelCount && i < kMaxBspModels; ++i) {
        if (!ModelUsable(b, i))
            continue;
        const veBspModel* m = &b->bspModels[i];
        const ModelSpace space{&m->transform, m->origin};
        SegmentTrace t;
        int32_t root = 0;
        if (!TraceRoot(b, i, &root) ||
            !TraceTree(b, root, kContents_ActorSight, space.ToModel(*start), space.ToModel(*end), &t))
            continue;
        if (impact)
            *impact = t.impact;
        if (planeIndex)
            *planeIndex = t.recorded ? TracePlane(b, t) : -1;
        if (node)
            *node = t.recorded ? TraceLevelNode(b, t) : b->models[i].rootNode;
        return 1;
    }
    return 0;
}

int veCollision_SegmentBlocked(const veWorld* world, int32_t node, const veVec3* start, const veVec3* end,
                               int32_t contentsMask)
{
    if (!world || !world->bsp || !start || !end)
        return 0;
    const veBspData* b = world->bsp;
    if (node >= b->nodeCount || (node < 0 && -1 - node >= b->leafCount))
        return 0;
    if (node < 0)
        return (b->leaves[-1 - node].contents & contentsMask) != 0;
    // A node no model reaches has no trace copy: no tree to walk.
    if (!b->traceRoots || b->traceOfNode[node] < 0)
        return 0;
    SegmentTrace t;
    return TraceTree(b, b->traceOfNode[node], contentsMask, *start, *end, &t);
}

// ---- The trace tables ----

void veCollision_FreeTree(veBspData* b)
{
    if (!b)
        return;
    veHeap_Free(b->traceBlock);
    b->traceBlock = nullptr;
    b->traceNodes = nullptr;
    b->traceNodePlanes = nullptr;
    b->traceLeaves = nullptr;
    b->traceSides = nullptr;
    b->traceRoots = nullptr;
    b->traceOfNode = nullptr;
    b->traceNodeCount = b->traceLeafCount = 0;
}

namespace {
constexpr uintptr_t kTraceLine = 64;

size_t TraceRoundUp(size_t n) { return (n + kTraceLine - 1) & ~size_t{kTraceLine - 1}; }

// What the walks rely on and the reader's checks give a read level: every
// leaf side range and side plane, node plane and child in its table, no
// node reached twice, no tree deeper than the world allows.
bool TraceTablesSound(const veBspData* b)
{
    if (b->modelCount < 0 || b->nodeCount < 0 || b->leafCount < 0 || b->leafSideCount < 0 || b->planeCount < 0 ||
        (b->modelCount > 0 && !b->models))
        return false;
    for (int32_t i = 0; i < b->leafSideCount; ++i)
        if (b->leafSides[i].plane < 0 || b->leafSides[i].plane >= b->planeCount)
            return false;
    for (int32_t i = 0; i < b->leafCount; ++i) {
        const veVbspLeaf& l = b->leaves[i];
        if (l.leafSideCount < 0 || l.firstLeafSide < 0 || l.firstLeafSide > b->leafSideCount - l.leafSideCount)
            return false;
    }
    return true;
}

// The axis a side's normal lies on exactly (veTraceSide::axis).
int32_t TraceSideAxis(const veVec3& n)
{
    for (int a = 0; a < 3; ++a) {
        const float along = (&n.x)[a], other1 = (&n.x)[(a + 1) % 3], other2 = (&n.x)[(a + 2) % 3];
        if ((along == 1 || along == -1) && other1 == 0 && other2 == 0)
            return along > 0 ? a : a + 3;
    }
    return kTraceSideAnyAxis;
}

bool ChildSound(const veBspData* b, int32_t child)
{
    return child >= 0 ? child < b->nodeCount : -1 - child < b->leafCount;
}

// Nodes a block of the layout holds: a node and two levels below it; and
// the nodes its four grandchildren may name, the roots of the next blocks.
constexpr int kTraceBlockNodes = 7;
constexpr int kTraceBlockBelow = 8;

// Lays the nodes, numbered depth first, out again in blocks of a node and
// the nodes of the next two levels below it, one after the other, the
// blocks in the order a walk meets them front first: a step down the tree
// then mostly stays within the lines of one block, for the back child as
// for the front one. order (nodeCount entries) receives the new number of
// each node; stack needs as many.
void TraceLayOutBlocks(const veTraceNode* nodes, int32_t nodeCount, const int32_t* roots, int32_t modelCount,
                       int32_t* order, int32_t* stack)
{
    for (int32_t i = 0; i < nodeCount; ++i)
        order[i] = -1;
    int32_t next = 0;
    for (int32_t m = 0; m < modelCount; ++m) {
        if (roots[m] < 0)
            continue;
        int32_t top = 0;
        stack[top++] = roots[m];
        while (top > 0) {
            const int32_t root = stack[--top];
            // Breadth first within the block: the root, two children and
            // four grandchildren at most, and eight nodes below them.
            int32_t block[kTraceBlockNodes];
            int level[kTraceBlockNodes];
            int32_t below[kTraceBlockBelow];
            int32_t count = 0, belowCount = 0;
            block[count] = root;
            level[count++] = 0;
            for (int32_t at = 0; at < count; ++at) {
                for (int32_t child : nodes[block[at]].children) {
                    if (child < 0)
                        continue;
                    if (level[at] < 2) {
                        block[count] = child;
                        level[count++] = level[at] + 1;
                    } else {
                        below[belowCount++] = child;
                    }
                }
            }
            for (int32_t i = 0; i < count; ++i)
                order[block[i]] = next++;
            // Front first: the first block below is taken first.
            for (int32_t i = belowCount - 1; i >= 0; --i)
                stack[top++] = below[i];
        }
    }
}
} // namespace

int veCollision_BuildTree(veBspData* b)
{
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veCollision_FreeTree(b);
    if (!TraceTablesSound(b)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const size_t nodes = static_cast<size_t>(b->nodeCount);
    const size_t models = static_cast<size_t>(b->modelCount);
    // Every node names two children and every model a root: the leaf
    // references there can be.
    const size_t leafRefs = 2 * nodes + models;
    const size_t stackSize = static_cast<size_t>(kWorldMaxTreeDepth) + 2;
    struct Pending {
        int32_t child;    // level child
        int32_t depth;    // 1 at a root
        int32_t* slot;    // where its trace number goes
    };
    const size_t sizes[] = {nodes * sizeof(veTraceNode),
                            leafRefs * sizeof(veTraceLeaf),
                            static_cast<size_t>(b->leafSideCount) * sizeof(veTraceSide),
                            models * sizeof(int32_t),
                            nodes * sizeof(int32_t),
                            stackSize * sizeof(Pending),
                            nodes * sizeof(veTraceNodePlane)};
    size_t total = kTraceLine;
    for (size_t size : sizes)
        total += TraceRoundUp(size);
    uint8_t* block = static_cast<uint8_t*>(veHeap_Allocate(total));
    if (!block) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kTraceLine - 1) & ~(kTraceLine - 1);
    uint8_t* at = block + (start - reinterpret_cast<uintptr_t>(block));
    uint8_t* tables[std::size(sizes)];
    for (size_t i = 0; i < std::size(sizes); ++i) {
        tables[i] = at;
        at += TraceRoundUp(sizes[i]);
    }
    veTraceNode* traceNodes = reinterpret_cast<veTraceNode*>(tables[0]);
    veTraceLeaf* traceLeaves = reinterpret_cast<veTraceLeaf*>(tables[1]);
    veTraceSide* traceSides = reinterpret_cast<veTraceSide*>(tables[2]);
    int32_t* roots = reinterpret_cast<int32_t*>(tables[3]);
    int32_t* ofNode = reinterpret_cast<int32_t*>(tables[4]);
    Pending* stack = reinterpret_cast<Pending*>(tables[5]);
    veTraceNodePlane* nodePlanes = reinterpret_cast<veTraceNodePlane*>(tables[6]);

    for (int32_t i = 0; i < b->leafSideCount; ++i) {
        const veVbspPlane& p = b->planes[b->leafSides[i].plane];
        veTraceSide& side = traceSides[i];
        side.normal = p.normal;
        side.distance = p.distance;
        if (b->leafSides[i].flip) {
            veVec3_Negate(&side.normal);
            side.distance = -side.distance;
        }
        side.axis = TraceSideAxis(side.normal);
    }
    for (size_t i = 0; i < nodes; ++i)
        ofNode[i] = -1;
    int32_t nodeCount = 0, leafCount = 0;
    bool sound = true;
    // Depth first, front first: a leaf's number comes when the walk meets
    // it, so a subtree's leaves are numbered before its back sibling's. The
    // nodes, numbered so first, are laid out in blocks afterwards.
    for (int32_t m = 0; sound && m < b->modelCount; ++m) {
        int32_t top = 0;
        stack[top++] = Pending{b->models[m].rootNode, 1, &roots[m]};
        while (sound && top > 0) {
            const Pending p = stack[--top];
            if (!ChildSound(b, p.child) || (p.child >= 0 && p.depth > kWorldMaxTreeDepth)) {
                sound = false;
                break;
            }
            if (p.child < 0) {
                const veVbspLeaf& l = b->leaves[-1 - p.child];
                if (l.contents == 0) {
                    *p.slot = kTraceEmptyLeaf;
                    continue;
                }
                traceLeaves[leafCount] = veTraceLeaf{l.contents, l.firstLeafSide, l.leafSideCount, -1 - p.child};
                *p.slot = -1 - leafCount++;
                continue;
            }
            const veVbspNode& n = b->nodes[p.child];
            if (ofNode[p.child] >= 0 || n.plane < 0 || n.plane >= b->planeCount) {
                sound = false;
                break;
            }
            const veVbspPlane& plane = b->planes[n.plane];
            const int32_t number = nodeCount++;
            ofNode[p.child] = number;
            veTraceNode& out = traceNodes[number];
            out.distance = plane.distance;
            out.type = plane.type >= 0 && plane.type <= 2 ? plane.type : 3;
            nodePlanes[number] = veTraceNodePlane{plane.normal, p.child};
            *p.slot = number;
            // The back child waits below the front one; the stack holds
            // one waiting back child per level and the two just pushed.
            stack[top++] = Pending{n.children[1], p.depth + 1, &out.children[1]};
            stack[top++] = Pending{n.children[0], p.depth + 1, &out.children[0]};
        }
    }
    int32_t* order = sound ? static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * (2 * nodes + 1))) : nullptr;
    veTraceNode* laidOut = sound ? static_cast<veTraceNode*>(veHeap_Allocate(sizeof(veTraceNode) * (nodes + 1)))
                                 : nullptr;
    veTraceNodePlane* laidOutPlanes =
        sound ? static_cast<veTraceNodePlane*>(veHeap_Allocate(sizeof(veTraceNodePlane) * (nodes + 1))) : nullptr;
    if (!sound || !order || !laidOut || !laidOutPlanes) {
        veHeap_Free(order);
        veHeap_Free(laidOut);
        veHeap_Free(laidOutPlanes);
        veHeap_Free(block);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    TraceLayOutBlocks(traceNodes, nodeCount, roots, b->modelCount, order, order + nodes);
    for (int32_t i = 0; i < nodeCount; ++i) {
        veTraceNode n = traceNodes[i];
        for (int32_t& child : n.children)
            if (child >= 0)
                child = order[child];
        laidOut[order[i]] = n;
        laidOutPlanes[order[i]] = nodePlanes[i];
    }
    std::memcpy(traceNodes, laidOut, sizeof(veTraceNode) * static_cast<size_t>(nodeCount));
    std::memcpy(nodePlanes, laidOutPlanes, sizeof(veTraceNodePlane) * static_cast<size_t>(nodeCount));
    for (int32_t m = 0; m < b->modelCount; ++m)
        if (roots[m] >= 0)
            roots[m] = order[roots[m]];
    for (size_t i = 0; i < nodes; ++i)
        if (ofNode[i] >= 0)
            ofNode[i] = order[ofNode[i]];
    veHeap_Free(order);
    veHeap_Free(laidOut);
    veHeap_Free(laidOutPlanes);
    b->traceBlock = block;
    b->traceNodes = traceNodes;
    b->traceNodePlanes = nodePlanes;
    b->traceNodeCount = nodeCount;
    b->traceLeaves = traceLeaves;
    b->traceLeafCount = leafCount;
    b->traceSides = traceSides;
    b->traceRoots = roots;
    b->traceOfNode = ofNode;
    return 1;
}
