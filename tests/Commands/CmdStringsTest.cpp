// The variable and string commands: setting, copying, arithmetic, appending,
// random draws, searching and cutting, offline and per recipient on an
// online server.
#include "VarCmdSupport.h"

#include "Commands/CmdStrings.h"
#include "Game/Element.h"

#include <set>

namespace {

using varcmd::VarCmdFixture;
using Strings = std::vector<std::string>;

// Adds nothing to its base; the separate name keeps these offline cases apart from the online ones
// below, whose SetUp also goes online and fills the recipients.
class StringCommands : public VarCmdFixture {};

TEST_F(StringCommands, LinesSetAndComputeVariables)
{
    // The lines run in order on an empty table, then the variable called name must read value.
    struct Case {
        Strings lines;
        const char* name;
        std::string value;
    };
    // Longer than the 63 characters a variable keeps, so a stored copy comes back shortened.
    const std::string seventy(70, 'x');
    // Text that is no number counts as 0, so "abc" minus 3 gives -3, and dividing by 0 gives 0 as
    // well. -2147483648 / -1 would be 2147483648, one too many, and stops at 2147483647. An append
    // is cut like a plain set: 60 letters plus "bcdef" make 65, so "ef" is lost.
    const std::vector<Case> cases = {
        {{"pone X=5", "ope/ X 0"}, "X", "0"},
        {{"pone X=10", "ope- X 3"}, "X", "7"},
        {{"pone X=abc", "ope- X 3"}, "X", "-3"},
        {{"pone X=-7", "ope/ X 2"}, "X", "-3"},                       // toward zero
        {{"pone X=6", "ope* X 7", "ope+ X,-2"}, "X", "40"},
        {{"pone X=2147483647", "ope+ X 1"}, "X", "2147483647"},       // kept within 32 bits
        {{"pone X=-2147483647", "ope* X 2"}, "X", "-2147483648"},
        {{"pone X=-2147483648", "ope/ X -1"}, "X", "2147483647"},
        {{"pone X=4", "ope+ X"}, "X", "4"},                           // no N: nothing
        {{"pone X=4", "pone X="}, "X", "4"},
        {{"pone X=4", "pone =5", "pone X"}, "X", "4"},
        {{"pone X=a=b"}, "X", "a=b"},
        {{"pone X=" + seventy}, "X", std::string(63, 'x')},
        {{"pone B=hola", "poni A=B"}, "A", "hola"},
        {{"pone A=1", "poni A=NADA"}, "A", "0"},
        {{"pone B=7", "pone A=%B%%B%"}, "A", "77"},
        {{"pone S=abc", "opec S def"}, "S", "abcdef"},
        {{"pone S=abc", "opec S  de f"}, "S", "abc de f"},           // the text keeps its blanks
        {{"pone S=abc", "opec S"}, "S", "abc"},
        {{"pone S=" + std::string(60, 'a'), "opec S bcdef"}, "S", std::string(60, 'a') + "bcd"},
        {{"pona X=1"}, "X", "1"},
        {{"pona X=0"}, "X", "0"},
        {{"pona X=-4"}, "X", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        // Most cases reuse X, S or A; without a new table a command that did nothing could pass on
        // the value of the case before.
        CmdVars = CmdVarsGlobals{};
        for (const std::string& line : c.lines)
            EXPECT_EQ(Exec(line), 1);
        EXPECT_EQ(Var(c.name), c.value);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(StringCommands, RandomDrawsCoverOneToN)
{
    // One set checks both limits and coverage: a 0 or a 7 would add a member, and a number never
    // drawn would be missing. With even draws, missing one of six in 400 tries has a chance of
    // about (5/6)^400, practically nil.
    std::set<std::string> seen;
    for (int i = 0; i < 400; ++i) {
        Exec("pona D=6");
        seen.insert(Var("D"));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Seven digits: the product of N and the draw needs more than 32 bits.
    for (int i = 0; i < 50; ++i) {
        Exec("pona D=9999999");
        const int drawn = std::stoi(Var("D"));
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 9999999);
    }
    Exec("pona D=123456789");          // N is cut to its first seven characters
    EXPECT_LE(std::stoi(Var("D")), 1234567);
}

TEST_F(StringCommands, SearchesFindTheNthOverlappingOccurrence)
{
    struct Case {
        const char* line;
        std::string position;
    };
    // Positions count from 1 and matches may overlap: in "aaa b" the text "aa" starts at 1 and
    // again at 2, while a third match does not exist and gives "0".
    const Case cases[] = {
        {"buscar_cadena V 2 aa", "2"},
        {"buscar_cadena V 1 aa", "1"},
        {"buscar_cadena V 0 aa", "1"},          // below 1 counts as 1
        {"buscar_cadena V 3 aa", "0"},
        {"buscar_cadena V 1 b,x", "5"},         // the text ends at a comma
        {"buscar_cadena V,1,a b", "3"},
        {"buscar_cadena V 1 A", "0"},           // case counts
        {"buscar_cadena NADA 1 0", "1"},        // a variable never set reads "0"
    };
    Var_Set("V", 0, "aaa b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The marker tells a search that found nothing, which writes "0", from a command that
        // wrote nothing at all.
        Var_Set(kFoundPositionVar, 0, "sin");
        Exec(c.line);
        EXPECT_EQ(Var(kFoundPositionVar), c.position);
    }
    Var_Set(kFoundPositionVar, 0, "sin");
    Exec("buscar_cadena V 1");
    Exec("buscar_cadena V 1 ,");
    EXPECT_EQ(Var(kFoundPositionVar), "sin") << "no text: nothing";
}

TEST_F(StringCommands, CopiesCutTheSourceBetweenTwoPositions)
{
    struct Case {
        const char* line;
        std::string target;
    };
    // Both positions count from 1 and are included, so 4 4 copies just "d". A start below 1
    // becomes 1 and an end past the text becomes its length: 6 99 copies 6 to 10. A start past the
    // text, an end before the start or a missing end leaves the target as it was.
    const Case cases[] = {
        {"copiar_sub_cadena V T 6 99", "fghij"},
        {"copiar_sub_cadena V T 0 3", "abc"},
        {"copiar_sub_cadena V T -5 1", "a"},
        {"copiar_sub_cadena V T 10 10", "j"},
        {"copiar_sub_cadena V T 4 4", "d"},
        {"copiar_sub_cadena V T 11 12", "sin"},   // past the end
        {"copiar_sub_cadena V T 3 0", "sin"},
        {"copiar_sub_cadena V T 5 4", "sin"},
        {"copiar_sub_cadena V T 5", "sin"},
        {"copiar_sub_cadena NADA T 1 5", "0"},
    };
    Var_Set("V", 0, "abcdefghij");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Var_Set("T", 0, "sin");
        Exec(c.line);
        EXPECT_EQ(Var("T"), c.target);
    }
}

class OnlineStringCommands : public VarCmdFixture {
protected:
    // Players 1 to 3 go into recipients 0 to 2; player 0, the host, is left out so that the tests
    // can see it stay untouched.
    void SetUp() override
    {
        VarCmdFixture::SetUp();
        GoOnline();
        // The three remote players, as a TODOS EXJ1 selection leaves them.
        for (int s = 1; s < 4; ++s)
            CmdDispatch.recipients[s - 1] = &players[s];
    }
    // Online values are indexed by the player's onlineCharacter, which differs from its place in
    // players.
    std::string Score(int player) const { return Var("PUNTUACION", players[player].onlineCharacter); }
    std::string Money(int player) const { return Var("DINERO", players[player].onlineCharacter); }
};

TEST_F(OnlineStringCommands, ScoreAndMoneyAreSetForEachRecipientAndSentToItsClient)
{
    // One line reaches all three recipients, whichever player is passed as the one who set it off.
    EXPECT_EQ(Exec("pone PUNTUACION=100", &players[1]), 1);
    for (int p = 1; p < 4; ++p) {
        EXPECT_EQ(Score(p), "100") << p;
        EXPECT_EQ(SentTo(p), Strings{Forwarded("PONE PUNTUACION=100")}) << p;
    }
    EXPECT_NE(Score(0), "100") << "the host is no recipient";

    // Each recipient's own values, read through its own index.
    sent.clear();
    // 5, 3 and 7 are the characters of players 1, 2 and 3. Being out of order, they expose a
    // command that reads by player number.
    Var_Set("DINERO", 5, "20");
    Var_Set("DINERO", 3, "30");
    Var_Set("DINERO", 7, "40");
    // %DINERO% has to be replaced anew for each recipient: 100 + 20, 100 + 30 and 100 + 40.
    // Clients receive the finished sum as a PONE, not the arithmetic.
    Exec("ope+ PUNTUACION %DINERO%", &players[1]);
    EXPECT_EQ(Score(1), "120");
    EXPECT_EQ(Score(2), "130");
    EXPECT_EQ(Score(3), "140");
    EXPECT_EQ(SentTo(3), Strings{Forwarded("PONE PUNTUACION=140")});
    Exec("poni dinero=PUNTUACION", &players[1]);
    EXPECT_EQ(Money(2), "130");
    EXPECT_EQ(SentTo(2).back(), Forwarded("PONE dinero=130"));
}

TEST_F(OnlineStringCommands, OtherNamesAreSetOnceWithTheFirstRecipient)
{
    EXPECT_EQ(Exec("pone NIVEL=2", &players[1]), 1);
    EXPECT_EQ(Var("NIVEL"), "2");
    // Run once per recipient this would reach 2 + 3 * 3 = 11; 5 proves a single run.
    Exec("ope+ NIVEL 3", &players[1]);
    EXPECT_EQ(Var("NIVEL"), "5");
    EXPECT_TRUE(sent.empty());
}

TEST_F(OnlineStringCommands, AForwardedLineRunsAsTheServerSentIt)
{
    NetworkRole = 2;
    CurrentServer = nullptr;
    CmdDispatch = CmdDispatchGlobals{};
    // Gives A a value, so that a second substitution on the receiving side would store "otro"
    // instead of the literal %A%.
    Var_Set("A", 0, "otro");
    char line[] = "PONE DINERO=%A%";
    EXPECT_EQ(Cmd_ExecuteQueued(&api, &players[1], line), 1);
    EXPECT_EQ(Var("DINERO"), "%A%");
    EXPECT_TRUE(sent.empty());
}

TEST_F(OnlineStringCommands, APlayerNumberDrawTakesOnlyUsedRows)
{
    // A row's number is its index plus one: with rows 0 and 3 idle only 2 and 3 may come out,
    // though N allows up to 8.
    server->slots[0].active = 0;
    server->slots[3].active = 0;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Exec("pona NUMJUG=8", &players[1]);
        seen.insert(Var("numjug"));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"2", "3"}));
    // With nobody in the game the draws end and numjug keeps its value.
    for (ClientSlot& slot : server->slots)
        slot.active = 0;
    Var_Set("numjug", 0, "sin");
    Exec("pona numjug=8", &players[1]);
    EXPECT_EQ(Var("numjug"), "sin");
}

} // namespace
