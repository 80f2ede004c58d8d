#pragma once
// Fog volumes: glowing spheres of coloured fog. The world makes one per
// "FogLight" entity and keeps them in a list; the lightmap callback adds to
// each lightmapped face a fog layer: per lightmap texel, the fog that the
// view ray from the eye to the texel crosses inside the spheres. The layer
// depends on the eye, so it is rebuilt every frame for the faces it touches.
// Source "World\\Fog". Module-wide state (the eye, the accumulator): one
// thread, not re-entrant.
#include "Base/Math.h"

#include <cstdint>

constexpr const char* kFogSource = "World\\Fog";

struct veSurface;
struct veFogVolume;

typedef int (*veFogChangeFn)(veFogVolume* fog);

struct veFogVolume {
    veVec3 position;
    veVec3 color;          // the given 0-255 colour times 256/255
    int32_t unused;
    float intensity;       // 1.0 after veFogVolume_Set; not read by the kernel
    float brightness;
    float radius;
    float diameter;
    float radiusSquared;
    void* user;            // for the owner: the world keeps its companion record here
    veFogChangeFn onChange;  // after every veFogVolume_Set; 0 fails the set
    veFogVolume* next;
    veFogVolume* previous;
};

constexpr float kFogColorScale = 256.0f / 255.0f;
// Texels of the largest lightmap: the accumulator's size.
constexpr int kFogMaxTexels = 36 * 36;

// Allocated zeroed; null on failure. The owner installs its change callback.
veFogVolume* veFogVolume_New(void);
int veFogVolume_Set(veFogVolume* fog, const veVec3* position, const veVec3* color, float brightness, float radius);
void* veFogVolume_GetUser(const veFogVolume* fog);
int veFogVolume_SetUser(void* user, veFogVolume* fog);
void veFogVolume_Free(veFogVolume* fog);

// The eye of the view being rendered; the fog layers are seen from it.
void veFog_SetEye(const veVec3* eye);
// The first fog volume of a face sets the accumulator (texels without fog
// become 0), later ones add to it. 1 when a texel received fog.
int veFog_SetLayer(const veSurface* surface, const veFogVolume* fog);
int veFog_AddLayer(const veSurface* surface, const veFogVolume* fog);
// 8.8 fixed-point R, G, B per texel, rows of the surface's width.
const int32_t* veFog_Accumulator(void);
