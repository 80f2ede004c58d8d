#pragma once
// The weapon view: the local player's current weapon drawn as its 3D model,
// in first person in front of the camera (with its idle and firing
// animations), in third person in the right hand of the player's character,
// with a muzzle flash and a flash light for the blaster and the Shredder.
// Only levels with a "VerArma" entity whose player start switches the view
// on show it. Client-side drawing, once per rendered frame, on the program's
// one thread; the only game-wide value it writes is the weapon position
// (PlayerMovement.viewPoint), where first-person shots start.
//
// The view reads the weapon records (Weapons[], Game/LevelWeapons.h), which
// the weapon adjustment mode changes live. The VerArma entity's fields by
// place: 0 animation time (float), 1-4 actors, 5-8 templates (the
// program's own), 9 shadow switch (int).
#include <cstdint>

#include "Base/Math.h"

struct Client;
struct veActor;
struct veActorTemplate;
struct veBitmap;
struct veLightSlot;
struct veWorld;

constexpr const char* kWeaponViewClass = "VerArma";
constexpr int kWeaponViewSlots = 4;
constexpr const char* kWeaponViewHandBone = "Bip01 R Hand";

struct WeaponViewState {
    int32_t present = 0;                  // the level has a VerArma entity
    veWorld* world = nullptr;
    veActor* actors[kWeaponViewSlots] = {};
    veActorTemplate* templates[kWeaponViewSlots] = {};
    int32_t shadowSwitch = 0;
    int32_t lightLevel = 0;               // the local character's appearance value
    int32_t shadowMode = 0;               // its second appearance value; 2: dynamic shadows
    veLightSlot* flashLight = nullptr;
    veBitmap* flashBitmaps[2] = {};       // slot 0, slot 3
    int32_t lightOn = 0;
    veFloat clock = 0;
    veFloat flashEnd = 0;
    veFloat lightEnd = 0;
    // The current animation.
    char animation[36] = {};
    veFloat animationSpeed = 0;
    veFloat animationTime = 0;
    int32_t animationSlot = -1;
    int32_t firing = 0;                   // the current one is the firing animation
    int32_t idleSlot = -1;                // the slot the idle animation was last chosen for
    veVec3 flashPoint{0, 0, 0};
    // What the frame follows, set by its caller before each frame: the
    // camera, the local player's actor and whether it fired this frame.
    veXform camera{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    veActor* playerActor = nullptr;
    int32_t fired = 0;
};
extern WeaponViewState WeaponViewVars;

// Loads the four weapon models; without a VerArma entity nothing and 1.
// 0 when a model cannot be added to the world; a missing file or a light,
// shadow or hint box that cannot be set is a critical error.
int VerArma_Load(veWorld* world);
// One frame: show the current slot's model (false hides all four).
int VerArma_Frame(veWorld* world, int show, int slot, veFloat dt);
// One frame of muzzle flash at the flash point, of the slot's bitmap.
void VerArma_MuzzleFlash(int slot, veWorld* world, veFloat size);
// Takes the models out of the world and frees them; 0 after the critical
// error of a model that cannot be taken out.
int VerArma_Free(veWorld* world);
// Drops the flash bitmaps from the world and gives the flash light back.
int VerArma_FreeTextures(veWorld* world);

// The client's render step of the weapon view and of the specific actors:
// the local player's camera, actor, weapon and shown state.
int VerArma_ClientFrame(Client* client, veFloat dt);
int SpecificActor_ClientFrame(Client* client, veFloat dt);
// The radar shows an item object by its object number, and the flag by its
// own icon: the icon value of an item object's actor index, with its flag
// mark written to flagMark; 0 and no flag for any other actor.
int ItemObject_Radar(int actorIndex, int* flagMark);

struct GameMgrLinks;
// The level load's readers and the level free's steps of the specific
// actors and the weapon view.
void Rules_SetLevelLinks(GameMgrLinks* links);
