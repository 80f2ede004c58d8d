// The menus' and the console's links to the game side, over a single-player
// game of the real server and its in-process client: what a cheat sends,
// what the memory report and the user options read, and when Escape may
// open the menu.
#include "Base/ErrorTrailSupport.h"
#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Movement.h"
#include "Game/NetSupport.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellMenuLinks.h"
#include "Shell/ShellUi.h"
#include "Shell/UiGame.h"
#include "Shell/UiText.h"
#include "Shell/UiTestSupport.h"
#include "World/Light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Received()
{
    static std::vector<std::string> lines;
    return lines;
}

// One game in this process, handed to the shell as its host.
class GameLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        Game_Imports.shell.ConsoleMessage = [](const char* text) { Received().push_back(text); };
        Received().clear();
        ASSERT_TRUE(game.joined);
        host.mode = HostMode_Single;
        host.gameMgr = game.gm.get();
        host.netMgr = game.net;
        host.server = game.server;
        host.client = game.client;
        ShellVars.ShellHost = &host;
        ShellVars.ShellGameMgr = game.gm.get();
        ClientViewVars = ClientViewState {};
        Game_Imports.view = ClientViewLinks{};
        ClientMoveVars = ClientMoveState {};
        Game_Imports.move = ClientMoveLinks{};
        CmdVars = CmdVarsGlobals {};
        ShellVars.InterfaceLanguage = 1;
        UiText_SetLanguage();
        Shell_LinkPlayerMenu();
        ShellUiLinks links;
        ShellUi_FillLinks(&links);
        ASSERT_EQ(UiGame_SetLinks(&links.game), 1);
        // The level's first frames: the join made the world.
        for (int i = 0; i < 3; ++i)
            game.Frame();
        Received().clear();
    }
    void TearDown() override
    {
        ShellVars.ShellHost = nullptr;
        ShellVars.ShellGameMgr = nullptr;
        // Shell_LinkGame hands the next host this game's manager, which goes
        // with the fixture.
        ShellVars.HostSetup.gameMgr = nullptr;
        UiGame_SetTestLinks(nullptr);
        ClientViewVars = ClientViewState {};
        Game_Imports.view = ClientViewLinks{};
        ClientMoveVars = ClientMoveState {};
        Game_Imports.move = ClientMoveLinks{};
        PlayerCtl.execState = 0;
        CommandLineVars.OnlineGame = CommandLineVars.IsServer = 0;
        CheatImmune = CheatFly = CheatNoclip = 0;
        KeyUseGamepad = 0;
        PlayerMovement = MovementGlobals {};
        CmdVars = CmdVarsGlobals {};
    }
    // First: its folder and engine come before the game, and it clears the
    // links it finds.
    uitest::UiWorld world;
    nettest::LocalGame game;
    Host host {};
};

TEST_F(GameLinks, TheServersGameModeReachesTheMatchEndAndTheEndOfGameCommand)
{
    const uint8_t mode = CommandLineVars.ServerGameMode;
    CommandLineVars.ServerGameMode = 1;
    Shell_LinkGame(game.gm.get());
    EXPECT_EQ(Game_Imports.shell.onlineGameMode, 1);
    EXPECT_EQ(CmdGame.onlineGameType, 1);
    Cmd_SetDefaultTeamNames();
    ASSERT_NE(Game_Imports.shell.TeamName, nullptr);
    EXPECT_STREQ(Game_Imports.shell.TeamName(2), CmdVars.teamNames[2]);
    CommandLineVars.ServerGameMode = mode;
    CmdGame = CmdGameGlobals{};
}

} // namespace

