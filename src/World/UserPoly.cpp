// User polygons: records, leaf lists, the once list and their drawing.
#include "World/UserPoly.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Collision.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <algorithm>
#include <cmath>

namespace {

// Creates, files, draws and frees the polygons a game adds to a world. New allocates a record,
// links it into the list of the leaf holding its first vertex and counts it in the world's record;
// NewOnce also puts it on the once list, which FlushOnce empties. Drawing reads the module state
// set by SetRenderState or SetRenderCamera, so that must be set first. Render chooses by kind:
// shaded and textured polygons are clipped and projected, sprites are sized from their depth and
// cut to the screen, and the result goes to the driver.
const char* const kModule = "World\\User";

constexpr uint32_t kDrawFlag20 = 0x20;
constexpr float kOpaque = 255.0f;
constexpr float kMinDepth = 0.01f;
constexpr float kSpriteNearest = 1.0f;
// ClipToCamera takes planes from the front of the set, so these counts rely on its order: four
// sides, then near, then far.
constexpr int kSidePlanes = 4;
constexpr int kNearPlanes = 5;
constexpr int kPlanesWithFar = 6;
// A clipped polygon gains one vertex per plane at most.
constexpr int kClipBuffer = kUserPolyMaxVertices + kClipMaxPlanes + 1;

veUserPolyModule& M() { return veUserPoly_Module; }

veUserPolyWorld* Record(const veWorld* w) { return w ? static_cast<veUserPolyWorld*>(w->oncePolys) : nullptr; }

DriverInterface* Driver()
{
    veEngine* e = M().engine;
    return e && e->driverActive ? e->driver : nullptr;
}

void CountDrawn()
{
    if (veUserPolyWorld* r = Record(M().world))
        ++r->drawn;
}

// Drops the bitmap reference and frees the memory, nothing else. The caller must have taken the
// record out of the leaf and once lists, or be discarding the list it is on, as their pointers
// would dangle.
void FreeRecord(veUserPoly* p)
{
    veBitmap* bitmap = p->bitmap;
    if (bitmap)
        veBitmap_Destroy(&bitmap);
    veHeap_Free(p);
}

// Checks its input before allocating, so a refused call leaves no record and no extra bitmap
// reference. The record starts zeroed: world, leafList and the list links stay null until a caller
// fills them.
veUserPoly* Allocate(const veUserVertex* vertices, int count, veBitmap* bitmap, int kind, uint32_t renderFlags,
                     float scale)
{
    if (!vertices || count < 1 || count > kUserPolyMaxVertices)
        return nullptr;
    if ((kind == veUserPoly_Textured || kind == veUserPoly_Sprite) && !bitmap)
        return nullptr;
    veUserPoly* p = static_cast<veUserPoly*>(veHeap_AllocateClear(sizeof(veUserPoly)));
    if (!p)
        return nullptr;
    for (int i = 0; i < count; ++i)
        p->vertices[i] = vertices[i];
    p->vertexCount = count;
    p->bitmap = bitmap;
    if (bitmap)
        veBitmap_AddReference(bitmap);
    p->kind = kind;
    p->renderFlags = renderFlags;
    p->scale = scale;
    return p;
}

// Walks the addresses of the links rather than the records, so removing the head and removing a
// later entry are the same assignment. A polygon not on the list changes nothing.
void RemoveFromOnceList(veUserPoly* p, veUserPolyWorld* r)
{
    if (!r)
        return;
    for (veUserPoly** at = &r->onceHead; *at; at = &(*at)->onceNext) {
        if (*at == p) {
            *at = p->onceNext;
            p->onceNext = nullptr;
            return;
        }
    }
}

float ViewZ(const veXform& m, const veUserVertex& v) { return m.CX * v.x + m.CY * v.y + m.CZ * v.z + m.TZ; }

// The clip loop of the clipped draws: positions and attributes through each
// plane in turn, into camera space. Count of the result, 0 when nothing is left.
template <typename Clip>
int ClipToCamera(const veUserPoly& p, int planeCount, Clip clip, veVec3* outPos, veClipAttr* outAttr)
{
    veVec3 pos[2][kClipBuffer];
    veClipAttr attr[2][kClipBuffer];
    int n = p.vertexCount;
    for (int i = 0; i < n; ++i) {
        const veUserVertex& v = p.vertices[i];
        pos[0][i] = veVec3{v.x, v.y, v.z};
        attr[0][i] = veClipAttr{v.u, v.v, v.r, v.g, v.b, v.a};
    }
    // Two buffers swap roles after each plane: the first plane reads buffer 0 and writes buffer 1,
    // the second goes back. After the loop, from names the buffer with the final polygon, also
    // when no plane was applied.
    int from = 0;
    const veClipPlanes* planes = M().planes;
    for (int i = 0; planes && i < planeCount && i < planes->count; ++i) {
        int out = 0;
        // Each plane adds one vertex at most; the buffers hold all of them.
        if (!clip(attr[1 - from], &planes->planes[i], pos[from], pos[1 - from], attr[from], n, &out))
            return 0;
        n = out;
        from = 1 - from;
    }
    // The planes are in world space, so the camera transform has to wait until clipping is done.
    const veXform& m = M().camera->worldToCamera;
    for (int i = 0; i < n; ++i) {
        veXform_TransformPoint(&m, &pos[from][i], &outPos[i]);
        outAttr[i] = attr[from][i];
    }
    return n;
}

void SetAlpha(DriverVertex* v, int n, float alpha)
{
    for (int i = 0; i < n; ++i)
        v[i].a = alpha;
}

// A polygon given in screen coordinates goes to the driver as it stands.
int CopyScreenVertices(const veUserPoly& p, DriverVertex* out)
{
    for (int i = 0; i < p.vertexCount; ++i) {
        const veUserVertex& v = p.vertices[i];
        out[i] = DriverVertex{v.x, v.y, v.z, v.u, v.v, v.r, v.g, v.b, v.a};
    }
    return p.vertexCount;
}

// The polygon's driver vertices in out: its screen vertices as they stand
// when direct, else clipped by the camera's first planeCount planes and
// projected; each takes the first vertex's alpha. -1 when the clip left no
// polygon, else the vertex count.
template <typename Clip>
int DriverVertices(const veUserPoly& p, bool direct, int planeCount, Clip clip, DriverVertex* out)
{
    int n = 0;
    if (direct) {
        n = CopyScreenVertices(p, out);
    } else {
        veVec3 pos[kClipBuffer];
        veClipAttr attr[kClipBuffer];
        n = ClipToCamera(p, planeCount, clip, pos, attr);
        if (n < 3)
            return -1;
        veClip_ProjectPolyAttr5(out, M().camera, pos, attr, n);
    }
    // veUserPoly_DrawFlags judges translucency by vertex 0 alone, so the whole polygon gets that
    // alpha to agree with the flag.
    SetAlpha(out, n, p.vertices[0].a);
    return n;
}

int DrawShaded(const veUserPoly& p, bool direct)
{
    DriverInterface* d = Driver();
    if (!d)
        return 0;
    DriverVertex out[kClipBuffer];
    const int n = DriverVertices(p, direct, kSidePlanes, veClip_PolyPlaneColour, out);
    if (n < 0)
        return 1;
    d->DrawShadedPoly(out, n, veUserPoly_DrawFlags(&p, direct));
    CountDrawn();
    return 1;
}

int DrawTextured(const veUserPoly& p, bool direct)
{
    DriverInterface* d = Driver();
    if (!d)
        return 0;
    const veClipPlanes* planes = M().planes;
    int count = planes ? planes->count : 0;
    // The far plane is the last of six, so a count of 5 leaves it out. A set of another size is
    // used whole, whatever the flag says.
    if ((p.renderFlags & veUserRender_NoFarClip) && count == kPlanesWithFar)
        count = kNearPlanes;
    DriverVertex out[kClipBuffer];
    const int n = DriverVertices(p, direct, count, veClip_PolyPlaneAttr5, out);
    if (n < 0)
        return 1;
    d->DrawMeshPoly(out, n, veBitmap_GetTHandle(p.bitmap), veUserPoly_DrawFlags(&p, direct));
    CountDrawn();
    return 1;
}

// A camera-facing bitmap centred at a screen point, cut to the screen.
int DrawSpriteAt(const veUserPoly& p, float sx, float sy, float depth, bool direct)
{
    DriverInterface* d = Driver();
    const veCamera* c = M().camera;
    if (!d || !c)
        return 0;
    // Pixels per texel. With camera scale 400, depth 100 and polygon scale 0.5 this is 2, so a
    // 64-texel bitmap gets halfW = 64 and covers 128 pixels. The depth floor keeps the division
    // finite for a zero or negative depth, which the direct path can pass in.
    const float size = (c->scale / std::fmax(depth, kMinDepth)) * p.scale;
    const float halfW = static_cast<float>(veBitmap_GetWidth(p.bitmap)) * size * 0.5f;
    const float halfH = static_cast<float>(veBitmap_GetHeight(p.bitmap)) * size * 0.5f;
    float l = sx - halfW, r = sx + halfW, t = sy - halfH, b = sy + halfH;
    const float L = static_cast<float>(static_cast<int>(c->left));
    // The camera's right and bottom name the last pixel inside, so one is added for the outer
    // edge: right 639 gives R = 640.
    const float R = static_cast<float>(static_cast<int>(c->right) + 1);
    const float T = static_cast<float>(static_cast<int>(c->top));
    const float B = static_cast<float>(static_cast<int>(c->bottom) + 1);
    // Written as a negated test so that a NaN coordinate is turned away too. A sprite wholly off
    // the screen counts as handled and returns 1.
    if (!(r > L && l < R && b > T && t < B))
        return 1;
    const float w = r - l, h = b - t;
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    // The texture edge moves by the same fraction of the uncut width as the screen edge. With l =
    // -32, r = 96 and L = 0, w is 128, u0 becomes 32 / 128 = 0.25 and l becomes 0, so the picture
    // is cropped, not squeezed.
    if (l < L) {
        u0 = (L - l) / w;
        l = L;
    }
    if (r > R) {
        u1 = 1 - (r - R) / w;
        r = R;
    }
    if (t < T) {
        v0 = (T - t) / h;
        t = T;
    }
    if (b > B) {
        v1 = 1 - (b - B) / h;
        b = B;
    }
    const veUserVertex& c0 = p.vertices[0];
    const float z = direct ? depth : c->zScale * std::fmax(depth, kMinDepth);
    const DriverVertex out[4] = {{l, t, z, u0, v0, c0.r, c0.g, c0.b, c0.a},
                                 {r, t, z, u1, v0, c0.r, c0.g, c0.b, c0.a},
                                 {r, b, z, u1, v1, c0.r, c0.g, c0.b, c0.a},
                                 {l, b, z, u0, v1, c0.r, c0.g, c0.b, c0.a}};
    d->DrawMeshPoly(out, 4, veBitmap_GetTHandle(p.bitmap), veUserPoly_DrawFlags(&p, direct));
    CountDrawn();
    return 1;
}

int DrawSprite(const veUserPoly& p)
{
    const veCamera* c = M().camera;
    if (!c)
        return 0;
    const veUserVertex& v = p.vertices[0];
    if (M().mirrorDepth > 0) {
        // A mirror view is drawn from a reflected camera: a world-space quad
        // facing it is seen the right way round where a screen sprite is not.
        const veVec3 right{c->transform.AX, c->transform.BX, c->transform.CX};
        const veVec3 up{c->transform.AY, c->transform.BY, c->transform.CY};
        const float hw = static_cast<float>(veBitmap_GetWidth(p.bitmap)) * p.scale * 0.5f;
        const float hh = static_cast<float>(veBitmap_GetHeight(p.bitmap)) * p.scale * 0.5f;
        const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        // u runs against the camera's right axis: the corner at +right, +up gets u = 0 and its
        // neighbour at -right gets u = 1.
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const bool dark = p.renderFlags & veUserRender_MirrorDark;
        // A stack copy, so the stored polygon keeps its kind and vertices. It borrows the bitmap
        // without taking a reference and must not go through FreeRecord.
        veUserPoly quad = p;
        quad.kind = veUserPoly_Textured;
        quad.vertexCount = 4;
        for (int i = 0; i < 4; ++i) {
            const float a = signs[i][0] * hw, b = signs[i][1] * hh;
            quad.vertices[i] = veUserVertex{v.x + right.x * a + up.x * b, v.y + right.y * a + up.y * b,
                                            v.z + right.z * a + up.z * b, uv[i][0], uv[i][1],
                                            dark ? 0 : v.r, dark ? 0 : v.g, dark ? 0 : v.b, dark ? 0 : v.a};
        }
        return DrawTextured(quad, false);
    }
    veVec3 view;
    const veVec3 world{v.x, v.y, v.z};
    veXform_TransformPoint(&c->worldToCamera, &world, &view);
    // The camera looks down -z, so a point in front has a negative view z. The test below drops
    // what lies behind the eye or nearer than one unit, and NaN as well, before anything is
    // projected.
    const float depth = -view.z;
    if (!(depth >= kSpriteNearest))
        return 1;
    veVec3 screen;
    veCamera_Project(&screen, &view, c);
    return DrawSpriteAt(p, screen.x, screen.y, depth, false);
}

} // namespace

