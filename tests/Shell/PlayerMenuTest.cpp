/*
 * Plays through the player's menus with key presses and checks the pages, the returned actions and
 * the settings they change. Build creates the pages, Escape opens the main one, and Choose walks
 * down to an item and presses Enter. A key that is handled inside the menu returns 1, while a
 * choice that ends it returns an action number and leaves no current page. Settings, bindings and
 * links live in globals shared with the game, so the fixture resets many of them. What a page is
 * built from must be set before Build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Gamepad.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/Menu.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Platform/Window.h"
#include "Game/ClientMove.h"
#include "Shell/UiGame.h"
#include "Shell/UiTestSupport.h"
#include "Shell/UiText.h"
#include "Shell/VidMode.h"

namespace {
constexpr uintptr_t kEnter = 13, kEscape = 27, kDown = 40, kRight = 39;
// Key data as a Windows key message carries it: repeat count 1 in the low word and the scan code
// above it. Bit 30 is clear, which means the key was up before.
constexpr int32_t kKeyDataK = 0x00250001;

// At namespace scope because the link is a plain function pointer, so the lambda given to it
// cannot capture anything.
int gMenuReady = 1;

class PlayerMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.UseModeList(0);
        gMenuReady = 1;
        // Starts from the current links and replaces one, so the others keep working.
        UiGameLinks links = UiGame_GetLinks();
        links.MenuReady = [] { return gMenuReady; };
        UiGame_SetTestLinks(&links);
        // -1 stands for no game chosen yet; a test can then see whether a page has set it.
        MenuGameType = -1;
        CommandLineVars.GammaSetting = 1.0f;
        ShellVars.RestartRequested = 0;
        veStr_Copy(CommandLineVars.LevelPath, sizeof CommandLineVars.LevelPath, "levels\\orvak");
    }
    void TearDown() override
    {
        CommandLineVars.GameName[0] = '\0';
        CommandLineVars.LevelPath[0] = '\0';
        std::memset(SettingsVars.PlayerMenuRows, 0, sizeof SettingsVars.PlayerMenuRows);
        ShellVars.RestartRequested = 0;
        Keys_ResetDefaults();
    }
    void Build()
    {
        ASSERT_EQ(Gmenu_Create(), 1);
        world.GiveHandles();
    }
    // The arguments are the other way round in Gmenu_HandleKey, which takes the key data first.
    static int Key(uintptr_t vk, intptr_t keyData = 0) { return Gmenu_HandleKey(keyData, vk); }
    static int PageId() { return ShellVars.CurrentMenu ? ShellVars.CurrentMenu->id : 0; }
    // The ids of the current page's items.
    static std::vector<int> Items()
    {
        std::vector<int> ids;
        for (const MenuItem* item = ShellVars.CurrentMenu ? ShellVars.CurrentMenu->first : nullptr; item; item = item->next)
            ids.push_back(item->id);
        return ids;
    }
    // Moves down to the item with the id and presses Enter there.
    static int Choose(int id)
    {
        // Down wraps, so any selectable item is reached from any start. The guard ends the walk
        // when the id is not on the page, and Enter then goes to whatever is selected.
        for (int guard = 0; guard < 50 && ShellVars.CurrentMenu && ShellVars.CurrentMenu->selected->id != id; ++guard)
            Key(kDown);
        return Key(kEnter);
    }
    static bool ErrorLogged(const char* text)
    {
        for (int i = 0; i < veError_GetCount(); ++i) {
            int32_t code = 0;
            const char* entry = nullptr;
            if (veError_GetEntry(i, &code, &entry) && entry && std::strstr(entry, text))
                return true;
        }
        return false;
    }
    uitest::UiWorld world;
};
} // namespace

TEST_F(PlayerMenuTest, EscapeOpensTheMainPageOnceTheClientIsReady)
{
    Build();
    gMenuReady = 0;
    // Escape counts as handled even while the client is not ready, though no page opens.
    EXPECT_EQ(Key(kEscape), 1);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
    gMenuReady = 1;
    EXPECT_EQ(Key(kEscape), 1);
    EXPECT_EQ(PageId(), MenuPage_Main);
    EXPECT_EQ(Items(), (std::vector<int> {6, 5, 22, 85}));
    EXPECT_EQ(Key(kEscape), 1);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
}

TEST_F(PlayerMenuTest, ANewGameReturnsItsTypeAndLoadingReturnsFour)
{
    Build();
    Key(kEscape);
    EXPECT_EQ(Choose(6), 1);
    EXPECT_EQ(PageId(), MenuPage_Level);
    EXPECT_STREQ(MenuStartMode, "comenzar partida");
    EXPECT_EQ(Choose(7), 1);
    EXPECT_EQ(PageId(), MenuPage_Start);
    // The type picked on the level page, 7, is held until the start page is confirmed and is what
    // the Enter there returns.
    EXPECT_EQ(Choose(11), 7);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);

    // Clears the type left by the first half, so that the 4 below comes from the loading path.
    MenuGameType = -1;
    Key(kEscape);
    // Loading leads straight to the start page, with no level to choose.
    EXPECT_EQ(Choose(5), 1);
    EXPECT_STREQ(MenuStartMode, "cargar partida");
    EXPECT_EQ(Choose(11), 4);
}

// Started without a level, the level page holds only "-": choosing it
// starts nothing and the page stays; loading a save game still starts.
TEST_F(PlayerMenuTest, WithoutALevelTheLevelPageStartsNothing)
{
    // Must come before Build, which makes the level page from this path.
    CommandLineVars.LevelPath[0] = '\0';
    Build();
    Key(kEscape);
    Choose(6);
    ASSERT_EQ(PageId(), MenuPage_Level);
    EXPECT_EQ(Choose(7), 1);
    EXPECT_EQ(PageId(), MenuPage_Level);
    // The refused choice must leave no type behind, or a later start would run with it.
    EXPECT_EQ(MenuGameType, -1);
    Key(kEscape);
    ASSERT_EQ(PageId(), MenuPage_Main);
    Choose(5);
    EXPECT_EQ(Choose(11), 4);
}

TEST_F(PlayerMenuTest, EscapeGoesBackPageByPage)
{
    Build();
    Key(kEscape);
    Choose(22);
    ASSERT_EQ(PageId(), MenuPage_Options);
    Choose(29);
    ASSERT_EQ(PageId(), MenuPage_Controls);
    Key(kEscape);
    EXPECT_EQ(PageId(), MenuPage_Options);
    Choose(24);
    ASSERT_EQ(PageId(), MenuPage_Drivers);
    Choose(1000);
    EXPECT_EQ(PageId(), MenuPage_FirstModes);
    Key(kEscape);
    EXPECT_EQ(PageId(), MenuPage_Drivers);
    // Two levels up: from the drivers to the options, then to the main page.
    Key(kEscape);
    Key(kEscape);
    EXPECT_EQ(PageId(), MenuPage_Main);
    Key(kEscape);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
}

TEST_F(PlayerMenuTest, TheOptionsChangeVolumeBrightnessAndTheVideoMode)
{
    Build();
    Key(kEscape);
    Choose(22);
    // Enter on a slider moves nothing; the call serves to put the selection there for the arrow
    // key.
    Choose(25);
    Key(kRight);
    EXPECT_FLOAT_EQ(EffectsVolume, 0.9f);
    Key(kDown);
    Key(kDown);
    ASSERT_EQ(ShellVars.CurrentMenu->selected->id, 27);
    Key(kRight);
    // The slider's 0 to 1 covers a gamma of 0 to 4, so the starting 1.0 stands at 0.25, and one
    // step to 0.30 gives 1.2.
    EXPECT_FLOAT_EQ(CommandLineVars.GammaSetting, 4.0f * 0.3f);

    Choose(24);
    const std::vector<int> drivers = Items();
    EXPECT_EQ(drivers, (std::vector<int> {1000, 1001}));
    // Picking a driver just opens its modes; the restart is requested once a mode is picked.
    EXPECT_EQ(ShellVars.RestartRequested, 0);
    Choose(1000);
    EXPECT_EQ(Items(), (std::vector<int> {2000, 2001}));
    Choose(2001);
    // Mode items are numbered from 2000, so 2001 is the mode with index 1.
    EXPECT_EQ(VidModeVars.ChosenMode, 1);
    EXPECT_EQ(ShellVars.RestartRequested, 1);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
}

// The pages of a restart (a new screen mode) show the volumes the player
// chose, not the starting ones.
TEST_F(PlayerMenuTest, TheVolumeSlidersKeepTheirValuesAcrossARestart)
{
    Build();
    Key(kEscape);
    Choose(22);
    Choose(25);
    Key(kRight);
    Key(kDown);
    ASSERT_EQ(ShellVars.CurrentMenu->selected->id, 26);
    Key(kRight);
    Key(kRight);
    EXPECT_EQ(MusicVolume, 80);
    // Taking the pages down and building them again loses the slider data, so the new values must
    // come from the volume globals.
    Gmenu_Destroy();
    Build();
    // Looks in the options page directly, because no page is open after a build; -1 means that the
    // item is missing.
    const auto slider = [](int id) {
        const MenuItem* item = Menu_FindItem(MenuPages.options, id);
        return item ? static_cast<const MenuSliderData*>(item->data)->value : -1.0f;
    };
    // The slider and the volume are on different scales: 0.75 on the page goes with an
    // EffectsVolume of 0.9.
    EXPECT_FLOAT_EQ(slider(25), 0.75f);
    EXPECT_FLOAT_EQ(slider(26), 0.8f);
    EXPECT_EQ(EffectsVolumeChosen, 1);
    EXPECT_FLOAT_EQ(EffectsVolume, 0.9f);
}

// The console's STATS switches the frame counter behind the menu's back: the
// options page shows the counter as it is when the page opens, and Enter
// then switches it off.
TEST_F(PlayerMenuTest, TheFrameCounterChoiceShowsTheCounterAsItIsNow)
{
    StatsShown = 0;
    Build();
    const auto shown = [] {
        const MenuItem* item = Menu_FindItem(ShellVars.CurrentMenu, 69);
        return item ? static_cast<const MenuChoiceData*>(item->data)->current : -1;
    };
    // Changed after Build, so the choice stored in the page is out of date until opening the page
    // reads the counter again.
    StatsShown = 1;
    Key(kEscape);
    Choose(22);
    EXPECT_EQ(shown(), 1);
    Choose(69);
    EXPECT_EQ(StatsShown, 0);
    EXPECT_EQ(shown(), 0);
    Choose(69);
    EXPECT_EQ(StatsShown, 1);
    EXPECT_EQ(shown(), 1);
    // STATSM's sampling ends with the counter off; back on the page it says so.
    StatsShown = 0;
    // Leaving and reopening the page is what refreshes the choice.
    Key(kEscape);
    Choose(22);
    EXPECT_EQ(shown(), 0);
    StatsShown = 0;
}

TEST_F(PlayerMenuTest, TheMouseAndGamepadSwitchesReachTheGameInProgress)
{
    Build();
    // Starts the movement state from zero, so the ones seen below were put there by the menu.
    ClientMoveVars = ClientMoveState {};
    Game_Imports.move = ClientMoveLinks{};
    Key(kEscape);
    Choose(22);
    Choose(29);
    Choose(66);
    EXPECT_EQ(KeyMouseInvert, 1);
    // The switch must reach both the saved setting and the copy that the running game reads.
    EXPECT_EQ(ClientMoveVars.invertMouse, 1);
    Choose(67);
    EXPECT_EQ(KeyUseGamepad, 1);
    EXPECT_EQ(ClientMoveVars.useGamepad, 1);
    // The selection is still on the gamepad item, so a second Enter switches it off.
    Key(kEnter);
    EXPECT_EQ(ClientMoveVars.useGamepad, 0);
    ClientMoveVars = ClientMoveState {};
    Game_Imports.move = ClientMoveLinks{};
}

TEST_F(PlayerMenuTest, QuitIsLoggedAndReturnsItsAction)
{
    ShellVars.LogEnabled = 1;
    Build();
    Key(kEscape);
    EXPECT_EQ(Choose(85), 85);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
    ShellVars.LogEnabled = 0;
    // The log is UTF-8: the two escaped bytes are one accented letter.
    const std::string log = shelltest::ReadFile(world.dir().file("Informe_Zorvane_3D.Log"));
    EXPECT_NE(log.find("Opci\xC3\xB3n 'Salir' seleccionada por el jugador"), std::string::npos) << log;
}

TEST_F(PlayerMenuTest, UserOptionsAreSentAndServerOnlyOnesShowDashesOnAClient)
{
    // Row 0 holds the title of the page, and its options start at row 1.
    PlayerMenuRow& title = SettingsVars.PlayerMenuRows[0];
    title.enabled = 1;
    veStr_Copy(title.text, sizeof title.text, "Ordenes");
    for (int n = 1; n <= 3; ++n) {
        SettingsVars.PlayerMenuRows[n].enabled = 1;
        SettingsVars.PlayerMenuRows[n].serverOnly = n == 2;
        veStr_Format(SettingsVars.PlayerMenuRows[n].text, sizeof SettingsVars.PlayerMenuRows[n].text, "Opcion %d", n);
    }
    CommandLineVars.OnlineGame = 1;
    UiGameLinks links = UiGame_GetLinks();
    // A fixed actor number, so that the message sent below can be compared as a whole.
    links.LocalActorNumber = [] { return 251; };
    UiGame_SetTestLinks(&links);
    Build();
    Key(kEscape);
    EXPECT_EQ(Items(), (std::vector<int> {6, 5, 22, 72, 85}));
    Choose(72);
    ASSERT_EQ(PageId(), MenuPage_User);
    // The option of row n has the id 73 + n, so row 2 is 75 and row 3 is 76.
    const MenuItem* second = Menu_FindItem(ShellVars.CurrentMenu, 75);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(static_cast<const MenuTextData*>(second->data)->text, "----------");
    EXPECT_EQ(Choose(76), 76);
    // The message carries the actor number in four digits and the row in two: 251 becomes 0251 and
    // row 3 becomes 03.
    EXPECT_STREQ(GameVars.PendingServerText, "[SISTEMA]OPCIUSER:#0251#03#");
    EXPECT_EQ(GameVars.PendingServerTextFlag, 1);
    CommandLineVars.OnlineGame = 0;
}

TEST_F(PlayerMenuTest, WithoutCreditsThereAreNoMenusButTheBindingsAreRead)
{
    std::remove(world.dir().file("bmp/menu/creditos.bmp").c_str());
    // SetCaptured stores the key for the item in MenuCaptureId, so the id is set by hand here and
    // cleared before the build.
    MenuCaptureId = 31;
    Keys_SetCaptured('K', kKeyDataK);
    Keys_Save();
    // Back to the defaults after saving, so a K found after Build can come from the file alone.
    Keys_ResetDefaults();
    MenuCaptureId = -1;
    Build();
    // The message is in a single-byte encoding. Its literal is split after the escape because the
    // d that follows is a hex digit.
    EXPECT_TRUE(ErrorLogged("No se encuentra el fichero de cr\xE9" "ditos del juego: bmp\\menu\\creditos.bmp"));
    EXPECT_EQ(MenuPages.main, nullptr);
    EXPECT_EQ(Key(kEscape), 1);
    EXPECT_EQ(ShellVars.CurrentMenu, nullptr);
    EXPECT_EQ(Keys_GetCode(31), 'K');
}

TEST_F(PlayerMenuTest, ACapturedKeyIsStoredShownSavedAndNamedInBothLanguages)
{
    Build();
    Key(kEscape);
    Choose(22);
    Choose(29);
    EXPECT_EQ(Choose(31), 1);
    EXPECT_EQ(MenuCaptureId, 31);
    // The Enter that started the capture, held until it repeats, is not the
    // new key.
    Key(kEnter, 0x401C0001);
    EXPECT_EQ(MenuCaptureId, 31);
    // Code 1 is still the default binding, so the repeated Enter changed nothing.
    EXPECT_EQ(Keys_GetCode(31), 1);
    Key('K', kKeyDataK);
    EXPECT_EQ(MenuCaptureId, -1);
    EXPECT_EQ(Keys_GetCode(31), 75);
    // The table is indexed by the default code: where the game asks for 1, key 75 now answers.
    EXPECT_EQ(KeyRemap[1], 75);
    EXPECT_EQ(uitest::SoundsPlayed().back(), "wav\\nueva_tecla.wav");
    const auto* fire = static_cast<const MenuKeyData*>(Menu_FindItem(ShellVars.CurrentMenu, 31)->data);
    EXPECT_STREQ(fire->keyName, "K");

    // Escape keeps the key.
    Key(kDown);
    Key(kEnter);
    // During a capture Escape ends the capture instead of leaving the page, and item 32 keeps its
    // default code 2.
    Key(kEscape);
    EXPECT_EQ(Keys_GetCode(32), 2);
    EXPECT_EQ(uitest::SoundsPlayed().back(), "wav\\no_nueva_tecla.wav");

    // Saved when the pass ends, read back by the next one, in English too.
    Keys_Save();
    Keys_ResetDefaults();
    ShellVars.InterfaceLanguage = 2;
    // The language is switched before Build because labels and key names are put into the pages
    // there.
    UiText_SetLanguage();
    Build();
    EXPECT_EQ(Keys_GetCode(31), 75);
    const auto* english = static_cast<const MenuKeyData*>(Menu_FindItem(MenuPages.controls, 31)->data);
    EXPECT_STREQ(english->label, "Fire  ");
    EXPECT_STREQ(english->keyName, "K");
    const auto* jump = static_cast<const MenuKeyData*>(Menu_FindItem(MenuPages.controls, 32)->data);
    EXPECT_STREQ(jump->keyName, "Right Mouse Button");
}

// The key that takes a binding is still down when the menu is done with it:
// the game sees it only once it has been let go and pressed again.
TEST_F(PlayerMenuTest, TheKeyThatTakesABindingDoesNotReachTheGame)
{
    Build();
    Key(kEscape);
    Choose(22);
    Choose(29);
    Choose(31);
    // The menu gets the key as a message, while the game polls its state, so the press is sent
    // both ways.
    Plat_SendKey('K', 1);
    Key('K', kKeyDataK);
    ASSERT_EQ(KeyRemap[1], 75);
    Shell_LinkGame(nullptr);
    // Set after Shell_LinkGame, so that linking cannot replace it; the game's polling then sees
    // the simulated keys.
    Game_Imports.move.keyHeld = [](int key) { return Plat_IsKeyDown(key); };
    // The game asks for the default code 1, which the capture has just mapped to the K that is
    // still held down.
    EXPECT_EQ(Client_KeyDown(1, nullptr), 0) << "the capture's press fired";
    Plat_SendKey('K', 0);
    EXPECT_EQ(Client_KeyDown(1, nullptr), 0);
    Plat_SendKey('K', 1);
    EXPECT_EQ(Client_KeyDown(1, nullptr), 1) << "a new press fires";
    Plat_SendKey('K', 0);
    ClientMoveVars = ClientMoveState{};
    Game_Imports.move = ClientMoveLinks{};
}

TEST_F(PlayerMenuTest, TheControlsPageKeepsOnlyTheConfigurableItems)
{
    // Entry 2 goes with item 33 and entry 34 with item 67. The flags are read while the page is
    // built, so they are cleared first.
    SettingsVars.ControlConfigurable[2] = 0;
    SettingsVars.ControlConfigurable[34] = 0;
    Build();
    // Sets the page directly, without the walk through the options.
    ShellVars.CurrentMenu = MenuPages.controls;
    const std::vector<int> ids = Items();
    ASSERT_EQ(ids.size(), 33u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 33), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 67), 0);
    // The page has its own order, not that of the ids: 41 comes before 40.
    EXPECT_EQ(ids[8], 41);
    EXPECT_EQ(ids[9], 40);
    // With 67 gone, 66 closes the list.
    EXPECT_EQ(ids.back(), 66);
}
