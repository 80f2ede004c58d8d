// World rendering: the view, its passes, the tree walks and the faces.
#include "World/Render.h"

#include "Base/Error.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Collision.h"
#include "World/Fog.h"
#include "World/Light.h"
#include "World/RenderInternal.h"
#include "World/Surface.h"
#include "World/UserPoly.h"
#include "World/Vis.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

const char* const kModule = "World\\World";

constexpr float kPi = 3.14159f;
constexpr float kSkyStep = (1.0f / 180.0f) * kPi * (1.0f / 30.0f);
constexpr float kTwoPi = 6.2831853f;
constexpr int kWobbleVertices = 16;
constexpr int kWobbleCentre = 75;
constexpr int kWobbleX = 25;
constexpr int kWobbleZ = 20;
constexpr int kMaxMirrorEdges = 31;
constexpr int kSidePlanes = 4;
constexpr uint32_t kSkyFlags = kPoly_DrawNow | 0x20;
constexpr float kSkyClampExtent = 1.0f;
constexpr int kFaceBuffer = kRenderMaxFaceVertices + kClipMaxPlanes + 1;

veRenderModule& M() { return veRender_Module; }

void Count(veEngineCounter counter)
{
    ++M().engine->counters[counter];
}

uint32_t AllPlanes(int count)
{
    if (count <= 0)
        return 0;
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Model to world: rotation about the model's origin, then its translation.
veXform ModelToWorld(const veBspModel& m)
{
    veXform x = m.transform;
    const veVec3 c = m.origin;
    veVec3 rc;
    veXform_Rotate(&m.transform, &c, &rc);
    x.TX = m.transform.TX + c.x - rc.x;
    x.TY = m.transform.TY + c.y - rc.y;
    x.TZ = m.transform.TZ + c.z - rc.z;
    return x;
}

bool IsIdentity(const veXform& x)
{
    return x.AX == 1 && x.AY == 0 && x.AZ == 0 && x.BX == 0 && x.BY == 1 && x.BZ == 0 && x.CX == 0 && x.CY == 0 &&
           x.CZ == 1 && x.TX == 0 && x.TY == 0 && x.TZ == 0;
}

// The view camera as seen from inside a model: its transform taken into the
// model's space, so the model's vertices go straight to camera space.
void CameraForModel(const veCamera& view, const veXform& modelToWorld, veCamera* out)
{
    *out = view;
    veXform inverse;
    veXform_GetInverse(&modelToWorld, &inverse);
    veXform combined;
    veXform_Multiply(&inverse, &view.transform, &combined);
    veCamera_SetViewTransform(&combined, out);
    out->mirror = view.mirror;
}

// The world bitmap of a texture with its driver handle and chain flags.
// Faces come in runs of one texture: the last one looked up is kept (the
// view's start forgets it, as textures may be rebound between frames).
const veRenderTexture& Texture(int32_t texture)
{
    veRenderTexture& t = M().texture;
    if (t.index == texture)
        return t;
    t = veRenderTexture{texture, veWBitmap_GetRecord(M().bsp->bitmapList, texture), nullptr, 0};
    if (t.record && t.record->bitmap) {
        const veBitmap* b = t.record->bitmap;
        t.handle = veBitmap_GetTHandle(b);
        if (b->useFlags & kBitmapUse_MultiTextureHead)
            t.chain = kPoly_MultiTexture;
        else if (b->useFlags & kBitmapUse_BumpMapHead)
            t.chain = kPoly_BumpChain;
    }
    return t;
}

THandle* TextureHandle(int32_t texture, uint32_t* chainFlags)
{
    const veRenderTexture& t = Texture(texture);
    *chainFlags = t.chain;
    return t.handle;
}

float FaceAlpha(const veVbspTexInfo& ti)
{
    const float a = ti.alpha;
    if (!(a >= 0))
        return 255;
    return a > 255 ? 255 : a;
}

// Planes through the eye along a camera-space polygon's edges, facing in
// whichever way keeps the polygon inside: the winding a face shows depends
// on the level's convention and flips in a mirror.
bool EdgePlanes(const veVec3* polygon, int count, veClipPlanes* out)
{
    if (!veClip_PlanesFromPolygon(out, polygon, count, 0) || out->count < 3)
        return false;
    veVec3 centre{0, 0, 0};
    for (int i = 0; i < count; ++i)
        centre = veVec3{centre.x + polygon[i].x, centre.y + polygon[i].y, centre.z + polygon[i].z};
    centre = veVec3{centre.x / count, centre.y / count, centre.z / count};
    if (Dot(out->planes[0].normal, centre) < out->planes[0].distance)
        veClip_PlanesFromPolygon(out, polygon, count, 1);
    return true;
}

// ---- Sky ----

void PrepareSky(const veClipPlanes* planes, const veCamera& camera)
{
    veWorld* w = M().world;
    const int depth = M().depth;
    M().skyCount[depth] = 0;
    veQuat q;
    veQuat_FromAxisAngle(&w->sky.axis, -w->sky.angle, &q);
    veXform spin;
    veQuat_ToMatrix(&q, &spin);
    veXform view = camera.worldToCamera;
    view.TX = view.TY = view.TZ = 0;
    veXform skyToCamera;
    veXform_Multiply(&view, &spin, &skyToCamera);
    // The sky is infinitely far: the near and far planes of the main view
    // do not cut it.
    veClipPlanes sides = *planes;
    if (M().depth == 0 && sides.count > kSidePlanes)
        sides.count = kSidePlanes;
    veClipPlanes skyPlanes;
    veClip_RotatePlanes(&skyToCamera, &sides, &skyPlanes);
    for (int f = 0; f < 6; ++f) {
        if (w->sky.textures[f] < 0)
            continue;
        veVec3 pos[2][4 + kClipMaxPlanes + 1];
        veClipAttr attr[2][4 + kClipMaxPlanes + 1];
        int n = 4;
        for (int c = 0; c < 4; ++c) {
            pos[0][c] = w->sky.faces[f].corners[c];
            attr[0][c] = veClipAttr{w->sky.faces[f].u[c], w->sky.faces[f].v[c], 255, 255, 255, 255};
        }
        int from = 0;
        bool kept = true;
        for (int i = 0; i < skyPlanes.count && kept; ++i) {
            int out = 0;
            kept = veClip_PolyPlaneUV(attr[1 - from], &skyPlanes.planes[i], pos[from], pos[1 - from], attr[from], n, &out);
            n = out;
            from = 1 - from;
        }
        if (!kept)
            continue;
        veRenderSkyFace& face = M().sky[depth][M().skyCount[depth]++];
        face.texture = w->sky.textures[f];
        face.count = n;
        for (int i = 0; i < n; ++i) {
            veXform_Rotate(&skyToCamera, &pos[from][i], &face.positions[i]);
            face.attributes[i] = attr[from][i];
            face.attributes[i].r = face.attributes[i].g = face.attributes[i].b = face.attributes[i].a = 255;
        }
    }
}

void DrawSkyThroughFace(const veClipPlanes& portal)
{
    const int depth = M().depth;
    const uint32_t clampFlag = M().world->bsp->sky.extent <= kSkyClampExtent ? uint32_t{kPoly_Clamp} : 0u;
    for (int f = 0; f < M().skyCount[depth]; ++f) {
        const veRenderSkyFace& face = M().sky[depth][f];
        veVec3 pos[2][4 + 2 * kClipMaxPlanes + 1];
        veClipAttr attr[2][4 + 2 * kClipMaxPlanes + 1];
        int n = face.count;
        for (int i = 0; i < n; ++i) {
            pos[0][i] = face.positions[i];
            attr[0][i] = face.attributes[i];
        }
        int from = 0;
        bool kept = n >= 3;
        for (int i = 0; i < portal.count && kept; ++i) {
            int out = 0;
            kept = veClip_PolyPlaneUV(attr[1 - from], &portal.planes[i], pos[from], pos[1 - from], attr[from], n, &out);
            n = out;
            from = 1 - from;
        }
        if (!kept)
            continue;
        DriverVertex v[4 + 2 * kClipMaxPlanes + 1];
        veClip_ProjectPolyAttr6(v, M().walkCamera, pos[from], attr[from], n);
        uint32_t chain = 0;
        THandle* handle = TextureHandle(face.texture, &chain);
        M().driver->DrawMeshPoly(v, n, handle, kSkyFlags | clampFlag | chain);
    }
}

// ---- Faces ----

} // namespace

