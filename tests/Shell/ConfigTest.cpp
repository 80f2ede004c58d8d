/*
 * Checks how the command line and the ini files become the shell's global settings. The
 * command-line tests hand a text to Config_ParseCommandLine or Calvid_ReadArg and look at the
 * return value, the globals and the fatal message caught by a hook. The settings tests write ini
 * files to a scratch directory and read them back through ShellVars.VfsRoot. Parsed values stay in
 * the globals, so Config_ResetCommandLine has to run before each fresh line; the level name left
 * there also decides which ini file the game settings come from.
 */
#include "Shell/Config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Base/Text.h"
#include "Platform/Platform.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Vfs/Vfs.h"

namespace {
// Holds the last message only; the counter beside it is what shows that a line was reported once
// and not twice.
std::string gFatal;
int gFatalCount;

// Returns to the caller, so after a fatal error the parser has to stop by itself and hand back 0.
void RecordFatal(const char* message)
{
    gFatal = message;
    ++gFatalCount;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config_ResetCommandLine();
        Config_SetFatalHook(RecordFatal);
        gFatal.clear();
        gFatalCount = 0;
    }
    // The hook is global, so it is taken out again and later tests do not report into these
    // variables.
    void TearDown() override { Config_SetFatalHook(nullptr); }
};

// Makes a std::string of the name, so names with control bytes are compared whole and shown by the
// test's output on a mismatch.
std::string Bytes(const char* text)
{
    return std::string(text);
}
} // namespace

