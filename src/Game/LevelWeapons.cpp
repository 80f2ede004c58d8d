/*
 * Fills the four records of Weapons from the level's ConfigArma entities. Each weapon class has a
 * layout, a list of Place entries in the order of the entity's fields, and Apply walks it once,
 * counting places and converting each value into the record field at the entry's offset. ReadSlot
 * drives this: it writes the defaults, applies the first active entity, then copies the result to
 * WeaponViews and LevelIndex_Names. The defaults must come first, because Apply falls back on what
 * the record already holds. Weapon_ApplyView goes the other way and brings view values changed in
 * WeaponViews back into the record.
 */
#include "Game/LevelWeapons.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Base/Text.h"
#include "Game/LevelConfig.h"
#include "Game/LevelIndex.h"
#include "ShellApi/HudTables.h"

WeaponConfig Weapons[kWeaponSlots];

namespace {
// How one place (or a run of places) of an entity lands in the record.
enum class Put {
    Number,     // a float clamped to low..high
    Percent,    // a float stored / 100
    Point,      // three floats
    Four,       // four float places
    Flag,       // an int
    Path,       // folder + text (+ ext when absent); blank keeps the default
    FlashPair,  // image then alpha; a blank image gives the explode3 pair
    Particle,   // folder + text; blank gives the default prefix
    Rate,       // rate 1-10 into the refire interval
    Text,       // a motion name, cut to its buffer
    Within,     // kept only when within low..high
    AmmoBig,    // below 0 gives 0, above 100 gives 200
    Skip,       // read with the place before it
    Active,     // the active field, read by the caller
};

// One step of a layout. The limits matter to Number and Within only, and the folder and extension
// to Path only; the other kinds leave them at zero or null. No place number is stored: it follows
// from the entries that come before.
struct Place {
    Put put;
    size_t offset;
    float low;
    float high;
    const char* folder;
    const char* ext;
};

#define WF(field) offsetof(WeaponConfig, field)
// Stands for no limit, so that a Number without a range can go through the same clamp as one that
// has a range.
constexpr float kAny = 1e30f;

// With the limits left out the value is stored as read; with only one end to limit, the other
// still has to be written out.
Place Number(size_t offset, float low = -kAny, float high = kAny) { return {Put::Number, offset, low, high, nullptr, nullptr}; }
Place Simple(Put put, size_t offset) { return {put, offset, 0, 0, nullptr, nullptr}; }
Place PathOf(size_t offset, const char* folder, const char* ext) { return {Put::Path, offset, 0, 0, folder, ext}; }

const char* const kModels = "armas\\";
const char* const kSounds = "wav\\armas\\";
const char* const kExplode = "bmp\\explode\\";
const char* const kParticles = "bmp\\fx\\";
const char* const kFlashImage = "bmp\\explode\\explode3_01.bmp";
const char* const kFlashAlpha = "bmp\\explode\\a_explode3_01.bmp";

// The weapon's placing in both views and, for the direct-fire weapons, its
// muzzle flash: the same run of fields in every layout that has them.
std::vector<Place> AimPlaces()
{
    // Seven entries, one place each. Since the run is shared by the three layouts, an entry added
    // or moved here shifts every later place in all four classes.
    return {
        Simple(Put::Point, WF(orientation1)),
        Simple(Put::Point, WF(orientation3)),
        Number(WF(viewValue)),
        Simple(Put::Point, WF(weaponOffset1)),
        Simple(Put::Point, WF(weaponOffset3)),
        Simple(Put::Point, WF(shotOffset1)),
        Simple(Put::Point, WF(shotOffset3)),
    };
}

std::vector<Place> FlashPlaces()
{
    // Eight places. The image and its alpha are handled together by FlashPair, so the alpha needs
    // a Skip entry of its own to keep the count right for what follows.
    return {
        Simple(Put::Point, WF(flashPosition1)),
        Simple(Put::Point, WF(flashPosition3)),
        Simple(Put::Percent, WF(scale1)),
        Simple(Put::Percent, WF(scale3)),
        Number(WF(flashSize1)),
        Number(WF(flashSize3)),
        Simple(Put::FlashPair, WF(flashImage)),
        Simple(Put::Skip, 0),  // the alpha, read with the image
    };
}

// How the weapon fires and what a shot does: the same run of fields in
// every layout.
std::vector<Place> ShotPlaces()
{
    // Active stores nothing, but its position in the run is what ActivePlace looks for, so each
    // layout must include this run exactly once.
    return {
        Simple(Put::Active, 0),
        Simple(Put::Rate, WF(refireInterval)),
        Number(WF(damage), 0, 255),
        Number(WF(zoneDamage), 0, 255),
        Simple(Put::Flag, WF(firstPersonOnly)),
    };
}

// The weapon's animations in the player's hands and its ammunition: the
// same run of fields in ConfigArmaUno, ConfigArmaDos and ConfigArmaTres.
std::vector<Place> AnimationAndAmmoPlaces()
{
    // ConfigArmaCuatro has its own version of this run, with an unlimited ammunition flag in the
    // middle and wider ammunition amounts, so a change here does not reach it.
    return {
        Simple(Put::Text, WF(fireAnimation)),
        Number(WF(fireAnimationSpeed)),
        Simple(Put::Text, WF(idleAnimation)),
        Number(WF(idleAnimationSpeed)),
        Number(WF(ammoPerShot), 0, 255),
        Number(WF(ammoOfItem), 0, 100),
        Number(WF(ammoWithWeapon), 0, 100),
    };
}

// One layout from its runs of places, in file order.
std::vector<Place> Join(std::initializer_list<std::vector<Place>> runs)
{
    // The runs are put end to end with nothing between them, so the order of the arguments is the
    // order of the places.
    std::vector<Place> out;
    for (const std::vector<Place>& run : runs)
        out.insert(out.end(), run.begin(), run.end());
    return out;
}

// The blaster's layout. By the counting in ActivePlace its active field is place 31: 4 leading
// places, 7 for aiming, 8 for the flash, then 11 from the light to the particle prefix, the light
// taking 4 of them. There is no place for a projectile model, so that stays at its default.
std::vector<Place> UnoLayout()
{
    return Join({{
        Number(WF(projectileSpeed), 10, 50000),
        PathOf(WF(weaponModel), kModels, ".act"),
        PathOf(WF(fireSound), kSounds, ".wav"),
        PathOf(WF(explosionSound), kSounds, ".wav"),
    }, AimPlaces(), FlashPlaces(), {
        Simple(Put::Four, WF(projectileLight)),
        Number(WF(projectileLightRadius)),
        Simple(Put::Flag, WF(projectileFlagA)),
        Simple(Put::Flag, WF(projectileFlagB)),
        Number(WF(projectileScale)),
        PathOf(WF(aimSpotImage), "bmp\\weapon\\", ".bmp"),
        PathOf(WF(aimSpotAlpha), "bmp\\weapon\\", ".bmp"),
        Simple(Put::Particle, WF(particleAnimation)),
    }, ShotPlaces(), AnimationAndAmmoPlaces(), {
        Simple(Put::Four, WF(flashColour)),
        {Put::Within, WF(botAimError), -20, 20, nullptr, nullptr},
        Number(WF(onlineHeight), -255, 255),
        Number(WF(crosshairA), -255, 255),
        Number(WF(crosshairB), 1, 90),
    }});
}

// ConfigArmaDos and ConfigArmaTres share their layout but for the speed
// range, the fuse time (Dos) and the bots' aim error (Tres).
std::vector<Place> LauncherLayout(bool grenade)
{
    // The opening part is the same for both classes, apart from the speed limits: 100 to 10000 for
    // the grenade, 10 to 50000 for the rocket. Only the two scales of the flash run appear here,
    // so the flash positions, sizes and images keep their defaults. The active field comes out at
    // place 24.
    std::vector<Place> l = Join({{
        grenade ? Number(WF(projectileSpeed), 100, 10000) : Number(WF(projectileSpeed), 10, 50000),
        PathOf(WF(weaponModel), kModels, ".act"),
        PathOf(WF(projectileModel), kModels, ".act"),
        PathOf(WF(fireSound), kSounds, ".wav"),
        PathOf(WF(explosionSound), kSounds, ".wav"),
    }, AimPlaces(), {
        Simple(Put::Percent, WF(scale1)),
        Simple(Put::Percent, WF(scale3)),
        Simple(Put::Four, WF(projectileLight)),
        Number(WF(projectileLightRadius)),
        Simple(Put::Flag, WF(projectileFlagA)),
        Simple(Put::Flag, WF(projectileFlagB)),
        Number(WF(projectileScale)),
        Simple(Put::Particle, WF(particleAnimation)),
    }, ShotPlaces()});
    // The fuse time sits between the shot run and the animations, so for ConfigArmaDos everything
    // after it lies one place further on than in ConfigArmaTres.
    if (grenade)
        l.push_back(Number(WF(fuseTime), 0, 255));
    const std::vector<Place> animationAndAmmo = AnimationAndAmmoPlaces();
    l.insert(l.end(), animationAndAmmo.begin(), animationAndAmmo.end());
    // The aim error follows the ammunition in ConfigArmaTres. It makes up for the missing fuse
    // time, so the height and crosshair values that follow have the same place numbers in both
    // classes.
    if (!grenade)
        l.push_back({Put::Within, WF(botAimError), -20, 20, nullptr, nullptr});
    l.insert(l.end(), {
        Number(WF(onlineHeight), -255, 255),
        Number(WF(crosshairA), -255, 255),
        Number(WF(crosshairB), 1, 90),
    });
    return l;
}

// The Shredder's layout has no speed, projectile, explosion or light fields; those keep what
// Weapon_SetDefaults gave them. With 2 leading places, 7 for aiming and 8 for the flash, the
// active field is place 18.
std::vector<Place> CuatroLayout()
{
    return Join({{
        PathOf(WF(weaponModel), kModels, ".act"),
        PathOf(WF(fireSound), kSounds, ".wav"),
    }, AimPlaces(), FlashPlaces(), ShotPlaces(), {
        Number(WF(shredderRange), 1, 10000),
        Simple(Put::Text, WF(fireAnimation)),
        Number(WF(fireAnimationSpeed)),
        Simple(Put::Text, WF(idleAnimation)),
        Number(WF(idleAnimationSpeed)),
        Simple(Put::Flag, WF(unlimitedAmmo)),
        Number(WF(ammoPerShot), 0, 255),
        Simple(Put::AmmoBig, WF(ammoOfItem)),
        Simple(Put::AmmoBig, WF(ammoWithWeapon)),
        Simple(Put::Four, WF(flashColour)),
        Number(WF(crosshairA), -255, 255),
        Number(WF(crosshairB), 1, 90),
    }});
}
#undef WF

// The text buffers of the record and their sizes, for cut copies.
size_t TextSize(size_t offset)
{
    // The two animation names have buffers of their own sizes, 32 and 36 bytes, both shorter than
    // a path. Copying with the path size would run over the fields behind them, so another Text
    // field with a different size needs a case here.
    if (offset == offsetof(WeaponConfig, fireAnimation))
        return sizeof(WeaponConfig::fireAnimation);
    if (offset == offsetof(WeaponConfig, idleAnimation))
        return sizeof(WeaponConfig::idleAnimation);
    return kWeaponPathSize;
}

// Places run from 1: place 0 is the origin.
int ActivePlace(const std::vector<Place>& layout)
{
    // Counts exactly as Apply does, with four places for a Four and one for anything else. If the
    // two counts ever differ, the active test reads some other field. Gives -1 for a layout
    // without an Active entry.
    int place = 1;
    for (const Place& p : layout) {
        if (p.put == Put::Active)
            return place;
        place += p.put == Put::Four ? 4 : 1;
    }
    return -1;
}

// Applies one opened entity to the record. The current field value is the fallback for the numeric
// reads, so the record must already hold the slot's defaults. The offset and the Put kind must
// agree on the field's type, as nothing checks the casts.
void Apply(const CfgEntity* e, const std::vector<Place>& layout, WeaponConfig* w)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(w);
    int place = 1;
    for (const Place& p : layout) {
        // Both pointers name the same bytes; the kind of the place decides which one is used. Skip
        // and Active carry offset 0 but write nothing, so the record's first field is not touched
        // by them.
        float* f = reinterpret_cast<float*>(base + p.offset);
        char* text = reinterpret_cast<char*>(base + p.offset);
        switch (p.put) {
        case Put::Number:
            *f = Cfg_Clamp(Cfg_Float(e, place, *f), p.low, p.high);
            break;
        // The fallback is scaled up to percent first, so that the division brings it back: a
        // default of 0.85 is offered as 85 and stored as 0.85 again, while an entity's 50 becomes
        // 0.5.
        case Put::Percent:
            *f = Cfg_Float(e, place, *f * 100.0f) / 100.0f;
            break;
        case Put::Point: {
            veVec3* v = reinterpret_cast<veVec3*>(base + p.offset);
            *v = Cfg_Point(e, place, *v);
            break;
        }
        // The four floats come from four consecutive places, and each has its own fallback, so one
        // component can keep its default while the others change.
        case Put::Four:
            for (int i = 0; i < 4; ++i)
                f[i] = Cfg_Float(e, place + i, f[i]);
            break;
        // The integer is stored as it is read, not reduced to 0 or 1.
        case Put::Flag:
            *reinterpret_cast<int32_t*>(base + p.offset) =
                Cfg_Int(e, place, *reinterpret_cast<int32_t*>(base + p.offset));
            break;
        case Put::Path:
            Cfg_MakePath(text, kWeaponPathSize, p.folder, Cfg_String(e, place), p.ext);
            break;
        // An empty image name and a null one are treated differently: only the empty one selects
        // the explode3 pair and ignores the alpha's text. Otherwise the image and the alpha from
        // the next place are each built under the explode folder, with no extension added.
        case Put::FlashPair: {
            const char* image = Cfg_String(e, place);
            if (image && image[0] == '\0') {
                veStr_Copy(w->flashImage, sizeof w->flashImage, kFlashImage);
                veStr_Copy(w->flashAlpha, sizeof w->flashAlpha, kFlashAlpha);
            } else {
                Cfg_MakePath(w->flashImage, sizeof w->flashImage, kExplode, image, nullptr);
                Cfg_MakePath(w->flashAlpha, sizeof w->flashAlpha, kExplode, Cfg_String(e, place + 1), nullptr);
            }
            break;
        }
        // Here too only an empty string selects the built-in prefix; a null goes on to
        // Cfg_MakePath. No extension is given because the field holds the start of the frame
        // names, not a whole file name.
        case Put::Particle: {
            const char* prefix = Cfg_String(e, place);
            if (prefix && prefix[0] == '\0')
                veStr_Copy(text, kWeaponPathSize, "bmp\\fx\\parti");
            else
                Cfg_MakePath(text, kWeaponPathSize, kParticles, prefix, nullptr);
            break;
        }
        case Put::Rate: {
            // The field holds an interval and not a rate, so it cannot serve as the fallback; NAN
            // marks a missing value and leaves the default interval alone. Rate 1 gives 1.0, rate
            // 5 gives 0.6 and rate 10 gives 0.1. The clamp keeps the interval from reaching zero
            // or below.
            const float rate = Cfg_Float(e, place, NAN);
            if (std::isfinite(rate))
                *f = 1.1f - 0.1f * Cfg_Clamp(rate, 1, 10);
            break;
        }
        case Put::Text:
            if (const char* name = Cfg_String(e, place); name && name[0] != '\0')
                veStr_Copy(text, TextSize(p.offset), name);
            break;
        // Unlike Number, a value outside the range is dropped and not moved to the nearest limit:
        // with limits of -20 and 20, a 25 leaves the default in place.
        case Put::Within: {
            const float value = Cfg_Float(e, place, *f);
            if (value >= p.low && value <= p.high)
                *f = value;
            break;
        }
        // Values from 0 to 100 are kept, and anything above jumps to 200: 100 stays 100, 101
        // becomes 200 and -5 becomes 0.
        case Put::AmmoBig: {
            const float value = Cfg_Float(e, place, *f);
            *f = value < 0 ? 0 : (value > 100 ? 200 : value);
            break;
        }
        case Put::Skip:
        case Put::Active:
            break;
        }
        // Must match the step in ActivePlace. Skip and Active reach this line too, since their
        // places exist in the entity even though nothing is stored for them.
        place += p.put == Put::Four ? 4 : 1;
    }
}

