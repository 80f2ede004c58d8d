// One online game of the demo level between a server process with its own
// player and a client process joined over loopback TCP, both the program's
// own start-up and frame loop: each player walks along its view and the
// other side sees it; the client's walk is predicted and replayed; a client
// that leaves is announced; a client whose character is in use is refused;
// a server that quits ends its client. The sides play the demo level with
// the test's own team starts, so that each walk is the same in every run.
#include "TwoProcessSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/Element.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/Protocol.h"
#include "Game/Server.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Shell/Shell.h"
#include "datakit/GameData.h"
#include "datakit/LevelWriter.h"

namespace {

using twoproc::Frame;

constexpr int kVkUp = 0x26;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kTurnFrames = 60;
constexpr int kWalkFrames = 150;
// Frames the server goes on after its walk before it quits, so that the
// client's records of it arrive. The client instead waits for the server to
// acknowledge its walk: the server lags behind it by any number of moves
// when the machine is loaded.
constexpr int kSettleFrames = 60;
// Frames the client's own player has not moved after the walk: it stands.
constexpr int kStillFrames = 10;
// A side that has not finished by then gives up (a guard, never reached in
// a passing run).
constexpr int kGuardFrames = 3000;
constexpr float kSeenMoving = 3.0f;

// ---------------------------------------------------------------------------
// The side's driver, run after every host frame inside the side's process.

enum class Role { ServerUntilLeft, ServerQuits, ClientLeaves, ClientStays };

enum class Phase { Waiting, Turning, Walking, Walked, Leaving };

const char* PhaseName(Phase p)
{
    switch (p) {
    case Phase::Waiting:
        return "waiting";
    case Phase::Turning:
        return "turning";
    case Phase::Walking:
        return "walking";
    case Phase::Walked:
        return "walked";
    default:
        return "leaving";
    }
}

struct Driver {
    Role role = Role::ServerUntilLeft;
    FILE* out = nullptr;
    int frame = 0;
    Phase phase = Phase::Waiting;
    int phaseEnd = 0;
    bool peerSeen = false;
    bool readySent = false;
    int peerLeftFrame = -1;
    veVec3 peerStart{};
    veFloat peerStartYaw = 0;
    // The client: its own player's place in the last frame, for how many
    // frames since the walk it has stood there, and the time of the last
    // move it had made once it stood (-1 until then).
    veVec3 ownLast{};
    int stillFrames = 0;
    veFloat stoodAtMove = -1;
};
Driver g_driver;

float Distance(const veVec3& a, const veVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// "used x y z forward-x forward-z": the element's place and the horizontal
// direction of its view, as its transform holds them.
void WriteElement(FILE* out, const Element* e)
{
    if (!e) {
        std::fputs(" 0 0 0 0 0 0", out);
        return;
    }
    std::fprintf(out, " 1 %.6f %.6f %.6f %.5f %.5f", static_cast<double>(e->position.x),
                 static_cast<double>(e->position.y), static_cast<double>(e->position.z),
                 static_cast<double>(-e->transform.AZ), static_cast<double>(-e->transform.CZ));
}

void Quit(Driver& d)
{
    d.phase = Phase::Leaving;
    Plat_PostQuitMessage(0);
}

void Press(int key, int down) { Plat_SendKey(key, down); }

// The walk of the side's own player: once start holds, it turns with the
// turning key, then walks along its new view, then stands.
void StepWalk(Driver& d, bool start, int turnKey)
{
    switch (d.phase) {
    case Phase::Waiting:
        if (start) {
            Press(turnKey, 1);
            d.phase = Phase::Turning;
            d.phaseEnd = d.frame + kTurnFrames;
        }
        break;
    case Phase::Turning:
        if (d.frame >= d.phaseEnd) {
            Press(turnKey, 0);
            Press(kVkUp, 1);
            d.phase = Phase::Walking;
            d.phaseEnd = d.frame + kWalkFrames;
        }
        break;
    case Phase::Walking:
        if (d.frame >= d.phaseEnd) {
            Press(kVkUp, 0);
            d.phase = Phase::Walked;
            d.phaseEnd = d.frame + kSettleFrames;
        }
        break;
    default:
        break;
    }
}

// The server: once the client's player is there and steering, the server's
// own player turns left and walks along its new view; then the server quits,
// or waits for the client to leave (walking or not) and quits then.
void ServerFrame(Driver& d, Server* server)
{
    const ClientSlot& mine = server->slots[0];
    const ClientSlot& peerSlot = server->slots[1];
    const Element* me = mine.active && mine.validated ? mine.player : nullptr;
    const Element* peer = peerSlot.active && peerSlot.validated ? peerSlot.player : nullptr;
    if (peer && !d.peerSeen) {
        d.peerSeen = true;
        d.peerStart = peer->position;
        d.peerStartYaw = peer->transform.AZ;
    }
    if (d.peerSeen && !peer && d.peerLeftFrame < 0)
        d.peerLeftFrame = d.frame;
    const bool steering = peer && (Distance(peer->position, d.peerStart) > 0.01f ||
                                   std::fabs(peer->transform.AZ - d.peerStartYaw) > 0.01f);
    StepWalk(d, steering, kVkInsert);
    const bool standing = d.phase == Phase::Waiting || d.phase == Phase::Walked;
    if (d.role == Role::ServerUntilLeft ? standing && d.peerLeftFrame >= 0 && d.frame >= d.peerLeftFrame + 10
                                        : d.phase == Phase::Walked && d.frame >= d.phaseEnd)
        Quit(d);
    std::fprintf(d.out, "S %d %s", d.frame, PhaseName(d.phase));
    WriteElement(d.out, me);
    WriteElement(d.out, peer);
    std::fputc('\n', d.out);
}

// The other player as this client holds it: a player's actor that is not
// the client's own element. A model of scale 0 is nobody the player sees
// (the touch element of a level's specific actor carries row 0 too).
const Element* OtherPlayer(const Client* client)
{
    for (int i = 0; i < kMaxElements; ++i) {
        const Element& e = client->elements[i];
        const bool player = e.actorIndex == 0 || (e.actorIndex >= 250 && e.actorIndex <= 263);
        if (i != client->ownElement && e.used && (e.flags & 0x4) && player && e.scale > 0)
            return &e;
    }
    return nullptr;
}

// The client: once playing with both players in view it turns right, walks
// along its new view, and then, once it stands, the server has applied its
// whole walk and it has seen the server's player move, leaves (or stays
// until the server goes).
void ClientFrame(Driver& d, Client* client)
{
    const Element* own =
        client->ownElement >= 0 && client->elements[client->ownElement].used ? &client->elements[client->ownElement]
                                                                              : nullptr;
    const Element* other = OtherPlayer(client);
    if (other && !d.peerSeen) {
        d.peerSeen = true;
        d.peerStart = other->position;
    }
    StepWalk(d, own && other && client->netState == NetState_Playing, kVkDelete);
    if (d.phase == Phase::Walked && own && d.stoodAtMove < 0) {
        d.stillFrames = Distance(own->position, d.ownLast) < 1e-4f ? d.stillFrames + 1 : 0;
        if (d.stillFrames >= kStillFrames)
            d.stoodAtMove = client->moveTail ? client->moveTail->clientTime : client->clientTime;
    }
    if (own)
        d.ownLast = own->position;
    // The server has applied every move up to the one that found the player
    // standing: both sides hold the end of the walk.
    const bool walkAcknowledged =
        d.stoodAtMove >= 0 && (!client->moveHead || client->moveHead->clientTime > d.stoodAtMove);
    if (d.phase == Phase::Walked && d.role == Role::ClientLeaves && walkAcknowledged && other &&
        Distance(other->position, d.peerStart) > kSeenMoving)
        Quit(d);
    std::fprintf(d.out, "C %d %s %d %.5f", d.frame, PhaseName(d.phase), Client_QueuedMoves(client),
                 static_cast<double>(client->inputYaw));
    WriteElement(d.out, own);
    WriteElement(d.out, other);
    std::fprintf(d.out, " %d\n", other && other->actor ? 1 : 0);
}

void ObserveHost(Host* host)
{
    Driver& d = g_driver;
    ++d.frame;
    if (!d.out) {
        // The program has made its own folder the current one by now.
        d.out = std::fopen(twoproc::kObservedFile, "w");
        if (!d.out)
            return;
    }
    if (host->server && !d.readySent) {
        // The game is listening: its session was hosted before the first frame.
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
    // Flushed every frame: a side that ends in a critical error keeps its lines.
    std::fflush(d.out);
    if (d.frame == kGuardFrames && d.phase != Phase::Leaving) {
        std::fputs("guard\n", d.out);
        Quit(d);
    }
}

int PlaySide(const char* role, int argc, char** argv)
{
    const struct {
        const char* name;
        Role role;
    } roles[] = {{"server-until-left", Role::ServerUntilLeft},
                 {"server-quits", Role::ServerQuits},
                 {"client-leaves", Role::ClientLeaves},
                 {"client-stays", Role::ClientStays}};
    bool known = false;
    for (const auto& r : roles)
        if (std::strcmp(r.name, role) == 0) {
            g_driver.role = r.role;
            known = true;
        }
    if (!known || !Plat_Init())
        return 2;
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
// The tests, in the test process.

// Where the test's players start: the server's own player (team A) and the
// client's (team B) on one point each, a player's width apart along the
// first room's far wall, each clear of the side wall it turns toward (the
// server's player turns toward +x, the client's toward -x; the room spans x
// 0..256 and a player is 80 wide), so neither walk meets a wall or the other
// player.
constexpr veVec3 kServerStart{170, 5, 208};
constexpr veVec3 kClientStart{86, 5, 208};

// The demo level with those starts: every other team keeps the level's own.
const std::vector<uint8_t>& LevelWithTestStarts()
{
    static const std::vector<uint8_t> level = [] {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        auto text = [](const veVec3& p) {
            return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
        };
        for (datakit::LevelEntity& e : d.entities) {
            bool team = false;
            std::string letter;
            for (const auto& kv : e) {
                team = team || (kv.first == "classname" && kv.second == "EquipoOnline");
                if (kv.first == "equipo")
                    letter = kv.second;
            }
            if (!team || (letter != "A" && letter != "B"))
                continue;
            const std::string start = text(letter == "A" ? kServerStart : kClientStart);
            for (auto& kv : e) {
                if (kv.first == "origin" || kv.first == "punto1" || kv.first == "punto2")
                    kv.second = start;
                if (kv.first == "valor")
                    kv.second = "0";
            }
        }
        return datakit::Level_Write(d);
    }();
    return level;
}

void WriteLevel(const twoproc::SideFolder& side)
{
    const std::vector<uint8_t>& level = LevelWithTestStarts();
    std::ofstream(side.file("levels/orvak.bsp"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(level.data()), static_cast<std::streamsize>(level.size()));
}

// The values of one element in an observed line, from its first number.
struct Seen {
    bool used = false;
    veVec3 position{};
    double forwardX = 0, forwardZ = 0;
};

Seen ElementAt(const Frame& f, size_t first)
{
    Seen s;
    if (f.values.size() < first + 6)
        return s;
    s.used = f.values[first] != 0;
    s.position = veVec3{static_cast<veFloat>(f.values[first + 1]), static_cast<veFloat>(f.values[first + 2]),
                        static_cast<veFloat>(f.values[first + 3])};
    s.forwardX = f.values[first + 4];
    s.forwardZ = f.values[first + 5];
    return s;
}

// The first and last frames in which the element was there, of one side's
// lines; from the side's walk on only, when asked.
struct Track {
    Seen first, last;
    int count = 0;
};

Track TrackOf(const std::vector<Frame>& frames, size_t first, bool fromTheWalk = false)
{
    Track t;
    for (const Frame& f : frames) {
        const Seen s = ElementAt(f, first);
        if (!s.used || (fromTheWalk && f.phase == "waiting"))
            continue;
        if (t.count++ == 0)
            t.first = s;
        t.last = s;
    }
    return t;
}

// The element went some way, and along the horizontal direction of its view
// at the end of the walk.
void ExpectWalkedAlongItsView(const Track& t, const char* who)
{
    SCOPED_TRACE(who);
    ASSERT_GT(t.count, 0);
    const double dx = t.last.position.x - t.first.position.x;
    const double dz = t.last.position.z - t.first.position.z;
    const double length = std::hypot(dx, dz);
    EXPECT_GT(length, 2.0);
    const double view = std::hypot(t.last.forwardX, t.last.forwardZ);
    ASSERT_GT(view, 0.5);
    EXPECT_GT((dx * t.last.forwardX + dz * t.last.forwardZ) / (length * view), 0.98)
        << "moved " << dx << " " << dz << ", view " << t.last.forwardX << " " << t.last.forwardZ;
}

// The columns of the observed lines: the server's own player, then the
// client's player as the server has it; on the client, the queued moves and
// the view's yaw, then its own element, the other player and whether that
// player has an actor in the client's world.
constexpr size_t kServerOwn = 0, kServerPeer = 6;
constexpr size_t kClientQueued = 0, kClientYaw = 1, kClientOwn = 2, kClientOther = 8, kClientOtherActor = 14;

class TwoProcessGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Plat_Init(), 1);
        server = std::make_unique<twoproc::SideFolder>("server");
        client = std::make_unique<twoproc::SideFolder>("client");
        ASSERT_FALSE(LevelWithTestStarts().empty());
        WriteLevel(*server);
        WriteLevel(*client);
    }
    void TearDown() override { Plat_Shutdown(); }

    // Starts the server and, once its game listens, the client; both run to
    // their own end. A port taken by someone else between its probe and the
    // server's listen costs one more try on another.
    void Play(const char* serverRole, const char* clientRole, const char* character = "2")
    {
        constexpr int kTries = 3;
        int serverPid = 0;
        for (int attempt = 0; attempt < kTries && !serverPid; ++attempt) {
            const uint16_t port = twoproc::FreePort();
            ASSERT_NE(port, 0);
            server->UsePort(port);
            client->UsePort(port);
            int ready[2] = {-1, -1};
            ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
            serverPid =
                server->Start(serverRole, {"-server", "-name", "Srv", "-equipo", "A", "-map", "orvak"}, ready[1]);
            close(ready[1]);
            ASSERT_GT(serverPid, 0);
            const bool listening = twoproc::AwaitReady(ready[0]);
            close(ready[0]);
            if (!listening) {
                twoproc::WaitSides({serverPid}, 0);
                serverPid = 0;
            }
        }
        ASSERT_GT(serverPid, 0) << "the server never listened; " << Where() << "\n" << server->StdErr();
        const int clientPid =
            client->Start(clientRole, {"-client", "-IP", "127.0.0.1", "-name", "Ana", "-personaje", character, "-equipo", "B"});
        ASSERT_GT(clientPid, 0);
        const std::vector<twoproc::SideEnd> ends = twoproc::WaitSides({serverPid, clientPid});
        serverExit = ends[0].code;
        clientExit = ends[1].code;
        serverFrames = twoproc::ParseFrames(server->Observed());
        clientFrames = twoproc::ParseFrames(client->Observed());
    }

    std::string Where() const { return "sides in " + server->path() + " and " + client->path(); }

    std::unique_ptr<twoproc::SideFolder> server, client;
    int serverExit = -1, clientExit = -1;
    std::vector<Frame> serverFrames, clientFrames;
};

TEST_F(TwoProcessGame, EachSeesTheOtherWalkAlongItsViewAndTheServerAnnouncesTheLeave)
{
    Play("server-until-left", "client-leaves");
    ASSERT_EQ(serverExit, 0) << Where() << "\n" << server->StdErr();
    ASSERT_EQ(clientExit, 0) << Where() << "\n" << client->StdErr();
    ASSERT_FALSE(serverFrames.empty());
    ASSERT_FALSE(clientFrames.empty());

    const std::vector<std::string> serverLog = server->Log();
    const std::vector<std::string> clientLog = client->Log();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Servidor creado")) << Where();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Srv conectando en slot 0")) << Where();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Cli conectando en slot 1")) << Where();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Cli conectado:Ana Pers:2")) << Where();
    EXPECT_TRUE(twoproc::HasLine(clientLog, "Jugador Ana conectando con el servidor 127.0.0.1 de Zorvane 3D"));
    EXPECT_TRUE(twoproc::HasLine(clientLog, "<><><> Conexion establecida con exito con el servidor 127.0.0.1 <><><>"))
        << Where();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Ana desconectado Jug:2 Pers:2")) << Where();

    // The client's copy of the server's player and the server's element of
    // the client's player each walked along that player's view.
    ExpectWalkedAlongItsView(TrackOf(clientFrames, kClientOther), "the server's player on the client");
    EXPECT_EQ(clientFrames.back().values[kClientOtherActor], 1) << "the server's player is drawn on the client";
    ExpectWalkedAlongItsView(TrackOf(serverFrames, kServerPeer), "the client's player on the server");
    ExpectWalkedAlongItsView(TrackOf(serverFrames, kServerOwn), "the server's player on the server");
    // Both started where the test put them and turned before their walks,
    // each the other way, so no view is the start's; each side's copy faces
    // where the player's own side has it.
    const Track peer = TrackOf(serverFrames, kServerPeer);
    const Track host = TrackOf(serverFrames, kServerOwn);
    EXPECT_NEAR(host.first.position.x, kServerStart.x, 0.01f);
    EXPECT_NEAR(host.first.position.z, kServerStart.z, 0.01f);
    EXPECT_NEAR(peer.first.position.x, kClientStart.x, 0.01f);
    EXPECT_NEAR(peer.first.position.z, kClientStart.z, 0.01f);
    const Track hostCopy = TrackOf(clientFrames, kClientOther);
    EXPECT_LT(peer.last.forwardX, -0.05) << Where();
    EXPECT_GT(host.last.forwardX, 0.05) << Where();
    EXPECT_NEAR(clientFrames.back().values[kClientYaw], std::atan2(-peer.last.forwardX, -peer.last.forwardZ), 0.01);
    EXPECT_NEAR(hostCopy.last.forwardX, host.last.forwardX, 0.01);
    EXPECT_NEAR(hostCopy.last.forwardZ, host.last.forwardZ, 0.01);

    // Prediction: every move the client sends while it plays is applied to
    // its own player at once and queued (only that path queues, so the queue
    // never empties); records drop the moves the server has applied, and
    // after each record the rest is replayed, so the player ends where the
    // server has it. How far the server lags, and so how long the queue
    // grows, is the machine's load; but the client leaves only once the
    // server has applied every move up to the one that found its player
    // standing (still for kStillFrames frames after the walk), so what is
    // left queued then is at most the moves made since.
    int previous = -1;
    bool dropped = false;
    int still = 0;
    int sinceStanding = -1;
    veVec3 last{};
    for (const Frame& f : clientFrames) {
        const int queued = static_cast<int>(f.values[kClientQueued]);
        dropped = dropped || (previous >= 0 && queued < previous);
        previous = queued;
        if (f.phase == "walking" || f.phase == "walked") {
            EXPECT_GE(queued, 1) << "frame " << f.frame;
        }
        const Seen self = ElementAt(f, kClientOwn);
        if (sinceStanding >= 0) {
            ++sinceStanding;
        } else if (f.phase == "walked" && self.used) {
            still = Distance(self.position, last) < 1e-4f ? still + 1 : 0;
            if (still >= kStillFrames)
                sinceStanding = 0;
        }
        last = self.position;
    }
    EXPECT_TRUE(dropped) << "no record dropped the moves the server had applied";
    ASSERT_GE(sinceStanding, 0) << "the client's player never stood after its walk";
    EXPECT_LE(clientFrames.back().values[kClientQueued], sinceStanding + 1)
        << clientFrames.size() << " frames, " << sinceStanding << " since the player stood";
    // The client's own element is in use from the server's word of which
    // it is, which may come frames before the level's record that places
    // it: its place counts from the walk, which starts once the client
    // plays and so holds every record of the level.
    const Track own = TrackOf(clientFrames, kClientOwn, true);
    ExpectWalkedAlongItsView(own, "the client's own player");
    EXPECT_LT(Distance(own.last.position, peer.last.position), 1.0f)
        << "client " << own.last.position.x << " " << own.last.position.z << ", server " << peer.last.position.x
        << " " << peer.last.position.z;
}

