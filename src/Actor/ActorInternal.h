#pragma once
// What the actor sources share and nothing else calls.
struct veActor;
struct veWorld;

// Gives back the dynamic lights the actor took (veActor_AddBoneLight): all
// of them, or with a world only those of that world.
void veActor_ReleaseBoneLights(veActor* actor, veWorld* world);
