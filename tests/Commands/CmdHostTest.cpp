// Command files through the real server of a single-player game on the demo
// level: the console's "+PRUEBA" runs the demo folder's file with the
// player as its event player, and the door's file decides whether walking
// into it opens it.
#include "CmdTestSupport.h"
#include "Commands/CmdLinks.h"
#include "Game/Door.h"
#include "Game/GameImports.h"
#include "Game/Movement.h"
#include "Game/NetSupport.h"
#include "Game/PlaySupport.h"
#include "datakit/Collection.h"
#include "datakit/GameData.h"
#include "datakit/ShellAssets.h"

#include <cmath>
#include <memory>

namespace {
using cmdtest::CmdFixture;

// These tests run command files inside a complete in-process game and judge them by what the
// player, the variables and the console show afterwards. StartGame stores a level description in
// CurrentLevel and creates the game manager, network, client and server, and AdoptLevel later
// builds the world from that description. Frames then drives the joined player with hand-made move
// records, one server frame per record. The description, the world and the console lines are
// statics because the callbacks that use them are plain functions with no fixture pointer. Files
// and predefined variables are set up before StartGame.
datakit::LevelDesc* CurrentLevel()
{
    static datakit::LevelDesc desc;
    return &desc;
}

int AdoptLevel(GameMgr* gm, const char*)
{
    // The last world built is kept between calls, so a second game in the same test frees the
    // first game's world before building its own.
    static veWorld* world = nullptr;
    if (world)
        worldtest::FreeWorld(world);
    world = playtest::BuildWithMotions(*CurrentLevel());
    gm->world = world;
    playtest::ListModels(gm);
    return gm->world != nullptr;
}

class CmdHost : public CmdFixture {
protected:
    // One game of the real server and its in-process client, the player
    // joined; the level is the demo level as edit leaves it.
    void StartGame(void (*edit)(datakit::LevelDesc&) = nullptr)
    {
        *CurrentLevel() = datakit::GameData_Orvak();
        if (edit)
            edit(*CurrentLevel());
        // ResetGameState would otherwise lose the file root, and both tests write their command
        // files before they call StartGame.
        veVFile* keepRoot = Game_Imports.shell.vfsRoot;
        playtest::PlayWorld::ResetGameState();
        Game_Imports.shell.vfsRoot = keepRoot;
        Game_Imports.shell.ConsolePrint = [](const char* text) { Console().push_back(text); };
        Console().clear();
        Commands_FillImports(&Game_Imports);
        gm = std::make_unique<GameMgr>();
        // Width goes in the upper 16 bits and height in the lower 16, the same 640 by 480 that
        // Commands_ResetForLevel receives at the end.
        gm->screenSize = (640u << 16) | 480u;
        net = NetMgr_Create(1);
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, Player_Rules());
        server = Server_Create(gm.get(), net, client, "levels\\orvak", Player_Rules());
        server->loadGameLevel = AdoptLevel;
        server->levelLoad = nettest::StubSetWorld;
        CurrentServer = server;
        // The literal is split because A is a hexadecimal digit: joined up, the last escape would
        // read as \x01A, a single character.
        const JoinRecord join = {"\x01\x01\x01" "Ana", kNetIdLocal};
        ASSERT_EQ(Server_AddClient(server, &join), 1);
        Commands_ResetForLevel(640, 480);
    }

    void TearDown() override
    {
        if (server) {
            Server_Destroy(server);
            Client_Destroy(client);
            NetMgr_Destroy(net);
            gm->world = nullptr;
            CurrentServer = nullptr;
        }
        // The player, mover and import tables are globals that outlive the fixture, so they go
        // back to their initial values before the next test.
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
        CmdFixture::TearDown();
    }

    // Frames of dt holding a forward speed and a yaw, as the client sends.
    void Frames(veFloat seconds, veFloat forward, veFloat yaw, veFloat dt = 0.01f)
    {
        // Rounding keeps a quotient that falls just short of a whole number from losing a frame;
        // 0.5 seconds at 0.01 gives 50 frames.
        const long n = std::lround(seconds / dt);
        for (long i = 0; i < n; ++i) {
            ProtoRecord r;
            r.U8(Tag_Move);
            // The clock is a member, so the time stamps keep rising from one Frames call to the
            // next.
            r.F32(clock += dt);
            r.F32(-1.0f);
            r.F32(forward);
            r.F32(0.0f);
            r.F32(yaw);
            r.U16(0);
            r.U16(0);
            r.U16(0);
            Server_ParseClientBlock(server, 0, r.bytes, r.length);
            gm->gameTime += dt;
            ASSERT_EQ(Server_Frame(server, gm.get(), dt), 1);
            NetMgr_ClearQueue(net, NetDirection_Up);
            NetMgr_ClearQueue(net, NetDirection_Down);
        }
    }

