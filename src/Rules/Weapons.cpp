/*
 * Fires the four weapons, flies and ends their shots, and picks the slot a shooter uses.
 * Weapon_FireCurrent settles the slot and calls one fire function, which spends ammunition, spawns
 * an element from kKinds and gives it a control procedure. Blaster, rocket and grenade elements do
 * their damage later, from that control as frames pass; the Shredder traces and damages at once,
 * and its element only marks the shot for a moment. The controls read Weapons[] by slot on every
 * call, so a changed setting also reaches shots already in the air. Rules_GameRules gathers these
 * controls and the other rule sets into one table.
 */
#include "Rules/Weapons.h"

#include <cmath>
#include <cstring>

#include "Game/DeathMatch.h"
#include "Game/FxEvents.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/TouchHit.h"
#include "Game/Spawn.h"
#include "Rules/BotMind.h"
#include "Rules/CommandModel.h"
#include "Rules/Damage.h"
#include "Rules/Items.h"
#include "Rules/ItemObject.h"
#include "Rules/PhysicsObject.h"
#include "Rules/SpecificActor.h"
#include "Rules/Teleport.h"
#include "World/Collision.h"
#include "World/World.h"

WeaponGlobals WeaponVars;

namespace {
enum : int { Slot_Blaster, Slot_Grenade, Slot_Rocket, Slot_Shredder };

// A hit code is this base plus the weapon number counted from 1: blaster 1001, grenade 1002,
// rocket 1003, Shredder 1004.
constexpr int kHitCodeBase = 1000;
constexpr int32_t kShotMask = 0x43;
constexpr veFloat kExplosionLift = 40;
constexpr veFloat kCrouchDrop = 75;
constexpr veFloat kRocketLife = 10.0f;
constexpr veFloat kShredderLife = 0.25f;
constexpr veFloat kGrenadeOwnerGrace = 1.0f;
constexpr veFloat kSpeedCapExtra = 400;
constexpr uint16_t kMoveFirstPerson = 0x40;
constexpr uint16_t kPushedByEveryShot = 0x4000;
constexpr int kBounceSound = 3;
// By slot: blaster 20, grenades 10, rockets 10, Shredder 50. The cheat sets these counts, and the
// unlimited Shredder setting uses the last one.
constexpr int kAllWeaponsAmmo[kWeaponSlots] = {20, 10, 10, 50};

// What each projectile is as fired and how it hits.
struct ProjectileKind {
    const char* className;
    const char* spawnError;
    int16_t controlIndex;
    uint16_t flags;
    int16_t actor;
    uint16_t statusA;       // set by the weapon's first effect switch
    int fireSound;
    ControlProc control;
};

// Rows are looked up by slot number, so their order must stay that of the Slot_ values and of
// Weapons[]. The error texts are split after \xF1 because a hex escape takes in every hex digit
// that follows, and the "ad" of the next letters would become part of it.
const ProjectileKind kKinds[kWeaponSlots] = {
    {"Weapon_Blaster", "[ERROR] Fallo al a\xF1" "adir arma Blaster.\n", ControlIndex_Blaster, 0x60, 0, 2, 14,
     Weapon_BlasterControl},
    {"Weapon_Grenade", "[ERROR] Fallo al a\xF1" "adir arma lanza-granadas.\n", ControlIndex_Grenade, 0x2024, 7, 8, 19,
     Weapon_GrenadeControl},
    {"Weapon_Rocket", "[ERROR] Fallo al a\xF1" "adir arma lanza-cohetes.\n", ControlIndex_Rocket, 0x24, 3, 16, 0,
     Weapon_RocketControl},
    {"Weapon_Shredder", "[ERROR] Fallo al a\xF1" "adir arma fusil.\n", -1, 0x1, -1, 4, 16, Weapon_ShredderControl},
};

bool Online() { return Game_Imports.shell.online != 0; }
bool IsPlayer(const Element* e) { return e && Physics_IsPlayerActor(e->actorIndex); }
bool Dying(const Element* e) { return e->movementState == MoveState_Dying || e->movementState == MoveState_Dead; }
bool IsFirstPlayer(const Element* e) { return e->itemAmount[ItemEntry_HostPlayer] == 1; }
bool Finite(const veVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The role-playing views ("camara_jugador rpg" and "plat") and the fixed
// cameras look from where the shooter's aim is not: their view flag.
bool RoleCamera() { return GameVars.CrosshairHiddenView != 0; }
// The local crouch belongs to this machine's first player alone.
bool LocalCrouch(const Element* e) { return PlayerMovement.crouched && IsPlayer(e) && IsFirstPlayer(e); }

veVec3 Column(const veXform& x, int index)
{
    veVec3 v;
    veXform_GetColumn(&x, index, &v);
    return v;
}

// An element holds its place twice, in position and in the translation of its transform. Moving it
// through here keeps the two equal; writing just one would leave the other at the old place.
void SetPosition(Element* e, const veVec3& p)
{
    e->position = p;
    e->transform.TX = p.x;
    e->transform.TY = p.y;
    e->transform.TZ = p.z;
}

// The element at the shooter's transform moved by the shooter's shot offset.
void PlaceAtShooter(Element* e, const Element* shooter)
{
    e->transform = shooter->transform;
    SetPosition(e, veVec3{shooter->transform.TX + shooter->shotOffset.x, shooter->transform.TY + shooter->shotOffset.y,
                          shooter->transform.TZ + shooter->shotOffset.z});
}

veVec3 Add(const veVec3& a, veFloat s, const veVec3& b) { return veVec3{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

// The sound comes from the top of the shooter's box, not from its origin.
void PlayAtShooter(ServerApi* api, int sound, const Element* shooter)
{
    const veVec3 at{shooter->position.x, shooter->position.y + shooter->bounds.Max.y, shooter->position.z};
    ServerApi_PlaySoundAt(api, sound, &at);
}

// The owner, unless it left the level while the projectile flew.
Element* LiveOwner(Element* p)
{
    // The stale pointer is cleared in the projectile itself, so later frames and the damage calls
    // that are handed the projectile see no owner instead of an element no longer in use.
    if (p->owner && !p->owner->used)
        p->owner = nullptr;
    return p->owner;
}

// Walks the whole element list until one carries this world model. A null model gives null at
// once, so a hit on plain world geometry that reports no model simply has nothing to touch.
Element* ElementOfModel(ServerApi* api, const veBspModel* model)
{
    if (!model || !api->NextElement)
        return nullptr;
    for (Element* e = api->NextElement(api->owner, nullptr, nullptr); e; e = api->NextElement(api->owner, e, nullptr))
        if (e->worldModel == model)
            return e;
    return nullptr;
}

// The touch of what a shot met; impact and normal, where the shot's trace
// or sweep gives them, tell the touch where it was hit.
int Touch(ServerApi* api, Element* target, Element* hitter, const veVec3* impact = nullptr,
          const veVec3* normal = nullptr)
{
    return Touch_CallWithHit(api, target, hitter, impact, normal);
}

veWorld* WorldOf(ServerApi* api) { return ServerApi_GetWorld(api); }

// A weapon's share of damage, truncated as the game does.
int32_t Amount(veFloat value, veFloat scale = 1.0f) { return veMath_Truncate(static_cast<double>(value) * scale); }

// The bot hit-zone rule: a second hit with the zone damage when the impact
// lies inside the bot's zone, measured in percent of its box height.
void ZoneDamage(ServerApi* api, Element* hitter, Element* e, const veVec3& impact, const veVec3& normal,
                veFloat zoneDamage, veFloat knockback, veFloat dt)
{
    // The zone counts only when both limits are above 0 and in rising order, so a bot with limits
    // left at 0 has no zone and takes just the ordinary hit.
    if (!Rules_IsBotActor(e->actorIndex) || !(e->hitZoneLow > 0 && e->hitZoneHigh > 0 && e->hitZoneLow < e->hitZoneHigh))
        return;
    // The box height is the divisor below, so a box with a top of 0 has to stop here.
    if (!(e->bounds.Max.y != 0))
        return;
    // The impact is first moved 40 units out along the normal, of which only the height matters.
    // With the impact at y 100, a level normal, the bot at y 40 and a box top of 80, h is 60 * 100
    // / 80 = 75, inside a zone of 70 to 90. A normal pointing straight up would add 40 units and
    // give 125, outside it.
    const veFloat h = (impact.y + normal.y * kExplosionLift - e->position.y) * 100 / e->bounds.Max.y;
    if (h >= e->hitZoneLow && h <= e->hitZoneHigh)
        Player_Damage(api, hitter, e, Amount(zoneDamage), knockback, 0, dt);
}

// How a shot leaves its shooter: whether it is a player's, seen in first
// person, and the start point and axes of the common start.
struct Shot {
    bool player;
    bool firstPerson;
    veVec3 start;
    veVec3 forward, up, left;
};

// Owning the weapon is not enough and neither is ammunition alone; both are asked, for the blaster
// as well.
bool CanFire(const Element* shooter, int slot) { return shooter->hasItem[slot] && shooter->itemAmount[slot] > 0; }

// Creates the element for a slot, charges the ammunition and fills in what the weapon's control
// will read. The element is spawned first, so a failed spawn prints its error and costs the
// shooter nothing. The caller still has to place and aim the result.
Element* SpawnProjectile(ServerApi* api, Element* shooter, int slot)
{
    const ProjectileKind& kind = kKinds[slot];
    Element* p = api->SpawnElement ? api->SpawnElement(api->owner, kind.className) : nullptr;
    if (!p) {
        ServerApi_Printf(api, "%s", kind.spawnError);
        return nullptr;
    }
    int32_t& ammo = shooter->itemAmount[slot];
    // In 64 bits: a cost the configuration reader never lets through (it
    // keeps 0-255) must not overflow the count either.
    const int64_t left = static_cast<int64_t>(ammo) - Amount(Weapons[slot].ammoPerShot);
    ammo = static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left < INT32_MIN ? INT32_MIN : left);
    // A cost larger than what is left still fires: with 2 left and a cost of 3 the count becomes
    // -1, the weapon is changed and the count goes back to 0. Landing exactly on 0 changes nothing
    // yet; the switch then comes with the next attempt to fire, when CanFire refuses.
    if (ammo < 0) {
        Weapon_SelectBestSlot(shooter, api);
        ammo = 0;
    }
    p->control = kind.control;
    p->touch = nullptr;
    p->blocked = nullptr;
    p->age = 0;
    p->owner = shooter;
    p->flags = kind.flags;
    p->actorIndex = kind.actor;
    // The first effect switch gives the weapon's own bit and the second adds bit 1, so a grenade
    // with both carries 8 | 1 = 9. The Shredder carries its bit whatever the switches say.
    uint16_t status = Weapons[slot].projectileFlagA ? kind.statusA : 0;
    if (slot == Slot_Shredder)
        status = kind.statusA;
    else if (Weapons[slot].projectileFlagB)
        status |= 1;
    p->statusBits = status;
    const veFloat half = slot == Slot_Shredder ? 1.0f : 10.0f;
    p->bounds = veExtBox{{-half, -half, -half}, {half, half, half}};
    // The Shredder's element is no flying model, so it keeps the control index, catch-up time and
    // scale it was spawned with, and the -1 in its row is not copied.
    if (slot != Slot_Shredder) {
        p->controlIndex = kind.controlIndex;
        p->catchUpTime = shooter->catchUpTime;
        p->scale = Weapons[slot].projectileScale;
    }
    if (slot == Slot_Grenade || slot == Slot_Rocket)
        p->motion = 255;
    return p;
}

// The common start of the blaster, grenade and rocket shots: the
// projectile at the shooter (or the local camera), moved by the shot offset.
Element* StartShot(ServerApi* api, Element* shooter, int slot, Shot* shot)
{
    // Trying to fire an empty or missing weapon makes no shot; it moves the shooter to another
    // slot instead, and the caller gets null.
    if (!CanFire(shooter, slot)) {
        Weapon_SelectBestSlot(shooter, api);
        return nullptr;
    }
    Element* p = SpawnProjectile(api, shooter, slot);
    if (!p)
        return nullptr;
    // First person is read from the buttons of the client's last move. Bots have no such move and
    // stay at false, as does a player whose move cannot be fetched.
    shot->player = IsPlayer(shooter);
    shot->firstPerson = false;
    if (shot->player) {
        const MoveCmd* move = ServerApi_GetClientMove(api, shooter->clientSlot);
        shot->firstPerson = move && (move->buttons & kMoveFirstPerson);
    }
    const bool view = shot->player && Rules.weaponView;
    p->transform = shooter->transform;
    // With the weapon view on, the start depends on where the player looks from. Offline in first
    // person this machine's player starts from the camera; offline in third person the shot is
    // raised by 4 for the blaster and 10 for the rocket; online in first person the configured
    // height is added. Other cases keep the shooter's transform.
    if (view) {
        if (PlayerMovement.cameraPlaced && !Online() && shot->firstPerson && IsFirstPlayer(shooter))
            p->transform = PlayerMovement.camera;
        else if (!Online() && !shot->firstPerson)
            p->transform.TY += slot == Slot_Blaster ? 4 : slot == Slot_Rocket ? 10 : 0;
        else if (Online() && shot->firstPerson && Weapons[slot].onlineHeight != 0)
            p->transform.TY += Weapons[slot].onlineHeight;
    }
    SetPosition(p, veVec3{p->transform.TX + shooter->shotOffset.x, p->transform.TY + shooter->shotOffset.y,
                          p->transform.TZ + shooter->shotOffset.z});
    // The axes are taken after the camera may have replaced the transform, so they follow the
    // view. The start can then be moved to the weapon's position in the view, which leaves
    // shot->start different from p->position until the shot is aimed.
    shot->forward = Column(p->transform, 2);
    shot->up = Column(p->transform, 1);
    shot->left = Column(p->transform, 0);
    shot->start = p->position;
    if (view && shot->firstPerson && !Online() && IsFirstPlayer(shooter))
        shot->start = PlayerMovement.viewPoint;
    // This drop is for play without the weapon view. With the view, MuzzleOffsets lowers the
    // third-person muzzle, and the grenade is left out because Weapon_FireGrenade does its own
    // lowering; taking it off here as well would count it twice.
    if (LocalCrouch(shooter) && !Rules.weaponView && slot != Slot_Grenade)
        shot->start.y -= kCrouchDrop;
    return p;
}

// The muzzle offsets (forward, up, left) of a shot with their view and
// crouch adjustments.
veVec3 MuzzleOffsets(const Element* shooter, const Shot& shot, int slot, veVec3 offsets)
{
    // A bot's shot, or any shot without the weapon view, keeps the offsets passed in. Otherwise
    // they are replaced, not added to, by the slot's first-person or third-person set.
    if (!(shot.player && Rules.weaponView))
        return offsets;
    offsets = shot.firstPerson ? Weapons[slot].shotOffset1 : Weapons[slot].shotOffset3;
    // Crouched in third person the muzzle goes 75 down and 30 forward: offsets of (70, 0, -10)
    // become (100, -75, -10).
    if (!shot.firstPerson && LocalCrouch(shooter)) {
        offsets.y -= kCrouchDrop;
        offsets.x += 30;
    }
    if (Online() && !shot.firstPerson && shooter->motion == PlayerMotion_Shoot)
        offsets.z -= 15;
    return offsets;
}

// Offsets run along the shot's own axes, x forward, y up and z left, so a negative z lies to the
// right and the muzzle turns with the aim.
veVec3 MuzzleAt(const veVec3& from, const Shot& shot, const veVec3& offsets)
{
    veVec3 m = Add(from, offsets.x, shot.forward);
    m = Add(m, offsets.y, shot.up);
    return Add(m, offsets.z, shot.left);
}

// Turns the projectile at the muzzle towards the aim point. An aim that is not a finite number is
// replaced by a point one unit below the muzzle, which keeps bad values out of the transform the
// shot later flies by.
void AimAt(Element* p, veVec3 aim, const veVec3& muzzle)
{
    if (!Finite(aim))
        aim = veVec3{muzzle.x, muzzle.y - 1, muzzle.z};
    Weapon_AimMatrix(&aim, &p->transform, &muzzle);
    p->position = muzzle;
}

// Closes a shot that really left: StartShot's callers come here only with a projectile in hand, so
// a refused shot makes no sound and sets no waiting time. The Shredder does the same steps itself.
void EndShot(ServerApi* api, Element* shooter, int slot)
{
    PlayAtShooter(api, kKinds[slot].fireSound, shooter);
    shooter->nextFireTime = ServerApi_GetTime(api) + Weapons[slot].refireInterval;
    shooter->lastPosition = shooter->position;
}

// The blaster and rocket aim: the first thing along the view, from the
// third-person camera for this machine's player.
void AimStraight(ServerApi* api, Element* shooter, Element* p, const Shot& shot, int slot)
{
    // The trace may begin at the third-person camera, but its end stays on the line from the
    // shot's start. The point found is therefore what the player sees ahead, and the projectile
    // flies to it from the muzzle, not from the camera.
    veVec3 from = shot.start;
    if (PlayerMovement.cameraPlaced && !shot.firstPerson && !RoleCamera() && IsFirstPlayer(shooter))
        from = veVec3{PlayerMovement.camera.TX, PlayerMovement.camera.TY, PlayerMovement.camera.TZ};
    const veFloat reach = slot == Slot_Blaster ? 10000.0f : 20000.0f;
    const veVec3 end = Add(shot.start, reach, shot.forward);
    ElementFilterContext filter{api, shooter};
    // The far end is the aim when there is no world or nothing is met, so a shot into the open
    // still has a direction.
    veVec3 aim = end;
    veWorld* world = WorldOf(api);
    // Both traces leave the shooter out: from the third-person camera the
    // first thing along the view would otherwise be the shooter's own back.
    if (world && veCollision_TraceSegment(world, &from, &end, kShotMask, slot == Slot_Blaster ? 7 : veQuery_Models,
                                          &aim, nullptr, nullptr, nullptr, nullptr, -1, Element_IgnoreSelfAndOwner,
                                          &filter) == 0)
        aim = end;
    veVec3 offsets = slot == Slot_Blaster ? veVec3{70, 0, -10} : veVec3{70, -30, -28};
    offsets = MuzzleOffsets(shooter, shot, slot, offsets);
    if (LocalCrouch(shooter) && Rules.weaponView)
        aim.y -= kCrouchDrop;
    AimAt(p, aim, MuzzleAt(shot.start, shot, offsets));
}

// One frame of a blaster bolt or a rocket: speed up along the viewing axis,
// trace the step, and hit, pass or fly on.
int StraightControl(ServerApi* api, Element* p, veFloat dt, int slot)
{
    const WeaponConfig& w = Weapons[slot];
    const bool rocket = slot == Slot_Rocket;
    // Age drives the speed, so a shot starts slow and gains each frame up to 400 above its
    // setting. With a setting of 1000 it does 500 at half a second and stays at 1400 from 1.4
    // seconds on.
    p->age += dt;
    Element* owner = LiveOwner(p);
    const bool ownerPlayer = IsPlayer(owner);
    veFloat speed = p->age * w.projectileSpeed;
    if (speed > w.projectileSpeed + kSpeedCapExtra)
        speed = w.projectileSpeed + kSpeedCapExtra;
    // FireStraight turned the rocket's model half round, so its third column points backwards; the
    // negation gives back the direction that was aimed. The two places must change together.
    veVec3 axis = Column(p->transform, 2);
    if (rocket)
        veVec3_Negate(&axis);
    const veVec3 before = p->position;
    const veVec3 after = Add(before, speed * dt, axis);
    // Tested before the position is stored, so a broken step ends the shot without its values
    // reaching the element or the trace.
    if (!Finite(after)) {
        ServerApi_FreeElement(api, p);
        return 1;
    }
    SetPosition(p, after);
    // The flight does not use this velocity, as each step is worked out from age and axis. It is
    // there for whatever the bolt touches.
    if (!rocket)
        veVec3_Scale(&axis, 500, &p->velocity);

    veWorld* world = WorldOf(api);
    ElementFilterContext filter{api, p};
    veVec3 impact{};
    veVbspPlane plane{};
    veBspModel* model = nullptr;
    veActor* actor = nullptr;
    const int hit = world ? veCollision_TraceSegment(world, &before, &after, kShotMask, 6, &impact, &plane, &model,
                                                     nullptr, &actor, -1, Element_IgnoreSelfAndOwner, &filter)
                          : 0;
    if (!hit) {
        p->lastPosition = p->position;
        // A shot that left the world never hits anything: both end with age.
        if (p->age >= kRocketLife)
            ServerApi_FreeElement(api, p);
        return 1;
    }
    const veVec3 normal{plane.normal.x, plane.normal.y, plane.normal.z};
    const int hitCode = kHitCodeBase + (rocket ? 3 : 1);
    // A world model was hit, not an actor. An element with the pushed flag is touched by a shot
    // from anyone; others only by a player's shot, which carries its hit code. Either way the code
    // goes on to the blast below.
    if (model && !actor) {
        Element* e = ElementOfModel(api, model);
        if (e && e->touch) {
            if (e->flags & kPushedByEveryShot) {
                if (rocket)
                    veVec3_Scale(&axis, 1000, &p->velocity);
                Touch(api, e, p, &impact, &normal);
            } else if (ownerPlayer) {
                p->hitCode = hitCode;
                Touch(api, e, p, &impact, &normal);
            }
        }
    }
    bool actorHit = false;
    int explosion = 1;
    if (actor && api->ElementOfActor) {
        Element* e = ServerApi_ElementOfActor(api, actor);
        // Dying and unhittable elements do not stop the shot. It keeps the place at the end of the
        // step and goes on from there in the next frame.
        if (e && (Dying(e) || !e->hittable)) {
            p->lastPosition = p->position;
            return 1;
        }
        // An element with actor index 0 and a touch answers a player's shot through that touch
        // instead of direct damage, and the common blast still follows. The branches below compare
        // immunity with the weapon number: a value of 2 stops the blaster and the grenade, while
        // rockets (below 3) and the Shredder (below 4) still hurt.
        if (e && e->touch && e->actorIndex == 0 && ownerPlayer) {
            p->hitCode = hitCode;
            Touch(api, e, p);
        } else if (e && !rocket && e != owner && e->weaponImmunity < 1) {
            // A direct hit has had its full damage, so this mark keeps the bolt's splash from
            // being dealt on top.
            actorHit = true;
            Player_Damage(api, p, e, Amount(w.damage), 300, 0, dt);
            if (e->bleeds)
                explosion = 5;
            ZoneDamage(api, p, e, impact, normal, w.zoneDamage, 300, dt);
        } else if (e && rocket && e != owner && e->weaponImmunity < 3) {
            // A rocket that strikes an actor splits its damage: a setting of 75 gives 37 straight
            // to the target and a blast of 37 around, both truncated. It must leave here, or the
            // full blast below would follow.
            SetPosition(p, Add(impact, kExplosionLift, normal));
            ServerApi_Explosion(api, 0, &p->position, 1);
            Player_Damage(api, p, e, Amount(w.damage, 0.5f), 500, 0, dt);
            Player_RadiusDamage(api, p, Amount(w.damage, 0.5f), 450, 320, dt);
            ZoneDamage(api, p, e, impact, normal, w.zoneDamage, 500, dt);
            ServerApi_FreeElement(api, p);
            return 1;
        }
    }
    // The shot is drawn back from the end of its step to 40 units off the surface before anything
    // explodes, because the blast and the effect both take their place from the element.
    SetPosition(p, Add(impact, kExplosionLift, normal));
    p->lastPosition = p->position;
    if (rocket) {
        ServerApi_Explosion(api, 6, &p->position, 1);
        Player_RadiusDamage(api, p, Amount(w.damage), 450, 320, dt);
    } else {
        // The splash is 5 less than the bolt's damage, so 20 gives 15. It also applies when the
        // bolt stopped at an actor that took no direct damage.
        if (!actorHit)
            Player_RadiusDamage(api, p, Amount(w.damage - 5.0f), 200, 150, dt);
        ServerApi_Explosion(api, explosion, &p->position, 15);
    }
    ServerApi_FreeElement(api, p);
    return 1;
}

// Damage is dealt from where the grenade lies, and only then is it raised by 40 so that the
// explosion is shown above the floor. The grenade is freed at the end, so the caller must not use
// it afterwards.
void GrenadeBurst(ServerApi* api, Element* g, int32_t damage, veFloat dt)
{
    Player_RadiusDamage(api, g, damage, 400, 350, dt);
    SetPosition(g, veVec3{g->position.x, g->position.y + kExplosionLift, g->position.z});
    g->lastPosition = g->position;
    ServerApi_Explosion(api, 0, &g->position, 1);
    ServerApi_FreeElement(api, g);
}

// A hittable element of an actor that a grenade may hurt, or null.
Element* GrenadeTarget(ServerApi* api, veActor* actor)
{
    Element* e = actor ? ServerApi_ElementOfActor(api, actor) : nullptr;
    return e && !Dying(e) && e->hittable ? e : nullptr;
}

void ShredderHit(ServerApi* api, Element* shooter, Element* trace, const veVec3& impact, const veVec3& normal,
                 const veVec3& direction, veBspModel* model, veActor* actor, veFloat dt)
{
    const WeaponConfig& w = Weapons[Slot_Shredder];
    if (actor) {
        Element* e = ServerApi_ElementOfActor(api, actor);
        if (!e)
            return;
        // What the pool's impact emitter draws for this shot.
        ShredderShot& shot = WeaponVars.lastShredderShot;
        // The record is filled before the early return, so a shot through a dying or unhittable
        // actor is still noted as passing through, though it hurts no one.
        shot.bleeds = e->bleeds;
        shot.passesThroughActors = Dying(e) || !e->hittable;
        if (shot.passesThroughActors)
            return;
        if (e->touch && e->actorIndex == 0 && IsPlayer(shooter)) {
            // The shooter itself is passed as the hitter, so it has to carry the owner and hit
            // code that a projectile brings for the other weapons.
            shooter->owner = shooter;
            shooter->hitCode = kHitCodeBase + 4;
            Touch(api, e, shooter);
        } else if (e->weaponImmunity < 4) {
            // The trace element is named as the attacker, not the shooter; its owner field leads
            // back to the shooter.
            Player_Damage(api, trace, e, Amount(w.damage), 200, 0, dt);
            ZoneDamage(api, trace, e, impact, normal, w.zoneDamage, 200, dt);
        }
        return;
    }
    Element* e = ElementOfModel(api, model);
    if (!e || !e->touch)
        return;
    if (e->flags & kPushedByEveryShot) {
        veVec3_Scale(&direction, 1000, &shooter->velocity);
        Touch(api, e, shooter, &impact, &normal);
        shooter->velocity = direction;
    } else if (IsPlayer(shooter)) {
        shooter->owner = shooter;
        shooter->hitCode = kHitCodeBase + 4;
        Touch(api, e, shooter, &impact, &normal);
    }
}
} // namespace

// Returns the weapon number counted from 1, so that 0 is free to mean a control that belongs to no
// weapon, a null one included.
int Weapon_OfControl(ControlProc control)
{
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        if (control && control == kKinds[slot].control)
            return slot + 1;
    return 0;
}

void Weapon_GrantCheatWeapons(ServerApi* api, Element* e)
{
    if (!IsPlayer(e) || !Game_CheatOn(Game_Imports.cheats.allWeapons))
        return;
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        // Worked out before the values are overwritten. Weapon_CheckSlot comes through here on
        // every shot, so without the comparison a player with full counts would be sent four items
        // each time.
        const bool given = !e->hasItem[slot] || e->itemAmount[slot] != kAllWeaponsAmmo[slot];
        e->hasItem[slot] = 1;
        e->itemAmount[slot] = kAllWeaponsAmmo[slot];
        // The client selects and fires only the weapons it knows the
        // player owns with ammunition: it must hear of the new ones.
        if (given && e->clientSlot >= 0)
            Player_SendItem(slot, e, api);
    }
}

void Weapon_CheckSlot(Element* e, ServerApi* api)
{
    Weapon_GrantCheatWeapons(api, e);
    // Only the count is refilled; a shooter who does not own the Shredder is not given it.
    if (Weapons[Slot_Shredder].unlimitedAmmo)
        e->itemAmount[Slot_Shredder] = kAllWeaponsAmmo[Slot_Shredder];
    int slot = e->weaponSlot;
    if (slot < 0 || slot >= kWeaponSlots)
        slot = 0;
    int accepted = 0;
    // Goes upwards from the wanted slot and wraps, asking for ownership but not ammunition. From
    // slot 2 with nothing but the blaster it tries 2, 3 and 0. The blaster is accepted even when
    // not owned, so the search always ends with a valid slot.
    for (int step = 0; step < 5; ++step) {
        if (slot == Slot_Blaster || e->hasItem[slot]) {
            accepted = slot;
            break;
        }
        slot = (slot + 1) % kWeaponSlots;
    }
    e->weaponSlot = static_cast<int16_t>(accepted);
    if (e->clientSlot >= 0)
        ServerApi_SetClientWeapon(api, e->clientSlot, accepted);
}

void Weapon_SelectBestSlot(Element* e, ServerApi* api)
{
    int slot = e->weaponSlot;
    if (slot < 0 || slot >= kWeaponSlots)
        slot = 0;
    int best = 0;
    // Five steps from the following slot visit all four, and the highest number with ammunition
    // wins, wherever the search began. With 5 grenades and no rockets or Shredder rounds the
    // result is 1; with nothing at all it is the blaster.
    for (int step = 0; step < 5; ++step) {
        slot = (slot + 1) % kWeaponSlots;
        e->weaponSlot = static_cast<int16_t>(slot);
        if ((e->hasItem[slot] && e->itemAmount[slot] > 0) || slot == Slot_Blaster)
            best = slot > best ? slot : best;
    }
    if (e->clientSlot < 0)
        e->weaponSlot = static_cast<int16_t>(best);
    else
        ServerApi_SetClientWeapon(api, e->clientSlot, best);
}

int Weapon_FireCurrent(ServerApi* api, Element* e, veFloat dt)
{
    if (!api || !e)
        return 1;
    // The waiting time is enforced here only for shooters with client slot -1; shots of clients
    // pass this test whatever nextFireTime holds.
    if (e->clientSlot == -1 && ServerApi_GetTime(api) < e->nextFireTime)
        return 1;
    if (PlayerCtl.paused || PlayerCtl.gameOver)
        return 1;
    // Must come before the switch: it brings weaponSlot into range and onto a weapon the shooter
    // owns. Ammunition is judged later, in the fire function.
    Weapon_CheckSlot(e, api);
    switch (e->weaponSlot) {
    case Slot_Blaster:
        if (PlayerSpawn.start.startWeapon[0])
            Weapon_FireBlaster(api, e);
        break;
    case Slot_Grenade: Weapon_FireGrenade(api, e, dt); break;
    case Slot_Rocket: Weapon_FireRocket(api, e); break;
    case Slot_Shredder: Weapon_FireShredder(api, e, dt); break;
    default: break;
    }
    return 1;
}

namespace {
// The blaster and the rocket launcher: the common start, the straight aim
// and, for the rocket, the half turn about the vertical axis that makes the
// model face its flight (it then flies along its positive third column).
void FireStraight(ServerApi* api, Element* shooter, int slot)
{
    Shot shot{};
    Element* p = StartShot(api, shooter, slot, &shot);
    if (!p)
        return;
    AimStraight(api, shooter, p, shot, slot);
    if (slot == Slot_Rocket) {
        veXform& x = p->transform;
        // Two columns change sign, which is a half turn; changing one alone would mirror the
        // model. StraightControl reverses the third column again for rockets, so the flight still
        // goes to the aim point.
        x.AX = -x.AX, x.BX = -x.BX, x.CX = -x.CX;
        x.AZ = -x.AZ, x.BZ = -x.BZ, x.CZ = -x.CZ;
    }
    p->lastPosition = p->position;
    EndShot(api, shooter, slot);
}
} // namespace

void Weapon_FireBlaster(ServerApi* api, Element* shooter) { FireStraight(api, shooter, Slot_Blaster); }

void Weapon_FireRocket(ServerApi* api, Element* shooter) { FireStraight(api, shooter, Slot_Rocket); }

void Weapon_FireGrenade(ServerApi* api, Element* shooter, veFloat)
{
    Shot shot{};
    Element* p = StartShot(api, shooter, Slot_Grenade, &shot);
    if (!p)
        return;
    if (shot.player && Rules.weaponView) {
        // The grenade needs no trace to find its aim: a point 1000 units ahead is enough to turn
        // the model, and the throw itself comes from the velocity below.
        const veVec3 from = shot.firstPerson && !Online() && IsFirstPlayer(shooter) ? shot.start : p->position;
        const veVec3 aim = Add(from, 1000, shot.forward);
        AimAt(p, aim, MuzzleAt(from, shot, MuzzleOffsets(shooter, shot, Slot_Grenade, veVec3{0, 0, 0})));
    } else if (shot.player) {
        veVec3 at = p->position;
        if (shot.firstPerson)
            at.y -= 30;
        if (LocalCrouch(shooter))
            at.y -= kCrouchDrop;
        SetPosition(p, at);
    }
    const veFloat v = Weapons[Slot_Grenade].projectileSpeed;
    // The added 0.2 makes the throw an arc. A level throw along z at a speed of 500 leaves with
    // (0, 100, 500).
    p->velocity = veVec3{shot.forward.x * v, (shot.forward.y + 0.2f) * v, shot.forward.z * v};
    p->lastPosition = p->position;
    EndShot(api, shooter, Slot_Grenade);
}

void Weapon_FireShredder(ServerApi* api, Element* shooter, veFloat dt)
{
    if (!CanFire(shooter, Slot_Shredder)) {
        Weapon_SelectBestSlot(shooter, api);
        return;
    }
    // One live trace per shooter, so holding fire gives a new shot only after the last trace has
    // expired. The used and owner checks are there because the element behind the pointer may have
    // been freed and given to something else.
    if (shooter->liveTrace && shooter->liveTrace->used && shooter->liveTrace->owner == shooter)
        return;
    shooter->liveTrace = nullptr;
    Element* t = SpawnProjectile(api, shooter, Slot_Shredder);
    if (!t)
        return;
    shooter->liveTrace = t;
    PlaceAtShooter(t, shooter);
    t->lastPosition = t->position;
    PlayAtShooter(api, kKinds[Slot_Shredder].fireSound, shooter);

    // The ray starts 40 above the trace element, or 35 below it when the local player crouches,
    // and runs along the shooter's forward axis for the configured range.
    veVec3 from{t->position.x, t->position.y + 40, t->position.z};
    if (LocalCrouch(shooter))
        from.y -= kCrouchDrop;
    const veVec3 direction = Column(t->transform, 2);
    const veVec3 end = Add(from, Weapons[Slot_Shredder].shredderRange, direction);
    veWorld* world = WorldOf(api);
    ElementFilterContext filter{api, shooter};
    veVec3 impact{};
    veVbspPlane plane{};
    veBspModel* model = nullptr;
    veActor* actor = nullptr;
    // The hit is settled here, in the frame of the shot. Weapon_ShredderControl does no damage, so
    // a trace that stays alive for several frames hurts once.
    if (world && veCollision_TraceSegment(world, &from, &end, kShotMask, 6, &impact, &plane, &model, nullptr, &actor,
                                          -1, Element_IgnoreSelfAndOwner, &filter))
        ShredderHit(api, shooter, t, impact, veVec3{plane.normal.x, plane.normal.y, plane.normal.z}, direction, model,
                    actor, dt);
    shooter->lastPosition = shooter->position;
    shooter->nextFireTime = ServerApi_GetTime(api) + Weapons[Slot_Shredder].refireInterval;
}

int Weapon_BlasterControl(ServerApi* api, Element* p, Element*, veFloat dt)
{
    return p ? StraightControl(api, p, dt, Slot_Blaster) : 1;
}

int Weapon_RocketControl(ServerApi* api, Element* p, Element*, veFloat dt)
{
    return p ? StraightControl(api, p, dt, Slot_Rocket) : 1;
}

int Weapon_GrenadeControl(ServerApi* api, Element* g, Element*, veFloat dt)
{
    if (!g)
        return 1;
    const WeaponConfig& w = Weapons[Slot_Grenade];
    // Chosen from the age before this frame is added. For the first second the thrower is ignored,
    // as the grenade starts inside or close to its box; after that it can be hit by its own
    // grenade.
    const veCollisionAcceptFn accept = g->age <= kGrenadeOwnerGrace ? Element_IgnoreSelfAndOwner : Element_IgnoreSelf;
    g->age += dt;
    Element* owner = LiveOwner(g);
    const bool ownerPlayer = IsPlayer(owner);
    // A straight guess at this frame's path, used for the tests only. The real move, with gravity
    // and bounce, is made by Physics_MoveElement at the end.
    const veVec3 target = Add(g->position, dt, g->velocity);
    if (!Finite(target)) {
        ServerApi_FreeElement(api, g);
        return 1;
    }
    veWorld* world = WorldOf(api);
    ElementFilterContext filter{api, g};
    // A direct hit deals half to the target and bursts with the other half, while a burst by fuse
    // uses the full damage. A setting of 101 gives 50 and 50.
    const int32_t half = Amount(w.damage, 0.5f);
    if (world) {
        veSweepResult result{};
        veSweepRequest request{&g->bounds.Min, &g->bounds.Max, &g->position, &target, kShotMask, veQuery_Models, 0,
                               nullptr, &result, nullptr};
        if (veCollision_Sweep(world, &request)) {
            // The bounce is heard only when the obstacle cuts more than 5 units off the step, so a
            // grenade lying almost still does not sound in every frame. Meeting the world touches
            // elements but does not set the grenade off.
            if (veVec3_DistanceBetween(&result.impact, &target) > 5)
                ServerApi_PlaySoundAt(api, kBounceSound, &g->position);
            Element* e = ElementOfModel(api, result.model);
            if (e && e->touch && ownerPlayer) {
                g->hitCode = kHitCodeBase + 2;
                Touch(api, e, g, &result.impact, &result.normal);
            }
        }
        veSweepResult hit{};
        veSweepRequest actors{&g->bounds.Min, &g->bounds.Max, &g->position, &target, kShotMask, veQuery_Actors, -1,
                              accept, &hit, &filter};
        Element* e = veCollision_Sweep(world, &actors) ? GrenadeTarget(api, hit.actor) : nullptr;
        if (e) {
            if (e->touch && e->actorIndex == 0 && ownerPlayer) {
                g->hitCode = kHitCodeBase + 2;
                Touch(api, e, g);
            }
            if (e->weaponImmunity < 2) {
                Player_Damage(api, g, e, half, 400, 0, dt);
                GrenadeBurst(api, g, half, dt);
                return 1;
            }
        }
        // The sweep looks for actors along the path; this asks whether the box already overlaps
        // one where it stands. Both use the same filter, so the thrower's first second counts here
        // too.
        veContentsResult inside{};
        if (veCollision_TestBox(world, &g->position, &g->bounds.Min, &g->bounds.Max, veQuery_Actors, -1, accept,
                                &filter, &inside)) {
            Element* t = GrenadeTarget(api, inside.actor);
            if (t && t->weaponImmunity < 2) {
                Player_Damage(api, g, t, half, 400, 0, dt);
                GrenadeBurst(api, g, half, dt);
                return 1;
            }
        }
    }
    // Moves only a grenade that has not burst: the branches above return after freeing it.
    Physics_MoveElement(api, g, kPlayerGravity, 1.8f, 1, dt);
    g->lastPosition = g->position;
    // A fuse of 0 or less means the grenade does not go off by time. The burst frees the grenade,
    // so it has to be the last use of it.
    if (w.fuseTime > 0 && g->age >= w.fuseTime)
        GrenadeBurst(api, g, Amount(w.damage), dt);
    return 1;
}

int Weapon_ShredderControl(ServerApi* api, Element* t, Element*, veFloat dt)
{
    if (!t)
        return 1;
    t->age += dt;
    Element* owner = LiveOwner(t);
    // The trace ends after a quarter of a second or as soon as its owner is gone. The shooter's
    // pointer is cleared before the element is freed, and only if it still names this trace, so a
    // newer one is not lost.
    if (t->age > kShredderLife || !owner) {
        if (owner && owner->liveTrace == t)
            owner->liveTrace = nullptr;
        ServerApi_FreeElement(api, t);
        return 1;
    }
    // While it lives the trace follows the shooter, so it stays with a player who moves during the
    // shot.
    PlaceAtShooter(t, owner);
    t->lastPosition = t->position;
    return 1;
}

void Player_DamageLink(ServerApi* api, Element* attacker, Element* victim, int amount, int knockback)
{
    Player_Damage(api, attacker, victim, amount, static_cast<veFloat>(knockback), 0, 0);
}

// The weapon controls are entered first and the other rule sets after them, all into the same
// table, so the later of two that write the same entry would win.
void Rules_AddRules(GameRules* rules)
{
    rules->controls[ControlIndex_Blaster] = Weapon_BlasterControl;
    rules->controls[ControlIndex_Rocket] = Weapon_RocketControl;
    rules->controls[ControlIndex_Grenade] = Weapon_GrenadeControl;
    rules->controls[ControlIndex_Shredder] = Weapon_ShredderControl;
    rules->HealPlayer = Player_Heal;
    Items_AddRules(rules);
    Bot_AddRules(rules);
    CommandModel_AddRules(rules);
    PhysicsObject_AddRules(rules);
    Teleport_AddRules(rules);
    ItemObject_AddRules(rules);
    SpecificActor_AddRules(rules);
}

const GameRules* Rules_GameRules(const GameRules* base)
{
    // The table is static, so the pointer returned stays valid, and every caller shares it. A null
    // base keeps what an earlier call left there, or zeros on the first call, and the rules are
    // entered again on top.
    static GameRules rules{};
    if (base)
        rules = *base;
    Rules_AddRules(&rules);
    return &rules;
}
