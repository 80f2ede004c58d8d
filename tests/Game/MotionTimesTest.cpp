// The server's motion times come from the in-process client's actor of the
// same element: a player's run loops through its motion, and a motion its
// actor lacks stops the game with the text that names it. A network client
// has no motion times: its players' times run on between the server's
// records instead of falling back to the first frame.
#include "ClientSupport.h"
#include "NetSupport.h"
#include "PlaySupport.h"

#include "Actor/Motion.h"
#include "Game/DeathMatch.h"
#include "Game/PlayerControl.h"
#include "datakit/GameData.h"

namespace {

struct MotionGame {
    nettest::LocalGame game;
    veActorTemplate* figure = clienttest::PlayerTemplate();
    Element* element = nullptr;
    Element* copy = nullptr;

    MotionGame()
    {
        element = game.AddMover(0.0f);
        if (!element || !figure)
            return;
        const int index = static_cast<int>(element - game.server->elements);
        copy = &game.client->elements[index];
        copy->used = 1;
        copy->actorTemplate = figure;
        // The rows the level index tables give the player motions.
        const char* const names[] = {"Walk", "Run", "Hit", "Die", "Idle"};
        for (int m = 0; m < 5; ++m) {
            game.gm->motionNames[m].used = 1;
            std::strncpy(game.gm->motionNames[m].name, names[m], sizeof game.gm->motionNames[m].name - 1);
        }
        game.gm->motionNames[20].used = 1;
        std::strncpy(game.gm->motionNames[20].name, "Volteretas", sizeof game.gm->motionNames[20].name - 1);
    }
    ~MotionGame()
    {
        if (copy)
            copy->actorTemplate = nullptr;
        veActor_DestroyTemplate(&figure);
    }
    MotionGame(const MotionGame&) = delete;
    MotionGame& operator=(const MotionGame&) = delete;

    void Times(int motion, veFloat* start, veFloat* end)
    {
        *start = -1.0f;
        *end = -1.0f;
        game.server->api.GetMotionTimes(game.server, element, motion, start, end);
    }
};

TEST(ServerMotionTimes, TheClientsActorOfTheSameElementGivesTheNamedMotionsExtents)
{
    MotionGame m;
    ASSERT_NE(m.copy, nullptr);
    veMotion* run = veActor_GetMotionByName(m.figure, "Run");
    ASSERT_NE(run, nullptr);
    float runStart = 0, runEnd = 0;
    ASSERT_TRUE(veMotion_GetTimeExtents(run, &runStart, &runEnd));
    ASSERT_GT(runEnd, runStart);

    veFloat start, end;
    m.Times(1, &start, &end);
    EXPECT_FLOAT_EQ(start, runStart);
    EXPECT_FLOAT_EQ(end, runEnd);
    EXPECT_TRUE(nettest::Errors().empty());

    // No times: the rest pose, a row the level never named, a number past
    // the table, and a client element without an actor.
    for (int motion : {255, 6, 128, -1}) {
        m.Times(motion, &start, &end);
        EXPECT_EQ(start, 0.0f) << motion;
        EXPECT_EQ(end, 0.0f) << motion;
    }
    m.copy->actorTemplate = nullptr;
    m.Times(1, &start, &end);
    EXPECT_EQ(end, 0.0f);
    EXPECT_TRUE(nettest::Errors().empty());
}

TEST(ServerMotionTimes, AMotionTheActorLacksIsCritical)
{
    MotionGame m;
    ASSERT_NE(m.copy, nullptr);
    veFloat start, end;
    m.Times(20, &start, &end);
    ASSERT_EQ(nettest::Errors().size(), 1u);
    EXPECT_EQ(nettest::Errors()[0], "[ERROR] Animaci\xF3n 'Volteretas' no encontrada en uno de los modelos 3D .ACT\n");
    EXPECT_EQ(end, 0.0f);
}

TEST(ServerMotionTimes, ARunningPlayersMotionTimeLoopsThroughItsRun)
{
    MotionGame m;
    ASSERT_NE(m.copy, nullptr);
    veFloat start, end;
    m.Times(1, &start, &end);
    const veFloat span = end - start;
    ASSERT_GT(span, 0.0f);
    m.element->motion = 1;
    m.element->motionTime = start;
    // Advanced by more than a whole run, the time comes round into it.
    const veFloat step = span * 0.3f;
    bool wrapped = false;
    veFloat last = m.element->motionTime;
    for (int i = 0; i < 5; ++i) {
        Element_AdvanceMotion(&m.game.server->api, m.element, 1, step, 1);
        EXPECT_GE(m.element->motionTime, start);
        EXPECT_LE(m.element->motionTime, end);
        wrapped = wrapped || m.element->motionTime < last;
        last = m.element->motionTime;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NE(m.element->motionTime, start) << "the run plays instead of standing at its first frame";
}

TEST(ClientMotionTimes, WithoutMotionTimesAWrappingMotionKeepsItsAdvancedTime)
{
    ServerApi api{};
    api.side = ApiSide_Client;
    Element e{};
    e.motionTime = 0.5f;
    EXPECT_EQ(Element_AdvanceMotion(&api, &e, 1, 0.25f, 1), 1);
    EXPECT_FLOAT_EQ(e.motionTime, 0.75f);
    EXPECT_EQ(Element_AdvanceMotion(&api, &e, 1, -1.0f, 1), 1);
    EXPECT_FLOAT_EQ(e.motionTime, -0.25f);
    // Without wrapping the end holds, as on the server.
    e.motionTime = 0.5f;
    Element_AdvanceMotion(&api, &e, 1, 0.25f, 0);
    EXPECT_FLOAT_EQ(e.motionTime, 0.0f);
}

TEST(ClientMotionTimes, AStandingPlayersTimeRunsOnUnderTheClientsControl)
{
    playtest::PlayWorld w(datakit::Play_TestRoom(), ApiSide_Client);
    Element* e = w.NewPlayer(0, 1);
    w.Settle(e);
    e->motion = PlayerMotion_Idle;
    e->motionTime = 0.25f;
    w.Run(e, 10, 0.01f);
    EXPECT_EQ(e->motion, PlayerMotion_Idle);
    EXPECT_NEAR(e->motionTime, 0.35f, 1e-4f);
}

} // namespace
