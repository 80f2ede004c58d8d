// The session over loopback: frames, joins, game messages both ways,
// departures, and what a peer that breaks the rules gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Base/ErrorTrailSupport.h"
#include "Base/Text.h"
#include "Game/SessionSupport.h"

namespace {

using zvtest::DrainServer;
using zvtest::PumpUntil;
using zvtest::RawPeer;
using zvtest::ServerMessage;
using zvtest::SessionClock;
using zvtest::SessionEndpoint;

// Builds the five header bytes alone, the length lowest byte first and then the kind: 20000 is
// 0x4E20 and gives 20 4E 00 00. It checks nothing, so a test can announce a length that is
// forbidden or that no body follows.
std::vector<uint8_t> Header(uint32_t length, uint8_t kind)
{
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 24), kind};
}

// The reader gives 1 for a whole frame, 0 when more bytes are needed and -1 for a header that can
// never become valid. Refusing at the header means a peer cannot make the host wait for a body it
// would not accept.
TEST(SessionFrameTest, HeadersAreJudgedAsSoonAsTheyArrive)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<uint8_t> wholeData = Header(3, SessionFrame_Data);
    wholeData.insert(wholeData.end(), {1, 2, 3});
    // 19999 is the longest body accepted, so with one byte of it present the answer is "wait". The
    // same header with 20000 is refused before any body arrives.
    std::vector<uint8_t> partData = Header(19999, SessionFrame_Data);
    partData.push_back(1);
    // Most cases sit next to a limit. An Accept body is exactly 8 bytes, so 7 fails. A Join body
    // has 18 fixed bytes and a name of 1 to 256, so 18 (no name) and 275 (18 + 257) both fail.
    // Four bytes are not yet a header and give 0.
    const Case cases[] = {
        {{}, 0},
        {{1, 0, 0, 0}, 0},
        {Header(20000, SessionFrame_Data), -1},
        {Header(0xFFFFFFFFu, SessionFrame_Data), -1},
        {Header(0, 0), -1},
        {Header(0, 9), -1},
        {Header(0, 255), -1},
        {Header(0, SessionFrame_Data), -1},
        {Header(1, SessionFrame_KeepAlive), -1},
        {Header(17, SessionFrame_Enum), -1},
        {Header(8, SessionFrame_Accept), 0},
        {Header(7, SessionFrame_Accept), -1},
        {Header(18, SessionFrame_Join), -1},
        {Header(275, SessionFrame_Join), -1},
        {Header(2, SessionFrame_Refuse), -1},
        {Header(0, SessionFrame_Leave), 1},
        {wholeData, 1},
        {partData, 0},
    };
    for (const Case& c : cases) {
        SessionFrame f = {};
        EXPECT_EQ(veSession_ReadFrame(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &f), c.result)
            << "bytes " << c.bytes.size() << " kind " << (c.bytes.size() > 4 ? c.bytes[4] : 0);
    }
    SessionFrame f = {};
    ASSERT_EQ(veSession_ReadFrame(wholeData.data(), static_cast<int32_t>(wholeData.size()), &f), 1);
    EXPECT_EQ(f.kind, SessionFrame_Data);
    EXPECT_EQ(f.bodyLength, 3);
    // Five header bytes and three of body; this is how far a caller moves on to reach the next
    // frame.
    EXPECT_EQ(f.frameSize, 8);
    EXPECT_EQ(f.body[2], 3);
}

TEST(SessionFrameTest, JoinNamesMustBeWholeAndNonEmpty)
{
    // The fixed part is the 16 bytes of the instance and two of the version. The name fills the
    // rest without a terminator, so 18 bytes mean an empty name.
    std::vector<uint8_t> body(18, 0);
    SessionJoinRequest join;
    EXPECT_EQ(veSession_DecodeJoin(body.data(), 18, &join), 0);
    // A zero inside the name would make it read as "A" while the frame carried three bytes, so it
    // is refused, not cut short.
    body.insert(body.end(), {'A', 0, 'B'});
    EXPECT_EQ(veSession_DecodeJoin(body.data(), static_cast<int32_t>(body.size()), &join), 0);
    body.resize(18);
    // The longest name allowed. The decoded copy must have room for a terminator after all 256
    // characters, or the comparison below would read past it.
    body.insert(body.end(), 256, 'x');
    ASSERT_EQ(veSession_DecodeJoin(body.data(), static_cast<int32_t>(body.size()), &join), 1);
    EXPECT_EQ(std::string(join.name), std::string(256, 'x'));
}

TEST(SessionFrameTest, AdvertsKeepTheirNameAndRefuseImpossibleCounts)
{
    SessionAdvert a = {};
    a.players = 3;
    a.maxPlayers = kSessionMaxPlayers;
    a.version = kSessionProtocolVersion;
    veStr_Copy(a.name, sizeof(a.name), kSessionName);
    uint8_t body[kSessionInfoBodySize];
    veSession_EncodeAdvert(&a, body);
    SessionAdvert b;
    ASSERT_EQ(veSession_DecodeAdvert(body, sizeof(body), &b), 1);
    EXPECT_STREQ(b.name, "Vestrel Virtual Studio");
    EXPECT_EQ(b.players, 3);
    // Offset 16 lies among the counts before the name at offset 20. Seventeen is one more than a
    // session can hold, so the whole advert is refused.
    body[16] = 17;
    EXPECT_EQ(veSession_DecodeAdvert(body, sizeof(body), &b), 0);
}

