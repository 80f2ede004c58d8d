// The bots' modes and walks: re-decisions, the goal search, blocked walks,
// drops ahead and the close-range bands.
#include "BotSupport.h"

#include <algorithm>
#include <cmath>

using namespace bottest;

namespace {

// The high ledge's wall faces +z at z = -300 from x 0 to 512, 60 high: too
// high to step onto.
constexpr veVec3 kAtWall{100, 5, -268};

TEST(BotModes, ReconsiderFollowsTheSightTimers)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    bot->botMind->target = w.Player(veVec3{0, 5, 100}, 0);
    BotMind* m = bot->botMind;
    const struct {
        veFloat seen, unseen;
        std::vector<int> modes;
    } cases[] = {
        {0, 11, {BotMode_Hunt, BotMode_SeekGoal}},
        {0, 6, {BotMode_Search, BotMode_Hunt, BotMode_SeekGoal}},
        {0, 1, {BotMode_Search, BotMode_Hunt}},
        {2, 0, {BotMode_Engage}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 30; ++i) {
            m->seenTime = c.seen;
            m->unseenTime = c.unseen;
            m->modeTime = m->totalSeen = 5;
            EXPECT_EQ(Bot_Reconsider(&w.api, bot, -1, 0, kDt), 1);
            EXPECT_NE(std::find(c.modes.begin(), c.modes.end(), m->mode), c.modes.end()) << c.unseen;
            EXPECT_FLOAT_EQ(m->modeTime, 0);
            EXPECT_FLOAT_EQ(m->totalSeen, 0);
        }
    }
    // Neither seen nor unseen yet: nothing to decide.
    m->seenTime = m->unseenTime = 0;
    m->mode = BotMode_Strafe;
    EXPECT_EQ(Bot_Reconsider(&w.api, bot, -1, 0, kDt), 0);
    EXPECT_EQ(m->mode, BotMode_Strafe);
    // A given mode is taken; entering retreat notes the health.
    bot->health = 40;
    EXPECT_EQ(Bot_Reconsider(&w.api, bot, BotMode_Retreat, 0, kDt), 1);
    EXPECT_EQ(m->mode, BotMode_Retreat);
    EXPECT_EQ(m->healthMark, 40);
}

TEST(BotModes, HasPassedLooksAtTheFlatDirection)
{
    const veVec3 at{0, 0, 0};
    const struct {
        veVec3 direction, goal;
        int passed;
    } cases[] = {
        {{1, 0, 0}, {10, 50, 0}, 0},
        {{1, 0, 0}, {-10, 0, 1}, 1},
        {{0, 0, 1}, {10, 0, 0.1f}, 0},
        {{1, 0, 0}, {0, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bot_HasPassed(&c.direction, &c.goal, &at), c.passed);
}

TEST(BotGoal, SideTwoTakesOnlyAnOpenProbeAndKeepsTheDirection)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    BotMind* m = bot->botMind;
    const veVec3 aim{0, 5, -200};
    veVec3 out{0.6f, 0, 0.8f};
    ASSERT_EQ(Bot_FindGoalNear(&aim, &w.api, bot, 2, 300, &out), 1);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    // 80 % of a free 300-unit probe, at the bot's own height.
    EXPECT_FLOAT_EQ(m->goalPoint.y, 5);
    const veVec3 flat{m->goalPoint.x, 5, m->goalPoint.z};
    EXPECT_NEAR(veVec3_DistanceBetween(&flat, &bot->position), 240, 1);
    EXPECT_LT(m->goalPoint.z, 0);   // a toward list: within 90 degrees of the aim
}

TEST(BotGoal, ShortProbesAreIgnored)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(kAtWall);
    BotMind* m = bot->botMind;
    const veVec3 aim{100, 5, -600};
    // Every probe into the wall stops within 25 units; only the probes
    // along it count, and since none of them is closer to the aim, the
    // direction stays as it was.
    veVec3 out{0, 0, 1};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Bot_FindGoalNear(&aim, &w.api, bot, 1, 300, &out), 1);
        EXPECT_FLOAT_EQ(out.z, 1);
        EXPECT_NEAR(m->goalPoint.z, kAtWall.z, 1);
        EXPECT_NEAR(std::fabs(m->goalPoint.x - kAtWall.x), 240, 1);
    }
}