veUserPolyModule veUserPoly_Module = {};

// Shaded polygons get just the depth and translucency bits; the middle block is for the other
// kinds. A bitmap marked as head of both chains is drawn as multitexture, which is tested first.
uint32_t veUserPoly_DrawFlags(const veUserPoly* p, int direct)
{
    if (!p)
        return 0;
    const uint32_t rf = p->renderFlags;
    uint32_t f = 0;
    if (rf & veUserRender_NoDepthWrite)
        f |= kPoly_NoDepthWrite;
    if (rf & veUserRender_NoDepthTest)
        f |= kPoly_NoDepthTest;
    if (p->kind != veUserPoly_Shaded) {
        if ((rf & veUserRender_Sorted) && !direct)
            f |= kPoly_DrawNow;
        if (rf & veUserRender_Clamp)
            f |= kPoly_Clamp;
        if (rf & veUserRender_Flag20)
            f |= kDrawFlag20;
        if (p->bitmap && (p->bitmap->useFlags & kBitmapUse_MultiTextureHead))
            f |= kPoly_MultiTexture;
        else if (p->bitmap && (p->bitmap->useFlags & kBitmapUse_BumpMapHead))
            f |= kPoly_BumpChain;
    }
    if (p->vertices[0].a != kOpaque)
        f |= kPoly_Translucent;
    return f;
}