TEST(SessionFrameTest, AnAdvertWhoseNameLacksItsTerminatorIsRefused)
{
    SessionAdvert a = {};
    a.maxPlayers = kSessionMaxPlayers;
    a.version = kSessionProtocolVersion;
    uint8_t body[kSessionInfoBodySize];
    veSession_EncodeAdvert(&a, body);
    // Overwrites the whole name field, which starts at offset 20, so no terminator is left in it.
    // Accepting this would let later string reads run past the name.
    std::memset(body + 20, 'A', kSessionNameSize);
    SessionAdvert b;
    EXPECT_EQ(veSession_DecodeAdvert(body, sizeof(body), &b), 0);
    // A zero in the last byte alone is enough, and leaves the longest name an advert can carry.
    body[20 + kSessionNameSize - 1] = 0;
    ASSERT_EQ(veSession_DecodeAdvert(body, sizeof(body), &b), 1);
    EXPECT_EQ(std::strlen(b.name), static_cast<size_t>(kSessionNameSize - 1));
}

TEST(SessionErrorTest, ResultCodesHaveTheirLines)
{
    EXPECT_EQ(veNetplay_ErrorLine(CLASS_E_NOAGGREGATION), 653);
    EXPECT_EQ(veNetplay_ErrorLine(DP_OK), 657);
    EXPECT_EQ(veNetplay_ErrorLine(DPERR_NOMESSAGES), 789);
    EXPECT_EQ(veNetplay_ErrorLine(DPERR_USERCANCEL), 857);
    EXPECT_EQ(veNetplay_ErrorLine(E_PENDING), 861);
    // A code with no line of its own shares 861 with E_PENDING.
    EXPECT_EQ(veNetplay_ErrorLine(12345), 861);
    zvtest::ErrorTrail trail;
    // Reporting puts the code's line number in the error trail. A join that times out is
    // recognised by this same 837 further down.
    veNetplay_ReportError(DPERR_TIMEOUT);
    ASSERT_EQ(trail.Since().size(), 1u);
    EXPECT_NE(trail.Since()[0].find("Netplay 837"), std::string::npos);
}

TEST(SessionProviderTest, TcpIsFoundAnywhereInTheNameInAnyCase)
{
    const uint8_t guid[16] = {};
    const uint8_t data[4] = {1, 0, 0, 0};
    struct Case {
        const char* name;
        int found;
    };
    // The last name has the right letters with a space among them, so it must not match: the three
    // letters have to stand together.
    const Case cases[] = {{"Serial", 0}, {"IPX", 0}, {"Winsock tcp/ip", 1}, {"Internet TcP", 1}, {"TC P", 0}};
    for (const Case& c : cases) {
        // A new session for each name, since connectionFound would otherwise still be set from an
        // earlier match.
        auto s = std::make_unique<veSession>();
        veSession_Init(s.get());
        // The callback returns 1 whether or not the name matches, which lets the enumeration go on
        // to the next provider.
        EXPECT_EQ(veNetplay_EnumConnectionCb(guid, data, sizeof(data), c.name, 0, s.get()), 1);
        EXPECT_EQ(s->connectionFound, c.found) << c.name;
    }
}

// A host and a client in one process: the client's waits serve the host.
struct Pair {
    // Members are destroyed in reverse order, so the clock, declared first, outlives both
    // endpoints that read it through their hooks.
    SessionClock clock;
    SessionEndpoint host{&clock};
    std::unique_ptr<SessionEndpoint> client;
    std::vector<ServerMessage> seen;

    // Host and client share one thread, so while the client blocks in a connect or join this is
    // what lets the host accept and answer. The events taken here are gone from the host, hence
    // the copy in seen.
    static void Pump(void* user)
    {
        Pair* p = static_cast<Pair*>(user);
        for (ServerMessage& m : DrainServer(p->host.get()))
            p->seen.push_back(m);
    }
    void StartHost()
    {
        ASSERT_EQ(veSession_Host(host.get(), "1ASrv"), 1);
        // Made only now because the client needs the port the host was really given, which is
        // known after it is bound.
        client = std::make_unique<SessionEndpoint>(&clock, veSession_BoundPort(host.get()));
        client->get()->hooks.waitPump = Pump;
        // The endpoint's constructor set user to the clock. Once it points at the Pair, nowMs must
        // be replaced too, or SessionClockNow would read a Pair as if it were a clock.
        client->get()->hooks.user = this;
        client->get()->hooks.nowMs = [](void* user) { return static_cast<Pair*>(user)->clock.now; };
    }
    void JoinClient(const char* name)
    {
        // The order is fixed: create, connect to get the list of sessions, then join one of them.
        // Each step blocks and runs Pump meanwhile, so the host's events for this join end up in
        // seen.
        ASSERT_EQ(veSession_Create(client->get()), 1);
        int32_t count = 0;
        SessionInfo* list = nullptr;
        ASSERT_EQ(veSession_Connect(client->get(), "", &count, &list), 1);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(list[0].name, "Vestrel Virtual Studio");
        ASSERT_EQ(veSession_Join(client->get(), &list[0], name), 1);
    }
    // Each turn drains everything there is, so more than count may come back, and fewer when the
    // guard runs out. Callers therefore check the size before they index.
    std::vector<ServerMessage> ServeUntil(size_t count)
    {
        std::vector<ServerMessage> got;
        PumpUntil([&] {
            for (ServerMessage& m : DrainServer(host.get()))
                got.push_back(m);
            return got.size() >= count;
        });
        return got;
    }
    // One game message to the client, read there.
    std::vector<uint8_t> ClientGets()
    {
        // The event is put in front of its data: a block {4, 4} gives three bytes and a lost
        // session gives one. An empty result means nothing came before the guard ran out.
        std::vector<uint8_t> out;
        PumpUntil([&] {
            int32_t event = 0, length = 0;
            const uint8_t* data = nullptr;
            EXPECT_EQ(veSession_ClientReceive(client->get(), &event, &length, &data), 1);
            if (event == SessionEvent_None)
                return false;
            out.assign(data, data + length);
            out.insert(out.begin(), static_cast<uint8_t>(event));
            return true;
        });
        return out;
    }
};