namespace {

// The face's records as its caller has them at hand.
[[gnu::always_inline]] inline void DrawFace(const veVbspTexInfo& ti, veSurface* s, DriverVertex* v, int n, float alpha,
                                            uint32_t flags)
{
    uint32_t chain = 0;
    THandle* handle = TextureHandle(ti.texture, &chain);
    const DriverTexMapping mapping{s->textureOffsetU, s->textureOffsetV, ti.sScale, ti.tScale};
    v[0].a = alpha;
    Count(veCounter_WorldPolysSent);
    M().driver->DrawWorldPoly(v, n, handle, &mapping, (ti.flags & veTexInfo_NoLightmap) ? nullptr : s, flags | chain);
}

} // namespace

void veRender_DrawWorldFace(int32_t f, DriverVertex* v, int n, float alpha, uint32_t flags)
{
    const veBspData* b = M().bsp;
    DrawFace(b->texInfos[b->faces[f].texInfo], &M().surfaces[f], v, n, alpha, flags);
}

float veRender_FaceAlpha(int32_t f) { return FaceAlpha(M().bsp->texInfos[M().bsp->faces[f].texInfo]); }

namespace {

// Renders the mirror's view: the view camera reflected in the face's plane,
// clipped to the mirror polygon.
void RenderMirror(int32_t f, const veVec3* polygon, int n)
{
    veClipPlanes planes;
    if (n >= kMaxMirrorEdges || !EdgePlanes(polygon, n, &planes) || planes.count >= kMaxMirrorEdges)
        return;
    veVbspPlane through;
    vePlane_FromPoints(&polygon[0], &polygon[1], &polygon[2], &through);
    if (through.distance == 0)
        return;  // seen edge-on
    // Keep what lies beyond the mirror, away from the eye.
    if (through.distance < 0) {
        veVec3_Negate(&through.normal);
        through.distance = -through.distance;
    }
    veClipPlane& p = planes.planes[planes.count++];
    p.normal = through.normal;
    p.distance = through.distance;
    p.type = kClipPlaneGeneral;
    veClip_PlanesPrepareBoxTest(&planes);

    const veBspData* b = M().bsp;
    const veVbspFace& face = b->faces[f];
    const veVbspPlane& fp = b->planes[face.plane];
    veVec3 normal = fp.normal;
    float distance = fp.distance;
    if (face.side) {
        veVec3_Negate(&normal);
        distance = -distance;
    }
    // The face's plane in world space, through the model's transform.
    veVec3 worldNormal;
    veXform_Rotate(&M().modelTransform, &normal, &worldNormal);
    const veVec3 onPlane{normal.x * distance, normal.y * distance, normal.z * distance};
    veVec3 worldPoint;
    veXform_TransformPoint(&M().modelTransform, &onPlane, &worldPoint);

    const veCamera* view = M().viewCamera;
    veCamera mirrored = *view;
    veXform reflected;
    veXform_Mirror(&reflected, &worldNormal, Dot(worldNormal, worldPoint), &view->transform);
    veCamera_SetViewTransform(&reflected, &mirrored);
    mirrored.mirror.flags |= veCameraMirror_Active;
    veCamera_GetEyePosition(view, &mirrored.mirror.eye);

    const veRenderWalkState saved = veRender_SaveWalk();
    veWorld* w = M().world;
    const int32_t visActive = w->visActive;
    if (M().modelsVisActive >= 0)
        w->visActive = M().modelsVisActive;
    ++M().depth;
    veLight_SetViewDepth(M().depth);
    Count(veCounter_Mirrors);
    veWorld_RenderScene(M().engine, w, &mirrored, &planes);
    --M().depth;
    veLight_SetViewDepth(M().depth);
    w->visActive = visActive;
    veRender_RestoreWalk(saved);
}

[[gnu::always_inline]] inline veVec3 ToView(const veXform& m, const veVec3& p)
{
    return veVec3{m.AX * p.x + m.AY * p.y + m.AZ * p.z + m.TX, m.BX * p.x + m.BY * p.y + m.BZ * p.z + m.TY,
                  m.CX * p.x + m.CY * p.y + m.CZ * p.z + m.TZ};
}

// A face vertex's position, moved by the animated intensities on faces of
// wobbling leaves: by the level's vertex number, so faces sharing a vertex
// move it alike.
[[gnu::always_inline]] inline veVec3 FaceVertex(const veBspData* b, int32_t entry, bool wobbles)
{
    veVec3 p = b->drawVertices[entry].position;
    if (wobbles) {
        const int32_t index = b->faceVertexIndices[entry];
        const int I = M().engine->intensities[index % kWobbleVertices];
        p.x += static_cast<float>((I - kWobbleCentre) / kWobbleX);
        p.z += static_cast<float>((I - kWobbleCentre) / kWobbleZ);
    }
    return p;
}

[[gnu::always_inline]] inline veClipAttr FaceAttr(const veDrawVertex& dv, bool coloured)
{
    return coloured ? veClipAttr{dv.u, dv.v, dv.r, dv.g, dv.b, 255} : veClipAttr{dv.u, dv.v, 255, 255, 255, 255};
}

// The planes of mask left to clip the face by, in clipping order: those
// from the first that the face is not wholly inside. A plane the polygon
// lies wholly inside leaves it as it was, the same test as the clip's, so
// the planes before the first that cuts it are skipped with no change in
// what is drawn; after one cuts, the polygon is no longer the face's and
// the rest are kept.
template <bool wobbles>
uint32_t PlanesCutting(const veVbspFace& face, uint32_t mask)
{
    const veBspData* b = M().bsp;
    const veClipPlanes* planes = M().walkPlanes;
    for (; mask; mask &= mask - 1) {
        const veClipPlane& p = planes->planes[std::countr_zero(mask)];
        for (int k = 0; k < face.vertexCount; ++k)
            if (!(p.distance <= Dot(p.normal, FaceVertex(b, face.firstIndex + k, wobbles))))
                return mask;
    }
    return 0;
}

// The face in camera space and as screen vertices; 0 when clipped away.
// One copy per kind of face, so the loops over its vertices test neither.
template <bool coloured, bool wobbles>
int FaceToScreen(const veVbspFace& face, uint32_t mask, veVec3* view, DriverVertex* screen)
{
    const veBspData* b = M().bsp;
    const veCamera* camera = M().walkCamera;
    const veXform& m = camera->worldToCamera;
    if (mask != 0)
        mask = PlanesCutting<wobbles>(face, mask);
    if (mask == 0) {
        // Inside every plane (the most common case): no clip buffers. The
        // camera is copied to locals: the stores to the vertices could alias
        // it, and would make every vertex load it again.
        const veXform mx = m;
        const veClipProjection pr = veClip_ProjectionOf(camera);
        for (int k = 0; k < face.vertexCount; ++k) {
            const int32_t entry = face.firstIndex + k;
            view[k] = ToView(mx, FaceVertex(b, entry, wobbles));
            veClip_ProjectPoint(&screen[k], pr, view[k]);
            const veClipAttr a = FaceAttr(b->drawVertices[entry], coloured);
            screen[k].U = a.u;
            screen[k].V = a.v;
            screen[k].r = a.r;
            screen[k].g = a.g;
            screen[k].b = a.b;
            screen[k].a = a.a;
        }
        return face.vertexCount;
    }
    veVec3 pos[2][kFaceBuffer];
    veClipAttr attr[2][kFaceBuffer];
    for (int k = 0; k < face.vertexCount; ++k) {
        const int32_t entry = face.firstIndex + k;
        pos[0][k] = FaceVertex(b, entry, wobbles);
        attr[0][k] = FaceAttr(b->drawVertices[entry], coloured);
    }
    int n = face.vertexCount;
    int from = 0;
    const veClipPlanes* planes = M().walkPlanes;
    for (uint32_t left = mask; left; left &= left - 1) {
        const int i = std::countr_zero(left);
        int out = 0;
        if (!veClip_PolyPlaneAttr5(attr[1 - from], &planes->planes[i], pos[from], pos[1 - from], attr[from], n, &out))
            return 0;
        n = out;
        from = 1 - from;
    }
    for (int i = 0; i < n; ++i)
        view[i] = ToView(m, pos[from][i]);
    veClip_ProjectPolyAttr6(screen, camera, view, attr[from], n);
    return n;
}

void RenderFace(int32_t f, uint32_t mask)
{
    veBspData* b = M().bsp;
    const veVbspFace& face = b->faces[f];
    if (face.vertexCount < 3 || face.vertexCount > kRenderMaxFaceVertices)
        return;
    const veVbspTexInfo& ti = b->texInfos[face.texInfo];
    veSurface& s = M().surfaces[f];
    veVec3 view[kFaceBuffer];
    DriverVertex screen[kFaceBuffer];
    const bool coloured = ti.flags & veTexInfo_VertexColors;
    const int n = (s.flags & veSurface_Wobbles)
                      ? (coloured ? FaceToScreen<true, true>(face, mask, view, screen)
                                  : FaceToScreen<false, true>(face, mask, view, screen))
                      : (coloured ? FaceToScreen<true, false>(face, mask, view, screen)
                                  : FaceToScreen<false, false>(face, mask, view, screen));
    if (n < 3)
        return;
    if (veWBitmapRecord* record = Texture(ti.texture).record)
        record->renderStamp = M().world->renderFrame;
    if (ti.flags & veTexInfo_SkyPortal) {
        veClipPlanes portal;
        if (EdgePlanes(view, n, &portal))
            DrawSkyThroughFace(portal);
        return;
    }
    const bool mirror = ti.flags & veTexInfo_Mirror;
    if (mirror && M().mirrorsAllowed && M().depth == 0)
        RenderMirror(f, view, n);
    Count(veCounter_WorldPolys);
    if ((s.flags & veSurface_Translucent) && !mirror) {
        veRender_DeferFace(f, screen, n);
        return;
    }
    if (mirror && M().mirrorsAllowed)
        DrawFace(ti, &s, screen, n, FaceAlpha(ti), kPoly_Translucent | kPoly_DrawNow);
    else
        DrawFace(ti, &s, screen, n, 255, 0);
}

// ---- Tree walks ----

// Front (0) when the viewpoint's distance to the node's plane is 0 or more.
[[gnu::always_inline]] inline int ViewSide(const veWalkNode& n)
{
    return veWalkNode_PlaneDistance(n, M().viewpoint) >= 0 ? 0 : 1;
}

// node: a walk node.
[[gnu::always_inline]] inline bool NodeHidden(int32_t node)
{
    const veWorld* w = M().world;
    return w->visActive && M().bsp->walkVisFrames[node] != w->visFrame;
}

// ---- Prefetches ----
//
// A large level's tables are far bigger than the caches and the walk's loads
// depend on one another (node, then its faces, then their vertices), so
// every miss would stall the walk in turn. The walk asks for the lines it
// will read a few steps ahead; a prefetch changes no result.

template <typename T>
[[gnu::always_inline]] inline void Prefetch(const T* p)
{
    __builtin_prefetch(p, 0, 3);
}

constexpr size_t kLine = 64;
constexpr size_t kMostLines = 8;

// Every line of count records from first, up to a few lines.
template <typename T>
[[gnu::always_inline]] inline void PrefetchRange(const T* first, int32_t count)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(first) & ~uintptr_t{kLine - 1};
    const uintptr_t end = reinterpret_cast<uintptr_t>(first + count);
    for (uintptr_t a = start, n = 0; a < end && n < kMostLines; a += kLine, ++n)
        __builtin_prefetch(reinterpret_cast<const void*>(a), 0, 3);
}

