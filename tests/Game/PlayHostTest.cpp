// The game rules inside a single-player game of the real server and its
// in-process client: the join spawns the player at the level's start, and
// 200 moves holding the forward speed walk it along its view.
#include "NetSupport.h"
#include "PlaySupport.h"
#include "Game/ClientView.h"
#include "Game/SaveGame.h"
#include "datakit/GameData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Built on the first call and then kept for the whole run, so the games that load it share one
// world. No game owns it, which is why the RulesGame destructor takes it out of gm instead of
// freeing it.
veWorld* TestRoom()
{
    static veWorld* world = worldtest::Build(datakit::Play_TestRoom());
    return world;
}

// Takes the place of the server's level loader: it ignores the file name, hands over the prepared
// world, and reports 1, or 0 when the world could not be built.
int AdoptTestRoom(GameMgr* gm, const char*)
{
    gm->world = TestRoom();
    return gm->world != nullptr;
}

// The demo level as the demo folder holds it.
int AdoptOrvak(GameMgr* gm, const char*)
{
    // Static for the same reason as the test room. A second game on this level therefore meets the
    // world as the first one left it, including each model's open mark.
    static veWorld* world = playtest::BuildWithMotions(datakit::GameData_Orvak());
    gm->world = world;
    // ListModels starts its count from zero, so a repeated load replaces the list instead of
    // appending to it.
    playtest::ListModels(gm);
    return gm->world != nullptr;
}

class RulesGame {
public:
    explicit RulesGame(int (*loadLevel)(GameMgr*, const char*) = AdoptTestRoom)
    {
        // The rules keep their state in globals that outlive a game. Without this reset, settings
        // and recorded errors of an earlier test would leak into this one. The default argument
        // also clears the player links, so no command file runs here.
        playtest::PlayWorld::ResetGameState();
        gm = std::make_unique<GameMgr>();
        // Width sits in the upper 16 bits and height in the lower 16: 640 x 480 becomes
        // 0x028001E0.
        gm->screenSize = (640u << 16) | 480u;
        net = NetMgr_Create(1);
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, Player_Rules());
        server = Server_Create(gm.get(), net, client, "levels\\sala", Player_Rules());
        server->loadGameLevel = loadLevel;
        server->levelLoad = nettest::StubSetWorld;
        CurrentServer = server;
        // The literal is split because a hex escape takes in as many hex digits as follow it:
        // unsplit, the A of Ana would become part of the last escape.
        const JoinRecord join = {"\x01\x01\x01" "Ana", kNetIdLocal};
        // The result is stored rather than asserted, because GoogleTest's fatal checks cannot be
        // used in a constructor. Tests that depend on the join assert it themselves.
        joined = Server_AddClient(server, &join);
    }
    ~RulesGame()
    {
        // The server was created from the client and the net manager, so it goes first. The
        // GameMgr is a member and outlives this body, so it is still there for all three calls.
        Server_Destroy(server);
        Client_Destroy(client);
        NetMgr_Destroy(net);
        gm->world = nullptr;
        CurrentServer = nullptr;
    }
    RulesGame(const RulesGame&) = delete;
    RulesGame& operator=(const RulesGame&) = delete;

    // The clock moves before the server runs, so the rules see the new time. Nothing here reads
    // the packets that the frame queues, so both directions are emptied to keep them from piling
    // up over thousands of frames.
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
        // The order and width of these writes are the block's format and must match what the
        // parser reads. The block goes straight to the parser for slot 0, past the queues, and
        // must be sent before the Frame that is to use it.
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

    // Looked up anew at each call, since a level change may put another element in the slot.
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
    // The whole word is compared, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(player->flags, 0x2084);
    EXPECT_TRUE(player->control == &Player_Control);
    EXPECT_FLOAT_EQ(player->position.x, 0);

    // It falls to the floor, then 200 moves hold the forward speed.
    veFloat t = 0;
    for (int i = 0; i < 100; ++i) {
        // The time is advanced inside the argument, so each block carries a later client time than
        // the one before.
        game.Move(t += 0.01f, 0, 0.5f);
        game.Frame();
    }
    ASSERT_NEAR(player->position.y, 5, 0.2f);
    const veVec3 start = player->position;
    for (int i = 0; i < 200; ++i) {
        game.Move(t += 0.01f, 700, 0.5f);
        game.Frame();
    }
    // The expected path is stepped by the movement rule: gain 7, move, then keep 93 percent. The
    // first frame has v = 7 and covers 0.07, the second has v = 13.51 and covers 0.1351. After 200
    // frames the sum is about 186.7 units.
    double v = 0, distance = 0;
    for (int i = 0; i < 200; ++i) {
        v += 700 * 0.01;
        distance += v * 0.01;
        v *= 1 - 7 * 0.01;
    }
    // Yaw 0 looks along -z and a positive yaw turns towards -x, hence both minus signs. For 0.5
    // that is about -89.5 in x and -163.9 in z.
    EXPECT_NEAR(player->position.x - start.x, -std::sin(0.5) * distance, 1.0);
    EXPECT_NEAR(player->position.z - start.z, -std::cos(0.5) * distance, 1.0);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // reached with an empty list.
    EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
}

