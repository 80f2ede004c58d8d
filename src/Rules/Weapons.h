#pragma once
// Weapons and projectiles: the four weapon slots (0 blaster, 1 grenade
// launcher, 2 rocket launcher, 3 Shredder), their fire functions, the
// projectile control processes and the hit rules they share. Firing spawns
// a projectile element that moves itself every frame; the Shredder traces
// its shot at once and leaves a trace element for 0.25 s. Every number a
// level may change lives in the weapon records (Weapons[]); the constants
// here are the game's own.
//
// Runs on the server and, for its own projectile copies, on the client,
// whose api leaves sounds, explosions, element lookup and damage out: there
// a projectile only moves and removes itself. One thread. The fire
// functions read the local player's camera and crouch, so those are used
// only for this machine's first player.
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;

// Control process numbers of the projectiles.
enum : int16_t {
    ControlIndex_Blaster = 5,
    ControlIndex_Rocket = 6,
    ControlIndex_Grenade = 7,
    ControlIndex_Shredder = 8,
};

// What the last Shredder shot hit, for the effect pool's impact emitter
// (Fx/FxPool.cpp, the status bit 4 of the Shredder's trace element):
// whether the shot passes through actors and whether what it hit bleeds.
// Written by the Shredder's hit (Weapon_FireShredder), read by the pool.
struct ShredderShot {
    int32_t passesThroughActors = 0;
    int32_t bleeds = 1;
};

// The weapons' program-wide state, so a test resets it with one assignment.
struct WeaponGlobals {
    ShredderShot lastShredderShot{};
};
extern WeaponGlobals WeaponVars;

// Fires the current weapon; result 1.
int Weapon_FireCurrent(ServerApi* api, Element* shooter, veFloat dt);
// Makes the current slot one the element may use and tells its client.
void Weapon_CheckSlot(Element* element, ServerApi* api);
// While the all-weapons switch is on, a player gets all four weapons with
// their full ammunition; its client hears of each one that changed.
void Weapon_GrantCheatWeapons(ServerApi* api, Element* element);
// The highest usable slot (Shredder, rocket, grenade, blaster).
void Weapon_SelectBestSlot(Element* element, ServerApi* api);

void Weapon_FireBlaster(ServerApi* api, Element* shooter);
void Weapon_FireGrenade(ServerApi* api, Element* shooter, veFloat dt);
void Weapon_FireRocket(ServerApi* api, Element* shooter);
void Weapon_FireShredder(ServerApi* api, Element* shooter, veFloat dt);

int Weapon_BlasterControl(ServerApi* api, Element* self, Element* other, veFloat dt);
int Weapon_GrenadeControl(ServerApi* api, Element* self, Element* other, veFloat dt);
int Weapon_RocketControl(ServerApi* api, Element* self, Element* other, veFloat dt);
int Weapon_ShredderControl(ServerApi* api, Element* self, Element* other, veFloat dt);

// 1-4 for the blaster bolt, grenade, rocket and Shredder trace controls,
// 0 for any other.
int Weapon_OfControl(ControlProc control);

// Puts the projectile controls into the game rules' table.
void Rules_AddRules(GameRules* rules);
// The player control's damage (the imports' player.Damage): Player_Damage
// with a whole amount and knockback, no hit code and no frame time.
void Player_DamageLink(ServerApi* api, Element* attacker, Element* victim, int amount, int knockback);
// The host's table: base's entries with the projectile controls added.
// The copy is kept in one static record; the result lives for the program.
const GameRules* Rules_GameRules(const GameRules* base);
