// Dialogue files: dial and opci load "comandos\<name>.dlg" into the lines
// the client shows, as command files are split, within the table's 128
// lines of 255 characters.
#include "CmdTestSupport.h"
#include "Commands/CmdDialog.h"
#include "Commands/GameControl.h"
#include "ShellApi/FileScramble.h"
#include "Game/GameImports.h"

namespace {
using cmdtest::CmdFixture;

// Runs dialogue commands against files written for each test. The loaded lines, options and level
// settings are globals that outlive a test, so they are reset around each one; without that, a
// count or the enciphered mode would leak into the next.
class DialogCmd : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        Dialogues = DialogueLinesRecord{};
        GameCtl = GameControlGlobals{};
        Game_Imports.gameControl = GameControlLinks{};
    }
    void TearDown() override
    {
        GameLevelSettings = LevelSettings{};
        CmdFixture::TearDown();
    }
    int Exec(const std::string& line)
    {
        // Cmd_Execute takes writable, null-terminated text, so the line is copied first.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, nullptr, text.data());
    }
    // Lines are numbered from 1, as are the options.
    std::string Line(int n) { return Dialogues.lines[n]; }
};

TEST_F(DialogCmd, LinesAreSplitAsCommandFilesAndCommentsAreNotShown)
{
    // Blanks at both ends are trimmed, lines starting with a semicolon or an apostrophe are
    // comments, and empty lines do not count. Tabs are removed rather than turned into blanks,
    // which joins "Sigue" and "el". The last line counts without a line end.
    WriteFile("charla.dlg", "  Hola, viajero.  \r\n; una nota\r\n'otra nota\r\n\r\n\tSigue\tel camino\n\r\nFin");
    Exec("dial charla.dlg");
    EXPECT_EQ(Dialogues.count, 3);
    EXPECT_TRUE(Dialogues.shown);
    EXPECT_EQ(Line(1), "Hola, viajero.");
    EXPECT_EQ(Line(2), "Sigueel camino");
    EXPECT_EQ(Line(3), "Fin");
    EXPECT_TRUE(errors.empty());
    Exec("dial charla");
    EXPECT_TRUE(errors.empty()) << "the extension is added once";
}

TEST_F(DialogCmd, LineFeedsAndCarriageReturnsEndLinesAlike)
{
    for (const char* end : {"\n", "\r", "\r\n"}) {
        const std::string e = end;
        WriteFile("fines.dlg", "Uno" + e + "Dos" + e + ";nota" + e + "Tres" + e);
        Exec("dial fines");
        EXPECT_EQ(Dialogues.count, 3) << testing::PrintToString(e);
        EXPECT_EQ(Line(1), "Uno");
        EXPECT_EQ(Line(2), "Dos");
        EXPECT_EQ(Line(3), "Tres");
    }
}

TEST_F(DialogCmd, AFileOf200LinesShowsItsFirst128AndLongLinesKeep255Characters)
{
    std::vector<std::string> lines;
    lines.push_back(std::string(300, 'a'));
    for (int i = 2; i <= 200; ++i)
        lines.push_back("linea " + std::to_string(i));
    WriteFile("larga.dlg", Lines(lines));
    Exec("dial larga");
    EXPECT_EQ(Dialogues.count, 128);
    EXPECT_EQ(Line(1), std::string(255, 'a'));
    // Finding "linea 128" at 128 also shows that the 45 characters cut from the first line are
    // dropped; wrapped onto a line of their own, they would shift every later number by one.
    EXPECT_EQ(Line(128), "linea 128");
}

TEST_F(DialogCmd, ALongerFileIsReadOnlyUpToItsBuffer)
{
    std::string text;
    while (text.size() < 20000)
        text += std::string(100, 'b') + "\r\n";
    WriteFile("enorme.dlg", text);
    Exec("dial enorme");
    // Each line takes 102 bytes with its line end, and 8190 bytes are read. That makes 80 whole
    // lines (8160 bytes) and a last one of 30 characters, 81 in all. This is under the table's 128
    // lines, so the buffer sets the limit here.
    EXPECT_EQ(Dialogues.count, 8190 / 102 + 1);
    EXPECT_EQ(Line(Dialogues.count), std::string(8190 % 102, 'b'));
}

