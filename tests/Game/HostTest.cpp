// The host of single player: what it creates and in which order, the step
// both sides receive and the process-wide values it publishes.
#include "NetSupport.h"

#include "Base/ErrorTrailSupport.h"
#include "Game/GameImports.h"
#include "Game/Session.h"
#include "Platform/Net.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Game/Session.h"
#include "Platform/Net.h"

namespace {

// Steps collected by RecordStep. A function-local static is used because a control is a plain
// function pointer and has no object in which to keep results; it outlives each test, so callers
// clear it before they measure.
std::vector<veFloat>& Steps()
{
    static std::vector<veFloat> steps;
    return steps;
}

// Lines caught from shell.Log, shared between tests for the same reason as Steps(). Whoever
// installs the catching lambda clears the list first.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Control process that notes the step it was given. Calls from the client side are let through
// without being noted, so one host frame with one such element adds a single entry.
int RecordStep(ServerApi* api, Element*, Element*, veFloat dt)
{
    if (api->side == ApiSide_Server)
        Steps().push_back(dt);
    return 1;
}

// A single-player host with its game manager and rules, for tests that run frames. The destructor
// body runs before the members are destroyed, so gm and rules are still alive while Host_Destroy
// works with them.
struct HostGame {
    std::unique_ptr<GameMgr> gm = std::make_unique<GameMgr>();
    GameRules rules{};
    Host* host = nullptr;

    HostGame()
    {
        // The shell is reset before Log is replaced; the other way round, the reset could undo the
        // catching lambda.
        nettest::ResetShell();
        LogLines().clear();
        Game_Imports.shell.Log = [](const char* text) { LogLines().emplace_back(text); };
        // Width goes in the high 16 bits and height in the low 16: 640 * 65536 + 480 = 41943520.
        gm->screenSize = (640u << 16) | 480u;
        rules.controls[0] = RecordStep;
        // The name literal is split on purpose. A hex escape takes in all the hex digits that
        // follow, so "\x01Ana" written in one piece would read the A as part of the number.
        HostSetup setup = {nullptr, "\x01\x01\x01" "Ana", "levels\\net", "", HostMode_Single, 0, gm.get(), &rules};
        host = Host_Create(&setup, gm->screenSize);
        // The level hooks are swapped between Host_Create and the first Host_Frame, so a load made
        // by a frame builds the demo world in memory. Tests in which creation fails still get a
        // usable object with a null host.
        if (host && host->server) {
            // The host frees its level: each game builds a world of its own.
            host->server->loadGameLevel = [](GameMgr* g, const char*) {
                g->world = worldtest::Build(datakit::Level_DemoDesc());
                return g->world ? 1 : 0;
            };
            host->server->levelLoad = nettest::StubSetWorld;
        }
    }
    ~HostGame()
    {
        if (host) {
            // Host_Destroy tears down what the host holds but leaves the Host block itself, which
            // is freed separately. A test may already have called Host_Destroy, so this can be the
            // second call on the same host.
            Host_Destroy(host);
            veHeap_Free(host);
        }
    }
};

// Sends one line through each print function and expects just the server's in the process log,
// with its format arguments filled in and its newline kept.
TEST(Host, TheServersConsoleLinesAlsoReachTheProcessLog)
{
    nettest::ResetShell();
    LogLines().clear();
    Game_Imports.shell.Log = [](const char* text) { LogLines().emplace_back(text); };
    Game_ServerPrintf("[SRV] Jugador %s conectado\n", "Ana");
    Game_ConsolePrintf("Hola %d\n", 1);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], "[SRV] Jugador Ana conectado\n");
}

