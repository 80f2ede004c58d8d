// The bot's mind and think loop: its random sequence, target choice, sight,
// patience, patrols, contact with players, lava, facing and its free.
#include "BotSupport.h"

using namespace bottest;

namespace {

TEST(BotRandom, FollowsTheSixteenBitSequence)
{
    Bots = BotGlobals{};
    // x = 17 x 21 + 1 = 358, then 358 x 21 + 1 = 7519, 7519 x 21 + 1 = 157900
    // mod 65536 = 26828; each scaled as c x 16384 / (1073725440 / n).
    EXPECT_EQ(Bot_Random(1000), 358 * 16384 / (1073725440 / 1000));
    EXPECT_EQ(Bot_Random(1000), 7519 * 16384 / (1073725440 / 1000));
    EXPECT_EQ(Bots.random, 7519);
    EXPECT_EQ(Bot_Random(4), static_cast<int>(26828u * 16384u / (1073725440u / 4)));
    // The top of the range: a state of 65535 counts as 65534, and the result
    // stays below n.
    uint32_t before = 0;
    while (((before * 21u + 1u) & 0xFFFFu) != 65535u)
        ++before;
    Bots.random = static_cast<uint16_t>(before);
    EXPECT_EQ(Bot_Random(7), static_cast<int>(65534u * 16384u / (1073725440u / 7)));
    EXPECT_EQ(Bots.random, 65535);
    for (int i = 0; i < 2000; ++i) {
        const int r = Bot_Random(3);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 3);
    }
}

TEST(BotGeometry, FlatDistanceCountsHeightTwiceAndTurnsAboutY)
{
    const veVec3 a{0, 0, 0}, b{3, 2, 0};
    EXPECT_FLOAT_EQ(Bot_DistanceFlat(&a, &b), 5.0f);
    veVec3 r;
    const veVec3 x{1, 7, 0};
    Bot_RotateY(&r, &x, 3.14159265f / 2);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_FLOAT_EQ(r.y, 7);
    EXPECT_NEAR(r.z, -1, 1e-6);
}

TEST(BotTarget, BotsAreChosenAgainAfterThreeSecondsOthersAfterTen)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.BotClient(veVec3{0, 5, 0}, 1);
    Element* other = w.BotClient(veVec3{200, 5, 0}, 2);
    BotMind* m = bot->botMind;
    EXPECT_EQ(Bot_ChooseTarget(&w.api, bot), 1);
    EXPECT_EQ(Val(m->target), other);
    EXPECT_FLOAT_EQ(m->retargetTime, 3);
    EXPECT_EQ(m->botTargetCount, 2);
    // The second bot pick in a row switches to the rule without bots, which
    // finds no one better than the fallback and waits 12 s.
    w.time = 3;
    Bot_ChooseTarget(&w.api, bot);
    EXPECT_EQ(m->botTargetCount, 0);
    EXPECT_FLOAT_EQ(m->retargetTime, 15);

    // A human is kept for 10 s; right after it, the first bot pick already
    // switches to rule 1.
    Element* human = w.Player(veVec3{-200, 5, 0}, 0);
    w.time = 15;
    Bot_ChooseTarget(&w.api, bot);
    EXPECT_EQ(Val(m->target), human);
    EXPECT_FLOAT_EQ(m->retargetTime, 25);
    EXPECT_EQ(m->botTargetCount, 1);
    EXPECT_EQ(Val(m->lastHuman), human);
    human->movementState = MoveState_Dead;
    w.time = 25;
    Bot_ChooseTarget(&w.api, bot);
    EXPECT_EQ(m->botTargetCount, 0);
    EXPECT_FLOAT_EQ(m->retargetTime, 37);
}

TEST(BotTarget, PicksTheEarlierOfEqualOnesAndAFragLeader)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    Element* first = w.Player(veVec3{300, 5, 0}, 0);
    Element* second = w.Player(veVec3{-300, 5, 0}, 1);
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), first);
    // A leader of more than ten frags over the best bot wins outright.
    second->position = veVec3{-200, 5, 0};
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), second);
    Element* rival = w.BotClient(veVec3{0, 5, 300}, 3);
    rival->frags = 1;
    first->frags = 12;
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), first);
    first->frags = 11;
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), second);
}

