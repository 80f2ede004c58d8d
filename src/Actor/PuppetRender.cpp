// Puppet renders: the main view with its culling and blob shadow, the
// mirror views and the shadow volumes of the shadow pass.
#include "Actor/Puppet.h"

#include "Actor/Body.h"
#include "Actor/Pose.h"
#include "Actor/PuppetLight.h"
#include "Actor/XFArray.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "World/Clip.h"
#include "World/Collision.h"
#include "World/Render.h"
#include "World/UserPoly.h"
#include "World/World.h"

#include <cmath>
#include <cstring>

namespace {
// Draws a puppet from its posed body instance, whose vertices are put into view space first. A
// main render tests the visibility box, transforms the instance, then lights, clips, projects and
// draws the faces turned to the eye and adds the blob shadow; translucent faces are queued and
// handed to the world after the loop. A mirror render shares that face path with a separate
// instance and the facing test reversed. The shadow pass reuses the main render's instance, or
// transforms it again when that render stopped early, and builds a volume from the silhouette seen
// from the light.
const char* const kModule = "Actor\\puppet";

constexpr float kBoxStart = 9.9e10f;
constexpr float kMinDepth = 0.01f;
// Clipping a convex polygon by one plane adds at most one vertex, so a triangle or a four-cornered
// shadow side cut by kClipMaxPlanes planes still fits.
constexpr int kPolyBuffer = 3 + kClipMaxPlanes + 1;
constexpr int kShadowPlanes = 5;
constexpr float kCapOffset = 0.2f;
constexpr float kBlobDepth = 30000.0f;
constexpr float kBlobAlpha = 95.0f;
constexpr float kOctagonSize = 71.0f;
constexpr int32_t kBlobContents = 67;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kDeferredFlags = veUserRender_Sorted;

veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
veVec3 Cross(const veVec3& a, const veVec3& b) { return veVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

DriverInterface* DriverOf(const veRenderView* v)
{
    return v ? veEngine_GetDriver(v->engine) : nullptr;
}

// ---- Culling ----

struct ScreenBox {
    float minX, maxX, minY, maxY;
    float minDepth, maxDepth;
};

ScreenBox ProjectBox(const veExtBox& box, const veCamera& c)
{
    ScreenBox s{kBoxStart, -kBoxStart, kBoxStart, -kBoxStart, kBoxStart, -kBoxStart};
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose Min or Max per axis: corner 5, binary 101, takes Max.x, Min.y and
        // Max.z.
        const veVec3 corner{(i & 1) ? box.Max.x : box.Min.x, (i & 2) ? box.Max.y : box.Min.y, (i & 4) ? box.Max.z : box.Min.z};
        veVec3 v;
        veXform_TransformPoint(&c.worldToCamera, &corner, &v);
        // The view looks down negative z. Corners at or behind the eye are held at a small
        // positive depth, so the division stays finite and their screen position lands far out,
        // widening the box rather than flipping it.
        const float depth = -v.z > kMinDepth ? -v.z : kMinDepth;
        const float x = c.xCentre + c.scale * v.x / depth;
        const float y = c.yCentre - c.scale * v.y / depth;
        s.minX = x < s.minX ? x : s.minX;
        s.maxX = x > s.maxX ? x : s.maxX;
        s.minY = y < s.minY ? y : s.minY;
        s.maxY = y > s.maxY ? y : s.maxY;
        s.minDepth = depth < s.minDepth ? depth : s.minDepth;
        s.maxDepth = depth > s.maxDepth ? depth : s.maxDepth;
    }
    return s;
}

bool OffScreen(const ScreenBox& s, const veCamera& c)
{
    const float left = static_cast<float>(static_cast<int>(c.left));
    const float right = static_cast<float>(static_cast<int>(c.right));
    const float top = static_cast<float>(static_cast<int>(c.top));
    const float bottom = static_cast<float>(static_cast<int>(c.bottom));
    return s.maxX < left || s.minX > right || s.maxY < top || s.minY > bottom;
}

// The planes a box does not lie wholly in front of; -1 when it lies wholly
// behind one of them.
int64_t PlaneMask(const veClipPlanes* planes, const veBodyInst* inst)
{
    int64_t mask = 0;
    const int count = planes ? (planes->count < kClipMaxPlanes ? planes->count : kClipMaxPlanes) : 0;
    for (int i = 0; i < count; ++i) {
        const veClipPlane& c = planes->planes[i];
        const veVbspPlane plane{c.normal, c.distance, kPlaneType_Made};
        const int side = veCollision_ClassifyBox(&plane, &inst->boxMin, &inst->boxMax);
        if (side == 2)
            return -1;
        // Planes the box lies wholly in front of get no bit, as clipping by them would change
        // nothing: a box crossing planes 0 and 3 gives mask 9.
        if (side != 1)
            mask |= int64_t{1} << i;
    }
    return mask;
}

// ---- Materials ----

bool BitmapNeedsBlending(veBitmap* b)
{
    if (b->alpha || vePixelFormat_HasAlpha(b->info.format))
        return true;
    const vePalette* pal = veBitmap_GetPalette(b);
    if (pal && vePixelFormat_HasAlpha(pal->format))
        return true;
    return veBitmap_ContainsColorKey(b) != 0;
}

uint32_t ChainFlags(const veBitmap* b)
{
    if (b->useFlags & kBitmapUse_MultiTextureHead)
        return kPoly_MultiTexture;
    if (b->useFlags & kBitmapUse_BumpMapHead)
        return kPoly_BumpChain;
    return 0;
}

// ---- Drawing ----

// Clips a camera-space polygon by the masked planes; the count left.
int ClipPolygon(const veClipPlanes* planes, int64_t mask, veVec3* pos, veClipAttr* attr, int count)
{
    veVec3 pos2[kPolyBuffer];
    veClipAttr attr2[kPolyBuffer];
    veVec3* inPos = pos;
    veClipAttr* inAttr = attr;
    veVec3* outPos = pos2;
    veClipAttr* outAttr = attr2;
    // The two buffers swap roles after each cut, so the output of one plane is the input of the
    // next. With mask 0 planes is never read and may be null.
    for (int i = 0; mask && i < kClipMaxPlanes && count >= 3; ++i) {
        if (!(mask & (int64_t{1} << i)))
            continue;
        int out = 0;
        veClipPlane plane = planes->planes[i];
        plane.type = kClipPlaneGeneral;
        veClip_PolyPlaneAttr6(outAttr, &plane, inPos, outPos, inAttr, count, &out);
        count = out;
        veVec3* tp = inPos;
        inPos = outPos;
        outPos = tp;
        veClipAttr* ta = inAttr;
        inAttr = outAttr;
        outAttr = ta;
    }
    // After an odd number of cuts the result lies in the local buffers and must go back to the
    // caller's arrays.
    if (inPos != pos && count > 0) {
        std::memcpy(pos, inPos, sizeof(veVec3) * static_cast<size_t>(count));
        std::memcpy(attr, inAttr, sizeof(veClipAttr) * static_cast<size_t>(count));
    }
    return count;
}

// The translucent polygons of one render, queued to the world at its end.
struct Deferred {
    veUserPoly* first = nullptr;
    veUserPoly* last = nullptr;