// A child about to be entered: its walk node, and when it starts a block the
// whole block, the nodes the walk takes below it next. Walk nodes are one
// line each; a block near the end asks for lines past the last node, which
// a prefetch may do: it never faults. The child's vis stamp is asked for
// too (with the block's last one): the walk reads it first, and the walk
// back up from a near subtree jumps past what the processor's own
// prefetching has brought.
[[gnu::always_inline]] inline void PrefetchChild(const veBspData* b, int32_t child, bool head)
{
    if (child < 0)
        return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(&b->walkNodes[child]);
    __builtin_prefetch(reinterpret_cast<const void*>(first), 0, 3);
    __builtin_prefetch(&b->walkVisFrames[child], 0, 3);
    if (head) {
        for (int i = 1; i < kWalkBlockNodes; ++i)
            __builtin_prefetch(reinterpret_cast<const void*>(first + i * sizeof(veWalkNode)), 0, 3);
        __builtin_prefetch(&b->walkVisFrames[child + kWalkBlockNodes - 1], 0, 3);
    }
}

// The first and last line of a short run of records.
template <typename T>
[[gnu::always_inline]] inline void PrefetchEnds(const T* first, int32_t count)
{
    if (count <= 0)
        return;
    __builtin_prefetch(first, 0, 3);
    __builtin_prefetch(first + (count - 1), 0, 3);
}

