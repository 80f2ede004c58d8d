// The game control in the real server of a single-player game on the demo
// level: the host's rules make the level's DeathMatchStart element run it,
// so a timer that a command file started fires in a later server frame.
#include "CmdTestSupport.h"
#include "Commands/CmdLinks.h"
#include "Commands/GameControl.h"
#include "Game/DeathMatch.h"
#include "Game/Door.h"
#include "Game/GameImports.h"
#include "Game/NetSupport.h"
#include "Game/PlaySupport.h"
#include "Rules/Weapons.h"
#include "datakit/GameData.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
using cmdtest::CmdFixture;

// Steps a real server and its in-process client frame by frame and reads the captured console to
// see what ran. SetUp builds the GameMgr, the NetMgr, the client and the server in that order,
// since each is handed to the next ones, and puts AdoptLevel in place of the level loading. Frames
// then moves the game time and the server together, and TearDown destroys the server before the
// client and the net it was created with.
int AdoptLevel(GameMgr* gm, const char*)
{
    static veWorld* world = nullptr;
    // The static keeps the built world beyond the GameMgr that used it, since TearDown only clears
    // the pointer there. A second load frees the earlier world here.
    if (world)
        worldtest::FreeWorld(world);
    world = playtest::BuildWithMotions(datakit::GameData_Orvak());
    gm->world = world;
    playtest::ListModels(gm);
    return gm->world != nullptr;
}

class GameControlHost : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        // ResetGameState is bracketed by this copy, so that the file root set up by CmdFixture is
        // still in place when the test runs its command files.
        veVFile* keepRoot = Game_Imports.shell.vfsRoot;
        playtest::PlayWorld::ResetGameState();
        Game_Imports.shell.vfsRoot = keepRoot;
        Game_Imports.shell.ConsolePrint = [](const char* text) { Console().push_back(text); };
        Console().clear();
        Commands_FillImports(&Game_Imports);
        gm = std::make_unique<GameMgr>();
        // The width sits in the upper 16 bits and the height in the lower ones: 640 * 65536 + 480
        // = 41943520.
        gm->screenSize = (640u << 16) | 480u;
        net = NetMgr_Create(1);
        // As the shell builds the host's rules.
        const GameRules* rules = GameControl_Rules(Rules_GameRules(Player_Rules()));
        client = Client_Create(nullptr, ClientMode_InProcess, gm.get(), net, gm->screenSize, 0, rules);
        server = Server_Create(gm.get(), net, client, "levels\\orvak", rules);
        server->loadGameLevel = AdoptLevel;
        server->levelLoad = nettest::StubSetWorld;
        CurrentServer = server;
        // The literal is split because a hex escape takes all hex digits that follow: joined up,
        // the last \x01 would swallow the A of Ana and become \x1A.
        const JoinRecord join = {"\x01\x01\x01" "Ana", kNetIdLocal};
        ASSERT_EQ(Server_AddClient(server, &join), 1);
        Commands_ResetForLevel(640, 480);
    }

    void TearDown() override
    {
        Server_Destroy(server);
        Client_Destroy(client);
        NetMgr_Destroy(net);
        gm->world = nullptr;
        CurrentServer = nullptr;
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
        CmdFixture::TearDown();
    }

    void Frames(veFloat seconds, veFloat dt = 0.01f)
    {
        // Rounded, not truncated: 0.2f / 0.01f may land just below 20, and a cast would then lose
        // a frame.
        const long n = std::lround(seconds / dt);
        for (long i = 0; i < n; ++i) {
            gm->gameTime += dt;
            ASSERT_EQ(Server_Frame(server, gm.get(), dt), 1);
            NetMgr_ClearQueue(net, NetDirection_Up);
            NetMgr_ClearQueue(net, NetDirection_Down);
        }
    }

    static std::vector<std::string>& Console()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    std::unique_ptr<GameMgr> gm;
    NetMgr* net = nullptr;
    Client* client = nullptr;
    Server* server = nullptr;
};

TEST_F(GameControlHost, TheStartElementRunsTheGameControlAndATimerFiresThroughIt)
{
    WriteFile("arranca.ini", Lines({"tem1 7 0.3 suena"}));
    WriteFile("suena.ini", Lines({"texto_consola El temporizador ha sonado"}));
    Frames(0.2f);
    Element* player = server->slots[0].player;
    ASSERT_NE(player, nullptr);
    int controlled = 0;
    for (Element* e = server->api.NextElement(server->api.owner, nullptr, "DeathMatchStart"); e;
         e = server->api.NextElement(server->api.owner, e, "DeathMatchStart"))
        controlled += e->control == Game_Control;
    EXPECT_EQ(controlled, 1);

    CmdFile_Run("arranca", &server->api, player, nullptr);
    ASSERT_TRUE(CmdDispatch.timers[7].active);
    // The timer is due 0.3 seconds after it was armed, so 0.2 seconds must print nothing and 0.4
    // must have printed exactly once.
    Frames(0.2f);
    const std::string line = "El temporizador ha sonado\n";
    EXPECT_EQ(std::count(Console().begin(), Console().end(), line), 0);
    Frames(0.2f);
    EXPECT_EQ(std::count(Console().begin(), Console().end(), line), 1);
    EXPECT_FALSE(CmdDispatch.timers[7].active);
}

} // namespace
