// Scenes, passes and the two polygon batches. World faces and meshes wait in
// their batch until a pass ends, the batch fills, a draw-now polygon arrives
// or the scene ends; then they are drawn sorted by texture so that each
// texture level is brought into the cache once per batch. Every fan is drawn
// as its outline (wireframe), with the states of solid drawing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "Driver/D3DMain.h"

namespace {

// Both limits count one polygon's share too: an entry is one fan, and its vertices lie in one
// unbroken run of the batch's vertex array.
constexpr int kBatchEntries = 512;
constexpr int kBatchVerts = 2048;
constexpr int kMaxShadedVerts = 30;
// Batches sort by handle, then by mip level within a handle.
constexpr int kSortKeyMipRange = 16;
// A lightmap texel covers this many texture units; its texels are sampled
// at their centres.
constexpr float kLightmapTexelUnits = 16.f;
constexpr float kLightmapTexelCentre = kLightmapTexelUnits / 2;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kOpaqueAlpha = 255;
// The mip level from the texels a screen pixel spans (squared): up to 4,
// 15 and 40 give levels 0, 1 and 2; more gives 3.
constexpr float kMipSpanLimits[] = {4.f, 15.f, 40.f};
// Start value for the search of the smallest span. It stays when no edge has any length on screen
// and then selects the coarsest level allowed.
constexpr float kNoSpan = 999999.f;

// One queued face. Texture and lightmap are kept as pointers, not copies, so both must stay valid
// until the batch is drawn.
struct WorldEntry {
    THandle* texture;
    const DriverLightmapDesc* lightmap;
    uint32_t flags;
    float uOffset, vOffset, uScale, vScale; // scales are 1 / divisor
    int mip;
    int sortKey;
    int firstVert;
    int numVerts;
};

struct MeshEntry {
    THandle* texture;
    uint32_t flags;
    int mip;
    int firstVert;
    int numVerts;
    int sortKey;
};

// A device vertex with the source coordinates kept beside it.
struct BatchVert {
    PlatRasterVertex v;
    // The texture pass and the lightmap pass map the same vertex differently, so each derives its
    // u and v from these untouched values.
    float srcU, srcV;
};

struct WorldPolyBatch {
    WorldEntry entries[kBatchEntries];
    BatchVert verts[kBatchVerts];
    int numEntries, numVerts;
};

struct MeshPolyBatch {
    MeshEntry entries[kBatchEntries];
    BatchVert verts[kBatchVerts];
    int numEntries, numVerts;
};

WorldPolyBatch g_world;
MeshPolyBatch g_mesh;
// Shared by every draw in this module. BaseState fills only the target, depth buffer and fog
// fields, so each drawing function must set the blend, texture and depth fields it depends on.
PlatRasterState g_state;
int g_inScene = 0;

// Each part must already lie in 0-255, as a larger one would spill into its neighbour. Opaque red
// (255, 255, 0, 0) gives 0xFFFF0000.
uint32_t PackColour(int a, int r, int g, int b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Alpha is passed in because the callers use one value for the whole polygon, while red, green and
// blue come from each vertex.
uint32_t VertexColour(const DriverVertex& v, int alpha)
{
    return PackColour(alpha, Drv_Channel(v.r), Drv_Channel(v.g), Drv_Channel(v.b));
}

void ToDevice(const DriverVertex& in, uint32_t diffuse, PlatRasterVertex* out)
{
    // A depth of zero or less is replaced by 1 to keep the divisions defined. Z = 1 gives depth 0
    // and rhw 1, Z = 4 gives depth 0.75 and rhw 0.25, so depth approaches 1 with distance.
    const float z = in.Z > 0.f ? in.Z : 1.f;
    out->x = in.X;
    out->y = in.Y;
    out->z = 1.f - 1.f / z;
    out->rhw = 1.f / z;
    out->diffuse = diffuse;
    // The rasteriser gets the fog factor in the top byte of specular. It is taken from the
    // original Z, not from the replaced one.
    out->specular = uint32_t(Draw_FogFactor(in.Z)) << 24;
    out->u = in.U;
    out->v = in.V;
}

void BaseState(void)
{
    // Read again for every batch or shaded polygon, so a change of surfaces or fog in AppInfo
    // takes effect with the next draw.
    g_state.target = AppInfo.backBuffer;
    g_state.depth = AppInfo.zBuffer;
    g_state.fogEnable = AppInfo.fogEnable;
    g_state.fogColour = uint32_t(Drv_Channel(AppInfo.fogR)) << 16 | uint32_t(Drv_Channel(AppInfo.fogG)) << 8 | uint32_t(Drv_Channel(AppInfo.fogB));
}

int DrawFan(const PlatRasterVertex* verts, int count)
{
    int r = Plat_RasterDrawFan(&g_state, verts, count);
    if (r == PLAT_DISPLAY_LOST) {
        // After a successful restore the fan is not drawn again but counts as drawn, so the batch
        // loops carry on instead of stopping.
        if (!D3DMain_RestoreAllSurfaces()) return 0;
        r = PLAT_DISPLAY_OK; // the frame's contents are gone; it is redrawn next frame
    }
    return r == PLAT_DISPLAY_OK;
}

void SetBlend(int src, int dst)
{
    g_state.blendEnable = 1;
    g_state.srcBlend = src;
    g_state.dstBlend = dst;
}

// Sorts indices and leaves the entries in place, since the lightmap pass still needs them in the
// order they were added. The sort is stable: faces with the same texture and level keep that
// order, which matters where they blend over each other.
template <typename Entry>
void SortedOrder(const Entry* entries, int n, int* order)
{
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order, order + n, [entries](int a, int b) { return entries[a].sortKey < entries[b].sortKey; });
}

int DrawWorldBatch(void)
{
    if (g_world.numEntries == 0) return 1;
    // A failure here returns before the counters are cleared, so the queued faces stay in the
    // batch.
    if (!THandle_CheckCache()) return 0;
    BaseState();
    int order[kBatchEntries];
    SortedOrder(g_world.entries, g_world.numEntries, order);
    // Large enough for any single fan, as PolyUsable refuses polygons of kBatchVerts or more
    // vertices.
    PlatRasterVertex fan[kBatchVerts];
    int ok = 1;

    // Texture pass.
    SetBlend(PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha);
    g_state.texOp = PlatTexOp_Modulate;
    g_state.depthTest = 1;
    g_state.depthWrite = 1;
    for (int i = 0; i < g_world.numEntries && ok; ++i) {
        const WorldEntry& e = g_world.entries[order[i]];
        g_state.clamp = (e.flags & kPoly_Clamp) ? 1 : 0;
        g_state.colourKeyEnable = 0;
        if (!SetupTexture(e.texture, e.mip, &g_state.texture)) {
            ok = 0;
            break;
        }
        // The size does not depend on the chosen mip level, because u and v are fractions of the
        // whole texture. With U = 128, a divisor of 2, an offset of 32 and a size of 128, u is
        // (128 * 0.5 + 32) / 128 = 0.75.
        const float size = float(THandle_Size(e.texture));
        for (int k = 0; k < e.numVerts; ++k) {
            const BatchVert& bv = g_world.verts[e.firstVert + k];
            fan[k] = bv.v;
            fan[k].u = (bv.srcU * e.uScale + e.uOffset) / size;
            fan[k].v = (bv.srcV * e.vScale + e.vOffset) / size;
        }
        ok = DrawFan(fan, e.numVerts);
    }

    // Lightmap pass, in the order the faces were added: the lightmap
    // multiplies what the texture pass drew.
    SetBlend(PlatBlend_DestColour, PlatBlend_Zero);
    // Lightmaps cover their face once, so they must not wrap round at the borders.
    g_state.clamp = 1;
    for (int i = 0; i < g_world.numEntries && ok; ++i) {
        const WorldEntry& e = g_world.entries[i];
        if (!e.lightmap) continue;
        int changed = 0;
        // The optional callback can bring the lightmap up to date before it is used; changed is
        // then passed on to the setup of both layers.
        if (g_driver.PrepareLightmap) g_driver.PrepareLightmap(reinterpret_cast<veSurface*>(const_cast<DriverLightmapDesc*>(e.lightmap)), &changed);
        // Unlike a missing texture, a lightmap that cannot be set up skips only its own face,
        // which then keeps the plain texture.
        if (!SetupLightmap(e.lightmap, 0, changed, &g_state.texture)) continue;
        const int size = THandle_Size(e.lightmap->LightmapHandle);
        const float du = kLightmapTexelUnits * float(size), dv = kLightmapTexelUnits * float(size);
        for (int k = 0; k < e.numVerts; ++k) {
            const BatchVert& bv = g_world.verts[e.firstVert + k];
            fan[k] = bv.v;
            // With LightmapMinU = 32 and a size of 8, a vertex at srcU = 32 gets (32 + 8 - 32) /
            // 128 = 0.0625, the centre of the first of 8 texels; srcU = 48 gets 0.1875, the centre
            // of the second.
            fan[k].u = (bv.srcU + kLightmapTexelCentre - float(e.lightmap->LightmapMinU)) / du;
            fan[k].v = (bv.srcV + kLightmapTexelCentre - float(e.lightmap->LightmapMinV)) / dv;
            // The vertex colour was already applied in the texture pass; white keeps it from being
            // multiplied in a second time.
            fan[k].diffuse = kOpaqueWhite;
        }
        ok = DrawFan(fan, e.numVerts);
        if (ok && e.lightmap->FogLayer) {
            // The fog layer is added to the picture with the coordinates of the lightmap. Distance
            // fog is off meanwhile, as its colour would be added as well; blend and fog are then
            // put back for the next face.
            g_state.fogEnable = 0;
            SetBlend(PlatBlend_One, PlatBlend_One);
            if (SetupLightmap(e.lightmap, 1, changed, &g_state.texture)) ok = DrawFan(fan, e.numVerts);
            SetBlend(PlatBlend_DestColour, PlatBlend_Zero);
            g_state.fogEnable = AppInfo.fogEnable;
        }
    }
    // Cleared even when a draw failed, so a face that cannot be drawn is dropped and not tried
    // again with the next batch.
    g_world.numEntries = 0;
    g_world.numVerts = 0;
    g_state.texture = nullptr;
    return ok;
}

int DrawMeshBatch(void)
{
    if (g_mesh.numEntries == 0) return 1;
    if (!THandle_CheckCache()) return 0;
    BaseState();
    int order[kBatchEntries];
    SortedOrder(g_mesh.entries, g_mesh.numEntries, order);
    PlatRasterVertex fan[kBatchVerts];
    SetBlend(PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha);
    g_state.texOp = PlatTexOp_Modulate;
    int ok = 1;
    for (int i = 0; i < g_mesh.numEntries && ok; ++i) {
        const MeshEntry& e = g_mesh.entries[order[i]];
        // Depth test, depth writing, clamping and colour key belong to each polygon, so they are
        // set anew for every entry; sorting can put polygons with different flags side by side.
        g_state.depthTest = (e.flags & kPoly_NoDepthTest) ? 0 : 1;
        g_state.depthWrite = (e.flags & kPoly_NoDepthWrite) ? 0 : 1;
        g_state.clamp = (e.flags & kPoly_Clamp) ? 1 : 0;
        g_state.colourKeyEnable = (THandle_Flags(e.texture) & kOffer_ColourKeyed) ? 1 : 0;
        g_state.colourKey = 1;
        if (!SetupTexture(e.texture, e.mip, &g_state.texture)) {
            ok = 0;
            break;
        }
        // Texture coordinates were made final when the polygon was queued. The copy is still
        // needed, because the rasteriser takes tightly packed vertices and the batch keeps source
        // coordinates between them.
        for (int k = 0; k < e.numVerts; ++k) fan[k] = g_mesh.verts[e.firstVert + k].v;
        ok = DrawFan(fan, e.numVerts);
    }
    g_state.depthTest = 1;
    g_state.depthWrite = 1;
    g_state.colourKeyEnable = 0;
    g_state.texture = nullptr;
    g_mesh.numEntries = 0;
    g_mesh.numVerts = 0;
    return ok;
}

// A polygon the batches can hold at all: a fan of 3 or more vertices, fewer
// than a whole batch, with finite coordinates.
int PolyUsable(const DriverVertex* verts, int count)
{
    // The upper limit goes with the callers' batch-full test: 2047 vertices still fit into an
    // empty batch, 2048 would not. The finite check matters because NaN fails every comparison and
    // would slip past the limits used in later calculations.
    if (!verts || count < 3 || count >= kBatchVerts) return 0;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(verts[i].X) || !std::isfinite(verts[i].Y) || !std::isfinite(verts[i].Z) ||
            !std::isfinite(verts[i].U) || !std::isfinite(verts[i].V))
            return 0;
    return 1;
}

