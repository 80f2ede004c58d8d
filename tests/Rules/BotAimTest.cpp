// The bots' weapon choice, fire decision, lead and refire.
#include "BotSupport.h"

#include <cmath>

using namespace bottest;

namespace {

// Marks the slot as carried whatever the ammo, so an amount of 0 makes a weapon the bot has but
// cannot fire.
void Arm(Element* bot, int slot, int ammo)
{
    bot->hasItem[slot] = 1;
    bot->itemAmount[slot] = ammo;
}

// Slots 0 to 3 are blaster, grenade, rocket and Shredder. At 200 units the bot gives up a loaded
// rocket for the blaster, and takes the Shredder as soon as it has rounds. At 1000 units it goes
// back to the rocket.
TEST(BotWeapons, TheCloseBandTakesTheBlasterWhenTheShredderIsEmpty)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    bot->botMind->target = w.Player(veVec3{0, 5, 200}, 0);
    Arm(bot, 1, 10);
    Arm(bot, 2, 10);
    Arm(bot, 3, 0);
    bot->weaponSlot = 2;
    Bot_ChooseWeaponForBand(bot);
    EXPECT_EQ(bot->weaponSlot, 0);
    Arm(bot, 3, 5);
    Bot_ChooseWeaponForBand(bot);
    EXPECT_EQ(bot->weaponSlot, 3);
    // The far band prefers the rocket to the grenade.
    Arm(bot, 3, 0);
    Val(bot->botMind->target)->position = veVec3{0, 5, -1000};
    Bot_ChooseWeaponForBand(bot);
    EXPECT_EQ(bot->weaponSlot, 2);
    // Selecting returns 1 and switches when the slot can be used. Slot 3 was emptied above, so it
    // is refused.
    EXPECT_EQ(Bot_SelectWeapon(bot, 1), 1);
    EXPECT_EQ(bot->weaponSlot, 1);
    EXPECT_EQ(Bot_SelectWeapon(bot, 3), 0);
}

// The target stands 900 across and 700 deep away, about 1140 units, beyond both ranges. The pair
// 501 and 500 differs only in being odd or even, and only the odd one fires. A moving target or
// the grenade in slot 1 cancels the exception.
TEST(BotWeapons, AnOddRangeReachesAStandingTargetAtAnyDistance)
{
    const struct {
        int slot;
        veFloat range;
        veVec3 targetVelocity;
        bool fires;
    } cases[] = {
        {0, 501, {0, 0, 0}, true},
        {0, 500, {0, 0, 0}, false},
        {0, 501, {50, 0, 0}, false},
        {2, 501, {0, 0, 0}, true},
        {1, 501, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        SCOPED_TRACE(c.range);
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{-450, 5, 450});
        Element* target = w.Player(veVec3{450, 5, -250}, 0);   // 1140 away
        target->velocity = c.targetVelocity;
        bot->botMind->target = target;
        bot->botMind->seenTime = 1;
        // Takes the blaster away, so that the weapon under test is the one carried; the case for
        // slot 0 gets it back from Arm.
        bot->hasItem[0] = 0;
        Arm(bot, c.slot, 10);
        BotSettings* s = Bot_Settings(bot);
        // Clears the other ranges, so that none but the case's own can allow the shot.
        for (veFloat& r : s->weaponRange)
            r = 0;
        s->weaponRange[c.slot] = c.range;
        bot->weaponSlot = static_cast<int16_t>(c.slot);
        w.time = 1;
        // A changed next fire time is the evidence of a shot, so the old value is kept to compare.
        const veFloat before = bot->nextFireTime;
        Bot_RangeAndFire(&w.api, bot, 1, kDt);
        EXPECT_EQ(bot->nextFireTime != before, c.fires);
    }
}

TEST(BotWeapons, WithoutAmmunitionOnlyATargetWithinOneUnitIsAimedAt)
{
    for (veFloat d : {2.0f, 0.5f}) {
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{0, 5, 0});
        Element* target = w.Player(veVec3{d, 5, 0}, 0);
        bot->botMind->target = target;
        bot->botMind->seenTime = 1;
        bot->itemAmount[0] = 0;
        w.time = 1;
        Bot_RangeAndFire(&w.api, bot, 1, kDt);
        // The aim runs the fire, whose refire share is added even when no
        // shot leaves.
        EXPECT_EQ(bot->nextFireTime > 0, d < 1) << d;
    }
}

