/*
 * Shows the current weapon's model, in front of the camera in first person or hung on the player's
 * hand bone in third person, with its animation and muzzle flash. Loading puts the slots' models
 * into the world at scale 0; the frame call then hides the others, scales up the current one,
 * places it and runs the flash. All steps share WeaponViewVars, whose camera, player actor and
 * shot flag must be up to date before the frame call. Models and textures are freed by separate
 * calls, both of which need the world they were loaded into.
 */
#include "Rules/WeaponView.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "Actor/Pose.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Game/ClientCamera.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "Rules/Damage.h"
#include "Rules/SpecificActor.h"
#include "World/Light.h"
#include "World/UserPoly.h"
#include "World/World.h"

WeaponViewState WeaponViewVars;

namespace {
constexpr veFloat kDegreesToRadians = 3.14159265f / 180.0f;
constexpr int32_t kFirstPersonFlags = 1;
constexpr int32_t kThirdPersonFlags = 3;
constexpr veFloat kHintHalf = 10.0f;
constexpr int kNearestLights = 3;
constexpr int kLightingMode = 3;
constexpr veFloat kAmbient = 255.0f;
constexpr veFloat kForwardAdjust = 9.0f, kUpAdjust = -9.0f, kLeftAdjust = -4.0f;
constexpr veFloat kFallbackScale = 0.15f;
constexpr veFloat kFallbackTurn = 0.0872665f;
constexpr veFloat kFiringStart = 0.13f;
constexpr veFloat kFiringEnd = 0.12f;
constexpr veFloat kFlashTime = 0.09f;
constexpr veFloat kFlashLightTime = 0.05f;
constexpr veFloat kFlashRadius = 520.0f;
constexpr veFloat kFlashAlpha = 150.0f;
constexpr int kShadowSwitchPlace = 9;

bool FlashSlot(int slot) { return slot == 0 || slot == 3; }
int FlashIndex(int slot) { return slot == 3 ? 1 : 0; }

bool Paused() { return PlayerCtl.paused || GameVars.ClientPaused; }

// A hidden model stays in the world at scale 0, so showing it again only takes a new scale.
void Hide(veActor* actor)
{
    if (actor)
        veActor_SetScale(actor, 0, 0, 0);
}

// The model's own turn: about X, Z and Y by the orientation (degrees),
// each applied after the one before.
veXform Orientation(const veVec3& degrees)
{
    veXform x;
    veXform_SetIdentity(&x);
    veXform_RotateX(&x, degrees.x * kDegreesToRadians);
    veXform_RotateZ(&x, degrees.z * kDegreesToRadians);
    veXform_RotateY(&x, degrees.y * kDegreesToRadians);
    return x;
}

veVec3 Column(const veXform& x, int i)
{
    veVec3 c;
    veXform_GetColumn(&x, i, &c);
    return c;
}

// A point moved from the camera along its forward, up and left axes (the
// engine's columns 2, 1 and 0).
veVec3 AlongCamera(const veXform& camera, const veVec3& offsets)
{
    const veVec3 forward = Column(camera, 2), up = Column(camera, 1), left = Column(camera, 0);
    return veVec3{camera.TX + forward.x * offsets.x + up.x * offsets.y + left.x * offsets.z,
                  camera.TY + forward.y * offsets.x + up.y * offsets.y + left.y * offsets.z,
                  camera.TZ + forward.z * offsets.x + up.z * offsets.y + left.z * offsets.z};
}

// The same along the model's own axes from its root.
veVec3 AlongModel(const veXform& model, const veVec3& offsets)
{
    veVec3 moved;
    veXform_TransformPoint(&model, &offsets, &moved);
    return moved;
}

// Compares poses, so a model still hung on another player actor counts as not attached and gets
// moved over.
bool AttachedTo(veActor* actor, veActor* parent)
{
    const vePose* pose = veActor_GetPose(actor);
    return parent && pose && pose->parent == veActor_GetPose(parent);
}

void Detach(veActor* actor)
{
    if (actor && veActor_GetPose(actor) && veActor_GetPose(actor)->parent)
        veActor_Detach(actor);
}

// Gives 0 only when the world refuses the actor, which makes VerArma_Load stop. A model file that
// cannot be read gives 1, so the remaining slots still load.
int LoadModel(veWorld* world, int slot)
{
    WeaponViewState& v = WeaponViewVars;
    const char* path = Weapons[slot].weaponModel;
    if (!SpecificActor_ReadActor(path, &v.templates[slot], &v.actors[slot])) {
        Game_Error("[ERROR] No se ha podido abrir el fichero .ACT que representa el arma n\xFAmero %d: %s \n", slot + 1,
                   path);
        return 1;
    }
    veActor* a = v.actors[slot];
    if (!veWorld_AttachActor(a, world, kFirstPersonFlags, -1)) {
        veActor_Destroy(&v.actors[slot]);
        veActor_DestroyTemplate(&v.templates[slot]);
        return 0;
    }
    veVec3 direction{-0.3f, -0.3f, -0.3f};
    veVec3_Normalize(&direction);
    const veFloat level = static_cast<veFloat>(v.lightLevel);
    if (!veActor_SetLighting(&direction, a, 1, level, level, level, kAmbient, kAmbient, kAmbient, 1, kLightingMode, 0)) {
        Game_Error("[ERROR 1A] No se han podido aplicar las condiciones de luz para arma n\xFAmero %d.\n", slot + 1);
        return 1;
    }
    if (!veActor_SetWorldLighting(a, 1, kNearestLights)) {
        Game_Error("[ERROR 1B] No se han podido aplicar las condiciones de luz para arma n\xFAmero %d.\n", slot + 1);
        return 1;
    }
    if (v.shadowMode == 2 && !veActor_SetDynamicShadow(a, 1)) {
        Game_Error("[ERROR] No se ha podido aplicar la sombra din\xE1mica para arma n\xFAmero %d.\n", slot + 1);
        return 1;
    }
    // The role-playing view hides the weapon's box; a fixed camera, which
    // raises the same view flag, does not.
    if (!GameVars.CrosshairHiddenView || ClientCamera.fixedCamera != 0) {
        const veExtBox box{{-kHintHalf, -kHintHalf, -kHintHalf}, {kHintHalf, kHintHalf, kHintHalf}};
        if (!veActor_SetHintBox(a, &box)) {
            Game_Error("[ERROR] No se ha podido aplicar el 'HintBox' para arma n\xFAmero %d.\n", slot + 1);
            return 1;
        }
    }
    Hide(a);
    return 1;
}

void LoadFlash(veWorld* world, int slot)
{
    const WeaponConfig& w = Weapons[slot];
    veBitmap*& b = WeaponViewVars.flashBitmaps[FlashIndex(slot)];
    b = SpecificActor_LoadTexture(w.flashImage, w.flashAlpha[0] ? w.flashAlpha : nullptr);
    if (b && !veWorld_RegisterBitmap(b, world))
        veBitmap_Destroy(&b);
}

// The animation of the slot this frame: the firing one when the player
// fired, the idle one otherwise (once per slot).
void ChooseAnimation(int slot)
{
    WeaponViewState& v = WeaponViewVars;
    const WeaponConfig& w = Weapons[slot];
    // A shot restarts the firing animation even if it is already running. The time starts at 0.13,
    // just past kFiringEnd, so that a later time of 0.12 or less can serve as the sign that the
    // motion has wrapped round.
    if (v.fired) {
        veStr_Copy(v.animation, sizeof v.animation, w.fireAnimation);
        v.animationSpeed = w.fireAnimationSpeed;
        v.animationTime = kFiringStart;
        v.animationSlot = slot;
        v.firing = 1;
        return;
    }
    // An idle or firing animation already running for this slot is left alone by these two tests,
    // so its time goes on. A change of slot passes both and starts the new slot's idle animation
    // at 0, dropping any firing animation of the old slot.
    if (v.animation[0] && v.idleSlot == slot && v.animationSlot == slot)
        return;
    if (v.firing && v.animation[0] && v.animationSlot == slot)
        return;
    veStr_Copy(v.animation, sizeof v.animation, w.idleAnimation);
    v.animationSpeed = w.idleAnimationSpeed;
    v.animationTime = 0;
    v.animationSlot = slot;
    v.idleSlot = slot;
    v.firing = 0;
}

void Animate(veActor* actor, int slot, const veXform& root, veFloat dt)
{
    WeaponViewState& v = WeaponViewVars;
    ChooseAnimation(slot);
    veMotion* motion = v.animation[0] ? veActor_GetMotionByName(v.templates[slot], v.animation) : nullptr;
    // Without a motion the model still gets its root, so it keeps its place, unanimated.
    if (!motion) {
        veActor_ClearPose(&root, actor);
        return;
    }
    float start = 0, end = 0;
    veMotion_GetTimeExtents(motion, &start, &end);
    const veFloat length = end - start;
    veFloat t = 0;
    // The time loops within the motion: length 1, time 0.98 and a step of 0.05 give 0.03. An empty
    // motion or a non-finite time leaves 0.
    if (length > 0 && std::isfinite(length) && std::isfinite(v.animationTime))
        t = std::fmod(v.animationTime + v.animationSpeed * dt, length);
    // A negative speed can bring the remainder below 0: with length 2, -0.2 becomes 1.8.
    if (t < 0)
        t += length;
    v.animationTime = t;
    // The firing motion ends once its time has wrapped to 0.12 or less, like the 0.03 above.
    // Emptying the name and the idle slot makes ChooseAnimation start the idle animation in the
    // next frame; this frame still poses the firing motion. The frame of the shot itself is left
    // out, as its animation has only just started.
    if (v.firing && !v.fired && t <= kFiringEnd) {
        v.animationTime = start;
        v.animation[0] = '\0';
        v.idleSlot = -1;
        v.firing = 0;
    }
    veActor_SetPose(motion, actor, start + v.animationTime, &root);
}

// First person: the model in front of the camera, turned with it.
veXform FirstPersonPlace(int slot, bool fallback)
{
    const WeaponViewState& v = WeaponViewVars;
    const WeaponConfig& w = Weapons[slot];
    veXform own;
    if (fallback) {
        veXform_SetIdentity(&own);
        veXform_RotateY(&own, kFallbackTurn);
    } else {
        own = Orientation(w.orientation1);
        veXform_RotateY(&own, w.viewValue * kDegreesToRadians);
    }
    veXform turn = v.camera;
    // The camera's place is taken out so that the product holds only the two turns; the position
    // is worked out separately below.
    turn.TX = turn.TY = turn.TZ = 0;
    veXform placed;
    veXform_Multiply(&turn, &own, &placed);
    // A configured offset of (0, 0, 0) puts the model 9 forward of the camera, 9 below it and 4 to
    // its right, since the up and left adjustments are negative.
    const veVec3 offsets{w.weaponOffset1.x + kForwardAdjust, w.weaponOffset1.y + kUpAdjust,
                         w.weaponOffset1.z + kLeftAdjust};
    const veVec3 at = AlongCamera(v.camera, offsets);
    placed.TX = at.x;
    placed.TY = at.y;
    placed.TZ = at.z;
    return placed;
}

void ShowThirdPerson(veWorld* world, int slot)
{
    WeaponViewState& v = WeaponViewVars;
    const WeaponConfig& w = Weapons[slot];
    veActor* a = v.actors[slot];
    veActor_SetScale(a, w.scale3, w.scale3, w.scale3);
    veWorld_ChangeActorFlags(a, world, kThirdPersonFlags);
    if (!v.playerActor) {
        Hide(a);
        return;
    }
    veXform x = Orientation(w.orientation3);
    x.TX = w.weaponOffset3.x;
    x.TY = w.weaponOffset3.y;
    x.TZ = w.weaponOffset3.z;
    // The model is attached only when its parent has changed, not in each frame. If that fails it
    // is hidden, and the next frame tries again because it is still unattached.
    if (!AttachedTo(a, v.playerActor)) {
        Detach(a);
        if (!veActor_Attach(a, v.playerActor, kWeaponViewHandBone, &x))
            Hide(a);
    }
    veActor_ClearPose(&x, a);
}

void RunFlash(veWorld* world, int slot, bool shown, bool firstPerson, const veXform& model)
{
    WeaponViewState& v = WeaponViewVars;
    const WeaponConfig& w = Weapons[slot];
    // A flashEnd of 0 means that no flash is running, and only then does a shot start one; a shot
    // during a flash does not lengthen it. Started at clock 10.00, the flash ends at 10.09 and its
    // first-person light at 10.05.
    if (v.fired && v.flashEnd == 0) {
        v.flashEnd = v.clock + kFlashTime;
        v.lightEnd = v.clock + kFlashLightTime;
    }
    if (v.flashEnd == 0 || v.clock >= v.flashEnd || !shown)
        return;
    veFloat size = 0;
    if (firstPerson) {
        v.flashPoint = AlongModel(model, w.flashPosition1);
        // From 10.05 to 10.09 the first-person size stays 0, so the light is out while viewPoint
        // still follows the flash point. In third person the full size lasts until the flash ends.
        if (v.clock < v.lightEnd && !PlayerCtl.gameOver)
            size = w.flashSize1;
    } else {
        veXform root;
        if (!vePose_GetJointTransform(-1, &root, veActor_GetPose(v.actors[slot])))
            return;
        v.flashPoint = AlongModel(root, w.flashPosition3);
        size = w.flashSize3;
    }
    VerArma_MuzzleFlash(slot, world, size);
    PlayerMovement.viewPoint = v.flashPoint;
}
} // namespace