// Finding no leaf is not a failure: the polygon is still created and counted, but sits in no leaf
// list until a later link finds one.
veUserPoly* veUserPoly_New(veWorld* world, const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                           uint32_t renderFlags, float scale)
{
    veUserPolyWorld* r = Record(world);
    if (!r)
        return nullptr;
    veUserPoly* p = Allocate(vertices, count, bitmap, kind, renderFlags, scale);
    if (!p)
        return nullptr;
    p->world = world;
    veUserPoly_Link(p, world);
    ++r->count;
    return p;
}

veUserPoly* veUserPoly_NewOnce(veWorld* world, const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                               uint32_t renderFlags, float scale)
{
    veUserPoly* p = veUserPoly_New(world, vertices, count, bitmap, kind, renderFlags, scale);
    if (!p)
        return nullptr;
    // veUserPoly_New has succeeded, so the record exists and needs no test here. New entries go in
    // front.
    veUserPolyWorld* r = Record(world);
    p->onceNext = r->onceHead;
    r->onceHead = p;
    return p;
}

// A null world means the polygon's own. A loose polygon has none, so with a null world no count
// changes.
void veUserPoly_Delete(veUserPoly* p, veWorld* world)
{
    if (!p)
        return;
    veUserPoly_Unlink(p);
    // A once-polygon deleted early must leave the once list too, or the
    // render would free it a second time.
    veUserPolyWorld* r = Record(world ? world : p->world);
    RemoveFromOnceList(p, r);
    if (r)
        --r->count;
    FreeRecord(p);
}

