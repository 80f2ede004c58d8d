// The game rules inside a single-player game of the real server and its
// in-process client: the join spawns the player at the level's start, and
// 200 moves holding the forward speed walk it along its view.
#include "NetSupport.h"
#include "PlaySupport.h"
#include "datakit/GameData.h"

#include <algorithm>
#include <cmath>

namespace {

veWorld* TestRoom()
{
    static veWorld* world = worldtest::Build(datakit::Play_TestRoom());
    return world;
}

int AdoptTestRoom(GameMgr* gm, const char*)
{
    gm->world = TestRoom();
    return gm->world != nullptr;
}

// The demo level as the demo folder holds it.
int AdoptOrvak(GameMgr* gm, const char*)
{
    static veWorld* world = playtest::BuildWithMotions(datakit::GameData_Orvak());
    gm->world = world;
    playtest::ListModels(gm);
    return gm->world != nullptr;
}

class RulesGame {
public:
    explicit RulesGame(int (*loadLevel)(GameMgr*, const char*) = AdoptTestRoom)
    {
        playtest::PlayWorld::ResetGameState();
        gm = std::make_unique<GameMgr>();
        gm->screenSize = (640u << 16) | 480u;
        net = NetMgr_Create(1);
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, Player_Rules());
        server = Server_Create(gm.get(), net, client, "levels\\sala", Player_Rules());
        server->loadGameLevel = loadLevel;
        server->levelLoad = nettest::StubSetWorld;
        CurrentServer = server;
        const JoinRecord join = {"\x01\x01\x01" "Ana", kNetIdLocal};
        joined = Server_AddClient(server, &join);
    }
    ~RulesGame()
    {
        Server_Destroy(server);
        Client_Destroy(client);
        NetMgr_Destroy(net);
        gm->world = nullptr;
        CurrentServer = nullptr;
    }
    RulesGame(const RulesGame&) = delete;
    RulesGame& operator=(const RulesGame&) = delete;

    void Frame(veFloat dt = 0.01f)
    {
        gm->gameTime += dt;
        EXPECT_EQ(Server_Frame(server, gm.get(), dt), 1);
        NetMgr_ClearQueue(net, NetDirection_Up);
        NetMgr_ClearQueue(net, NetDirection_Down);
    }

    // A move block as a client sends it.
    void Move(veFloat clientTime, veFloat forward, veFloat yaw)
    {
        ProtoRecord r;
        r.U8(Tag_Move);
        r.F32(clientTime);
        r.F32(-1.0f);
        r.F32(forward);
        r.F32(0.0f);
        r.F32(yaw);
        r.U16(0);
        r.U16(0);
        r.U16(0);
        Server_ParseClientBlock(server, 0, r.bytes, r.length);
    }

    Element* Player() const { return server->slots[0].player; }

    std::unique_ptr<GameMgr> gm;
    NetMgr* net = nullptr;
    Client* client = nullptr;
    Server* server = nullptr;
    int joined = 0;
};

TEST(PlayHost, TheJoinSpawnsThePlayerAtTheStartAndMovesWalkItAlongItsView)
{
    RulesGame game;
    ASSERT_EQ(game.joined, 1);
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Element* player = game.Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->flags, 0x2084);
    EXPECT_TRUE(player->control == &Player_Control);
    EXPECT_FLOAT_EQ(player->position.x, 0);

    // It falls to the floor, then 200 moves hold the forward speed.
    veFloat t = 0;
    for (int i = 0; i < 100; ++i) {
        game.Move(t += 0.01f, 0, 0.5f);
        game.Frame();
    }
    ASSERT_NEAR(player->position.y, 5, 0.2f);
    const veVec3 start = player->position;
    for (int i = 0; i < 200; ++i) {
        game.Move(t += 0.01f, 700, 0.5f);
        game.Frame();
    }
    double v = 0, distance = 0;
    for (int i = 0; i < 200; ++i) {
        v += 700 * 0.01;
        distance += v * 0.01;
        v *= 1 - 7 * 0.01;
    }
    EXPECT_NEAR(player->position.x - start.x, -std::sin(0.5) * distance, 1.0);
    EXPECT_NEAR(player->position.z - start.z, -std::cos(0.5) * distance, 1.0);
    EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
}

TEST(PlayHost, InTheDemoLevelThePlayerStandsOnTheFloorAndWalksAlongItsView)
{
    RulesGame game(AdoptOrvak);
    ASSERT_EQ(game.joined, 1);
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Element* player = game.Player();
    ASSERT_NE(player, nullptr);
    veFloat t = 0;
    for (int i = 0; i < 100; ++i) {
        game.Move(t += 0.01f, 0, 0);
        game.Frame();
    }
    ASSERT_NEAR(player->position.y, 5, 0.2f);
    EXPECT_NEAR(player->position.x, 128, 0.5f);
    EXPECT_NEAR(player->position.z, 208, 0.5f);
    const veVec3 start = player->position;
    veFloat lowest = start.y;
    for (int i = 0; i < 200; ++i) {
        game.Move(t += 0.01f, 700, 0);
        game.Frame();
        lowest = std::min(lowest, player->position.y);
    }
    EXPECT_GT(lowest, 4.8f);
    EXPECT_NEAR(player->position.x, start.x, 1.0);
    EXPECT_LT(player->position.z - start.z, -150);
    EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
}

} // namespace
