/*
 * Feeds "[SISTEMA]" lines to Console_ParseSystemLine and checks what they leave in the shared HUD
 * tables: game-over texts, score rows, clock, panels, weapons, chat history and the queue of
 * forwarded commands. Those tables are globals, so the fixture resets them around each test, and
 * some tests reset them again between cases. The chat sound goes through stub links that only
 * count plays. Language and the server flag are globals too, and TearDown puts both back to the
 * values SetUp gives them.
 */
#include "Shell/SystemLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Shell/Config.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/UiSound.h"
#include "Shell/UiText.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"

namespace {
// Plays since SetUp. The sound links are plain function pointers, so the count has to live outside
// the fixture.
int gChatSounds = 0;
uint32_t LoadSound(const char*)
{
    // Each load gets the same handle, so the tests can count plays but not tell one sound from
    // another.
    return 1;
}
void PlaySound(uint32_t)
{
    ++gChatSounds;
}
void Volume(uint32_t, int) {}
void Free(uint32_t) {}

class SystemLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        HudTables_Reset();
        CommandLineVars.IsServer = 0;
        ShellVars.InterfaceLanguage = 1;
        UiText_SetLanguage();
        const UiSoundLinks links {LoadSound, PlaySound, Volume, Free};
        // Linked before the unload below, so that the unload already runs with the stubs in place.
        ASSERT_EQ(UiSound_SetLinks(&links), 1);
        UiSound_UnloadAll();
        gChatSounds = 0;
        std::memset(CommandLineVars.PlayerName, 0, sizeof CommandLineVars.PlayerName);
        std::filesystem::create_directory(dir.file("wav"));
        // Four bytes are enough, because LoadSound above never opens the file.
        shelltest::WriteFile(dir.file("wav/mensaje_chat.wav"), "RIFF");
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        veVfs_SetMainSystem(root);
    }
    void TearDown() override
    {
        // Unload while the stubs are still linked: the handles came from LoadSound, and the
        // library never issued them.
        UiSound_UnloadAll();
        const UiSoundLinks library = UiSound_LibraryLinks();
        UiSound_SetLinks(&library);
        veVfs_SetMainSystem(nullptr);
        if (root)
            veVfs_Close(root);
        CommandLineVars.IsServer = 0;
        ShellVars.InterfaceLanguage = 1;
        UiText_SetLanguage();
        HudTables_Reset();
    }
    static void Parse(const std::string& body) { Console_ParseSystemLine(("[SISTEMA]" + body).c_str()); }
    // "CHAT:" + the relayed sender (27, character, team, name) + "#" + the typed line.
    static std::string Chat(char team, const char* name, const char* typed)
    {
        // The character and the team are raw bytes, not digits: team 2 travels as '\x02'.
        return std::string("CHAT:") + '\x1B' + '\x01' + team + name + "#" + typed;
    }
    shelltest::ScratchDir dir;
    veVFile* root = nullptr;
};
} // namespace

TEST_F(SystemLines, GameOverLinesFillTheTextsAndTheMode)
{
    // The number ends at the second colon, and "#" separates the texts. The last text needs no
    // closing "#".
    Parse("GAMEOVER_BANDERA_BASE:1:Rojo#Juan");
    EXPECT_STREQ(SysLines.gameOverText[0], "Rojo");
    EXPECT_STREQ(SysLines.gameOverText[1], "Juan");
    EXPECT_STREQ(SysLines.gameMode, "Capturar la bandera");
    EXPECT_EQ(SysLines.gameOver, 1);
    EXPECT_EQ(SysLines.gameOverPanel, 1);

    HudTables_Reset();
    ShellVars.InterfaceLanguage = 2;
    UiText_SetLanguage();
    // With nothing after the number, the parser supplies its own texts, in the language set just
    // before.
    Parse("GAMEOVER_LIBRE_NO_MISION:3:");
    EXPECT_STREQ(SysLines.gameOverText[0], "<no one>");
    EXPECT_STREQ(SysLines.gameOverText[2], "No one is the winner, all players have died.");
    EXPECT_STREQ(SysLines.gameMode, "Free");

    HudTables_Reset();
    // This kind puts "##" before its first text, and both texts here are closed by "#". The third
    // text stays empty, unlike in the case above.
    Parse("GAMEOVER_LIBRE_SI_MISION:3##a#b#");
    EXPECT_STREQ(SysLines.gameOverText[0], "a");
    EXPECT_STREQ(SysLines.gameOverText[1], "b");
    EXPECT_STREQ(SysLines.gameOverText[2], "");
    EXPECT_EQ(SysLines.gameOver, 1);
}