// What drawing a face reads that its number alone locates: its record and
// its surface's flags and texture shifts.
[[gnu::always_inline]] inline void PrefetchFaceRecord(const veBspData* b, int32_t f)
{
    Prefetch(&b->faces[f]);
    Prefetch(&b->faces[f].styles);
    Prefetch(&M().surfaces[f].flags);
    Prefetch(&M().surfaces[f].textureOffsetU);
}

// What its record locates: its texture info and its draw vertices.
[[gnu::always_inline]] inline void PrefetchFace(const veBspData* b, int32_t f)
{
    const veVbspFace& face = b->faces[f];
    Prefetch(&b->texInfos[face.texInfo]);
    PrefetchRange(&b->drawVertices[face.firstIndex], face.vertexCount);
}

// The faces a walk has chosen wait in a queue and are drawn in the order
// chosen, a few steps behind the walk: the lines of the faces ahead are on
// their way while one is drawn, and a face drawn between two steps of the
// walk overlaps the wait for the next node. Everything else the walk does
// that reaches the render list (the leaves' user polygons) first draws the
// faces chosen before it, so the driver and the list see the same sequence
// as when each face is drawn at once. One per walk: a mirror's walk inside a
// face has its own.
struct FaceQueue {
    static constexpr int kSize = 64;  // a power of 2
    int32_t face[kSize];
    uint32_t mask[kSize];
    int head;
    int count;
    int described;  // entries from the head whose records have been read for the prefetches
};