// "luces_dinamicas_en_arquitec=no" keeps the architecture's lightmaps as
// stored: the game's lights and the animated styles leave them alone.
TEST(ShellGameLinksLighting, TheArchitectureIsLitStaticallyWhenTheSettingSaysSo)
{
    veLight_Module = veLightModule {};
    SettingsVars.WorldDynamicLightsOff = 0;
    Shell_LinkGame(nullptr);
    EXPECT_EQ(veLight_Module.staticLighting, 0);
    SettingsVars.WorldDynamicLightsOff = 1;
    Shell_LinkGame(nullptr);
    EXPECT_EQ(veLight_Module.staticLighting, 1);
    SettingsVars.WorldDynamicLightsOff = 0;
    veLight_Module = veLightModule {};
}

TEST(ShellGameImports, TheProgramFillsEveryRequiredImportOfTheGameSide)
{
    GameImports imports;
    Shell_FillGameImports(&imports);
    zvtest::ErrorTrail trail;
    EXPECT_EQ(GameImports_Check(&imports), 1);
    EXPECT_FALSE(trail.Added()) << trail.Newest();
}

TEST_F(GameLinks, AnOnlineServersCheatMessagesReachTheClientsAsTheyStand)
{
    Console* console = Console_Create(world.engine());
    ASSERT_NE(console, nullptr);
    Console_SetOpen(console, 1);
    ShellVars.ShellConsole = console;
    CommandLineVars.OnlineGame = CommandLineVars.IsServer = 1;
    for (const char* line : {"GOD", "NOCLIP"}) {
        for (const char* p = line; *p; ++p)
            Console_KeyInput(console, static_cast<unsigned char>(*p), 1);
        Console_KeyInput(console, 13, 1);
    }
    game.Frame();
    EXPECT_EQ(Received(), (std::vector<std::string> {"** Inmunidad activada **", "** Modo noclip volando activado **"}));
    EXPECT_EQ(CheatImmune, 1);
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(PlayerMovement.noClip, 1);

    // A text is never a format on its way out.
    UiGame_SendTextToAllClients("100% %s %n");
    game.Frame();
    EXPECT_EQ(Received().back(), "100% %s %n");
    Console_Destroy(&console);
    ShellVars.ShellConsole = nullptr;
}

TEST_F(GameLinks, TheMemoryReportReadsTheServerAndTheScriptVariables)
{
    EXPECT_STREQ(UiGame_ServerLevelName(), game.server->levelName);
    EXPECT_STRNE(UiGame_ServerLevelName(), "");
    const int before = UiGame_ServerElementCount();
    EXPECT_GT(before, 0);
    ASSERT_NE(game.AddMover(1.0f), nullptr);
    EXPECT_EQ(UiGame_ServerElementCount(), before + 1);

    const int variables = UiGame_ScriptVariableCount();
    Var_Set("PUERTA", 0, "1");
    Var_Set("LLAVE", 0, "2");
    EXPECT_EQ(UiGame_ScriptVariableCount(), variables + 2);

    // Without a host the report shows the answers of a program without one.
    ShellVars.ShellHost = nullptr;
    EXPECT_STREQ(UiGame_ServerLevelName(), "");
    EXPECT_EQ(UiGame_ServerElementCount(), 0);
}

TEST_F(GameLinks, EscapeWaitsForTheFirstFramesUnlessNoLevelIsShown)
{
    EXPECT_EQ(UiGame_MenuReady(), 0);
    ClientViewVars.firstFramesShown = 1;
    EXPECT_EQ(UiGame_MenuReady(), 1);

    // With no level there are no frames to wait for: the menu is how a game
    // starts then.
    ClientViewVars.firstFramesShown = 0;
    veWorld* world = game.gm->world;
    game.gm->world = nullptr;
    EXPECT_EQ(UiGame_MenuReady(), 1);
    game.gm->world = world;
    ShellVars.ShellHost = nullptr;
    EXPECT_EQ(UiGame_MenuReady(), 1);
}