int VerArma_Load(veWorld* world)
{
    WeaponViewState& v = WeaponViewVars;
    // The old resources go first, while the state still holds their pointers and their world; the
    // reset below would lose them.
    VerArma_FreeTextures(v.world);
    VerArma_Free(v.world);
    v = WeaponViewState{};
    // A level without this class is not a failure: present stays unset, so VerArma_Frame does
    // nothing.
    if (!world || Cfg_Count(world, kWeaponViewClass) == 0)
        return 1;
    v.present = 1;
    v.world = world;
    const int character = Game_Imports.shell.online ? Game_Imports.shell.characterNumber : 1;
    // This has to come before the models load, since LoadModel lights and shadows them by these
    // values.
    if (const PlayerCharacter* row = Player_CharacterRow(Player_ActorIndexOfCharacter(character))) {
        v.lightLevel = Cfg_ClampInt(row->appearance, 0, 255);
        v.shadowMode = row->secondAppearance;
    }
    v.flashLight = veLight_NewDynamic(world);
    CfgEntity entity;
    Cfg_Open(&entity, world, Cfg_Next(world, kWeaponViewClass, nullptr));
    v.shadowSwitch = Cfg_Int(&entity, kShadowSwitchPlace, 0);
    for (int slot = 0; slot < kWeaponViewSlots; ++slot)
        if (!LoadModel(world, slot))
            return 0;
    LoadFlash(world, 0);
    LoadFlash(world, 3);
    if (GameLevelSettings.clearAlphaTable)
        for (veActor* a : v.actors)
            if (a)
                veActor_SetAlpha(a, 0);
    return 1;
}

