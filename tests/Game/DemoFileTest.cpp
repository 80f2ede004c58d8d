/*
 * Exercises recording a client's incoming network blocks to a demo file, playing such files back,
 * and choosing either through the settings. The tests build the bytes of blocks and records by
 * hand, feed them in through the in-process queue or a file on disk, and step the client frame by
 * frame. The name in client row 0 tells which block was read last. The critical errors collected
 * by the fixture are checked as well, so a silent refusal and a reported failure count as
 * different outcomes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Client.h"
#include "Game/DemoFile.h"
#include "Game/GameTestSupport.h"
#include "Game/NetMgr.h"
#include "Game/Protocol.h"
#include "datakit/Collection.h"

using gametest::Errors;
using gametest::Fixture;

namespace {

// One server block: a frame header at a server time and the name of
// client row 0.
std::vector<uint8_t> Block(float time, const char* name)
{
    ProtoRecord r;
    r.U8(Tag_FrameHeader);
    r.F32(time);
    r.F32(0.05f);
    r.U8(Tag_SlotName);
    r.U8(0);
    r.Str(name, kClientNameSize - 1);
    return std::vector<uint8_t>(r.bytes, r.bytes + r.length);
}

// A demo record: the length, little-endian, and the bytes.
void AddRecord(std::vector<uint8_t>& file, const std::vector<uint8_t>& block, int32_t length)
{
    // The cast to unsigned comes before the shift so that a negative length is split into its
    // plain bit pattern: 20000 becomes 20 4E 00 00 in hex, and -4 becomes FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
    file.insert(file.end(), block.begin(), block.end());
}
// For well-formed records. The overload with an explicit length lets a test declare more bytes
// than follow, or an impossible count.
void AddRecord(std::vector<uint8_t>& file, const std::vector<uint8_t>& block)
{
    AddRecord(file, block, static_cast<int32_t>(block.size()));
}

// The client is created with pointers to the queue, the rules and the fixture's manager, so the
// destructor ends the client first, then the queue, and f_ goes last as a member.
class Demo : public ::testing::Test {
protected:
    Demo()
    {
        rules_.controls[0] = [](ServerApi*, Element*, Element*, veFloat) { return 1; };
        net_ = NetMgr_Create(1);
    }
    ~Demo() override
    {
        Client_Destroy(client_);
        NetMgr_Destroy(net_);
    }
    // A client of the in-process queue, or one that plays the files given.
    Client* NewClient()
    {
        // On a test's first call client_ is still null, so Client_Destroy has to accept null.
        Client_Destroy(client_);
        client_ = Client_Create(nullptr, ClientMode_InProcess, f_.mgr, net_, f_.mgr->screenSize, 0, &rules_);
        return client_;
    }
    Client* Player(std::vector<const char*> names)
    {
        Client* c = NewClient();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(Client_PlayDemos(c, names.data(), static_cast<int>(names.size())), 1);
        return c;
    }

    Fixture f_{false};
    GameRules rules_{};
    NetMgr* net_ = nullptr;
    Client* client_ = nullptr;
};

TEST_F(Demo, ARecordedGameIsPlayedBackAtItsPaceAndLoops)
{
    Client* c = NewClient();
    ASSERT_EQ(Client_RecordDemo(c, "partida.dem"), 1);
    const char* names[] = {"uno", "dos", "tres"};
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> block = Block(0.1f * (k + 1), names[k]);
        ASSERT_EQ(MsgBuffer_AddBytes(&net_->down, block.data(), static_cast<int32_t>(block.size())), 1);
        ASSERT_EQ(Client_Frame(c, 0.1f), 1);
        EXPECT_STREQ(c->rows[0].name, names[k]);
    }
    // An empty queue records nothing.
    ASSERT_EQ(Client_Frame(c, 0.1f), 1);
    // Replaces the recording client, so the file is read below only after its recorder has been
    // destroyed.
    NewClient();

    std::vector<uint8_t> expected;
    for (int k = 0; k < 3; ++k)
        AddRecord(expected, Block(0.1f * (k + 1), names[k]));
    std::vector<uint8_t> written;
    ASSERT_TRUE(Datakit_ReadFile("partida.dem", written));
    EXPECT_EQ(written, expected);

    // Paced: a block is read only while the recording is behind the
    // client's clock.
    c = Player({"partida.dem"});
    EXPECT_TRUE(Client_DemoPlaying(c));
    // The clock reaches 0.15: the block of 0.1 is still behind it, so the one of 0.2 is read too,
    // and reading stops there. At 0.25 the third block follows, and at 0.35 the list has run out.
    ASSERT_EQ(Client_Frame(c, 0.15f), 1);
    EXPECT_STREQ(c->rows[0].name, "dos");
    EXPECT_FLOAT_EQ(c->serverTime, 0.2f);
    ASSERT_EQ(Client_Frame(c, 0.1f), 1);
    EXPECT_STREQ(c->rows[0].name, "tres");
    // The end of the list starts it again from nought: times, rows and the
    // first block.
    ASSERT_EQ(Client_Frame(c, 0.1f), 1);
    EXPECT_STREQ(c->rows[0].name, "uno");
    EXPECT_FLOAT_EQ(c->serverTime, 0.1f);
    EXPECT_FLOAT_EQ(c->clientTime, 0.0f);
    EXPECT_TRUE(Errors().empty());

    // Not paced: one block per frame, whatever the times.
    c = Player({"partida.dem", "partida.dem"});
    c->demo.paced = 0;
    // The fourth name comes from the second file, which the index 1 below confirms; a restart of
    // the first file would show the same name.
    for (const char* name : {"uno", "dos", "tres", "uno"}) {
        ASSERT_EQ(Client_Frame(c, 5.0f), 1);
        EXPECT_STREQ(c->rows[0].name, name);
    }
    EXPECT_EQ(c->demo.currentFile, 1);
}

// A record cut short is dropped and the list starts again; a file that
// cannot give its first block, and a length past the block buffer, end the
// playback with their critical errors.
TEST_F(Demo, ACutOrOversizedDemoEndsCleanly)
{
    std::vector<uint8_t> cut;
    AddRecord(cut, Block(0.1f, "entero"));
    std::vector<uint8_t> partial = Block(0.2f, "cortado");
    partial.resize(partial.size() - 3);
    // The declared length is that of the whole block, three bytes more than the file holds.
    AddRecord(cut, partial, static_cast<int32_t>(partial.size() + 3));
    ASSERT_TRUE(Datakit_WriteFile("cortado.dem", cut));

    Client* c = Player({"cortado.dem"});
    c->demo.paced = 0;
    // From the second frame on, each frame meets the cut record and falls back to the first block,
    // so "cortado" never appears.
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(Client_Frame(c, 0.1f), 1);
        EXPECT_STREQ(c->rows[0].name, "entero") << frame;
    }
    EXPECT_TRUE(Errors().empty());

    std::vector<uint8_t> firstCut;
    AddRecord(firstCut, partial, static_cast<int32_t>(partial.size() + 3));
    std::vector<uint8_t> oversized;
    AddRecord(oversized, {}, 20000);
    std::vector<uint8_t> negative;
    AddRecord(negative, {}, -4);
    // The first two files end before the four length bytes are complete (ERROR1); the third has
    // its length but too few bytes after it (ERROR2). The last two have no bytes after the length,
    // yet report the buffer error, so the length is judged before the block is read.
    const struct {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{}, "[ERROR1] Leyendo mensajes de red del 'Servidor'. Error leyendo el fichero demo.\n"},
        {{1, 0}, "[ERROR1] Leyendo mensajes de red del 'Servidor'. Error leyendo el fichero demo.\n"},
        {firstCut, "[ERROR2] Leyendo mensajes de red del 'Servidor'. Error leyendo el fichero demo.\n"},
        {oversized, "[ERROR] Leyendo mensajes de red del 'Servidor'. Buffer de mensaje desbordado.\n"},
        {negative, "[ERROR] Leyendo mensajes de red del 'Servidor'. Buffer de mensaje desbordado.\n"},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(Datakit_WriteFile("malo.dem", k.bytes));
        c = Player({"malo.dem"});
        c->demo.paced = 0;
        // Errors pile up across the cases, and index 0 must belong to this one.
        Errors().clear();
        EXPECT_EQ(Client_Frame(c, 0.1f), 0) << k.error;
        ASSERT_FALSE(Errors().empty()) << k.error;
        EXPECT_EQ(Errors()[0], k.error);
    }
}

// An empty list, eleven names and a name of 64 characters are refused silently; only a file that
// cannot be opened reports an error. The silent cases come first so that the count of one at the
// end is exact.
TEST_F(Demo, AListThatCannotBePlayedIsRefused)
{
    Client* c = NewClient();
    EXPECT_EQ(Client_PlayDemos(c, nullptr, 0), 0);
    std::vector<const char*> eleven(11, "a.dem");
    EXPECT_EQ(Client_PlayDemos(c, eleven.data(), 11), 0);
    const std::string longName(64, 'x');
    const char* tooLong[] = {longName.c_str()};
    EXPECT_EQ(Client_PlayDemos(c, tooLong, 1), 0);
    EXPECT_EQ(c->demo.mode, DemoMode_None);
    EXPECT_TRUE(Errors().empty());

    const char* missing[] = {"no_existe.dem"};
    EXPECT_EQ(Client_PlayDemos(c, missing, 1), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] No se ha podido abrir el fichero demo: no_existe.dem.\n");
}

// The settings switch a new client's demo on, with plain names of the
// demo folder only.
TEST_F(Demo, TheSettingsChooseTheDemoOfANewClient)
{
    std::filesystem::create_directory("demos");
    std::vector<uint8_t> file;
    AddRecord(file, Block(0.1f, "uno"));
    ASSERT_TRUE(Datakit_WriteFile("demos/a.dem", file));
    // This file really exists one level above the demo folder, so leaving out "..\b.dem" below is
    // due to its name and not to a missing file.
    ASSERT_TRUE(Datakit_WriteFile("b.dem", file));
    // Each call overwrites the whole file, so no key survives from the previous settings, and the
    // stream closes on return, before a client reads them.
    auto settings = [](const char* lines) {
        std::ofstream ini("zorvane3d.ini");
        ini << "[zorvane3d]\r\n" << lines;
    };

    // Of the three names only a.dem is kept, with its surrounding spaces trimmed. Playing also
    // wins over recording when both keys are set.
    settings("demo_reproducir=..\\b.dem, a.dem ,/b.dem\r\ndemo_grabar=c.dem\r\n");
    Client* c = NewClient();
    EXPECT_EQ(Demo_StartFromSettings(c), 1);
    EXPECT_EQ(c->demo.mode, DemoMode_Playing);
    EXPECT_EQ(c->demo.fileCount, 1);
    EXPECT_STREQ(c->demo.fileNames[0], "demos\\a.dem");

    settings("demo_grabar=c.dem\r\n");
    c = NewClient();
    EXPECT_EQ(Demo_StartFromSettings(c), 1);
    EXPECT_EQ(c->demo.mode, DemoMode_Recording);
    EXPECT_TRUE(std::filesystem::exists("demos/c.dem"));

    // With its only name refused, the client starts neither mode and reports no error.
    settings("demo_grabar=..\\c.dem\r\n");
    c = NewClient();
    EXPECT_EQ(Demo_StartFromSettings(c), 0);
    EXPECT_EQ(c->demo.mode, DemoMode_None);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