// How far ahead of the face drawn its record is read for what it locates
// (the record itself is asked for as the face joins the queue).
constexpr int kRecordLead = 4;
// Faces the walk keeps waiting before it draws one per step.
constexpr int kFacesAhead = 8;

void DrawOne(FaceQueue* q)
{
    const veBspData* b = M().bsp;
    for (; q->described < q->count && q->described <= kRecordLead; ++q->described)
        PrefetchFace(b, q->face[(q->head + q->described) & (FaceQueue::kSize - 1)]);
    const int at = q->head;
    q->head = (q->head + 1) & (FaceQueue::kSize - 1);
    --q->count;
    --q->described;
    RenderFace(q->face[at], q->mask[at]);
}

void DrawQueued(FaceQueue* q)
{
    while (q->count > 0)
        DrawOne(q);
}

void Enqueue(FaceQueue* q, int32_t f, uint32_t mask)
{
    if (q->count == FaceQueue::kSize)
        DrawOne(q);
    PrefetchFaceRecord(M().bsp, f);
    const int at = (q->head + q->count) & (FaceQueue::kSize - 1);
    q->face[at] = f;
    q->mask[at] = mask;
    ++q->count;
}

void PushLeafPolys(int32_t leaf, bool collecting, FaceQueue* q)
{
    veWorld* w = M().world;
    if (collecting)
        ++w->statCollectLeaves;
    else
        ++w->statLeavesVisited;
    uint64_t& bits = M().bsp->leafPolyBits[leaf / 64];
    const uint64_t bit = uint64_t{1} << (leaf % 64);
    if (!(bits & bit))
        return;
    const veBspLeafInfo& info = M().bsp->leafInfos[leaf];
    if (!info.userPolys) {
        bits &= ~bit;
        return;
    }
    if (w->visActive && info.visFrame != w->visFrame)
        return;
    if (!collecting)
        ++w->statLeavesWithPolys;
    DrawQueued(q);
    veRender_Push(veRenderKind_LeafPolys, info.userPolys);
}

