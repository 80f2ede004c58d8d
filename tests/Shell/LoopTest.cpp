#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Logo/Logo.h"
#include "Game/ClientView.h"
#include "Engine/Sound.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Shell/PlayerMenu.h"
#include "Game/Host.h"
#include "Game/PlayerControl.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Informe.h"
#include "Shell/Menu.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/VidMode.h"
#include "Vfs/Vfs.h"

using shelltest::FindLine;
using shelltest::Lines;
using shelltest::ReadFile;

namespace {
// The shell as the start-up leaves it, without the start-up's change of
// folder: the loops run in the test's scratch folder.
class Loop : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZORVANE_FRAMES", "4", 1);
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Shutdown();
        ASSERT_EQ(Plat_Init(), 1);
        Config_ResetCommandLine();
        ShellVars = ShellGlobals{};
        ShellVars.LogEnabled = 1;
        // The start-up logo has tests of its own; here its message pump
        // would take the messages the tests send to the first frames.
        veLogo_Module.firstPlayed = veLogo_Module.secondPlayed = 1;
        shelltest::CopyDriver(dir.path());
        ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(ShellVars.VfsRoot, nullptr);
        GameImports imports;
        Shell_FillGameImports(&imports);
        ShellVars.ShellGameMgr = GameMgr_Create(nullptr, " Zorvane 3D v5.0b (Build 01)", &imports);
        ASSERT_NE(ShellVars.ShellGameMgr, nullptr);
        ShellVars.ShellEngine = ShellVars.ShellGameMgr->engine;
        ASSERT_NE(ModeList_Create(), nullptr);
        ASSERT_GT(VidModeVars.ModeCount, 0);
        VidModeVars.ChosenMode = -1;
    }
    void TearDown() override
    {
        Calvid_ShutdownAll();
        ShellVars.LogEnabled = 0;
        unsetenv("ZORVANE_FRAMES");
    }

    static bool QuitWaiting()
    {
        PlatMsg msg {};
        while (Plat_PeekMessage(&msg, 1))
            if (msg.message == PLAT_WM_QUIT)
                return true;
        return false;
    }
    shelltest::ScratchDir dir;
};
} // namespace

TEST_F(Loop, PumpEndsOnQuitAndPostsItAgain)
{
    Plat_PostMessage(ShellVars.ShellGameMgr->window, PLAT_WM_MOUSEMOVE, 0, 0);
    Plat_PostQuitMessage(0);
    EXPECT_EQ(Calvid_PumpMessages(), 0);
    EXPECT_EQ(ShellVars.MainLoopRunning, 0);
    EXPECT_TRUE(QuitWaiting());
}

TEST_F(Loop, DisplayChangeInAWindowedModeEndsThePumpForARestart)
{
    VidModeVars.ChosenMode = 0;
    VidModeVars.ModeList[0].windowed = 1;
    Plat_PostMessage(ShellVars.ShellGameMgr->window, PLAT_WM_DISPLAYCHANGE, 16, 0);
    Plat_PostQuitMessage(0);
    EXPECT_EQ(Calvid_PumpMessages(), 0);
    EXPECT_EQ(ShellVars.RestartRequested, 1);
    EXPECT_EQ(ShellVars.MainLoopRunning, 1);
    // The quit behind it waits for the next pass.
    EXPECT_TRUE(QuitWaiting());

    VidModeVars.ModeList[0].windowed = 0;
    ShellVars.RestartRequested = 0;
    Plat_PostMessage(ShellVars.ShellGameMgr->window, PLAT_WM_DISPLAYCHANGE, 16, 0);
    EXPECT_EQ(Calvid_PumpMessages(), 1);
    EXPECT_EQ(ShellVars.RestartRequested, 0);
    VidModeVars.ModeList[0].windowed = 1;
}

TEST_F(Loop, FrameBracketIsBalancedAndTheTickCounts)
{
    Calvid_SelectDriver(ShellVars.ShellGameMgr->window, nullptr, 0);
    const uint32_t before = Plat_FrameNumber();
    Calvid_RunFrame();
    Calvid_RunFrame();
    EXPECT_EQ(Plat_FrameNumber(), before + 2);
    EXPECT_EQ(ShellVars.ShellGameMgr->frameOpen, 0);
    EXPECT_EQ(ShellVars.FrameInProgress, 1);
    EXPECT_EQ(ShellVars.MainLoopRunning, 1);
}

TEST_F(Loop, TheFrameTellsThePlayerControlWhetherTheConsoleIsOpen)
{
    Calvid_SelectDriver(ShellVars.ShellGameMgr->window, nullptr, 0);
    Console* console = Console_Create(ShellVars.ShellEngine);
    ASSERT_NE(console, nullptr);
    ShellVars.ShellConsole = console;
    Console_SetOpen(console, 1);
    Calvid_RunFrame();
    EXPECT_EQ(PlayerCtl.consoleOpen, 1);
    Console_SetOpen(console, 0);
    Calvid_RunFrame();
    EXPECT_EQ(PlayerCtl.consoleOpen, 0);
    ShellVars.ShellConsole = nullptr;
    Console_Destroy(&console);
}

