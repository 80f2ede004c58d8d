// The actor's hooks for the world render and its bone lights.
#include "Actor/Actor.h"

#include "Actor/ActorInternal.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "World/Light.h"
#include "World/Render.h"

namespace {
const char* const kModule = "Actor\\actor";
// Added to the bone's y, so the light sits above the bone.
constexpr float kBoneLightRise = 50.0f;
} // namespace

int veActor_Render(const veRenderView* view, veActor* actor)
{
    if (!actor || !actor->puppet) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veExtBox box;
    int32_t set = 0;
    veActor_GetHintBox(&box, actor, &set);
    // Without a hint box the puppet gets null rather than the zero box that veActor_GetHintBox
    // moved to its bone.
    if (!vePuppet_Render(set ? &box : nullptr, actor->puppet, actor->pose, view)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

int veActor_RenderMirrored(veActor* actor, const veRenderView* view)
{
    if (!actor || !actor->puppet) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veExtBox bones;
    // The box itself is not used; the call checks that at least one bone has a box, and the render
    // fails otherwise.
    if (!veActor_GetBonesBox(actor, &bones)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // An invisible actor counts as drawn. This comes after the box check, so a body without bone
    // boxes fails even at alpha 0.
    if (actor->puppet->alpha == 0.0f)
        return 1;
    if (!vePuppet_RenderMirrored(actor->puppet, actor->pose, view)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

int veActor_RenderShadow(veActor* actor, const veRenderView* view, const veRenderShadowLight* light)
{
    if (!actor || !actor->puppet || !vePuppet_RenderShadow(actor->pose, actor->puppet, view, light)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

veLightSlot* veActor_AddBoneLight(const char* boneName, veActor* actor, veWorld* world, float r, float g, float b,
                                  int radius)
{
    veVec3 at;
    if (!actor || !world || !veActor_GetBonePosition(&at, actor, boneName))
        return nullptr;
    // The actor keeps as many lights as the world has free slots for.
    if (actor->boneLightCount >= actor->boneLightCapacity) {
        // Capacity goes 8, 16, 32 and so on. The list grows before a slot is taken, so a failed
        // allocation cannot leave a slot that nobody gives back.
        const int32_t grown = actor->boneLightCapacity ? actor->boneLightCapacity * 2 : 8;
        void* bigger = veHeap_Realloc(actor->boneLights, sizeof(veActorBoneLight) * static_cast<size_t>(grown));
        if (!bigger) {
            VE_ERROR(kModule, nullptr);
            return nullptr;
        }
        actor->boneLights = static_cast<veActorBoneLight*>(bigger);
        actor->boneLightCapacity = grown;
    }
    veLightSlot* slot = veLight_NewDynamic(world);
    if (!slot)
        return nullptr;
    const float colour[4] = {r, g, b, 255.0f};
    // The position is taken from the pose at this call; nothing here moves the light when the bone
    // moves later.
    const float position[3] = {at.x, at.y + kBoneLightRise, at.z};
    veLight_Configure(colour, position, slot, static_cast<float>(radius), 0);
    // The world is kept beside the slot because veLight_Dispose needs it and one actor may have
    // lights in several worlds.
    actor->boneLights[actor->boneLightCount++] = veActorBoneLight{world, slot};
    return slot;
}

void veActor_ReleaseBoneLights(veActor* actor, veWorld* world)
{
    // Packs the kept entries to the front in place; kept never passes i, so no unread entry is
    // overwritten. Releasing world A from A, B, A moves B to entry 0 and leaves a count of 1.
    int32_t kept = 0;
    for (int32_t i = 0; i < actor->boneLightCount; ++i) {
        veActorBoneLight& l = actor->boneLights[i];
        if (world && l.world != world) {
            actor->boneLights[kept++] = l;
            continue;
        }
        veLight_Dispose(l.light, l.world);
    }
    actor->boneLightCount = kept;
}