// The models, sounds and aim spot the level's index tables give numbers to
// (the server's level set-up runs after the readers).
void PublishIndexNames(int slot, const WeaponConfig& w)
{
    // The names are copied after the entity has been applied, and also when only the defaults are
    // in force, so the entry does not keep names from an earlier level.
    LevelIndexNames::Weapon& n = LevelIndex_Names.weapons[slot];
    veStr_Copy(n.weaponModel, sizeof n.weaponModel, w.weaponModel);
    veStr_Copy(n.projectileModel, sizeof n.projectileModel, w.projectileModel);
    veStr_Copy(n.fireSound, sizeof n.fireSound, w.fireSound);
    veStr_Copy(n.explosionSound, sizeof n.explosionSound, w.explosionSound);
    veStr_Copy(n.aimSpot, sizeof n.aimSpot, w.aimSpotImage);
    veStr_Copy(n.aimSpotAlpha, sizeof n.aimSpotAlpha, w.aimSpotAlpha);
}

// Indexed by slot, so the order must match the slot numbers passed by the four readers and the
// layout choice in ReadSlot.
const char* const kClasses[kWeaponSlots] = {"ConfigArmaUno", "ConfigArmaDos", "ConfigArmaTres", "ConfigArmaCuatro"};

// Rebuilds one slot from nothing. With no active entity in the level the defaults stand, and they
// are published just the same.
int ReadSlot(veWorld* world, int slot)
{
    WeaponConfig* w = &Weapons[slot];
    Weapon_SetDefaults(slot, w);
    const std::vector<Place> layout =
        slot == 0 ? UnoLayout() : (slot == 3 ? CuatroLayout() : LauncherLayout(slot == 1));
    // Worked out from the layout before the loop, so that the active field can be tested before
    // anything is applied.
    const int active = ActivePlace(layout);
    // An entity that cannot be opened or is inactive is passed over without changing the record.
    // The first active one ends the search, so later entities of the class have no effect and
    // settings are not merged.
    for (const veLevelEntity* entity = Cfg_Next(world, kClasses[slot], nullptr); entity;
         entity = Cfg_Next(world, kClasses[slot], entity)) {
        CfgEntity e;
        if (!Cfg_Open(&e, world, entity) || Cfg_Int(&e, active, 0) == 0)
            continue;
        Apply(&e, layout, w);
        break;
    }
    Weapon_PublishView(slot);
    PublishIndexNames(slot, *w);
    return 1;
}