int EndPass(int meshFirst)
{
    g_frameStats.CurrentPass = kPass_None;
    // While the application is inactive the draw calls queue nothing, so there is nothing to
    // report as failed.
    if (!AppInfo.active) return 1;
    int ok;
    if (meshFirst) {
        ok = DrawMeshBatch();
        // The draw stands before "&& ok" so that the second batch is drawn even when the first one
        // failed. Either way both batches are emptied into the frame here, whichever pass is
        // ending.
        ok = DrawWorldBatch() && ok;
    } else {
        ok = DrawWorldBatch();
        ok = DrawMeshBatch() && ok;
    }
    return ok;
}

} // namespace

int Draw_FogFactor(float z)
{
    if (!AppInfo.fogEnable) return 0;
    const float end = AppInfo.fogEnd, start = AppInfo.fogStart;
    // Without a usable range the fog becomes a hard edge at fogEnd, which also avoids dividing by
    // zero.
    if (!(end > start)) return z < end ? 255 : 0;
    // 255 means no fog and 0 full fog. With start 100 and end 500, z = 200 gives 300 / 400 * 255 =
    // 191; z = 50 would give 286 and is capped at 255 below.
    const float f = (end - std::min(end, z)) / (end - start) * 255.f;
    // Written as a negated test so that NaN also ends up as 0 and never reaches the conversion to
    // int.
    if (!(f >= 0.f)) return 0;
    return f >= 255.f ? 255 : int(f);
}

