/*
 * Turns the command line and the ini files into the two records that hold the program's options.
 * Config_ParseCommandLine walks the line with Calvid_ReadArg, passes each known word to RunOption
 * and then derives the values that depend on several options at once. RunOption writes to
 * CommandLineVars and to ShellVars.HostSetup. The settings readers fill SettingsVars; the per-game
 * ones go through GetSetting, which reads the file named in SettingsVars.SettingsFile. That name
 * is built from the level name, so the command line has to be parsed before the file is chosen,
 * and the file chosen before per-game keys are read.
 */
#include "Shell/Config.h"

#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Platform/Ini.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/UiText.h"
#include "Vfs/Vfs.h"

ConfigCommandLine CommandLineVars;
ConfigSettings SettingsVars;

namespace {
// Null means that fatal texts go to Calvid_Error.
Config_FatalHook gFatalHook = nullptr;

// Blanks between tokens. Carriage returns count as blanks so that a command
// line taken from a CR-LF file does not end its last word in one.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsLineEnd(char c)
{
    return c == '\0' || c == '\n';
}

// Reports a fatal text; returns only when a hook is installed and returns.
void Fatal(const char* message)
{
    if (gFatalHook)
        gFatalHook(message);
    else
        Calvid_Error("%s", message);
}

// Reads the argument of an option; on a missing one reports the fatal text
// and returns null.
const char* ReadValue(const char* pos, char* out, const char* fatalText)
{
    // A following word that begins with "-" counts as a missing argument, so "-Name -Map orvak"
    // reports the missing name instead of taking "-Map" for it.
    const char* next = Calvid_ReadArg(pos, 0, out, kCmdTokenSize);
    if (!next)
        Fatal(fatalText);
    return next;
}

// Splits "name=value" as a tokenizer over "=" does: leading "=" are skipped,
// the first run is the name, the next run the value, the rest is ignored.
void SplitVariable(const char* text, char* name, char* value)
{
    // Both buffers must hold kCmdVarTextSize bytes. "=a==b=c" gives the name "a" and the value
    // "b"; a plain "a" gives an empty value, because the second pass starts at the terminator and
    // finds a run of length zero.
    name[0] = value[0] = '\0';
    const char* p = text;
    char* outs[2] = {name, value};
    for (char* out : outs) {
        while (*p == '=')
            ++p;
        const char* start = p;
        while (*p && *p != '=')
            ++p;
        veStr_CopyN(out, kCmdVarTextSize, start, static_cast<size_t>(p - start));
    }
}

int ParseInt(const char* text)
{
    // Text that does not begin with a number gives 0, so callers can't tell it from a real 0.
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

// IsYes and IsNo ignore case and accept one word each. Any other text is neither, so the caller's
// choice of test decides what a misspelt value means.
bool IsYes(const char* value)
{
    return veStr_ICompare(value, "si") == 0;
}

bool IsNo(const char* value)
{
    return veStr_ICompare(value, "no") == 0;
}

// Reads from the file chosen last, so Config_ChooseSettingsFile has to run before it in each pass.
void GetSetting(const char* key, const char* defaultValue, char* out, size_t size)
{
    Plat_IniGetString(kSettingsSection, key, defaultValue, out, size, SettingsVars.SettingsFile);
}

// The values index kOptionWords and are the cases of RunOption. A new option needs its word at the
// same place in that table, and Opt_Count must stay last because it sizes the table and marks "not
// found".
enum OptionId {
    Opt_Server, Opt_Client, Opt_Name, Opt_IP, Opt_Map, Opt_Gamma, Opt_ShowStats, Opt_VidMode,
    Opt_PickMode, Opt_PrevMode, Opt_Salirjuego, Opt_Fog, Opt_FarClip, Opt_ClaveJuego,
    Opt_Personaje, Opt_Equipo, Opt_Modojuego, Opt_Variable, Opt_Count
};

// In the order they are compared.
const char* const kOptionWords[Opt_Count] = {
    "Server", "Client", "Name", "IP", "Map", "Gamma", "ShowStats", "VidMode", "PickMode",
    "PrevMode", "Salirjuego", "Fog", "FarClip", "ClaveJuego", "personaje", "equipo",
    "modojuego", "variable",
};

// Runs one option whose word is known; returns the position after it, or
// null after a fatal error.
const char* RunOption(int option, const char* pos)
{
    char arg[kCmdTokenSize];
    switch (option) {
    case Opt_Server:
        // The default level is filled in only when no path is set yet, so a "-Map" before
        // "-Server" is kept, and one after it overwrites the default.
        if (ShellVars.HostSetup.levelPath[0] == '\0')
            veStr_Copy(ShellVars.HostSetup.levelPath, sizeof ShellVars.HostSetup.levelPath, "levels\\orvak.bsp");
        ShellVars.HostSetup.mode = HostMode_Server;
        CommandLineVars.OnlineGame = 1;
        CommandLineVars.IsServer = 1;
        return pos;
    case Opt_Client:
        ShellVars.HostSetup.mode = HostMode_Client;
        CommandLineVars.OnlineGame = 1;
        return pos;
    case Opt_Name:
        pos = ReadValue(pos, arg, "[ERROR] Nombre de jugador no especificado en la l\xEDnea de comandos.\n");
        if (pos)
            veStr_CopyN(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, arg, kMaxNameChars);
        return pos;
    case Opt_IP:
        pos = ReadValue(pos, arg, "[ERROR] Direcci\xF3n IP no especificada en la l\xEDnea de comandos.\n");
        if (!pos)
            return nullptr;
        // An address that does not fit with its terminator is refused rather than cut, since a
        // shortened address would name another host; 127 characters is the longest accepted.
        if (std::strlen(arg) >= sizeof CommandLineVars.ServerAddress) {
            Fatal("[ERROR] L\xEDmite sobrepasado para el par\xE1metro IP en la l\xEDnea de comandos.\n");
            return nullptr;
        }
        veStr_Copy(CommandLineVars.ServerAddress, sizeof CommandLineVars.ServerAddress, arg);
        veStr_Copy(ShellVars.HostSetup.serverAddress, sizeof ShellVars.HostSetup.serverAddress, arg);
        return pos;
    case Opt_Map:
        pos = ReadValue(pos, arg,
                        "[ERROR] No se ha especificado el nombre del nivel a cargar en la l\xEDnea de comandos.\n");
        if (!pos)
            return nullptr;
        // The name prefixes the key, gamepad, settings and credits files: one
        // that could leave the program's folder is no level name.
        if (std::strchr(arg, '\\') || std::strchr(arg, '/') || std::strstr(arg, "..")) {
            char refused[kCmdTokenSize + 160];
            veStr_Format(refused, sizeof refused,
                         "[ERROR] Nombre del nivel rechazado en la l\xEDnea de comandos: %s (no puede llevar "
                         "separadores de carpeta ni '..').\n",
                         arg);
            Fatal(refused);
            return nullptr;
        }
        // The argument is used as typed, with nothing appended: "orvak" gives the path
        // "levels\orvak". LevelName keeps the bare word, which Config_ChooseSettingsFile later
        // puts before the ini name.
        veStr_Format(ShellVars.HostSetup.levelPath, sizeof ShellVars.HostSetup.levelPath, "levels\\%s", arg);
        veStr_Format(CommandLineVars.LevelPath, sizeof CommandLineVars.LevelPath, "levels\\%s", arg);
        veStr_Copy(CommandLineVars.LevelName, sizeof CommandLineVars.LevelName, arg);
        veStr_Copy(CommandLineVars.GameName, sizeof CommandLineVars.GameName, arg);
        return pos;
    case Opt_Gamma:
        pos = ReadValue(pos, arg, "[ERROR] No se han especificado los valores 'gamma' en la l\xEDnea de comandos.\n");
        if (pos)
            CommandLineVars.GammaSetting = static_cast<float>(std::strtod(arg, nullptr));
        return pos;
    case Opt_ShowStats:
        CommandLineVars.ShowStatsSwitch = 1;
        return pos;
    case Opt_VidMode:
        Fatal("[ERROR] 'VidMode' no soportado\n");
        return nullptr;
    case Opt_PickMode:
        CommandLineVars.PickModeSwitch = 1;
        return pos;
    // Sets the PickMode switch as well, so "-PrevMode" alone is enough.
    case Opt_PrevMode:
        CommandLineVars.PickModeSwitch = 1;
        CommandLineVars.UsePreviousMode = 1;
        return pos;
    case Opt_Salirjuego:
        CommandLineVars.CarryOver = 1;
        return pos;
    // Accepted so that a line holding them still parses; they change nothing and read no argument.
    case Opt_Fog:
    case Opt_FarClip:
        return pos;
    case Opt_ClaveJuego:
        pos = ReadValue(pos, arg, "[ERROR] Clave de juego no especificada en la l\xEDnea de comandos.\n");
        if (pos)
            veStr_Copy(CommandLineVars.GameKey, sizeof CommandLineVars.GameKey, arg);
        return pos;
    case Opt_Personaje: {
        pos = ReadValue(pos, arg,
                        "[ERROR] N\xFAmero de personaje online (entre 1 y 15) no especificado en la l\xEDnea de "
                        "comandos.\n");
        if (!pos)
            return nullptr;
        // Checked before it is narrowed to a byte, so 257 does not pass as 1.
        const long number = std::strtol(arg, nullptr, 10);
        if (number < 1 || number > 15) {
            Fatal("[ERROR] El n\xFAmero de tu personaje online debe estar comprendido entre 1 y 15.\n");
            return nullptr;
        }
        CommandLineVars.CharacterNumber = static_cast<uint8_t>(number);
        // Number 1 maps to 0 and the others to 248 plus the number: 2 gives 250 and 15 gives 263,
        // which is more than a byte holds, hence the 16-bit field.
        CommandLineVars.CharacterModelOffset = static_cast<int16_t>(CommandLineVars.CharacterNumber == 1 ? 0 : 248 + CommandLineVars.CharacterNumber);
        return pos;
    }
    case Opt_Equipo: {
        pos = ReadValue(pos, arg,
                        "[ERROR] Letra de equipo (de la letra A a la letra H) para juego online, no especificada "
                        "en la l\xEDnea de comandos.\n");
        if (!pos)
            return nullptr;
        const char letter = arg[0];
        // Only the first character counts and it must be a capital: 'A' is 65, so it gives 1, and
        // 'H' gives 8. Anything else, lower case included, falls back to team 1 without an error.
        CommandLineVars.TeamNumber = (letter >= 'A' && letter <= 'H') ? static_cast<uint8_t>(letter - 64) : 1;
        return pos;
    }
    case Opt_Modojuego:
        pos = ReadValue(pos, arg, "[ERROR] Modo de juego online no especificado en la l\xEDnea de comandos.\n");
        if (pos)
            CommandLineVars.OnlineGameMode = static_cast<uint8_t>(ParseInt(arg));
        return pos;
    case Opt_Variable: {
        pos = ReadValue(pos, arg, "[ERROR] Variable no especificada en la l\xEDnea de comandos.\n");
        if (!pos)
            return nullptr;
        char name[kCmdVarTextSize];
        char value[kCmdVarTextSize];
        SplitVariable(arg, name, value);
        // A variable without a name, or one beyond the twentieth, is dropped silently and parsing
        // goes on.
        if (name[0] != '\0' && CommandLineVars.CmdLineVarCount < kCmdVarMax) {
            // Counting up before the copy makes the rows run from 1 to kCmdVarMax. The count is
            // thus also the index of the last row used, and the table needs its one extra row.
            ++CommandLineVars.CmdLineVarCount;
            veStr_Copy(CommandLineVars.CmdLineVars[CommandLineVars.CmdLineVarCount].name, kCmdVarTextSize, name);
            veStr_Copy(CommandLineVars.CmdLineVars[CommandLineVars.CmdLineVarCount].value, kCmdVarTextSize, value);
        }
        return pos;
    }
    default:
        return nullptr;
    }
}
} // namespace

const char* Calvid_ReadArg(const char* pos, int isOption, char* out, size_t outSize)
{
    // Emptied before any test, so the caller finds a valid empty string even when null is
    // returned.
    if (outSize > 0)
        out[0] = '\0';
    if (!pos)
        return nullptr;
    while (IsBlank(*pos))
        ++pos;
    if (IsLineEnd(*pos))
        return nullptr;

    // The token is first delimited by start and end and only then copied, which is why a small
    // buffer shortens the text but not the distance moved.
    const char* start;
    const char* end;
    if (isOption) {
        if (*pos != '-')
            return nullptr;
        start = end = pos + 1;
        while (!IsBlank(*end) && !IsLineEnd(*end))
            ++end;
    } else if (*pos == '-') {
        return nullptr;
    } else if (*pos == '"') {
        // Quotes let an argument hold blanks or begin with "-", as in "-x y". The returned
        // position is right after the closing quote; a blank there is left for the next call to
        // skip.
        start = end = pos + 1;
        while (*end != '"') {
            if (IsLineEnd(*end))
                return nullptr;
            ++end;
        }
        if (outSize > 0)
            veStr_CopyN(out, outSize, start, static_cast<size_t>(end - start));
        return end + 1;
    } else {
        start = end = pos;
        while (!IsBlank(*end) && !IsLineEnd(*end))
            ++end;
    }
    if (outSize > 0)
        veStr_CopyN(out, outSize, start, static_cast<size_t>(end - start));
    // The character that ended the token is stepped over, but not the terminator, so a further
    // call at the end of the string finds it and returns null instead of reading past it.
    return *end == '\0' ? end : end + 1;
}

void Config_SetFatalHook(Config_FatalHook hook)
{
    gFatalHook = hook;
}

void Config_ResetCommandLine(void)
{
    // HostSetup is restored too because the options write to it; SettingsVars is left alone.
    CommandLineVars = ConfigCommandLine{};
    ShellVars.HostSetup = ShellGlobals{}.HostSetup;
}

// Starts from whatever the records already hold. Call Config_ResetCommandLine before parsing a
// second line, or an online name kept from the first would get its three leading bytes twice.
int Config_ParseCommandLine(const char* line)
{
    const char* pos = line ? line : "";
    for (;;) {
        while (IsBlank(*pos))
            ++pos;
        // A word without "-" where an option is expected ends the parsing without an error: the
        // rest of the line is ignored and the result is still 1.
        if (IsLineEnd(*pos) || *pos != '-')
            break;
        char word[kCmdTokenSize];
        // Can't return null here, since a "-" was just seen. A lone "-" gives an empty word, which
        // matches no option and is reported as unknown.
        pos = Calvid_ReadArg(pos, 1, word, sizeof word);
        int option = 0;
        while (option < Opt_Count && veStr_ICompare(word, kOptionWords[option]) != 0)
            ++option;
        if (option == Opt_Count) {
            char message[kCmdTokenSize + 80];
            veStr_Format(message, sizeof message, "[ERROR] Opci\xF3n desconocida en la l\xEDnea de comandos: %s\n",
                         word);
            Fatal(message);
            return 0;
        }
        pos = RunOption(option, pos);
        if (!pos)
            return 0;
    }

    // Done after the loop so that the options may come in any order. Character 3, team B and the
    // name "Ana" give the bytes 27, 3, 2 and then "Ana". Neither number can be 0 here, which
    // matters because a zero byte would end the string before the name.
    if (CommandLineVars.OnlineGame) {
        char named[kPlayerNameSize];
        named[0] = static_cast<char>(kOnlineNameCode);
        named[1] = static_cast<char>(CommandLineVars.CharacterNumber);
        named[2] = static_cast<char>(CommandLineVars.TeamNumber);
        named[3] = '\0';
        veStr_Append(named, sizeof named, CommandLineVars.PlayerName);
        veStr_Copy(CommandLineVars.PlayerName, sizeof CommandLineVars.PlayerName, named);
    }
    // Applies to a server only; a mode outside 1 to 3 leaves ServerGameMode as it was.
    if (CommandLineVars.IsServer && CommandLineVars.OnlineGameMode >= 1 && CommandLineVars.OnlineGameMode <= 3)
        CommandLineVars.ServerGameMode = CommandLineVars.OnlineGameMode;
    if (!CommandLineVars.OnlineGame)
        CommandLineVars.CharacterNumber = 1;
    return 1;
}

// Names kStartupIniName directly instead of using GetSetting, so these keys come from the common
// file whatever level is chosen.
int Config_ReadStartupKeys(void)
{
    char value[kSettingValueSize];
    Plat_IniGetString(kSettingsSection, "Leer_sistema", "1", value, sizeof value, kStartupIniName);
    // Any non-zero number counts as 1. Text without digits parses as 0 and so switches the setting
    // off.
    SettingsVars.ReadSystemSetting = ParseInt(value) == 0 ? 0 : 1;
    Plat_IniGetString(kSettingsSection, "reparar_desplazamiento_animacion", "no", value, sizeof value,
                      kStartupIniName);
    SettingsVars.RepairAnimationOffset = IsYes(value) ? 1 : 0;
    Plat_IniGetString(kSettingsSection, "reparar_altura_animacion", "0", value, sizeof value, kStartupIniName);
    SettingsVars.RepairAnimationHeight = static_cast<float>(std::strtod(value, nullptr));
    Plat_IniGetString(kSettingsSection, "modo_video", "", SettingsVars.StartModeName, sizeof SettingsVars.StartModeName, kStartupIniName);
    // The key is looked up with its trailing blank, as the settings files know it.
    Plat_IniGetString(kSettingsSection, "generar_informe_log ", "no", value, sizeof value, kStartupIniName);
    return IsYes(value) ? 1 : 0;
}

void Config_ChooseSettingsFile(void)
{
    char perGame[kSettingsFileSize];
    // The bare name is used for the lookup under VfsRoot, and the ".\" form is stored for the ini
    // reader: level "orvak" gives ".\orvak_zorvane3d.ini". With no level name or no VfsRoot the
    // common file is used.
    const bool fits = veStr_Format(perGame, sizeof perGame, "%s_zorvane3d.ini", CommandLineVars.LevelName) != 0;
    if (fits && CommandLineVars.LevelName[0] != '\0' && ShellVars.VfsRoot && veVfs_FileExists(ShellVars.VfsRoot, perGame))
        veStr_Format(SettingsVars.SettingsFile, sizeof SettingsVars.SettingsFile, ".\\%s", perGame);
    else
        veStr_Copy(SettingsVars.SettingsFile, sizeof SettingsVars.SettingsFile, kStartupIniName);
}

void Config_ReadGameSettings(void)
{
    // Has to come first, because every GetSetting below reads the file it picks.
    Config_ChooseSettingsFile();

    char value[kSettingValueSize];
    GetSetting("idioma_interfaz", "es", value, sizeof value);
    if (veStr_ICompare(value, "es") == 0)
        ShellVars.InterfaceLanguage = 1;
    else if (veStr_ICompare(value, "en") == 0)
        ShellVars.InterfaceLanguage = 2;
    // Called after the language is stored. A value other than "es" or "en" leaves the language as
    // it was.
    UiText_SetLanguage();

    // For this key and the next two, only the one word tested for changes the field; any other
    // text leaves the value it already has.
    GetSetting("luces_dinamicas_en_arquitec", "si", value, sizeof value);
    if (IsNo(value))
        SettingsVars.WorldDynamicLightsOff = 1;
    GetSetting("sombras_dinamicas", "si", value, sizeof value);
    if (IsNo(value))
        SettingsVars.ShadowMode = 2;
    GetSetting("ping_servidor", "no", value, sizeof value);
    if (IsYes(value))
        SettingsVars.ShowServerPing = 1;

    // The loop below may stop early, so without this the rows of an earlier pass would remain in
    // the menu.
    std::memset(SettingsVars.PlayerMenuRows, 0, sizeof SettingsVars.PlayerMenuRows);
    PlayerMenuRow& title = SettingsVars.PlayerMenuRows[0];
    GetSetting("menu_jugador", "", title.text, sizeof title.text);
    title.enabled = title.text[0] != '\0';
    if (title.enabled) {
        int rowsRead = 0;
        // Rows must be numbered without gaps: with options 1, 2 and 4 in the file, reading stops
        // at 3 and option 4 is not seen.
        for (int n = 1; n < kPlayerMenuRows; ++n) {
            char key[40];
            PlayerMenuRow& row = SettingsVars.PlayerMenuRows[n];
            veStr_Format(key, sizeof key, "menu_opcion_%d", n);
            GetSetting(key, "", row.text, sizeof row.text);
            veStr_Format(key, sizeof key, "menu_opcion_comandos_%d", n);
            GetSetting(key, "", row.command, sizeof row.command);
            char serverOnly[kMenuTextSize];
            veStr_Format(key, sizeof key, "menu_opcion_srv_%d", n);
            GetSetting(key, "no", serverOnly, sizeof serverOnly);
            if (row.text[0] == '\0' || row.command[0] == '\0') {
                // Either the text or the command may already have been stored, so the half-filled
                // row is wiped before leaving.
                row = PlayerMenuRow {};
                break;
            }
            row.enabled = 1;
            row.serverOnly = IsYes(serverOnly) ? 1 : 0;
            ++rowsRead;
        }
        // A title with no usable row under it would open an empty menu, so it is disabled.
        if (rowsRead == 0)
            title.enabled = 0;
    }

    for (int n = 1; n <= kControlSwitches; ++n) {
        char key[40];
        veStr_Format(key, sizeof key, "configurar_control_%d", n);
        GetSetting(key, "si", value, sizeof value);
        // Keys count from 1 and the array from 0: "configurar_control_35" lands in element 34.
        // Only "no" locks a control.
        SettingsVars.ControlConfigurable[n - 1] = IsNo(value) ? 0 : 1;
    }
}

// Doesn't choose a file itself; it relies on the choice made by Config_ReadGameSettings or
// Config_ChooseSettingsFile.
void Config_ReadLateSettings(void)
{
    char value[kSettingValueSize];
    GetSetting("Retardo_intro", "0", value, sizeof value);
    SettingsVars.IntroDelay = ParseInt(value);
    // An out-of-range delay falls back to 0 rather than to the nearest limit: 75 becomes 0, not
    // 59.
    if (SettingsVars.IntroDelay < 0 || SettingsVars.IntroDelay > 59)
        SettingsVars.IntroDelay = 0;
    GetSetting("Liberar_memoria_basura", "0", value, sizeof value);
    SettingsVars.FreeGarbageMemory = ParseInt(value);
    if (SettingsVars.FreeGarbageMemory < 0 || SettingsVars.FreeGarbageMemory > 1)
        SettingsVars.FreeGarbageMemory = 0;
}

// Both pointers must be valid. The default of 16 stands in for a missing key only; a value without
// digits gives 0, and no range is checked.
void Config_ReadD3D24(int* bpp, int* zbuffer)
{
    char value[kSettingValueSize];
    Plat_IniGetString("d3d24", "Bpp", "16", value, sizeof value, ".\\D3D24.ini");
    *bpp = ParseInt(value);
    Plat_IniGetString("d3d24", "ZBufferD", "16", value, sizeof value, ".\\D3D24.ini");
    *zbuffer = ParseInt(value);
}
