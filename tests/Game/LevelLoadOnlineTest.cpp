// A level load in an online game runs no frame for as long as it takes; on a
// slow or loaded machine that is past the session's silence limit. Here the
// load's steps are made slow on the sessions' clock, and the peer in the
// same process is served inside each step as a peer process would serve
// itself meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Game/GameTestSupport.h"
#include "Game/Session.h"
#include "Game/SessionSupport.h"

namespace {

using gametest::Errors;
using gametest::Fixture;
using zvtest::DrainServer;
using zvtest::RawPeer;
using zvtest::ServerMessage;
using zvtest::SessionClock;
using zvtest::SessionEndpoint;

// Seven slow steps of 6 s each: 42 s of load, no two of the load's own
// steps further apart than 12 s.
constexpr uint64_t kStepMs = 6000;

struct LevelLoadOnline : ::testing::Test {
    static LevelLoadOnline* current;
    Fixture f;
    SessionClock clock;
    // The peer in this process: served in every slow step.
    veSession* peer = nullptr;
    // Run at the first slow step (a peer that goes away mid-load).
    void (*atFirstStep)(LevelLoadOnline*) = nullptr;
    int steps = 0;

    static uint64_t Now(void* user) { return static_cast<LevelLoadOnline*>(user)->clock.now; }
    static void Step()
    {
        LevelLoadOnline* t = current;
        // The game manager's own release after the test runs the links too.
        if (!t)
            return;
        if (t->steps++ == 0 && t->atFirstStep)
            t->atFirstStep(t);
        t->clock.now += kStepMs;
        veSession_Service(t->peer);
    }
    void SetUp() override
    {
        current = this;
        veSession_Init(&veSession_Process);
        veSession_Process.port = 0;
        veSession_Process.hooks = {Now, nullptr, this};
        GameMgrLinks& l = f.mgr->links;
        l.ResetForLevel = [](int, int) { Step(); };
        l.StartLevelMusic = [](const char*) { Step(); };
        l.MemoryData = [] { Step(); };
        l.LoadHudFonts = [](veWorld*) { Step(); return 1; };
        l.LoadHudGraphics = [](veWorld*) { Step(); return 1; };
        l.SetMusicVolume = [](int) { Step(); };
    }
    void TearDown() override
    {
        veSession_Close(&veSession_Process);
        veSession_Process.hooks = {nullptr, nullptr, nullptr};
        current = nullptr;
    }
    void Load()
    {
        ASSERT_EQ(GameMgr_LoadLevel(f.mgr, "levels\\orvak"), 1) << (Errors().empty() ? "" : Errors()[0]);
        EXPECT_EQ(steps, 7);
        ASSERT_GT(steps * kStepMs, kSessionSilenceMs);
    }
};
LevelLoadOnline* LevelLoadOnline::current = nullptr;

// Every event a client has now, none when its session is fine.
std::vector<int32_t> ClientEvents(veSession* s)
{
    std::vector<int32_t> events;
    for (int i = 0; i < 100; ++i) {
        int32_t event = 0, length = 0;
        const uint8_t* data = nullptr;
        if (!veSession_ClientReceive(s, &event, &length, &data) || event == SessionEvent_None)
            break;
        events.push_back(event);
    }
    return events;
}

TEST_F(LevelLoadOnline, AClientThatLoadsPastTheSilenceLimitStaysInTheSession)
{
    SessionEndpoint host(&clock);
    ASSERT_EQ(veSession_Host(host.get(), "1ASrv"), 1);
    host->hooks.user = this;
    host->hooks.nowMs = Now;
    peer = host.get();
    veSession_Process.port = veSession_BoundPort(host.get());
    veSession_Process.hooks.waitPump = [](void* user) { DrainServer(static_cast<LevelLoadOnline*>(user)->peer); };
    ASSERT_EQ(veSession_Create(&veSession_Process), 1);
    int32_t count = 0;
    SessionInfo* list = nullptr;
    ASSERT_EQ(veSession_Connect(&veSession_Process, "", &count, &list), 1);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(veSession_Join(&veSession_Process, &list[0], "1BAna"), 1);
    const int32_t anaId = veSession_Process.localPlayerId;
    DrainServer(host.get());

    Load();

    EXPECT_EQ(ClientEvents(&veSession_Process), std::vector<int32_t>{});
    for (const ServerMessage& m : DrainServer(host.get()))
        EXPECT_NE(m.event, SessionEvent_PlayerLeft) << m.sender;
    // The session still carries blocks to the client.
    const uint8_t block[] = {7, 8};
    ASSERT_EQ(veSession_SendToPlayer(host.get(), sizeof block, anaId, 1, block), 1);
    std::vector<int32_t> events;
    zvtest::PumpUntil([&] {
        events = ClientEvents(&veSession_Process);
        return !events.empty();
    });
    EXPECT_EQ(events, std::vector<int32_t>{SessionEvent_GameData});
}

TEST_F(LevelLoadOnline, AHostThatLoadsKeepsItsLiveClientAndStillDropsTheGoneAndTheSilent)
{
    ASSERT_EQ(veSession_Host(&veSession_Process, "1ASrv"), 1);
    const uint16_t port = veSession_BoundPort(&veSession_Process);
    SessionEndpoint client(&clock, port);
    client->hooks.user = this;
    client->hooks.nowMs = Now;
    client->hooks.waitPump = [](void*) { DrainServer(&veSession_Process); };
    ASSERT_EQ(veSession_Create(client.get()), 1);
    int32_t count = 0;
    SessionInfo* list = nullptr;
    ASSERT_EQ(veSession_Connect(client.get(), "", &count, &list), 1);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(veSession_Join(client.get(), &list[0], "1BAna"), 1);
    const int32_t anaId = client->localPlayerId;
    peer = client.get();

    // One peer says nothing from its join on; one closes its socket during
    // the load.
    static std::unique_ptr<RawPeer> silent, closing;
    silent = std::make_unique<RawPeer>(port);
    closing = std::make_unique<RawPeer>(port);
    const int32_t silentId = silent->Join(&veSession_Process, "1CQuiet");
    const int32_t closingId = closing->Join(&veSession_Process, "1DGone");
    ASSERT_NE(silentId, 0);
    ASSERT_NE(closingId, 0);
    DrainServer(&veSession_Process);
    atFirstStep = [](LevelLoadOnline*) { closing.reset(); };

    Load();

    std::vector<int32_t> left;
    zvtest::PumpUntil([&] {
        for (const ServerMessage& m : DrainServer(&veSession_Process))
            if (m.event == SessionEvent_PlayerLeft)
                left.push_back(m.sender);
        return left.size() >= 2;
    });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int32_t>{silentId, closingId}));
    bool anaIn = false;
    for (const SessionConn& c : veSession_Process.conns)
        anaIn = anaIn || (c.state == SessionConn_Joined && c.playerId == anaId);
    EXPECT_TRUE(anaIn);
    EXPECT_EQ(ClientEvents(client.get()), std::vector<int32_t>{});
    EXPECT_TRUE(silent->AwaitClose(&veSession_Process));
    silent.reset();
}

} // namespace