// Compares the texels along each edge with its length on screen, both squared, and lets the edge
// with the smallest ratio decide, so the edge that needs the most detail sets the level. An edge
// of 300 texels over 100 pixels gives 90000 / 10000 = 9, which is above 4 but not above 15: level
// 1.
int Draw_MipLevel(const DriverVertex* verts, int count, float uScale, float vScale, int mipCount)
{
    if (mipCount <= 1) return 0;
    float d = kNoSpan;
    for (int i = 0; i < count; ++i) {
        const DriverVertex& a = verts[i];
        // The remainder joins the last vertex to the first, so the closing edge is measured as
        // well.
        const DriverVertex& b = verts[(i + 1) % count];
        const float du = (b.U - a.U) * uScale, dv = (b.V - a.V) * vScale;
        const float dx = b.X - a.X, dy = b.Y - a.Y;
        const float screen = dx * dx + dy * dy;
        // Edges without length on screen would divide by zero and say nothing about the scale.
        if (screen <= 0.f) continue;
        d = std::min(d, (dv * dv + du * du) / screen);
    }
    int level = 0;
    while (level < int(std::size(kMipSpanLimits)) && d > kMipSpanLimits[level]) ++level;
    return std::min(level, mipCount - 1);
}

// Throws the queued polygons away without drawing them.
void Draw_ResetBatches(void)
{
    g_world.numEntries = g_world.numVerts = 0;
    g_mesh.numEntries = g_mesh.numVerts = 0;
}

