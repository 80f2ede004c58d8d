// Puppet lighting: the module state, ordering and normalising light lists,
// and the colour of one vertex. Gathering the lights of a world is in
// PuppetLightGather.cpp.
#include "Actor/PuppetLight.h"

#include "Base/Heap.h"

#include <cmath>

// One shared record holds the light sources of the actor being drawn, and the functions here
// finish and read it. The light lists arrive with raw offsets and squared distances; the ordering
// pass turns them into directions and scaled colours, and only then can shading or the
// nearest-light query use them. Shading starts from the ambient colour, adds the sources that face
// the normal, and multiplies by the material last.
vePuppetLightModule vePuppetLight_Module{};

void vePuppetLight_OrderAndNormalise(vePuppetLightList* list, int nearest)
{
    // The count only orders: every light in reach still shades the actor,
    // and the nearest at the head is what "BN0" materials point at.
    const int32_t n = list->count;
    if (nearest > 0) {
        // A partial selection sort on squared distances: with nearest 2 and distances 9, 4, 1 the
        // head becomes 1, 4. Entries past the count keep no set order.
        for (int32_t i = 0; i < n && i < nearest; ++i)
            for (int32_t j = i + 1; j < n; ++j)
                if (list->entries[j].distance < list->entries[i].distance) {
                    const vePuppetLightEntry t = list->entries[i];
                    list->entries[i] = list->entries[j];
                    list->entries[j] = t;
                }
    }
    for (int32_t i = 0; i < n; ++i) {
        vePuppetLightEntry& e = list->entries[i];
        float d = std::sqrt(e.distance);
        // Also keeps a light at the point itself from dividing by zero.
        if (!(d >= 1.0f))
            d = 1.0f;
        e.direction = veVec3{e.direction.x / d, e.direction.y / d, e.direction.z / d};
        // At distance 50 in a radius of 200 the factor is 0.75 / 255, so a colour of 255 becomes
        // 0.75, a multiplier for the 0-255 material.
        const float falloff = e.radius > d ? (1.0f - d / e.radius) / 255.0f : 0.0f;
        e.colour = veVec3{e.colour.x * falloff, e.colour.y * falloff, e.colour.z * falloff};
        e.distance = d;
    }
}

namespace {
void AddLights(const vePuppetLightEntry* entries, int32_t count, const veVec3& n, veVec3& c)
{
    for (int32_t i = 0; i < count; ++i) {
        const vePuppetLightEntry& e = entries[i];
        const float f = n.x * e.direction.x + n.y * e.direction.y + n.z * e.direction.z;
        if (f > 0.0f) {
            c.x += e.colour.x * f;
            c.y += e.colour.y * f;
            c.z += e.colour.z * f;
        }
    }
}

float Clamp255(float v)
{
    return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
}
} // namespace

void vePuppet_ShadeVertex(int32_t bone, const veVec3* normal, float colour[3])
{
    const vePuppetLightModule& m = vePuppetLight_Module;
    const veVec3& n = *normal;
    veVec3 c = m.ambient;
    if (m.directional) {
        const float f = n.x * m.direction.x + n.y * m.direction.y + n.z * m.direction.z;
        if (f > 0.0f) {
            c.x += m.colour.x * f;
            c.y += m.colour.y * f;
            c.z += m.colour.z * f;
        }
    }
    if (m.perBone && m.boneCache && bone >= 0 && bone < m.boneCacheCount)
        AddLights(m.boneCache[bone].entries, m.boneCache[bone].count, n, c);
    else if (!m.perBone)
        AddLights(m.dynamic.entries, m.dynamic.count, n, c);
    AddLights(m.world.entries, m.world.count, n, c);
    colour[0] = Clamp255(m.material.x * c.x);
    colour[1] = Clamp255(m.material.y * c.y);
    colour[2] = Clamp255(m.material.z * c.z);
}

int vePuppetLight_NearestLight(veVec3* position)
{
    const vePuppetLightModule& m = vePuppetLight_Module;
    const bool dynamic = m.dynamic.count > 0;
    const bool world = m.world.count > 0;
    if (!dynamic && !world)
        return 0;
    // Both heads hold clamped distances by now; a tie goes to the world list.
    if (world && (!dynamic || m.world.entries[0].distance <= m.dynamic.entries[0].distance))
        *position = m.world.entries[0].position;
    else
        *position = m.dynamic.entries[0].position;
    return 1;
}

void vePuppetLight_FreeCache(void)
{
    veHeap_Free(vePuppetLight_Module.boneCache);
    vePuppetLight_Module.boneCache = nullptr;
    // Reset together with the pointer, or GrowBoneCache would take the freed room as still there.
    vePuppetLight_Module.boneCacheCount = 0;
}
