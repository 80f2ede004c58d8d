// Surfaces: per-face texture coordinates, lightmap extents and placement,
// vertex colours and the world-space texel grid.
#include "World/Surface.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "World/Bsp.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

const char* const kModule = kSurfaceSource;

constexpr double kTexelUnits = 16.0;
constexpr double kFixedOne = 1024.0;
// Shortest texture axis whose fixed-point scales still fit 32 bits.
constexpr double kMinAxisLength = 1e-5;
// Lightmap corners are kept as 32-bit texture units.
constexpr double kMaxTextureUnits = 2147483647.0 - 64.0;

bool Finite(double v) { return std::isfinite(v); }

double Dot(const veVec3& a, const veVec3& b)
{
    return double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
}

double Length(const veVec3& a) { return std::sqrt(Dot(a, a)); }

veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

veVec3 Scaled(const veVec3& a, double s)
{
    return veVec3{static_cast<float>(a.x * s), static_cast<float>(a.y * s), static_cast<float>(a.z * s)};
}

veVec3 Plus(const veVec3& a, const veVec3& b) { return veVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The result is always 0, so that the SURFACE_FAIL macros can log the line they stand on and leave
// an int function in one step.
int Fail(int line)
{
    veError_Add(kModule, line, nullptr);
    return 0;
}
#define SURFACE_FAIL() return Fail(__LINE__)

// A face the surfaces cannot be built for, said in the level author's terms
// (which face, which value).
int FailFace(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FailFace(int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    veError_AddV(kModule, line, " surfaces: ", format, args);
    va_end(args);
    return 0;
}
#define SURFACE_FAIL_FACE(...) return FailFace(__LINE__, __VA_ARGS__)

// Projects each vertex on the texture axes without scale or shift. Results are stored per face
// entry, so a vertex shared by two faces holds separate coordinates for each. Extents works from
// these raw values.
void TextureCoordinates(veBspData* b)
{
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspFace& face = b->faces[f];
        const veVbspTexInfo& ti = b->texInfos[face.texInfo];
        for (int32_t k = 0; k < face.vertexCount; ++k) {
            const int32_t entry = face.firstIndex + k;
            const veVec3& p = b->vertices[b->faceVertexIndices[entry]];
            veSurfaceVertex& sv = b->surfaceVertices[entry];
            sv.u = static_cast<float>(Dot(p, ti.sAxis));
            sv.v = static_cast<float>(Dot(p, ti.tAxis));
        }
    }
}

// One axis of the lightmap: lo and the texel count, or false when the
// coordinates are out of range. The count may exceed what a lightmap holds;
// the caller refuses that.
bool LightmapExtent(double mn, double mx, double* lo, double* extent)
{
    // Coordinates 20 to 70 give floor(1.25) = 1 and ceil(4.375) = 5, so lo is 1 and the extent is
    // 5, counting both ends.
    const double l = std::floor(mn / kTexelUnits);
    const double h = std::ceil(mx / kTexelUnits);
    if (!Finite(l) || !Finite(h) || std::fabs(l * kTexelUnits) > kMaxTextureUnits)
        return false;
    const double n = std::trunc(h - l) + 1;
    if (n < 1)
        return false;
    *lo = l;
    *extent = n;
    return true;
}

// Fills in each face's flags, fixed-point scales, box, texture offsets and lightmap placement, and
// stops at the first face it cannot handle. It needs the coordinates from TextureCoordinates and a
// cleared surface table, because flags are only added here.
int Extents(veBspData* b)
{
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspFace& face = b->faces[f];
        const veVbspTexInfo& ti = b->texInfos[face.texInfo];
        veSurface& s = b->surfaces[f];

        int styles = 0;
        // The list ends at kFaceStyleEnd or after kFaceStyles entries. A style other than 0 marks
        // the surface as animated.
        while (styles < kFaceStyles && face.styles[styles] != kFaceStyleEnd) {
            if (face.styles[styles] != 0)
                s.flags |= veSurface_AnimatedStyles;
            ++styles;
        }
        s.styleCount = styles;
        s.texInfo = face.texInfo;
        if (ti.flags & veTexInfo_Translucent)
            s.flags |= veSurface_Translucent;

        const double uLength = Length(ti.sAxis);
        const double vLength = Length(ti.tAxis);
        // The lower limit keeps the largest value below within 32 bits: 16 * 1024 / 0.00001 is
        // 1638400000, under 2147483647.
        if (!Finite(uLength) || !Finite(vLength) || uLength < kMinAxisLength || vLength < kMinAxisLength)
            SURFACE_FAIL_FACE("face %d texture info %d: texture axes of length %g and %g", f, face.texInfo, uLength,
                              vLength);
        // These carry ten fraction bits: an axis of length 2 gives a step of 8192, which is 8
        // units per texel, and a scale of 512, which is one half.
        s.uStepFixed = static_cast<int32_t>(std::trunc(kTexelUnits * kFixedOne / uLength));
        s.vStepFixed = static_cast<int32_t>(std::trunc(kTexelUnits * kFixedOne / vLength));
        s.uScaleFixed = static_cast<int32_t>(std::trunc(kFixedOne / uLength));
        s.vScaleFixed = static_cast<int32_t>(std::trunc(kFixedOne / vLength));

        double minU = 0, maxU = 0, minV = 0, maxV = 0;
        for (int32_t k = 0; k < face.vertexCount; ++k) {
            const veSurfaceVertex& sv = b->surfaceVertices[face.firstIndex + k];
            const veVec3& p = b->vertices[b->faceVertexIndices[face.firstIndex + k]];
            if (k == 0) {
                minU = maxU = sv.u;
                minV = maxV = sv.v;
                s.box.Min = s.box.Max = p;
                continue;
            }
            minU = std::fmin(minU, sv.u);
            maxU = std::fmax(maxU, sv.u);
            minV = std::fmin(minV, sv.v);
            maxV = std::fmax(maxV, sv.v);
            s.box.Min = veVec3{std::fmin(s.box.Min.x, p.x), std::fmin(s.box.Min.y, p.y), std::fmin(s.box.Min.z, p.z)};
            s.box.Max = veVec3{std::fmax(s.box.Max.x, p.x), std::fmax(s.box.Max.y, p.y), std::fmax(s.box.Max.z, p.z)};
        }

        // Keeps the renderer's texture coordinates (raw / scale + offset)
        // near zero without changing the tiling.
        if (!Finite(ti.sScale) || !Finite(ti.tScale) || ti.sScale == 0 || ti.tScale == 0 || !Finite(ti.sShift) ||
            !Finite(ti.tShift))
            SURFACE_FAIL_FACE("face %d texture info %d: scales %g, %g and shifts %g, %g", f, face.texInfo, ti.sScale,
                              ti.tScale, ti.sShift, ti.tShift);
        // A level without textures has no tiling to keep: the shifts stand.
        double offU = ti.sShift, offV = ti.tShift;
        if (b->textureCount > 0) {
            const veVbspTexture& tex = b->textures[ti.texture];
            // Removes whole repeats of the texture. With width 64, scale 1, shift 0 and minU 200,
            // trunc(200 / 64) is 3, the offset becomes -192 and the lowest coordinate 8.
            offV = ti.tShift - tex.height * std::trunc((minV / ti.tScale + ti.tShift) / tex.height);
            offU = ti.sShift - tex.width * std::trunc((minU / ti.sScale + ti.sShift) / tex.width);
            // A texture with zero width or height also ends up here, since dividing by it leaves
            // no finite offset.
            if (!Finite(offU) || !Finite(offV))
                SURFACE_FAIL_FACE("face %d: texture offsets out of range for texture %d of %d x %d", f, ti.texture,
                                  tex.width, tex.height);
        }
        s.textureOffsetU = static_cast<float>(offU);
        s.textureOffsetV = static_cast<float>(offV);

        // Such a face does not get veSurface_Lightmapped, so veSurface_NextLightmapped passes over
        // it; its lightmap corner stays 0 for LightmapAxes.
        if (ti.flags & veTexInfo_NoLightmap)
            continue;
        double loU = 0, loV = 0, width = 0, height = 0;
        if (!LightmapExtent(minU, maxU, &loU, &width) || !LightmapExtent(minV, maxV, &loV, &height))
            SURFACE_FAIL_FACE("face %d: texture coordinates out of range (u %g to %g, v %g to %g)", f, minU, maxU,
                              minV, maxV);
        if (width > kMaxLightmapSide || height > kMaxLightmapSide)
            SURFACE_FAIL_FACE("face %d: lightmap of %.0f x %.0f texels, at most %d x %d", f, width, height,
                              kMaxLightmapSide, kMaxLightmapSide);
        // The stored layers, the lighting's buffers and the driver's handle
        // are laid out by the size the face records. Compilers round the
        // extent either way, so a record a texel off the texture axes is
        // taken as it is; only a size no lightmap can hold is refused.
        if (face.lightmapWidth < 1 || face.lightmapHeight < 1 || face.lightmapWidth > kMaxLightmapSide ||
            face.lightmapHeight > kMaxLightmapSide)
            SURFACE_FAIL_FACE("face %d: lightmap recorded as %d x %d, a lightmap holds 1 x 1 to %d x %d", f,
                              face.lightmapWidth, face.lightmapHeight, kMaxLightmapSide, kMaxLightmapSide);
        s.flags |= veSurface_Lightmapped;
        s.lightmapWidth = static_cast<int16_t>(face.lightmapWidth);
        s.lightmapHeight = static_cast<int16_t>(face.lightmapHeight);
        // Back from texels to texture units: lo 1 becomes 16, so the corner lies on a multiple of
        // 16 at or below the face's lowest coordinate.
        s.lightmapMinU = static_cast<int32_t>(loU * kTexelUnits);
        s.lightmapMinV = static_cast<int32_t>(loV * kTexelUnits);
        s.faceIndex = f;
    }
    return 1;
}