int DrvBeginScene(int callerFlag, int clearDepth, int reserved, const DriverRect* rect)
{
    (void)callerFlag;
    (void)reserved;
    (void)rect;
    // Counted before the checks, so the number also moves on for a scene that fails to begin.
    ++g_frameNumber;
    if (!AppInfo.backBuffer) {
        D3DMain_Log("BeginScene:  No D3D Device!.");
        return 0;
    }
    // The per-frame counters, up to the fetch counts.
    std::memset(&g_frameStats, 0, offsetof(DriverFrameStats, Extra));
    if (!THandle_CheckCache()) return 0;
    int r = Plat_SurfaceFill(AppInfo.backBuffer, D3DMain_ClearColour());
    if (r == PLAT_DISPLAY_OK && clearDepth) r = Plat_RasterClearDepth(AppInfo.zBuffer, kDepthFar);
    if (r == PLAT_DISPLAY_LOST && D3DMain_RestoreAllSurfaces()) {
        r = Plat_SurfaceFill(AppInfo.backBuffer, D3DMain_ClearColour());
        // Restored surfaces have lost their contents, so depth is cleared here even when the
        // caller did not ask for it.
        if (r == PLAT_DISPLAY_OK) r = Plat_RasterClearDepth(AppInfo.zBuffer, kDepthFar);
    }
    if (r != PLAT_DISPLAY_OK) {
        D3DMain_Log("Viewport clear failed.\n  %s\n", D3DMain_GetErrorText(r));
        D3DMain_Log("D3DClearBuffers failed.");
        return 0;
    }
    g_driver.WorldPolyCount = 0;
    g_inScene = 1;
    // Starts each scene with no texture and the colour key off; the lines below set the fields
    // that must not be zero.
    std::memset(&g_state, 0, sizeof(g_state));
    BaseState();
    g_state.depthTest = 1;
    g_state.depthWrite = 1;
    SetBlend(PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha);
    return 1;
}

