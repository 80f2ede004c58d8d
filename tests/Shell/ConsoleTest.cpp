/*
 * Drives the shell's in-game console through key presses and printed text, then compares its
 * visible text, recorded draw calls and shared globals with exact expectations. Typed lines pass
 * through Console_KeyInput and run on Enter, while their effects appear in globals such as
 * CheatImmune, PlayerMovement, ConsoleCommandRequest and GameVars. The fixture builds a new
 * console for each test and captures two outgoing links in vectors. Much of the checked state
 * outlives a test, so a test that changes globals TearDown does not cover has to restore them
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Base/Text.h"
#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/LevelConfigGame.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Informe.h"
#include "Shell/Console.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/ShellGameLinks.h"
#include "Shell/ShellMenuLinks.h"
#include "Shell/UiGame.h"
#include "Shell/ShellUi.h"
#include "Shell/UiTestSupport.h"
#include "Shell/WndProc.h"

using uitest::Draws;

namespace {
// These are the Windows virtual-key numbers. Letters and digits have key codes equal to their
// upper-case ASCII values, so the tests can pass 'A' or '1' directly; 8, 13, 33 and 34 below are
// Backspace, Enter, Page Up and Page Down.
constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18;

// The recording lambdas in SetUp capture nothing, so what they write to must live at namespace
// scope. It therefore survives from test to test, and SetUp empties both vectors.
std::vector<std::string> gSentToClients;
std::vector<std::string> gSystemLines;

// Each test gets its own UiWorld and open console, offline and with cheats untouched by the
// fixture. The helpers work only through the console's public calls, so a test can mix them with
// direct reads of fields such as scroll or lineLength.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = Console_Create(world.engine());
        ASSERT_NE(console, nullptr);
        Console_SetOpen(console, 1);
        // Console_Draw and Calvid_WndProc are called without a console argument, so the shared
        // pointer has to name the console under test. TearDown sets it back to null once that
        // console is destroyed.
        ShellVars.ShellConsole = console;
        gSentToClients.clear();
        gSystemLines.clear();
        // Starting from the present table and replacing one entry keeps the other links as they
        // were. The same pattern follows for the console's own links.
        UiGameLinks game = UiGame_GetLinks();
        game.SendTextToAllClients = [](const char* text) { gSentToClients.push_back(text); };
        UiGame_SetTestLinks(&game);
        // From here to the end of SetUp this local hides the fixture's console pointer, so
        // anything that needs the pointer must come before this line.
        ConsoleLinks console = Console_GetLinks();
        console.ParseSystemLine = [](const char* line) { gSystemLines.push_back(line); };
        Console_SetTestLinks(&console);
        // A known name makes the online chat prefix predictable: "[SISTEMA]CHAT:Ana#".
        veStr_Copy(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, "Ana");
    }
    void TearDown() override
    {
        Console_Destroy(&console);
        ShellVars.ShellConsole = nullptr;
        // Only these flags are reset for all tests. CheatImmune, PlayerMovement, PlayerCtl,
        // GameConfig and Game_Imports are left as the test left them.
        CommandLineVars.OnlineGame = CommandLineVars.IsServer = 0;
        GameVars.ConsoleNoticeState = 0;
    }

    void Type(const std::string& text)
    {
        // The unsigned type keeps bytes above 127 from turning into negative key codes. Only
        // presses are sent, with no releases.
        for (unsigned char c : text)
            Console_KeyInput(console, c, 1);
    }
    void Enter(const std::string& line)
    {
        Type(line);
        Console_KeyInput(console, 13, 1);
    }
    std::string Visible() const
    {
        // As large as the 4096-byte ring described in the paging test, so a screenful of twenty
        // lines fits easily.
        char text[4096];
        Console_VisibleText(console, text, sizeof text);
        return text;
    }
    // The last complete line shown.
    std::string LastLine() const
    {
        std::string text = Visible();
        // Without this the final line end would make the result empty. "GOD\n** Inmunidad activada
        // **\n" loses its last line end, and the cut at the remaining one leaves "** Inmunidad
        // activada **".
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const size_t cut = text.rfind('\n');
        return cut == std::string::npos ? text : text.substr(cut + 1);
    }
    // The program's table of game links in place of the stand-ins.
    static void LinkTheGame()
    {
        // An ASSERT inside a helper returns from the helper alone; the calling test goes on even
        // when linking fails.
        ShellUiLinks links;
        ShellUi_FillLinks(&links);
        ASSERT_EQ(UiGame_SetLinks(&links.game), 1);
    }

    uitest::UiWorld world;
    Console* console = nullptr;
};
} // namespace

TEST_F(ConsoleTest, TypingFollowsTheSpanishLayout)
{
    // Shift+1, AltGr+2 (Ctrl and Alt held), the key right of L, and the
    // digit row's shifted signs.
    Console_KeyInput(console, kVkShift, 1);
    Console_KeyInput(console, '1', 1);
    // AltGr needs both sides: Plat_SendKey sets the platform's held-key state, and the console
    // gets the same two presses as input. The platform keys are let go before the next character,
    // so it is read plainly.
    Plat_SendKey(kVkControl, 1);
    Plat_SendKey(kVkMenu, 1);
    Console_KeyInput(console, kVkControl, 1);
    Console_KeyInput(console, kVkMenu, 1);
    Console_KeyInput(console, '2', 1);
    Plat_SendKey(kVkMenu, 0);
    Plat_SendKey(kVkControl, 0);
    Console_KeyInput(console, 0xC0, 1);
    Console_KeyInput(console, 0xBD, 1);
    // Shift is pressed but never released here, and yet only the next key is shifted: 0xBD gives
    // "-" before it and "_" after it, and the 7 that follows stays a digit.
    Console_KeyInput(console, kVkShift, 1);
    Console_KeyInput(console, 0xBD, 1);
    Type("A7");
    EXPECT_EQ(Visible(), "!@\xD1-_A7");
}

// Printed text keeps its characters: they are not key codes. "!" and the
// double quote used to scroll the console, "&" and "(" vanished while it was
// open, accented letters became blanks and a held Alt made "1" a bar; the
// code bytes that begin an online player's name are not shown.
TEST_F(ConsoleTest, PrintedTextKeepsItsCharacters)
{
    // Thirty lines are more than the twenty rows shown, so the view is already moving by one for
    // each printed line. The two lines printed next must then add exactly 2 to scroll; any
    // character taken for a paging key would change that sum.
    for (int n = 0; n < 30; ++n)
        Console_Printf(console, "linea %02d\n", n);
    const int scroll = console->scroll;
    Plat_SendKey(kVkMenu, 1);
    Console_Printf(console, "\xA1Hola! (\xD1) & \"x\" 1%%\n");
    Plat_SendKey(kVkMenu, 0);
    // The literal is split because a hex escape takes every hex digit after it: "\x03Ana" would
    // read the A as part of the escape.
    Console_Printf(console, "[SRV] Jugador %s conectado\n", "\x1B\x08\x03" "Ana");
    EXPECT_EQ(console->scroll, scroll + 2);
    const std::vector<std::string> lines = shelltest::Lines(Visible());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "\xA1Hola! (\xD1) & \"x\" 1%");
    EXPECT_EQ(lines.back(), "[SRV] Jugador Ana conectado");

    // A printed line holds 59 characters after its marker; the rest of a
    // longer text goes on on the next line instead of being lost.
    const std::string text = std::string(59, 'A') + std::string(11, 'B');
    // 59 + 11 = 70 characters, so the text fills one line exactly and the eleven B's start the
    // next.
    Console_Printf(console, "%s\n", text.c_str());
    const std::vector<std::string> wrapped = shelltest::Lines(Visible());
    ASSERT_GE(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[wrapped.size() - 2], std::string(59, 'A'));
    EXPECT_EQ(wrapped.back(), std::string(11, 'B'));
}

// A message printed while the player types goes above the line being typed:
// the line stays whole and Enter runs all of it.
TEST_F(ConsoleTest, APrintedMessageLeavesTheLineBeingTypedWhole)
{
    Type("GO");
    Console_Printf(console, "Aviso\n");
    Type("D");
    EXPECT_EQ(shelltest::Lines(Visible()), (std::vector<std::string> {"Aviso", "GOD"}));
    // CheatImmune shows that Enter ran "GOD"; had the message cut the line in two, only "D" would
    // have been run.
    Console_KeyInput(console, 13, 1);
    EXPECT_EQ(CheatImmune, 1);
    // Printed text without its line end still ends its line before the
    // typed one.
    Type("AB");
    Console_Printf(console, "Hola");
    EXPECT_EQ(shelltest::Lines(Visible()).back(), "AB");
    EXPECT_EQ(shelltest::Lines(Visible())[shelltest::Lines(Visible()).size() - 2], "Hola");
}

TEST_F(ConsoleTest, TheLineIsBoundedAndEmptyLinesDoNothing)
{
    // Backspace and Enter on an empty line must leave the ring alone, which is why the write
    // position is still 0 afterwards.
    Console_KeyInput(console, 8, 1);
    Console_KeyInput(console, 13, 1);
    EXPECT_EQ(console->write, 0);
    // The 61st press is dropped, leaving lineLength at 60. One Backspace brings it to 59, and the
    // visible text agrees, so the length counts typed characters without the prompt.
    Type(std::string(61, 'X'));
    EXPECT_EQ(console->lineLength, 60);
    Console_KeyInput(console, 8, 1);
    EXPECT_EQ(console->lineLength, 59);
    EXPECT_EQ(Visible(), std::string(59, 'X'));
}

TEST_F(ConsoleTest, GodTogglesImmunityOfflineWithItsTwoAnswers)
{
    Enter("GOD");
    EXPECT_EQ(CheatImmune, 1);
    EXPECT_EQ(LastLine(), "** Inmunidad activada **");
    // Lower case runs the same command, so the second entry switches immunity off again. Offline,
    // neither answer goes to the clients.
    Enter("god");
    EXPECT_EQ(CheatImmune, 0);
    EXPECT_EQ(LastLine(), "** Inmunidad desactivada **");
    EXPECT_TRUE(gSentToClients.empty());
}

TEST_F(ConsoleTest, CheatsAreRefusedOnAnOnlineClientAndSentByTheServer)
{
    // A server may cheat and passes the answer on to its clients; with IsServer cleared later in
    // the test, the same console is an online client and gets the refusal given to an unknown
    // command.
    CommandLineVars.OnlineGame = 1;
    CommandLineVars.IsServer = 1;
    Enter("Fly");
    EXPECT_EQ(CheatFly, 1);
    ASSERT_EQ(gSentToClients.size(), 1u);
    EXPECT_EQ(gSentToClients[0], "** Modo volar activado **");
    // Noclip replaces fly in the console's flags: one is cleared as the other is set.
    Enter("NOCLIP");
    EXPECT_EQ(CheatFly, 0);
    EXPECT_EQ(CheatNoclip, 1);

    CommandLineVars.IsServer = 0;
    Enter("GOD");
    EXPECT_EQ(CheatsAllowed, 0);
    EXPECT_EQ(CheatImmune, 0);
    EXPECT_EQ(LastLine(), ">>> Comando no reconocido <<<");
}

TEST_F(ConsoleTest, ALevelThatForbidsCheatsRefusesThemUntilTheNextLevel)
{
    // The whole configuration is a shared global, so it is copied first and put back at the end.
    // Clearing cheatsOff plays the part of the next level: the refusal must not stick once the
    // flag is gone.
    const LevelGameConfig keep = GameConfig;
    GameConfig.cheatsOff = 1;
    Enter("GOD");
    EXPECT_EQ(CheatImmune, 0);
    EXPECT_EQ(LastLine(), ">>> Comando no reconocido <<<");
    GameConfig.cheatsOff = 0;
    Enter("GOD");
    EXPECT_EQ(CheatImmune, 1);
    GameConfig = keep;
}

TEST_F(ConsoleTest, FlyAndNoclipSwitchThePlayersMovement)
{
    LinkTheGame();
    Enter("FLY");
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(PlayerMovement.noClip, 0);
    // Noclip includes flying, so the states run from (flying 1, noClip 0) to (1, 1), back to (1,
    // 0) with FLY, and to (0, 0) with a second FLY.
    Enter("NOCLIP");
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(PlayerMovement.noClip, 1);
    Enter("FLY");
    EXPECT_EQ(PlayerMovement.flying, 1);
    EXPECT_EQ(PlayerMovement.noClip, 0) << "flying alone goes through no wall";
    Enter("FLY");
    EXPECT_EQ(PlayerMovement.flying, 0);
    EXPECT_EQ(PlayerMovement.noClip, 0);
    // Movement is global and no fixture step resets it, so the flight would otherwise reach the
    // next test.
    PlayerMovement = MovementGlobals{};
    UiGame_SetTestLinks(nullptr);
}

TEST_F(ConsoleTest, AFlightEndedElsewhereStartsAgainWithOneFlyOrNoclip)
{
    LinkTheGame();
    const struct {
        const char* line;
        int noClip;
        const char* on;
    } cases[] = {
        {"FLY", 0, "** Modo volar activado **"},
        {"NOCLIP", 1, "** Modo noclip volando activado **"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Enter(c.line);
        ASSERT_EQ(PlayerMovement.flying, 1);
        // A level change (or the flying energy, or a command) lands the
        // player without the console.
        PlayerMovement = MovementGlobals{};
        // The console's own flag may still say the cheat is on while the player is already down. A
        // plain toggle of that flag would answer "off" here, so the command has to go by the real
        // movement. The third entry then ends the flight normally.
        Enter(c.line);
        EXPECT_EQ(PlayerMovement.flying, 1);
        EXPECT_EQ(PlayerMovement.noClip, c.noClip);
        EXPECT_EQ(LastLine(), c.on);
        Enter(c.line);
        EXPECT_EQ(PlayerMovement.flying, 0);
    }
    PlayerMovement = MovementGlobals{};
    UiGame_SetTestLinks(nullptr);
}

TEST_F(ConsoleTest, PlusNameAsksForACommandFileOnlyByASafeName)
{
    // One file lies in comandos and one beside that folder, so the ".." names below aim at a file
    // that was really written and their refusal does not rest on an empty folder.
    shelltest::WriteFile(world.dir().file("comandos/PRUEBA.ini"), "; test\r\n");
    shelltest::WriteFile(world.dir().file("secreto.ini"), "; outside\r\n");
    Enter("+PRUEBA");
    EXPECT_EQ(LastLine(), "Procesando el fichero de comandos: PRUEBA.ini");
    EXPECT_EQ(ConsoleCommandRequest, 1);
    EXPECT_STREQ(ConsoleCommandFile, "PRUEBA");

    // Lowering the request first lets the check after the loop catch a case that raised it. The
    // file name is not cleared, so it must still be the accepted one.
    ConsoleCommandRequest = 0;
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"+NADA", "No existe el fichero de comandos: NADA.ini"},
        {"+..\\SECRETO", "No existe el fichero de comandos: ..\\SECRETO.ini"},
        {"+../SECRETO", "No existe el fichero de comandos: ../SECRETO.ini"},
        {"+C:PRUEBA", "No existe el fichero de comandos: C:PRUEBA.ini"},
        {"+", ">>> Comando no reconocido <<<"},
    };
    for (const Case& c : cases) {
        Enter(c.line);
        EXPECT_EQ(LastLine(), c.answer) << c.line;
    }
    EXPECT_EQ(ConsoleCommandRequest, 0);
    EXPECT_STREQ(ConsoleCommandFile, "PRUEBA");
}

// MEM tells the program's own growth, the figure the memory lines of the
// log compute, never the whole machine's used memory.
TEST_F(ConsoleTest, MemPrintsTheProgramsOwnGrowthFromTheMemoryLines)
{
    Enter("MEM");
    Enter("MEM");
    const std::string expected = "Memoria usada: " + std::to_string(Informe_MemoryGrowthMb()) + " Mbytes";
    // The search covers the whole visible text, so either of the two MEM answers may match.
    EXPECT_NE(Visible().find(expected), std::string::npos) << Visible();
    PlatMemoryStatus machine {};
    Plat_GetMemoryStatus(&machine);
    // The shift by 20 turns bytes into megabytes: 3,221,225,472 bytes in use give 3072. The check
    // after it guards the last one, since with a small machine figure the two numbers might
    // coincide and prove nothing.
    const long machineUsedMb = static_cast<long>((machine.totalPhys - machine.availPhys) >> 20);
    ASSERT_GT(machineUsedMb, 64) << "the machine's figure is far from the program's";
    EXPECT_EQ(Visible().find("Memoria usada: " + std::to_string(machineUsedMb) + " Mbytes"), std::string::npos);
}

TEST_F(ConsoleTest, Mem256StartsNothing)
{
    Enter("MEM256");
    char started[256];
    // A result of 0 for index 0 means that no program was started; the command only prints its two
    // lines.
    EXPECT_EQ(Plat_GetStartedProgram(0, started, sizeof started), 0);
    EXPECT_EQ(LastLine(), "Liberando memoria ...");
    EXPECT_NE(Visible().find("Iniciando liberacion de memoria ..."), std::string::npos);
}

TEST_F(ConsoleTest, TheRingWrapsAndTheLastTwentyLinesStayShown)
{
    for (int n = 0; n < 200; ++n)
        Console_Printf(console, "linea %03d\n", n);
    Type("ABC");
    EXPECT_GT(console->scrolled, 0);
    // Nineteen complete lines and the one being typed.
    const std::vector<std::string> lines = shelltest::Lines(Visible());
    ASSERT_EQ(lines.size(), 20u);
    // With "ABC" on the last of twenty rows, the nineteen above it run from 199 - 18 = 181 to 199.
    EXPECT_EQ(lines.front(), "linea 181");
    EXPECT_EQ(lines[18], "linea 199");
    EXPECT_EQ(lines.back(), "ABC");

    // Page up shows one line further back, page down returns.
    Console_KeyInput(console, 33, 1);
    EXPECT_EQ(shelltest::Lines(Visible()).front(), "linea 180");
    Console_KeyInput(console, 34, 1);
    EXPECT_EQ(shelltest::Lines(Visible()).front(), "linea 181");
}

// Paging back stops at the oldest line the ring still holds whole; it used
// to go round into the newest lines and show them as the oldest.
TEST_F(ConsoleTest, PagingBackStopsAtTheOldestWholeLine)
{
    // 400 printed lines of 11 bytes (marker, 9 characters, line end) wrap the
    // 4096-byte ring: lines 0-27 are gone, line 28 is the oldest whole one.
    for (int n = 0; n < 400; ++n)
        Console_Printf(console, "linea %03d\n", n);
    const std::string latest = Visible();
    for (int i = 0; i < 500; ++i)
        Console_KeyInput(console, 33, 1);
    const std::vector<std::string> oldest = shelltest::Lines(Visible());
    ASSERT_FALSE(oldest.empty());
    EXPECT_EQ(oldest.front(), "linea 028");
    EXPECT_EQ(oldest[1], "linea 029");
    // Paging forward overshoots as well, so the view must also stop at the newest line and match
    // the text seen before.
    for (int i = 0; i < 500; ++i)
        Console_KeyInput(console, 34, 1);
    EXPECT_EQ(Visible(), latest);
}

TEST_F(ConsoleTest, DrawingShowsThePromptTheTwoVariantsAndTheBackground)
{
    Console_Printf(console, "HOLA\n");
    Type("AB");
    Console_Draw(1.0f); // slides fully open
    ASSERT_FALSE(Draws().empty());
    // The background has to be drawn first, or it would cover the text; the glyphs follow it in
    // reading order.
    const uitest::DrawCall& background = Draws()[0];
    EXPECT_EQ(background.bitmap, ShellFonts.consoleBackground);
    EXPECT_EQ(background.left, 0);
    EXPECT_EQ(background.right, 640);
    EXPECT_EQ(background.top, 0);
    EXPECT_EQ(background.bottom, 384);
    EXPECT_EQ(background.alpha, 215.0f);

    struct Expected {
        int code, variant, column, row;
    };
    // Each row starts with the prompt "*>" in columns 4 and 5, and its text begins at column 6.
    // The prompt and the line being typed use variant 3, printed text variant 2.
    const Expected glyphs[] = {
        {'*', 3, 4, 0}, {'>', 3, 5, 0}, {'H', 2, 6, 0}, {'O', 2, 7, 0}, {'L', 2, 8, 0}, {'A', 2, 9, 0},
        {'*', 3, 4, 1}, {'>', 3, 5, 1}, {'A', 3, 6, 1}, {'B', 3, 7, 1},
    };
    ASSERT_EQ(Draws().size(), 1 + sizeof glyphs / sizeof glyphs[0]);
    for (size_t i = 0; i < sizeof glyphs / sizeof glyphs[0]; ++i) {
        const uitest::DrawCall& d = Draws()[i + 1];
        int variant = 0, code = 0;
        ASSERT_TRUE(uitest::SmallGlyphOf(d.bitmap, &variant, &code)) << i << " " << d.left << "," << d.top;
        EXPECT_EQ(code, glyphs[i].code) << i;
        EXPECT_EQ(variant, glyphs[i].variant) << i;
        // Cells are 9 pixels wide and 17 high, so the typed A in column 6, row 1 lands at left 54,
        // top 17.
        EXPECT_EQ(d.left, glyphs[i].column * 9) << i;
        EXPECT_EQ(d.top, glyphs[i].row * 17) << i;
        EXPECT_EQ(d.alpha, 240.0f);
    }

    // Closed, it slides up and is hidden once above -350.
    Console_SetOpen(console, 0);
    uitest::ClearDraws();
    // A short step leaves part of the console on screen; the longer one then takes slide below the
    // limit, after which not even the background is drawn.
    Console_Draw(0.05f);
    EXPECT_FALSE(Draws().empty());
    uitest::ClearDraws();
    Console_Draw(0.5f);
    EXPECT_LT(console->slide, -350.0f);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ConsoleTest, MessagesAreTimedNewestLowestAndNeverFormats)
{
    Console_AddMessage(console, "%s", "primero");
    // The percent sign arrives as an argument, so it must come out as it is and not be formatted a
    // second time.
    Console_AddMessage(console, "%s", "100% seguro");
    Console_AddMessage(console, "%s", std::string(200, 'M').c_str());
    // A message keeps 127 characters and the rest is cut. Messages stay in the order added, so
    // index 2 is the third.
    EXPECT_EQ(std::string(console->messages[2]), std::string(127, 'M'));
    EXPECT_EQ(console->messageTimers[0], 8.0f);

    Console_SetOpen(console, 0);
    Console_DrawMessages(console, 3.0f);
    const std::string drawn = uitest::SmallText(Draws());
    EXPECT_EQ(drawn, std::string(127, 'M') + "100% seguro" + "primero");
    // The newest is drawn on row 10, the one before on row 9.
    EXPECT_EQ(Draws()[0].top, 10 * 16 + 1);
    // The newest message takes the first 127 draws, so draw 127 is the "1" of "100% seguro", one
    // row higher at 9 * 16 + 1 = 145.
    EXPECT_EQ(Draws()[127].top, 9 * 16 + 1);
    EXPECT_FLOAT_EQ(console->messageTimers[0], 5.0f);

    // The timers go from 8 to 5 and then below 0. What this call still draws is cleared, and the
    // next call must draw nothing.
    Console_DrawMessages(console, 6.0f);
    uitest::ClearDraws();
    Console_DrawMessages(console, 0.1f);
    EXPECT_TRUE(Draws().empty());

    CommandLineVars.OnlineGame = 1;
    Console_AddMessage(console, "%s", "[SISTEMA]CHAT:Bea#<hola");
    // Only the online "[SISTEMA]" line reaches the parser, with its prefix intact; the three
    // offline messages before it did not.
    ASSERT_EQ(gSystemLines.size(), 1u);
    EXPECT_EQ(gSystemLines[0], "[SISTEMA]CHAT:Bea#<hola");
}

TEST_F(ConsoleTest, ChatLinesGoToTheServerBoundedToTheirLine)
{
    Enter("<HOLA");
    EXPECT_EQ(LastLine(), ">>> Comando no reconocido <<<");
    EXPECT_EQ(GameVars.PendingServerTextFlag, 0);

    CommandLineVars.OnlineGame = 1;
    Console_SetOpen(console, 1);
    Enter("<HOLA");
    EXPECT_STREQ(GameVars.PendingServerText, "[SISTEMA]CHAT:Ana#<HOLA");
    EXPECT_EQ(GameVars.PendingServerTextFlag, 1);
    // Sending a chat line closes the console, which is why it is opened again before the next
    // line.
    EXPECT_EQ(console->open, 0);

    veStr_Copy(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, std::string(63, 'N').c_str());
    Console_SetOpen(console, 1);
    Enter("-" + std::string(59, 'T'));
    // The full text would be 14 + 63 + 1 + 60 = 138 characters: tag, name, "#" and line. The bound
    // of 127 therefore cuts the end of the chat and leaves 49 of its characters, with tag and name
    // whole.
    EXPECT_EQ(std::string(GameVars.PendingServerText).size(), 127u);
    EXPECT_EQ(std::string(GameVars.PendingServerText).rfind("[SISTEMA]CHAT:" + std::string(63, 'N') + "#-TTT", 0), 0u);
}

TEST_F(ConsoleTest, AWaitingQuestionTakesTheLineBeforeAnyCommand)
{
    // State 2 means a question is waiting. Enter moves it to 3 and stores the line as the answer,
    // so "MEM" is not run as a command even though it is one.
    GameVars.ConsoleNoticeState = 2;
    Enter("MEM");
    EXPECT_EQ(GameVars.ConsoleNoticeState, 3);
    EXPECT_STREQ(ConsoleAnswer, "MEM");
    EXPECT_EQ(console->open, 0);
    EXPECT_EQ(Visible().find("Memoria usada"), std::string::npos);
    // Offline the player control runs the question's file with the answer.
    EXPECT_EQ(PlayerCtl.promptState, 3);
    EXPECT_STREQ(PlayerCtl.promptAnswer, "MEM");
    // Player control and its links are globals that TearDown does not touch, so they are cleared
    // before the online half.
    PlayerCtl = PlayerControlGlobals{};
    Game_Imports.player = PlayerLinks{};

    CommandLineVars.OnlineGame = CommandLineVars.IsServer = 1;
    GameVars.ConsoleNoticeState = 2;
    Console_SetOpen(console, 1);
    Enter("SI");
    EXPECT_STREQ(GameVars.PendingServerText, "[SISTEMA]INPUT:ABa#SI");
}

TEST_F(ConsoleTest, ItsKeyOpensItThroughTheWindowProcedureAndTypedLinesRun)
{
    shelltest::WriteFile(world.dir().file("comandos/PRUEBA.ini"), "; test\r\n");
    // The console starts closed so that the scripted key has to open it. That key must not end up
    // in the line, or "GOD" would not be recognised.
    Console_SetOpen(console, 0);
    ShellUiLinks links;
    ShellUi_FillLinks(&links);
    ASSERT_EQ(WndProc_SetLinks(&links.window), 1);
    PlatWindow window = Plat_WindowCreate("console", 640, 480);
    ASSERT_NE(window, nullptr);
    // The console key, "GOD" and Enter, then "+PRUEBA" (+ is the key right
    // of P) and Enter.
    ASSERT_EQ(Plat_InputScriptLoadText("0 key W\n1 key G\n1 key O\n1 key D\n1 key 13\n"
                                       "2 key 0xBB\n2 key P\n2 key R\n2 key U\n2 key E\n2 key B\n2 key A\n2 key 13\n"),
              13);
    // The script uses frames 0, 1 and 2, and its 1 + 4 + 8 keys make the 13 entries checked above.
    // Each tick's messages are drained before the next tick, so the keys arrive in order.
    for (int frame = 0; frame < 3; ++frame) {
        Plat_FrameTick();
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1))
            Calvid_WndProc(m.window, m.message, m.wParam, m.lParam);
    }
    EXPECT_EQ(Console_IsOpen(console), 1);
    EXPECT_EQ(CheatImmune, 1);
    EXPECT_EQ(ConsoleCommandRequest, 1);
    const std::vector<std::string> lines = shelltest::Lines(Visible());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "** Inmunidad activada **"), lines.end());
    EXPECT_EQ(LastLine(), "Procesando el fichero de comandos: PRUEBA.ini");
    WndProc_SetTestLinks(nullptr);
    Plat_WindowDestroy(window);
}

// The client's message pages reach the screen through the console's font:
// its second colour, each glyph a cell of 9 pixels from the centred start.
TEST_F(ConsoleTest, TheClientsMessagePagesDrawInTheConsolesSecondColour)
{
    auto gm = std::make_unique<GameMgr>();
    Shell_LinkGame(gm.get());
    ASSERT_NE(Game_Imports.view.drawText, nullptr);
    Console_SetOpen(console, 0);
    uitest::ClearDraws();
    ClientMessages_Add("Hola");
    // The screen size is packed into one number, with the width in the upper 16 bits and the
    // height in the lower 16.
    ClientMessages_Draw((640u << 16) | 480u, 0.0f);
    ASSERT_EQ(Draws().size(), 4u);
    const char* text = "Hola";
    for (size_t i = 0; i < Draws().size(); ++i) {
        const uitest::DrawCall& d = Draws()[i];
        int variant = 0, code = 0;
        ASSERT_TRUE(uitest::SmallGlyphOf(d.bitmap, &variant, &code)) << i;
        EXPECT_EQ(code, text[i]) << i;
        EXPECT_EQ(variant, 2) << i;
        // "Hola" is 4 * 9 = 36 pixels wide, so it starts at (640 - 36) / 2 = 302 and its glyphs
        // stand at 302, 311, 320 and 329, all at top 360.
        EXPECT_EQ(d.left, (640 - 4 * 9) / 2 + static_cast<int>(i) * 9) << i;
        EXPECT_EQ(d.top, 480 - 120) << i;
    }
    ClientMessages = ClientMessageState{};
    Game_Imports.view.drawText = nullptr;
    ClientMoveVars = ClientMoveState{};
    Game_Imports.move = ClientMoveLinks{};
    ClientViewVars = ClientViewState{};
    Game_Imports.view = ClientViewLinks{};
    Game_Imports.shell = GameShellLinks{};
    // The game manager belongs to this test and is destroyed on return, so the shared pointer to
    // it must not outlive it. The resets above likewise undo what linking and drawing left in the
    // globals.
    ShellVars.HostSetup.gameMgr = nullptr;
}
