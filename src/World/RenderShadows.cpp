// The shadow pass: the nearest lights in view, and each actor's shadow for
// each of them through the actor renderer.
#include "Base/Error.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "World/Entities.h"
#include "World/Light.h"
#include "World/RenderInternal.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

const char* const kModule = "World\\World";

constexpr float kDefaultFar = 1000.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kMinCone = 1.0f;
constexpr float kMaxCone = 179.0f;
constexpr int kSidePlanes = 4;
constexpr int kNearPlane = 4;

// Where the shadow pass reads "light" and "spotlight" entities.
struct EntityLayout {
    const char* className;
    // ReadEntity turns away a class whose data block is smaller than this, which keeps the offsets
    // below inside the block: the spotlight's cone at 52 takes four bytes and ends at 56.
    int32_t dataSize;
    int32_t radius;
    int32_t position;
    int32_t angles;   // -1: none
    int32_t cone;
};
constexpr EntityLayout kLight{"light", 36, 0, 24, -1, -1};
constexpr EntityLayout kSpotlight{"spotlight", 56, 4, 28, 40, 52};

struct Candidate {
    veRenderShadowLight light;
    float distanceSquared;
};

// The number at a byte offset of a data block, by the field the class
// declares there: an int, a float, or one component of a point or colour.
bool NumberAt(const veFieldType* cls, const uint8_t* data, int32_t offset, float* out)
{
    // Fields are matched by offset and type, so a radius may be declared as an int or a float. A
    // point at 24 answers for 24, 28 and 32, but not for 26. A float that is infinite or not a
    // number counts as a failure, though out has been written by then.
    for (const veEntityField* f = cls->fields; f; f = f->next) {
        const int32_t id = f->type->id;
        if (id == veField_Int && f->offset == offset) {
            int32_t v;
            std::memcpy(&v, data + offset, sizeof(v));
            *out = static_cast<float>(v);
            return true;
        }
        const bool triple = id == veField_Point || id == veField_Color;
        if ((id == veField_Float && f->offset == offset) ||
            (triple && offset >= f->offset && offset < f->offset + 12 && (offset - f->offset) % 4 == 0)) {
            std::memcpy(out, data + offset, sizeof(float));
            return std::isfinite(*out);
        }
    }
    return false;
}

// Each component is looked up by itself, so three floats in a row serve as well as one point. On
// failure out may be partly written.
bool PointAt(const veFieldType* cls, const uint8_t* data, int32_t offset, veVec3* out)
{
    return NumberAt(cls, data, offset, &out->x) && NumberAt(cls, data, offset + 4, &out->y) &&
           NumberAt(cls, data, offset + 8, &out->z);
}

bool ReadEntity(const veLevelEntity* e, const EntityLayout& layout, veRenderShadowLight* out)
{
    const veFieldType* cls = veEntity_GetClass(e);
    const uint8_t* data = veEntity_GetData(e);
    if (!cls || !data || cls->dataSize < layout.dataSize)
        return false;
    *out = veRenderShadowLight{};
    if (!NumberAt(cls, data, layout.radius, &out->radius) || !(out->radius > 0) ||
        !PointAt(cls, data, layout.position, &out->position))
        return false;
    if (layout.angles < 0)
        return true;
    veVec3 angles;
    float cone = 0;
    if (!PointAt(cls, data, layout.angles, &angles) || !NumberAt(cls, data, layout.cone, &cone) || cone < kMinCone ||
        cone > kMaxCone)
        return false;
    const float k = kPi / 180.0f;
    const veVec3 radians{angles.x * k, angles.y * k, angles.z * k};
    veXform rotation;
    veXform_SetEulerAngles(&rotation, &radians);
    out->type = veShadowLight_Spot;
    out->spotDirection = veVec3{rotation.AX, rotation.BX, rotation.CX};
    // The cutoff is the cosine of half the cone: 90 degrees gives cos 45, about 0.707. The limits
    // of 1 and 179 degrees keep the half angle below 90 and the cosine above zero.
    out->spotCutoff = std::cos(cone * 0.5f * k);
    return true;
}

// Filters lights one at a time and holds at most max of the nearest that pass. kept is in no order
// of distance, and max must not exceed its size.
struct Gather {
    const veWorld* world;
    const veCamera* camera;
    veClipPlane planes[6];
    int planeCount;
    veVec3 eye;
    Candidate kept[kRenderMaxShadowLights];
    int count;
    int max;