TEST(BotWalk, FiveBlockedMovesInARowStartTheStrafe)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(kAtWall);
    BotMind* m = bot->botMind;
    m->target = w.Player(veVec3{100, 5, 200}, 0);
    for (int i = 1; i <= 5; ++i) {
        m->mode = BotMode_Default;
        m->goalPoint = veVec3{100, 5, -450};
        m->moveDirection = veVec3{0, 0, -1};
        bot->velocity = veVec3{0, 0, -900};
        w.time += kDt;
        Bot_FollowRoute(&w.api, bot, kDt);
        EXPECT_EQ(Bot_Settings(bot)->wallBlocked, 1);
        if (i < 5) {
            EXPECT_EQ(m->stuckCount, i);
            EXPECT_NE(m->mode, BotMode_Strafe);
        }
    }
    EXPECT_EQ(m->stuckCount, 0);
    EXPECT_EQ(m->mode, BotMode_Strafe);
    EXPECT_TRUE(Val(m->motion) == &Bot_MoveDirect);
    EXPECT_NEAR(Bot_Settings(bot)->nextItemTime, w.time + 2, 1e-4);
}

TEST(BotWalk, ADropAheadStepsBackAndTheSeventeenthStartsTheStrafe)
{
    BotWorld w(datakit::Play_TestRoom());
    // On the low ledge (top 40), its centre past the front edge: the box
    // still stands on it, half the box hangs over the 40-unit drop.
    const veVec3 edge{-100, 45, -280};
    Element* bot = w.Bot(edge);
    Bot_Settings(bot)->maxDrop = 10;
    BotMind* m = bot->botMind;
    m->target = w.Player(veVec3{-100, 5, 200}, 0);
    for (int i = 1; i <= 17; ++i) {
        bot->position = bot->previousPosition = edge;
        bot->velocity = veVec3{0, 0, 0};
        bot->movementState = MoveState_Ground;
        m->mode = BotMode_Default;
        m->goalPoint = veVec3{-100, 45, 400};
        m->moveDirection = veVec3{0, 0, 1};
        w.time += kDt;
        Bot_FollowRoute(&w.api, bot, kDt);
        if (i < 17) {
            ASSERT_EQ(m->dropCount, i);
            EXPECT_FLOAT_EQ(bot->position.z, edge.z);
        }
    }
    EXPECT_EQ(m->dropCount, 0);
    EXPECT_EQ(m->mode, BotMode_Strafe);
    // With a drop it may take, the same place is no drop.
    Bot_Settings(bot)->maxDrop = 60;
    EXPECT_EQ(Bot_CheckDrop(&edge, &w.api, bot), 0);
    bot->movementState = MoveState_Air;
    Bot_Settings(bot)->maxDrop = 10;
    EXPECT_EQ(Bot_CheckDrop(&edge, &w.api, bot), 0);   // never while in the air
}

TEST(BotBands, CloseRangeMeasuresAgainstFifty)
{
    BotWorld w(datakit::Play_TestRoom());
    Element* bot = w.Bot(veVec3{0, 5, 0});
    Element* p = w.Player(veVec3{0, 5, 40}, 0);
    bot->botMind->target = p;
    BotSettings* s = Bot_Settings(bot);
    s->preferredDistance = 400;
    const struct {
        int closeRange;
        veFloat distance;
        int band;
    } cases[] = {{1, 40, 0}, {1, 50, 0}, {1, 51, 2}, {0, 51, 0}, {0, 400, 0}, {0, 900, 1}, {0, 901, 2}};
    for (const auto& c : cases) {
        s->closeRange = c.closeRange;
        p->position = veVec3{0, 5, c.distance};
        EXPECT_EQ(Bot_RangeBand(bot), c.band) << c.closeRange << " " << c.distance;
    }
    // Close range on: within 50 the engage backs off; at 60 it never moves
    // across, whatever the draws.
    s->closeRange = 1;
    p->position = veVec3{0, 5, 45};
    bot->botMind->mode = BotMode_Engage;
    bot->botMind->seenTime = 1;
    Bot_RunHandler(&w.api, bot, kDt);
    EXPECT_EQ(bot->botMind->side, -1);
    p->position = veVec3{0, 5, 60};
    for (int i = 0; i < 20; ++i) {
        bot->botMind->mode = BotMode_Engage;
        bot->botMind->modeTime = bot->botMind->totalSeen = bot->botMind->totalUnseen = 0;
        Bot_RunHandler(&w.api, bot, kDt);
        EXPECT_NE(bot->botMind->side, 0);
    }
}

} // namespace