// Checks the pieces after creation, the order of the start-up lines, one frame, and then that
// Host_Destroy clears the pointers and CurrentServer.
TEST(Host, SinglePlayerMakesQueuesClientServerAndTheLocalPlayer)
{
    // A value the test does not expect back, so that reading 0 later proves Host_Create wrote the
    // role.
    NetworkRole = 7;
    HostGame game;
    ASSERT_NE(game.host, nullptr);
    EXPECT_EQ(NetworkRole, 0);
    EXPECT_EQ(game.host->mode, HostMode_Single);
    ASSERT_NE(game.host->netMgr, nullptr);
    EXPECT_EQ(game.host->netMgr->local, 1);
    ASSERT_NE(game.host->client, nullptr);
    EXPECT_EQ(game.host->client->mode, ClientMode_InProcess);
    ASSERT_NE(game.host->server, nullptr);
    EXPECT_EQ(CurrentServer, game.host->server);
    const ClientSlot& slot = game.host->server->slots[0];
    EXPECT_EQ(slot.active, 1);
    EXPECT_EQ(slot.netId, kNetIdLocal);
    EXPECT_STREQ(slot.name, "\x01\x01\x01" "Ana");

    // Index of the first log line equal to the text, or -1 when it is absent. Comparing two
    // indexes checks the order in which the lines were written.
    const auto at = [](const char* line) {
        const auto it = std::find(LogLines().begin(), LogLines().end(), line);
        return it == LogLines().end() ? -1 : static_cast<int>(it - LogLines().begin());
    };
    // Presence is checked before order: an absent line gives -1, which would pass the less-than
    // test below.
    EXPECT_GE(at("Iniciando procesos de 'Client_Main' ..."), 0);
    EXPECT_LT(at("Iniciando procesos de 'Client_Main' ..."), at("Iniciando procesos de 'Server_Main' ..."));
    EXPECT_LT(at("Proceso 'SetWorld' OK"), at("Procesos de Control OK"));

    ASSERT_EQ(Host_Frame(game.host, 0.01f), 1);
    for (const char* line : {"Proceso principal 01 OK", "Proceso principal 05 OK", ">>>> Inicio del nivel en 3D OK <<<<"})
        EXPECT_GE(at(line), 0) << line;
    EXPECT_EQ(at("[SRV] Servidor creado\n"), -1) << "offline";
    EXPECT_TRUE(nettest::Errors().empty()) << nettest::Errors().front();

    Host_Destroy(game.host);
    EXPECT_EQ(game.host->server, nullptr);
    EXPECT_EQ(game.host->client, nullptr);
    EXPECT_EQ(game.host->netMgr, nullptr);
    EXPECT_EQ(CurrentServer, nullptr);
}

// Gives the server one element controlled by RecordStep and feeds the host steps above, below and
// inside the accepted range.
TEST(Host, TheStepIsClampedForBothSides)
{
    HostGame game;
    ASSERT_NE(game.host, nullptr);
    // One frame is run before the spawn, so that the element joins a game already under way and
    // this frame's step is not among those measured.
    ASSERT_EQ(Host_Frame(game.host, 0.01f), 1);
    Server* server = game.host->server;
    Element* e = server->api.SpawnElement(server, "stepper");
    ASSERT_NE(e, nullptr);
    e->flags = 0;
    // The index and the pointer are set as a pair and must agree. Entry 0 is where HostGame put
    // RecordStep.
    e->controlIndex = 0;
    e->control = server->controls[0];
    const veFloat steps[] = {0.2f, 0.0f, 0.05f};
    for (veFloat step : steps) {
        Steps().clear();
        ASSERT_EQ(Host_Frame(game.host, step), 1);
        ASSERT_EQ(Steps().size(), 1u);
        // The range is 0.001 to 0.1: a step of 0.2 arrives as 0.1, 0 arrives as 0.001, and 0.05
        // passes unchanged.
        EXPECT_FLOAT_EQ(Steps()[0], step > 0.1f ? 0.1f : (step < 0.001f ? 0.001f : step));
    }
    // What the client sent waits for the next server frame; what the server
    // sent was read and is gone.
    EXPECT_EQ(game.host->netMgr->up.length, kMoveBytes);
    EXPECT_EQ(game.host->netMgr->down.length, 0);
}