TEST(SessionLoopbackTest, ClientJoinsAndBothSidesExchangeBlocks)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");

    // The host's own player joined first, through the session, not a socket.
    ASSERT_GE(p.seen.size(), 2u);
    EXPECT_EQ(p.seen[0].event, SessionEvent_PlayerJoined);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.seen[0].data.data()), "1ASrv");
    EXPECT_EQ(p.seen[0].sender, p.host->localPlayerId);
    EXPECT_EQ(p.seen[1].event, SessionEvent_PlayerJoined);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.seen[1].data.data()), "1BAna");
    // The data is 260 bytes although "1BAna" takes six with its terminator, so a reader must stop
    // at the terminator and not use the length as the name's.
    EXPECT_EQ(p.seen[1].data.size(), 260u);
    const int32_t anaId = p.seen[1].sender;
    EXPECT_EQ(p.client->get()->localPlayerId, anaId);
    EXPECT_EQ(p.client->get()->serverPlayerId, p.host->serverPlayerId);

    // The host's own client gets the welcome from its queue.
    int32_t event = 0, length = 0;
    const uint8_t* data = nullptr;
    ASSERT_EQ(veSession_ClientReceive(p.host.get(), &event, &length, &data), 1);
    EXPECT_EQ(event, SessionEvent_Welcome);
    // The four bytes are the server player's id; the type byte before them on the wire is not
    // counted.
    EXPECT_EQ(length, 4);

    const uint8_t up[] = {1, 2, 3};
    // The third argument asks for guaranteed delivery; 0 makes this a plain block that may be
    // dropped.
    ASSERT_EQ(veSession_SendToServer(p.client->get(), sizeof(up), 0, up), 1);
    const uint8_t local[] = {9};
    ASSERT_EQ(veSession_SendToServer(p.host.get(), sizeof(local), 1, local), 1);
    std::vector<ServerMessage> got = p.ServeUntil(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event, SessionEvent_GameData);
    // The host's own block was sent second but comes out first, because it does not have to cross
    // the socket as Ana's does.
    EXPECT_EQ(got[0].sender, p.host->localPlayerId);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>({9}));
    EXPECT_EQ(got[1].sender, anaId);
    EXPECT_EQ(got[1].data, std::vector<uint8_t>({1, 2, 3}));

    // The largest block that fits: its 19998 bytes and the type byte make a body of 19999, the
    // longest a header may announce. ClientGets also puts one byte in front, so index 19998 below
    // is the block's last byte.
    std::vector<uint8_t> big(kSessionBufferSize - 2, 0x5A);
    ASSERT_EQ(veSession_SendToPlayer(p.host.get(), static_cast<int32_t>(big.size()), anaId, 1, big.data()), 1);
    std::vector<uint8_t> down = p.ClientGets();
    ASSERT_EQ(down.size(), big.size() + 1);
    EXPECT_EQ(down[0], SessionEvent_GameData);
    EXPECT_EQ(down[19998], 0x5A);
    // One byte more would need a body of 20000, which the receiver would treat as a broken frame.
    // Both directions refuse it at the sender, guaranteed or not.
    std::vector<uint8_t> tooBig(kSessionBufferSize - 1, 1);
    EXPECT_EQ(veSession_SendToPlayer(p.host.get(), static_cast<int32_t>(tooBig.size()), anaId, 1, tooBig.data()), 0);
    EXPECT_EQ(veSession_SendToServer(p.client->get(), static_cast<int32_t>(tooBig.size()), 1, tooBig.data()), 0);

    // Leaving is announced.
    veSession_Close(p.client->get());
    got = p.ServeUntil(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, SessionEvent_PlayerLeft);
    EXPECT_EQ(got[0].sender, anaId);
}

TEST(SessionLoopbackTest, NothingPendingIsNoEventAndNoError)
{
    Pair p;
    p.StartHost();
    // Hosting queues events of its own, such as the join of the host's player; they must be out of
    // the way for the next receive to find nothing.
    DrainServer(p.host.get());
    zvtest::ErrorTrail trail;
    // Starting from 7 shows that the event and the length are written even when nothing is
    // pending, so a caller does not act on old values.
    int32_t event = 7, sender = 7, length = 7;
    const uint8_t* data = nullptr;
    EXPECT_EQ(veSession_ServerReceive(p.host.get(), &event, &sender, &length, &data), 1);
    EXPECT_EQ(event, 0);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(trail.Since().empty());
}

