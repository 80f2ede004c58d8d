// The lightmap builder: stored layers by style, dynamic light kernels, the
// fog layer, the per-frame storage of built lightmaps, and the sampler.
#include "World/Light.h"

#include "Base/Heap.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Collision.h"
#include "World/Fog.h"
#include "World/Surface.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <cmath>
#include <cstring>

// Builds the lightmap and fog layer of one face at a time for the current render, and reads single
// texels back. A build sums the stored layers and the dynamic lights in the module's shared
// accumulator, then packs the sums into bytes carved from a chain of these blocks. The chain is
// recycled as a whole when the world or its render frame changes, so a built pointer left on a
// surface holds only for that generation. Without an engine, a world or light state, a build falls
// back to the stored texels or to the zero lightmap.
struct veLightArenaBlock {
    veLightArenaBlock* next;
    size_t used;
    uint8_t data[64 * 1024];
};

namespace {

constexpr int kFixedShift = 8;
// The first accumulator value past a byte: 256 << kFixedShift. 65535 still shifts down to 255,
// 65536 would give 256 and wrap to 0.
constexpr int32_t kChannelOverflow = 65536;
constexpr int kKernelShift = 10;
constexpr int kFlickerIntensities = 8;
constexpr int kFlickerMaxRow = 30;
constexpr float kSpotFacing = 0.001f;
// Slightly over 1, so that the divisor in SpotKernel stays above zero even for a cone whose cosine
// is 1.
constexpr float kSpotSoftening = 1.001f;
constexpr double kKernelLimit = 1099511627776.0;  // 2^40: dot products held to it
constexpr int32_t kShadowMask = kContents_ModelMove;
constexpr float kTexelUnits = 16.0f;

veLightModule& M() { return veLight_Module; }

veLightTables* Tables() { return M().engine ? static_cast<veLightTables*>(M().engine->lightTables) : nullptr; }

void Count(veEngineCounter counter)
{
    if (M().engine)
        ++M().engine->counters[counter];
}

// A new generation begins with every render of a world; the storage of the
// previous one is reused from its first block.
void SyncGeneration(veLightTables* t, const veWorld* w)
{
    if (t->generationWorld == w && t->generationFrame == w->renderFrame)
        return;
    t->generationWorld = w;
    t->generationFrame = w->renderFrame;
    ++t->generation;
    // Blocks are kept for reuse, not freed. Only the first needs its count reset, as Allocate sets
    // the count of each later block when it moves on to it.
    t->currentBlock = t->blocks;
    if (t->currentBlock)
        t->currentBlock->used = 0;
}

// Carves bytes from the current block, moving to the next one, or chaining a new one, when they
// don't fit. The unused tail of the block left behind waits for the next generation. Returns null
// for a request larger than a block or when the heap fails, so callers need a fallback buffer.
uint8_t* Allocate(veLightTables* t, size_t bytes)
{
    if (bytes > sizeof(veLightArenaBlock::data))
        return nullptr;
    if (t->currentBlock && t->currentBlock->used + bytes <= sizeof(veLightArenaBlock::data)) {
        uint8_t* p = t->currentBlock->data + t->currentBlock->used;
        t->currentBlock->used += bytes;
        return p;
    }
    veLightArenaBlock* next = t->currentBlock ? t->currentBlock->next : t->blocks;
    if (!next) {
        next = static_cast<veLightArenaBlock*>(veHeap_Allocate(sizeof(veLightArenaBlock)));
        if (!next)
            return nullptr;
        next->next = nullptr;
        if (t->currentBlock)
            t->currentBlock->next = next;
        else
            t->blocks = next;
    }
    next->used = bytes;
    t->currentBlock = next;
    return next->data;
}

// Limits v to the range of plus or minus kKernelLimit, so that the cast to int64_t is defined. The
// negated comparison also catches NaN, which becomes 0.
double Held(double v)
{
    if (!(v > -kKernelLimit))
        return v != v ? 0 : -kKernelLimit;
    return v > kKernelLimit ? kKernelLimit : v;
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Borrowed pointers to the face's records in the BSP arrays, gathered once per build for both
// kernels.
struct FaceGeometry {
    const veVbspFace* face;
    const veVbspPlane* plane;
    const veVbspTexInfo* texInfo;
};

// Gives the world position of a texel: the surface's origin plus whole steps along its two
// lightmap axes.
veVec3 TexelPosition(const veSurface& s, int column, int row)
{
    return veVec3{s.origin.x + column * s.stepU.x + row * s.stepV.x, s.origin.y + column * s.stepU.y + row * s.stepV.y,
                  s.origin.z + column * s.stepU.z + row * s.stepV.z};
}

bool Blocked(const veLightSlot& light, const veVec3& texel)
{
    const veBspData* b = M().bsp;
    return veCollision_SegmentBlocked(M().world, b->models[0].rootNode, &light.position, &texel, kShadowMask) != 0;
}

// Linear falloff with (plane distance + planar distance), integer texture
// space arithmetic; faces behind the light are lit as in front.
int PointKernel(const veSurface& s, const FaceGeometry& g, const veLightSlot& light, int32_t* acc)
{
    const veVec3& P = light.position;
    const veVec3& N = g.plane->normal;
    const float planeDistance = N.x * P.x + N.y * P.y + N.z * P.z - g.plane->distance;
    // What is left of the radius in the face's plane. A light 60 units off the plane with radius
    // 100 reaches 40 units across it; the negated test below also drops NaN.
    const float D = light.radius - std::fabs(planeDistance);
    if (!(D > 0))
        return 0;
    const int64_t R = static_cast<int64_t>(D);
    const veVec3& ua = g.texInfo->sAxis;
    const veVec3& va = g.texInfo->tAxis;
    const int64_t pu = static_cast<int64_t>(Held(double{P.x} * ua.x + double{P.y} * ua.y + double{P.z} * ua.z));
    const int64_t pv = static_cast<int64_t>(Held(double{P.x} * va.x + double{P.y} * va.y + double{P.z} * va.z));
    const int width = s.lightmapWidth, height = s.lightmapHeight;
    // Offsets start at the light's distance from the lightmap's minimum corner, scaled by the
    // fixed-point factor. Each row or column then only subtracts a step, and kKernelShift brings
    // the value back to whole units.
    int64_t dv = (pv - s.lightmapMinV) * s.vScaleFixed;
    int lit = 0;
    for (int row = 0; row < height; ++row) {
        int64_t du = (pu - s.lightmapMinU) * s.uScaleFixed;
        const int64_t b = Abs64(dv >> kKernelShift);
        for (int column = 0; column < width; ++column) {
            const int64_t a = Abs64(du >> kKernelShift);
            // Approximates the planar distance without a square root: the longer side plus half
            // the shorter. For a = 30 and b = 40 it gives 55, where the true length is 50.
            const int64_t e = (a > b ? a : b) + ((a < b ? a : b) >> 1);
            // The range test comes first, so the shadow trace runs only for texels the light can
            // reach. It also keeps k below at 1 or more.
            if (e < R && (!light.shadows || !Blocked(light, TexelPosition(s, column, row)))) {
                const int32_t k = static_cast<int32_t>(R - e);
                int32_t* out = &acc[(row * width + column) * 3];
                out[0] += k * light.fixedR;
                out[1] += k * light.fixedG;
                out[2] += k * light.fixedB;
                lit = 1;
            }
            du -= s.uStepFixed;
        }
        dv -= s.vStepFixed;
    }
    return lit;
}

// Adds one spot light texel by texel, using true distances and the cone's angle. The normal is
// flipped for back-side faces, so unlike in PointKernel a face turned away from the light gets
// nothing. Returns 1 when some texel was lit.
int SpotKernel(const veSurface& s, const FaceGeometry& g, const veLightSlot& light, int32_t* acc)
{
    veVec3 n = g.plane->normal;
    if (g.face->side)
        veVec3_Negate(&n);
    const veLightTables* t = Tables();
    const int width = s.lightmapWidth, height = s.lightmapHeight;
    int lit = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const veVec3 texel = TexelPosition(s, column, row);
            veVec3 L{light.position.x - texel.x, light.position.y - texel.y, light.position.z - texel.z};
            // Normalizing leaves the unit direction from texel to light in L and returns the
            // length it had, which is the distance.
            const float dist = veVec3_Normalize(&L);
            if (L.x * n.x + L.y * n.y + L.z * n.z < kSpotFacing || dist > light.radius)
                continue;
            const float c = -(L.x * light.spotDirection.x + L.y * light.spotDirection.y + L.z * light.spotDirection.z);
            if (light.spotCosine > c)
                continue;
            // Runs from 0 at the cone's edge to nearly 1 on its axis. With spotCosine 0.5 and c
            // 0.75 it is 0.25 / 0.501, about 0.499; squared falloff makes that about 0.249.
            float j = (c - light.spotCosine) / (kSpotSoftening - light.spotCosine);
            if (light.falloff == veLightFalloff_Squared)
                j = j * j;
            else if (light.falloff == veLightFalloff_SquareRoot)
                j = static_cast<float>(veLight_TableSqrt(t, j));
            const float e = (light.radius - dist) * j;
            if (!(e > 0) || (light.shadows && Blocked(light, texel)))
                continue;
            int32_t* out = &acc[(row * width + column) * 3];
            out[0] += static_cast<int32_t>(light.fixedR * e);
            out[1] += static_cast<int32_t>(light.fixedG * e);
            out[2] += static_cast<int32_t>(light.fixedB * e);
            lit = 1;
        }
    return lit;
}

// The stored layers by their styles into the accumulator; 1 when a style
// changed (or flickers).
int StoredLayers(const veSurface& s, const veVbspFace& face, int32_t* acc)
{
    const int n = s.lightmapWidth * s.lightmapHeight;
    if (face.lightmapOffset < 0) {
        std::memset(acc, 0, sizeof(int32_t) * 3 * static_cast<size_t>(n));
        return 0;
    }
    const veLightState* st = M().state;
    const veLightTables* t = Tables();
    const int16_t* intensities = M().engine->intensities;
    // Layer data starts one byte after the face's offset; StoredData skips the same byte. Layers
    // follow one another, each three bytes per texel.
    const uint8_t* stored = M().bsp->lightmapData + face.lightmapOffset + 1;
    int changed = 0;
    for (int layer = 0; layer < kFaceStyles && face.styles[layer] != kFaceStyleEnd; ++layer) {
        const int style = face.styles[layer];
        // The first layer overwrites and later ones add, so the accumulator needs no clearing
        // although it still holds the previous face's sums.
        const bool first = layer == 0;
        // The range check must come first, as a style number can lie beyond the changed table.
        if (style < kLightStyles && st->changed[style])
            changed = 1;
        if (style == kLightFlickerStyle) {
            int next = 0;
            for (int i = 0; i < n; ++i) {
                const int row = intensities[next] >> 2;
                const uint8_t* scale = t->scale[row < 0 ? 0 : (row > kFlickerMaxRow ? kFlickerMaxRow : row)];
                // Entry 0 serves only the first texel; after that the index cycles through 1 to 7.
                next = next + 1 < kFlickerIntensities ? next + 1 : 1;
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = int32_t{scale[stored[i * 3 + c]]} << kFixedShift;
                    acc[i * 3 + c] = first ? v : acc[i * 3 + c] + v;
                }
            }
            changed = 1;
        } else {
            // Style 0 is the stored light at full strength; in a later layer
            // it adds to the layers before it like any other style.
            const int32_t value = style == 0 ? 1 << kFixedShift : (style < kLightStyles ? st->value[style] : 0);
            for (int i = 0; i < n * 3; ++i) {
                const int32_t v = value * stored[i];
                acc[i] = first ? v : acc[i] + v;
            }
        }
        // Advances even when the layer's value was 0, or the next style would read the wrong
        // texels.
        stored += n * 3;
    }
    // With no layers the loop wrote nothing, so the old sums must be cleared here before dynamic
    // lights are added.
    if (face.styles[0] == kFaceStyleEnd)
        std::memset(acc, 0, sizeof(int32_t) * 3 * static_cast<size_t>(n));
    return changed;
}