// Creates two hosts from one setup. The start flag alone removes the server, while the client
// still runs a frame; the second host changes just the mode and has neither side.
TEST(Host, NoServerWithoutALevelAndNoClientInModeThree)
{
    nettest::ResetShell();
    auto gm = std::make_unique<GameMgr>();
    HostSetup setup = {nullptr, "Ana", "", "", HostMode_Single, kHostStartNoLevel, gm.get(), nullptr};
    Host* host = Host_Create(&setup, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->server, nullptr);
    ASSERT_NE(host->client, nullptr);
    EXPECT_EQ(Host_Frame(host, 0.01f), 1);
    Host_Destroy(host);
    veHeap_Free(host);

    setup.mode = HostMode_NoSession;
    host = Host_Create(&setup, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->client, nullptr);
    EXPECT_EQ(host->server, nullptr);
    Host_Destroy(host);
    veHeap_Free(host);
}

// A single-player host without a level runs no server, so a demo of the
// settings stands in for one: its client takes the recorded index rows and
// level itself, as a network client does, rather than drawing a game whose
// tables and world no one filled.
TEST(Host, ADemoPlayedWithoutALevelFillsTheGameTables)
{
    nettest::ResetShell();
    char dir[] = "/tmp/zv-hostdemo-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so dir has to be a writable array and
    // holds the real path from here on.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("demos");
    {
        // This inner block closes both streams at its end, so the demo and the settings are on
        // disk before Host_Create reads them.
        ProtoRecord r;
        r.U8(Tag_FrameHeader);
        r.F32(0.001f);
        r.F32(0.05f);
        r.U8(Tag_MotionRow);
        r.I32(3);
        r.Str("Saludo", 127);
        std::ofstream demo("demos/a.dem", std::ios::binary);
        // The block is stored behind its length. The copy fixes the prefix at four bytes, whatever
        // type the record keeps its length in.
        const int32_t length = r.length;
        demo.write(reinterpret_cast<const char*>(&length), 4);
        demo.write(reinterpret_cast<const char*>(r.bytes), r.length);
        std::ofstream ini("zorvane3d.ini");
        // The setting holds the bare file name, although the file lies in the demos folder.
        ini << "[zorvane3d]\r\ndemo_reproducir=a.dem\r\n";
    }
    auto gm = std::make_unique<GameMgr>();
    HostSetup setup = {nullptr, "Ana", "", "", HostMode_Single, kHostStartNoLevel, gm.get(), nullptr};
    Host* host = Host_Create(&setup, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->server, nullptr);
    ASSERT_NE(host->client, nullptr);
    EXPECT_TRUE(Client_DemoPlaying(host->client));
    EXPECT_EQ(Host_Frame(host, 0.01f), 1);
    // The recorded row carried index 3 and the name "Saludo"; finding both in the game manager
    // shows that the client filled the table with no server present.
    EXPECT_EQ(gm->motionNames[3].used, 1);
    EXPECT_STREQ(gm->motionNames[3].name, "Saludo");
    Host_Destroy(host);
    veHeap_Free(host);
    NetworkRole = 0;
    // The working directory is moved back before the scratch folder is removed, since the process
    // would otherwise be standing in a deleted folder.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// A second server on a port another program holds says so, with the port,
// in its critical error and in the error log.
TEST(Host, AServerOnAPortInUseSaysWhichPortIsTaken)
{
    PlatSocket holder = kPlatSocketNone;
    // Port 0 lets the system pick a free port. The socket stays open until the end of the test,
    // which is what keeps that port taken.
    ASSERT_EQ(Plat_NetListen("", 0, &holder), 1);
    uint16_t port = 0;
    ASSERT_EQ(Plat_NetLocalPort(holder, &port), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv-port-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // The stream is a temporary, closed at the end of this statement, so the settings are complete
    // when the host reads them.
    std::ofstream("zorvane3d.ini", std::ios::binary) << "[zorvane3d]\r\npuerto_red=" << port << "\r\n";

    nettest::ResetShell();
    auto gm = std::make_unique<GameMgr>();
    gm->screenSize = (640u << 16) | 480u;
    GameRules rules{};
    HostSetup setup = {nullptr, "\x01\x01\x01" "Srv", "levels\\net", "", HostMode_Server, 0, gm.get(), &rules};
    zvtest::ErrorTrail trail;
    Host* host = Host_Create(&setup, gm->screenSize);
    const std::string port_text = std::to_string(port);
    EXPECT_EQ(host, nullptr);
    // (The screen lines before it fail here: the test's game has no engine.)
    const std::string taken = "[ERROR] No se ha podido crear la partida en red: el puerto " + port_text +
                              " ya est\xE1 en uso por otro programa.\n";
    // The list is searched for an exact match instead of checking its last or only entry, because
    // other critical errors are expected too. The byte E1 is the accented a in Latin-1.
    EXPECT_NE(std::find(nettest::Errors().begin(), nettest::Errors().end(), taken), nettest::Errors().end())
        << (nettest::Errors().empty() ? std::string("no critical error") : nettest::Errors().back());
    EXPECT_TRUE(trail.Has(" [ERROR] El puerto " + port_text + " ya est\xE1 en uso por otro programa"))
        << trail.Newest();
    // Runs only if creation succeeded against expectation, so that the failing test does not leave
    // a host behind for the next one.
    if (host) {
        Host_Destroy(host);
        veHeap_Free(host);
    }
    veCSNetMgr_Close();
    Plat_NetClose(holder);
    NetworkRole = 0;
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {
// Exit texts, each with a prefix from the lambda that caught it: "0 " for Exit and "1 " for
// ExitFailed. One list keeps both the count and the kind of exit.
std::vector<std::string>& Exits()
{
    static std::vector<std::string> exits;
    return exits;
}
} // namespace

// Points a client at a loopback port with no listener and expects a null host and a single exit
// through ExitFailed.
TEST(Host, AClientThatCannotJoinLeavesWithTheFailureExit)
{
    nettest::ResetShell();
    Exits().clear();
    Game_Imports.shell.Exit = [](const char* text) { Exits().push_back(std::string("0 ") + text); };
    Game_Imports.shell.ExitFailed = [](const char* text) { Exits().push_back(std::string("1 ") + text); };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv_hostjoin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // A port no one listens on: the enumeration finds no server.
    PlatSocket socket = kPlatSocketNone;
    uint16_t port = 0;
    ASSERT_EQ(Plat_NetListen("127.0.0.1", 0, &socket), 1);
    Plat_NetLocalPort(socket, &port);
    // Listening and closing again yields a port number that was free a moment ago, without
    // assuming any fixed number is unused.
    Plat_NetClose(socket);
    std::ofstream(dir / "zorvane3d.ini") << "[zorvane3d]\npuerto_red=" << port << "\n";
    auto gm = std::make_unique<GameMgr>();
    GameRules rules{};
    HostSetup setup = {nullptr, "\x01\x01\x01" "Ana", "", "127.0.0.1", HostMode_Client, 0, gm.get(), &rules};
    Host* host = Host_Create(&setup, (640u << 16) | 480u);
    EXPECT_EQ(host, nullptr);
    ASSERT_EQ(Exits().size(), 1u);
    // The text itself speaks of a normal exit, so the "1 " in front is what tells the failure exit
    // from the ordinary one.
    EXPECT_EQ(Exits()[0], "1 ** SALIDA ** normal de Zorvane 3D");
    // The session is process-wide and not owned by the null host, so the test closes it itself.
    veSession_Close(&veSession_Process);
    std::error_code ec;
    std::filesystem::current_path(oldCwd, ec);
    std::filesystem::remove_all(dir, ec);
    // Empties the whole shell table, dropping this test's two exit lambdas together with whatever
    // ResetShell had installed.
    Game_Imports.shell = GameShellLinks{};
}
