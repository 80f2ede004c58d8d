// What the shell hands the command language: the -variable pairs of its
// command line, which every level start sets, the links of the player
// control, and the console's "+name" requests.
#include "Base/Text.h"
#include "Commands/CmdLinks.h"
#include "Commands/CmdVars.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/ShellGameLinks.h"
#include "ShellApi/HudTables.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs the command language through the links the shell installs: a command line is parsed,
// Shell_LinkGame fills Game_Imports and PlayerCtl, and the tests then call through those links as
// the game would. Print stands in ServerApi::ConsolePrintf and appends to the one string that
// Printed returns, so console output is read back from there. What is tested lives in globals, so
// the fixture clears the command line, the variables and the printed text before a test, and the
// links as well after it. A test that calls through a link has to run Shell_LinkGame first.
std::string& Printed()
{
    static std::string text;
    return text;
}

void Print(void*, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Printed() += text;
}

class CmdShellLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        CmdVars = CmdVarsGlobals{};
        Config_ResetCommandLine();
        Printed().clear();
    }
    void TearDown() override
    {
        Config_ResetCommandLine();
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
        Game_Imports.shell = GameShellLinks{};
        CmdVars = CmdVarsGlobals{};
    }
};

TEST_F(CmdShellLink, CommandLinePairsAreSetAtEveryLevelStartAndTheLinksRunLines)
{
    // LLAVE is given twice and the later pair wins, so it reads 2 after the level start.
    Config_ParseCommandLine("-name Ana -variable LLAVE=1 -variable PISO=3 -variable LLAVE=2 -map orvak");
    Shell_LinkGame(nullptr);
    // This value is set before the level start, which puts the command line's 3 back over the 9.
    Var_Set("PISO", 0, "9");
    Commands_ResetForLevel(800, 600);
    char value[kVarTextSize];
    EXPECT_EQ(Var_Get(value, 0, "LLAVE"), 2);
    EXPECT_EQ(Var_Get(value, 0, "PISO"), 3);
    EXPECT_EQ(Var_Get(value, 0, "ANCHO_RESOLUCION"), 800);

    const PlayerLinks& links = Game_Imports.player;
    ASSERT_TRUE(links.RunFile && links.Execute && links.SetVariable && Game_Imports.movers.RunFile);
    ServerApi api {};
    api.ConsolePrintf = Print;
    // The player control's lines are constants: the link cuts a copy.
    EXPECT_EQ(Game_Imports.player.Execute(&api, nullptr, "texto_consola piso %PISO%"), 1);
    // Set after the line has run: the text printed above keeps the 3 it was expanded with, and
    // only later reads give 4.
    Game_Imports.player.SetVariable("PISO", 0, "4");
    EXPECT_EQ(Printed(), "piso 3\n");
    EXPECT_EQ(Var_Get(value, 0, "PISO"), 4);

    // A door that asks for the action key has the order shown offline.
    ASSERT_TRUE(Game_Imports.movers.SendActionKeyOrder);
    // Cleared first, so the value read below can only come from the order.
    SysLines.actionKeyTimer = 0;
    veFloat times[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    Element player {};
    Game_Imports.movers.SendActionKeyOrder(&api, times, &player);
    EXPECT_FLOAT_EQ(SysLines.actionKeyTimer, kHudTimerRequest);
    SysLines.actionKeyTimer = 0;
}

TEST_F(CmdShellLink, TheConsolesRequestReachesThePlayerControlOnce)
{
    veStr_Copy(ConsoleCommandFile, sizeof ConsoleCommandFile, "PRUEBA");
    ConsoleCommandRequest = 1;
    Shell_PassConsoleRequest();
    EXPECT_EQ(ConsoleCommandRequest, 0);
    EXPECT_EQ(PlayerCtl.consoleRunFlag, 1);
    EXPECT_STREQ(PlayerCtl.consoleRunFile, "PRUEBA");
    // The first pass cleared the request, so with the flag put back by hand a second pass has
    // nothing to hand over and leaves it at 0.
    PlayerCtl.consoleRunFlag = 0;
    Shell_PassConsoleRequest();
    EXPECT_EQ(PlayerCtl.consoleRunFlag, 0);
}

TEST_F(CmdShellLink, ThePlayerMenusUserOptionsReachThePlayerControlByTheirRow)
{
    // The fixture does not reset SettingsVars, so the rows are saved here and copied back at the
    // end. The checks between are EXPECT, not ASSERT, so that the copy back is reached even when
    // one fails.
    PlayerMenuRow saved[kPlayerMenuRows];
    std::memcpy(saved, SettingsVars.PlayerMenuRows, sizeof SettingsVars.PlayerMenuRows);
    std::memset(SettingsVars.PlayerMenuRows, 0, sizeof SettingsVars.PlayerMenuRows);
    SettingsVars.PlayerMenuRows[0] = PlayerMenuRow{1, 0, "Acciones", ""};
    SettingsVars.PlayerMenuRows[1] = PlayerMenuRow{1, 0, "Abrir", "abrir.ini"};
    SettingsVars.PlayerMenuRows[2] = PlayerMenuRow{1, 1, "Cerrar", "cerrar.ini"};
    Shell_LinkGame(nullptr);
    // The title row is no option; rows 1-10 are the options the menu sends.
    EXPECT_EQ(PlayerCtl.menu[0].enabled, 0);
    EXPECT_EQ(PlayerCtl.menu[1].enabled, 1);
    EXPECT_EQ(PlayerCtl.menu[1].hostOnly, 0);
    EXPECT_STREQ(PlayerCtl.menu[1].file, "abrir.ini");
    EXPECT_EQ(PlayerCtl.menu[2].enabled, 1);
    EXPECT_EQ(PlayerCtl.menu[2].hostOnly, 1);
    EXPECT_STREQ(PlayerCtl.menu[2].file, "cerrar.ini");
    EXPECT_EQ(PlayerCtl.menu[3].enabled, 0);
    std::memcpy(SettingsVars.PlayerMenuRows, saved, sizeof SettingsVars.PlayerMenuRows);
}

} // namespace