void VertexColors(veBspData* b)
{
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspFace& face = b->faces[f];
        // Colours are stored by face entry like the coordinates, so two faces can tint a shared
        // vertex differently. Without either flag the vertex is full white.
        const bool colored = b->texInfos[face.texInfo].flags & (veTexInfo_VertexColors | veTexInfo_VertexColors2);
        for (int32_t k = 0; k < face.vertexCount; ++k) {
            const int32_t entry = face.firstIndex + k;
            veSurfaceVertex& sv = b->surfaceVertices[entry];
            if (colored) {
                const veVbspColor& c = b->faceVertexColors[entry];
                sv.r = c.r;
                sv.g = c.g;
                sv.b = c.b;
            } else {
                sv.r = sv.g = sv.b = 255.0f;
            }
        }
    }
}

// Places the lightmap texels in the world: the texture axes moved along the
// face normal into the face plane, scaled to one texture unit.
void LightmapAxes(veBspData* b)
{
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspFace& face = b->faces[f];
        const veVbspTexInfo& ti = b->texInfos[face.texInfo];
        const veVbspPlane& plane = b->planes[face.plane];
        veSurface& s = b->surfaces[f];

        veVec3 n;
        // n is perpendicular to both texture axes and is turned below to the same side as the
        // face. Moving along it changes neither u nor v, which is what lets the axes be slid into
        // the face plane.
        veVec3_CrossProduct(&ti.sAxis, &ti.tAxis, &n);
        veVec3_Normalize(&n);
        veVec3 normal = plane.normal;
        double distance = plane.distance;
        // A face on the back of its plane sees that plane reversed, so normal and distance change
        // sign together.
        if (face.side) {
            veVec3_Negate(&normal);
            distance = -distance;
        }
        if (Dot(n, normal) < 0)
            veVec3_Negate(&n);
        const double along = Dot(n, normal);
        // When n lies at a right angle to the face normal, no slide along n can reach the face
        // plane; 0 then leaves axes and base where they are instead of dividing by zero.
        const double k = along != 0 ? 1.0 / along : 0.0;

        const veVec3* axes[2] = {&ti.sAxis, &ti.tAxis};
        veVec3 moved[2];
        for (int a = 0; a < 2; ++a) {
            const veVec3& axis = *axes[a];
            // With k nonzero, taking away this much of n makes m perpendicular to the face normal,
            // so m lies in the face plane.
            veVec3 m = Sub(axis, Scaled(n, Dot(axis, normal) * k));
            const double lengthSquared = Dot(axis, axis);
            // Dividing by the squared length makes one moved vector raise its own coordinate by 1:
            // axis (2, 0, 0) on a face it lies in gives (0.5, 0, 0), and 0.5 * 2 is 1. Extents has
            // already refused axes too short to divide by.
            moved[a] = Scaled(m, 1.0 / lengthSquared);
        }
        veVec3 base = Scaled(Plus(Scaled(moved[0], ti.sAxis.z), Scaled(moved[1], ti.tAxis.z)), -1.0);
        // Slides base along n until it is one unit in front of the face: with distance 10, its dot
        // product with normal becomes 11.
        const double t = -((Dot(base, normal)) - distance - 1.0) * k;
        base = Plus(base, Scaled(n, t));

        const veVec3 origin = Plus(base, Plus(Scaled(moved[0], s.lightmapMinU), Scaled(moved[1], s.lightmapMinV)));
        const veVec3 nextU =
            Plus(base, Plus(Scaled(moved[0], s.lightmapMinU + kTexelUnits), Scaled(moved[1], s.lightmapMinV)));
        const veVec3 nextV =
            Plus(base, Plus(Scaled(moved[0], s.lightmapMinU), Scaled(moved[1], s.lightmapMinV + kTexelUnits)));
        // origin is the lightmap's lowest corner; stepU and stepV lead from one texel to the next,
        // 16 texture units apart.
        s.origin = origin;
        s.stepU = Sub(nextU, origin);
        s.stepV = Sub(nextV, origin);
    }
}