void Set4(float* v, float a, float b, float c, float d)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}
} // namespace

// Starts from a cleared record, so every field not set below is zero or an empty string. The slot
// indexes the tables unchecked and must be from 0 to 3.
void Weapon_SetDefaults(int slot, WeaponConfig* w)
{
    *w = WeaponConfig{};
    static const char* const kModelsBySlot[kWeaponSlots] = {"armas\\blaster.act", "armas\\glaunch.act",
                                                            "armas\\rlaunch.act", "armas\\shredder.act"};
    static const char* const kProjectiles[kWeaponSlots] = {"", "armas\\grenade.act", "armas\\rocket.act", ""};
    static const char* const kFire[kWeaponSlots] = {"wav\\armas\\blaster_disp.wav", "wav\\armas\\granada_disp.wav",
                                                    "wav\\armas\\misil_disp.wav", "wav\\armas\\desfibradora_disp.wav"};
    static const char* const kExplosion[kWeaponSlots] = {"wav\\armas\\blaster_exp.wav", "wav\\armas\\granada_exp.wav",
                                                         "wav\\armas\\misil_exp.wav", ""};
    static const float kSpeed[kWeaponSlots] = {5600, 1100, 3600, 0};
    static const float kRefire[kWeaponSlots] = {0.6f, 0.6f, 0.8f, 0};
    static const float kDamage[kWeaponSlots] = {15, 15, 35, 25};
    static const float kProjectileScale[kWeaponSlots] = {2.5f, 2.5f, 1, 0};
    static const float kAmmoPerShot[kWeaponSlots] = {1, 1, 1, 5};
    static const float kAmmoItem[kWeaponSlots] = {20, 10, 10, 50};
    static const float kAmmoWeapon[kWeaponSlots] = {40, 10, 10, 50};
    static const float kAim[kWeaponSlots] = {1.6f, 0, 1.2f, 0};
    static const float kHeight[kWeaponSlots] = {65, 75, 75, 0};
    static const veVec3 kArm1[kWeaponSlots] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 3, 0}};
    static const veVec3 kShot1[kWeaponSlots] = {{40, -10, -8}, {40, -10, -8}, {110, -10, -10}, {16, 0, 1.5f}};
    static const veVec3 kArm3[kWeaponSlots] = {{0, -10, -33}, {30, -10, 0}, {-5, -5, 5}, {35, 5, 0}};
    static const veVec3 kShot3[kWeaponSlots] = {{100, 10, -20}, {100, 10, -20}, {90, 15, -25}, {130, 65, -25}};
    static const veVec3 kOrient1[kWeaponSlots] = {{180, -90, -180}, {0, 0, 0}, {0, 90, 0}, {0, 0, 0}};
    static const veVec3 kOrient3[kWeaponSlots] = {{90, -15, 5}, {90, -15, -85}, {90, -15, 5}, {-10, -110, -90}};
    static const veVec3 kFlash1[kWeaponSlots] = {{40, -7, -8}, {0, 0, 0}, {0, 0, 0}, {16, 0, 1.5f}};
    static const veVec3 kFlash3[kWeaponSlots] = {{0, 20, -45}, {0, 0, 0}, {0, 0, 0}, {80, 10, 0}};

    w->projectileSpeed = kSpeed[slot];
    veStr_Copy(w->weaponModel, sizeof w->weaponModel, kModelsBySlot[slot]);
    veStr_Copy(w->projectileModel, sizeof w->projectileModel, kProjectiles[slot]);
    veStr_Copy(w->fireSound, sizeof w->fireSound, kFire[slot]);
    veStr_Copy(w->explosionSound, sizeof w->explosionSound, kExplosion[slot]);
    w->weaponOffset1 = kArm1[slot];
    w->shotOffset1 = kShot1[slot];
    w->weaponOffset3 = kArm3[slot];
    w->shotOffset3 = kShot3[slot];
    w->orientation1 = kOrient1[slot];
    w->orientation3 = kOrient3[slot];
    w->flashPosition1 = kFlash1[slot];
    w->flashPosition3 = kFlash3[slot];
    // The Shredder's light stays zero from the clearing, as do its projectile speed and projectile
    // scale through their table entries.
    if (slot < 3) {
        Set4(w->projectileLight, 255, 55, 15, 255);
        w->projectileLightRadius = 320;
    }
    w->scale1 = 0.15f;
    w->scale3 = slot == 3 ? 0.8f : 0.85f;
    Set4(w->flashColour, 213, 219, 38, 128);
    w->viewValue = 5;
    w->projectileFlagA = slot == 0;
    w->projectileFlagB = slot == 1 || slot == 2;
    w->projectileScale = kProjectileScale[slot];
    // The blaster gets flash images but no flash sizes, and a size of 0 means no muzzle flash, so
    // its flash shows only when the entity gives a size.
    if (slot == 0) {
        veStr_Copy(w->aimSpotImage, sizeof w->aimSpotImage, "bmp\\weapon\\Spot_Red.Bmp");
        veStr_Copy(w->aimSpotAlpha, sizeof w->aimSpotAlpha, "bmp\\weapon\\A_Spot.Bmp");
        veStr_Copy(w->flashImage, sizeof w->flashImage, "bmp\\explode\\fogonazo01.bmp");
        veStr_Copy(w->flashAlpha, sizeof w->flashAlpha, "bmp\\explode\\a_fogonazo01.bmp");
    }
    if (slot == 3) {
        veStr_Copy(w->flashImage, sizeof w->flashImage, kFlashImage);
        veStr_Copy(w->flashAlpha, sizeof w->flashAlpha, kFlashAlpha);
        w->flashSize1 = 0.4f;
        w->flashSize3 = 1.5f;
        w->shredderRange = 10000;
    }
    if (slot < 3)
        veStr_Copy(w->particleAnimation, sizeof w->particleAnimation, slot == 1 ? "bmp\\Fx\\parti" : "bmp\\fx\\parti");
    // The table holds finished intervals, not rates: 0.6 is what rate 5 would give and 0.8 what
    // rate 3 would give.
    w->refireInterval = kRefire[slot];
    w->damage = kDamage[slot];
    w->zoneDamage = 100;
    w->fuseTime = slot == 1 ? 3.5f : 0;
    veStr_Copy(w->fireAnimation, sizeof w->fireAnimation, kNoAnimation);
    w->fireAnimationSpeed = 1;
    veStr_Copy(w->idleAnimation, sizeof w->idleAnimation, kNoAnimation);
    w->idleAnimationSpeed = 1;
    w->ammoPerShot = kAmmoPerShot[slot];
    w->ammoOfItem = kAmmoItem[slot];
    w->ammoWithWeapon = kAmmoWeapon[slot];
    w->botAimError = kAim[slot];
    w->onlineHeight = kHeight[slot];
    w->crosshairA = 40;
    w->crosshairB = 20;
}

