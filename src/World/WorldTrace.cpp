// Collision and traces: leaf at a point, box contents, segment traces, box
// sweeps and the door move test, against the world's BSP models and actors.
#include "World/Collision.h"

#include "Base/Error.h"
#include "World/World.h"

#include <cmath>
#include <cstring>

namespace {

const char* const kModule = "World\\Collision";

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

int TraceNode(SegmentTrace& t, int32_t node, const veVec3& p1, const veVec3& p2, int depth)
{
    if (node < 0)
        return (t.bsp->leaves[-1 - node].contents & t.mask) != 0;
    if (depth > kWorldMaxTreeDepth)
        return 0;
    const veVbspNode& n = t.bsp->nodes[node];
    const veVbspPlane& plane = t.bsp->planes[n.plane];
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

bool BoxInLeafSolid(const veBspData* b, const veVbspLeaf& leaf, const veVec3& p, const veVec3& mn, const veVec3& mx)
{
    for (int32_t i = 0; i < leaf.leafSideCount; ++i) {
        const Side s = LeafSide(b, b->leafSides[leaf.firstLeafSide + i]);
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
        const veVbspNode& n = bsp->nodes[node];
        const int sides = veCollision_ClassifyBox(&bsp->planes[n.plane], &min, &max);
        if (sides == 3) {
            WalkBoxLeaves(bsp, n.children[0], min, max, depth, visit);
            node = n.children[1];
        } else {
            node = n.children[sides == 1 ? 0 : 1];
        }
    }
    visit(bsp->leaves[-1 - node]);
}

void ContentsNode(ContentsWalk& w, int32_t node, int depth)
{
    auto visit = [&w](const veVbspLeaf& leaf) {
        if (leaf.contents && BoxInLeafSolid(w.bsp, leaf, w.position, w.boxMin, w.boxMax))
            w.contents |= leaf.contents;
    };
    WalkBoxLeaves(w.bsp, node, w.absMin, w.absMax, depth, visit);
}

struct BoxSweep {
    const veBspData* bsp;
    int32_t mask;
    veVec3 start, end;          // model space
    veVec3 boxMin, boxMax;
    veVec3 boundsMin, boundsMax;
    bool hit;
    float fraction;             // of start..end at the nearest impact
    veVec3 normal;              // model space
    float distance;
};

void ClipLeaf(BoxSweep& s, const veVbspLeaf& leaf)
{
    float enter = -1, leave = 1;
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
            const float t = Clamp01((d1 - kSweepBackOff) / (d1 - d2));
            if (!entered || t > enter) {
                enter = t;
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
        if (!s.hit || s.fraction > 0) {
            s.hit = true;
            s.fraction = 0;
            s.normal = nearestSide.normal;
            s.distance = Dot(nearestSide.normal, s.start);
        }
        return;
    }
    if (enter > leave)
        return;
    if (!s.hit || enter < s.fraction) {
        s.hit = true;
        s.fraction = enter;
        s.normal = enterSide.normal;
        s.distance = Dot(enterSide.normal, Lerp(s.start, s.end, enter));
    }
}

void SweepNode(BoxSweep& s, int32_t node, int depth)
{
    auto visit = [&s](const veVbspLeaf& leaf) {
        if ((leaf.contents & s.mask) && leaf.leafSideCount > 0)
            ClipLeaf(s, leaf);
    };
    WalkBoxLeaves(s.bsp, node, s.boundsMin, s.boundsMax, depth, visit);
}

int SweepTree(const veBspData* b, int32_t root, int32_t mask, const veVec3& start, const veVec3& end,
              const veVec3& mn, const veVec3& mx, BoxSweep* out)
{
    *out = BoxSweep{};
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
    SweepNode(*out, root, 0);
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

int BoxQuery(veWorld* w, const veVec3& mn, const veVec3& mx, const veVec3& start, const veVec3& end, int32_t mask,
             int32_t flags, int32_t userMask, veCollisionAcceptFn accept, void* ud, Best& best, float* fraction)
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
        if (!SweepTree(b, b->models[i].rootNode, mask, s, e, mn, mx, &sweep))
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

float vePlane_PointDistanceFull(const veVbspPlane* plane, const veVec3* p)
{
    return Dot(plane->normal, *p) - plane->distance;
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
    veExtBox b = SegmentBounds(*start, *end);
    b.Min = Add(b.Min, *mn);
    b.Max = Add(b.Max, *mx);
    *bounds = Grown(b, 1.0f);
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
        if (node >= b->nodeCount || depth > kWorldMaxTreeDepth)
            return -1;
        const veVbspNode& n = b->nodes[node];
        node = n.children[vePlane_PointDistance(&b->planes[n.plane], point) >= 0 ? 0 : 1];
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
            ContentsNode(walk, b->models[i].rootNode, 0);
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

int veCollision_Sweep(veWorld* world, const veSweepRequest* q)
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
                                   q->userMask, q->accept, q->userData, best, &fraction)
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
    if (!SweepTree(b, model->record->rootNode, kContents_ModelMove, s, e, *mn, *mx, &sweep) ||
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
        if (!TraceTree(b, b->models[i].rootNode, kContents_ActorSight, space.ToModel(*start), space.ToModel(*end), &t))
            continue;
        if (impact)
            *impact = t.impact;
        if (planeIndex)
            *planeIndex = t.plane;
        if (node)
            *node = t.node;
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
    SegmentTrace t;
    return TraceTree(b, node, contentsMask, *start, *end, &t);
}