    // A polygon cut into records of at most four vertices: 0-3, then 0, 3,
    // 4, 5, then 0, 5, 6, 7 ...
    void Add(const DriverVertex* v, int count, veBitmap* bitmap)
    {
        static_assert(sizeof(DriverVertex) == sizeof(veUserVertex), "screen vertices serve as user vertices");
        // Five vertices give 0, 1, 2, 3 and then 0, 3, 4, the last record holding three. Stepping
        // by two makes neighbouring records share an edge through vertex 0, which leaves no gap in
        // the fan.
        for (int k = 1; k + 1 < count; k += 2) {
            veUserVertex record[kUserPolyMaxVertices];
            int n = 0;
            const int idx[4] = {0, k, k + 1, k + 2};
            for (int j = 0; j < 4 && idx[j] < count; ++j)
                std::memcpy(&record[n++], &v[idx[j]], sizeof(veUserVertex));
            veUserPoly* poly = veUserPoly_NewLoose(record, n, bitmap, bitmap ? veUserPoly_Textured : veUserPoly_Shaded,
                                                   kDeferredFlags, 1.0f);
            if (!poly)
                continue;
            if (last)
                last->older = poly;
            else
                first = poly;
            last = poly;
        }
    }
    void Hand(veWorld* world)
    {
        if (first)
            veWorld_QueueActorPolys(world, first);
        first = last = nullptr;
    }
};

struct FaceDraw {
    vePuppet* p;
    vePose* pose;
    const veRenderView* view;
    const veBodyInst* inst;
    int64_t mask;
    bool mirrored;
    bool deferredMaterial[256];
    bool* deferred;
    Deferred queue;
};

void DrawFace(FaceDraw& d, const veBodyInstFace& f, DriverInterface* driver, int* bumpReset)
{
    const veBodyInstVertex* v = d.inst->vertices;
    const int16_t corners[3] = {f.vertex0, f.vertex1, f.vertex2};
    const int16_t normals[3] = {f.normal0, f.normal1, f.normal2};
    const veVec3& p0 = v[corners[0]].position;
    const veVec3& p1 = v[corners[1]].position;
    const veVec3& p2 = v[corners[2]].position;
    veVec3 n = Cross(Sub(p2, p1), Sub(p0, p1));
    veVec3_Normalize(&n);
    // The eye is the origin in view space, so p0 is also the line of sight to the face: a negative
    // product means the normal turns toward the eye. A mirrored view reverses the winding and so
    // the sign.
    const float facing = Dot(n, p0);
    // Written as negations, so a face seen exactly edge-on, or one whose product is not a number,
    // is dropped in both cases.
    if (d.mirrored ? !(facing > 0.0f) : !(facing < 0.0f))
        return;
    if (f.material < 0 || f.material >= d.p->materialCount)
        return;
    vePuppetMaterial& m = d.p->materials[f.material];
    // vePuppet_ShadeVertex multiplies by this module field, so it has to be set before the corner
    // loop.
    vePuppetLight_Module.material = veVec3{m.r, m.g, m.b};
    const bool bump = veBitmap_NameStartsBN0(m.name);
    const bool sphere = veBitmap_NameStartsSM0(m.name);
    veVec3 pos[kPolyBuffer];
    veClipAttr attr[kPolyBuffer];
    veVec3 bumpLight;
    // Without a light in either list hasBumpLight stays false, and a bump material keeps its
    // ordinary shaded colour.
    const bool hasBumpLight = bump && vePuppetLight_NearestLight(&bumpLight);
    for (int c = 0; c < 3; ++c) {
        const veBodyInstVertex& cv = v[corners[c]];
        const veVec3& normal = d.inst->normals[normals[c]];
        pos[c] = cv.position;
        float colour[3];
        vePuppet_ShadeVertex(cv.bone, &normal, colour);
        attr[c] = veClipAttr{cv.u, cv.v, colour[0], colour[1], colour[2], d.p->alpha};
        if (hasBumpLight) {
            // The shaded colour goes in and what veBody_BumpColour leaves in bc replaces it; the
            // alpha of the corner is not touched.
            veBodyColour bc{colour[0], colour[1], colour[2], 0};
            veBody_BumpColour(d.p->body, bumpLight.x, bumpLight.y, bumpLight.z, vePose_GetWorldTransforms(d.pose)->transforms,
                              corners[c], &bc, bumpReset);
            attr[c].r = bc.r;
            attr[c].g = bc.g;
            attr[c].b = bc.b;
        }
        if (sphere) {
            const veXform& w = d.view->camera->worldToCamera;
            // The normal is turned into view space and its x and y, from -1 to 1, are mapped to 0
            // to 1: a normal along the view's z axis samples the middle of the bitmap at 0.5, 0.5.
            attr[c].u = 0.5f + 0.5f * (normal.x * w.AX + normal.y * w.AY + normal.z * w.AZ);
            attr[c].v = 0.5f + 0.5f * (normal.x * w.BX + normal.y * w.BY + normal.z * w.BZ);
        }
    }
    const int count = ClipPolygon(d.view->planes, d.mask, pos, attr, 3);
    if (count < 3)
        return;
    DriverVertex screen[kPolyBuffer];
    veClip_ProjectPolyAttr6(screen, d.view->camera, pos, attr, count);
    if (d.deferred[f.material]) {
        d.queue.Add(screen, count, m.bitmap);
        return;
    }
    if (m.bitmap)
        driver->DrawMeshPoly(screen, count, veBitmap_GetTHandle(m.bitmap), ChainFlags(m.bitmap));
    else
        driver->DrawShadedPoly(screen, count, 0);
}

// The faces of a posed instance, lit: the part of the main and mirror
// renders after the instance is in view space.
int DrawFaces(vePuppet* p, vePose* pose, const veRenderView* view, const veBodyInst* inst, bool mirrored, bool half)
{
    FaceDraw d{p, pose, view, inst, 0, mirrored, {}, nullptr, {}};
    d.mask = PlaneMask(view->planes, inst);
    if (d.mask < 0)
        return 1;
    // Deferred materials: every one at an alpha below 255, else those whose
    // bitmaps need blending.
    bool* deferred = p->materialCount <= 256 ? d.deferredMaterial
                                             : static_cast<bool*>(veHeap_AllocateClear(static_cast<size_t>(p->materialCount)));
    if (!deferred) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    d.deferred = deferred;
    for (int32_t i = 0; i < p->materialCount; ++i)
        deferred[i] = p->alpha != 255.0f || (p->materials[i].bitmap && BitmapNeedsBlending(p->materials[i].bitmap));
    int ok = 1;
    // Lighting is set up before the first face, as every corner reads the module state it fills.
    // On failure ok carries the result past the free below.
    if (!vePuppetLight_Setup(p, pose, view->world)) {
        VE_ERROR(kModule, nullptr);
        ok = 0;
    } else {
        DriverInterface* driver = DriverOf(view);
        // An actor drawn past its own draw distance uses the first half of its face list: 401
        // faces give 200.
        const int32_t faces = half ? inst->faceCount / 2 : inst->faceCount;
        int bumpReset = 1;
        for (int32_t i = 0; driver && i < faces; ++i)
            DrawFace(d, inst->faces[i], driver, &bumpReset);
        d.queue.Hand(view->world);
    }
    if (deferred != d.deferredMaterial)
        veHeap_Free(deferred);
    return ok;
}

// ---- Blob shadow ----

void DrawBlobShadow(vePuppet* p, vePose* pose, const veRenderView* view)
{
    DriverInterface* driver = DriverOf(view);
    if (!driver || !view->camera)
        return;
    veXform bone;
    vePose_GetJointTransform(p->blobBone, &bone, pose);
    const veVec3 at{bone.TX, bone.TY, bone.TZ};
    const veVec3 below{at.x, at.y - kBlobDepth, at.z};
    veVec3 centre = at;
    veVec3 hit;
    if (veCollision_TraceSegment(view->world, &at, &below, kBlobContents, veQuery_Models, &hit, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr))
        centre = hit;
    // Raised one unit, which keeps the disc from lying in the same plane as the floor it was
    // traced to.
    centre.y += 1.0f;
    const int segments = p->blobSize == kOctagonSize ? 8 : 30;
    const float r = p->blobSize * 0.5f;
    const veXform& toView = view->camera->worldToCamera;
    THandle* handle = p->blobBitmap ? veBitmap_GetTHandle(p->blobBitmap) : nullptr;
    const uint32_t flags = p->blobBitmap ? ChainFlags(p->blobBitmap) : 0;
    veVec3 previous{centre.x, centre.y, centre.z + r};
    for (int s = 1; s <= segments; ++s) {
        // The steps run backwards from +z, which fixes the winding of the fan. With 8 segments s =
        // 2 gives -90 degrees, the point at x - r, and s = 8 comes back round to the start.
        const float a = -2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        const veVec3 next{centre.x + r * std::sin(a), centre.y, centre.z + r * std::cos(a)};
        const veVec3 world[3] = {centre, previous, next};
        veVec3 pos[kPolyBuffer];
        veClipAttr attr[kPolyBuffer];
        for (int c = 0; c < 3; ++c) {
            veXform_TransformPoint(&toView, &world[c], &pos[c]);
            attr[c] = veClipAttr{0.5f, 0.5f, 0, 0, 0, kBlobAlpha};
        }
        // Moved on before the clip test can skip this wedge, or the next one would start from the
        // wrong rim point.
        previous = next;
        // Clipped to the view, so a disc reaching behind the eye draws only
        // what lies in front of it.
        const int64_t all = view->planes ? (int64_t{1} << (view->planes->count < kClipMaxPlanes ? view->planes->count : kClipMaxPlanes)) - 1 : 0;
        // The mask has one bit per plane, 31 for five planes. It is 0 without planes, and then the
        // null pointer is not followed.
        const int count = ClipPolygon(view->planes, all, pos, attr, 3);
        if (count < 3)
            continue;
        DriverVertex screen[kPolyBuffer];
        veClip_ProjectPolyAttr6(screen, view->camera, pos, attr, count);
        if (p->blobBitmap)
            driver->DrawMeshPoly(screen, count, handle, flags);
        else
            driver->DrawShadedPoly(screen, count, 0);
    }
}

// ---- Shadow volumes ----

// The silhouette of the faces turned away from a light: each such face
// toggles its three edges, an edge leaving when its reverse is listed and
// joining otherwise. A table keyed by the ordered vertex pair keeps each
// toggle constant time; walking a plain list for the reverse of every edge
// would cost time quadratic in the faces, for every light and every frame.
struct EdgeTable {
    struct Slot {
        uint32_t key;   // a << 16 | b, or kEmpty
        // Falls back to 0 when reverses cancel the edge, while the key stays so that probing past
        // it still works.
        int32_t count;  // times the edge a -> b is listed
    };
    // No real edge has this key: with indices up to 32,767 the largest is 0x7FFF7FFF.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    Slot* slots = nullptr;
    uint32_t mask = 0;

