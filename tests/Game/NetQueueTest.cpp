// The single-player game over the in-process queues: what each side sends
// at the join, the level start and the frames after, as the tap sees it.
#include "NetSupport.h"

#include "Base/ErrorTrailSupport.h"

#include "Engine/Engine.h"
#include "Game/GameImports.h"
#include "Game/ModuleTable.h"

#include <algorithm>

namespace {
using nettest::LocalGame;

// Plays a single-player game inside the test's process and checks the bytes that pass between its
// server and client. LocalGame's tap appends the blocks it sees to game.blocks; a test usually
// notes the size of that list, runs Frame and looks only at what was added. Blocks are judged by
// their first tag, by an integer read with I32At, or as element records through ReadUpdates. Frame
// runs the server before the client and empties each queue after its reader, so an update is sent
// and applied in one call. I32At copies its four bytes because an integer behind a one-byte tag
// need not be aligned; the caller makes sure they exist.
int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// The element records of the frame updates sent down from block `before`
// on, to one client or (netId 0) to any; a torn record fails the test.
struct Updates {
    // Counts only blocks that begin with a frame header; largest is the size in bytes of the
    // biggest of them, header included.
    int blocks = 0;
    size_t largest = 0;
    std::vector<ElementRecord> records;
};

// Walks the tapped blocks rather than the queue, which Frame has already emptied. Anything but a
// frame update to the wanted client is skipped, and the records of several blocks are joined in
// sending order.
Updates ReadUpdates(const LocalGame& game, size_t before, int32_t netId = 0)
{
    Updates out;
    for (size_t i = before; i < game.blocks.size(); ++i) {
        const nettest::Tapped& t = game.blocks[i];
        if (t.direction != NetDirection_Down || (netId != 0 && t.netId != netId) || t.bytes.empty() ||
            t.bytes[0] != Tag_FrameHeader)
            continue;
        ++out.blocks;
        out.largest = std::max(out.largest, t.bytes.size());
        veReader reader(t.bytes.data(), t.bytes.size());
        reader.u8();
        // The two floats of the header are not needed here but must be consumed, so that the
        // reader stands on the first record's tag.
        reader.f32();
        reader.f32();
        while (reader.remaining() > 0) {
            ElementRecord r;
            // The tag is read first and the record only if the tag fits. After a failure the
            // position in the block means nothing any more, so the rest of it is given up; the
            // records already read stay and the next block is still tried.
            if (reader.u8() != Tag_ElementChange || Protocol_ReadElement(&reader, &r) != 1) {
                ADD_FAILURE() << "a torn record in block " << i;
                break;
            }
            out.records.push_back(r);
        }
    }
    return out;
}

TEST(NetQueue, JoinSendsReplyStateOwnElementSlotAndTheClientTable)
{
    LocalGame game;
    ASSERT_EQ(game.joined, 1);
    const std::vector<int> tags = game.Tags(NetDirection_Down);
    ASSERT_GE(tags.size(), 5u);
    // Only the first five tags are pinned, in order. They were sent by the constructor's
    // Server_AddClient, before any frame has run.
    EXPECT_EQ(std::vector<int>(tags.begin(), tags.begin() + 5), (std::vector<int>{3, 28, 27, 18, 19}));
    const std::vector<uint8_t>& reply = game.blocks[0].bytes;
    // One tag byte and two 32-bit integers, at offsets 1 and 5.
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(I32At(reply, 1), 1);
    EXPECT_EQ(I32At(reply, 5), 0);
    EXPECT_EQ(I32At(game.blocks[1].bytes, 1), NetState_Joined);
    for (const nettest::Tapped& t : game.blocks)
        EXPECT_EQ(t.netId, kNetIdLocal);
}

TEST(NetQueue, LevelStartRunsThroughStatesThreeAndFourWithTheirAcks)
{
    LocalGame game;
    // Leaves the join's blocks out, so that the exact comparison below covers the level start
    // alone.
    const size_t before = game.blocks.size();
    game.Frame();
    const std::vector<int> down = game.Tags(NetDirection_Down, before);
    // The player's own element, state 3, the level name, its actor rows and
    // motion names each in a block of its own, the element again, state 4.
    EXPECT_EQ(down, (std::vector<int>{27, 28, 14, 9, 10, 27, 28}));
    std::vector<int32_t> states;
    for (size_t i = before; i < game.blocks.size(); ++i)
        if (game.blocks[i].direction == NetDirection_Down && game.blocks[i].bytes[0] == Tag_NetState)
            states.push_back(I32At(game.blocks[i].bytes, 1));
    EXPECT_EQ(states, (std::vector<int32_t>{NetState_Level, NetState_Playing}));

    // The client acknowledges each state it reached.
    for (int i = 0; i < 3; ++i)
        game.Frame();
    std::vector<int32_t> acks;
    for (const nettest::Tapped& t : game.blocks)
        if (t.direction == NetDirection_Up)
            for (size_t at = 0; at + 5 <= t.bytes.size(); ++at)
                if (t.bytes[at] == Tag_Ack) {
                    acks.push_back(I32At(t.bytes, at + 1));
                    break;
                }
    ASSERT_GE(acks.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(acks.begin(), acks.begin() + 3), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(game.server->slots[0].netState, NetState_Playing);
    EXPECT_TRUE(nettest::Errors().empty()) << nettest::Errors().front();
}

TEST(NetQueue, UpdatesCarryTheFrameHeaderAndOnlyWhatChanged)
{
    LocalGame game;
    game.Frame();
    Element* still = game.AddMover(0.0f);
    Element* moving = game.AddMover(100.0f);
    ASSERT_TRUE(still && moving);
    // These frames get the first full update of the two new elements out of the way, so that the
    // next one holds differences only.
    for (int i = 0; i < 6; ++i)
        game.Frame();
    const size_t before = game.blocks.size();
    game.Frame();
    std::vector<uint8_t> update;
    for (size_t i = before; i < game.blocks.size(); ++i)
        if (game.blocks[i].direction == NetDirection_Down && game.blocks[i].bytes[0] == Tag_FrameHeader)
            update = game.blocks[i].bytes;
    ASSERT_FALSE(update.empty());
    veReader reader(update.data(), update.size());
    ASSERT_EQ(reader.u8(), Tag_FrameHeader);
    EXPECT_FLOAT_EQ(reader.f32(), game.gm->gameTime);
    reader.f32();
    std::vector<ElementRecord> records;
    while (reader.remaining() > 0) {
        ASSERT_EQ(reader.u8(), Tag_ElementChange);
        ElementRecord r;
        ASSERT_EQ(Protocol_ReadElement(&reader, &r), 1);
        records.push_back(r);
    }
    // Records name an element by its place in the server's array, which the pointer difference
    // gives.
    const int stillIndex = static_cast<int>(still - game.server->elements);
    const int movingIndex = static_cast<int>(moving - game.server->elements);
    bool sawStill = false, sawMoving = false;
    for (const ElementRecord& r : records) {
        if (r.index == stillIndex) {
            sawStill = true;
            EXPECT_EQ(r.mask, 0) << "an unchanged element is its header alone";
        }
        if (r.index == movingIndex) {
            sawMoving = true;
            // At 100 units a second the mover advances 1 unit a frame. Position is the only
            // change, so no other bit may be set.
            EXPECT_EQ(r.mask, Change_Position);
            EXPECT_FLOAT_EQ(r.position.x, moving->position.x);
        }
    }
    EXPECT_TRUE(sawStill && sawMoving);
    // The client ran in the same Frame as the server, so its copy is already level with the
    // server's element.
    EXPECT_FLOAT_EQ(game.client->elements[movingIndex].position.x, moving->position.x);
}

TEST(NetQueue, ABlockLeftInAQueueIsGoneTheNextFrame)
{
    LocalGame game;
    game.Frame();
    const uint8_t stray[] = {Tag_Text, 'x', 0};
    MsgBuffer block;
    MsgBuffer_Init(&block, const_cast<uint8_t*>(stray), sizeof stray + 1);
    // The bytes are already in place, so the length is set by hand instead of being built up by
    // writes.
    block.length = sizeof stray;
    ASSERT_EQ(NetMgr_SendToClient(game.net, kNetIdLocal, &block, 1), 1);
    EXPECT_EQ(game.net->down.length, static_cast<int32_t>(sizeof stray));
    // This is the call with which Frame ends for the down queue. It drops what is waiting whether
    // or not the client has read it.
    NetMgr_ClearQueue(game.net, NetDirection_Down);
    EXPECT_EQ(game.net->down.length, 0);
}

TEST(NetQueue, FiveHundredTwelveMoversGoInWholeRecordsAcrossBlocksOfOneFrame)
{
    LocalGame game;
    game.Frame();
    // The player already holds an element, so spawning fails before the loop's own limit; that
    // failure is the normal way out.
    for (int i = 0; i < kMaxElements; ++i)
        if (!game.AddMover(50.0f + i))
            break;
    EXPECT_EQ(game.server->elementCount, kMaxElements);
    for (int i = 0; i < 5; ++i)
        game.Frame();
    // A full update of every element, about 43,000 bytes: each record
    // whole, in several blocks of the one frame.
    ClientSlot& slot = game.server->slots[0];
    // Marks every field of every element as changed, which makes the update as large as it can
    // get.
    for (uint16_t& m : slot.pendingMasks)
        m = kChangeAll;
    // Makes the client due at once, since the update is sent by a direct call and no frame moves
    // the clock on.
    slot.nextUpdateTime = 0.0f;
    // Without this the blocks would pile up in the down queue, as no client reads between them,
    // and a full queue refuses blocks.
    game.drainDown = true;
    const size_t before = game.blocks.size();
    ASSERT_EQ(Server_SendClientUpdates(game.server), 1);
    const Updates updates = ReadUpdates(game, before);
    EXPECT_LE(updates.largest, static_cast<size_t>(kNetMaxBlock));
    std::vector<bool> seen(kMaxElements, false);
    for (const ElementRecord& r : updates.records) {
        EXPECT_FALSE(seen[r.index]) << "element " << r.index << " sent twice";
        seen[r.index] = true;
    }
    EXPECT_GE(updates.blocks, 2);
    for (int i = 0; i < kMaxElements; ++i) {
        const Element& e = game.server->elements[i];
        // An element has to be in use, have a control and not be flagged as unreplicated.
        // Comparing all slots catches both missing records and records that should not have been
        // sent.
        const bool replicated = e.used && e.control && !(e.flags & ElementFlag_NotReplicated);
        EXPECT_EQ(seen[i], replicated) << "element " << i;
    }
}

TEST(NetQueue, WithStatisticsOnEachClientsPingIsDrawnOnTheScreenNotPrinted)
{
    LocalGame game;
    veModuleTable modules{};
    Game_FillModuleTable(&modules);
    // The deleter passes the address of its own copy because the engine's dispose function takes a
    // pointer to the pointer.
    std::unique_ptr<veEngine, void (*)(veEngine*)> engine(
        veSystem_NewEngine(nullptr, "net-test-no-drivers", "Zorvane 3D", &modules),
        [](veEngine* e) { veSystem_DisposeEngine(&e); });
    ASSERT_NE(engine, nullptr);
    game.gm->engine = engine.get();
    int printed = 0;
    // ConsolePrint takes a plain function, and a lambda converts to one only without captures. A
    // static pointer is reachable without capturing it.
    static int* counter;
    counter = &printed;
    Game_Imports.shell.ConsolePrint = [](const char*) { ++*counter; };
    const std::string longName = "\x01\x01\x01" + std::string(60, 'B');
    const JoinRecord second = {longName.c_str(), 10};
    ASSERT_EQ(Server_AddClient(game.server, &second), 1);

    game.Frame();
    EXPECT_EQ(veEngine_GetTextLineCount(engine.get()), 0) << "statistics off";
    game.gm->showStats = 1;
    printed = 0;
    game.Frame();
    EXPECT_EQ(printed, 0);
    // One line for each of the two clients, 15 units apart: 155 and 170.
    ASSERT_EQ(veEngine_GetTextLineCount(engine.get()), 2);
    const veEngineTextLine* firstLine = veEngine_GetTextLine(engine.get(), 0);
    const veEngineTextLine* secondLine = veEngine_GetTextLine(engine.get(), 1);
    EXPECT_EQ(firstLine->x, 2);
    EXPECT_EQ(firstLine->y, 155);
    EXPECT_EQ(secondLine->y, 170);
    // Searching backwards from position 0 is a test for a prefix. The three leading bytes of the
    // player's name do not show up in the line.
    EXPECT_EQ(std::string(firstLine->text).rfind("Client: Ana, Ping: ", 0), 0u);
    // A long name is cut; the ping stays on the line.
    const std::string line = secondLine->text;
    EXPECT_EQ(line.size(), static_cast<size_t>(kEngineTextMaxLength));
    // The ending is exactly 12 characters long. Together with the full line length it shows that
    // the name gave way and not the ping.
    EXPECT_EQ(line.substr(line.size() - 12), ", Ping: 0.00");
    // The engine is declared after the game and so goes first; the game manager must not keep a
    // pointer to it while the game is torn down.
    game.gm->engine = nullptr;
}

TEST(NetQueue, AFrameThatFillsTheLocalQueueLosesBlocksButNeverTheSinglePlayer)
{
    LocalGame game;
    game.Frame();
    Element* player = game.server->slots[0].player;
    ASSERT_NE(player, nullptr);
    const std::string text(200, 'x');
    // 150 texts of 200 characters are over 30,000 bytes with no frame in between to empty the
    // queue, so the later ones are refused.
    for (int i = 0; i < 150; ++i)
        ServerApi_SendText(&game.server->api, 0, 0, "%s", text.c_str());
    EXPECT_EQ(game.server->slots[0].active, 1);
    EXPECT_EQ(game.server->slots[0].player, player);
    EXPECT_EQ(player->used, 1);
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.server->slots[0].active, 1);
}

// Each server tells of the first few blocks the full queue refused; a
// server of a new game tells again.
TEST(NetQueue, EveryGamesServerReportsItsFirstDroppedBlocks)
{
    const std::string text(200, 'x');
    for (int game = 0; game < 2; ++game) {
        LocalGame local;
        local.Frame();
        // Started after the first frame, so that only errors from the flood of texts are counted.
        zvtest::ErrorTrail trail;
        for (int i = 0; i < 150; ++i)
            ServerApi_SendText(&local.server->api, 0, 0, "%s", text.c_str());
        int reported = 0;
        for (const std::string& e : trail.Since())
            reported += e.find("the local queue is full") != std::string::npos;
        // Far more than eight blocks are refused, but reporting stops at eight. The same number in
        // the second game shows that the count belongs to the server and not to the process.
        EXPECT_EQ(reported, 8) << "game " << game;
    }
}

// The credit banner comes with the first view element of the process; a
// reset of the game's state brings it again.
TEST(NetQueue, TheCreditBannerComesOnceUntilTheGameStateIsReset)
{
    LocalGame game;
    static std::vector<std::string>* printed;
    std::vector<std::string> lines;
    printed = &lines;
    Game_Imports.shell.ConsolePrint = [](const char* text) { printed->push_back(text); };
    const std::vector<std::string> banner = {"Zorvane 3D\n", "Motor 3D y juego en red\n"};
    // Starts from fresh globals, so that neither the join nor an earlier test can have used up the
    // banner.
    GameVars = GameGlobals{};
    game.server->api.SetViewElement(game.server, 0, nullptr);
    game.server->api.SetViewElement(game.server, 0, nullptr);
    EXPECT_EQ(lines, banner);
    GameVars = GameGlobals{};
    lines.clear();
    game.server->api.SetViewElement(game.server, 0, nullptr);
    EXPECT_EQ(lines, banner);
    // The lambda writes through a pointer to a local list, so the link must not outlive this test.
    Game_Imports.shell.ConsolePrint = nullptr;
}

TEST(NetQueue, AnElementSpawnedIntoAFreedSlotBetweenTwoUpdatesGoesWhole)
{
    LocalGame game;
    // The literal is split because B is a hex digit and would otherwise be taken into the escape
    // before it.
    const JoinRecord remote = {"\x01\x01\x01" "Bea", 10};
    ASSERT_EQ(Server_AddClient(game.server, &remote), 1);
    ClientSlot& bea = game.server->slots[1];
    game.Frame();
    // Nobody answers for the remote client in this process, so its acknowledgement of the playing
    // state is entered by hand.
    bea.stateAcked[NetState_Playing] = 1;
    Element* door = game.AddMover(0.0f);
    ASSERT_NE(door, nullptr);
    // AddMover leaves touchIndex alone, so this value marks the old element: if it turned up
    // later, the record would describe the door and not the shot.
    door->touchIndex = 2;
    door->bounds = veExtBox{{-8, 0, -8}, {8, 90, 8}};
    for (int i = 0; i < 3; ++i)
        game.Frame();
    // Freed and its slot taken again before Bea's next update.
    const int index = static_cast<int>(door - game.server->elements);
    game.server->api.FreeElement(game.server, door);
    Element* shot = game.AddMover(0.0f);
    // The test only means something if the new element really took the freed slot, so it stops
    // here otherwise.
    ASSERT_EQ(shot, door);
    const size_t before = game.blocks.size();
    game.Frame();
    bool seen = false;
    for (const ElementRecord& r : ReadUpdates(game, before, remote.netId).records) {
        if (r.index != index)
            continue;
        seen = true;
        // Comparing the slot with the door's last state would send only differences. The new
        // element has to arrive complete, with the fresh touchIndex of -1.
        EXPECT_EQ(r.mask, kChangeAll);
        EXPECT_EQ(r.touchIndex, -1);
    }
    EXPECT_TRUE(seen);
}

} // namespace