TEST_F(CommandLine, OptionsSetTheirGlobals)
{
    // Each check runs straight after its line is parsed from a clean state, so it can also assert
    // what the line must leave alone. A name longer than 14 characters is cut without an error:
    // the alphabet ends at n.
    struct Case {
        const char* line;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"-map orvak -name Ana", [] {
             // The path is the given name behind levels\, with no extension added; with no name
             // for the game itself, the level's name serves for that too.
             EXPECT_STREQ(ShellVars.HostSetup.levelPath, "levels\\orvak");
             EXPECT_STREQ(CommandLineVars.LevelPath, "levels\\orvak");
             EXPECT_STREQ(CommandLineVars.LevelName, "orvak");
             EXPECT_STREQ(CommandLineVars.GameName, "orvak");
             EXPECT_STREQ(CommandLineVars.PlayerName, "Ana");
             EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Single);
             EXPECT_EQ(CommandLineVars.CharacterNumber, 1);
         }},
        {"-NAME Ana -MaP x", [] {
             // Option words are matched without regard to case, while the value keeps the case it
             // was typed in.
             EXPECT_STREQ(CommandLineVars.PlayerName, "Ana");
             EXPECT_STREQ(CommandLineVars.LevelName, "x");
         }},
        {"-name Ana palabra -server", [] {
             // A word that is neither an option nor an option's value ends the parsing quietly:
             // -server behind it has no effect, yet the call still succeeds.
             EXPECT_STREQ(CommandLineVars.PlayerName, "Ana");
             EXPECT_EQ(CommandLineVars.IsServer, 0);
             EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Single);
         }},
        {"-name \"Ana Maria\"", [] { EXPECT_STREQ(CommandLineVars.PlayerName, "Ana Maria"); }},
        {"-name \"\"", [] { EXPECT_STREQ(CommandLineVars.PlayerName, ""); }},
        {"-name abcdefghijklmnopqrstuvwxyz", [] { EXPECT_STREQ(CommandLineVars.PlayerName, "abcdefghijklmn"); }},
        {"-server", [] {
             // Without -map a server falls back on this level, and here the path does carry the
             // extension; a level given before -server is kept as it is.
             EXPECT_STREQ(ShellVars.HostSetup.levelPath, "levels\\orvak.bsp");
             EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Server);
             EXPECT_EQ(CommandLineVars.OnlineGame, 1);
             EXPECT_EQ(CommandLineVars.IsServer, 1);
         }},
        {"-map uno -server", [] { EXPECT_STREQ(ShellVars.HostSetup.levelPath, "levels\\uno"); }},
        {"-client -ip 10.0.0.2", [] {
             // A client counts as an online game but not as a server, and the address is stored
             // both among the command-line values and in the host setup.
             EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Client);
             EXPECT_EQ(CommandLineVars.OnlineGame, 1);
             EXPECT_EQ(CommandLineVars.IsServer, 0);
             EXPECT_STREQ(CommandLineVars.ServerAddress, "10.0.0.2");
             EXPECT_STREQ(ShellVars.HostSetup.serverAddress, "10.0.0.2");
         }},
        {"-client -name Ana -personaje 3 -equipo D", [] {
             // An online client's name starts with three extra bytes: 0x1B, the character number
             // and the team, counted from A as 1. Character 3 of team D gives 3 and 4; with
             // neither option both are 1. The literal is split before Ana because A is a hex digit
             // and would be read as part of \x04.
             EXPECT_EQ(Bytes(CommandLineVars.PlayerName), std::string("\x1B\x03\x04" "Ana"));
             EXPECT_EQ(CommandLineVars.CharacterNumber, 3);
             EXPECT_EQ(CommandLineVars.CharacterModelOffset, 251);
         }},
        {"-client -name Ana", [] { EXPECT_EQ(Bytes(CommandLineVars.PlayerName), std::string("\x1B\x01\x01" "Ana")); }},
        {"-client -name Ana -personaje 1 -equipo d", [] {
             // The team letter counts in upper case only: d is no error, but the team stays at 1.
             EXPECT_EQ(Bytes(CommandLineVars.PlayerName), std::string("\x1B\x01\x01" "Ana"));
             EXPECT_EQ(CommandLineVars.CharacterModelOffset, 0);
         }},
        {"-client -name B -equipo H", [] { EXPECT_EQ(CommandLineVars.PlayerName[2], 8); }},
        {"-personaje 7 -name Ana", [] {
             // Outside a client game the character number is read but not kept, and the name gets
             // no extra bytes.
             EXPECT_EQ(CommandLineVars.CharacterNumber, 1);
             EXPECT_STREQ(CommandLineVars.PlayerName, "Ana");
         }},
        {"-server -modojuego 2", [] { EXPECT_EQ(CommandLineVars.ServerGameMode, 2); }},
        {"-server -modojuego 4", [] {
             // Mode 4 is recorded as the online mode but not as the server's mode, which stays 0,
             // whereas mode 2 on a server does reach it.
             EXPECT_EQ(CommandLineVars.OnlineGameMode, 4);
             EXPECT_EQ(CommandLineVars.ServerGameMode, 0);
         }},
        {"-client -modojuego 2", [] { EXPECT_EQ(CommandLineVars.ServerGameMode, 0); }},
        {"-gamma 1.5 -showstats", [] {
             EXPECT_FLOAT_EQ(CommandLineVars.GammaSetting, 1.5f);
             EXPECT_EQ(CommandLineVars.ShowStatsSwitch, 1);
         }},
        {"-pickmode", [] {
             EXPECT_EQ(CommandLineVars.PickModeSwitch, 1);
             EXPECT_EQ(CommandLineVars.UsePreviousMode, 0);
         }},
        {"-prevmode", [] {
             // Choosing the previous mode also switches the mode choice on; -pickmode alone leaves
             // this second flag at 0.
             EXPECT_EQ(CommandLineVars.PickModeSwitch, 1);
             EXPECT_EQ(CommandLineVars.UsePreviousMode, 1);
         }},
        {"-salirjuego -fog -farclip", [] { EXPECT_EQ(CommandLineVars.CarryOver, 1); }},
        {"-clavejuego secreto", [] { EXPECT_STREQ(CommandLineVars.GameKey, "secreto"); }},
        {"-variable vidas=3 -variable solo -variable =x=y=z -variable a==b=c -variable ===", [] {
             // Five arguments give four variables, as === holds no name. Leading and repeated
             // equals signs are skipped, the first piece is the name and the second the value, and
             // the rest is dropped: =x=y=z gives x and y, a==b=c gives a and b. Entries are filled
             // from index 1, and index 0 stays empty.
             EXPECT_EQ(CommandLineVars.CmdLineVarCount, 4);
             EXPECT_STREQ(CommandLineVars.CmdLineVars[1].name, "vidas");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[1].value, "3");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[2].name, "solo");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[2].value, "");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[3].name, "x");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[3].value, "y");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[4].name, "a");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[4].value, "b");
             EXPECT_STREQ(CommandLineVars.CmdLineVars[0].name, "");
         }},
        {"  -name\tAna\r\n -server", [] {
             // A tab separates an option from its value as a space does, but the line break after
             // the name ends the parsing, so -server is not seen.
             EXPECT_STREQ(CommandLineVars.PlayerName, "Ana");
             EXPECT_EQ(CommandLineVars.IsServer, 0);
         }},
        {"", [] { EXPECT_EQ(ShellVars.HostSetup.mode, HostMode_Single); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Needed for every row, since an option from the row before would otherwise still be set
        // and could make a check pass or fail wrongly.
        Config_ResetCommandLine();
        EXPECT_EQ(Config_ParseCommandLine(c.line), 1);
        EXPECT_EQ(gFatalCount, 0) << gFatal;
        c.check();
    }
}