// A subtree wholly outside the view draws no faces; its leaves' user
// polygons still go to the list, near side first.
void CollectLeafPolys(int32_t root, FaceQueue* q)
{
    const veWalkNode* nodes = M().bsp->walkNodes;
    int32_t* stack = M().collect[M().depth];
    int top = 0;
    int32_t node = root;
    for (;;) {
        if (node < 0) {
            PushLeafPolys(-1 - node, true, q);
        } else if (!NodeHidden(node)) {
            ++M().world->statCollectNodes;
            const veWalkNode& n = nodes[node];
            const int side = ViewSide(n);
            if (top + 1 <= kRenderWalkStack) {
                stack[top++] = n.children[1 - side];
                node = n.children[side];
                continue;
            }
        }
        if (top == 0)
            return;
        node = stack[--top];
    }
}

// The node's faces that are in the visible set and face the viewpoint.
[[gnu::always_inline]] inline void ChooseNodeFaces(const veWalkNode& n, int side, uint32_t mask, FaceQueue* q)
{
    const veBspData* b = M().bsp;
    const veWorld* w = M().world;
    const int32_t visFrame = w->visActive ? w->visFrame : 0;
    const bool visActive = w->visActive != 0;
    if (n.faceCount <= 32) {
        // The faces on the viewer's side, from the node's mask of back faces.
        const uint32_t all = n.faceCount == 32 ? 0xFFFFFFFFu : (1u << n.faceCount) - 1;
        for (uint32_t left = (side == 1 ? n.backFaces : ~n.backFaces) & all; left; left &= left - 1) {
            const int32_t f = n.firstFace + std::countr_zero(left);
            if (visActive && b->faceVisFrames[f] != visFrame)
                continue;
            Enqueue(q, f, mask);
        }
        return;
    }
    for (int32_t i = 0; i < n.faceCount; ++i) {
        const int32_t f = n.firstFace + i;
        if (visActive && b->faceVisFrames[f] != visFrame)
            continue;
        if ((b->faces[f].side != 0) != (side == 1))
            continue;
        Enqueue(q, f, mask);
    }
}

// Walks down the near side at once and keeps on the stack, per node on the
// way, what comes after its near subtree: its faces, then its far child.
// root is a walk node or a leaf.
void RenderNode(int32_t root, uint32_t rootMask)
{
    veRenderWalkItem* stack = M().walk[M().depth];
    const veBspData* b = M().bsp;
    const veWalkNode* nodes = b->walkNodes;
    const veClipPlanes* planes = M().walkPlanes;
    FaceQueue queue;
    queue.head = queue.count = queue.described = 0;
    int top = 0;
    int32_t node = root;
    uint32_t mask = rootMask;
    PrefetchChild(b, root, true);
    for (;;) {
        if (node < 0) {
            PushLeafPolys(-1 - node, false, &queue);
        } else if (!NodeHidden(node)) {
            ++M().world->statNodesVisited;
            const veWalkNode& n = nodes[node];
            PrefetchChild(b, n.children[0], n.blockHeads & 1);
            PrefetchChild(b, n.children[1], n.blockHeads & 2);
            if (queue.count > kFacesAhead)
                DrawOne(&queue);
            const float* box = &n.boxMin.x;
            const uint32_t entered = mask;
            bool outside = false;
            for (uint32_t left = entered; left && !outside; left &= left - 1) {
                const int i = std::countr_zero(left);
                if (veClip_BoxBehind(planes, i, box))
                    outside = true;
                else if (veClip_BoxInFront(planes, i, box))
                    mask &= ~(1u << i);
            }
            if (outside) {
                CollectLeafPolys(node, &queue);
            } else if (top + 1 <= kRenderWalkStack) {
                const int side = ViewSide(n);
                if (M().world->visActive)
                    PrefetchEnds(&b->faceVisFrames[n.firstFace], n.faceCount);
                stack[top++] = veRenderWalkItem{node, mask, side};
                node = n.children[side];
                continue;
            }
        }
        if (top == 0)
            break;
        const veRenderWalkItem item = stack[--top];
        const veWalkNode& n = nodes[item.node];
        ChooseNodeFaces(n, item.side, item.mask, &queue);
        node = n.children[1 - item.side];
        mask = item.mask;
    }
    DrawQueued(&queue);
}

