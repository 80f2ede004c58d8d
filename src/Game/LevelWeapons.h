#pragma once
// The four weapons' settings, one record per weapon slot: 0 the blaster,
// 1 the grenade launcher, 2 the rocket launcher, 3 the Shredder. Rewritten
// at every level load by the readers of the classes ConfigArmaUno,
// ConfigArmaDos, ConfigArmaTres and ConfigArmaCuatro: each writes its
// slot's defaults, then applies the first entity of its class whose active
// field is non-zero. The fire functions, projectiles, weapon view, weapon
// and ammunition items, index tables, bots and head-up display read them;
// the shell's weapon tuning mode changes the view fields live.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct veWorld;

constexpr int kWeaponSlots = 4;
constexpr size_t kWeaponPathSize = 64;
constexpr const char* kNoAnimation = "sin_animacion";

struct WeaponConfig {
    float projectileSpeed;              // units per second; also the bots' lead
    char weaponModel[kWeaponPathSize];
    char projectileModel[kWeaponPathSize];
    char fireSound[kWeaponPathSize];
    char explosionSound[kWeaponPathSize];
    veVec3 weaponOffset1;               // Posicion_arma_1
    veVec3 shotOffset1;                 // Posicion_disparo_1: forward, up, left
    veVec3 weaponOffset3;               // Posicion_arma_3, from the hand bone
    veVec3 shotOffset3;                 // Posicion_disparo_3
    veVec3 orientation1;                // Orientacion_1, degrees
    veVec3 orientation3;                // Orientacion_3
    veVec3 flashPosition1;              // Posicion_fogonazo_1
    veVec3 flashPosition3;              // Posicion_fogonazo_3
    float projectileLight[4];           // colour 0-255 and intensity
    float projectileLightRadius;
    float scale1;                       // Escala_1 (the entity gives percent)
    float scale3;                       // Escala_3; also the weapon item's scale
    float flashColour[4];
    float viewValue;
    int32_t projectileFlagA;            // status bit 0x2, 0x8 or 0x10 by slot
    int32_t projectileFlagB;            // status bit 0x1
    float projectileScale;              // also the ammunition item's scale
    char aimSpotImage[kWeaponPathSize];
    char aimSpotAlpha[kWeaponPathSize];
    char particleAnimation[kWeaponPathSize];  // frame prefix
    float refireInterval;               // 1.1 - 0.1 x rate, rate 1-10
    float moveValue;                    // not configured: 0
    float damage;                       // 0-255
    float zoneDamage;                   // 0-255, a hit in a bot's hit zone
    int32_t firstPersonOnly;
    float fuseTime;                     // grenades: 0 = never
    float flashSize1;                   // 0 = no muzzle flash
    float flashSize3;
    char flashImage[kWeaponPathSize];
    char flashAlpha[kWeaponPathSize];
    float shredderRange;                // 1-10000
    int32_t unlimitedAmmo;              // slot 3 only
    char fireAnimation[32];             // kNoAnimation = none
    float fireAnimationSpeed;
    char idleAnimation[36];
    float idleAnimationSpeed;
    float ammoPerShot;                  // 0-255
    float ammoOfItem;                   // 0-100
    float ammoWithWeapon;               // 0-100 (slot 3: above 100 gives 200)
    float botAimError;                  // -20 to 20
    float onlineHeight;                 // -255 to 255
    float crosshairA;                   // -255 to 255
    float crosshairB;                   // 1-90
};

extern WeaponConfig Weapons[kWeaponSlots];

// The slot's built-in settings.
void Weapon_SetDefaults(int slot, WeaponConfig* out);

// The view half of a slot's record into the head-up display's weapon view
// table (ShellApi/HudTables.h), which the weapon adjustment mode changes
// live, and back: the readers publish every slot they read, the mode
// applies the slot it changed.
void Weapon_PublishView(int slot);
void Weapon_ApplyView(int slot);

// The readers, each for its slot; they never fail and return 1.
int Cfg_ReadConfigArmaUno(veWorld* world);
int Cfg_ReadConfigArmaDos(veWorld* world);
int Cfg_ReadConfigArmaTres(veWorld* world);
int Cfg_ReadConfigArmaCuatro(veWorld* world);
