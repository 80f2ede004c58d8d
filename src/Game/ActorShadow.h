#pragma once
// The shadow kinds a level gives its actors, shared by the client's
// element actors (kind from the actor row's second appearance value) and
// the specific actors (their entity's shadow type): 1 a circular shadow of
// size 70 and 8 one of size 71, both drawn with the level's shadow bitmap,
// 2 the engine's dynamic shadow; any other kind casts none. Callers test
// the level's shadow switch first and report a failure with their own text.
#include <cstdint>

struct veActor;
struct veBitmap;

enum : int32_t {
    ActorShadow_None = 0,
    ActorShadow_Circle = 1,
    ActorShadow_Dynamic = 2,
    ActorShadow_LargeCircle = 8,
};

constexpr float kActorShadowCircleSize = 70.0f;
constexpr float kActorShadowLargeCircleSize = 71.0f;

enum ActorShadowResult : int {
    ActorShadowResult_Done = 0,          // the shadow is set, or the kind casts none
    ActorShadowResult_CircleFailed,      // the actor has no drawable form for a circular shadow
    ActorShadowResult_DynamicFailed,     // nor for a dynamic one
};

// Gives the actor the shadow of a kind. The bitmap's reference is raised
// for a circular shadow (the actor releases a previous one).
ActorShadowResult Game_ApplyActorShadow(veActor* actor, int32_t kind, veBitmap* shadowBitmap);