// Walks one model's tree with the view camera taken into its space.
void WalkModel(const veBspModel& model, const veCamera& view, const veClipPlanes* cameraPlanes)
{
    veCamera modelCamera;
    const veXform toWorld = ModelToWorld(model);
    const veCamera* camera = &view;
    if (!IsIdentity(toWorld)) {
        CameraForModel(view, toWorld, &modelCamera);
        camera = &modelCamera;
    }
    veClipPlanes planes;
    veClip_TransformPlanes(camera, cameraPlanes, &planes);
    M().walkCamera = camera;
    M().viewpoint = camera->position;
    M().modelTransform = toWorld;
    M().walkPlanes = &planes;
    const int32_t root = model.record->rootNode;
    RenderNode(root >= 0 ? M().bsp->walkIndex[root] : root, AllPlanes(planes.count));
    M().walkPlanes = nullptr;
}

int PassFailed()
{
    VE_ERROR(kModule, nullptr);
    return 0;
}

int RenderWorldModel(const veCamera& camera, const veClipPlanes* planes)
{
    if (!M().driver->BeginWorld())
        return PassFailed();
    const veBspModel& world = M().bsp->bspModels[0];
    if (world.record)
        WalkModel(world, camera, planes);
    if (!M().driver->EndWorld())
        return PassFailed();
    return 1;
}

int32_t ViewFlags(int depth) { return depth == 0 ? (veRender_MainView | veRender_Always) : (veRender_MirrorViews | veRender_Always); }

int RenderModels(const veCamera& camera, const veClipPlanes* planes)
{
    if (!M().driver->BeginModels())
        return PassFailed();
    veWorld* w = M().world;
    const int32_t visActive = w->visActive;
    const int32_t outerModels = M().modelsVisActive;
    M().modelsVisActive = visActive;
    w->visActive = 0;  // model trees are not culled by the stamps
    const int32_t wanted = ViewFlags(M().depth);
    for (int32_t m = 1; m < M().bsp->modelCount && m < kMaxBspModels; ++m) {
        const veBspModel& model = M().bsp->bspModels[m];
        if (!model.record || model.visibleRenderFrame != w->renderFrame || !(model.renderFlags & wanted))
            continue;
        Count(veCounter_Models);
        WalkModel(model, camera, planes);
    }
    w->visActive = visActive;
    M().modelsVisActive = outerModels;
    if (!M().driver->EndModels())
        return PassFailed();
    return 1;
}

int RenderActors(const veCamera& camera, const veClipPlanes* planes)
{
    if (!M().driver->BeginMeshes())
        return PassFailed();
    veWorld* w = M().world;
    const veActorEntries* a = &w->modules.actor;
    const int32_t wanted = ViewFlags(M().depth);
    const veRenderView view{M().engine, w, &camera, planes};
    for (int i = 0; i < w->actorCount; ++i) {
        veWorldActor& entry = w->actors[i];
        if (!(entry.renderFlags & wanted))
            continue;
        bool drawn = true;
        veExtBox box{};
        int set = 0;
        if (w->visActive && !(entry.renderFlags & veRender_Always) && a->GetHintBox &&
            a->GetHintBox(&box, entry.actor, &set) && set) {
            veVec3 centre;
            veExtBox_GetCenter(&box, &centre);
            const int32_t leaf = veWorld_LeafAtPoint(w, &centre);
            drawn = leaf >= 0 && M().bsp->leafInfos[leaf].visFrame == w->visFrame;
        }
        if (!drawn) {
            if (a->SetNotDrawn)
                a->SetNotDrawn(entry.actor, w, 1);
            continue;
        }
        if (M().depth == 0) {
            if (a->Render)
                a->Render(&view, entry.actor);
        } else if (a->RenderMirrored) {
            Count(veCounter_Actors);
            a->RenderMirrored(entry.actor, &view);
        }
    }
    if (!M().driver->EndMeshes())
        return PassFailed();
    return 1;
}

} // namespace

veRenderModule veRender_Module = {};