uint8_t* StoredData(const veBspData* b, const veVbspFace& face)
{
    if (face.lightmapOffset < 0 || !b->lightmapData)
        return M().zeroLightmap;
    return b->lightmapData + face.lightmapOffset + 1;
}

// Rebuilds the face's lightmap into out; 1 when it changed.
int Rebuild(const veSurface& s, const FaceGeometry& g, uint32_t lightMask, bool dynamic, uint8_t* out)
{
    Count(veCounter_LightsA);
    int32_t* acc = M().accumulator;
    int changed = StoredLayers(s, *g.face, acc);
    const veLightState* st = M().state;
    if (dynamic) {
        for (int i = 0; i < kLightSlots; ++i) {
            const veLightSlot& light = st->slots[i];
            // Slots 32 apart share a mask bit, so a set bit only says the light may matter; the
            // kernels' own distance tests decide.
            if (!light.active || !(lightMask & (1u << (i % 32))))
                continue;
            Count(veCounter_DynamicLights);
            if (light.spot ? SpotKernel(s, g, light, acc) : PointKernel(s, g, light, acc))
                changed = 1;
        }
    }
    const int n = s.lightmapWidth * s.lightmapHeight * 3;
    for (int i = 0; i < n; ++i) {
        const int32_t v = acc[i];
        // Clamps before narrowing: 51200 becomes 200, anything from 65536 up becomes 255 and
        // negative sums become 0.
        out[i] = static_cast<uint8_t>(v >= kChannelOverflow ? 255 : (v < 0 ? 0 : v >> kFixedShift));
    }
    return changed;
}

