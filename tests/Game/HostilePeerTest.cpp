// A hostile peer on either end of the queues: garbled, truncated and
// oversized blocks and every tag with values out of range. Neither side may
// crash, index past a table or call through an index taken from a block.
#include "NetSupport.h"
#include "Game/GameImports.h"

#include <cmath>
#include <limits>
#include <random>

namespace {
using nettest::LocalGame;

// Values that sit at the edges of the tables and of the number types.
const uint32_t kEdges[] = {0, 1, 3, 4, 5, 7, 8, 14, 15, 63, 64, 127, 128, 255, 256, 511, 512,
                           0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                           0x7FC00000u /* NaN */, 0x7F800000u /* infinity */};

// Blocks of one to three records of random tags (or the given tag) with
// payloads of random length made of edge values and random bytes.
class Garbler {
public:
    // The standard fixes the output of mt19937 for a given seed, so a failing block comes up again
    // on the next run as long as the calls to Pick and Block keep their order.
    explicit Garbler(uint32_t seed) : rng_(seed) {}

    // Builds one block. A tag of 0 or more is put at the head of the first record, and later
    // records draw theirs at random; a negative tag makes them all random.
    std::vector<uint8_t> Block(int tag)
    {
        std::vector<uint8_t> b;
        const int records = 1 + Pick(3);
        for (int r = 0; r < records; ++r) {
            b.push_back(static_cast<uint8_t>(r == 0 && tag >= 0 ? tag : Pick(256)));
            const int words = Pick(12);
            for (int w = 0; w < words; ++w) {
                // About half the values come from the edge table and the rest are raw 32-bit
                // numbers.
                const uint32_t v = Pick(2) ? kEdges[Pick(static_cast<int>(std::size(kEdges)))] : rng_();
                // Widths are 1, 2 or 4 bytes, low byte first. The edge 0x8000 written in two bytes
                // gives 00 80, while in one byte just 00 is left, so edges also turn up cut short.
                const int width = 1 << Pick(3);
                for (int i = 0; i < width; ++i)
                    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
            // One record in four ends in a zero byte, which gives a text field a chance to find
            // its terminator.
            if (Pick(4) == 0)
                b.push_back(0);
        }
        // A third of the blocks are cut to between 0 and size - 1 bytes, so a record can stop in
        // the middle of a field and a block can be empty.
        if (Pick(3) == 0 && !b.empty())
            b.resize(static_cast<size_t>(Pick(static_cast<int>(b.size()))));
        return b;
    }

    // Returns a value from 0 to n - 1. n must be positive, since the remainder by zero is
    // undefined.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

private:
    std::mt19937 rng_;
};

// Every control a client element holds is one of the table's processes.
void ExpectControlsFromTheTable(const Client* client)
{
    // Elements without a control are skipped. For the others the pointer must appear in the
    // client's own table and the index must lie inside it. A failed ASSERT leaves just this
    // helper, not the test that called it, though the failure is recorded.
    for (int i = 0; i < kMaxElements; ++i) {
        const Element& e = client->elements[i];
        if (!e.control)
            continue;
        bool known = false;
        for (ControlProc p : client->controls)
            known = known || p == e.control;
        ASSERT_TRUE(known) << "element " << i;
        ASSERT_TRUE(e.controlIndex >= 0 && e.controlIndex < kControlProcCount) << "element " << i;
    }
}

// Feeds 256 tags * 24 trials = 6144 blocks to each of two clients, one in process and one in
// network mode, and checks the indexes after each block, so a failure points at the block that
// caused it.
TEST(HostilePeer, TheClientSurvivesEveryTagWithGarbledPayloads)
{
    LocalGame game;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Client* network = Client_Create(nullptr, ClientMode_Network, game.gm.get(), game.net, game.gm->screenSize, 1,
                                    &game.rules);
    ASSERT_NE(network, nullptr);
    // Both clients draw from the same generator, so the second continues the sequence and gets
    // different blocks.
    Garbler garbler(17);
    for (Client* client : {game.client, network}) {
        for (int tag = 0; tag < 256; ++tag) {
            for (int trial = 0; trial < 24; ++trial) {
                const std::vector<uint8_t> block = garbler.Block(tag);
                Client_ParseServerBlock(client, block.data(), static_cast<int32_t>(block.size()));
                ExpectControlsFromTheTable(client);
                // -1 is a legal value for these three indexes; the upper limit is excluded because
                // it is the table size.
                ASSERT_TRUE(client->viewElement >= -1 && client->viewElement < kMaxElements);
                ASSERT_TRUE(client->ownElement >= -1 && client->ownElement < kMaxElements);
                ASSERT_TRUE(client->ownSlot >= -1 && client->ownSlot < kMaxClientSlots);
            }
        }
    }
    // The elements the server sent still run their own processes.
    game.Frame();
    ExpectControlsFromTheTable(game.client);
    // Destroyed before the LocalGame goes out of scope, because this client was created with that
    // game's manager, queues and rules.
    Client_Destroy(network);
}

// Sends names that climb out with "..", start at the root or carry a drive letter, and expects one
// error per record that repeats the refused name.
TEST(HostilePeer, ANetworkClientRefusesNamesOutsideTheTagsFolder)
{
    LocalGame game;
    Client* network = Client_Create(nullptr, ClientMode_Network, game.gm.get(), game.net, game.gm->screenSize, 1,
                                    &game.rules);
    ASSERT_NE(network, nullptr);
    struct Case {
        uint8_t tag;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {Tag_Level, "levels\\..\\..\\etc\\passwd", "[ERROR] Asignando el manejador de nivel.\n"},
        {Tag_ActorRow, "\\tmp\\x.act", "[ERROR] Asignando el \xEDndice 0 del 'actor' .ACT: \\tmp\\x.act\n"},
        {Tag_TextureRow, "bmp\\..\\Zor3d.Log", "[ERROR] Asignando el \xEDndice 0 de las texturas: bmp\\..\\Zor3d.Log \n"},
        {Tag_SoundRow, "C:wav\\x.wav", "[ERROR] Asignando el \xEDndice 0 del sonido C:wav\\x.wav\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::Errors().clear();
        ProtoRecord r;
        r.U8(c.tag);
        // The level record is a bare name, while the row records put their index first. Texture
        // rows also carry a second text, left empty here.
        if (c.tag != Tag_Level)
            r.I32(0);
        r.Str(c.name, 127);
        if (c.tag == Tag_TextureRow)
            r.Str("", 127);
        Client_ParseServerBlock(network, r.bytes, r.length);
        ASSERT_EQ(nettest::Errors().size(), 1u);
        EXPECT_EQ(nettest::Errors()[0], c.error);
    }
    Client_Destroy(network);
}

// The text is made of printf conversions. Used as a format it would read arguments that were not
// passed, and %n would write through one of them.
TEST(HostilePeer, PeerTextIsShownAsTextNeverAsAFormat)
{
    LocalGame game;
    // Static so that the lambdas can reach it without captures; it is cleared because it keeps its
    // contents if the test is repeated in the same process.
    static std::vector<std::string> shown;
    shown.clear();
    Game_Imports.shell.ConsoleMessage = [](const char* text) { shown.emplace_back(text); };
    Game_Imports.shell.ConsolePrint = [](const char* text) { shown.emplace_back(text); };
    ProtoRecord r;
    r.U8(Tag_Text);
    r.Str("%s%s%n%x", 127);
    EXPECT_EQ(Client_ParseServerBlock(game.client, r.bytes, r.length), 1);
    ASSERT_FALSE(shown.empty());
    // The search accepts other text around the message but requires the percent signs to arrive
    // unchanged.
    EXPECT_NE(shown.back().find("%s%s%n%x"), std::string::npos);
}

// The server's counterpart of the client test: whatever the block holds, parsing must return 1,
// the ping must stay finite and the weapon must stay below 4. The slot must still be active
// afterwards.
TEST(HostilePeer, TheServerSurvivesEveryTagFromItsClient)
{
    LocalGame game;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    Garbler garbler(29);
    for (int tag = 0; tag < 256; ++tag) {
        for (int trial = 0; trial < 24; ++trial) {
            const std::vector<uint8_t> block = garbler.Block(tag);
            EXPECT_EQ(Server_ParseClientBlock(game.server, 0, block.data(), static_cast<int32_t>(block.size())), 1);
            const ClientSlot& slot = game.server->slots[0];
            ASSERT_TRUE(std::isfinite(slot.ping));
            ASSERT_LT(slot.weapon, 4);
        }
    }
    // An oversized block of random bytes and one ack of every state.
    std::vector<uint8_t> big(3 * kNetQueueSize);
    std::mt19937 rng(5);
    for (uint8_t& b : big)
        b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Server_ParseClientBlock(game.server, 0, big.data(), static_cast<int32_t>(big.size())), 1);
    // Takes the edge values as acknowledged states, including ones far beyond anything the server
    // has sent.
    for (uint32_t state : kEdges) {
        ProtoRecord r;
        r.U8(Tag_Ack);
        r.U32(state);
        EXPECT_EQ(Server_ParseClientBlock(game.server, 0, r.bytes, r.length), 1);
    }
    // A slot the server does not have reads nothing.
    EXPECT_EQ(Server_ParseClientBlock(game.server, kMaxClientSlots, big.data(), 16), 1);
    EXPECT_EQ(Server_ParseClientBlock(game.server, -1, big.data(), 16), 1);
    // The game goes on.
    game.Frame();
    EXPECT_EQ(game.server->slots[0].active, 1);
}

TEST(HostilePeer, AMoveWithANonFiniteValueIsDroppedAndTheWeaponSlotIsBounded)
{
    LocalGame game;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    ClientSlot& slot = game.server->slots[0];
    const veFloat lastMove = slot.lastMoveTime;
    const veFloat forward = slot.forward;
    ProtoRecord r;
    r.U8(Tag_Move);
    // The time is later than the last move, so lateness cannot be the reason for dropping it; the
    // one bad field is the NaN after it.
    r.F32(lastMove + 1.0f);
    r.F32(std::numeric_limits<float>::quiet_NaN());
    // Differs from the stored value by 5, so a move stored field by field up to or past the NaN
    // would show in the check below.
    r.F32(forward + 5.0f);
    r.F32(0.0f);
    r.F32(0.0f);
    r.U16(0);
    r.U16(0);
    r.U16(0);
    ASSERT_EQ(r.length, kMoveBytes);
    Server_ParseClientBlock(game.server, 0, r.bytes, r.length);
    EXPECT_EQ(slot.lastMoveTime, lastMove) << "the move was dropped whole";
    EXPECT_EQ(slot.forward, forward);

    // A weapon slot outside the four weapons is not taken.
    ProtoRecord w;
    w.U8(Tag_Move);
    w.F32(lastMove + 2.0f);
    for (int i = 0; i < 4; ++i)
        w.F32(0.0f);
    // This button bit announces the extra 16-bit value at the end, here 9, which makes the record
    // longer than a plain move.
    w.U16(kMoveButtonWeapon);
    w.U16(0);
    w.U16(0);
    w.U16(9);
    ASSERT_EQ(w.length, kMoveWeaponBytes);
    Server_ParseClientBlock(game.server, 0, w.bytes, w.length);
    EXPECT_LT(slot.weapon, 4);
}

// A global count, because CountMove stands in as a control, a plain function with no state of its
// own. The test sets it to 0 before each measurement.
int gMovesRun = 0;
int CountMove(ServerApi*, Element*, Element*, veFloat)
{
    ++gMovesRun;
    return 1;
}

TEST(HostilePeer, AFloodOfMovesRunsAtMostItsShareOfTheFrame)
{
    LocalGame game;
    for (int i = 0; i < 3; ++i)
        game.Frame();
    ClientSlot& slot = game.server->slots[0];
    ASSERT_NE(slot.player, nullptr);
    slot.player->control = CountMove;
    // A full block of moves, each later than the one before.
    MsgBuffer block;
    static uint8_t bytes[kNetQueueSize];
    MsgBuffer_Init(&block, bytes, sizeof bytes);
    veFloat t = slot.lastMoveTime;
    int sent = 0;
    // Fills the block until Protocol_Add refuses a record. t advances only after a successful add,
    // so at the end it is the time of the last move that fitted.
    for (;; ++sent) {
        ProtoRecord r;
        r.U8(Tag_Move);
        r.F32(t + 0.01f);
        r.F32(-1.0f);
        for (int i = 0; i < 3; ++i)
            r.F32(0.0f);
        r.U16(0);
        r.U16(0);
        r.U16(0);
        if (!Protocol_Add(&block, r))
            break;
        t += 0.01f;
    }
    // Makes sure the flood really exceeds the limit; with fewer moves the checks below would pass
    // without testing it.
    ASSERT_GT(sent, 2 * kMaxMovesPerFrame);
    gMovesRun = 0;
    Server_ParseClientBlock(game.server, 0, block.data, block.length);
    // The frame's share counts the in-process client's own move as well.
    EXPECT_EQ(slot.movesThisFrame, kMaxMovesPerFrame);
    EXPECT_LE(gMovesRun, kMaxMovesPerFrame);
    // One less than the share is accepted because the local client's own move may already have
    // used a place in this frame.
    EXPECT_GE(gMovesRun, kMaxMovesPerFrame - 1);
    EXPECT_FLOAT_EQ(slot.lastMoveTime, t) << "the moves past the share are still stored";
    // The next frame gives the slot its share again.
    game.Frame();
    // Reset after the frame, not before, so that moves run by the frame itself are not counted
    // with the single one sent next.
    gMovesRun = 0;
    ProtoRecord next;
    next.U8(Tag_Move);
    next.F32(t + 0.01f);
    next.F32(-1.0f);
    for (int i = 0; i < 3; ++i)
        next.F32(0.0f);
    next.U16(0);
    next.U16(0);
    next.U16(0);
    Server_ParseClientBlock(game.server, 0, next.bytes, next.length);
    EXPECT_EQ(gMovesRun, 1);
}

} // namespace
