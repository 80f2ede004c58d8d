#pragma once
// Surfaces: the engine's companion of every world face. What the renderer
// and the lighting need and the level file does not store ready to use: the
// texture coordinates and colours of every face vertex, the lightmap's size
// and placement in texture space, the world-space grid of lightmap texels,
// the face's box and the per-frame lightmap state.
//
// A surface begins with the lightmap description of the driver contract
// (DriverLightmapDesc): the world render hands a lightmapped face's surface
// to the driver and the driver hands it back to the lightmap callback.
// Built once per world, freed with its level data. Source "World\\Surface".
#include "Base/Math.h"
#include "DriverApi/DriverInterface.h"

#include <cstddef>
#include <cstdint>

constexpr const char* kSurfaceSource = "World\\Surface";

struct veBspData;
struct veWorld;

enum : uint32_t {
    veSurface_Translucent = 0x1,    // texture-info flag 0x10
    veSurface_AnimatedStyles = 0x2, // some style number is not 0
    veSurface_Lightmapped = 0x4,
    veSurface_Wobbles = 0x8,        // listed by a leaf whose contents have 0x10
};

struct veSurfaceVertex {
    float u, v;     // position along the texture axes, no shift or scale
    float r, g, b;  // 0-255
};

struct veSurface {
    int16_t lightmapWidth;
    int16_t lightmapHeight;
    int32_t lightmapMinU;     // 16 x floor(min u / 16)
    int32_t lightmapMinV;
    uint8_t* lightmapData;    // RGB of the current frame, set by the lightmap callback
    uint8_t* fogLayer;        // RGB fog-light layer, or null
    int32_t faceIndex;
    THandle* lightmapHandle;  // created and destroyed by the engine
    veVec3 stepU;             // world offset from one texel to the next along u
    veVec3 stepV;             // from one row to the next
    veVec3 origin;            // world position of texel (0, 0)
    veExtBox box;             // of the face's vertices
    int32_t texInfo;
    int32_t uStepFixed;       // trunc(16 x 1024 / |u axis|)
    int32_t vStepFixed;
    int32_t uScaleFixed;      // trunc(1024 / |u axis|)
    int32_t vScaleFixed;
    float textureOffsetU;     // u shift reduced by whole texture widths
    float textureOffsetV;
    int32_t styleCount;       // 0-4
    uint32_t flags;           // veSurface_*
};
static_assert(offsetof(veSurface, lightmapWidth) == offsetof(DriverLightmapDesc, LightmapWidth));
static_assert(offsetof(veSurface, lightmapHeight) == offsetof(DriverLightmapDesc, LightmapHeight));
static_assert(offsetof(veSurface, lightmapMinU) == offsetof(DriverLightmapDesc, LightmapMinU));
static_assert(offsetof(veSurface, lightmapMinV) == offsetof(DriverLightmapDesc, LightmapMinV));
static_assert(offsetof(veSurface, lightmapData) == offsetof(DriverLightmapDesc, LightmapData));
static_assert(offsetof(veSurface, fogLayer) == offsetof(DriverLightmapDesc, FogLayer));
static_assert(offsetof(veSurface, faceIndex) == offsetof(DriverLightmapDesc, FaceIndex));
static_assert(offsetof(veSurface, lightmapHandle) == offsetof(DriverLightmapDesc, LightmapHandle));

// Frees any surfaces of the world's level, then builds the surface vertices
// and the surfaces: texture coordinates, extents and lightmap placement,
// vertex colours and lightmap axes. 0 when an allocation fails, when a
// texture axis or scale cannot be used, or when a lightmapped face's extent
// exceeds 36 texels or differs from the lightmap size the face records.
int veSurface_BuildAll(veWorld* world);
void veSurface_FreeAll(veBspData* bsp);
// Each axis: box min <= centre + halfSize and centre - halfSize <= box max.
int veSurface_BoxTouchesCube(const veSurface* surface, const veVec3* centre, float halfSize);
// The surfaces whose face has stored light (offset not -1) and flag 4, in
// face order; *cursor starts at 0. Null after the last.
veSurface* veSurface_NextLightmapped(veWorld* world, int* cursor);