TEST_F(Loop, TheFrameTellsTheClientWhetherAMenuPageIsOpen)
{
    Calvid_SelectDriver(ShellVars.ShellGameMgr->window, nullptr, 0);
    Menu* page = Menu_Create(ShellVars.ShellEngine, 640, 480, 2);
    ASSERT_NE(page, nullptr);
    ShellVars.CurrentMenu = page;
    Calvid_RunFrame();
    // Clicks on the page do not reach the level's overlays.
    EXPECT_EQ(ClientViewVars.menuOpen, 1);
    ShellVars.CurrentMenu = nullptr;
    Calvid_RunFrame();
    EXPECT_EQ(ClientViewVars.menuOpen, 0);
    Menu_Destroy(&page);
}

// A pass starts with the cursor on the centre of its window, wherever the
// last mode left it, so the first mouse look of a new video mode does not
// turn the player's view by the offset between the two modes' centres.
TEST_F(Loop, APassStartsWithTheCursorOnTheCentre)
{
    ASSERT_EQ(Plat_SetCursorPos(3, 5), 1);
    GameVars.MouseTurnX = GameVars.MouseTurnY = 9.0f;
    // The quit reaches the pump of the first frame: one mouse look runs.
    Plat_PostQuitMessage(0);
    const uint32_t before = Plat_FrameNumber();
    Calvid_RestartLoop(nullptr);
    EXPECT_EQ(Plat_FrameNumber(), before + 1);
    EXPECT_FLOAT_EQ(GameVars.MouseTurnX, 0.0f);
    EXPECT_FLOAT_EQ(GameVars.MouseTurnY, 0.0f);
}

TEST_F(Loop, RestartPassesTearDownAndRunAgainUntilQuit)
{
    ShellVars.PlayerMenuCreated = 0;
    // A windowed row, chosen in the dialog: a display change restarts only
    // a windowed mode.
    int windowRow = 0;
    while (windowRow < VidModeVars.ModeCount && (!VidModeVars.ModeList[windowRow].windowed || VidModeVars.ModeList[windowRow].large))
        ++windowRow;
    ASSERT_LT(windowRow, VidModeVars.ModeCount);
    CommandLineVars.PickModeSwitch = 1;
    Plat_DialogSetScript(("ok:0:" + std::to_string(windowRow)).c_str());
    // The display change reaches the pump of the first frame; ZORVANE_FRAMES
    // ends the program after the fourth frame, in the second pass.
    Plat_PostMessage(ShellVars.ShellGameMgr->window, PLAT_WM_DISPLAYCHANGE, 16, 0);
    // An effects volume the player chose in the menu outlives the restart.
    EffectsVolumeChosen = 1;
    EffectsVolume = 0.8f;
    Calvid_RestartLoop(nullptr);
    ASSERT_NE(ShellVars.ShellGameMgr->soundDevice, nullptr);
    EXPECT_FLOAT_EQ(ShellVars.ShellGameMgr->soundDevice->masterVolume, 0.8f);
    Gmenu_ResetVolumes();
    EXPECT_EQ(ShellVars.MainLoopRunning, 0);
    EXPECT_EQ(Plat_FrameNumber(), 4u);
    EXPECT_NE(ShellVars.ShellHost, nullptr);
    EXPECT_NE(ShellVars.ShellHud, nullptr);
    EXPECT_EQ(ShellVars.PlayerMenuCreated, 1);
    EXPECT_EQ(VidModeVars.ChosenMode, windowRow);

    Calvid_ShutdownAll();
    EXPECT_EQ(ShellVars.ShellHost, nullptr);
    EXPECT_EQ(ShellVars.ShellHud, nullptr);
    EXPECT_EQ(ShellVars.ShellGameMgr, nullptr);
    EXPECT_EQ(ShellVars.VfsRoot, nullptr);
    EXPECT_EQ(ShellVars.PlayerMenuCreated, 0);

    const std::vector<std::string> lines = Lines(ReadFile(dir.file(kProcessLogName)));
    const int pass1 = FindLine(lines, "Activando el 'driver' de pantalla");
    const int loop1 = FindLine(lines, "Entrando en el bucle principal del nivel", pass1);
    const int pass2 = FindLine(lines, "Activando el 'driver' de pantalla", loop1);
    const int loop2 = FindLine(lines, "Entrando en el bucle principal del nivel", pass2);
    ASSERT_GE(pass1, 0);
    ASSERT_GT(loop1, pass1);
    ASSERT_GT(pass2, loop1);
    ASSERT_GT(loop2, pass2);
    EXPECT_LT(FindLine(lines, "Iniciando presentaci\xC3\xB3n 'intro'", pass2), loop2);
    // BASS is set up once per process.
    EXPECT_EQ(FindLine(lines, "Inicializando el sistema de sonido BASS", pass2), -1);

    const char* release[] = {
        "Inicio de procesos finales de liberaci\xC3\xB3n de toda la memoria",
        "Liberando memoria del HUD",
        "Liberaci\xC3\xB3n de memoria del HUD OK",
        "Procesos finales de liberaci\xC3\xB3n de toda la memoria OK",
    };
    int at = loop2;
    for (const char* line : release) {
        const int next = FindLine(lines, line, at);
        EXPECT_GT(next, at) << line;
        at = next;
    }
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2].rfind("Memoria Ocupada desde el inicio: ", 0), 0u);
}