TEST_F(CommandLine, TwentyVariablesAtMost)
{
    std::string line;
    // The twenty-first variable is dropped without an error. As entries start at index 1, the last
    // one kept is at index 20.
    for (int i = 1; i <= 21; ++i)
        line += " -variable v" + std::to_string(i) + "=" + std::to_string(i);
    ASSERT_EQ(Config_ParseCommandLine(line.c_str()), 1);
    EXPECT_EQ(CommandLineVars.CmdLineVarCount, 20);
    EXPECT_STREQ(CommandLineVars.CmdLineVars[20].name, "v20");
}

TEST_F(CommandLine, FatalTexts)
{
    // A value counts as missing when the line ends, when another option follows, or when a quote
    // is not closed before the end or a line break. Character 257 is listed because it would turn
    // into 1 if it were cut to one byte before the range check. Letters outside ASCII are single
    // bytes, written as hex escapes.
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"-name", "[ERROR] Nombre de jugador no especificado en la l\xEDnea de comandos.\n"},
        {"-name -map orvak", "[ERROR] Nombre de jugador no especificado en la l\xEDnea de comandos.\n"},
        {"-name \"Ana", "[ERROR] Nombre de jugador no especificado en la l\xEDnea de comandos.\n"},
        {"-name \"Ana\n\"", "[ERROR] Nombre de jugador no especificado en la l\xEDnea de comandos.\n"},
        {"-ip", "[ERROR] Direcci\xF3n IP no especificada en la l\xEDnea de comandos.\n"},
        {"-map", "[ERROR] No se ha especificado el nombre del nivel a cargar en la l\xEDnea de comandos.\n"},
        {"-gamma", "[ERROR] No se han especificado los valores 'gamma' en la l\xEDnea de comandos.\n"},
        {"-vidmode", "[ERROR] 'VidMode' no soportado\n"},
        {"-clavejuego", "[ERROR] Clave de juego no especificada en la l\xEDnea de comandos.\n"},
        {"-personaje",
         "[ERROR] N\xFAmero de personaje online (entre 1 y 15) no especificado en la l\xEDnea de comandos.\n"},
        {"-personaje 0", "[ERROR] El n\xFAmero de tu personaje online debe estar comprendido entre 1 y 15.\n"},
        {"-personaje 16", "[ERROR] El n\xFAmero de tu personaje online debe estar comprendido entre 1 y 15.\n"},
        {"-personaje 257", "[ERROR] El n\xFAmero de tu personaje online debe estar comprendido entre 1 y 15.\n"},
        {"-equipo", "[ERROR] Letra de equipo (de la letra A a la letra H) para juego online, no especificada en la "
                    "l\xEDnea de comandos.\n"},
        {"-modojuego", "[ERROR] Modo de juego online no especificado en la l\xEDnea de comandos.\n"},
        {"-variable", "[ERROR] Variable no especificada en la l\xEDnea de comandos.\n"},
        {"-map ..\\fuera", "[ERROR] Nombre del nivel rechazado en la l\xEDnea de comandos: ..\\fuera (no puede llevar "
                           "separadores de carpeta ni '..').\n"},
        {"-map a/b", "[ERROR] Nombre del nivel rechazado en la l\xEDnea de comandos: a/b (no puede llevar "
                     "separadores de carpeta ni '..').\n"},
        {"-map x..y", "[ERROR] Nombre del nivel rechazado en la l\xEDnea de comandos: x..y (no puede llevar "
                      "separadores de carpeta ni '..').\n"},
        {"-name Ana -mapa x", "[ERROR] Opci\xF3n desconocida en la l\xEDnea de comandos: mapa\n"},
        {"- x", "[ERROR] Opci\xF3n desconocida en la l\xEDnea de comandos: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Config_ResetCommandLine();
        gFatalCount = 0;
        EXPECT_EQ(Config_ParseCommandLine(c.line), 0);
        // Exactly one report per line: the first error has to end the parsing.
        EXPECT_EQ(gFatalCount, 1);
        EXPECT_EQ(gFatal, c.message);
    }
}

