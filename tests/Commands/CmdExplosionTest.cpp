// fx_explosion in the rules' test room: the effect and its sound for every
// client, then the blast that hurts and pushes what it reaches.
#include "CmdWorldSupport.h"
#include "Commands/CmdTimers.h"
#include "Rules/BotMind.h"

#include <cmath>

namespace {
using cmdworld::CmdWorld;

class ExplosionCmd : public CmdWorld {
protected:
    Element* Target(veVec3 at, int health = 300)
    {
        Element* e = world->Bot(at);
        e->health = health;
        return e;
    }
    Element* Player(veVec3 at)
    {
        Element* p = world->Target(at);
        return p;
    }
};

// The words after the command are x, y, z, type, sound, radius, damage, push and lift. Type and
// sound keep their low byte, so 264 becomes 8 and 261 becomes 5. Types 3 and 9 do not even hurt
// the target, which stands 50 units away inside the radius of 100. The last row is one word short
// and is dropped whole.
TEST_F(ExplosionCmd, TheTypeKeepsItsLowByteAndTypesWithoutAnEffectDoNothing)
{
    Element* p = Player(veVec3{0, 20, 0});
    Element* t = Target(veVec3{50, 20, 0});
    struct Case {
        const char* line;
        int blasts;
        int type;
        int sound;
    } cases[] = {
        {"fx_explosion 10 20 30 3 5 100 50 0 0", 0, 0, 0},
        {"fx_explosion 10 20 30 9 5 100 50 0 0", 0, 0, 0},
        {"fx_explosion 10 20 30 264 261 0 0 0 0", 1, 8, 5},
        {"fx_explosion 10 20 30 1 255 0 0 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        world->blasts.clear();
        t->health = 300;
        Exec(c.line, p);
        // A wrong count must end the test here, because blasts[0] is read below.
        ASSERT_EQ(static_cast<int>(world->blasts.size()), c.blasts) << c.line;
        EXPECT_EQ(t->health, 300) << c.line;
        if (c.blasts) {
            EXPECT_EQ(world->blasts[0].type, c.type);
            EXPECT_EQ(world->blasts[0].sound, c.sound);
            EXPECT_EQ(world->blasts[0].at.z, 30.0f);
        }
    }
    world->blasts.clear();
    Exec("fx_explosion 10 20 30 1 1 100 50 0 0", nullptr);
    EXPECT_TRUE(world->blasts.empty()) << "nothing without an event player";
}

TEST_F(ExplosionCmd, DamageIsHeldTo100AndZeroHurtsNobody)
{
    Element* p = Player(veVec3{-300, 20, -800});
    Element* t = Target(veVec3{0, 20, 0});
    // With a damage of 0 the effect still plays. In the next call 250 is held to 100, which takes
    // the target from 300 to 200.
    Exec("fx_explosion 0 20 30 1 255 100 0 0 0", p);
    EXPECT_EQ(t->health, 300);
    EXPECT_EQ(world->blasts.size(), 1u);
    Exec("fx_explosion 0 20 30 1 255 100 250 0 0", p);
    EXPECT_EQ(t->health, 200);
    EXPECT_EQ(p->position.x, -300.0f) << "the event player stands where it stood";
}

TEST_F(ExplosionCmd, ThePushGrowsWithTheDistanceFromThePoint)
{
    Element* p = Player(veVec3{-300, 20, -800});
    Element* far = Target(veVec3{100, 20, 0});
    Element* near = Target(veVec3{0, 20, -50});
    Exec("fx_explosion 0 20 0 1 255 150 10 2 0", p);
    // The speed is the offset from the point times the push word: 100 * 2 for the far bot, 50 * 2
    // for the near one.
    EXPECT_NEAR(veVec3_Length(&far->velocity), 200.0f, 1e-3f);
    EXPECT_NEAR(veVec3_Length(&near->velocity), 100.0f, 1e-3f);
    EXPECT_GT(far->velocity.x, 0.0f);
    EXPECT_LT(near->velocity.z, 0.0f);
    // The far bot is level with the point, so its offset gives no y speed and the 40 comes from
    // the lift alone.
    Exec("fx_explosion 0 20 0 1 255 150 10 1 40", p);
    EXPECT_NEAR(far->velocity.y, 40.0f, 1e-3f) << "the lift raises the push";
}

TEST_F(ExplosionCmd, TheEventPlayerIsHurtOnlyWithinTheRadiusAndPushedAwayFromThePoint)
{
    Element* p = Player(veVec3{60, 20, 0});
    Exec("fx_explosion 0 20 0 1 255 100 10 1 0", p);
    EXPECT_EQ(p->health, 90);
    EXPECT_NEAR(p->velocity.x, 60.0f, 1e-3f);
    EXPECT_EQ(p->position.x, 60.0f);
    // Now 200 units from the point with a radius of 100, so the health stays at 90.
    p->position = veVec3{200, 20, 0};
    Exec("fx_explosion 0 20 0 1 255 100 10 1 0", p);
    EXPECT_EQ(p->health, 90);
}

TEST_F(ExplosionCmd, EnergyImmunityKeepsABotFromBlastsOfItsCode)
{
    Element* p = Player(veVec3{-300, 20, -800});
    Element* immune = Target(veVec3{0, 20, 50});
    Element* three = Target(veVec3{0, 20, -50});
    Bot_Settings(immune)->energyImmunity = -1;
    Bot_Settings(three)->energyImmunity = 3;
    // An immunity of -1 spares its bot here, while 3 does not match this blast and costs 10.
    Exec("fx_explosion 0 20 0 1 255 100 10 0 0", p);
    EXPECT_EQ(immune->health, 300);
    EXPECT_EQ(three->health, 290);
    const veVec3 saved = p->position;
    // The direct calls measure from the player's position, so it moves to within 50 units of the
    // bot. Code 3 then matches the bot's immunity and code 4 does not.
    p->position = veVec3{0, 20, 0};
    Cmd_BlastDamage(p, &saved, 1, 3, 10, 0, 0, 100, 0, &world->api);
    EXPECT_EQ(three->health, 290);
    Cmd_BlastDamage(p, &saved, 1, 4, 10, 0, 0, 100, 0, &world->api);
    EXPECT_EQ(three->health, 280);
}

TEST_F(ExplosionCmd, WhatAWallHidesIsNeitherHurtNorPushedAndTheDeadAreLeftAlone)
{
    Element* p = Player(veVec3{-300, 20, -800});
    // The room's hanging block fills x 300-500, y 150-384, z 200-400.
    Element* hidden = Target(veVec3{400, 250, 300});
    Element* open = Target(veVec3{200, 250, 180});
    Element* dead = Target(veVec3{200, 250, 400});
    dead->movementState = MoveState_Dead;
    // All three bots lie within the radius of 300, at 200, 120 and 100 units, so distance cannot
    // be what spares two of them.
    Exec("fx_explosion 200 250 300 1 255 300 10 1 0", p);
    EXPECT_EQ(hidden->health, 300);
    EXPECT_EQ(veVec3_Length(&hidden->velocity), 0.0f);
    EXPECT_EQ(open->health, 290);
    EXPECT_EQ(dead->health, 300);
}

} // namespace
