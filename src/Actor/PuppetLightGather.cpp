// Puppet lighting: gathering the sources of one render. The world's dynamic
// light slots, the floor's lightmap under the actor and the world's "light"
// and "spotlight" entities, once per actor (or once per joint with per-bone
// lights), never per vertex.
#include "Actor/PuppetLight.h"

#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Actor/XFArray.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/Collision.h"
#include "World/Entities.h"
#include "World/Light.h"
#include "World/Surface.h"
#include "World/World.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {
// Collects the light sources for one puppet render and leaves them ready for shading. Setup copies
// the puppet's own directional light into the shared module, gathers the dynamic slots for the
// lighting bone or for every joint, and then gathers the ambient colour and world entities at the
// lighting bone. Both gatherers start by emptying their list, keep lights whose radius holds the
// point, test cones and append raw offsets; the ordering pass at their end makes those entries
// usable. The joint cache must have grown before any joint's list is written.
const char* const kModule = "Actor\\puppet";

constexpr float kFloorDepth = 30000.0f;
constexpr float kFloorSlack = 20.0f;
constexpr float kFloorAmbientCap = 0.3f;
constexpr float kPi = 3.14159265358979f;

veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const veVec3& a, const veVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cosine of the angle between a unit axis and an offset; 1 for a zero
// offset, which lies at the light itself.
float ConeCosine(const veVec3& axis, veVec3 offset)
{
    const float len = veVec3_Normalize(&offset);
    return len > 0.0f ? Dot(axis, offset) : 1.0f;
}

void Add(vePuppetLightList* out, const veVec3& d, const veVec3& colour, float radius, const veVec3& position)
{
    if (out->count >= kPuppetMaxLights)
        return;
    // The direction is still an offset and the distance still squared here;
    // vePuppetLight_OrderAndNormalise finishes both, so it must run once after the last Add.
    out->entries[out->count++] = vePuppetLightEntry{d, colour, Dot(d, d), radius, position};
}

// ---- Entity fields ----
// "light" and "spotlight" keep their fields at fixed offsets of their data
// blocks; a level whose class declares something else there is not read.

// The declared field covering offset, with the byte offset within it.
const veEntityField* FieldAt(const veFieldType* cls, int32_t offset, int32_t* within)
{
    // For a 12-byte field at offset 24, offset 28 finds that field with within 4.
    for (const veEntityField* f = cls->fields; f; f = f->next)
        if (offset >= f->offset && offset < f->offset + f->type->size) {
            *within = offset - f->offset;
            return f;
        }
    return nullptr;
}

bool IntAt(const veLevelEntity* e, int32_t offset, int32_t* out)
{
    const veFieldType* cls = veEntity_GetClass(e);
    const uint8_t* data = veEntity_GetData(e);
    int32_t within = 0;
    const veEntityField* f = cls && data ? FieldAt(cls, offset, &within) : nullptr;
    // An int counts only when its field starts exactly at offset, so a read never takes the middle
    // of a larger field.
    if (!f || within != 0 || f->type->id != veField_Int)
        return false;
    std::memcpy(out, data + offset, sizeof(*out));
    return true;
}