TEST_F(CommandLine, IpLimit)
{
    // The longest address is 127 characters, which leaves room for the terminator in 128 bytes.
    // One more is a fatal error, unlike a name or a level, which are cut to fit.
    const std::string fits(127, '1');
    ASSERT_EQ(Config_ParseCommandLine(("-ip " + fits).c_str()), 1);
    EXPECT_EQ(std::string(CommandLineVars.ServerAddress), fits);
    Config_ResetCommandLine();
    EXPECT_EQ(Config_ParseCommandLine(("-ip " + std::string(128, '1')).c_str()), 0);
    EXPECT_EQ(gFatal, "[ERROR] L\xEDmite sobrepasado para el par\xE1metro IP en la l\xEDnea de comandos.\n");
}

TEST_F(CommandLine, ReadArgTokens)
{
    // With isOption set, the word must start with a dash, which is left out of the token; without
    // it, a word with a dash is refused. On failure the result is null and the token is empty. An
    // unquoted word also swallows the separator behind it, so the rest is -x, but a quoted one
    // stops right after its closing quote and leaves the space in front of resto.
    struct Case {
        const char* line;
        int isOption;
        bool found;
        const char* token;
        const char* rest;
    };
    const Case cases[] = {
        {"-name Ana", 1, true, "name", "Ana"},
        {"   -map", 1, true, "map", ""},
        {"Ana -x", 1, false, "", nullptr},
        {"Ana -x", 0, true, "Ana", "-x"},
        {"-x", 0, false, "", nullptr},
        {"\"dos palabras\" resto", 0, true, "dos palabras", " resto"},
        {"\"\"", 0, true, "", ""},
        {"\"sin cierre", 0, false, "", nullptr},
        {"Ana\nresto", 0, true, "Ana", "resto"},
        {"", 0, false, "", nullptr},
        {"   ", 1, false, "", nullptr},
        {"\n-name", 1, false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char out[kCmdTokenSize];
        const char* next = Calvid_ReadArg(c.line, c.isOption, out, sizeof out);
        EXPECT_EQ(next != nullptr, c.found);
        EXPECT_STREQ(out, c.token);
        // A null rest in the table means that nothing was found, so there is no position to
        // compare.
        if (next && c.rest) {
            EXPECT_STREQ(next, c.rest);
        }
    }
}

TEST_F(CommandLine, LongTokensAreCutNeverOverrun)
{
    // A small buffer with guard bytes after it.
    char buffer[16 + 8];
    // The pattern fills the whole buffer, and the last eight bytes, outside the size passed in,
    // must still hold it after the call.
    std::memset(buffer, 0x5A, sizeof buffer);
    const std::string word(400, 'w');
    const std::string line = word + " siguiente";
    const char* next = Calvid_ReadArg(line.c_str(), 0, buffer, 16);
    ASSERT_NE(next, nullptr);
    // The long word is consumed to its end although only 15 letters and a terminator are kept;
    // otherwise its tail would be taken for the next word.
    EXPECT_STREQ(next, "siguiente");
    EXPECT_EQ(std::string(buffer), std::string(15, 'w'));
    for (size_t i = 16; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], 0x5A);

    const std::string huge(5000, 'k');
    // Each option before the last is accepted with its value cut, so the globals below are filled.
    // Only the unknown word of 300 letters at the end makes the call return 0.
    const std::string all = "-name " + huge + " -map " + huge + " -clavejuego " + huge + " -variable " + huge +
                            "=" + huge + " -" + huge.substr(0, 300);
    EXPECT_EQ(Config_ParseCommandLine(all.c_str()), 0);
    EXPECT_EQ(std::strlen(CommandLineVars.PlayerName), kMaxNameChars);
    EXPECT_EQ(std::strlen(CommandLineVars.LevelName), kLevelNameSize - 1);
    EXPECT_EQ(std::strlen(CommandLineVars.GameName), kLevelNameSize - 1);
    // The level path in the host setup has its own size, so the same long name is cut at a
    // different limit than in CommandLineVars.
    EXPECT_EQ(std::strlen(ShellVars.HostSetup.levelPath), sizeof ShellVars.HostSetup.levelPath - 1);
    EXPECT_EQ(std::strlen(CommandLineVars.LevelPath), kLevelPathSize - 1);
    EXPECT_EQ(std::strlen(CommandLineVars.GameKey), kGameKeySize - 1);
    EXPECT_EQ(std::strlen(CommandLineVars.CmdLineVars[1].name), kCmdVarTextSize - 1);
    // The unknown option word is reported cut to the token buffer.
    EXPECT_EQ(gFatal.size(), std::strlen("[ERROR] Opci\xF3n desconocida en la l\xEDnea de comandos: ") +
                                 (kCmdTokenSize - 1) + 1);
}

