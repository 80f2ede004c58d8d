// The bots' weapons: the choice by range band at a change of mode and by
// each weapon's range while walking, the decision to fire, the lead of a
// moving target and the shot itself through the weapons' fire functions.
#include "Game/LevelWeapons.h"
#include "Game/GameImports.h"
#include "Rules/BotInternal.h"
#include "Rules/Weapons.h"

using namespace bot;

namespace {

constexpr veFloat kCloseRange = 50;
constexpr veFloat kFarExtra = 500;
constexpr veFloat kAnyRange = 10000;
constexpr veFloat kLeadSpeed = 0.3f;
constexpr veFloat kLeadCheck = 1;
constexpr uint8_t kMotionFall = 2;
constexpr uint8_t kMotionIdle = 4;
constexpr uint8_t kMotionShoot = 7;
// The row is the band from Bot_RangeBand and the entries are weapon slots in order of preference.
// Slot 0 ends a list, because Bot_ChooseWeapon takes it unchecked.
constexpr int kBandLists[3][4] = {{3, 0, 0, 0}, {3, 1, 2, 0}, {3, 2, 1, 0}};

bool Usable(const Element* e, int slot) { return e->hasItem[slot] && e->itemAmount[slot] > 0; }
bool HoldFire() { return Game_CheatOn(Game_Imports.cheats.botsHoldFire); }

} // namespace

// Returns the aim unchanged for a target no faster than kLeadSpeed. Otherwise it adds a lead that
// depends on the weapon in hand, and it may also zero the target's stored velocity.
veVec3 Bot_LeadAim(ServerApi* api, Element* e, Element* t, veVec3 aim)
{
    BotMind* m = e->botMind;
    if (!m || !t || !(Length(t->velocity) > kLeadSpeed))
        return aim;
    const veFloat now = Now(api);
    // A new target gets a far-off stored position and a check time of 0, so its first check runs
    // at once without matching the old target's place.
    if (m->leadTarget != t) {
        m->leadTarget = t;
        m->leadCheckTime = 0;
        m->leadPosition = veVec3{kFarAway, kFarAway, kFarAway};
    }
    if (now >= m->leadCheckTime) {
        // A target that still has a velocity but stands where the last lead saw it is not really
        // moving. Leading it would make the shot miss.
        if (IsZero(Sub(t->position, m->leadPosition)))
            t->velocity = veVec3{0, 0, 0};
        m->leadCheckTime = now + kLeadCheck;
    }
    if (!(Length(t->velocity) > kLeadSpeed))
        return aim;
    m->leadPosition = t->position;
    const int slot = e->weaponSlot;
    if (slot == 0 || slot == 2) {
        const WeaponConfig& w = Weapons[slot];
        const veFloat speed = w.projectileSpeed * 0.5f;
        if (speed > 0 && w.botAimError != 0) {
            // The lead is the flight time at half the projectile speed, scaled by botAimError.
            // With speed 1000, distance 1000 and botAimError 1 the time is 2, so the aim moves by
            // twice the velocity.
            const veFloat time = Distance(e->position, t->position) / speed * w.botAimError;
            aim = Add(aim, Scale(t->velocity, time));
        }
    } else if (slot == 1) {
        aim = Add(aim, t->velocity);
    } else if (slot == 3) {
        aim.x += static_cast<veFloat>(Bot_Random(10) - 5);
        aim.y += static_cast<veFloat>(Bot_Random(10) - 5);
        aim.z += static_cast<veFloat>(Bot_Random(10) - 5);
    }
    return aim;
}

// With a preferred distance of 400, band 0 reaches to 400, band 1 to 900 and band 2 lies beyond.
// With closeRange both limits are 50, so band 1 cannot occur.
int Bot_RangeBand(const Element* e)
{
    const BotSettings* s = Bot_Settings(e);
    const veFloat nearD = s->closeRange ? kCloseRange : s->preferredDistance;
    const veFloat farD = s->closeRange ? kCloseRange : nearD + kFarExtra;
    const veFloat d = TargetDistance(e);
    return d <= nearD ? 0 : d <= farD ? 1 : 2;
}

int Bot_RangeValue(const Element* e)
{
    static const int kValues[3] = {2, 6, 10};
    return kValues[Bot_RangeBand(e)];
}

// Takes the first usable slot. Slot 0 needs no ammo, and if no entry fits the current slot stays.
void Bot_ChooseWeapon(const int* list, Element* e)
{
    for (int i = 0; i < 4; ++i) {
        const int w = list[i];
        if (w == 0) {
            e->weaponSlot = 0;
            return;
        }
        if (w > 0 && w < kWeaponSlots && Usable(e, w)) {
            e->weaponSlot = static_cast<int16_t>(w);
            return;
        }
    }
}