TEST(BotTarget, PrefersAVisiblePlayerToANearerHiddenOne)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{300, 5, 0});
    Element* seen = w.Player(veVec3{-100, 5, 0}, 0);
    // Under the low ceiling block the eye point lies inside solid.
    Element* hidden = w.Player(veVec3{400, 5, 300}, 1);
    EXPECT_EQ(Bot_CanSee(&hidden->position, &bot->position, w.world), 0);
    EXPECT_EQ(Bot_CanSee(&seen->position, &bot->position, w.world), 1);
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), seen);
    seen->movementState = MoveState_Dying;
    EXPECT_EQ(Bot_PickTarget(&w.api, bot, 0), hidden);
}

TEST(BotThink, PatientBotStandsWhenTheTargetStaysUnseen)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    w.Player(veVec3{400, 5, 300}, 0);   // under the low ceiling block: out of sight
    bot->botMind->patient = 1;
    Bot_Settings(bot)->patience = 0.5f;
    w.Think(bot, 10);
    EXPECT_EQ(Bot_Settings(bot)->firstThinkDone, 1);
    w.Think(bot, 60);
    EXPECT_EQ(bot->motion, 4);
    const veVec3 at = bot->position;
    const veFloat mode = bot->botMind->modeTime;
    w.Think(bot, 20);
    EXPECT_EQ(bot->motion, 4);
    EXPECT_FLOAT_EQ(bot->position.x, at.x);
    EXPECT_FLOAT_EQ(bot->position.z, at.z);
    EXPECT_GT(bot->botMind->modeTime, mode);
}

// The strip beyond the ledges, far from the world's origin: a bot without a
// patrol or the rethink switch walks towards the player it sees there.
TEST(BotThink, ABotWithoutPatrolOrRethinkHeadsForItsTarget)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{-450, 5, -760});
    Element* p = w.Player(veVec3{450, 5, -760}, 0);
    Bot_Settings(bot)->armed = 0;
    const veFloat before = veVec3_DistanceBetween(&bot->position, &p->position);
    w.Think(bot, 300);
    EXPECT_FLOAT_EQ(bot->botMind->aimPoint.x, 450);
    EXPECT_LT(veVec3_DistanceBetween(&bot->position, &p->position), before - 200);
}

// A level's enemies often start above the floor; one that waits unseen
// settles on the floor instead of hanging where it was placed.
TEST(BotThink, AWaitingBotFallsToTheFloor)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 120, 0});
    bot->movementState = MoveState_Air;
    w.Player(veVec3{400, 5, 300}, 0);   // out of sight
    bot->botMind->patient = 1;
    w.Think(bot, 200);
    EXPECT_EQ(bot->motion, 4);
    EXPECT_NEAR(bot->position.y, 5, 1);
    EXPECT_NEAR(bot->position.x, 0, 1);
    EXPECT_NEAR(bot->position.z, 0, 1);
}

TEST(BotThink, PatrolStaysOnPointOneWhenPointTwoIsEmpty)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    w.Player(veVec3{-150, 5, 300}, 0);
    BotSettings* s = Bot_Settings(bot);
    s->patrol[0] = veVec3{20, 5, 20};
    // Point 1 is reached at once (within 50 in x and z), point 2 is empty and
    // sends the bot back to point 1; on that frame the bot aims at its target.
    for (int i = 0; i < 5; ++i) {
        w.Think(bot, 1);
        EXPECT_EQ(s->patrolIndex, i % 2 == 0 ? 2 : 1) << "frame " << i;
        EXPECT_FLOAT_EQ(bot->botMind->aimPoint.x, i % 2 == 0 ? 20 : -150) << "frame " << i;
        bot->position = veVec3{0, 5, 0};
        bot->transform.TX = bot->transform.TZ = 0;
    }
}