int DrvEndScene(void)
{
    if (!AppInfo.backBuffer) return 0;
    int ok = DrawWorldBatch();
    ok = DrawMeshBatch() && ok;
    g_inScene = 0;
    // The back buffer is shown first and ok is tested afterwards, so a failed batch still presents
    // the frame but makes the result 0.
    return Main_ShowBackBuffer() && ok;
}

// Beginning a pass only records it for the statistics. The batches are drawn when a pass ends, and
// EndPass sets the record back to none.
int DrvBeginWorld(void) { g_frameStats.CurrentPass = kPass_World; return 1; }
int DrvBeginMeshes(void) { g_frameStats.CurrentPass = kPass_Meshes; return 1; }
int DrvBeginModels(void) { g_frameStats.CurrentPass = kPass_Models; return 1; }
int DrvEndWorld(void) { return EndPass(0); }
int DrvEndModels(void) { return EndPass(0); }
// The mesh pass is the one that draws its meshes before any waiting world faces.
int DrvEndMeshes(void) { return EndPass(1); }
int DrvBeginShadows(void) { return 1; }
int DrvEndShadows(void) { return 1; }

int DrvDrawWorldPoly(const DriverVertex* verts, int count, THandle* texture, const DriverTexMapping* mapping,
                     veSurface* lightmap, uint32_t flags)
{
    if (!AppInfo.active) return 1;
    if (!PolyUsable(verts, count) || !mapping || !THandle_IsValid(texture) || !THandle_MipCount(texture) ||
        mapping->UDivisor == 0.f || mapping->VDivisor == 0.f)
        return 0;
    // Faces already waiting are drawn first so that this one comes after them; the call at the end
    // then draws it as a batch of its own. Waiting meshes are not touched.
    if ((flags & kPoly_DrawNow) && !DrawWorldBatch()) return 0;
    ++g_driver.WorldPolyCount;
    // The last slot is never filled: with 2040 vertices waiting, a polygon of 8 would reach 2048
    // and makes the batch draw first.
    if (g_world.numEntries >= kBatchEntries - 1 || g_world.numVerts + count >= kBatchVerts) {
        if (!DrawWorldBatch()) return 0;
    }
    WorldEntry& e = g_world.entries[g_world.numEntries++];
    e.texture = texture;
    e.lightmap = reinterpret_cast<const DriverLightmapDesc*>(lightmap);
    e.flags = flags;
    e.uOffset = mapping->UOffset;
    e.vOffset = mapping->VOffset;
    e.uScale = 1.f / mapping->UDivisor;
    e.vScale = 1.f / mapping->VDivisor;
    e.mip = Draw_MipLevel(verts, count, e.uScale, e.vScale, THandle_MipCount(texture));
    // Index 5 at level 2 gives 5 * 16 + 2 = 82. Levels stay below 16, so the keys of two textures
    // cannot overlap.
    e.sortKey = THandle_Index(texture) * kSortKeyMipRange + e.mip;
    e.firstVert = g_world.numVerts;
    e.numVerts = count;
    // Only translucent faces use an alpha, that of the first vertex for the whole polygon; on
    // others the vertex alpha is ignored.
    const int alpha = (flags & kPoly_Translucent) ? Drv_Channel(verts[0].a) : kOpaqueAlpha;
    for (int i = 0; i < count; ++i) {
        BatchVert& bv = g_world.verts[g_world.numVerts++];
        ToDevice(verts[i], VertexColour(verts[i], alpha), &bv.v);
        bv.srcU = verts[i].U;
        bv.srcV = verts[i].V;
    }
    if (flags & kPoly_DrawNow) return DrawWorldBatch();
    return 1;
}