void veUserPoly_Unlink(veUserPoly* p)
{
    if (!p || !p->leafList) {
        if (p)
            p->newer = p->older = nullptr;
        return;
    }
    // Without a newer neighbour the polygon heads its leaf's list, so the head moves on to the
    // next older one.
    if (p->newer)
        p->newer->older = p->older;
    else
        p->leafList->userPolys = p->older;
    if (p->older)
        p->older->newer = p->newer;
    p->leafList = nullptr;
    p->newer = p->older = nullptr;
}

// Files by vertex 0 alone, so a polygon reaching into neighbouring leaves is still listed in one.
// It must be unlinked beforehand, because the links are overwritten without a look at their old
// values.
void veUserPoly_Link(veUserPoly* p, veWorld* world)
{
    if (!p || !world || !world->bsp || !world->bsp->leafInfos || world->bsp->modelCount <= 0)
        return;
    veBspData* b = world->bsp;
    const veVec3 point{p->vertices[0].x, p->vertices[0].y, p->vertices[0].z};
    const int32_t leaf = veCollision_LeafAtPoint(world, b->models[0].rootNode, &point);
    if (leaf < 0 || leaf >= b->leafCount)
        return;
    veBspLeafInfo* info = &b->leafInfos[leaf];
    p->older = static_cast<veUserPoly*>(info->userPolys);
    p->newer = nullptr;
    if (p->older)
        p->older->newer = p;
    info->userPolys = p;
    p->leafList = info;
    // One bit per leaf: leaf 70 is bit 6 of word 1. Unlinking leaves the bit set, so it says that
    // the leaf may hold polygons, not that it does.
    if (b->leafPolyBits)
        b->leafPolyBits[leaf / 64] |= uint64_t{1} << (leaf % 64);
}