TEST(BotThink, TouchHurtsEveryTwoSecondsAndPushes)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    Element* p = w.Player(veVec3{40, 5, 0}, 0);
    BotSettings* s = Bot_Settings(bot);
    s->touchEnabled = 1;
    s->touchRadius = 80;
    s->touchDamage = 10;
    s->pushOnTouch = 1;
    veStr_Copy(bot->commandFile, sizeof bot->commandFile, "toque.ini");
    for (int i = 0; i < 300; ++i) {
        w.time = i * kDt;
        p->position = veVec3{40, 5, 0};
        Bot_TouchPlayers(&w.api, bot, kDt);
    }
    EXPECT_EQ(p->health, 100 - 2 * 10);
    ASSERT_EQ(w.files.size(), 2u);
    EXPECT_EQ(w.files[0].file, "toque.ini");
    EXPECT_EQ(w.files[0].player, p);
    EXPECT_EQ(w.files[0].second, bot);
    EXPECT_FLOAT_EQ(p->velocity.x, 15 * 40);
    // Outside the radius nothing happens.
    p->position = veVec3{80, 5, 0};
    p->velocity = veVec3{0, 0, 0};
    w.time = 10;
    Bot_TouchPlayers(&w.api, bot, kDt);
    EXPECT_EQ(p->health, 80);
    EXPECT_FLOAT_EQ(p->velocity.x, 0);

    // The next touch time is the player's: a second bot in contact adds no
    // hurt of its own.
    Element* second = w.Bot(veVec3{0, 5, 60});
    *Bot_Settings(second) = *s;
    for (int i = 0; i < 300; ++i) {
        w.time = 20 + i * kDt;
        p->position = veVec3{40, 5, 20};
        Bot_TouchPlayers(&w.api, bot, kDt);
        Bot_TouchPlayers(&w.api, second, kDt);
    }
    EXPECT_EQ(p->health, 80 - 2 * 10);
}

TEST(BotThink, LavaHurtsOnceEveryHalfSecondUnlessImmune)
{
    for (int immune = 0; immune <= 1; ++immune) {
        SCOPED_TRACE(immune);
        BotWorld w(datakit::Play_TestRoom());
        Element* bot = w.Bot(veVec3{-136, 5, 264});
        Bot_Settings(bot)->lavaImmune = immune;
        for (int i = 0; i < 100; ++i)
            Bot_ContentsEffects(bot, &w.api, kDt);
        EXPECT_EQ(bot->movementState, MoveState_Lava);
        // One second: at once, then after 0.5 s.
        EXPECT_EQ(bot->health, immune ? 100 : 100 - 2 * PlayerSpawn.start.lavaDamage);
    }
}

TEST(BotFacing, ForwardAxisIsTheDirection)
{
    Element e{};
    const struct {
        veVec3 direction;
        bool keepVertical;
        veVec3 forward;
    } cases[] = {
        {{0, 0, -1}, false, {0, 0, -1}},
        {{3, 5, 4}, false, {0.6f, 0, 0.8f}},
        {{0, 3, 4}, true, {0, 0.6f, 0.8f}},
        {{0, -2, 0}, true, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        if (c.keepVertical)
            Bot_FaceVector(&c.direction, &e);
        else
            Bot_FaceDirection(&c.direction, &e);
        veVec3 f, up, side;
        veXform_GetColumn(&e.transform, 2, &f);
        EXPECT_NEAR(f.x, c.forward.x, 1e-5);
        EXPECT_NEAR(f.y, c.forward.y, 1e-5);
        EXPECT_NEAR(f.z, c.forward.z, 1e-5);
        // A rotation: unit axes, right-handed.
        veXform_GetColumn(&e.transform, 1, &up);
        veXform_GetColumn(&e.transform, 0, &side);
        EXPECT_NEAR(veVec3_Length(&up), 1, 1e-5);
        EXPECT_NEAR(veVec3_DotProduct(&up, &f), 0, 1e-5);
        EXPECT_NEAR(veVec3_DotProduct(&side, &f), 0, 1e-5);
        const veXform x = e.transform;
        const float det = x.AX * (x.BY * x.CZ - x.BZ * x.CY) - x.AY * (x.BX * x.CZ - x.BZ * x.CX) +
                          x.AZ * (x.BX * x.CY - x.BY * x.CX);
        EXPECT_NEAR(det, 1, 1e-5);
    }
    const veVec3 zero{0, 0, 0};
    Bot_FaceDirection(&zero, &e);
    EXPECT_FLOAT_EQ(e.transform.AX, 1);
    EXPECT_FLOAT_EQ(e.transform.CZ, 1);
}

TEST(BotMotion, RunsWhileMovingAndIdlesWhenStill)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    bot->motion = 4;
    bot->velocity = veVec3{100, 0, 0};
    Bot_AdvanceMotion(&w.api, bot, 1.0f);
    EXPECT_EQ(bot->motion, 1);
    EXPECT_NEAR(bot->motionTime, 0.4f, 1e-5);   // 100 x 0.004 x 1
    bot->velocity = veVec3{0, 0, 0};
    bot->motion = 2;
    bot->motionTime = 0.5f;
    Bot_AdvanceMotion(&w.api, bot, 0.6f);
    EXPECT_EQ(bot->motion, 4);
    EXPECT_FLOAT_EQ(bot->motionTime, 0);
    bot->motion = 9;
    Bot_AdvanceMotion(&w.api, bot, 0.25f);
    EXPECT_EQ(bot->motion, 4);
    EXPECT_FLOAT_EQ(bot->motionTime, 0.25f);
    Bot_AdvanceMotion(&w.api, bot, 0.9f);
    EXPECT_NEAR(bot->motionTime, 0.15f, 1e-5);   // wrapped at the end
}