bool FloatsAt(const veLevelEntity* e, int32_t offset, int count, float* out)
{
    const veFieldType* cls = veEntity_GetClass(e);
    const uint8_t* data = veEntity_GetData(e);
    if (!cls || !data)
        return false;
    // Checked float by float, so three floats may come from one point or colour field or from
    // three separate ones. On failure out may already hold the first values.
    for (int i = 0; i < count; ++i) {
        int32_t within = 0;
        const veEntityField* f = FieldAt(cls, offset + 4 * i, &within);
        const int32_t id = f ? f->type->id : -1;
        if (!f || within % 4 != 0 || (id != veField_Float && id != veField_Point && id != veField_Color))
            return false;
        std::memcpy(&out[i], data + offset + 4 * i, sizeof(float));
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

struct EntityLight {
    int32_t radius;
    veVec3 colour;
    veVec3 origin;
    veVec3 angles;
    // Full opening angle in degrees; the cone test halves it.
    int32_t cone;
};

bool ReadLight(const veLevelEntity* e, bool spot, EntityLight* out)
{
    // A spotlight's fields sit 4 bytes further on than a light's, with the angles and cone after
    // them.
    if (!spot)
        return IntAt(e, 0, &out->radius) && FloatsAt(e, 4, 3, &out->colour.x) && FloatsAt(e, 24, 3, &out->origin.x);
    return IntAt(e, 4, &out->radius) && FloatsAt(e, 8, 3, &out->colour.x) && FloatsAt(e, 28, 3, &out->origin.x) &&
           FloatsAt(e, 40, 3, &out->angles.x) && IntAt(e, 52, &out->cone);
}

bool Blocked(veWorld* world, const veVec3& from, const veVec3& to)
{
    return veCollision_RayHitsModels(world, &from, &to, nullptr, nullptr, nullptr) != 0;
}

// The lightmap under the actor, or the puppet's own ambient.
veVec3 FloorAmbient(const vePuppet* p, veWorld* world, const veVec3& at)
{
    if (!p->floorAmbient || !veWorld_HasSurfaces(world))
        return p->ambient;
    // A ray of no length hits only when the point is already inside a model, where a drop to the
    // floor would mean nothing.
    if (veCollision_RayHitsModels(world, &at, &at, nullptr, nullptr, nullptr))
        return p->ambient;
    const veVec3 below{at.x, at.y - kFloorDepth, at.z};
    veVec3 hit;
    int32_t node = -1;
    if (!veCollision_RayHitsModels(world, &at, &below, &hit, nullptr, &node))
        return p->ambient;
    int32_t count = 0;
    veSurface* faces = veWorld_GetNodeSurfaces(world, node, &count);
    if (!faces)
        return p->ambient;
    // The node's first face decides for all of them: with no lightmap there the floor counts as
    // black, not as the puppet's ambient.
    if (!(faces[0].flags & veSurface_Lightmapped))
        return veVec3{0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        veSurface* s = &faces[i];
        if (!veSurface_BoxTouchesCube(s, &hit, kFloorSlack))
            continue;
        float colour[3];
        if (veLight_SampleLightmap(s, &hit, colour)) {
            // A sample of 51 gives 0.2 and is kept; one of 255 gives 1.0 and is cut to 0.3.
            auto cap = [](float c) { const float v = c / 255.0f; return v > kFloorAmbientCap ? kFloorAmbientCap : v; };
            return veVec3{cap(colour[0]), cap(colour[1]), cap(colour[2])};
        }
    }
    return p->ambient;
}

int GrowBoneCache(int32_t joints)
{
    vePuppetLightModule& m = vePuppetLight_Module;
    // The cache only grows: a puppet with fewer joints uses the front of it.
    if (joints <= m.boneCacheCount)
        return 1;
    vePuppetLightList* grown = static_cast<vePuppetLightList*>(
        veHeap_Realloc(m.boneCache, sizeof(vePuppetLightList) * static_cast<size_t>(joints)));
    // The module is untouched on failure: pointer and count change together or not at all.
    if (!grown)
        return 0;
    m.boneCache = grown;
    m.boneCacheCount = joints;
    return 1;
}
} // namespace

int vePuppet_GatherDynamicLights(veWorld* world, const veVec3* point, const vePuppet* puppet, vePuppetLightList* out)
{
    out->count = 0;
    const veLightState* lights = veWorld_GetLightState(world);
    if (!lights)
        return 0;
    for (const veLightSlot& slot : lights->slots) {
        if (!slot.active)
            continue;
        // Points from the lit point to the light, the sense shading needs for its dot product with
        // the normal.
        const veVec3 d = Sub(slot.position, *point);
        // Squares are compared to spare a root; a light exactly at its radius is out, where its
        // falloff would be zero anyway.
        if (!(Dot(d, d) < slot.radius * slot.radius))
            continue;
        // The cone holds a direction, so the offset is normalised first.
        if (slot.spot && slot.spotCosine > ConeCosine(slot.spotDirection, Sub(*point, slot.position)))
            continue;
        Add(out, d, veVec3{slot.r, slot.g, slot.b}, slot.radius, slot.position);
    }
    vePuppetLight_OrderAndNormalise(out, puppet->nearestLights);
    return out->count;
}

int vePuppet_GatherWorldLights(const vePuppet* puppet, veWorld* world, veVec3* ambient, vePuppetLightList* out,
                               const veVec3* point)
{
    out->count = 0;
    *ambient = FloorAmbient(puppet, world, *point);
    // The ambient colour is set before this return, so a puppet without world lights still gets
    // it.
    if (!puppet->worldLights || !world)
        return 0;
    for (bool spot : {false, true}) {
        veEntityGroup* set = veWorld_FindEntitySet(world, spot ? "spotlight" : "light");
        for (veLevelEntity* e = veEntity_NextInSet(set, nullptr); e && out->count < kPuppetMaxLights;
             e = veEntity_NextInSet(set, e)) {
            EntityLight l{};
            if (!ReadLight(e, spot, &l))
                continue;
            const veVec3 d = Sub(l.origin, *point);
            const float r = static_cast<float>(l.radius);
            // Reach is tested first, so the ray is cast only for lights near enough to matter.
            if (!(Dot(d, d) < r * r) || (puppet->lineOfSight && Blocked(world, *point, l.origin)))
                continue;
            if (spot) {
                const float k = kPi / 180.0f;
                const veVec3 radians{l.angles.x * k, l.angles.y * k, l.angles.z * k};
                veXform rotation;
                veXform_SetEulerAngles(&rotation, &radians);
                // The light shines along the rotated X axis, the first column of the matrix.
                const veVec3 axis{rotation.AX, rotation.BX, rotation.CX};
                const veVec3 toPoint{-d.x, -d.y, -d.z};
                // The cone is a full angle: 90 degrees gives the cosine of 45, about 0.707, and a
                // point further off the axis is dropped.
                if (ConeCosine(axis, toPoint) < std::cos(static_cast<float>(l.cone) * kPi / 360.0f))
                    continue;
            }
            Add(out, d, l.colour, r, l.origin);
        }
    }
    vePuppetLight_OrderAndNormalise(out, puppet->nearestLights);
    return out->count;
}

int vePuppetLight_Setup(vePuppet* p, vePose* pose, veWorld* world)
{
    vePuppetLightModule& m = vePuppetLight_Module;
    m.directional = p->directional;
    m.direction = p->lightDirection;
    m.colour = p->lightColour;
    // Without a nearest-light count no dynamic light reaches the actor; the
    // per-bone cache then holds another actor's lights and must not shade it.
    m.perBone = p->perBoneLights && p->nearestLights >= 1;
    // Emptied up front, since neither the per-bone path nor a puppet without a nearest-light count
    // fills it, and the last actor's lights would remain.
    m.dynamic.count = 0;
    veXform at;
    vePose_GetJointTransform(p->lightingBone, &at, pose);
    const veVec3 point{at.TX, at.TY, at.TZ};
    if (p->nearestLights >= 1) {
        if (m.perBone) {
            if (!GrowBoneCache(pose->jointCount)) {
                VE_ERROR(kModule, " Failed to allocate space for bone lighting info cache");
                return 0;
            }
            const veXFArray* joints = vePose_GetWorldTransforms(pose);
            for (int32_t j = 0; j < pose->jointCount; ++j) {
                const veXform& x = joints->transforms[j];
                const veVec3 q{x.TX, x.TY, x.TZ};
                vePuppet_GatherDynamicLights(world, &q, p, &m.boneCache[j]);
            }
        } else {
            vePuppet_GatherDynamicLights(world, &point, p, &m.dynamic);
        }
    }
    // World lights are gathered once at the lighting bone even with per-bone lights, as every
    // vertex adds them from the one list.
    vePuppet_GatherWorldLights(p, world, &m.ambient, &m.world, &point);
    p->ambientUsed = m.ambient;
    return 1;
}