TEST(PlayHost, ALevelChangeKeepsThePlayersLives)
{
    RulesGame game;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Element* player = game.Player();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->itemAmount[ItemEntry_Lives], 3);
    // A value other than the starting 3, so that a fresh spawn cannot pass for a carried one. It
    // must be set before the carry-over is taken.
    player->itemAmount[ItemEntry_Lives] = 1;
    Game_CarryLivesOver();
    game.server->newLevel = 1;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    ASSERT_NE(game.Player(), nullptr);
    EXPECT_EQ(game.Player()->itemAmount[ItemEntry_Lives], 1);
    // The spawn has used up the carry-over; a flag left standing would mark a later spawn as a
    // level change too.
    EXPECT_EQ(PlayerSpawn.carry.levelChange, 0);
}

// The health found at each heal, in order. It is global because the rule is a plain function
// pointer and can capture nothing.
std::vector<veFloat> gHeals;

// Stands in for the healing rule. It raises the element's health and the client's copy together,
// as the two must agree.
int CountHeal(ServerApi* api, Element* e, int32_t amount, veFloat mode)
{
    EXPECT_EQ(amount, 5);
    EXPECT_FLOAT_EQ(mode, 0.1f);
    gHeals.push_back(e->health);
    e->health += amount;
    ServerApi_SetClientHealth(api, e->clientSlot, e->health);
    return 1;
}

TEST(PlayHost, APlayerUnderHalfHealthHealsTenSecondsAfterItsLastDamage)
{
    RulesGame game;
    // A copy with one entry replaced, so the shared rules table stays as it is for other tests.
    GameRules rules = *game.server->rules;
    rules.HealPlayer = CountHeal;
    game.server->rules = &rules;
    gHeals.clear();
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Element* player = game.Player();
    ASSERT_NE(player, nullptr);
    // As when the in-process client has acknowledged the level's data.
    ClientSlot& slot = game.server->slots[0];
    ASSERT_EQ(slot.netState, NetState_Playing);
    slot.stateAcked[NetState_Playing] = 1;
    slot.ping = 0.25f;
    // Set apart from the slot's 0.25, so that the later comparison shows that the frames copied
    // the ping.
    ScoreRows[0].ping = 0.0f;
    PlayerSpawn.start.healthRegeneration = 1;
    player->health = 40;
    ServerApi_SetClientHealth(&game.server->api, 0, 40);
    const veFloat hurt = game.gm->gameTime;
    std::vector<veFloat> times;
    // 170 frames of 0.1 s make 17 s, enough for the heals near 10.1 s and 15.2 s. The tolerance of
    // 0.15 allows for one frame's step.
    for (int i = 0; i < 170; ++i) {
        const size_t before = gHeals.size();
        game.Frame(0.1f);
        if (gHeals.size() != before)
            times.push_back(game.gm->gameTime - hurt);
    }
    // The scoreboard row of the single player carries the slot's ping.
    EXPECT_FLOAT_EQ(ScoreRows[0].ping, slot.ping);
    // 10 s held off, then every 5 s: 40 -> 45 -> 50, where it stops.
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 10.1f, 0.15f);
    EXPECT_NEAR(times[1], 15.2f, 0.15f);
    EXPECT_EQ(player->health, 50);

    // Dead players stay dead.
    player->health = 0;
    player->movementState = MoveState_Dead;
    ServerApi_SetClientHealth(&game.server->api, 0, 0);
    gHeals.clear();
    // 20 s is twice the hold-off, so a heal that was still possible would have shown.
    for (int i = 0; i < 200; ++i)
        game.Frame(0.1f);
    EXPECT_TRUE(gHeals.empty());
    // Without the level's setting nobody heals.
    PlayerSpawn.start.healthRegeneration = 0;
    player->movementState = MoveState_Ground;
    player->health = 30;
    ServerApi_SetClientHealth(&game.server->api, 0, 30);
    for (int i = 0; i < 200; ++i)
        game.Frame(0.1f);
    EXPECT_TRUE(gHeals.empty());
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
    // The lowest height on the way is kept, because a dip into the floor at a seam could be gone
    // again by the last frame.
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