void Weapon_PublishView(int slot)
{
    // The slot must fit both tables, whose sizes are separate constants; a slot outside either one
    // is ignored.
    if (slot < 0 || slot >= kWeaponSlots || slot >= kHudWeaponCount)
        return;
    const WeaponConfig& w = Weapons[slot];
    WeaponViewConfig& v = WeaponViews[slot];
    // The values are given by position, in the order position, shot, flash, orientation, scale.
    // Four of them have the same type, so a swap would compile without complaint.
    v.first = WeaponView{w.weaponOffset1, w.shotOffset1, w.flashPosition1, w.orientation1, w.scale1};
    v.third = WeaponView{w.weaponOffset3, w.shotOffset3, w.flashPosition3, w.orientation3, w.scale3};
    v.projectileScale = w.projectileScale;
    v.crosshairDrop = w.crosshairA;
    v.crosshairPitchDivisor = w.crosshairB;
}

void Weapon_ApplyView(int slot)
{
    if (slot < 0 || slot >= kWeaponSlots || slot >= kHudWeaponCount)
        return;
    // Only the listed view fields are written, so damage, ammunition, sounds and the rest of the
    // record survive a live adjustment.
    WeaponConfig& w = Weapons[slot];
    const WeaponViewConfig& v = WeaponViews[slot];
    w.weaponOffset1 = v.first.position;
    w.shotOffset1 = v.first.shot;
    w.flashPosition1 = v.first.flash;
    w.orientation1 = v.first.orientation;
    w.scale1 = v.first.scale;
    w.weaponOffset3 = v.third.position;
    w.shotOffset3 = v.third.shot;
    w.flashPosition3 = v.third.flash;
    w.orientation3 = v.third.orientation;
    w.scale3 = v.third.scale;
    w.projectileScale = v.projectileScale;
}

// Each reader ties its class to a fixed slot. The result is 1 even when the level has no such
// entity.
int Cfg_ReadConfigArmaUno(veWorld* world) { return ReadSlot(world, 0); }
int Cfg_ReadConfigArmaDos(veWorld* world) { return ReadSlot(world, 1); }
int Cfg_ReadConfigArmaTres(veWorld* world) { return ReadSlot(world, 2); }
int Cfg_ReadConfigArmaCuatro(veWorld* world) { return ReadSlot(world, 3); }