veRenderWalkState veRender_SaveWalk()
{
    return veRenderWalkState{M().walkCamera, M().viewpoint, M().modelTransform, M().walkPlanes, M().viewCamera};
}

void veRender_RestoreWalk(const veRenderWalkState& s)
{
    M().walkCamera = s.walkCamera;
    M().viewpoint = s.viewpoint;
    M().modelTransform = s.modelTransform;
    M().walkPlanes = s.walkPlanes;
    M().viewCamera = s.viewCamera;
}

void veRender_FillModuleTable(veModuleTable* t)
{
    if (!t)
        return;
    t->world.RenderView = veWorld_RenderView;
    t->world.SetRenderState = veWorld_SetRenderState;
    t->light.BuildLightmap = veLight_BuildLightmap;
    t->light.CreateTables = veLight_InitEngineTables;
    t->light.FreeTables = veLight_FreeEngineTables;
    t->light.NewWorldData = veLight_NewWorldData;
    t->light.FreeWorldData = veLight_FreeWorldData;
    t->vis.CreateTables = veWorld_CreateVisTables;
    t->vis.FreeTables = veWorld_FreeVisTables;
    t->userPolys.PrepareEngine = veUserPoly_PrepareEngine;
    t->userPolys.FreeEngine = veUserPoly_DisposeEngine;
    t->userPolys.PrepareWorld = veUserPoly_PrepareWorld;
    t->userPolys.FreeWorld = veUserPoly_FreeWorld;
}

void veWorld_SetRenderState(veWorld* world, veEngine* engine) { veLight_SetCurrent(engine, world); }

int veWorld_RenderScene(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes)
{
    if (!engine || !world || !camera || !planes || !M().inRender || M().world != world) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veRender_BeginList();
    M().viewCamera = camera;
    PrepareSky(planes, *camera);
    if (!RenderWorldModel(*camera, planes) || !RenderModels(*camera, planes) || !RenderActors(*camera, planes)) {
        veRender_AbandonList();
        return 0;
    }
    veClipPlanes worldPlanes;
    veClip_TransformPlanes(camera, planes, &worldPlanes);
    veUserPoly_SetRenderState(engine, world, camera, &worldPlanes, M().depth);
    M().walkCamera = camera;
    veRender_Flush(*camera);
    return 1;
}

int veWorld_RenderView(veEngine* engine, veWorld* world, veCamera* camera)
{
    if (!engine || !world || !camera || !world->bsp || !engine->driver || M().inRender) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // A world put together without veWorld_Build gets its walk copy here.
    if (!veRender_PrepareTree(world->bsp)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veRenderModule& m = M();
    ++world->renderFrame;
    m.engine = engine;
    m.driver = engine->driver;
    m.world = world;
    m.bsp = world->bsp;
    m.surfaces = world->bsp->surfaces;
    m.depth = 0;
    m.entryCount = m.slotCount = 0;
    m.texture = veRenderTexture{-1, nullptr, nullptr, 0};
    m.mirrorsAllowed = !(m.driver->Preferences && (m.driver->Preferences->Words[1] & kPref1_NoMirrors));
    m.inRender = 1;
    m.modelsVisActive = -1;
    world->statNodesVisited = world->statLeavesVisited = 0;
    world->statCollectNodes = world->statCollectLeaves = world->statLeavesWithPolys = 0;
    veLight_SetCurrent(engine, world);
    veLight_SetViewDepth(0);
    veVec3 eye;
    veCamera_GetEyePosition(camera, &eye);
    veFog_SetEye(&eye);

    veClipPlanes planes;
    veClip_ViewPlanes(&planes, camera);
    veClipPlanes frustum;
    veClip_TransformPlanes(camera, &planes, &frustum);
    veWorld_UpdateVisibility(world, engine, camera, &frustum);
    int ok = veLight_MarkSurfaces(world);
    if (ok)
        ok = veWorld_RenderScene(engine, world, camera, &planes);
    if (!ok) {
        m.inRender = 0;
        // Once-polygons live for one render, drawn or not: kept, they would
        // pile up frame after frame while the driver fails, and all show at
        // once when it draws again.
        veUserPoly_FlushOnce(world);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const float speed = std::isfinite(world->sky.speed) ? world->sky.speed : 0.0f;
    world->sky.angle = std::fmod(world->sky.angle + speed * kSkyStep, kTwoPi);
    m.driver->BeginModels();
    m.driver->EndModels();
    veUserPoly_FlushOnce(world);
    world->lastCamera = camera->transform;
    if (engine->shadowEnable == 1 && engine->shadowLightCount > 0 && !veWorld_RenderShadows(engine, world, camera, &planes))
        ok = 0;
    m.inRender = 0;
    if (!ok)
        VE_ERROR(kModule, nullptr);
    return ok;
}