TEST_F(SystemLines, MalformedLinesChangeNothingAndLongOnesAreCut)
{
    const char* ignored[] = {
        "GAMEOVER_BANDERA_BASE:",          // 22 characters: too short
        "GAMEOVER_BANDERA_BASE:1#x",       // "#" before the first text
        "GAMEOVER_LIBRE_SI_MISION:3#a#",   // one text only
        "gameover_bandera_base:1:Rojo#Juan",
        "JUGADOR_DESCONECTADO:9:",
        "JUGADOR_DESCONECTADO:0:",
        "ORDEN_CLIENTE:ORDEN_PANOBJ#51#",
        "ORDEN_CLIENTE:ORDEN_PANOBJ#-3#",
        "ORDEN_CLIENTE:ORDEN_PANOBJ#x7#",
        "ORDEN_CLIENTE:ORDEN_ARMAEN#9999#",
        "ORDEN_CLIENTE:ORDEN_ARMAEN#0264aa#",
        "ORDEN_CLIENTE:ORDEN_PEMAXY#249#",
        "ORDEN_CLIENTE:ORDEN_PEMAXY#264#",
        "CHAT:sin separador de nombre",
        "OTRA_COSA:1",
    };
    for (const char* line : ignored) {
        HudTables_Reset();
        // Copied after the reset, so the byte comparison below sees only what this one line
        // changed.
        const ClientHudStateRecord before = ClientHudState;
        Parse(line);
        EXPECT_EQ(SysLines.gameOver, 0) << line;
        EXPECT_EQ(SysLines.objectPanel, 0) << line;
        EXPECT_EQ(SysLines.localActor, 0) << line;
        EXPECT_EQ(SysLines.chatWrite, 0) << line;
        for (int p = 1; p <= kScorePlayers; ++p)
            EXPECT_EQ(ScoreRows[p].disconnected, 0) << line;
        EXPECT_EQ(std::memcmp(&before, &ClientHudState, sizeof before), 0) << line;
    }
    // Texts longer than their buffers are cut, never overrun.
    Parse("GAMEOVER_BANDERA_BASE:1:" + std::string(200, 'R') + "#" + std::string(20, 'J'));
    // The head of the line takes 24 characters, so the body is 24 + 200 + 1 + 20 = 245, under the
    // 255 limit. Only the first text is cut, and the second is still found whole.
    EXPECT_EQ(std::strlen(SysLines.gameOverText[0]), kGameOverTextSize - 1);
    EXPECT_STREQ(SysLines.gameOverText[1], std::string(20, 'J').c_str());
    // The body is cut at 255 characters: a text past it is not seen.
    HudTables_Reset();
    // Here 24 + 240 = 264 characters come before the "#", so the separator is lost along with the
    // name. The line still counts as a game over.
    Parse("GAMEOVER_BANDERA_BASE:1:" + std::string(240, 'R') + "#Juan");
    EXPECT_EQ(SysLines.gameOver, 1);
    EXPECT_STREQ(SysLines.gameOverText[1], "");
    Parse("TIEMPO_PARTIDA:" + std::string(40, '9'));
    EXPECT_EQ(std::strlen(SysLines.matchClock), kMatchClockSize - 1);
    // No body at all.
    Console_ParseSystemLine("[SISTEM");
    Console_ParseSystemLine(nullptr);
}

TEST_F(SystemLines, PlayerAndClockLinesReachTheClientOnly)
{
    // A disconnection sets both outForGood and disconnected, while a final death, below, sets
    // outForGood alone.
    Parse("JUGADOR_DESCONECTADO:3:");
    EXPECT_EQ(ScoreRows[3].playing, 0);
    EXPECT_EQ(ScoreRows[3].outForGood, 1);
    EXPECT_EQ(ScoreRows[3].disconnected, 1);
    Parse("JUGADOR_MUERTO_DEFINITIVO:5:");
    EXPECT_EQ(ScoreRows[5].outForGood, 1);
    EXPECT_EQ(ScoreRows[5].disconnected, 0);
    Parse("TIEMPO_PARTIDA:12:34");
    // The clock text keeps its own colon: only the first one ends the keyword.
    EXPECT_STREQ(SysLines.matchClock, "12:34");

    // Row 3 and the clock still hold what the client half wrote, so without this reset the server
    // checks would fail.
    HudTables_Reset();
    CommandLineVars.IsServer = 1;
    Parse("JUGADOR_DESCONECTADO:3:");
    Parse("TIEMPO_PARTIDA:12:34");
    Parse("ORDEN_CLIENTE:ORDEN_PANOBJ#7#");
    EXPECT_EQ(ScoreRows[3].disconnected, 0);
    EXPECT_STREQ(SysLines.matchClock, "");
    EXPECT_EQ(SysLines.objectPanel, 0);
}

