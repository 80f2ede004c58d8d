/*
 * Drives the weapon adjustment keys on the headless window and checks the shared WeaponViews table
 * they edit, the settings file that space writes, and the client move step that runs them in play.
 * The fixture first puts the key remap table, the view tables, the tuning mode and the online
 * flags into a known state, since these are globals that outlive a test. Its helpers then set a
 * key's state and call Weapon_TuneKeys once per simulated frame, so an expected value is the
 * number of frames times the step. The last test reaches the keys through Client_SendMove instead.
 */
#include "Shell/WeaponTune.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/LevelConfigGame.h"
#include "Game/NetMgr.h"
#include "Platform/Platform.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellTestUtil.h"

using shelltest::ReadFile;

namespace {
class WeaponTune : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shelltest::OpenHeadlessWindow();
        ASSERT_NE(window, nullptr);
        // An identity map makes each key stand for itself, and undoes the entry that the rebinding
        // test changes.
        for (int i = 0; i < kKeyRemapSize; ++i)
            KeyRemap[i] = i;
        HudTables_Reset();
        WeaponTuneMode = WeaponTune_Position;
        CheatAllWeapons = 0;
        // With first person on, the keys edit the `first` half of a view and leave `third` alone.
        GameVars.FirstPersonView = 1;
        CommandLineVars.OnlineGame = 0;
        CommandLineVars.IsServer = 0;
        // Picks WeaponViews[1] as the entry the keys edit.
        client.currentWeapon = 1;
    }
    void TearDown() override
    {
        GameVars.FirstPersonView = 0;
        CheatAllWeapons = 0;
    }
    // One handler call per frame held, then one more after the release so that the handler sees
    // the key up. Without that call a second Tap of the same key could pass for one long press.
    void HoldFor(int key, int frames)
    {
        Plat_SendKey(key, 1);
        for (int i = 0; i < frames; ++i)
            Weapon_TuneKeys(&client, window);
        Plat_SendKey(key, 0);
        Weapon_TuneKeys(&client, window);
    }
    void Tap(int key) { HoldFor(key, 1); }
    shelltest::ScratchDir dir;
    PlatWindow window = nullptr;
    HudClient client {};
};
} // namespace

TEST_F(WeaponTune, HeldKeysMoveTheCurrentViewBySubMode)
{
    // Position moves 0.1 a frame: 60 frames give 6.0.
    HoldFor('R', 60);
    const WeaponViewConfig& w = WeaponViews[1];
    EXPECT_NEAR(w.first.position.z, 6.0f, 1e-3f);
    EXPECT_EQ(w.third.position.z, 0.0f);
    EXPECT_EQ(CheatAllWeapons, 1);

    Tap('O');
    EXPECT_EQ(WeaponTuneMode, WeaponTune_ShotOrigin);
    // The shot origin moves a whole unit a frame, so ten frames take x from 0 to 10.0, where the
    // position would have moved 1.0.
    HoldFor('J', 10);
    HoldFor('L', 10);
    EXPECT_NEAR(w.first.shot.x, 10.0f, 1e-3f);
    EXPECT_NEAR(w.projectileScale, 1.0f, 1e-3f);
    // The muzzle flashes follow the shot origins.
    EXPECT_NEAR(w.first.flash.x, 10.0f, 1e-3f);

    Tap('O');
    EXPECT_EQ(WeaponTuneMode, WeaponTune_Orientation);
    // Orientation also turns by one unit a frame: 60 frames give 60.0.
    HoldFor('R', 60);
    EXPECT_NEAR(w.first.orientation.z, 60.0f, 1e-3f);
    const float scale = w.first.scale, projectile = w.projectileScale;
    // Neither key may touch a scale in this mode, so the values are compared exactly and not
    // within a tolerance.
    HoldFor('L', 5);
    HoldFor('K', 5);
    EXPECT_EQ(w.first.scale, scale);
    EXPECT_EQ(w.projectileScale, projectile);
    // The third tap wraps round to the position mode.
    Tap('O');
    EXPECT_EQ(WeaponTuneMode, WeaponTune_Position);
}

TEST_F(WeaponTune, AReboundKeyMovesTheWeaponAndOnlineClientsChangeNothing)
{
    // The index is the default key and the value the key that now does its work: P moves the
    // weapon and R no longer does.
    KeyRemap[static_cast<unsigned char>('R')] = 'P';
    HoldFor('P', 10);
    EXPECT_NEAR(WeaponViews[1].first.position.z, 1.0f, 1e-3f);
    HoldFor('R', 10);
    EXPECT_NEAR(WeaponViews[1].first.position.z, 1.0f, 1e-3f);

    // With OnlineGame set and IsServer still 0, ten more frames add nothing to the 1.0 reached
    // before.
    CommandLineVars.OnlineGame = 1;
    HoldFor('P', 10);
    EXPECT_NEAR(WeaponViews[1].first.position.z, 1.0f, 1e-3f);
    CommandLineVars.OnlineGame = 0;
}