    // Room for the edges of faces faces, the table at most half full.
    bool Make(int32_t faces)
    {
        uint64_t size = 16;
        // Each face adds at most three keys, so six slots a face keep half the table free: 10
        // faces need 60 and get 64. The size stays a power of two, which lets mask stand in for a
        // modulo.
        while (size < 6ull * static_cast<uint64_t>(faces > 0 ? faces : 1))
            size *= 2;
        slots = static_cast<Slot*>(veHeap_Allocate(sizeof(Slot) * static_cast<size_t>(size)));
        if (!slots)
            return false;
        for (uint64_t i = 0; i < size; ++i)
            slots[i] = Slot{kEmpty, 0};
        mask = static_cast<uint32_t>(size - 1);
        return true;
    }
    void Free() { veHeap_Free(slots); slots = nullptr; }
    static uint32_t Key(int32_t a, int32_t b) { return static_cast<uint32_t>(a) << 16 | static_cast<uint32_t>(b); }
    Slot* Find(uint32_t key, bool insert)
    {
        // Linear probing from a multiplied hash, wrapping through mask. The search ends because
        // the table keeps empty slots, and no key is ever removed, which would break a chain.
        for (uint32_t i = (key * 2654435761u) & mask;; i = (i + 1) & mask) {
            if (slots[i].key == key)
                return &slots[i];
            if (slots[i].key == kEmpty) {
                if (!insert)
                    return nullptr;
                slots[i].key = key;
                return &slots[i];
            }
        }
    }
    // Vertex indices are those of body faces: 0 to 32,767.
    void Toggle(int32_t a, int32_t b)
    {
        // Two faces sharing an edge normally run along it in opposite directions. If the first
        // lists 4 -> 7, the second brings 7 -> 4, finds that one and takes it away, so the shared
        // edge leaves no side; an edge met once is on the silhouette and remains.
        Slot* reverse = Find(Key(b, a), false);
        if (reverse && reverse->count > 0) {
            --reverse->count;
            return;
        }
        ++Find(Key(a, b), true)->count;
    }
    template <typename Fn>
    void ForEach(Fn&& fn) const
    {
        // The test for the last slot comes after its visit, so the slot at index mask is included.
        for (uint32_t i = 0;; ++i) {
            for (int32_t n = 0; slots[i].key != kEmpty && n < slots[i].count; ++n)
                fn(static_cast<int32_t>(slots[i].key >> 16), static_cast<int32_t>(slots[i].key & 0xFFFFu));
            if (i == mask)
                break;
        }
    }
};

// A negative distance moves the point toward from instead of away from it.
veVec3 Along(const veVec3& p, const veVec3& from, float distance)
{
    veVec3 d = Sub(p, from);
    veVec3_Normalize(&d);
    return veVec3{p.x + d.x * distance, p.y + d.y * distance, p.z + d.z * distance};
}

void DrawShadowPolygon(const veRenderView* view, DriverInterface* driver, veVec3* pos, int count)
{
    veVec3 buffer[kPolyBuffer];
    // The caller's array serves as a clip buffer in turn with the local one: it must hold
    // kPolyBuffer points, and its contents may be overwritten.
    veVec3* in = pos;
    veVec3* out = buffer;
    const int planes = view->planes ? (view->planes->count < kShadowPlanes ? view->planes->count : kShadowPlanes) : 0;
    for (int i = 0; i < planes && count >= 3; ++i) {
        veClipPlane plane = view->planes->planes[i];
        plane.type = kClipPlaneGeneral;
        int n = 0;
        veClip_PolyPlaneXYZ(&plane, in, out, count, &n);
        count = n;
        veVec3* t = in;
        in = out;
        out = t;
    }
    if (count < 3)
        return;
    DriverVertex screen[kPolyBuffer];
    for (int i = 0; i < count; ++i) {
        veVec3 s;
        veCamera_Project(&s, &in[i], view->camera);
        screen[i] = DriverVertex{s.x, s.y, s.z, 0, 0, 0, 0, 0, 0};
    }
    driver->DrawShadowPoly(screen, count, 0);
}

} // namespace