// Faces seen through the leaves of model 0 whose contents mark them wobble.
void MarkLeafSurfaces(veBspData* b)
{
    if (b->modelCount <= 0)
        return;
    const veVbspModel& world = b->models[0];
    for (int32_t i = 0; i < world.leafCount; ++i) {
        const veVbspLeaf& leaf = b->leaves[world.firstLeaf + i];
        if (!(leaf.contents & kLeafContentsMarkedFaces))
            continue;
        for (int32_t j = 0; j < leaf.leafFaceCount; ++j)
            b->surfaces[b->leafFaces[leaf.firstLeafFace + j]].flags |= veSurface_Wobbles;
    }
}

} // namespace

void veSurface_FreeAll(veBspData* bsp)
{
    if (!bsp)
        return;
    veHeap_Free(bsp->surfaces);
    veHeap_Free(bsp->surfaceVertices);
    // Cleared so that a second call, or the one veSurface_BuildAll makes first, does not free the
    // same blocks again.
    bsp->surfaces = nullptr;
    bsp->surfaceVertices = nullptr;
}

// Discards the old tables and builds new ones; on failure both pointers are left null.
// veRender_BuildTree copies boxes, coordinates and colours from here, so it has to run after this,
// and again after a rebuild.
int veSurface_BuildAll(veWorld* world)
{
    if (!world || !world->bsp)
        SURFACE_FAIL();
    veBspData* b = world->bsp;
    veSurface_FreeAll(b);
    if (b->faceVertexIndexCount > 0) {
        b->surfaceVertices = static_cast<veSurfaceVertex*>(
            veHeap_AllocateClear(sizeof(veSurfaceVertex) * static_cast<size_t>(b->faceVertexIndexCount)));
        if (!b->surfaceVertices)
            SURFACE_FAIL();
    }
    if (b->faceCount > 0) {
        b->surfaces = static_cast<veSurface*>(veHeap_AllocateClear(sizeof(veSurface) * static_cast<size_t>(b->faceCount)));
        if (!b->surfaces) {
            veSurface_FreeAll(b);
            SURFACE_FAIL();
        }
    }
    // The order matters: Extents reads the coordinates, and LightmapAxes needs the corners Extents
    // stores and its check that no axis is close to zero length.
    TextureCoordinates(b);
    if (!Extents(b)) {
        veSurface_FreeAll(b);
        SURFACE_FAIL();
    }
    MarkLeafSurfaces(b);
    VertexColors(b);
    LightmapAxes(b);
    return 1;
}

// h is half the cube's side. Touching counts: a box ending at x 10 meets a cube centred at x 14
// with h 4.
int veSurface_BoxTouchesCube(const veSurface* s, const veVec3* c, float h)
{
    if (!s || !c)
        return 0;
    return s->box.Min.x <= c->x + h && c->x - h <= s->box.Max.x && s->box.Min.y <= c->y + h &&
           c->y - h <= s->box.Max.y && s->box.Min.z <= c->z + h && c->z - h <= s->box.Max.z;
}

// Start with *cursor at 0 and pass the same variable again; it is left one past the face returned,
// and at faceCount when null ends the walk.
veSurface* veSurface_NextLightmapped(veWorld* world, int* cursor)
{
    if (!world || !world->bsp || !world->bsp->surfaces || !cursor || *cursor < 0)
        return nullptr;
    veBspData* b = world->bsp;
    while (*cursor < b->faceCount) {
        const int32_t f = (*cursor)++;
        veSurface* s = &b->surfaces[f];
        if (b->faces[f].lightmapOffset != -1 && (s->flags & veSurface_Lightmapped))
            return s;
    }
    return nullptr;
}