// Lifts the obstacles one at a time on the same bot: no sight yet, then no permission (the
// argument 0), then the hold cheat. The shot comes once none is left, which shows that each check
// blocked it alone.
TEST(BotWeapons, NoFireWithoutPermissionSightOrWhileHeld)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    bot->botMind->target = w.Player(veVec3{0, 5, 300}, 0);
    w.time = 1;
    Bot_RangeAndFire(&w.api, bot, 1, kDt);
    EXPECT_FLOAT_EQ(bot->nextFireTime, 0);   // never seen yet
    bot->botMind->seenTime = 1;
    Bot_RangeAndFire(&w.api, bot, 0, kDt);
    EXPECT_FLOAT_EQ(bot->nextFireTime, 0);
    int hold = 1;
    Game_Imports.cheats.botsHoldFire = &hold;
    Bot_RangeAndFire(&w.api, bot, 1, kDt);
    EXPECT_FLOAT_EQ(bot->nextFireTime, 0);
    hold = 0;
    Bot_RangeAndFire(&w.api, bot, 1, kDt);
    EXPECT_GT(bot->nextFireTime, 1);
    EXPECT_EQ(w.Count("Weapon_Blaster"), 1);
    // The cheat points at a local variable, so it must be cleared before that goes out of scope.
    Game_Imports.cheats.botsHoldFire = nullptr;
}

// The lead is velocity x travel time x aim error. Over 500 units at half of speed 1000 the travel
// takes 1 s, so a target moving at 200 is led by 200, and by 100 when the aim error is 0.5.
TEST(BotAim, LeadsAMovingTargetByWeapon)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    Element* target = w.Player(veVec3{0, 5, -500}, 0);
    const veVec3 aim = target->position;
    Weapons[0].projectileSpeed = 1000;
    Weapons[2].projectileSpeed = 1000;
    const struct {
        int slot;
        veFloat aimError;
        veFloat lead;
    } cases[] = {
        {1, 1, 200},    // one second of travel
        {0, 1, 200},    // 500 / (1000 x 0.5) x 1 seconds
        {0, 0, 0},      // no aim error: no lead
        {2, 0.5f, 100}, // the aim error scales the lead
    };
    for (const auto& c : cases) {
        target->velocity = veVec3{200, 0, 0};
        target->position.x += 1;   // moved since the last check
        Weapons[c.slot].botAimError = c.aimError;
        bot->weaponSlot = static_cast<int16_t>(c.slot);
        // Puts two seconds between the checks, so each case is measured afresh.
        w.time += 2;
        const veVec3 to{target->position.x, aim.y, aim.z};
        const veVec3 r = Bot_LeadAim(&w.api, bot, target, to);
        EXPECT_NEAR(r.x - to.x, c.lead, 0.01) << c.slot;
        EXPECT_FLOAT_EQ(r.z, to.z);
    }
    // The Shredder gets no lead, just an offset of at most 5 units in x and y.
    bot->weaponSlot = 3;
    const veVec3 r = Bot_LeadAim(&w.api, bot, target, aim);
    EXPECT_LE(std::fabs(r.x - aim.x), 5);
    EXPECT_LE(std::fabs(r.y - aim.y), 5);
    // A target that has not moved since its last check has a stale velocity.
    bot->weaponSlot = 1;
    // Time passes but the position stays, so the call sets the target's own velocity to zero.
    w.time += 2;
    Bot_LeadAim(&w.api, bot, target, aim);
    EXPECT_FLOAT_EQ(target->velocity.x, 0);
}

// The interval is multiplied by skill + 1: twice the weapon's own for skill 1, eleven times for
// skill 10. The last shot is tried at time 100, long past the wait, so the refusal comes from
// armed being 0.
TEST(BotFire, SkillMultipliesTheRefireInterval)
{
    for (int skill : {1, 10}) {
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{0, 5, 0});
        Bot_Settings(bot)->skill = skill;
        w.time = 5;
        ASSERT_EQ(Bot_Fire(&w.api, bot, kDt), 1);
        EXPECT_NEAR(bot->nextFireTime - 5, (skill + 1) * Weapons[0].refireInterval, 1e-4) << skill;
        EXPECT_EQ(Bot_Fire(&w.api, bot, kDt), 0);   // not before the next fire time
        Bot_Settings(bot)->armed = 0;
        w.time = 100;
        EXPECT_EQ(Bot_Fire(&w.api, bot, kDt), 0);
    }
}

TEST(BotAim, FacesTheAimPointOnlyForTheShredder)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    // The point lies 130 above the bot. The Shredder must still turn it level: a body pitched up
    // at the point would have a forward x of about 0.92, not 1.
    const veVec3 point{300, 135, 0};
    w.time = 1;
    EXPECT_EQ(Bot_Aim(&point, bot, &w.api, kDt), 1);
    EXPECT_FLOAT_EQ(bot->transform.AX, 1);   // the blaster leaves the bot as it was
    Arm(bot, 3, 10);
    bot->weaponSlot = 3;
    w.time = 50;
    EXPECT_EQ(Bot_Aim(&point, bot, &w.api, kDt), 1);
    veVec3 forward;
    veXform_GetColumn(&bot->transform, 2, &forward);
    EXPECT_NEAR(forward.x, 1, 1e-4);
}

} // namespace