TEST(SessionLoopbackTest, ReceivedDataSurvivesASendDuringItsParse)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");
    const int32_t anaId = p.client->get()->localPlayerId;
    const uint8_t up[] = {1, 7, 7, 7};
    ASSERT_EQ(veSession_SendToServer(p.client->get(), sizeof(up), 0, up), 1);
    int32_t event = 0, sender = 0, length = 0;
    const uint8_t* data = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        veSession_ServerReceive(p.host.get(), &event, &sender, &length, &data);
        return event == SessionEvent_GameData;
    }));
    const uint8_t answer[] = {2, 0, 0, 0, 0, 0, 0};
    // data still points into the session's storage. Were the answer's frame built in that same
    // storage, the comparison below would find its bytes in place of the ones received.
    ASSERT_EQ(veSession_SendToPlayer(p.host.get(), sizeof(answer), anaId, 1, answer), 1);
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), std::vector<uint8_t>(up, up + sizeof(up)));
}

TEST(SessionLoopbackTest, ServerQuittingLosesTheClientsSession)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");
    veSession_Close(p.host.get());
    std::vector<uint8_t> got = p.ClientGets();
    // One byte is the event alone: a lost session carries no data.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], SessionEvent_SessionLost);
}

TEST(SessionLoopbackTest, APlayerTheServerDropsLosesItsSessionAndLeavesNoLeaveEvent)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");
    ASSERT_GE(p.seen.size(), 2u);
    const int32_t anaId = p.seen[1].sender;
    const int32_t players = p.host->playerCount;
    // The host's own player has no connection to cut and cannot be dropped.
    EXPECT_EQ(veSession_DropPlayer(p.host.get(), p.host->localPlayerId), 0);
    ASSERT_EQ(veSession_DropPlayer(p.host.get(), anaId), 1);
    // The count falls within the call itself, so the place is free before the host is served
    // again.
    EXPECT_EQ(p.host->playerCount, players - 1);
    std::vector<uint8_t> got = p.ClientGets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], SessionEvent_SessionLost);
    // The server made this departure itself, so it is not told of it through an event. Code that
    // drops a player must do its own tidying at the call.
    EXPECT_TRUE(DrainServer(p.host.get()).empty());
    // The id is no longer in the session, so a second drop fails and changes nothing.
    EXPECT_EQ(veSession_DropPlayer(p.host.get(), anaId), 0);
}

TEST(SessionLoopbackTest, TheServersLastBlocksReachTheClientBeforeItsSessionIsLost)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");
    const int32_t anaId = p.client->get()->localPlayerId;
    const uint8_t closing[] = {128};
    ASSERT_EQ(veSession_SendToPlayer(p.host.get(), sizeof(closing), anaId, 1, closing), 1);
    // Closing straight after the send must still deliver the block. The client in turn must hand
    // over the frames it has before it reports the loss, which the two reads below check in that
    // order.
    veSession_Close(p.host.get());
    EXPECT_EQ(p.ClientGets(), std::vector<uint8_t>({SessionEvent_GameData, 128}));
    EXPECT_EQ(p.ClientGets(), std::vector<uint8_t>({SessionEvent_SessionLost}));
}

// A server that quits with a block of its client's still unread resets the
// connection; the client's next move then finds it gone before the client
// has read what came first. That move is lost like any unguaranteed block,
// and what the server sent before it went still comes before the loss.
TEST(SessionLoopbackTest, TheServersLastBlocksSurviveAMoveSentIntoTheResetConnection)
{
    Pair p;
    p.StartHost();
    p.JoinClient("1BAna");
    const int32_t anaId = p.client->get()->localPlayerId;
    const uint8_t unread[] = {1, 2, 3};
    // The host is not served again before it closes, so this block stays unread in its socket,
    // which is what turns the close into a reset.
    ASSERT_EQ(veSession_SendToServer(p.client->get(), sizeof(unread), 0, unread), 1);
    const uint8_t closing[] = {128};
    ASSERT_EQ(veSession_SendToPlayer(p.host.get(), sizeof(closing), anaId, 1, closing), 1);
    veSession_Close(p.host.get());
    const uint8_t move[] = {4};
    // A failed plain send still returns 1. If the client gave up its connection here, the {128}
    // waiting to be read would be lost with it.
    EXPECT_EQ(veSession_SendToServer(p.client->get(), sizeof(move), 0, move), 1);
    EXPECT_EQ(p.ClientGets(), std::vector<uint8_t>({SessionEvent_GameData, 128}));
    EXPECT_EQ(p.ClientGets(), std::vector<uint8_t>({SessionEvent_SessionLost}));
    // A guaranteed block has nowhere to go once the session is lost.
    EXPECT_EQ(veSession_SendToServer(p.client->get(), sizeof(move), 1, move), 0);
}

TEST(SessionLoopbackTest, NoServerIsNoSessionAtOnce)
{
    SessionClock clock;
    uint16_t port = 0;
    {
        // The probe is given a free port and releases it at the end of the block, which leaves a
        // port number with no listener behind it.
        SessionEndpoint probe(&clock);
        ASSERT_EQ(veSession_Host(probe.get(), "x"), 1);
        port = veSession_BoundPort(probe.get());
    }
    SessionEndpoint client(&clock, port);
    ASSERT_EQ(veSession_Create(client.get()), 1);
    int32_t count = 5;
    SessionInfo* list = nullptr;
    // Finding no session is not a failure of the connect: it returns 1 and sets count, 5 before
    // the call, to 0. The caller has to look at the count.
    EXPECT_EQ(veSession_Connect(client.get(), "127.0.0.1", &count, &list), 1);
    EXPECT_EQ(count, 0);
}