TEST_F(WeaponTune, AKeyThatJustTookABindingWaitsUntilItIsLetGo)
{
    Plat_SendKey('R', 1);
    Keys_HoldBackUntilReleased('R');   // the controls page took R
    for (int i = 0; i < 10; ++i)
        Weapon_TuneKeys(&client, window);
    EXPECT_EQ(WeaponViews[1].first.position.z, 0.0f);
    // The release is run through the handler before the next press. The ten frames after it give
    // exactly 1.0, so nothing from the held-back frames is carried over.
    Plat_SendKey('R', 0);
    Weapon_TuneKeys(&client, window);
    HoldFor('R', 10);
    EXPECT_NEAR(WeaponViews[1].first.position.z, 1.0f, 1e-3f);
}

TEST_F(WeaponTune, SpaceWritesAllFourSectionsOnceInTheirLayout)
{
    // The view scales are written as percentages (0.5 as 50.00, 1.25 as 125.00), the projectile
    // scale as it is (2.00).
    for (int w = 0; w < kHudWeaponCount; ++w) {
        WeaponViews[w].first.scale = 0.5f;
        WeaponViews[w].third.scale = 1.25f;
        WeaponViews[w].projectileScale = 2.0f;
        WeaponViews[w].third.shot = veVec3 {1.0f, -2.5f, 3.0f};
        WeaponViews[w].third.flash = veVec3 {4.0f, 5.0f, 6.0f};
    }
    Tap(' ');
    Tap(' ');
    const std::string text = ReadFile(dir.file("ajustes_armas.ini"));
    const std::string first = "[ConfigArmaUno]\r\n"
                              "Escala_1= 50.00\r\n"
                              "Escala_3= 125.00\r\n"
                              "Escala_proyectil= 2.00\r\n"
                              "Orientacion_1= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Orientacion_3= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Posicion_arma_1= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Posicion_arma_3= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Posicion_disparo_1= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Posicion_disparo_3= X:1.00  Y:-2.50  Z:3.00\r\n"
                              "Posicion_fogonazo_1= X:0.00  Y:0.00  Z:0.00\r\n"
                              "Posicion_fogonazo_3= X:4.00  Y:5.00  Z:6.00\r\n"
                              "\r\n"
                              "[ConfigArmaDos]\r\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_NE(text.find("Posicion_disparo_3= X:1.00  Y:-2.50  Z:3.00\r\n\r\n[ConfigArmaTres]\r\n"), std::string::npos);
    const size_t four = text.find("[ConfigArmaCuatro]\r\n");
    ASSERT_NE(four, std::string::npos);
    // The fourth section is the last, so this search runs to the end of the file: it has no
    // projectile scale line, although the loop above set that value too.
    EXPECT_EQ(text.find("Escala_proyectil", four), std::string::npos);
    EXPECT_NE(text.find("Posicion_fogonazo_3", four), std::string::npos);
    // Saved twice: one file with four sections.
    EXPECT_EQ(text.find("[ConfigArmaUno]", 1), std::string::npos);
}

// The client's move step runs the adjustment keys while the level's mode is
// on, for a game this process serves but never on an online client.
TEST_F(WeaponTune, TheMoveStepRunsTheKeysOfAGameThisProcessServes)
{
    auto gm = std::make_unique<GameMgr>();
    gm->window = window;
    NetMgr* net = NetMgr_Create(1);
    ASSERT_NE(net, nullptr);
    // These links and the globals reset at the end outlive the test, while the game manager is
    // freed with it.
    Shell_LinkGame(gm.get());
    GameConfig.moveFlag = 1;
    struct Case {
        int mode;
        float z;
    };
    for (const Case c : {Case{ClientMode_InProcess, 1.0f}, Case{ClientMode_Network, 0.0f}}) {
        SCOPED_TRACE(c.mode);
        // Both cases edit the same entry, so the second would otherwise start from the 1.0 of the
        // first.
        WeaponViews[2].first.position.z = 0.0f;
        Client* client = Client_Create(nullptr, c.mode, gm.get(), net, (640u << 16) | 480u, 0, nullptr);
        ASSERT_NE(client, nullptr);
        client->weapon = 2;
        Plat_SendKey('R', 1);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Client_SendMove(client, 0.01f), 1);
            // No server reads the moves here, so the queue is emptied after each step.
            NetMgr_ClearQueue(net, NetDirection_Up);
        }
        Plat_SendKey('R', 0);
        EXPECT_NEAR(WeaponViews[2].first.position.z, c.z, 1e-3f);
        Client_ClearMoves(client);
        Client_Destroy(client);
    }
    ClientMoveVars = ClientMoveState{};
    Game_Imports.move = ClientMoveLinks{};
    GameConfig = LevelGameConfig{};
    Game_Imports.shell = GameShellLinks{};
    ShellVars.HostSetup.gameMgr = nullptr;
    NetMgr_Destroy(net);
}