// The fog layer of this view: 1 when some texel got fog.
int FogLayer(veSurface* s, veLightTables* t)
{
    const veWorld* w = M().world;
    int lit = 0;
    // The first fog goes through the Set call and later ones through Add, so their order matters.
    // The |= doesn't short-circuit: every fog is processed even after one has lit a texel.
    for (int i = 0; i < w->visibleFogCount && i < kWorldMaxVisibleFog; ++i)
        lit |= i == 0 ? veFog_SetLayer(s, w->visibleFog[i]) : veFog_AddLayer(s, w->visibleFog[i]);
    if (!lit)
        return 0;
    Count(veCounter_LightsB);
    const int n = s->lightmapWidth * s->lightmapHeight * 3;
    uint8_t* out = Allocate(t, static_cast<size_t>(n));
    // This fallback is one buffer shared by all faces, so its texels last only until the next face
    // that needs it.
    if (!out)
        out = M().fogOutput;
    const int32_t* acc = veFog_Accumulator();
    for (int i = 0; i < n; ++i) {
        const int32_t v = acc[i] >> kFixedShift;
        out[i] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
    }
    s->fogLayer = out;
    return 1;
}

// Finds the face number from the surface's place in the BSP array, as surfaces and faces share
// their indices. Fails for a pointer outside the array and for a face the light state has no entry
// for.
bool FaceOf(const veSurface* s, int32_t* face)
{
    const veBspData* b = M().bsp;
    if (!b || !b->surfaces || s < b->surfaces || s >= b->surfaces + b->faceCount)
        return false;
    *face = static_cast<int32_t>(s - b->surfaces);
    return M().state && *face < M().state->faceCount;
}

} // namespace