// What the shell adds to every level load's resets: the start-up banner
// shows for the new level's first seconds, and the command language still
// resets its tables.
TEST_F(GameLinks, EveryLevelLoadShowsTheBannerAgain)
{
    ShellVars.BannerShown = 0;
    ShellVars.BannerTime = 9.0f;
    CmdDispatch.timers[3].active = 1;
    Shell_ResetForLevel(640, 480);
    EXPECT_EQ(ShellVars.BannerShown, 1);
    EXPECT_EQ(ShellVars.BannerTime, 0.0f);
    EXPECT_EQ(CmdDispatch.timers[3].active, 0);
}

TEST_F(GameLinks, AnExternalProgramOfTheLevelBlocksTheMenu)
{
    EXPECT_EQ(UiGame_MenuBlocked(), 0);
    for (int state : {ExecState_Requested, ExecState_Waiting, ExecState_Over}) {
        PlayerCtl.execState = state;
        EXPECT_EQ(UiGame_MenuBlocked(), 1) << state;
    }
    PlayerCtl.execState = ExecState_Idle;
    EXPECT_EQ(UiGame_MenuBlocked(), 0);
}

TEST_F(GameLinks, TheUserOptionsNameThePlayerByItsElementsActor)
{
    // No element of its own yet: the actor of the character played.
    Game_Imports.shell.characterNumber = 3;
    const int byCharacter = Player_ActorIndexOfCharacter(3);
    EXPECT_EQ(UiGame_LocalActorNumber(), byCharacter);

    // A model change of the level, or the server's ORDEN_PEMAXY, shows in
    // the client's element first.
    Element& e = game.client->elements[5];
    e.used = 1;
    e.actorIndex = 252;
    game.client->viewElement = 5;
    EXPECT_EQ(UiGame_LocalActorNumber(), 252);
    // An element that shows no player's actor is not taken.
    e.actorIndex = 40;
    EXPECT_EQ(UiGame_LocalActorNumber(), byCharacter);
    game.client->viewElement = -1;
}

TEST_F(GameLinks, TheGamepadIsActiveWithTheSwitchAndAGamepadFound)
{
    struct Case {
        int useGamepad, checked, found, active;
    };
    const Case cases[] = {
        {1, 1, 1, 1},
        {0, 1, 1, 0},
        {1, 1, 0, 0},
        // Before the client looked: the headless platform has no gamepad.
        {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        KeyUseGamepad = c.useGamepad;
        ClientMoveVars.joystickChecked = c.checked;
        ClientMoveVars.joystickFound = c.found;
        EXPECT_EQ(UiGame_GamepadActive(), c.active) << c.useGamepad << c.checked << c.found;
    }
}


TEST_F(GameLinks, TheClientsZoomSoundsAreFoundBelowTheSoundFolder)
{
    Shell_LinkGame(game.gm.get());
    ASSERT_NE(Game_Imports.move.playSound, nullptr);
    shelltest::WriteFile(world.dir().file("wav/zoom_on.wav"), "RIFF");
    uitest::ClearDraws();
    Game_Imports.move.playSound("wav/zoom_on.wav");
    Game_Imports.move.playSound("wav/zoom_off.wav");
    EXPECT_EQ(uitest::SoundsPlayed(), (std::vector<std::string> {"wav\\zoom_on.wav"}));
}

TEST_F(GameLinks, TheRulesNameTeamsAsTheLevelDoes)
{
    Shell_LinkGame(game.gm.get());
    Cmd_SetDefaultTeamNames();
    veStr_Copy(CmdVars.teamNames[3], sizeof CmdVars.teamNames[3], "Los Halcones");
    char name[64];
    EXPECT_EQ(Game_TeamName(3, name, sizeof name), 1);
    EXPECT_STREQ(name, "Los Halcones");
    EXPECT_EQ(Game_TeamName(2, name, sizeof name), 1);
    EXPECT_STREQ(name, CmdVars.teamNames[2]);
    EXPECT_STRNE(name, "2");
    // A team the level has no row for keeps its number.
    EXPECT_EQ(Game_TeamName(9, name, sizeof name), 1);
    EXPECT_STREQ(name, "9");
    Game_Imports.shell.TeamName = nullptr;
}