int vePuppet_Render(const veExtBox* visibilityBox, vePuppet* p, vePose* pose, const veRenderView* view)
{
    if (!p || !pose || !view || !view->camera) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Null until the instance is transformed below, so after an early return the shadow pass knows
    // it has to transform it itself.
    p->frameInstance = nullptr;
    if (p->alpha == 0.0f)
        return 1;
    vePose_Update(pose);
    bool forced = false;
    if (visibilityBox) {
        const veCamera& c = *view->camera;
        const ScreenBox s = ProjectBox(*visibilityBox, c);
        const bool off = OffScreen(s, c);
        // The puppet's own limit, with 0 meaning none. It is measured against the nearest corner,
        // so an actor partly in range is drawn.
        if (p->drawDistance != 0.0f && (off || s.maxDepth < 1.0f || p->drawDistance < s.minDepth)) {
            p->notDrawn = 1;
            p->shadowThisFrame = 0;
            // An odd whole part draws the actor on with half its faces.
            if (static_cast<int64_t>(p->drawDistance) % 2 == 0)
                return 1;
            // A distance of 501 goes on from here with half the faces, while 500 has returned
            // above; the view's own test below still applies.
            forced = true;
        }
        if (c.farClip ? (off || s.maxDepth < 1.0f || c.farDistance < s.minDepth) : (off || s.maxDepth < 1.0f)) {
            p->notDrawn = 1;
            // With no far clip the shadow flag is left as it was, so an actor off screen may still
            // throw a shadow into view.
            if (c.farClip)
                p->shadowThisFrame = 0;
            return 1;
        }
    }
    if (p->dynamicShadow && !forced)
        p->shadowThisFrame = 1;
    if (view->engine)
        veEngine_IncrementCounter(view->engine, veCounter_Actors);
    const veXFArray* joints = vePose_GetWorldTransforms(pose);
    if (!veBodyInst_Transform(joints, p->instance, &pose->scale, &view->camera->worldToCamera)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Marks the instance as current for the shadow pass, even if the render ends at the plane test
    // below.
    p->frameInstance = p->instance;
    p->notDrawn = 0;
    // Wholly behind a clip plane the render ends here: no faces, and no blob
    // shadow for an actor the view does not hold.
    if (PlaneMask(view->planes, p->instance) < 0)
        return 1;
    if (!DrawFaces(p, pose, view, p->instance, false, forced)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // A hidden actor's faces vanish, and its shadow goes with them.
    if (p->blobShadow && !vePose_IsHidden(pose))
        DrawBlobShadow(p, pose, view);
    return 1;
}

int vePuppet_RenderMirrored(vePuppet* p, vePose* pose, const veRenderView* view)
{
    if (!p || !pose || !view || !view->camera) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Made at the first mirror render and kept. A separate instance leaves the vertices of the
    // main view, which the shadow pass may still use, as they were.
    if (!p->mirrorInstance && !(p->mirrorInstance = veBodyInst_Create(p->body))) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const veXFArray* joints = vePose_GetWorldTransforms(pose);
    if (!veBodyInst_Transform(joints, p->mirrorInstance, &pose->scale, &view->camera->worldToCamera)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (!DrawFaces(p, pose, view, p->mirrorInstance, true, false)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

int vePuppet_RenderShadow(vePose* pose, vePuppet* p, const veRenderView* view, const veRenderShadowLight* light)
{
    if (!p || !pose || !view || !view->camera || !light) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    DriverInterface* driver = DriverOf(view);
    // Having nothing to cast is success, not an error; shadowThisFrame carries the decision of the
    // main render.
    if (!p->dynamicShadow || p->alpha == 0.0f || !p->shadowThisFrame || !driver)
        return 1;
    veXform bone;
    vePose_GetJointTransform(p->blobBone, &bone, pose);
    // One bone stands for the whole actor in the tests for reach, cone and line of sight.
    const veVec3 at{bone.TX, bone.TY, bone.TZ};
    const veVec3 toLight = Sub(light->position, at);
    const float distance2 = Dot(toLight, toLight);
    if (distance2 > light->radius * light->radius)
        return 1;
    if (light->type == veShadowLight_Spot) {
        // The cone holds a direction: the offset is normalised first.
        veVec3 fromLight = Sub(at, light->position);
        const float len = veVec3_Normalize(&fromLight);
        if (len > 0.0f && light->spotCutoff > Dot(light->spotDirection, fromLight))
            return 1;
    }
    if (veCollision_RayHitsModels(view->world, &at, &light->position, nullptr, nullptr, nullptr))
        return 1;
    // The volume ends about where the light does: radius 300 and distance 100 leave 200 units of
    // extrusion.
    const float extrusion = light->radius - std::sqrt(distance2);
    veVec3 lightView;
    // The instance's vertices are in view space, so the light must join them there before any
    // comparison.
    veXform_TransformPoint(&view->camera->worldToCamera, &light->position, &lightView);
    if (!p->frameInstance || p->notDrawn) {
        if (!veBodyInst_Transform(vePose_GetWorldTransforms(pose), p->instance, &pose->scale, &view->camera->worldToCamera)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        p->frameInstance = p->instance;
        p->notDrawn = 0;
    }
    const veBodyInst* inst = p->frameInstance;
    EdgeTable edges;
    if (!edges.Make(inst->faceCount)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const veBodyInstVertex* v = inst->vertices;
    for (int32_t i = 0; i < inst->faceCount; ++i) {
        const veBodyInstFace& f = inst->faces[i];
        const int32_t c[3] = {f.vertex0, f.vertex1, f.vertex2};
        const veVec3 n = Cross(Sub(v[c[1]].position, v[c[0]].position), Sub(v[c[2]].position, v[c[0]].position));
        // Only faces turned away from the light make the volume; their outline is the silhouette.
        // A lit face is skipped with its edges, so an edge between the two kinds is toggled once
        // and stays.
        if (!(Dot(n, Sub(lightView, v[c[0]].position)) < 0.0f))
            continue;
        for (int e = 0; e < 3; ++e)
            edges.Toggle(c[e], c[(e + 1) % 3]);
        veVec3 cap[kPolyBuffer];
        for (int k = 0; k < 3; ++k)
            cap[k] = Along(v[c[k]].position, lightView, extrusion);
        DrawShadowPolygon(view, driver, cap, 3);
        if (!light->noNearCaps) {
            // Filled again, as drawing may have used cap for clipping. The near cap is moved 0.2
            // toward the light from the face itself.
            for (int k = 0; k < 3; ++k)
                cap[k] = Along(v[c[k]].position, lightView, -kCapOffset);
            DrawShadowPolygon(view, driver, cap, 3);
        }
    }
    edges.ForEach([&](int32_t ia, int32_t ib) {
        const veVec3& a = v[ia].position;
        const veVec3& b = v[ib].position;
        // A quad from the near rim to the far one, walked b then a at the far end, against the a
        // to b of the far cap, so the two surfaces share that edge in opposite directions.
        veVec3 side[kPolyBuffer] = {Along(b, lightView, -kCapOffset), Along(b, lightView, extrusion),
                                    Along(a, lightView, extrusion), Along(a, lightView, -kCapOffset)};
        DrawShadowPolygon(view, driver, side, 4);
    });
    edges.Free();
    return 1;
}