TEST_F(TwoProcessGame, WhenTheServerQuitsItsClientEndsWithTheLostConnection)
{
    Play("server-quits", "client-stays");
    ASSERT_EQ(serverExit, 0) << Where() << "\n" << server->StdErr();
    EXPECT_EQ(clientExit, 1) << Where() << "\n" << client->StdErr();
    ASSERT_FALSE(clientFrames.empty());
    EXPECT_FALSE(twoproc::HasLine(client->Observed(), "guard"));
    // The process log is UTF-8.
    EXPECT_TRUE(twoproc::HasLineContaining(client->Log(),
                                           "[ERROR] \xC2\xA1 Se ha perdido la conexi\xC3\xB3n con el servidor !"))
        << Where();
}

TEST_F(TwoProcessGame, ACharacterInUseEndsTheClientAndTheServerPlaysOn)
{
    Play("server-until-left", "client-stays", "1");
    ASSERT_EQ(serverExit, 0) << Where() << "\n" << server->StdErr();
    EXPECT_EQ(clientExit, 1) << Where() << "\n" << client->StdErr();
    const std::vector<std::string> serverLog = server->Log();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Ana no puede usar el personaje 1 en uso")) << Where();
    EXPECT_TRUE(twoproc::HasLine(serverLog, "[SRV] Jugador Ana desconectado Jug:2 Pers:1")) << Where();
    EXPECT_TRUE(twoproc::HasLineContaining(client->Log(), "[ERROR] No puedes usar el n\xC3\xBAmero de personaje "
                                                          "seleccionado, ya est\xC3\xA1 siendo usado por otro jugador."))
        << Where();
    // The server's own player never lost its place.
    ASSERT_FALSE(serverFrames.empty());
    EXPECT_EQ(ElementAt(serverFrames.back(), kServerOwn).used, true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], twoproc::kRoleFlag) == 0)
        return PlaySide(argv[2], argc - 3, argv + 3);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
