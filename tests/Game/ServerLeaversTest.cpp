// An online server in this process over the process's session on loopback:
// peers that join and close at once, whether the server has seen them go or
// not when it sends them the level, are each one departure; the server and
// the player who stays play on.
#include "NetSupport.h"

#include "Game/GameImports.h"
#include "Game/Session.h"
#include "Game/SessionSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using zvtest::PumpUntil;
using zvtest::RawPeer;

std::vector<std::string>& Printed()
{
    static std::vector<std::string> lines;
    return lines;
}

// A peer that closes its connection the moment the server starts to take
// its join, between the session's welcome and the game's sends.
RawPeer*& CloseOnJoin()
{
    static RawPeer* peer = nullptr;
    return peer;
}

void Print(const char* text)
{
    Printed().emplace_back(text);
    if (CloseOnJoin() && std::strstr(text, "conectando en slot")) {
        Plat_NetClose(CloseOnJoin()->socket);
        CloseOnJoin()->socket = kPlatSocketNone;
        CloseOnJoin() = nullptr;
    }
}

int CountLines(const std::string& part)
{
    return static_cast<int>(std::count_if(Printed().begin(), Printed().end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

struct OnlineServer {
    std::unique_ptr<GameMgr> gm = std::make_unique<GameMgr>();
    GameRules rules{};
    NetMgr* net = nullptr;
    Server* server = nullptr;

    OnlineServer()
    {
        nettest::ResetShell();
        Game_Imports.shell.online = 1;
        Printed().clear();
        Game_Imports.shell.ConsolePrint = Print;
        veSession_Init(&veSession_Process);
        veSession_Process.port = 0;
        EXPECT_EQ(veSession_Host(&veSession_Process, "\x01\x01\x01Srv"), 1);
        gm->screenSize = (640u << 16) | 480u;
        rules.controls[0] = nettest::Mover;
        net = NetMgr_Create(0);
        server = Server_Create(gm.get(), net, nullptr, "levels\\net", &rules);
        server->loadGameLevel = nettest::AdoptWorld;
        server->levelLoad = nettest::StubSetWorld;
        CurrentServer = server;
    }
    ~OnlineServer()
    {
        Server_Destroy(server);
        NetMgr_Destroy(net);
        veSession_Close(&veSession_Process);
        gm->world = nullptr;
        Game_Imports.shell = GameShellLinks{};
    }
    uint16_t Port() const { return veSession_BoundPort(&veSession_Process); }
    void Frame()
    {
        gm->gameTime += 0.01f;
        EXPECT_EQ(Server_Frame(server, gm.get(), 0.01f), 1);
    }
    const ClientSlot* SlotNamed(const std::string& name) const
    {
        for (const ClientSlot& s : server->slots)
            if (s.active && name == s.name)
                return &s;
        return nullptr;
    }
};

// The game data frames that have arrived at a peer; the rest is dropped.
int DataFrames(RawPeer& peer)
{
    int count = 0;
    SessionFrame f;
    std::vector<uint8_t> body;
    while (peer.Next(&f, &body))
        count += f.kind == SessionFrame_Data;
    return count;
}

TEST(ServerLeavers, FiftyPeersThatJoinAndCloseAtOnceAreEachADepartureAndTheServerPlaysOn)
{
    OnlineServer host;
    host.Frame();
    ASSERT_NE(host.gm->world, nullptr);
    // Two players who stay and play throughout.
    const std::string stayerNames[] = {"Stayer", "Keeper"};
    std::vector<std::unique_ptr<RawPeer>> stayers;
    for (const std::string& name : stayerNames) {
        stayers.push_back(std::make_unique<RawPeer>(host.Port()));
        RawPeer& stayer = *stayers.back();
        ASSERT_NE(stayer.Join(&veSession_Process, name), 0);
        ASSERT_TRUE(PumpUntil([&] {
            host.Frame();
            return host.SlotNamed(name) != nullptr;
        }));
        ASSERT_TRUE(PumpUntil([&] { return DataFrames(stayer) > 0; }, {stayer.socket}));
        // It plays: it takes the playing state as a client does, and the
        // server's updates follow.
        stayer.Send(SessionFrame_Data, {kSessionMsgGameData, Tag_Ack, NetState_Playing, 0, 0, 0});
    }

    constexpr int kLeavers = 50;
    for (int i = 0; i < kLeavers; ++i) {
        SCOPED_TRACE("leaver " + std::to_string(i));
        const std::string name = "Lv" + std::to_string(i);
        const std::string gone = "[SRV] Jugador " + name + " desconectado Jug:";
        // A peer gone before its welcome never enters the game: its leave
        // is the session's word for a player the game does not have.
        const std::string unknown = "[SRV] Jugador " + name + " no encontrado para desconectarlo";
        const int32_t players = veSession_Process.playerCount;
        {
            RawPeer leaver(host.Port());
            ASSERT_NE(leaver.Join(&veSession_Process, name), 0);
            // One in three closes while the server takes its join and sends
            // it the level; one is in the game, sent its level, before it
            // goes; one closes as soon as it is accepted.
            if (i % 3 == 0)
                CloseOnJoin() = &leaver;
            if (i % 3 != 2) {
                ASSERT_TRUE(PumpUntil([&] {
                    host.Frame();
                    return host.SlotNamed(name) != nullptr || CountLines(gone) + CountLines(unknown) > 0;
                }));
            }
            CloseOnJoin() = nullptr;
        }
        ASSERT_TRUE(PumpUntil([&] {
            host.Frame();
            return veSession_Process.playerCount <= players && CountLines(gone) + CountLines(unknown) >= 1;
        })) << "no departure announced; the server printed:\n" << [] {
            std::string all;
            for (const std::string& l : Printed())
                all += l;
            return all;
        }();
        host.Frame();
        EXPECT_LE(CountLines(gone), 1);
        ASSERT_EQ(nettest::Errors(), std::vector<std::string>{});
        ASSERT_EQ(host.SlotNamed(name), nullptr);
        // Those who stay still get the game (after a level change each
        // takes the playing state again).
        for (size_t k = 0; k < stayers.size(); ++k) {
            RawPeer& stayer = *stayers[k];
            ASSERT_NE(host.SlotNamed(stayerNames[k]), nullptr) << stayerNames[k];
            stayer.Send(SessionFrame_Data, {kSessionMsgGameData, Tag_Ack, NetState_Playing, 0, 0, 0});
            DataFrames(stayer);
            ASSERT_TRUE(PumpUntil(
                [&] {
                    host.Frame();
                    return DataFrames(stayer) > 0;
                },
                {stayer.socket}))
                << stayerNames[k];
            ASSERT_FALSE(stayer.closed) << stayerNames[k];
        }
    }
    EXPECT_EQ(nettest::Errors(), std::vector<std::string>{});
}

TEST(ServerLeavers, APeersNameLosesItsControlCharactersBeforeAnyLineShowsIt)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Ana", "Ana"},
        {"Ev\r\n[SRV] Jugador Admin conectado", "Ev[SRV] Jugador Admin conectado"},
        {std::string("\x01\x02\x01") + "Bo\nb\x7F\t", std::string("\x01\x02\x01") + "Bob"},
        {"\n\x20\nX", " X"},
        {"\r\n", ""},
    };
    for (const Case& c : cases) {
        char out[kClientNameSize];
        Server_CleanPeerName(out, sizeof out, c.in.c_str());
        EXPECT_EQ(std::string(out), c.out);
    }

    OnlineServer host;
    host.Frame();
    {
        RawPeer forger(host.Port());
        ASSERT_NE(forger.Join(&veSession_Process, "Ev\r\n[SRV] Jugador Admin conectado\r\n"), 0);
        ASSERT_TRUE(PumpUntil([&] {
            host.Frame();
            return host.SlotNamed("Ev[SRV] Jugador Admin conectado") != nullptr;
        }));
    }
    ASSERT_TRUE(PumpUntil([&] {
        host.Frame();
        return CountLines(" desconectado Jug:") == 1;
    }));
    for (const std::string& line : Printed()) {
        const std::string body = line.substr(0, line.size() - (!line.empty() && line.back() == '\n'));
        EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << line;
    }
}

} // namespace
