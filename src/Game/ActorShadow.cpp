/*
 * Gives an actor the shadow its kind asks for and turns the actor call's outcome into a result
 * that tells which sort of shadow failed.
 */
#include "Game/ActorShadow.h"

#include "Actor/Actor.h"

ActorShadowResult Game_ApplyActorShadow(veActor* actor, int32_t kind, veBitmap* shadowBitmap)
{
    switch (kind) {
    case ActorShadow_Dynamic:
        return veActor_SetDynamicShadow(actor, 1) ? ActorShadowResult_Done : ActorShadowResult_DynamicFailed;
    case ActorShadow_Circle:
    case ActorShadow_LargeCircle: {
        const float size = kind == ActorShadow_Circle ? kActorShadowCircleSize : kActorShadowLargeCircleSize;
        return veActor_SetShadow(1, size, shadowBitmap, actor) ? ActorShadowResult_Done
                                                               : ActorShadowResult_CircleFailed;
    }
    // Any other kind makes no call, so the actor's shadow state stays as it was.
    default:
        return ActorShadowResult_Done;
    }
}