int VerArma_Frame(veWorld* world, int show, int slot, veFloat dt)
{
    WeaponViewState& v = WeaponViewVars;
    if (!v.present || world != v.world)
        return 1;
    // A non-finite step would stay in the clock for good and upset the flash times.
    if (!std::isfinite(dt))
        dt = 0;
    // The last frame's light is put out first and VerArma_MuzzleFlash lights it again if needed,
    // so it goes out by itself when the flash stops asking for it.
    if (v.lightOn && v.flashLight) {
        const float none[4] = {0, 0, 0, 0};
        const float at[3] = {0, 0, 0};
        veLight_Configure(none, at, v.flashLight, 0, 0);
        v.lightOn = 0;
    }
    if (v.flashEnd != 0 && v.clock >= v.flashEnd)
        v.flashEnd = 0;
    const bool firstPerson = GameVars.FirstPersonView != 0;
    const bool known = slot >= 0 && slot < kWeaponViewSlots;
    // A pause hides the weapon in first person only. An unknown slot shows the model of slot 0 in
    // first person, at the fallback scale and turn, and nothing in third person.
    const bool shown = show && Rules.weaponView && !(firstPerson && Paused()) && (known || firstPerson);
    const int current = known ? slot : 0;
    for (int s = 0; s < kWeaponViewSlots; ++s)
        if (s != current || !shown || !v.actors[s]) {
            Hide(v.actors[s]);
            if (!firstPerson || !shown)
                Detach(v.actors[s]);
        }
    // The clock runs on even when no weapon is shown, so a flash already started still runs out.
    v.clock += dt;
    veActor* a = v.actors[current];
    if (!shown || !a)
        return 1;
    veXform model;
    veXform_SetIdentity(&model);
    if (firstPerson) {
        const WeaponConfig& w = Weapons[current];
        const veFloat scale = known ? w.scale1 : kFallbackScale;
        // The root set below is worked out from the camera, so the model must first come off the
        // hand it may still hang on from third person.
        Detach(a);
        veActor_SetScale(a, scale, scale, scale);
        veWorld_ChangeActorFlags(a, world, kFirstPersonFlags);
        model = FirstPersonPlace(current, !known);
        PlayerMovement.viewPoint = veVec3{model.TX, model.TY, model.TZ};
        Animate(a, current, model, dt);
    } else {
        ShowThirdPerson(world, current);
    }
    if (known && FlashSlot(current))
        RunFlash(world, current, true, firstPerson, model);
    if (v.shadowMode == 2 && v.shadowSwitch)
        for (veActor* each : v.actors)
            if (each)
                veActor_SetDynamicShadow(each, firstPerson ? 0 : (each == a ? 1 : 0));
    return 1;
}