namespace {

struct CatchUpCount {
    int steps = 0;
    veFloat run = 0.0f;
};
// Global because an element's control is a plain function and cannot carry a counter of its own.
CatchUpCount g_catchUp;

int CountCatchUp(ServerApi*, Element*, Element*, veFloat dt)
{
    ++g_catchUp.steps;
    g_catchUp.run += dt;
    return 1;
}

// A projectile shot by a late player owes its shooter's ping: the server
// runs it in twenty steps of a twentieth, whatever float remainder the
// debt leaves, and then as usual.
TEST(NetQueue, AnElementThatOwesTimeCatchesUpInTwentyStepsOfItsDebt)
{
    // A debt of 0.03, for example, runs as twenty steps of 0.0015. Rounding in the repeated
    // subtraction could add or lose a step for some values, hence several of them.
    for (const veFloat debt : {0.03f, 0.07f, 0.13f, 0.3f, 0.2f, 0.01f}) {
        SCOPED_TRACE(debt);
        LocalGame game;
        game.Frame();
        Element* e = game.AddMover(0.0f);
        ASSERT_NE(e, nullptr);
        e->control = CountCatchUp;
        e->catchUpTime = debt;
        g_catchUp = CatchUpCount{};
        game.Frame(0.01f);
        EXPECT_EQ(g_catchUp.steps, 20);
        // The sum is the debt alone. The frame's own 0.01 is not added on top, just as the step
        // count is 20 and not 21.
        EXPECT_NEAR(g_catchUp.run, debt, 1e-6f);
        // A value of -1 marks the debt as paid; the next frame then takes its single ordinary
        // step.
        EXPECT_EQ(e->catchUpTime, -1.0f);
        g_catchUp = CatchUpCount{};
        game.Frame(0.01f);
        EXPECT_EQ(g_catchUp.steps, 1) << "then one step a frame";
    }
}

} // namespace