    Element* Player() const { return server->slots[0].player; }

    static std::vector<std::string>& Console()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    std::unique_ptr<GameMgr> gm;
    NetMgr* net = nullptr;
    Client* client = nullptr;
    Server* server = nullptr;
    veFloat clock = 0;
};

TEST_F(CmdHost, TheConsolesPruebaRunsTheDemoFileForThePlayer)
{
    for (const DatakitEntry& entry : datakit::Shell_AssetEntries())
        if (entry.path == "comandos\\PRUEBA.ini")
            WriteFile("PRUEBA.ini", std::string(entry.data.begin(), entry.data.end()));
    StartGame();
    Frames(0.5f, 0, 0);
    Element* player = Player();
    ASSERT_NE(player, nullptr);
    // Only the returned 0 matters here: the variable does not exist before the file has run. The
    // temporary buffer lives until the end of the statement.
    EXPECT_EQ(Var_Get(std::string(kVarTextSize, '\0').data(), 0, "POSICION_X_JUGADOR"), 0);

    // The request is served by the server frames that follow, not by this call; the run flag must
    // be back at 0 afterwards.
    Commands_RequestConsoleFile("PRUEBA");
    Frames(0.02f, 0, 0);
    char x[kVarTextSize];
    char z[kVarTextSize];
    Var_Get(x, 0, "POSICION_X_JUGADOR");
    Var_Get(z, 0, "POSICION_Z_JUGADOR");
    // The variables hold whole numbers as text, so a position of 12.6 is expected as "13".
    EXPECT_EQ(std::string(x), std::to_string(std::lround(player->position.x)));
    EXPECT_EQ(std::string(z), std::to_string(std::lround(player->position.z)));
    const std::string line = std::string("Fichero PRUEBA procesado en ") + x + " " + z + "\n";
    EXPECT_EQ(std::count(Console().begin(), Console().end(), line), 1) << (Console().empty() ? "" : Console().back());
    EXPECT_EQ(PlayerCtl.consoleRunFlag, 0);
    EXPECT_TRUE(playtest::Errors().empty());
}

TEST_F(CmdHost, TheDoorsFileOpensItOnlyForThePlayerWithTheKey)
{
    WriteFile("puerta.ini", Lines({"IF COND LLAVE=1", "ACCI ACTIVAR_EVENTO si", "ELSE", "ACCI ACTIVAR_EVENTO no",
                                   "texto_consola Necesitas la llave", "ENDIF"}));
    for (const bool key : {false, true}) {
        SCOPED_TRACE(key);
        if (server) {
            Server_Destroy(server);
            Client_Destroy(client);
            NetMgr_Destroy(net);
            // Cleared at once, so that TearDown cannot destroy the same game again if the next
            // StartGame stops early.
            server = nullptr;
        }
        const char* names[] = {"LLAVE"};
        const char* values[] = {"1"};
        // A count of 0 leaves LLAVE undefined on the first pass instead of giving it the value 0.
        Commands_SetPredefinedVars(names, values, key ? 1 : 0);
        StartGame([](datakit::LevelDesc& d) {
            for (datakit::LevelEntity& e : d.entities) {
                bool door = false;
                // The whole entity is searched for its class first, since touch_file may come
                // before classname in the list.
                for (const auto& kv : e)
                    door = door || (kv.first == "classname" && kv.second == "Door");
                if (door)
                    for (auto& kv : e)
                        if (kv.first == "touch_file")
                            kv.second = "puerta";
            }
        });
        Frames(1.0f, 0, 0);
        Element* player = Player();
        ASSERT_NE(player, nullptr);
        // On the doorway's axis in the first room, walking towards +x.
        player->position = veVec3{128, 5, 128.03f};
        // The previous position and the transform move along with the position, so the next frame
        // starts from the new place and not from the spawn point.
        player->previousPosition = player->position;
        player->transform.TX = player->position.x;
        player->transform.TZ = player->position.z;
        Frames(3.0f, 700, -1.572f);
        // The player starts at x 128, so passing 300 takes 172 units of walking through the
        // doorway, which a closed door prevents.
        EXPECT_EQ(player->position.x > 300, key) << player->position.x;
        EXPECT_EQ(std::count(Console().begin(), Console().end(), "Necesitas la llave\n") > 0, !key);
        char value[kVarTextSize];
        EXPECT_EQ(Var_Get(value, 0, "LLAVE"), key ? 1 : 0);
    }
}

} // namespace
