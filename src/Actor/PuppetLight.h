#pragma once
// Puppet lighting: actors are lit per vertex on the processor, once per
// render, from sources gathered once per actor: an ambient colour (set, or
// sampled from the lightmap of the floor under the actor), one directional
// light, the world's dynamic light slots and, when enabled, the world's
// "light" and "spotlight" entities. The result multiplies the material
// colour; "BN0" materials get the nearest light's direction as a colour for
// the driver's dot-product bump mapping instead.
//
// Working state lives in one module record (vePuppetLight_Module), filled by
// vePuppetLight_Setup and read by every vertex of that render: one puppet is
// lit at a time. The per-bone light cache is shared by all puppets and
// freed with the last of them.
#include "Base/Math.h"

#include <cstdint>

struct vePose;
struct vePuppet;
struct veWorld;

constexpr int kPuppetMaxLights = 64;

// One light as seen from the lit point.
struct vePuppetLightEntry {
    veVec3 direction;   // toward the light; unit length once normalised
    veVec3 colour;      // scaled by the falloff once normalised
    float distance;     // squared until normalised, then the distance (at least 1)
    float radius;
    veVec3 position;
};

struct vePuppetLightList {
    int32_t count;
    vePuppetLightEntry entries[kPuppetMaxLights];
};

struct vePuppetLightModule {
    veVec3 ambient;
    int32_t directional;
    veVec3 direction;
    veVec3 colour;
    int32_t perBone;
    veVec3 material;          // the current material colour, 0-255
    vePuppetLightList world;
    vePuppetLightList dynamic;
    vePuppetLightList* boneCache;  // one list per joint
    int32_t boneCacheCount;
};
extern vePuppetLightModule vePuppetLight_Module;

// The world's dynamic lights that reach point, the nearest-light count of
// them first, nearest first; the count of all of them.
int vePuppet_GatherDynamicLights(veWorld* world, const veVec3* point, const vePuppet* puppet, vePuppetLightList* out);
// The ambient colour at point and the world's light entities reaching it.
int vePuppet_GatherWorldLights(const vePuppet* puppet, veWorld* world, veVec3* ambient, vePuppetLightList* out,
                               const veVec3* point);
// Fills the module state for one render of the puppet; 0 when the per-bone
// cache cannot grow (error entry with the given line's text).
int vePuppetLight_Setup(vePuppet* puppet, vePose* pose, veWorld* world);
// The colour (0-255) of a vertex with world normal n, bound to bone.
void vePuppet_ShadeVertex(int32_t bone, const veVec3* normal, float colour[3]);
// The position of the light a "BN0" material points its vertices at: the
// nearest first entry of the two lists; 0 when neither has one.
int vePuppetLight_NearestLight(veVec3* position);
// Orders the first min(count, nearest) entries nearest first and turns
// every entry's squared distance into a direction, a distance and a scaled
// colour; no entry is dropped.
void vePuppetLight_OrderAndNormalise(vePuppetLightList* list, int nearest);
void vePuppetLight_FreeCache(void);