TEST(BotMotion, AHugeOrEndlessStepStillEndsInsideTheMotion)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    struct Case {
        veVec3 velocity;
        veFloat dt;
    } cases[] = {
        {{1e30f, 0, 0}, 0.02f},     // many spans, each below the time's precision
        {{3e38f, 3e38f, 0}, 1.0f},  // a length that overflows
        {{0, 0, 0}, 1e30f},         // the idle motion with a huge step
        {{0, 0, 0}, -1e30f},        // and running backwards
        {{1000, 0, 0}, 2.6f},       // 10.4 spans: the remainder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        bot->velocity = c.velocity;
        bot->motion = 4;
        bot->motionTime = 0.3f;
        Bot_AdvanceMotion(&w.api, bot, c.dt);
        EXPECT_GE(bot->motionTime, 0.0f);
        EXPECT_LT(bot->motionTime, 1.0f);
    }
    EXPECT_NEAR(bot->motionTime, 0.4f, 1e-3);   // the run motion starts at 0: 10.4, wrapped
}

TEST(BotMotion, WithoutMotionTimesTheRunAndTheFallGoOnUntilTheServersNextRecord)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    ServerApi client = w.api;       // a network client's api: no motion times
    client.GetMotionTimes = nullptr;
    bot->motion = 1;
    bot->motionTime = 0.3f;
    bot->velocity = veVec3{100, 0, 0};
    Bot_AdvanceMotion(&client, bot, 1.0f);
    EXPECT_NEAR(bot->motionTime, 0.7f, 1e-5);
    bot->velocity = veVec3{0, 0, 0};
    bot->motion = 2;                // hit (falling back)
    bot->motionTime = 0.2f;
    Bot_AdvanceMotion(&client, bot, 0.1f);
    EXPECT_EQ(bot->motion, 2);
    EXPECT_NEAR(bot->motionTime, 0.3f, 1e-5);
}

TEST(BotFree, OtherBotsForgetTheirTarget)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* a = w.BotClient(veVec3{0, 5, 0}, 1);
    Element* b = w.BotClient(veVec3{100, 5, 0}, 2);
    Element* enemy = w.Bot(veVec3{-100, 5, 0});
    a->botMind->target = b;
    enemy->botMind->target = b;
    w.api.FreeElement(&w, b);
    EXPECT_EQ(Val(a->botMind->target), nullptr);
    EXPECT_EQ(Val(enemy->botMind->target), nullptr);
    EXPECT_EQ(Val(b->botMind), nullptr);
}

// A player who leaves frees its element, and the server may hand the slot
// to a projectile at once: the bot drops a target that is no longer a
// client's and picks its next one at once instead of chasing the bolt.
TEST(BotFree, ATargetWhoseSlotNowHoldsAnotherKindOfElementIsDropped)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    Element* p = w.Player(veVec3{0, 5, 300}, 0);
    Element* other = w.Player(veVec3{-300, 5, 0}, 1);
    Bot_ChooseTarget(&w.api, bot);
    ASSERT_EQ(Val(bot->botMind->target), p);
    p->used = 0;
    Element* bolt = w.NewElement("Weapon_Blaster");
    ASSERT_EQ(bolt, p);
    bolt->position = veVec3{0, 5, 200};
    w.time = 1;
    Bot_ChooseTarget(&w.api, bot);
    EXPECT_EQ(Val(bot->botMind->target), other);
}

TEST(BotThink, DoesNothingOnTheClientSide)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    w.Player(veVec3{0, 5, 300}, 0);
    w.api.side = ApiSide_Client;
    const veFloat age = bot->age;
    EXPECT_EQ(Bot_Think(&w.api, bot, nullptr, kDt), 1);
    EXPECT_FLOAT_EQ(bot->age, age);
    EXPECT_EQ(Val(bot->botMind->target), nullptr);
}

} // namespace
