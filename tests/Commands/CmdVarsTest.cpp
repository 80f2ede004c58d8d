// Script variables: the table, the score texts, the level-start reset,
// conditions, substitution and the event variables.
#include "CmdTestSupport.h"
#include "Base/Text.h"
#include "Commands/CmdLinks.h"
#include "Game/Element.h"
#include "Game/GameImports.h"
#include "Game/PlayerControl.h"
#include "ShellApi/HudTables.h"

#include <climits>
#include <cstring>
#include <string>

namespace {
using cmdtest::CmdFixture;

// Adds nothing to the base, whose SetUp empties CmdVars and sets NetworkRole to 0; a test that
// needs the server's behaviour sets the role to 1 itself.
class CmdVarsTest : public CmdFixture {};

// Reads one variable as a string. Var_Get takes the index before the name, the reverse of Var_Set,
// and fills a buffer of kVarTextSize.
std::string Get(const char* name, int index = 0)
{
    char out[kVarTextSize];
    Var_Get(out, index, name);
    return out;
}

TEST_F(CmdVarsTest, ValuesAreCutNamesFoldAndAFullTableDropsNewNames)
{
    const std::string seventy(70, 'v');
    Var_Set("largo", 0, seventy.c_str());
    EXPECT_EQ(Get("LARGO"), seventy.substr(0, 63));
    EXPECT_EQ(Get("nunca"), "0");
    EXPECT_EQ(Get(""), "0");
    // Names past 63 characters are cut alike on both sides.
    const std::string longName(80, 'n');
    // Setting and reading must cut the 80 characters at the same place, or the value could not be
    // found again.
    Var_Set(longName.c_str(), 0, "7");
    EXPECT_EQ(Get(longName.c_str()), "7");

    // Starts from the current count because the two names set above already take up entries.
    for (int i = CmdVars.table.count; i < kVarSlots; ++i)
        Var_Set(("v" + std::to_string(i)).c_str(), 0, "1");
    EXPECT_EQ(CmdVars.table.count, kVarSlots);
    // A full table drops a new name without any sign except that it reads "0" afterwards; names
    // already in it can still be changed, as "largo" shows.
    Var_Set("la201", 0, "5");
    EXPECT_EQ(Get("la201"), "0");
    Var_Set("largo", 0, "otra");
    EXPECT_EQ(Get("largo"), "otra");
}

TEST_F(CmdVarsTest, TheScoreKeepsItsSixDigitTextsAndTheBestScore)
{
    Var_Set("puntuacion", 0, "120");
    EXPECT_STREQ(CmdVars.scoreText, "000120");
    EXPECT_STREQ(CmdVars.bestScoreText, "000120");
    // 90 is below the best of 120, so only the current score's text follows it down.
    Var_Set("Puntuacion", 0, "90");
    EXPECT_STREQ(CmdVars.scoreText, "000090");
    EXPECT_STREQ(CmdVars.bestScoreText, "000120");
    Var_Set("PUNTUACION", 0, "120");
    EXPECT_STREQ(CmdVars.bestScoreText, "000120");
    // Money is written in two places, the script's own text and the one the HUD shows, and they
    // must agree.
    Var_Set("DINERO", 0, "42");
    EXPECT_STREQ(CmdVars.moneyText, "000042");
    EXPECT_STREQ(ClientHudState.money, "000042");
    // Other players' scores leave the local texts alone.
    Var_Set("PUNTUACION", 3, "999");
    EXPECT_STREQ(CmdVars.scoreText, "000120");
}

TEST_F(CmdVarsTest, OnlineTheServerKeepsScoreAndMoneyPerPlayer)
{
    NetworkRole = 1;
    Var_Set("PUNTUACION", 4, "15");
    // 99 lies outside the player records: the set is dropped and the read gives "0" instead of
    // reaching past them.
    Var_Set("DINERO", 99, "15");
    EXPECT_EQ(Get("PUNTUACION", 4), "15");
    EXPECT_EQ(Get("DINERO", 99), "0");
    // On the server these two names live in the players' records and use up no entry of the table.
    EXPECT_EQ(CmdVars.table.count, 0);
}

// An online player's typed answer waits in its own text of the player's
// record, which a level start empties: never in its score or money.
TEST_F(CmdVarsTest, OnlineAnAnswerWaitsBesideTheScoreAndMoneyNotInThem)
{
    // The base TearDown restores only the shell links, so the player links filled in here have to
    // be put back by the test itself.
    const auto keep = Game_Imports.player;
    Commands_FillImports(&Game_Imports);
    NetworkRole = 1;
    Var_ResetForLevel(640, 480);
    // Returns the record's own text, not a copy: what is later written through this pointer is the
    // stored answer.
    char* answer = Game_Imports.player.StoredAnswer(3);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");  // nothing typed yet: no prompt is answered
    Var_Set("DINERO", 3, "250");
    Var_Set("PUNTUACION", 3, "40");
    EXPECT_STREQ(answer, "");
    veStr_Copy(answer, kVarTextSize, "si");
    EXPECT_EQ(Get("DINERO", 3), "250");
    EXPECT_EQ(Get("PUNTUACION", 3), "40");
    Game_Imports.player = keep;
}

TEST_F(CmdVarsTest, ALevelStartResetsValuesAndSetsScreenAndCommandLinePairs)
{
    Var_Set("A", 0, "5");
    Var_Set("PUNTUACION", 0, "30");
    // The same name twice shows that the pairs are applied in order and the last one wins.
    veStr_Copy(CmdVars.predefined[0].name, kVarTextSize, "LLAVE");
    veStr_Copy(CmdVars.predefined[0].value, kVarTextSize, "1");
    veStr_Copy(CmdVars.predefined[1].name, kVarTextSize, "LLAVE");
    veStr_Copy(CmdVars.predefined[1].value, kVarTextSize, "2");
    Var_ResetForLevel(640, 480);
    EXPECT_EQ(Get("A"), "0");
    EXPECT_EQ(Get("PUNTUACION"), "0");
    EXPECT_EQ(Get("ANCHO_RESOLUCION"), "640");
    EXPECT_EQ(Get("ALTO_RESOLUCION"), "480");
    EXPECT_EQ(Get("LLAVE"), "2");

    // A level change keeps the score; a carried score replaces it once.
    Var_Set("PUNTUACION", 0, "30");
    CmdVars.levelChangeMark = 1;
    Var_ResetForLevel(640, 480);
    EXPECT_EQ(Get("PUNTUACION"), "30");
    // The carried score wins over the kept 30. Once used, its text goes back to "NOHAY", the mark
    // for none, so that a later level start does not apply it again.
    veStr_Copy(CmdVars.carriedScore, kVarTextSize, "77");
    Var_ResetForLevel(640, 480);
    EXPECT_EQ(Get("PUNTUACION"), "77");
    EXPECT_STREQ(CmdVars.carriedScore, "NOHAY");
}

TEST_F(CmdVarsTest, Conditions)
{
    // With A at 7, reading "A<=3" as less-or-equal would be false; it is true only if the name is
    // taken to be "A<".
    Var_Set("A<", 0, "3");
    Var_Set("A", 0, "7");
    Var_Set("VIDAS_JUGADOR", 0, "3");
    Var_Set("NOMBRE", 0, "Llave");
    Var_Set("OTRA", 0, "7");
    // Two entries hold object 5, so "05_llave.act" counts 2: the leading number picks the object.
    // Entries with 0 are empty and not counted, which makes "00_nada.act=0" true.
    InventoryRows[0][2].object = 5;
    InventoryRows[0][7].object = 5;
    // "=" and "!" compare texts, case included, while "<" and ">" compare numbers. Parts joined by
    // COND must all hold; an empty part holds, but one with no operator fails.
    struct Case {
        const char* text;
        int result;
    } cases[] = {
        {"", 1},
        {"A=7", 1},
        {"A=07", 0},                // texts, not numbers
        {"A<=3", 1},                // split at the "=": the name is "A<"
        {"A!5", 1},
        {"A!7", 0},
        {"VIDAS_JUGADOR>2", 1},
        {"VIDAS_JUGADOR<2", 0},
        {"VIDAS_JUGADOR>3", 0},     // strictly greater: equal is not more
        {"VIDAS_JUGADOR<3", 0},     // strictly less
        {"VIDAS_JUGADOR<4", 1},
        {"NOMBRE=llave", 0},
        {"A=%OTRA%", 1},
        {"sin_operador", 0},
        {"05_llave.act=2", 1},
        {"00_nada.act=0", 1},
        {"A=7 COND VIDAS_JUGADOR=3", 1},
        {"A=7 COND VIDAS_JUGADOR=4", 0},
        {" COND A=7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Cmd_EvalConditions(c.text), c.result);
    }
    // The inventory is a global the fixture does not reset, so the test clears its own entries.
    InventoryRows[0][2].object = InventoryRows[0][7].object = 0;
}

TEST_F(CmdVarsTest, AScriptSetCharacterNumberStaysWithinThePlayerRecords)
{
    NetworkRole = 1;
    Var_Set("EVENTO_JUGADOR_SRV_ONLINE", 0, "0");
    Var_Set("EVENTO_NUM_PERSONAJE_ONLINE", 0, "5000");
    // Stored at index 0, which is where a character number as far out as 5000 has to end up.
    Var_Set("PUNTUACION", 0, "8");
    EXPECT_EQ(Cmd_EvalConditions("PUNTUACION=8"), 1);
    // A number within the records is used as given, so the condition now reads the 9 of character
    // 3 and not the 8 of index 0.
    Var_Set("EVENTO_NUM_PERSONAJE_ONLINE", 0, "3");
    Var_Set("PUNTUACION", 3, "9");
    EXPECT_EQ(Cmd_EvalConditions("PUNTUACION=9"), 1);
}

TEST_F(CmdVarsTest, Substitution)
{
    Var_Set("UNO", 0, "1");
    Var_Set("DOS", 0, "2");
    Var_Set("BUCLE", 0, "x%BUCLE%");
    Var_Set("LARGA", 0, std::string(63, 'l').c_str());
    // Percent signs pair up from the left, and one without a partner stays as text. "%%" is an
    // empty name and reads "0". In "%n%s" the pair encloses n, which is unset, so the s is left
    // over: the text is never used as a printf format.
    struct Case {
        const char* text;
        std::string out;
    } cases[] = {
        {"%UNO%%DOS%", "12"},
        {"al final %", "al final %"},
        {"%%", "0"},
        {"a %NADA% b", "a 0 b"},
        {"%UNO% y %", "1 y %"},
        {"%n%s", "0s"},
    };
    char out[kCmdTextSize];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Cmd_SubstituteVariables(c.text, 0, out);
        EXPECT_EQ(out, c.out);
    }
    // A value that names itself ends, within the line's size.
    Cmd_SubstituteVariables("%BUCLE%", 0, out);
    // A value put in is searched again: %BUCLE% becomes x%BUCLE%, then xx%BUCLE%, and so on. Only
    // a limit can end it.
    EXPECT_EQ(std::string(out).substr(0, 3), "xxx");
    EXPECT_LE(std::strlen(out), 255u);
    Cmd_SubstituteVariables("%LARGA%%LARGA%%LARGA%%LARGA%%LARGA%", 0, out);
    // Five times 63 is 315 characters, cut to the 255 that a line holds.
    EXPECT_EQ(std::strlen(out), 255u);

    // Replaces the first pair only and returns 1; without a pair it copies the text unchanged and
    // returns -1, which lets a caller repeat it until nothing is left.
    EXPECT_EQ(Cmd_SubstituteOne("sin pares", out, 0), -1);
    EXPECT_STREQ(out, "sin pares");
    EXPECT_EQ(Cmd_SubstituteOne("%UNO%%DOS%", out, 0), 1);
    EXPECT_STREQ(out, "1%DOS%");
}

TEST_F(CmdVarsTest, LeadingIntegersSaturate)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is not
    // a digit; with no digits at all the result is 0.
    EXPECT_EQ(Cmd_ReadInt("  -12abc"), -12);
    EXPECT_EQ(Cmd_ReadInt("+7"), 7);
    EXPECT_EQ(Cmd_ReadInt("abc"), 0);
    EXPECT_EQ(Cmd_ReadInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(Cmd_ReadInt("-99999999999999999999"), INT_MIN);
}

TEST_F(CmdVarsTest, StringHelpers)
{
    char out[8];
    // Here the start counts from 0 and the end is left out, so 1 to 3 gives "bc". The
    // copiar_sub_cadena command differs: it counts from 1 and includes both ends.
    Cmd_CopyRange("abcdef", out, sizeof out, 1, 3);
    EXPECT_STREQ(out, "bc");
    Cmd_CopyRange("abcdef", out, sizeof out, 4, 100);
    EXPECT_STREQ(out, "ef");
    Cmd_CopyRange("abcdef", out, sizeof out, 9, 12);
    EXPECT_STREQ(out, "");
    // Eight bytes hold seven characters and the terminator, so the copy stops at "g".
    Cmd_CopyRange("abcdefghijkl", out, sizeof out, 0, 12);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(Cmd_FindPos("abcabc", "ca"), 2);
    // Not found is 0xFFFF, not -1; a caller testing for a negative number would miss it.
    EXPECT_EQ(Cmd_FindPos("abc", "z"), 0xFFFF);
}

TEST_F(CmdVarsTest, EventVariablesDescribeThePlayerAndTheTime)
{
    Element player {};
    player.clientSlot = 0;
    // Coordinates are rounded to whole numbers as text: 12.5 gives "12", 3.6 gives "4", and -0.4
    // keeps its sign as "-0".
    player.position = veVec3{12.5f, -0.4f, 3.6f};
    player.health = 80;
    // Items count from 0 but the variables' weapons from 1, so entry 1 is ARMA_2.
    player.hasItem[1] = 1;
    player.itemAmount[1] = 25;
    player.itemAmount[ItemEntry_Lives] = 3;
    time = 41.6f;
    CmdFile_SetEventVariables(&api, &player, nullptr);
    EXPECT_EQ(Get("POSICION_X_JUGADOR"), "12");
    EXPECT_EQ(Get("POSICION_Y_JUGADOR"), "-0");
    // "=" compares texts, so a script testing for 0 does not match "-0".
    EXPECT_EQ(Cmd_EvalConditions("POSICION_Y_JUGADOR=0"), 0);
    EXPECT_EQ(Get("POSICION_Z_JUGADOR"), "4");
    EXPECT_EQ(Get("SALUD_JUGADOR"), "80");
    EXPECT_EQ(Get("TIENE_ARMA_2_JUGADOR"), "1");
    EXPECT_EQ(Get("TIENE_ARMA_3_JUGADOR"), "0");
    EXPECT_EQ(Get("NIVEL_ARMA_2_JUGADOR"), "25");
    EXPECT_EQ(Get("VIDAS_JUGADOR"), "3");
    EXPECT_EQ(Get("TIEMPO_SISTEMA"), "42");
    EXPECT_EQ(Get("EVENTO_NOM_BOT"), "0");

    Element bot {};
    bot.clientSlot = -1;
    veStr_Copy(bot.className, sizeof bot.className, "Bot_Actor");
    veStr_Copy(bot.playerName, sizeof bot.playerName, "Guardia");
    // Both the api and the player may be null: the time then reads "0", and the bot's variables
    // are still set.
    CmdFile_SetEventVariables(nullptr, nullptr, &bot);
    EXPECT_EQ(Get("EVENTO_NOM_BOT"), "Guardia");
    // Without a name of its own the bot is called by its class name.
    bot.playerName[0] = '\0';
    CmdFile_SetEventVariables(nullptr, nullptr, &bot);
    EXPECT_EQ(Get("EVENTO_NOM_BOT"), "Bot_Actor");
    EXPECT_EQ(Get("TIEMPO_SISTEMA"), "0");
}

TEST_F(CmdVarsTest, OnlineEventVariablesReadThePlayerNumberFromTheStatusBits)
{
    NetworkRole = 1;
    Element player {};
    player.clientSlot = 2;
    player.actorIndex = 252;                       // character 4
    player.onlineCharacter = 4;
    // The player number is stored as it is from bit 7 on, but the team from bit 13 counts from 0,
    // so the 2 stored here is reported as 3.
    player.statusBits = (5 << 7) | (2 << 13);      // player 5, team 3
    veStr_Copy(player.playerName, sizeof player.playerName, "Ana");
    CmdFile_SetEventVariables(&api, &player, nullptr);
    EXPECT_EQ(Get("EVENTO_JUGADOR_SRV_ONLINE"), "0");
    EXPECT_EQ(Get("EVENTO_NUM_PERSONAJE_ONLINE"), "4");
    EXPECT_EQ(Get("EVENTO_NUM_JUGADOR_ONLINE"), "5");
    EXPECT_EQ(Get("EVENTO_NUM_EQUIPO_ONLINE"), "3");
    EXPECT_EQ(Get("EVENTO_NOM_PERSONAJE_ONLINE"), "Ana");
    EXPECT_EQ(Get("EVENTOSEC_NUM_JUGADOR_ONLINE"), "0");
    // With no second player its number reads "0", while its position is set to an empty text.
    EXPECT_EQ(Get("EVENTOSEC_POSICION_X_JUGADOR"), "");
}

TEST_F(CmdVarsTest, OnlineTheEventPlayersTeamIsNamedInTheInterfaceLanguage)
{
    NetworkRole = 1;
    Commands_ResetForLevel(640, 480);
    // Fills in the team names in the language chosen at this moment, so it must run before the
    // first name is read.
    Commands_FirstLoadDefaults();
    Element player {};
    player.clientSlot = 2;
    player.actorIndex = 252;
    player.statusBits = 2 << 13;                   // team 3
    CmdFile_SetEventVariables(&api, &player, nullptr);
    EXPECT_EQ(Get("EVENTO_NUM_EQUIPO_ONLINE"), "3");
    EXPECT_EQ(Get("EVENTO_NOM_EQUIPO_ONLINE"), "Azul claro");
    player.statusBits = 7 << 13;                   // team 8
    // The switch alone renames nothing; the names change when the defaults are loaded again on the
    // next line.
    Game_Imports.shell.english = 1;
    Commands_FirstLoadDefaults();
    CmdFile_SetEventVariables(&api, &player, nullptr);
    EXPECT_EQ(Get("EVENTO_NOM_EQUIPO_ONLINE"), "Black");
    // A later level keeps the names its predecessor left.
    veStr_Copy(CmdVars.teamNames[8], kVarTextSize, "Piratas");
    Commands_ResetForLevel(640, 480);
    CmdFile_SetEventVariables(&api, &player, nullptr);
    EXPECT_EQ(Get("EVENTO_NOM_EQUIPO_ONLINE"), "Piratas");
}

} // namespace
