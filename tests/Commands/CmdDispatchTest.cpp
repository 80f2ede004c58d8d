// The dispatcher: the keyword table, splitting a line into its word and
// arguments, substitution, the unavailable-word message and the side rules.
#include "CmdTestSupport.h"
#include "Base/Text.h"
#include "Game/GameImports.h"

#include <string>
#include <vector>

namespace {
using cmdtest::CmdFixture;
using cmdtest::Unavailable;
using Strings = std::vector<std::string>;

// Sends single lines through the dispatcher, with or without the player who caused the event; that
// player matters online, where commands need a recipient.
class Dispatch : public CmdFixture {
protected:
    int Exec(const std::string& line, Element* player = nullptr)
    {
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, player, text.data());
    }
};

TEST(CmdKeywords, TheTableHoldsItsWordsInTheirOrder)
{
    struct Row {
        int number;
        const char* word;
    } rows[] = {{1, "pone"}, {11, "online_fin_partida"}, {29, "tem0"}, {53, "texto_consola"},
                {92, "finj"}, {119, "MOSTRAR_SIMBOLO_OBJETIVO"}, {120, "opci"}, {124, "ani_pos"},
                {125, "energiavolar"}, {128, "CARGAR_NIVEL"}};
    // Row numbers start at 1 while the array starts at 0, hence the subtraction here and below.
    for (const Row& r : rows)
        EXPECT_STREQ(kCmdKeywords[r.number - 1].word, r.word) << r.number;
    // Command words are matched without regard to case, so two words differing only in case would
    // be ambiguous. Comparing each pair once is enough to rule that out.
    for (int a = 0; a < kCmdKeywordCount; ++a)
        for (int b = a + 1; b < kCmdKeywordCount; ++b)
            EXPECT_NE(veStr_ICompare(kCmdKeywords[a].word, kCmdKeywords[b].word), 0) << a + 1 << " " << b + 1;
    // The raw rows take their arguments as written.
    std::vector<int> raw;
    for (int row = 1; row <= kCmdKeywordCount; ++row)
        if (kCmdKeywords[row - 1].flags & CmdRow_Raw)
            raw.push_back(row);
    EXPECT_EQ(raw, (std::vector<int>{38, 39, 40, 41, 42, 92, 120, 121, 122}));
}

TEST_F(Dispatch, WordsFoldAndSplitAtBlanksAndCommas)
{
    Var_Set("A", 0, "uno");
    // Leading blanks and commas are skipped, but just one separator is taken after the word, so a
    // second blank stays in the argument. In "%n%s" the part "%n%" names a variable that was not
    // set and becomes 0, and the "s" is left as plain text.
    struct Case {
        const char* line;
        int result;
        Strings printed;
    } cases[] = {
        {"texto_consola hola", 1, {"hola"}},
        {"TEXTO_CONSOLA,hola", 1, {"hola"}},
        {" ,texto_consola  dos blancos", 1, {" dos blancos"}},
        {"texto_consola %A% y %A%", 1, {"uno y uno"}},
        {"texto_consola %n%s", 1, {"0s"}},
        {"texto_consola", 1, {}},   // no arguments: nothing to print
        {"PONE A=1", 1, {}},        // known; its family has not landed
        {"pone,A=1", 1, {}},
        {"cam0", 1, {}},
        {"abc", 1, {}},             // under four characters: nothing
        {"tem0 31", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each case, so that an expected empty list really means this line printed
        // nothing.
        printed.clear();
        EXPECT_EQ(Exec(c.line), c.result);
        EXPECT_EQ(printed, c.printed);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(Dispatch, AnUnknownWordIsToldToEveryClient)
{
    struct Case {
        int online;
        const char* line;
        int result;
        bool told;
    } cases[] = {
        {0, "xyzw 1", 0, true},
        {0, "online_fin_partida a,b,c", 0, true},   // online only
        {0, "opci dialogo", 1, false},
        {1, "opci dialogo", 1, true},               // offline only
        {1, "CARGAR_NIVEL otro f", 1, true},
        {1, "dame_num_personaje 1 R", 1, false},
        {1, "xyzw 1", 1, true},
    };
    Element player {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sent.clear();
        NetworkRole = c.online ? 1 : 0;
        EXPECT_EQ(Exec(c.line, &player), c.result);
        // Must stop the test on a mismatch, since the first message is read right after it.
        ASSERT_EQ(sent.size(), c.told ? 1u : 0u);
        if (c.told) {
            // Takes the characters before the first blank, "xyzw" from "xyzw 1". Every line in the
            // table needs a blank for this, because a failed find would ask for an impossible
            // length.
            const std::string word(c.line, std::string(c.line).find(' '));
            EXPECT_EQ(sent[0].text, Unavailable(word));
            EXPECT_EQ(sent[0].all, 1);
        }
    }
    sent.clear();
    NetworkRole = 0;
    Game_Imports.shell.english = 1;
    // The word appears in the message exactly as typed: its percent signs are neither substituted
    // nor used as formatting.
    EXPECT_EQ(Exec("%n%s%s x"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "[ERROR] The command '%n%s%s' is not available in the system");
}

TEST_F(Dispatch, LongWordsAndArgumentsAreCut)
{
    printed.clear();
    EXPECT_EQ(Exec("texto_consola " + std::string(400, 'z')), 1);
    ASSERT_EQ(printed.size(), 1u);
    // An argument keeps 255 characters and a command word 31; the message below names the word as
    // cut, not as typed.
    EXPECT_EQ(printed[0], std::string(255, 'z'));
    sent.clear();
    EXPECT_EQ(Exec(std::string(40, 'w') + " x"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, Unavailable(std::string(31, 'w')));
}

TEST_F(Dispatch, TemZeroStopsItsTimerOnly)
{
    for (int row = 1; row <= kCmdTimerRows; ++row)
        CmdDispatch.timers[row].active = 1;
    // Numbers 31 and 0 also return 1 but must leave the timers alone, so row 5 is the only one
    // stopped at the end.
    EXPECT_EQ(Exec("tem0 5"), 1);
    EXPECT_EQ(Exec("tem0 31"), 1);
    EXPECT_EQ(Exec("tem0 0"), 1);
    for (int row = 1; row <= kCmdTimerRows; ++row)
        EXPECT_EQ(CmdDispatch.timers[row].active, row == 5 ? 0 : 1) << row;
}

TEST_F(Dispatch, OnlineARunWithNoRecipientsIgnoresEveryCommand)
{
    Element player {};
    NetworkRole = 1;
    // During a run the recipients are already decided, so the player passed in is not added and
    // the empty list means nobody. Even the unknown word goes unreported then.
    CmdFiles.running = 1;
    EXPECT_EQ(Exec("texto_consola nada", &player), 1);
    EXPECT_EQ(Exec("xyzw", &player), 1);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(sent.empty());
    // Outside a run the event player becomes the recipient.
    CmdFiles.running = 0;
    EXPECT_EQ(Exec("texto_consola algo", &player), 1);
    EXPECT_EQ(printed, Strings{"algo"});
    EXPECT_EQ(CmdDispatch.recipients[0], &player);
}

} // namespace