int DrvDrawMeshPoly(const DriverVertex* verts, int count, THandle* texture, uint32_t flags)
{
    if (!AppInfo.active) return 1;
    if (!PolyUsable(verts, count) || !THandle_IsValid(texture) || !THandle_MipCount(texture)) return 0;
    if (flags & kPoly_DrawNow) DrawMeshBatch();
    if (g_mesh.numEntries >= kBatchEntries - 1 || g_mesh.numVerts + count >= kBatchVerts) DrawMeshBatch();
    const int size = THandle_Size(texture);
    const float width = float(THandle_Width(texture)), height = float(THandle_Height(texture));
    MeshEntry& e = g_mesh.entries[g_mesh.numEntries++];
    e.texture = texture;
    e.flags = flags;
    // Mesh coordinates are fractions of the image, so width and height turn them into texels for
    // the span.
    e.mip = Draw_MipLevel(verts, count, width, height, THandle_MipCount(texture));
    e.sortKey = THandle_Index(texture) * kSortKeyMipRange + e.mip;
    e.firstVert = g_mesh.numVerts;
    e.numVerts = count;
    const int alpha = Drv_Channel(verts[0].a);
    for (int i = 0; i < count; ++i) {
        BatchVert& bv = g_mesh.verts[g_mesh.numVerts++];
        ToDevice(verts[i], VertexColour(verts[i], alpha), &bv.v);
        // The image may fill only part of its texture. With a width of 100 in a size of 128, U = 1
        // becomes 0.78125, the image's edge and not the texture's.
        bv.v.u = verts[i].U * width / float(size);
        bv.v.v = verts[i].V * height / float(size);
        bv.srcU = verts[i].U;
        bv.srcV = verts[i].V;
    }
    if (flags & kPoly_DrawNow) DrawMeshBatch();
    return 1;
}