void veLight_FreeEngineTables(veEngine* engine)
{
    if (!engine || !engine->lightTables)
        return;
    veLightTables* t = static_cast<veLightTables*>(engine->lightTables);
    while (veLightArenaBlock* b = t->blocks) {
        // The head moves on before the block is freed, since the link is stored inside the block.
        t->blocks = b->next;
        veHeap_Free(b);
    }
    veHeap_Free(t);
    engine->lightTables = nullptr;
    // Clears the module's engine too, so that Tables() can't reach the freed tables through it.
    if (veLight_Module.engine == engine)
        veLight_Module.engine = nullptr;
}

void veLight_BuildLightmap(veSurface* s, int* changedOut)
{
    int changed = 0;
    if (!s) {
        if (changedOut)
            *changedOut = 0;
        return;
    }
    veLightTables* t = Tables();
    int32_t f = -1;
    // FaceOf runs last but one here and may have been skipped, which is why the fallback calls it
    // again before using f.
    if (!t || !M().world || !FaceOf(s, &f) || !(s->flags & veSurface_Lightmapped)) {
        // Nothing to build with: the stored layers as they are.
        if (M().bsp && FaceOf(s, &f))
            s->lightmapData = StoredData(M().bsp, M().bsp->faces[f]);
        else
            s->lightmapData = M().zeroLightmap;
        s->fogLayer = nullptr;
        if (changedOut)
            *changedOut = 0;
        return;
    }
    veLightState* st = M().state;
    const veBspData* b = M().bsp;
    const FaceGeometry g{&b->faces[f], &b->planes[b->faces[f].plane], &b->texInfos[b->faces[f].texInfo]};
    SyncGeneration(t, M().world);
    const uint32_t generation = t->generation;
    // The lightmap is settled once per generation. Later calls in the same render, from a mirror
    // view or the sampler, keep the surface's pointer and report no change from this part.
    if (st->lightmapGeneration[f] != generation) {
        st->lightmapGeneration[f] = generation;
        const veLightMark& mark = st->marks[f];
        // Marks are not cleared between frames: a mark counts only when its stamp is from this
        // render, otherwise its mask is stale.
        const bool dynamic = mark.stamp == M().world->renderFrame && st->activeCount > 0 &&
                             !(g.texInfo->flags & kTexInfo_NoDynamicLight);
        // Animated faces are rebuilt each generation even if no style changed, because the storage
        // of their last copy is being reused. The changed result then tells whether the texels may
        // differ.
        if ((dynamic || (s->flags & veSurface_AnimatedStyles)) && !M().staticLighting) {
            uint8_t* out = Allocate(t, static_cast<size_t>(s->lightmapWidth) * s->lightmapHeight * 3);
            if (!out)
                out = M().output;
            changed = Rebuild(*s, g, mark.mask, dynamic, out);
            s->lightmapData = out;
            st->rebuilt[f] = 1;
        } else {
            s->lightmapData = StoredData(b, *g.face);
            // Back from a rebuilt lightmap: the driver still holds that one.
            changed = st->rebuilt[f];
            st->rebuilt[f] = 0;
        }
    }
    // Fog is built for the main view only. A mirror view clears the pointer but leaves the stamp
    // alone, so the main view can still build the layer later in the same render.
    if (st->fogGeneration[f] != generation) {
        s->fogLayer = nullptr;
        if (M().viewDepth == 0) {
            st->fogGeneration[f] = generation;
            if (M().world->visibleFogCount > 0 && FogLayer(s, t))
                changed = 1;
        }
    }
    if (changedOut)
        *changedOut = changed;
}