// Draws at flashPoint, which RunFlash sets just before the call. A size of 0 still hands over the
// sprite but leaves the light out.
void VerArma_MuzzleFlash(int slot, veWorld* world, veFloat size)
{
    WeaponViewState& v = WeaponViewVars;
    if (Paused() || !world || !FlashSlot(slot))
        return;
    veBitmap* bitmap = v.flashBitmaps[FlashIndex(slot)];
    if (bitmap) {
        const veUserVertex vertex{v.flashPoint.x, v.flashPoint.y, v.flashPoint.z, 0, 0, 255, 255, 255, kFlashAlpha};
        veUserPoly_NewOnce(world, &vertex, 1, bitmap, veUserPoly_Sprite, veUserRender_NoDepthWrite, size);
    }
    if (size != 0 && v.flashLight) {
        const float at[3] = {v.flashPoint.x, v.flashPoint.y, v.flashPoint.z};
        veLight_Configure(Weapons[slot].flashColour, at, v.flashLight, kFlashRadius, 1);
        v.lightOn = 1;
    }
}

int VerArma_Free(veWorld* world)
{
    WeaponViewState& v = WeaponViewVars;
    int ok = 1;
    // Each model comes off its parent, then out of the world, and is destroyed before its
    // template. A refusal by the world makes the result 0 but does not stop the freeing. Slots are
    // emptied, so a second call finds nothing to do.
    for (int slot = 0; slot < kWeaponViewSlots; ++slot) {
        if (!v.templates[slot])
            continue;
        if (v.actors[slot]) {
            Detach(v.actors[slot]);
            if (!world || !veWorld_DetachActor(v.actors[slot], world)) {
                Game_Error("[ERROR] Liberando memoria del arma %d", slot + 1);
                ok = 0;
            }
            veActor_Destroy(&v.actors[slot]);
        }
        veActor_DestroyTemplate(&v.templates[slot]);
        v.actors[slot] = nullptr;
        v.templates[slot] = nullptr;
    }
    v.present = 0;
    return ok;
}

int VerArma_FreeTextures(veWorld* world)
{
    WeaponViewState& v = WeaponViewVars;
    int ok = 1;
    // A bitmap is destroyed even when it could not be unregistered; the result of 0 is then the
    // only sign of it.
    for (veBitmap*& b : v.flashBitmaps) {
        if (!b)
            continue;
        if (!world || !veWorld_UnregisterBitmap(b, world))
            ok = 0;
        veBitmap_Destroy(&b);
        b = nullptr;
    }
    if (v.flashLight && world)
        veLight_Dispose(v.flashLight, world);
    v.flashLight = nullptr;
    v.lightOn = 0;
    return ok;
}
