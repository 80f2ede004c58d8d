// Running command files: names and missing files, the split into lines,
// IF COND / ELSE / ENDIF blocks, the stops, action lines and the critical
// errors of broken files.
#include "CmdTestSupport.h"
#include "ShellApi/FileScramble.h"
#include "Game/GameImports.h"

#include <string>
#include <vector>

namespace {
using cmdtest::CmdFixture;
using Strings = std::vector<std::string>;

class CmdFile : public CmdFixture {};

// A null or empty name counts as success, not as a missing file. Offline, a missing name would
// answer 0 and send a text, so the 1 and the empty list show that the client stopped before
// looking for the file.
TEST_F(CmdFile, NothingToRunAnswersOneWithoutOpeningAnything)
{
    EXPECT_EQ(CmdFile_Run(nullptr, &api, nullptr, nullptr), 1);
    EXPECT_EQ(Run(""), 1);
    // An online client never runs files, not even missing ones.
    Game_Imports.shell.online = 1;
    NetworkRole = 2;
    EXPECT_EQ(Run("nohay"), 1);
    EXPECT_TRUE(sent.empty());
}

// The extension follows the enciphered setting. A name that already ends in .ini, in any case, is
// kept as it is, but .enc is added even to a name ending in .Enc. The folder prefix takes 9
// characters, so 54 more just fill the 63 allowed; the long name here has 51 + 4 = 55.
TEST_F(CmdFile, AMissingFileTellsClientSlotZeroAndAnswersZero)
{
    struct Case {
        const char* name;
        int enciphered;
        int english;
        const char* text;
    } cases[] = {
        {"x", 0, 0, "[ERROR] No existe el fichero de comandos: comandos\\x.ini"},
        {"x.INI", 0, 0, "[ERROR] No existe el fichero de comandos: comandos\\x.INI"},
        {"x", 1, 0, "[ERROR] No existe el fichero de comandos: comandos\\x.enc"},
        {"x.Enc", 1, 0, "[ERROR] No existe el fichero de comandos: comandos\\x.Enc.enc"},
        {"x", 0, 1, "[ERROR] Commands file doesn't exist: comandos\\x.ini"},
        // Past 54 characters with the extension the path would not fit 63.
        {"n23456789012345678901234567890123456789012345678901", 0, 0,
         "[ERROR] No existe el fichero de comandos: comandos\\n23456789012345678901234567890123456789012345678901.ini"},
        // A name that leaves the folder is missing, even when its file is there.
        {"..\\fuera", 0, 0, "[ERROR] No existe el fichero de comandos: comandos\\..\\fuera.ini"},
        {"\\fuera", 0, 0, "[ERROR] No existe el fichero de comandos: comandos\\\\fuera.ini"},
    };
    // This file really exists beside the command folder, so the message for "..\fuera" comes from
    // the check of the name and not from a failed open.
    std::ofstream(dir + "/fuera.ini", std::ios::binary) << "texto_consola no\r\n";
    WriteFile(std::string(51, 'n') + ".ini", "texto_consola no\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        GameLevelSettings.encipheredFiles = c.enciphered;
        Game_Imports.shell.english = c.english;
        EXPECT_EQ(Run(c.name), 0);
        // Exactly one text is expected, and sent[0] is read right after.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].slot, 0);
        EXPECT_EQ(sent[0].all, 0);
        EXPECT_EQ(sent[0].text, c.text);
    }
    EXPECT_TRUE(printed.empty());
}

TEST_F(CmdFile, ALongestNameStillRuns)
{
    // 50 characters plus ".ini" make 54, the longest that fits: one more is refused in the test
    // above.
    const std::string name(50, 'a');
    WriteFile(name + ".ini", "texto_consola corre\r\n");
    EXPECT_EQ(Run(name), 1);
    EXPECT_EQ(printed, Strings{"corre"});
}

// The first IF decides the answer of the whole run: 1 when its condition holds, 0 when the ELSE
// branch runs. The line after ENDIF belongs to neither branch and runs both times.
TEST_F(CmdFile, TheBranchOfAnIfRunsAndItsValueIsTheResult)
{
    WriteFile("llave.ini", Lines({"IF COND LLAVE=1", "texto_consola A=1", "ELSE", "texto_consola A=2", "ENDIF",
                                  "texto_consola siempre"}));
    Var_Set("LLAVE", 0, "1");
    EXPECT_EQ(Run("llave"), 1);
    EXPECT_EQ(printed, (Strings{"A=1", "siempre"}));
    printed.clear();
    Var_Set("LLAVE", 0, "0");
    EXPECT_EQ(Run("llave"), 0);
    EXPECT_EQ(printed, (Strings{"A=2", "siempre"}));
}

// No variable is set here, and an unset one compares as 0, so A=0 is true and A=1 is false. The
// result starts at 1, and the first IF and ACTIVAR_EVENTO each overwrite it, the later one
// winning; a second IF leaves it alone. An ELSE met while lines are running jumps to the next
// ENDIF, which is why a stray one hides "dos". "fin" is matched by case, ACCI and ACTIVAR_EVENTO
// are not.
TEST_F(CmdFile, BlocksNestStopsAndEventResults)
{
    struct Case {
        const char* what;
        Strings lines;
        int result;
        Strings printed;
    } cases[] = {
        {"a false outer IF skips a whole inner block",
         {"IF COND A=1", "IF COND B=0", "texto_consola b", "ELSE", "texto_consola nob", "ENDIF", "texto_consola a",
          "ELSE", "texto_consola fuera", "ENDIF"},
         0,
         {"fuera"}},
        {"a true IF without an ENDIF runs on", {"IF COND A=0", "texto_consola dentro"}, 1, {"dentro"}},
        {"IF COND with nothing after it is true", {"IF COND", "texto_consola si", "ENDIF"}, 1, {"si"}},
        {"ACCI EXIT stops", {"texto_consola uno", "ACCI EXIT", "texto_consola dos"}, 1, {"uno"}},
        {"a line fin ends the file", {"texto_consola uno", "fin", "texto_consola dos"}, 1, {"uno"}},
        {"FIN is no end", {"texto_consola uno", "FIN", "texto_consola dos"}, 1, {"uno", "dos"}},
        {"the first IF sets the result over an earlier ACTIVAR_EVENTO",
         {"ACCI ACTIVAR_EVENTO no", "IF COND A=0", "ENDIF"}, 1, {}},
        {"ACTIVAR_EVENTO after the IF sets it", {"IF COND A=0", "ENDIF", "acci activar_evento NO"}, 0, {}},
        {"a second IF leaves the result", {"IF COND A=0", "ENDIF", "IF COND A=5", "ENDIF"}, 1, {}},
        {"a stray ELSE jumps past the next ENDIF",
         {"texto_consola uno", "ELSE", "texto_consola dos", "ENDIF", "texto_consola tres"}, 1, {"uno", "tres"}},
        {"comments and blank lines run nothing", {"; nada", "' tampoco", "   ", "\t"}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        WriteFile("f.ini", Lines(c.lines));
        EXPECT_EQ(Run("f"), c.result);
        EXPECT_EQ(printed, c.printed);
        EXPECT_TRUE(errors.empty());
    }
}

// 127 IFs, one text line and 127 ENDIFs make 255 lines, one more than the 254 a run keeps. Losing
// the last ENDIF does no harm, as a true IF without its ENDIF runs on.
TEST_F(CmdFile, DeepNestingRunsWithoutRecursion)
{
    Strings lines;
    for (int i = 0; i < 127; ++i)
        lines.push_back("IF COND A=0");
    lines.push_back("texto_consola fondo");
    for (int i = 0; i < 127; ++i)
        lines.push_back("ENDIF");
    WriteFile("hondo.ini", Lines(lines));
    EXPECT_EQ(Run("hondo"), 1);
    EXPECT_EQ(printed, Strings{"fondo"});
}

TEST_F(CmdFile, BrokenBlocksAndEmptyFilesAreCriticalErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a false IF without its ENDIF", Lines({"texto_consola a", "texto_consola b", "IF COND A=1", "texto_consola c"}),
         "[ERROR] En fichero de comandos f.ini l\xEDnea 3 : IF COND A=1 sin final ENDIF"},
        {"an ELSE without an ENDIF", Lines({"ELSE", "texto_consola c"}),
         "[ERROR] En fichero de comandos f.ini l\xEDnea 1 : ELSE sin final ENDIF"},
        {"a fin inside a skipped block", Lines({"IF COND A=1", "fin", "ENDIF"}),
         "[ERROR] En fichero de comandos f.ini l\xEDnea 1 : IF COND A=1 sin final ENDIF"},
        {"a line holding a format", Lines({"IF COND %n%s=1"}),
         "[ERROR] En fichero de comandos f.ini l\xEDnea 1 : IF COND %n%s=1 sin final ENDIF"},
        {"a file of no bytes", "", "[ERROR] Leyendo el fichero de comandos: comandos\\f.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        WriteFile("f.ini", c.bytes);
        EXPECT_EQ(Run("f"), 0);
        EXPECT_EQ(errors, Strings{c.error});
        // The running mark must be lowered after an error too; while it is up, every later run is
        // turned away.
        EXPECT_EQ(CmdFiles.running, 0);
    }
}

TEST_F(CmdFile, LinesAreCutSplitAtCarriageReturnsAndCapped)
{
    Strings many;
    for (int i = 1; i <= 300; ++i)
        many.push_back("texto_consola " + std::to_string(i));
    WriteFile("muchas.ini", Lines(many));
    EXPECT_EQ(Run("muchas"), 1);
    // Of 300 lines the first 254 run; the rest are dropped without changing the answer.
    ASSERT_EQ(printed.size(), 254u);
    EXPECT_EQ(printed.back(), "254");

    printed.clear();
    WriteFile("larga.ini", "texto_consola " + std::string(300, 'x') + "\r\n");
    EXPECT_EQ(Run("larga"), 1);
    ASSERT_EQ(printed.size(), 1u);
    // A line keeps 255 characters, and "texto_consola " takes 14 of them, which leaves 241.
    EXPECT_EQ(printed[0], std::string(255 - 14, 'x'));

    sent.clear();
    // The tab is removed instead of separating the words, so they join into the unknown word
    // IFCOND.
    WriteFile("tab.ini", "IF\tCOND A=1\r\nENDIF\r\n");
    EXPECT_EQ(Run("tab"), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, cmdtest::Unavailable("IFCOND"));
}

// A file saved with LF, CR or CR LF line ends runs the same lines.
TEST_F(CmdFile, EveryKindOfLineEndEndsALine)
{
    const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
    for (const char* end : ends) {
        printed.clear();
        const std::string e = end;
        // The doubled line end makes a blank line, and the final ENDIF has none after it; both
        // must work with each kind of end. The printed "12" needs the two assignments to have run
        // as separate lines.
        WriteFile("fines.ini", "pone A=1" + e + "pone B=2" + e + "; nota" + e + e + "texto_consola %A%%B%" + e +
                                   "IF COND A=1" + e + "texto_consola si" + e + "ENDIF");
        EXPECT_EQ(Run("fines"), 1) << "ends " << testing::PrintToString(e);
        char a[kVarTextSize], b[kVarTextSize];
        Var_Get(a, 0, "A");
        Var_Get(b, 0, "B");
        EXPECT_STREQ(a, "1") << testing::PrintToString(e);
        EXPECT_STREQ(b, "2") << testing::PrintToString(e);
        EXPECT_EQ(printed, (Strings{"12", "si"})) << testing::PrintToString(e);
    }
}

// After the unknown word, even an action introduced by ACCI on the same line is dropped, so B is
// not printed. The following lines run as usual, and the second one shows that ACCI joins two
// actions when the first is known.
TEST_F(CmdFile, AnUnknownWordSkipsTheRestOfItsLineOffline)
{
    WriteFile("f.ini", Lines({"xyzw ACCI texto_consola B", "texto_consola C ACCI texto_consola D",
                              "ACCI texto_consola E"}));
    EXPECT_EQ(Run("f"), 1);
    EXPECT_EQ(printed, (Strings{"C", "D", "E"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, cmdtest::Unavailable("xyzw"));
    EXPECT_EQ(sent[0].all, 1);
}

// Here the word is known but not available online. Unlike the offline case above, the action after
// ACCI still runs.
TEST_F(CmdFile, OnlineAnOfflineOnlyWordIsToldAndTheLineGoesOn)
{
    Game_Imports.shell.online = 1;
    NetworkRole = 1;
    Element player {};
    player.clientSlot = 0;
    WriteFile("f.ini", Lines({"opci a ACCI texto_consola B"}));
    EXPECT_EQ(Run("f", &player), 1);
    EXPECT_EQ(printed, Strings{"B"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, cmdtest::Unavailable("opci"));
}

TEST_F(CmdFile, AFullLengthLineKeepsItsEndWhenActionsAreJoined)
{
    const std::string tail(255 - 14, 'y');
    // The tail of 241 characters fills the line to exactly 255. The lines are loaded straight from
    // memory, so no file is needed.
    CmdFile_LoadLines(("texto_consola " + tail + "\r").c_str());
    EXPECT_EQ(CmdFile_ExecuteLines(&api, nullptr, "f.ini"), 1);
    EXPECT_EQ(printed, Strings{tail});
}

TEST_F(CmdFile, ARunIsNeverStartedInsideAnother)
{
    WriteFile("f.ini", "texto_consola dentro\r\n");
    // The mark is raised by hand to stand for a run in progress. The refused run answers 1 like a
    // successful one, so only the empty output tells them apart.
    CmdFiles.running = 1;
    EXPECT_EQ(Run("f"), 1);
    EXPECT_TRUE(printed.empty());
    CmdFiles.running = 0;
    EXPECT_EQ(Run("f"), 1);
    EXPECT_EQ(printed, Strings{"dentro"});
}

TEST_F(CmdFile, AnEncipheredFileIsUnscrambledWithItsName)
{
    std::string plain = "texto_consola cifrado\r\n";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    // The bytes are changed in place, using the name without its extension; the run must use the
    // same name to get the text back.
    File_Scramble("f", 1, bytes.data(), bytes.size());
    WriteFile("f.enc", std::string(bytes.begin(), bytes.end()));
    GameLevelSettings.encipheredFiles = 1;
    EXPECT_EQ(Run("f"), 1);
    EXPECT_EQ(printed, Strings{"cifrado"});
}

TEST_F(CmdFile, TrimsTakeEveryKindOfWhiteSpace)
{
    // The trims edit the text where it lies, so these are arrays and not literals. The text is
    // read from the same start afterwards, so the left trim has to move it forward in the buffer.
    char text[] = " \t\v\f\r\nmedio \t\n";
    CmdFile_TrimRight(text);
    CmdFile_TrimLeft(text);
    EXPECT_STREQ(text, "medio");
    char blank[] = " \t ";
    CmdFile_TrimLeft(blank);
    EXPECT_STREQ(blank, "");
    // Null is accepted by both trims and does nothing.
    CmdFile_TrimLeft(nullptr);
    CmdFile_TrimRight(nullptr);
}

} // namespace