TEST(SessionLoopbackTest, JoinWithoutAWelcomeTimesOutEvenWhileMessagesArrive)
{
    SessionClock clock;
    // The server outlives the client: closing the client's session still
    // reads the clock through the server's hooks.
    zvtest::ScriptedServer server;
    SessionEndpoint client(&clock);
    // The server is given no welcome to send. With 50 ms a turn and a message every tenth idle
    // turn, something arrives about every 500 ms, so a timeout that started again with each
    // message would not run out.
    server.stepMs = 50;
    server.chatter = true;
    // Replaces the clock hooks set by the endpoint and gives the client the server's port, so it
    // must come before the connect.
    server.Attach(client.get(), &clock);
    ASSERT_EQ(veSession_Create(client.get()), 1);
    int32_t count = 0;
    SessionInfo* list = nullptr;
    ASSERT_EQ(veSession_Connect(client.get(), "", &count, &list), 1);
    ASSERT_EQ(count, 1);
    const uint64_t start = clock.now;
    zvtest::ErrorTrail trail;
    EXPECT_EQ(veSession_Join(client.get(), &list[0], "1BAna"), 0);
    EXPECT_GE(clock.now - start, kSessionJoinTimeoutMs);
    // The upper bound leaves 1000 ms, twenty turns, beyond the timeout; a wait that messages could
    // prolong would pass it.
    EXPECT_LT(clock.now - start, kSessionJoinTimeoutMs + 1000);
    // A failed join also closes the session, so nothing is left half joined.
    EXPECT_EQ(client->open, 0);
    ASSERT_FALSE(trail.Since().empty());
    EXPECT_NE(trail.Since()[0].find("Netplay 837"), std::string::npos);
}

// --- hostile peers against a host with one well-behaved client ---------------

struct Guarded : Pair {
    int32_t anaId = 0;
    // Called by hand, as this is a plain struct and no test fixture; a test can therefore make a
    // new one for each of its cases.
    void SetUp()
    {
        StartHost();
        JoinClient("1BAna");
        anaId = client->get()->localPlayerId;
        // Leaves no events waiting, so a test can count on the next one being of its own making.
        DrainServer(host.get());
    }
    // A raw peer joined under the name, its join event taken; its id.
    int32_t JoinRaw(RawPeer& peer, const std::string& name)
    {
        // The peer's join serves the host but does not receive from it, so the join event is still
        // queued and has to be drained.
        const int32_t id = peer.Join(host.get(), name);
        DrainServer(host.get());
        return id;
    }
    // The well-behaved client is still served both ways.
    void ExpectAnaServed()
    {
        const uint8_t up[] = {1, 5};
        ASSERT_EQ(veSession_SendToServer(client->get(), sizeof(up), 0, up), 1);
        bool seen = false;
        PumpUntil([&] {
            // Events of other players may arrive in the same batch, so the search is for Ana's
            // sender id and not for the first message.
            for (ServerMessage& m : DrainServer(host.get()))
                if (m.event == SessionEvent_GameData && m.sender == anaId)
                    seen = true;
            return seen;
        });
        EXPECT_TRUE(seen);
        const uint8_t down[] = {4, 4};
        ASSERT_EQ(veSession_SendToPlayer(host.get(), sizeof(down), anaId, 1, down), 1);
        // The event and the two bytes sent. ClientGets returns the first message waiting, so this
        // also shows that nothing else was sent to Ana before it.
        EXPECT_EQ(ClientGets().size(), 3u);
    }
};