void Bot_ChooseWeaponForBand(Element* e) { Bot_ChooseWeapon(kBandLists[Bot_RangeBand(e)], e); }

int Bot_SelectWeapon(Element* e, int slot)
{
    if (e->weaponSlot < 0 || e->weaponSlot >= kWeaponSlots || slot < 0 || slot >= kWeaponSlots || !Usable(e, slot))
        return 0;
    e->weaponSlot = static_cast<int16_t>(slot);
    return 1;
}

void Bot_RangeAndFire(ServerApi* api, Element* e, int permission, veFloat dt)
{
    BotMind* m = e->botMind;
    BotSettings* s = Bot_Settings(e);
    Element* t = TargetOf(e);
    if (!m || !t)
        return;
    const veFloat d = Distance(e->position, t->position);
    // The loop does not stop at a match, so the highest usable slot that reaches the target wins.
    // If none reaches, the old slot stays.
    for (int w = 0; w < kWeaponSlots; ++w)
        if (Usable(e, w) && s->weaponRange[w] >= d)
            e->weaponSlot = static_cast<int16_t>(w);
    const int slot = e->weaponSlot;
    veFloat range = kAnyRange;
    int atOnce = 0;
    if (slot >= 0 && slot < kWeaponSlots) {
        range = s->weaponRange[slot];
        atOnce = s->fireAtOnce[slot];
    }
    const veFloat whole = std::trunc(range);
    // An odd whole part of the range works as a switch: 1501 lets the bot fire at a standing
    // target up to 10000 away, 1500 does not. Slot 1 is excluded.
    const bool odd = std::isfinite(whole) && std::fabs(std::fmod(whole, 2.0f)) == 1;
    if (slot != 1 && odd && IsZero(t->velocity))
        range = kAnyRange;
    bool anyAmmo = false;
    for (int w = 0; w < kWeaponSlots; ++w)
        anyAmmo = anyAmmo || e->itemAmount[w] > 0;
    if (!anyAmmo)
        range = 1;

    if (e->motion != kMotionFall && e->movementState != MoveState_Air && !Dying(t) && permission) {
        if (m->seenTime > 0 && d <= range) {
            const veVec3 at = t->position;
            Bot_Aim(&at, e, api, dt);
            // The bot's element may no longer be in use after the shot, so nothing more is written
            // to it then.
            if (!e->used)
                return;
            if (atOnce)
                s->standFire = 1;
            if (s->standFire)
                e->motion = kMotionShoot;
        } else {
            s->standFire = s->staticSwitch;
            if (s->standFire)
                e->motion = kMotionIdle;
        }
    }
    if (Dying(t) && s->standFire)
        e->motion = kMotionIdle;
}

int Bot_Fire(ServerApi* api, Element* e, veFloat dt)
{
    const BotSettings* s = Bot_Settings(e);
    if (ClientSide(api) || !s->armed || HoldFire() || Now(api) < e->nextFireTime)
        return 0;
    // The slot is read after this check, so that a change made by it decides which weapon fires.
    Weapon_CheckSlot(e, api);
    const int slot = e->weaponSlot;
    switch (slot) {
    case 0: Weapon_FireBlaster(api, e); break;
    case 1: Weapon_FireGrenade(api, e, dt); break;
    case 2: Weapon_FireRocket(api, e); break;
    case 3: Weapon_FireShredder(api, e, dt); break;
    default: return 0;
    }
    const int skill = s->skill;
    // A higher skill means a longer wait: skill 3 with an interval of 0.5 adds 1.5 seconds.
    e->nextFireTime += static_cast<veFloat>(skill) * Weapons[slot].refireInterval;
    return 1;
}

// Turns the bot towards the led aim for the shot, then puts the old transform back, except with
// slot 3, where the new facing stays. A null point fires along the current facing.
int Bot_Aim(const veVec3* point, Element* e, ServerApi* api, veFloat dt)
{
    if (ClientSide(api) || !Bot_Settings(e)->armed)
        return 0;
    if (!point)
        return Bot_Fire(api, e, dt);
    const veVec3 aim = Bot_LeadAim(api, e, TargetOf(e), *point);
    const veXform saved = e->transform;
    const veVec3 muzzle = Add(e->position, e->shotOffset);
    const veVec3 d = Sub(aim, muzzle);
    Bot_FaceVector(&d, e);
    PlaceTranslation(e);
    const int slot = e->weaponSlot;
    const int fired = Bot_Fire(api, e, dt);
    if (slot != 3) {
        e->transform = saved;
        PlaceTranslation(e);
    }
    return fired;
}