namespace {
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The headless backend is chosen before Plat_Init, so that the start does not depend on a
        // display.
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        Config_ResetCommandLine();
        ShellVars.VfsRoot = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(ShellVars.VfsRoot, nullptr);
        // Known starting values matter because a key with an unknown value leaves its setting as
        // it was, and a value from an earlier test would show through.
        ShellVars.InterfaceLanguage = 1;
        SettingsVars.WorldDynamicLightsOff = 0;
        SettingsVars.ShadowMode = 1;
        SettingsVars.ShowServerPing = 0;
    }
    void TearDown() override
    {
        veVfs_Close(ShellVars.VfsRoot);
        ShellVars.VfsRoot = nullptr;
    }
    // A member, so the directory exists before SetUp opens the file system and goes away only
    // after TearDown has closed it.
    shelltest::ScratchDir dir;
};

// The state expected both when no ini file exists and when its content is noise: the menu is off
// and every control may be configured.
void ExpectDefaults()
{
    EXPECT_EQ(ShellVars.InterfaceLanguage, 1);
    EXPECT_EQ(SettingsVars.WorldDynamicLightsOff, 0);
    EXPECT_EQ(SettingsVars.ShadowMode, 1);
    EXPECT_EQ(SettingsVars.ShowServerPing, 0);
    EXPECT_EQ(SettingsVars.PlayerMenuRows[0].enabled, 0);
    for (int i = 0; i < kControlSwitches; ++i)
        EXPECT_EQ(SettingsVars.ControlConfigurable[i], 1);
    EXPECT_EQ(SettingsVars.IntroDelay, 0);
    EXPECT_EQ(SettingsVars.FreeGarbageMemory, 0);
}
} // namespace

TEST_F(Settings, MissingOrGarbledFilesGiveTheDefaults)
{
    Config_ReadGameSettings();
    Config_ReadLateSettings();
    EXPECT_STREQ(SettingsVars.SettingsFile, ".\\zorvane3d.ini");
    ExpectDefaults();
    // Started at 0 so that the 16 must have been written by the call and not merely left there.
    int bpp = 0, zbuffer = 0;
    Config_ReadD3D24(&bpp, &zbuffer);
    EXPECT_EQ(bpp, 16);
    EXPECT_EQ(zbuffer, 16);
    EXPECT_EQ(Config_ReadStartupKeys(), 0);
    EXPECT_EQ(SettingsVars.ReadSystemSetting, 1);
    EXPECT_EQ(SettingsVars.RepairAnimationOffset, 0);
    EXPECT_FLOAT_EQ(SettingsVars.RepairAnimationHeight, 0.0f);

    std::string garbage;
    // As 131 is odd, each run of 256 steps goes through all byte values once, zeros and line
    // breaks included: 7, 138, 13 and so on. The 4096 bytes repeat that run sixteen times.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) & 0xFF);
    shelltest::WriteFile(dir.file("zorvane3d.ini"), garbage);
    shelltest::WriteFile(dir.file("D3D24.ini"), garbage.substr(100));
    Config_ReadGameSettings();
    Config_ReadLateSettings();
    ExpectDefaults();
    Config_ReadD3D24(&bpp, &zbuffer);
    EXPECT_EQ(bpp, 16);
    EXPECT_EQ(Config_ReadStartupKeys(), 0);
}

