// One online game of a full level between a server process with its own
// player and a client process joined over loopback TCP: a hundred item
// objects and all eight enemy kinds. The server sets every one up; the
// client draws every object with its own actor row and level alpha, marks
// each on its radar as an item object, and draws each enemy kind from its
// own row.
#include "TwoProcessSupport.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "Game/Client.h"
#include "Game/ClientMarkers.h"
#include "Game/ClientView.h"
#include "Game/Element.h"
#include "Game/GameMgr.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Game/Protocol.h"
#include "Game/Server.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "ShellApi/HudTables.h"
#include "Shell/Shell.h"
#include "datakit/CrowdLevel.h"

namespace {

using twoproc::Frame;

constexpr int kGuardFrames = 3000;
// Frames in a row the client must see the whole level before it leaves.
constexpr int kWholeFrames = 5;
constexpr int kObjectIcon = 300;
constexpr int kGemNumber = 3;   // "objetos\03_gema.act"
constexpr int kEnemyRowFirst = 120;

// ---------------------------------------------------------------------------
// The side's driver, run after every host frame inside the side's process.

struct Driver {
    bool server = false;
    FILE* out = nullptr;
    int frame = 0;
    bool readySent = false;
    bool leaving = false;
    bool peerSeen = false;
    int peerLeftFrame = -1;
    int wholeFrames = 0;
};
Driver g_driver;

void Quit(Driver& d)
{
    d.leaving = true;
    Plat_PostQuitMessage(0);
}

// "S frame objects bots peer": the item objects and enemies the server set
// up, and whether the client's player is in the game.
void ServerFrame(Driver& d, Server* server)
{
    int objects = 0, bots = 0;
    for (const Element& e : server->elements) {
        if (!e.used)
            continue;
        objects += LevelIndex_IsItemObjectRow(e.baseActorIndex) ? 1 : 0;
        bots += e.actorIndex >= kEnemyRowFirst && e.actorIndex < kEnemyRowFirst + kEnemyKinds ? 1 : 0;
    }
    const ClientSlot& peer = server->slots[1];
    const bool present = peer.active && peer.validated && peer.player;
    if (present)
        d.peerSeen = true;
    if (d.peerSeen && !present && d.peerLeftFrame < 0)
        d.peerLeftFrame = d.frame;
    if (!d.leaving && d.peerLeftFrame >= 0 && d.frame >= d.peerLeftFrame + 10)
        Quit(d);
    std::fprintf(d.out, "S %d %s %d %d %d\n", d.frame, d.leaving ? "leaving" : "playing", objects, bots,
                 present ? 1 : 0);
}

// Whether the client's radar takes the element as an item-object blip with
// its object's icon: the element alone on an empty list, the radar as the
// frame left it afterwards.
bool MarkedOnRadar(Client* client, const Element* e)
{
    const ScannerConfig kept = Scanner;
    Scanner.filling = 0;
    for (ScannerMark& m : Scanner.marks[0])
        m = ScannerMark{};
    ClientMarkers_Radar(client, e);
    bool marked = false;
    for (const ScannerMark& m : Scanner.marks[0])
        marked = marked || (m.used && m.image == kObjectIcon + kGemNumber);
    Scanner = kept;
    return marked;
}

// "C frame phase objects drawn marked enemies enemyRows radarObjects":
// the item objects the client holds, those drawn with their own row's
// actor and level alpha, those its radar marks, the enemy kinds drawn as
// enemies, the enemy rows holding an enemy's file, and the object blips
// of the radar list the head-up display shows.
void ClientFrame(Driver& d, Client* client)
{
    GameMgr* gm = client->gameMgr;
    int objects = 0, drawn = 0, marked = 0, enemyRows = 0, radarObjects = 0;
    std::set<int> enemies;
    const bool playing = client->netState == NetState_Playing && gm && gm->world;
    if (playing) {
        for (Element& e : client->elements) {
            if (!e.used || !(e.flags & ElementFlag_Actor))
                continue;
            const int row = e.actorIndex;
            if (LevelIndex_IsItemObjectRow(row)) {
                ++objects;
                const ActorIndexRow& r = gm->actorRows[row];
                const bool own = e.actor && e.scale > 0 && r.used && e.actorTemplate == r.actorTemplate &&
                                 std::strstr(r.file, "03_gema") && ActorSettings.alpha[row] == 255 &&
                                 ActorSettings.look[row].appearance == 200;
                drawn += own ? 1 : 0;
                marked += MarkedOnRadar(client, &e) ? 1 : 0;
            } else if (e.actor && Client_ElementKind(&e) == ViewKind_Bot) {
                enemies.insert(row);
            }
        }
        for (int k = 0; k < kEnemyKinds; ++k)
            enemyRows += std::strstr(gm->actorRows[kEnemyRowFirst + k].file, "enemigo") ? 1 : 0;
        for (const ScannerMark& m : Scanner.marks[Scanner.filling == 0 ? 1 : 0])
            radarObjects += m.used && m.image == kObjectIcon + kGemNumber ? 1 : 0;
    }
    const bool whole = objects == datakit::kCrowdObjects && drawn == objects && marked == objects &&
                       static_cast<int>(enemies.size()) == datakit::kCrowdEnemies && enemyRows == kEnemyKinds;
    d.wholeFrames = whole ? d.wholeFrames + 1 : 0;
    if (!d.leaving && d.wholeFrames >= kWholeFrames)
        Quit(d);
    std::fprintf(d.out, "C %d %s %d %d %d %d %d %d\n", d.frame, d.leaving ? "leaving" : "playing", objects, drawn,
                 marked, static_cast<int>(enemies.size()), enemyRows, radarObjects);
}

void ObserveHost(Host* host)
{
    Driver& d = g_driver;
    ++d.frame;
    if (!d.out) {
        d.out = std::fopen(twoproc::kObservedFile, "w");
        if (!d.out)
            return;
    }
    if (host->server && !d.readySent) {
        const char byte = 1;
        if (write(twoproc::kReadyFd, &byte, 1) != 1)
            std::fputs("no ready byte\n", d.out);
        close(twoproc::kReadyFd);
        d.readySent = true;
    }
    if (host->server)
        ServerFrame(d, host->server);
    else if (host->client)
        ClientFrame(d, host->client);
    std::fflush(d.out);
    if (d.frame == kGuardFrames && !d.leaving) {
        std::fputs("guard\n", d.out);
        Quit(d);
    }
}

int PlaySide(const char* role, int argc, char** argv)
{
    if ((std::strcmp(role, "crowd-server") != 0 && std::strcmp(role, "crowd-client") != 0) || !Plat_Init())
        return 2;
    g_driver.server = std::strcmp(role, "crowd-server") == 0;
    std::string line;
    for (int i = 0; i < argc; ++i)
        line += (i ? " " : "") + std::string(argv[i]);
    Game_Imports.host.FrameObserver = ObserveHost;
    const int result = Calvid_Main(nullptr, line.c_str());
    if (g_driver.out)
        std::fclose(g_driver.out);
    Plat_Shutdown();
    return result;
}

// ---------------------------------------------------------------------------
// The test, in the test process.

TEST(TwoProcessCrowd, TheClientDrawsAndMarksAHundredObjectsBesideEightEnemyKinds)
{
    ASSERT_EQ(Plat_Init(), 1);
    twoproc::SideFolder server("crowd-server");
    twoproc::SideFolder client("crowd-client");
    for (const twoproc::SideFolder* side : {&server, &client})
        ASSERT_TRUE(Datakit_WriteFolder(side->path(), datakit::Crowd_Files()));
    const std::string where = "sides in " + server.path() + " and " + client.path();

    constexpr int kTries = 3;
    int serverPid = 0;
    for (int attempt = 0; attempt < kTries && !serverPid; ++attempt) {
        const uint16_t port = twoproc::FreePort();
        ASSERT_NE(port, 0);
        server.UsePort(port);
        client.UsePort(port);
        int ready[2] = {-1, -1};
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        serverPid =
            server.Start("crowd-server", {"-server", "-name", "Srv", "-map", datakit::kCrowdLevelName}, ready[1]);
        close(ready[1]);
        ASSERT_GT(serverPid, 0);
        const bool listening = twoproc::AwaitReady(ready[0]);
        close(ready[0]);
        if (!listening) {
            twoproc::WaitSides({serverPid}, 0);
            serverPid = 0;
        }
    }
    ASSERT_GT(serverPid, 0) << "the server never listened; " << where << "\n" << server.StdErr();
    const int clientPid =
        client.Start("crowd-client", {"-client", "-IP", "127.0.0.1", "-name", "Ana", "-personaje", "2"});
    ASSERT_GT(clientPid, 0);
    const std::vector<twoproc::SideEnd> ends = twoproc::WaitSides({serverPid, clientPid});
    EXPECT_EQ(ends[0].code, 0) << where << "\n" << server.StdErr();
    EXPECT_EQ(ends[1].code, 0) << where << "\n" << client.StdErr();
    const std::vector<std::string> serverLog = server.Log();
    EXPECT_FALSE(twoproc::HasLineContaining(serverLog, "[ERROR]")) << where;
    EXPECT_FALSE(twoproc::HasLineContaining(client.Log(), "[ERROR]")) << where;
    EXPECT_FALSE(twoproc::HasLine(client.Observed(), "guard")) << where;

    // The server set up every object and every enemy kind, with the client
    // in the game.
    const std::vector<Frame> serverFrames = twoproc::ParseFrames(server.Observed());
    bool serverWhole = false;
    for (const Frame& f : serverFrames)
        serverWhole = serverWhole || (f.values.size() == 3 && f.values[0] == datakit::kCrowdObjects &&
                                      f.values[1] == datakit::kCrowdEnemies && f.values[2] == 1);
    EXPECT_TRUE(serverWhole) << where;

    // The client drew and marked all of them in the frames before it left.
    const std::vector<Frame> clientFrames = twoproc::ParseFrames(client.Observed());
    ASSERT_FALSE(clientFrames.empty()) << where;
    const Frame* last = nullptr;
    for (const Frame& f : clientFrames)
        if (f.phase == "leaving" && !last)
            last = &f;
    ASSERT_NE(last, nullptr) << "the client never saw the whole level; " << where;
    ASSERT_EQ(last->values.size(), 6u);
    EXPECT_EQ(last->values[0], datakit::kCrowdObjects);
    EXPECT_EQ(last->values[1], datakit::kCrowdObjects) << "drawn with their own rows";
    EXPECT_EQ(last->values[2], datakit::kCrowdObjects) << "marked on the radar";
    EXPECT_EQ(last->values[3], datakit::kCrowdEnemies) << "enemy kinds drawn";
    EXPECT_EQ(last->values[4], kEnemyKinds) << "enemy rows holding enemies";
    EXPECT_GT(last->values[5], 0) << "object blips on the radar shown";
    Plat_Shutdown();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], twoproc::kRoleFlag) == 0)
        return PlaySide(argv[2], argc - 3, argv + 3);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