void veUserPoly_Move(veUserPoly* p, veWorld* world, const veUserVertex* vertex)
{
    if (!p || !vertex)
        return;
    // Unlinking needs the old leaf record, and linking looks up the leaf from the new vertex 0, so
    // the vertex changes in between.
    veUserPoly_Unlink(p);
    p->vertices[0] = *vertex;
    veUserPoly_Link(p, world);
}

namespace {

// Gives a world or engine fresh, empty polygon storage in the slot the caller
// has just disposed of.
void FreeStorage(void** slot)
{
    if (!slot)
        return;
    veHeap_Free(*slot);
    *slot = nullptr;
}

// A fresh storage record in the slot of a world or an engine, the old one
// freed first; a null slot (no owner) is an error.
int PrepareStorage(void** slot)
{
    if (!slot) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    FreeStorage(slot);
    *slot = veHeap_AllocateClear(sizeof(veUserPolyWorld));
    if (!*slot) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

} // namespace

int veUserPoly_PrepareWorld(veWorld* world) { return PrepareStorage(world ? &world->oncePolys : nullptr); }

int veUserPoly_PrepareEngine(veEngine* engine) { return PrepareStorage(engine ? &engine->userPolyStorage : nullptr); }

// Frees the record but none of the polygons it lists; veUserPoly_FreeWorld frees those before it
// calls this.
void veUserPoly_DisposeWorld(veWorld* world) { FreeStorage(world ? &world->oncePolys : nullptr); }

void veUserPoly_DisposeEngine(veEngine* engine) { FreeStorage(engine ? &engine->userPolyStorage : nullptr); }

void veUserPoly_FreeWorld(veWorld* world)
{
    if (!world)
        return;
    // Once-polygons go first. They can be in leaf lists too, and FreeOnceList unlinks them, so the
    // leaf walk below does not free them again. The record goes last because both steps still
    // count down in it.
    veUserPoly_FlushOnce(world);
    if (world->bsp && world->bsp->leafInfos)
        for (int32_t i = 0; i < world->bsp->leafCount; ++i) {
            veBspLeafInfo& info = world->bsp->leafInfos[i];
            veUserPoly_FreeLeafList(static_cast<veUserPoly*>(info.userPolys), world);
            info.userPolys = nullptr;
        }
    veUserPoly_DisposeWorld(world);
}

// Does not mend the leaf list record by record, as the whole list is going. The caller must clear
// the leaf's head afterwards, as veUserPoly_FreeWorld does.
void veUserPoly_FreeLeafList(veUserPoly* first, veWorld* world)
{
    veUserPolyWorld* r = Record(world);
    for (veUserPoly* p = first; p;) {
        veUserPoly* next = p->older;
        RemoveFromOnceList(p, r);
        if (r)
            --r->count;
        FreeRecord(p);
        p = next;
    }
}

// Unlinks each record from its leaf, whose list lives on, but not from the once list, so the
// caller has to detach the once head first.
void veUserPoly_FreeOnceList(veUserPoly* first, veWorld* world)
{
    veUserPolyWorld* r = Record(world);
    for (veUserPoly* p = first; p;) {
        veUserPoly* next = p->onceNext;
        veUserPoly_Unlink(p);
        if (r)
            --r->count;
        FreeRecord(p);
        p = next;
    }
}

void veUserPoly_FlushOnce(veWorld* world)
{
    veUserPolyWorld* r = Record(world);
    if (!r || !r->onceHead)
        return;
    veUserPoly* first = r->onceHead;
    r->onceHead = nullptr;
    veUserPoly_FreeOnceList(first, world);
}

int veUserPoly_Count(const veWorld* world)
{
    const veUserPolyWorld* r = Record(world);
    return r ? r->count : 0;
}

const veUserPoly* veUserPoly_FirstOnce(const veWorld* world)
{
    const veUserPolyWorld* r = Record(world);
    return r ? r->onceHead : nullptr;
}

veUserPoly* veUserPoly_NewLoose(const veUserVertex* vertices, int count, veBitmap* bitmap, int kind,
                                uint32_t renderFlags, float scale)
{
    return Allocate(vertices, count, bitmap, kind, renderFlags, scale);
}

// Follows older, the link that leaf lists use too, so it must not be given a polygon that a leaf
// still lists. No world count changes.
void veUserPoly_FreeChain(veUserPoly* first)
{
    for (veUserPoly* p = first; p;) {
        veUserPoly* next = p->older;
        FreeRecord(p);
        p = next;
    }
}

// Polygons without the sorted flag are drawn during the walk, before the sorted ones. Once 1024
// are collected, further sorted polygons are drawn during the walk too, out of depth order, rather
// than lost.
void veUserPoly_RenderList(veUserPoly* first)
{
    const veCamera* c = M().camera;
    if (!c)
        return;
    int n = 0;
    for (veUserPoly* p = first; p; p = p->older) {
        if (!(p->renderFlags & veUserRender_Sorted) || n >= kUserPolyMaxSorted) {
            veUserPoly_Render(p);
            continue;
        }
        // Vertex 0 stands for the whole polygon. Distances of 50 and 200 give keys -50 and -200,
        // so the ascending sort puts the farther one first.
        p->depthKey = ViewZ(c->worldToCamera, p->vertices[0]);
        M().sorted[n++] = p;
    }
    // Farthest first: the camera looks down -z.
    std::sort(M().sorted, M().sorted + n, [](const veUserPoly* a, const veUserPoly* b) { return a->depthKey < b->depthKey; });
    for (int i = 0; i < n; ++i)
        veUserPoly_Render(M().sorted[i]);
}

// Returns 0 for a missing camera or driver or an unknown kind, and 1 when the polygon was drawn or
// nothing of it was left to draw.
int veUserPoly_Render(veUserPoly* p)
{
    if (!p || !M().camera)
        return 0;
    switch (p->kind) {
    case veUserPoly_Shaded: return DrawShaded(*p, false);
    case veUserPoly_Textured: return DrawTextured(*p, false);
    case veUserPoly_Sprite: return DrawSprite(*p);
    default: return 0;
    }
}

int veUserPoly_RenderDirect(veUserPoly* p)
{
    if (!p || !M().camera)
        return 0;
    switch (p->kind) {
    case veUserPoly_Shaded: return DrawShaded(*p, true);
    case veUserPoly_Textured: return DrawTextured(*p, true);
    // The vertex skips the camera transform, the nearest-distance test and the mirror quad; its z
    // is the depth that sets the size.
    case veUserPoly_Sprite: return DrawSpriteAt(*p, p->vertices[0].x, p->vertices[0].y, p->vertices[0].z, true);
    default: return 0;
    }
}

// Keeps the pointers, not copies, so the camera and planes must outlive the drawing that follows.
void veUserPoly_SetRenderState(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes,
                               int mirrorDepth)
{
    M().engine = engine;
    M().world = world;
    M().camera = camera;
    M().planes = planes;
    M().mirrorDepth = mirrorDepth;
}

void veUserPoly_SetRenderCamera(const veCamera* camera)
{
    if (!camera)
        return;
    veClipPlanes view;
    veClip_ViewPlanes(&view, camera);
    // The module holds the world-space planes itself, so they stay usable after the local view
    // planes are gone. Engine, world and mirror depth keep their earlier values.
    veClip_TransformPlanes(camera, &view, &M().ownPlanes);
    M().camera = camera;
    M().planes = &M().ownPlanes;
}