namespace {

// Returns the first element in use with that class name, or null. Unused entries are passed over
// before their name is looked at.
Element* FindElement(Server* server, const char* className)
{
    for (Element& e : server->elements)
        if (e.used && std::strcmp(e.className, className) == 0)
            return &e;
    return nullptr;
}

TEST(PlayHost, InTheDemoLevelWalkingIntoTheDoorOpensItAndLeadsIntoTheSecondRoom)
{
    // At the game's frame steps and at the 2 ms of the headless program,
    // whose small steps of gravity keep the player's box sunk by a hair into
    // the floor across the doorway's seam.
    for (const veFloat dt : {0.01f, 0.002f}) {
        SCOPED_TRACE(dt);
        RulesGame game(AdoptOrvak);
        ASSERT_EQ(game.joined, 1);
        veFloat t = 0;
        auto frames = [&](veFloat seconds, veFloat forward, veFloat yaw, auto&& each) {
            // Rounded, not cut off, since 0.01f and 0.002f are not exact: 1 s gives 100 or 500
            // frames. The time t runs on from one call to the next.
            const long n = std::lround(seconds / dt);
            for (long i = 0; i < n; ++i) {
                game.Move(t += dt, forward, yaw);
                game.Frame(dt);
                each();
            }
        };
        frames(1.0f, 0, 0, [] {});
        Element* player = game.Player();
        Element* door = FindElement(game.server, "Door");
        ASSERT_TRUE(player && door);
        EXPECT_EQ(door->movementState, MoveState_Mover);
        EXPECT_EQ(veWorld_GetModelUserData(door->worldModel), door);

        // On the doorway's axis in the first room, facing +x, as a player
        // who walked there and turned with the keys stands.
        player->position = veVec3{128, 5, 128.03f};
        // The previous position and the transform move along, so that the next frame does not
        // start from a mix of the old place and the new.
        player->previousPosition = player->position;
        player->transform.TX = player->position.x;
        player->transform.TZ = player->position.z;
        // Slightly past a quarter turn, so the walk drifts by about 0.0012 in z per unit of x.
        // Over the roughly 386 units that 4 s could cover, this is under half a unit, within the
        // tolerance of 1 below.
        const veFloat facingPlusX = -1.572f;
        // What the in-process client shows of the door opens the doorway's
        // portal between the rooms while the door moves.
        Element* shown = &game.client->elements[door - game.server->elements];
        const veBspModel* model = door->worldModel;
        veFloat highest = 0;
        int opened = 0;
        bool portalOpened = false;
        bool portalFollows = true;
        bool enteredClosed = false;
        frames(4.0f, 700, facingPlusX, [&] {
            // Must come before the reads of model->open, as this call brings the mark up to the
            // door's current state.
            Client_UpdateVisuals(game.client, shown, 0);
            portalOpened = portalOpened || model->open;
            portalFollows = portalFollows && (model->open != 0) == (door->movementState == MoveState_MoverReturn);
            // Counts the first sighting of the moving state and then stays at 1, so it is a flag,
            // not a number of openings.
            opened += door->movementState == MoveState_MoverReturn && !opened ? 1 : 0;
            highest = std::max(highest, door->transform.TY);
            enteredClosed = enteredClosed || (!opened && player->position.x >= 256);
        });
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(enteredClosed);
        EXPECT_TRUE(portalFollows);
        EXPECT_NEAR(highest, 240, 1);
        EXPECT_GT(player->position.x, 330) << "the player walked into the second room";
        EXPECT_NEAR(player->position.z, 128, 1);

        // Behind the player the door comes back down and rests.
        frames(4.0f, 0, facingPlusX, [] {});
        EXPECT_EQ(door->movementState, MoveState_Mover);
        EXPECT_FLOAT_EQ(door->transform.TY, 0);
        // The frames of the descent did not update the visuals, so the mark needs this call before
        // it is checked.
        Client_UpdateVisuals(game.client, shown, 0);
        EXPECT_TRUE(portalOpened);
        EXPECT_EQ(model->open, 0);
        EXPECT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    }
}

} // namespace