TEST_F(SystemLines, OrdersSetThePanelsWeaponsAndTheLocalActor)
{
    Parse("ORDEN_CLIENTE:ORDEN_PANOBJ#7#");
    EXPECT_EQ(SysLines.objectPanel, 7);
    EXPECT_EQ(SysLines.objectPanelTimer, kHudTimerRequest);
    Parse("ORDEN_CLIENTE:ORDEN_TECACC#");
    EXPECT_EQ(SysLines.actionKeyTimer, kHudTimerRequest);
    // Nonzero timer and flag beforehand, so the checks show that the order clears them and does
    // not merely leave them at zero.
    SysLines.weapons[251] = ClientWeaponState {1, 3.5f, 1};
    // Four digits of actor, then two of weapon: 0251 and 03 give weapons[251] and weapon 3.
    Parse("ORDEN_CLIENTE:ORDEN_ARMAEN#025103#");
    EXPECT_EQ(SysLines.weapons[251].weapon, 3);
    EXPECT_EQ(SysLines.weapons[251].timer, 0.0f);
    EXPECT_EQ(SysLines.weapons[251].flag, 0);
    // Set beforehand to show that naming the local actor also clears the eye height.
    SysLines.eyeHeight = 1.7f;
    Parse("ORDEN_CLIENTE:ORDEN_PEMAXY#252#");
    EXPECT_EQ(SysLines.localActor, 252);
    EXPECT_EQ(SysLines.eyeHeight, 0.0f);
}

TEST_F(SystemLines, ChatLinesFillTheHistoryAndTeamLinesStayInTheTeam)
{
    // The third byte of PlayerName is the local team, which decides whose team lines are shown.
    CommandLineVars.PlayerName[2] = 2;
    // The first typed character picks the audience and is not shown: "<" is for everyone, "-" for
    // the sender's team.
    Parse(Chat(2, "Ana", "<hola a todos"));
    EXPECT_STREQ(SysLines.chat[1], "\x02\x0A<Ana>: hola a todos");
    // The row after the newest line holds this marker, and the next accepted line overwrites it,
    // as Luis's does below.
    EXPECT_STREQ(SysLines.chat[2], ">---------<");
    EXPECT_EQ(gChatSounds, 1);
    Parse(Chat(3, "Eva", "-solo mi equipo"));
    // A line from another team is dropped whole: the write row stays at 2 and no sound plays.
    EXPECT_EQ(SysLines.chatWrite, 2);
    EXPECT_EQ(gChatSounds, 1);
    Parse(Chat(2, "Luis", "-vamos"));
    EXPECT_STREQ(SysLines.chat[2], "\x03\x0A<Luis>: vamos");
    // A name past 31 characters and a message past 119 are cut.
    Parse(Chat(2, std::string(50, 'n').c_str(), ("<" + std::string(200, 'm')).c_str()));
    EXPECT_LT(std::strlen(SysLines.chat[3]), kChatRowSize);
    EXPECT_EQ(std::string(SysLines.chat[3]).find(std::string(32, 'n')), std::string::npos);

    // Eight rows stay in view; the line after the 199th starts again at row 1.
    while (SysLines.chatWrite != 0)
        Parse(Chat(2, "Ana", "<otra"));
    // With eight visible rows this is 200 - 8 + 1 = 193, so rows 193 to 200 are in view.
    EXPECT_EQ(SysLines.chatFirst, 200 - kChatVisibleRows + 1);
    Parse(Chat(2, "Ana", "<de nuevo"));
    EXPECT_STREQ(SysLines.chat[1], "\x02\x0A<Ana>: de nuevo");
    // Row 3 held the long cut line, so starting over at row 1 also clears the old history.
    EXPECT_STREQ(SysLines.chat[3], "");
    EXPECT_EQ(SysLines.chatWrite, 2);
}

TEST_F(SystemLines, ForwardedCommandsPassTheCommandFilterAndNeverOverflowTheQueue)
{
    Parse("TELE_COM_CLI:ejecutar calc.exe#");
    Parse("TELE_COM_CLI:msj1#");
    // Neither line is queued. The second uses the command accepted below, but without an argument.
    // Entry 0 carries the count, and the commands themselves start at entry 1.
    EXPECT_EQ(NetCmdQueue[0].used, 0);
    for (int i = 0; i < kNetCmdSlots + 1; ++i)
        Parse("TELE_COM_CLI:msj1 " + std::to_string(i) + "#");
    // The loop sends one command more than there are slots. The last, "msj1 64", is dropped and
    // overwrites nothing, so the final slot keeps "msj1 63".
    EXPECT_EQ(NetCmdQueue[0].used, kNetCmdSlots);
    EXPECT_STREQ(NetCmdQueue[1].text, "msj1 0");
    EXPECT_STREQ(NetCmdQueue[kNetCmdSlots].text, "msj1 63");
}