    void Consider(veRenderShadowLight light)
    {
        const int32_t leaf = veWorld_LeafAtPoint(world, &light.position);
        // Lights outside the leaves are dropped, and while visibility is active so are those whose
        // leaf does not carry the current frame's stamp.
        if (leaf < 0 || (world->visActive && world->bsp->leafInfos[leaf].visFrame != world->visFrame))
            return;
        veVec3 view;
        veXform_TransformPoint(&camera->worldToCamera, &light.position, &view);
        // The planes are tested in camera space, hence the transform. A light goes only when its
        // whole sphere lies behind a plane: with radius 100, a distance of -120 drops it and -80
        // keeps it.
        for (int i = 0; i < planeCount; ++i) {
            const veClipPlane& p = planes[i];
            if (p.normal.x * view.x + p.normal.y * view.y + p.normal.z * view.z - p.distance < -light.radius)
                return;
        }
        const veClipPlane& nearPlane = planes[kNearPlane];
        const float beforeNear = nearPlane.normal.x * view.x + nearPlane.normal.y * view.y +
                                 nearPlane.normal.z * view.z - nearPlane.distance;
        // 1 only when the sphere lies wholly in front of the near plane: radius 100 gives 1 at
        // distance 150 and 0 at 60.
        light.noNearCaps = beforeNear < light.radius ? 0 : 1;
        const float dx = light.position.x - eye.x, dy = light.position.y - eye.y, dz = light.position.z - eye.z;
        const Candidate c{light, dx * dx + dy * dy + dz * dz};
        if (count < max) {
            kept[count++] = c;
            return;
        }
        // A nearer light takes the place of the farthest one kept.
        int farthest = 0;
        for (int i = 1; i < count; ++i)
            if (kept[i].distanceSquared > kept[farthest].distanceSquared)
                farthest = i;
        // On a tie the light kept earlier stays. With max at 0, kept[0] still holds its zeroed
        // distance, which no light can beat, so nothing is stored.
        if (kept[farthest].distanceSquared > c.distanceSquared)
            kept[farthest] = c;
    }
};

} // namespace

// Returns 1 even when no light is kept or a single actor fails; 0 means bad arguments, or that the
// driver refused to begin or end the pass.
int veWorld_RenderShadows(veEngine* engine, veWorld* world, const veCamera* camera, const veClipPlanes* planes)
{
    if (!engine || !world || !camera || !planes || !engine->driver || !world->bsp || planes->count <= kNearPlane) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    Gather g{};
    g.world = world;
    g.camera = camera;
    g.max = engine->shadowLightCount < kRenderMaxShadowLights ? engine->shadowLightCount : kRenderMaxShadowLights;
    for (int i = 0; i <= kNearPlane; ++i)
        g.planes[i] = planes->planes[i];
    g.planeCount = kSidePlanes + 1;
    if (planes->count > kNearPlane + 1)
        g.planes[g.planeCount++] = planes->planes[kNearPlane + 1];
    else
        g.planes[g.planeCount++] = veClipPlane{{0, 0, 1}, -(kDefaultFar / camera->zScale), kClipPlaneGeneral};
    veCamera_GetEyePosition(camera, &g.eye);

    // Active slots and level entities go through the same Consider, so they compete for the same
    // places by distance alone.
    if (world->lightState)
        for (const veLightSlot& slot : world->lightState->slots) {
            if (!slot.active)
                continue;
            veRenderShadowLight light{};
            light.position = slot.position;
            light.radius = slot.radius;
            if (slot.spot) {
                light.type = veShadowLight_Spot;
                light.spotDirection = slot.spotDirection;
                light.spotCutoff = slot.spotCosine;
            }
            g.Consider(light);
        }
    for (const EntityLayout* layout : {&kLight, &kSpotlight}) {
        veEntityGroup* set = veWorld_FindEntitySet(world, layout->className);
        for (veLevelEntity* e = veEntity_NextInSet(set, nullptr); e; e = veEntity_NextInSet(set, e)) {
            veRenderShadowLight light;
            if (ReadEntity(e, *layout, &light))
                g.Consider(light);
        }
    }

    DriverInterface* d = engine->driver;
    if (!d->BeginShadows()) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const veActorEntries* a = &world->modules.actor;
    const veRenderView view{engine, world, camera, planes};
    for (int i = 0; i < g.count; ++i) {
        d->ShadowLight = g.kept[i].light.noNearCaps;
        for (int k = 0; a->RenderShadow && k < world->actorCount; ++k) {
            const veWorldActor& entry = world->actors[k];
            if (!(entry.renderFlags & (veRender_MainView | veRender_Always)))
                continue;
            if (!a->RenderShadow(entry.actor, &view, &g.kept[i].light))
                VE_ERROR(kModule, nullptr);
        }
        // Runs once per kept light, after its actors and before ShadowLight changes for the next,
        // even if no actor drew.
        d->ShadeShadows(engine->shadowR, engine->shadowG, engine->shadowB, engine->shadowAlpha);
    }
    if (!d->EndShadows()) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}