TEST_F(Settings, ValuesAndThePerGameFile)
{
    shelltest::WriteFile(dir.file("zorvane3d.ini"),
                         "[zorvane3d]\nidioma_interfaz=en\nping_servidor=SI\nRetardo_intro=70\n"
                         "Leer_sistema=0\nreparar_desplazamiento_animacion=Si\nreparar_altura_animacion=2.5\n"
                         "generar_informe_log=si\n");
    // The result follows generar_informe_log: it is 1 with si here and was 0 when the file was
    // missing.
    EXPECT_EQ(Config_ReadStartupKeys(), 1);
    EXPECT_EQ(SettingsVars.ReadSystemSetting, 0);
    EXPECT_EQ(SettingsVars.RepairAnimationOffset, 1);
    EXPECT_FLOAT_EQ(SettingsVars.RepairAnimationHeight, 2.5f);
    Config_ReadGameSettings();
    Config_ReadLateSettings();
    EXPECT_EQ(ShellVars.InterfaceLanguage, 2);
    // The ini file has SI in capitals and the startup key Si; both count as yes.
    EXPECT_EQ(SettingsVars.ShowServerPing, 1);
    // A delay of 70 is not accepted and gives 0, while the 59 in the second file is kept.
    EXPECT_EQ(SettingsVars.IntroDelay, 0);

    // From here on the per-game file is read: its name is the level's name in front of
    // _zorvane3d.ini. It has to be set before the next Config_ReadGameSettings.
    veStr_Copy(CommandLineVars.LevelName, sizeof CommandLineVars.LevelName, "orvak");
    shelltest::WriteFile(dir.file("orvak_zorvane3d.ini"),
                         "[zorvane3d]\nidioma_interfaz=fr\nluces_dinamicas_en_arquitec=NO\nsombras_dinamicas=no\n"
                         "menu_jugador=Opciones\nmenu_opcion_1=Uno\nmenu_opcion_comandos_1=uno.ini\n"
                         "menu_opcion_srv_1=si\nmenu_opcion_2=Dos\nmenu_opcion_comandos_2=dos.ini\n"
                         "menu_opcion_4=Cuatro\nmenu_opcion_comandos_4=cuatro.ini\n"
                         "configurar_control_1=no\nconfigurar_control_35=NO\nconfigurar_control_2=quizas\n"
                         "Retardo_intro=59\nLiberar_memoria_basura=2\n");
    Config_ReadGameSettings();
    Config_ReadLateSettings();
    EXPECT_STREQ(SettingsVars.SettingsFile, ".\\orvak_zorvane3d.ini");
    EXPECT_EQ(ShellVars.InterfaceLanguage, 2); // "fr" leaves it unchanged
    EXPECT_EQ(SettingsVars.WorldDynamicLightsOff, 1);
    EXPECT_EQ(SettingsVars.ShadowMode, 2);
    // Row 0 is the menu's title and the options start at row 1, so menu_opcion_1 fills the row
    // with the same number.
    EXPECT_EQ(SettingsVars.PlayerMenuRows[0].enabled, 1);
    EXPECT_STREQ(SettingsVars.PlayerMenuRows[0].text, "Opciones");
    EXPECT_EQ(SettingsVars.PlayerMenuRows[1].enabled, 1);
    EXPECT_EQ(SettingsVars.PlayerMenuRows[1].serverOnly, 1);
    EXPECT_STREQ(SettingsVars.PlayerMenuRows[1].command, "uno.ini");
    EXPECT_EQ(SettingsVars.PlayerMenuRows[2].enabled, 1);
    EXPECT_EQ(SettingsVars.PlayerMenuRows[2].serverOnly, 0);
    EXPECT_EQ(SettingsVars.PlayerMenuRows[3].enabled, 0);
    EXPECT_EQ(SettingsVars.PlayerMenuRows[4].enabled, 0); // reading stopped at row 3
    // Controls are numbered from 1 in the file and from 0 in the array: control 35 is index 34. A
    // value that is neither yes nor no, like quizas, leaves the control configurable.
    EXPECT_EQ(SettingsVars.ControlConfigurable[0], 0);
    EXPECT_EQ(SettingsVars.ControlConfigurable[1], 1);
    EXPECT_EQ(SettingsVars.ControlConfigurable[34], 0);
    EXPECT_EQ(SettingsVars.IntroDelay, 59);
    // The file asks for 2, which is not taken, and the setting stays at 0.
    EXPECT_EQ(SettingsVars.FreeGarbageMemory, 0);

    // A title with no row that can be read disables the menu again.
    shelltest::WriteFile(dir.file("orvak_zorvane3d.ini"), "[zorvane3d]\nmenu_jugador=Opciones\nmenu_opcion_1=Uno\n");
    // Row 1 now has a text but no command, so it does not count as a row. The flag was 1 after the
    // read before, which shows that it is cleared and not just left unset.
    Config_ReadGameSettings();
    EXPECT_EQ(SettingsVars.PlayerMenuRows[0].enabled, 0);
}