int veLight_SampleLightmap(veSurface* s, const veVec3* point, float colour[3])
{
    if (!s || !point || !colour || !(s->flags & veSurface_Lightmapped))
        return 0;
    int32_t f = -1;
    if (!FaceOf(s, &f))
        return 0;
    // The builder's storage is shared by the faces of a frame: bring this
    // face's own texels up to date before reading them.
    veLight_BuildLightmap(s, nullptr);
    if (!s->lightmapData || s->lightmapWidth <= 0 || s->lightmapHeight <= 0)
        return 0;
    const veVbspTexInfo& ti = M().bsp->texInfos[M().bsp->faces[f].texInfo];
    // The same texture-space origin the builder uses: no texture shifts.
    const float u = point->x * ti.sAxis.x + point->y * ti.sAxis.y + point->z * ti.sAxis.z - s->lightmapMinU;
    const float v = point->x * ti.tAxis.x + point->y * ti.tAxis.y + point->z * ti.tAxis.z - s->lightmapMinV;
    // The negated tests reject NaN as well as points before the origin. The far edge itself is
    // accepted and clamped below: with width 4, u = 64 gives column 4, which becomes 3.
    if (!(u >= 0) || !(v >= 0) || u > kTexelUnits * s->lightmapWidth || v > kTexelUnits * s->lightmapHeight)
        return 0;
    int column = static_cast<int>(u / kTexelUnits);
    int row = static_cast<int>(v / kTexelUnits);
    if (column > s->lightmapWidth - 1)
        column = s->lightmapWidth - 1;
    if (row > s->lightmapHeight - 1)
        row = s->lightmapHeight - 1;
    // Takes the nearest stored texel without blending its neighbours; the results are byte values
    // from 0 to 255 held as floats.
    const uint8_t* texel = s->lightmapData + (row * s->lightmapWidth + column) * 3;
    colour[0] = texel[0];
    colour[1] = texel[1];
    colour[2] = texel[2];
    return 1;
}