TEST(SessionRogueTest, BrokenFramesCloseOnlyTheirOwnConnection)
{
    struct Case {
        const char* what;
        bool joinFirst;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> dataFrame = RawPeer::Frame(SessionFrame_Data, {1, 2});
    std::vector<uint8_t> garbage(64, 0xEE);
    // The garbage reads as a length of 0xEEEEEEEE and fails at the header. The Accept frame and
    // the second join have sizes the frame reader allows, so those two are refused for their kind
    // and their moment, not for their length.
    const Case cases[] = {
        {"length past the limit", false, Header(20000, SessionFrame_Data)},
        {"length past the limit after joining", true, Header(1u << 30, SessionFrame_Data)},
        {"unknown kind", true, Header(0, 42)},
        {"garbage", false, garbage},
        {"game data before joining", false, dataFrame},
        {"a kind only servers send", true, RawPeer::Frame(SessionFrame_Accept, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"wrong body size", true, Header(3, SessionFrame_KeepAlive)},
        {"a second join", true, RawPeer::Frame(SessionFrame_Join, std::vector<uint8_t>(20, 'a'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guarded g;
        g.SetUp();
        RawPeer rogue(veSession_BoundPort(g.host.get()));
        if (c.joinFirst) {
            ASSERT_NE(rogue.Join(g.host.get(), "1CRogue"), 0);
        }
        // Takes the rogue's own join event, so that the next event about it can only be its
        // departure.
        DrainServer(g.host.get());
        rogue.SendBytes(c.bytes);
        EXPECT_TRUE(rogue.AwaitClose(g.host.get()));
        // A connection that has not joined has no player, so its end is not an event to wait for.
        if (c.joinFirst) {
            std::vector<ServerMessage> got = g.ServeUntil(1);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].event, SessionEvent_PlayerLeft);
            EXPECT_NE(got[0].sender, g.anaId);
        }
        g.ExpectAnaServed();
    }
}

TEST(SessionRogueTest, TheSenderIsTheConnectionWhateverTheBlockSays)
{
    Guarded g;
    g.SetUp();
    RawPeer rogue(veSession_BoundPort(g.host.get()));
    const int32_t rogueId = g.JoinRaw(rogue, "1CRogue");
    ASSERT_NE(rogueId, 0);
    // Ana's id is laid into the block as raw bytes, as a peer would do to pass for her. The host
    // must name the connection's own player as the sender.
    const uint8_t* ana = reinterpret_cast<const uint8_t*>(&g.anaId);
    rogue.Send(SessionFrame_Data, {1, ana[0], ana[1], ana[2], ana[3]});
    std::vector<ServerMessage> got = g.ServeUntil(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, rogueId);
}

TEST(SessionRogueTest, APlayerCanSendOnlyGameDataNeverAJoinALeaveOrALostSession)
{
    Guarded g;
    g.SetUp();
    RawPeer rogue(veSession_BoundPort(g.host.get()));
    const int32_t rogueId = g.JoinRaw(rogue, "1CRogue");
    ASSERT_NE(rogueId, 0);
    for (uint8_t type : {uint8_t(SessionEvent_PlayerJoined), uint8_t(SessionEvent_PlayerLeft),
                         uint8_t(SessionEvent_BecameHost), uint8_t(SessionEvent_SessionLost),
                         uint8_t(SessionEvent_Welcome), uint8_t(0), uint8_t(200)})
        rogue.Send(SessionFrame_Data, {type, 'x', 'y'});
    // Frames of one connection arrive in order, so once this block comes out the seven before it
    // have been dealt with. That it comes alone shows they were dropped without an event and
    // without closing the connection.
    rogue.Send(SessionFrame_Data, {uint8_t(SessionEvent_GameData), 7});
    std::vector<ServerMessage> got = g.ServeUntil(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, SessionEvent_GameData);
    EXPECT_EQ(got[0].sender, rogueId);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>{7});
    g.ExpectAnaServed();
}

TEST(SessionRogueTest, AFloodIsServedInTurnAndStallsNoOne)
{
    Guarded g;
    g.SetUp();
    // The flooding peer sits before the quiet one in the connection table,
    // so only taking turns lets the quiet one through.
    RawPeer rogue(veSession_BoundPort(g.host.get()));
    ASSERT_NE(rogue.Join(g.host.get(), "1CRogue"), 0);
    RawPeer quiet(veSession_BoundPort(g.host.get()));
    const int32_t quietId = g.JoinRaw(quiet, "1DQuiet");
    ASSERT_NE(quietId, 0);
    std::vector<uint8_t> flood;
    // 300 data frames of 1005 bytes and 300 keep-alives of 5 make 303000 bytes. The keep-alives in
    // between yield no event, so the host must also not spend a whole receive skipping them.
    for (int i = 0; i < 600; ++i) {
        std::vector<uint8_t> f = RawPeer::Frame(i % 2 ? SessionFrame_KeepAlive : SessionFrame_Data,
                                                i % 2 ? std::vector<uint8_t>{} : std::vector<uint8_t>(1000, 1));
        flood.insert(flood.end(), f.begin(), f.end());
    }
    rogue.SendBytes(flood);
    quiet.Send(SessionFrame_Data, {1, 5});
    // Each receive returns, and the quiet player's block comes within a few.
    int calls = 0;
    // Blocks are received one at a time and not with DrainServer, because the number of calls is
    // what the test measures.
    bool quietSeen = false;
    PumpUntil([&] {
        for (int i = 0; i < 8 && !quietSeen; ++i) {
            int32_t event = 0, sender = 0, length = 0;
            const uint8_t* data = nullptr;
            EXPECT_EQ(veSession_ServerReceive(g.host.get(), &event, &sender, &length, &data), 1);
            ++calls;
            quietSeen = event == SessionEvent_GameData && sender == quietId;
        }
        return quietSeen;
    });
    EXPECT_TRUE(quietSeen);
    // Serving the flood to its end first would take about 300 receives, one for each of its data
    // blocks.
    EXPECT_LT(calls, 40);
    g.ExpectAnaServed();
}

TEST(SessionRogueTest, TheSeventeenthPlayerIsRefused)
{
    Guarded g;
    g.SetUp();
    // Server, the host's player and Ana are three of sixteen.
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Thirteen more peers bring the session to sixteen, and each must still be let in.
    for (int i = 0; i < kSessionMaxPlayers - 3; ++i) {
        peers.push_back(std::make_unique<RawPeer>(veSession_BoundPort(g.host.get())));
        ASSERT_NE(peers.back()->Join(g.host.get(), "1CPeer" + std::to_string(i)), 0) << i;
        DrainServer(g.host.get());
    }
    RawPeer late(veSession_BoundPort(g.host.get()));
    late.SendEnum();
    std::vector<uint8_t> body;
    ASSERT_TRUE(late.Await(g.host.get(), SessionFrame_Session, &body));
    SessionAdvert advert;
    ASSERT_EQ(veSession_DecodeAdvert(body.data(), static_cast<int32_t>(body.size()), &advert), 1);
    // A full host still answers an enumeration and shows the full count; the refusal comes only
    // with the join.
    EXPECT_EQ(advert.players, kSessionMaxPlayers);
    late.SendJoin(advert.instance, "1DLate");
    ASSERT_TRUE(late.Await(g.host.get(), SessionFrame_Refuse, &body));
    // The first byte of the refusal's body gives the reason, and the host then closes the
    // connection.
    EXPECT_EQ(body[0], SessionRefuse_Full);
    EXPECT_TRUE(late.AwaitClose(g.host.get()));
    g.ExpectAnaServed();
}

TEST(SessionRogueTest, SilentPeersAreDropped)
{
    Guarded g;
    g.SetUp();
    RawPeer joined(veSession_BoundPort(g.host.get()));
    const int32_t joinedId = joined.Join(g.host.get(), "1CQuiet");
    ASSERT_NE(joinedId, 0);
    RawPeer idle(veSession_BoundPort(g.host.get()));
    // The three are Ana, the joined peer and the idle one; the host's own player uses no
    // connection. Without this wait the idle peer might not be accepted before the clock moves,
    // and its silence would not be measured.
    PumpUntil([&] {
        veSession_Service(g.host.get());
        int live = 0;
        for (const SessionConn& c : g.host->conns)
            live += c.state != SessionConn_Free;
        return live == 3;
    });
    DrainServer(g.host.get());
    // Ana keeps talking; the two others say nothing for the silence time.
    for (uint32_t t = 0; t <= kSessionSilenceMs; t += 500) {
        // The clock moves in small steps with both sides served at each, which gives Ana's client
        // the chance to keep its connection alive. One jump over the whole time would make her
        // look silent as well. The last step takes the total past the limit.
        g.clock.now += 500;
        veSession_Service(g.client->get());
        veSession_Service(g.host.get());
    }
    std::vector<ServerMessage> got = g.ServeUntil(1);
    // Both silent connections are closed, but only the joined one had a player, so there is a
    // single departure.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, SessionEvent_PlayerLeft);
    EXPECT_EQ(got[0].sender, joinedId);
    EXPECT_TRUE(joined.AwaitClose(g.host.get()));
    EXPECT_TRUE(idle.AwaitClose(g.host.get()));
    g.ExpectAnaServed();
}

TEST(SessionRogueTest, AFullSendQueueDropsPlainBlocksAndAGuaranteedOverflowDropsThePlayer)
{
    Guarded g;
    g.SetUp();
    RawPeer deaf(veSession_BoundPort(g.host.get()));
    const int32_t deafId = g.JoinRaw(deaf, "1CDeaf");
    ASSERT_NE(deafId, 0);
    std::vector<uint8_t> block(1024, 3);
    SessionConn* conn = nullptr;
    // Finds the host's end of the connection, to read how many bytes wait between txStart and
    // txEnd.
    for (SessionConn& c : g.host->conns)
        if (c.state == SessionConn_Joined && c.playerId == deafId)
            conn = &c;
    ASSERT_NE(conn, nullptr);
    // Plain blocks: the queue fills and then they are dropped, still "sent".
    int sends = 0;
    // A block of 1024 takes 1030 bytes in the queue with its type byte and five of header. The
    // peer does not read, so the system's socket buffers fill first and then the queue, until no
    // whole frame fits. The count keeps the loop from running on if it never fills.
    while (sends < 200000 && kSessionTxSize - (conn->txEnd - conn->txStart) >= 1030) {
        ASSERT_EQ(veSession_SendToPlayer(g.host.get(), 1024, deafId, 0, block.data()), 1);
        ++sends;
    }
    ASSERT_LT(sends, 200000);
    const int32_t queued = conn->txEnd - conn->txStart;
    // No room is left, so the block is dropped whole: the result is 1 and the queue keeps its
    // length, with no partial frame in it.
    EXPECT_EQ(veSession_SendToPlayer(g.host.get(), 1024, deafId, 0, block.data()), 1);
    EXPECT_EQ(conn->txEnd - conn->txStart, queued);
    zvtest::ErrorTrail trail;
    // A guaranteed block may not be dropped silently, so the send fails and the player goes
    // instead. Unlike a drop the server asks for, this one is announced with an event.
    EXPECT_EQ(veSession_SendToPlayer(g.host.get(), 1024, deafId, 1, block.data()), 0);
    std::vector<ServerMessage> got = g.ServeUntil(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, SessionEvent_PlayerLeft);
    EXPECT_EQ(got[0].sender, deafId);
    g.ExpectAnaServed();
}

TEST(SessionRogueTest, AWelcomeOfTheWrongSizeFailsTheJoin)
{
    SessionClock clock;
    // The server outlives the client: closing the client's session still
    // reads the clock through the server's hooks.
    zvtest::ScriptedServer server;
    SessionEndpoint client(&clock);
    // The type byte, the four bytes of the server's id and one byte too many; the join must fail
    // and not take the first four as the id.
    server.welcome = {kSessionMsgWelcome, 0, 1, 0, 0, 9};
    server.Attach(client.get(), &clock);
    ASSERT_EQ(veSession_Create(client.get()), 1);
    int32_t count = 0;
    SessionInfo* list = nullptr;
    ASSERT_EQ(veSession_Connect(client.get(), "", &count, &list), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(veSession_Join(client.get(), &list[0], "1BAna"), 0);
    EXPECT_EQ(client->open, 0);
    // A client's connection to its server is in slot 0, and a failed join must free it.
    EXPECT_EQ(client->conns[0].state, SessionConn_Free);
    // The same server with a whole welcome lets the client in.
    zvtest::ScriptedServer good;
    SessionEndpoint second(&clock);
    good.welcome = {kSessionMsgWelcome, 0, 1, 0, 0};
    good.Attach(second.get(), &clock);
    ASSERT_EQ(veSession_Create(second.get()), 1);
    ASSERT_EQ(veSession_Connect(second.get(), "", &count, &list), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(veSession_Join(second.get(), &list[0], "1BAna"), 1);
    // The ids are read lowest byte first: the welcome's 0, 1, 0, 0 is 256, and the 0, 2, 0, 0 at
    // the start of the scripted Accept is 512.
    EXPECT_EQ(second->serverPlayerId, 256);
    EXPECT_EQ(second->localPlayerId, 512);
}

} // namespace

namespace {

TEST(SessionSettingsTest, AddressAndPortComeFromTheSettingsWithSafeDefaults)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_session_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "zorvane3d.ini").string();
    struct Case {
        const char* text;
        const char* address;
        uint16_t port;
    };
    // A port that is no number or lies outside the 16-bit range gives the default and is not cut
    // to fit; 70000 would otherwise become 4464.
    const Case cases[] = {
        {"[zorvane3d]\n", "", kSessionDefaultPort},
        {"[zorvane3d]\npuerto_red=51234\ndireccion_red=0.0.0.0\n", "0.0.0.0", 51234},
        {"[zorvane3d]\npuerto_red=70000\n", "", kSessionDefaultPort},
        {"[zorvane3d]\npuerto_red=-5\n", "", kSessionDefaultPort},
        {"[zorvane3d]\npuerto_red=abc\n", "", kSessionDefaultPort},
    };
    for (const Case& c : cases) {
        {
            // The file is emptied for each case, and the inner block closes it so that the text is
            // on disk before the settings are read.
            std::ofstream out(ini, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        // A new session for each case, so a default seen here is not left over from the case
        // before.
        auto s = std::make_unique<veSession>();
        veSession_Init(s.get());
        veSession_LoadSettings(s.get(), ini.c_str());
        EXPECT_STREQ(s->listenAddress, c.address) << c.text;
        EXPECT_EQ(s->port, c.port) << c.text;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace

namespace {

// A client in another process joins on the wall clock alone, with no pump:
// its waits see only what the host's process sends.
TEST(SessionProcessTest, AClientInAnotherProcessJoinsTalksAndLeaves)
{
    auto host = std::make_unique<veSession>();
    veSession_Init(host.get());
    host->port = 0;
    // The host listens before the fork, so the child knows the port and its connection can wait
    // there until the parent first serves the host.
    ASSERT_EQ(veSession_Host(host.get(), "1ASrv"), 1);
    const uint16_t port = veSession_BoundPort(host.get());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it runs neither the destructors of what it
    // copied from the parent nor the rest of the tests. The code tells the parent which step
    // failed: 2 joining, 3 sending, 4 receiving, 5 no reply in time.
    if (child == 0) {
        auto s = std::make_unique<veSession>();
        veSession_Init(s.get());
        s->port = port;
        int32_t count = 0;
        SessionInfo* list = nullptr;
        if (!veSession_Create(s.get()) || !veSession_Connect(s.get(), "127.0.0.1", &count, &list) || count != 1 ||
            !veSession_Join(s.get(), &list[0], "1BAna"))
            _exit(2);
        const uint8_t hello[] = {1, 'h', 'i'};
        if (!veSession_SendToServer(s.get(), sizeof(hello), 1, hello))
            _exit(3);
        // At most 2000 waits of 5 ms, about ten seconds, so the child ends even if no reply comes.
        for (int i = 0; i < 2000; ++i) {
            int32_t event = 0, length = 0;
            const uint8_t* data = nullptr;
            if (!veSession_ClientReceive(s.get(), &event, &length, &data))
                _exit(4);
            if (event == SessionEvent_GameData && length == 2 && data[0] == 'o' && data[1] == 'k') {
                // Closed explicitly because _exit runs no destructor; the parent waits for this
                // departure.
                veSession_Close(s.get());
                _exit(0);
            }
            PlatNetPollEntry e = {s->conns[0].socket, 0, 0, 0, 0};
            Plat_NetPoll(&e, 1, 5);
        }
        _exit(5);
    }
    bool joined = false, heard = false, left = false;
    int32_t anaId = 0;
    // The parent allows twice the child's number of waits, so the child runs out first and its
    // exit code can say what went wrong.
    for (int i = 0; i < 4000 && !left; ++i) {
        for (ServerMessage& m : DrainServer(host.get())) {
            if (m.event == SessionEvent_PlayerJoined &&
                std::string(reinterpret_cast<const char*>(m.data.data())) == "1BAna") {
                joined = true;
                anaId = m.sender;
            } else if (m.event == SessionEvent_GameData && m.sender == anaId) {
                heard = m.data == std::vector<uint8_t>({1, 'h', 'i'});
                const uint8_t reply[] = {'o', 'k'};
                // The reply is what the child waits for before it leaves, so the three events have
                // to come in this order.
                EXPECT_EQ(veSession_SendToPlayer(host.get(), sizeof(reply), anaId, 1, reply), 1);
            } else if (m.event == SessionEvent_PlayerLeft && m.sender == anaId) {
                left = true;
            }
        }
        // Waits on the listener and on every connection so the loop does not spin. A free slot is
        // passed as no socket, since its old handle may mean nothing any more.
        std::vector<PlatNetPollEntry> entries = {{host->listener, 0, 0, 0, 0}};
        for (const SessionConn& c : host->conns)
            entries.push_back({c.state == SessionConn_Free ? kPlatSocketNone : c.socket, 0, 0, 0, 0});
        Plat_NetPoll(entries.data(), static_cast<int>(entries.size()), 5);
    }
    int status = -1;
    // Collects the child so that it does not remain as a zombie. A child ended by a signal has no
    // exit code, hence the check that it exited before the code is compared.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(joined);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(left);
    veSession_Close(host.get());
}

} // namespace