TEST_F(DialogCmd, AnEmptyFileLoadsNothingAndKeepsTheShownFlag)
{
    WriteFile("a.dlg", "Uno\r\nDos\r\n");
    WriteFile("vacio.dlg", "");
    Exec("dial a");
    Exec("dial vacio");
    // Only the count is reset: the old text stays in the table, so readers must go by the count
    // and not by the text.
    EXPECT_EQ(Dialogues.count, 0);
    EXPECT_TRUE(Dialogues.shown);
    EXPECT_EQ(Line(1), "Uno");
}

TEST_F(DialogCmd, AMissingFileIsTheCriticalErrorOfItsMode)
{
    Exec("dial nada");
    // The mode changes both the message and the file looked for, which gains ".enc" after its
    // usual extension.
    GameLevelSettings.encipheredFiles = 1;
    Exec("dial nada");
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "[ERROR] No se puede abrir el fichero de di\xE1logos: comandos\\nada.dlg",
                          "[ERROR] No se puede abrir el fichero de di\xE1logos encriptado: comandos\\nada.dlg.enc"}));
}

TEST_F(DialogCmd, AnEncipheredDialogueIsDecipheredKeyedByItsDlgName)
{
    std::string text = "Secreto\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The key name leaves out ".enc", although the file on disk carries it; scrambling under the
    // full file name would not match what the command deciphers with.
    File_Scramble("clave.dlg", 1, bytes.data(), bytes.size());
    WriteFile("clave.dlg.enc", std::string(bytes.begin(), bytes.end()));
    GameLevelSettings.encipheredFiles = 1;
    Exec("dial clave");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Line(1), "Secreto");
}

TEST_F(DialogCmd, NamesThatLeaveTheCommandsFolderLoadNothing)
{
    // The file really exists outside the commands folder, so a count of 0 means that the name was
    // refused, not that nothing was found. The refusal is silent, unlike a missing file.
    std::filesystem::create_directory(dir + "/otro");
    std::ofstream(dir + "/otro/x.dlg") << "Fuera\r\n";
    for (const char* line : {"dial ..\\otro\\x", "dial /otro/x", "dial c:x", "opci ..\\otro\\x uno"}) {
        Exec(line);
        EXPECT_EQ(Dialogues.count, 0) << line;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DialogCmd, OptionsTakeUpToFourWordsAsWrittenAndAreClearedByTheNext)
{
    WriteFile("d.dlg", "Elige\r\n");
    Exec("opci d %A% dos tres cuatro cinco");
    // "%A%" arrives unchanged because opci takes its arguments without substitution. The fifth
    // word has no place and is dropped.
    EXPECT_EQ(std::string(GameCtl.options[1]), "%A%");
    EXPECT_EQ(std::string(GameCtl.options[4]), "cuatro");
    EXPECT_TRUE(GameCtl.optionsShown);
    EXPECT_TRUE(Dialogues.shown);
    Exec("opci d");
    EXPECT_FALSE(GameCtl.optionsShown);
    EXPECT_EQ(std::string(GameCtl.options[1]), "");
    EXPECT_EQ(Line(1), "Elige");
    Exec("opci d " + std::string(80, 'o') + " ..\\malo");
    // An option keeps 63 characters, and the word with the parent path is not stored.
    EXPECT_EQ(std::string(GameCtl.options[1]), std::string(63, 'o'));
    EXPECT_EQ(std::string(GameCtl.options[2]), "");
}

TEST_F(DialogCmd, AnOnlineServerSendsTheDialogueToItsRecipientsClients)
{
    WriteFile("d.dlg", "Hola\r\n");
    NetworkRole = 1;
    Game_Imports.shell.online = 1;
    Element remote{};
    remote.used = 1;
    remote.clientSlot = 3;
    // Called directly because Exec passes no player. The one recipient is a remote client in slot
    // 3, so the server forwards the command to that slot and loads nothing itself.
    CmdDispatch.recipients[0] = &remote;
    std::vector<char> text{'d', 'i', 'a', 'l', ' ', 'd', '\0'};
    Cmd_Execute(&api, &remote, text.data());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 3);
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:dial d#");
    EXPECT_EQ(Dialogues.count, 0) << "the server has no player of its own among them";
}

} // namespace