// Draws at once and never queues. With kPoly_DrawNow both batches go out first, so the polygon
// lands on top of them in order; without it, polygons still waiting are drawn after it.
int DrvDrawShadedPoly(const DriverVertex* verts, int count, uint32_t flags)
{
    if (!AppInfo.active) return 1;
    if (!PolyUsable(verts, count) || count > kMaxShadedVerts) return 0;
    if (flags & kPoly_DrawNow) {
        int ok = DrawWorldBatch();
        ok = DrawMeshBatch() && ok;
        if (!ok) return 0;
    }
    BaseState();
    SetBlend(PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha);
    g_state.texOp = PlatTexOp_Diffuse;
    g_state.texture = nullptr;
    g_state.colourKeyEnable = 0;
    g_state.depthTest = (flags & kPoly_NoDepthTest) ? 0 : 1;
    g_state.depthWrite = (flags & kPoly_NoDepthWrite) ? 0 : 1;
    PlatRasterVertex fan[kMaxShadedVerts];
    const int alpha = Drv_Channel(verts[0].a);
    for (int i = 0; i < count; ++i)
        ToDevice(verts[i], VertexColour(verts[i], alpha), &fan[i]);
    const int ok = DrawFan(fan, count);
    g_state.depthTest = 1;
    g_state.depthWrite = 1;
    return ok;
}

int DrvDrawShadowPoly(const DriverVertex* verts, int count, uint32_t flags)
{
    (void)verts;
    (void)count;
    (void)flags;
    return 1;
}

int DrvShadeShadows(float r, float g, float b, float a)
{
    (void)r;
    (void)g;
    (void)b;
    (void)a;
    return 1;
}

int DrvSetGamma(float gamma)
{
    (void)gamma;
    return 1;
}

int DrvGetGamma(float* gamma)
{
    if (gamma) *gamma = 1.0f;
    return 1;
}

int DrvBlitDecal(THandle* handle, const DriverRect* source, int x, int y)
{
    if (!AppInfo.active) return 1;
    PlatSurface surface = THandle_SurfaceOf(handle, 0);
    if (!surface || !(THandle_Flags(handle) & kOffer_2D)) return 0;
    const int hw = THandle_Width(handle), hh = THandle_Height(handle);
    PlatRect src = source ? PlatRect{source->Left, source->Top, source->Right, source->Bottom} : PlatRect{0, 0, hw, hh};
    // Exact cutting against the screen size given at start and the handle.
    const int64_t screenW = AppInfo.startWidth, screenH = AppInfo.startHeight;
    // Each side is cut in 64 bits, so extreme positions cannot overflow. Drawing at x = -10 moves
    // the left source edge from 0 to 10 and dx to 0; at dx = 600 on a screen 640 wide at most 40
    // columns remain.
    int64_t l = std::max(src.left, 0), t = std::max(src.top, 0);
    int64_t r = std::min(src.right, hw), b = std::min(src.bottom, hh);
    int64_t dx = int64_t(x) + (l - src.left), dy = int64_t(y) + (t - src.top);
    if (dx < 0) { l -= dx; dx = 0; }
    if (dy < 0) { t -= dy; dy = 0; }
    r = std::min<int64_t>(r, l + (screenW - dx));
    b = std::min<int64_t>(b, t + (screenH - dy));
    // A decal wholly off the screen is a success with nothing to draw.
    if (r <= l || b <= t) return 1;
    const PlatRect cut = {int(l), int(t), int(r), int(b)};
    int res = Plat_SurfaceBlit(AppInfo.backBuffer, int(dx), int(dy), surface, &cut, 1, 1);
    if (res == PLAT_DISPLAY_LOST) {
        // Once the arguments are accepted, only a failed restore gives 0; the outcome of the blit
        // itself is not reported.
        if (!D3DMain_RestoreAllSurfaces()) return 0;
        Plat_SurfaceBlit(AppInfo.backBuffer, int(dx), int(dy), surface, &cut, 1, 1);
    }
    return 1;
}
