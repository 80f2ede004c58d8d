#pragma once
// The command line and the settings files. The command line is parsed once
// at start-up; the start-up keys of ".\zorvane3d.ini" are read before
// anything else and the per-game settings at every pass of the restart loop.
// Settings are never fatal: a missing file or key gives the default.
#include <cstddef>
#include <cstdint>

constexpr size_t kCmdTokenSize = 260;     // option words and arguments
constexpr size_t kPlayerNameSize = 64;
constexpr size_t kMaxNameChars = 14;      // -Name keeps at most this many
constexpr size_t kUserNameChars = 63;
constexpr size_t kLevelNameSize = 128;
constexpr size_t kLevelPathSize = 256;
constexpr size_t kGameKeySize = 64;
constexpr size_t kCmdVarTextSize = 64;
constexpr int kCmdVarRows = 21;           // row 0 is never used
constexpr int kCmdVarMax = 20;
constexpr int kPlayerMenuRows = 11;       // title row 0 and user rows 1-10
constexpr int kMenuTextSize = 32;
constexpr int kControlSwitches = 35;
constexpr size_t kSettingValueSize = 25;
constexpr size_t kSettingsFileSize = 260;
constexpr uint8_t kOnlineNameCode = 27;   // first of the three bytes before an online name

constexpr const char* kStartupIniName = ".\\zorvane3d.ini";
constexpr const char* kSettingsSection = "zorvane3d";
constexpr const char* kAutoLevelFile = "levels\\autonivel.ini";
constexpr size_t kAutoLevelBytes = 64;
constexpr const char* kDefaultCommandLine = "-pickmode -name Jugador -map orvak";

struct CmdLineVar {
    char name[kCmdVarTextSize];
    char value[kCmdVarTextSize];
};

struct PlayerMenuRow {
    int enabled;
    int serverOnly;
    char text[kMenuTextSize];
    char command[kMenuTextSize];
};

// The values the command line sets, in one record: Config_ResetCommandLine
// (and a test) puts back the initial values with one assignment.
struct ConfigCommandLine {
    char PlayerName[kPlayerNameSize] = {};
    char ServerAddress[128] = {};
    char LevelName[kLevelNameSize] = {};
    char GameName[kLevelNameSize] = {};
    char LevelPath[kLevelPathSize] = {};
    float GammaSetting = 1.0f;
    int ShowStatsSwitch = 0;
    int PickModeSwitch = 0;               // -PickMode or -PrevMode: the driver dialog opens
    int UsePreviousMode = 0;
    int CarryOver = 0;
    char GameKey[kGameKeySize] = {};
    int OnlineGame = 0;
    int IsServer = 0;
    uint8_t CharacterNumber = 1;          // 1-15
    int16_t CharacterModelOffset = 0;
    uint8_t TeamNumber = 1;               // 1-8
    uint8_t OnlineGameMode = 0;
    uint8_t ServerGameMode = 0;
    CmdLineVar CmdLineVars[kCmdVarRows] = {};
    int CmdLineVarCount = 0;
};
extern ConfigCommandLine CommandLineVars;

// The values the settings files set, in one record as well.
struct ConfigSettings {
    // Set by the start-up keys.
    int ReadSystemSetting = 1;            // Leer_sistema, 0 or 1
    int RepairAnimationOffset = 0;        // reparar_desplazamiento_animacion
    float RepairAnimationHeight = 0;      // reparar_altura_animacion
    // modo_video: the name of the mode row the automatic choice tries first
    // ("800 x 600 Window"), empty for the usual order.
    char StartModeName[kSettingValueSize] = {};

    // Set by the per-game settings.
    int WorldDynamicLightsOff = 0;
    int ShadowMode = 1;                   // 2 when dynamic shadows are off
    int ShowServerPing = 0;
    PlayerMenuRow PlayerMenuRows[kPlayerMenuRows] = {};
    int ControlConfigurable[kControlSwitches] = {};
    int IntroDelay = 0;                   // 0-59 seconds, 0 = until a key
    int FreeGarbageMemory = 0;            // 0 or 1
    // The settings file of the current pass (".\<level>_zorvane3d.ini" or
    // ".\zorvane3d.ini").
    char SettingsFile[kSettingsFileSize] = ".\\zorvane3d.ini";
};
extern ConfigSettings SettingsVars;

// Reads one token at pos. With isOption the token must begin with "-" and
// the word after it is stored; without, a "-" token gives null, and a token
// in double quotes is read up to its closing quote (none before the end of
// the line or a newline gives null). The token is cut to fit out, but the
// position always moves past all of it. Returns the position after the blank,
// newline or quote that ended the token (the end of the line when it ended
// there), or null when there is no token.
const char* Calvid_ReadArg(const char* pos, int isOption, char* out, size_t outSize);

// Parses the whole command line into the globals above and HostSetup.
// Returns 1; a fatal error goes to the fatal hook and returns 0 when the
// hook returns.
int Config_ParseCommandLine(const char* line);
// Where the parser's fatal texts go; null restores Calvid_Error. A hook that
// returns makes the parser stop and return 0 (tests and the fuzzer).
typedef void (*Config_FatalHook)(const char* message);
void Config_SetFatalHook(Config_FatalHook hook);
// Restores every command-line global to its initial value (tests, fuzzer).
void Config_ResetCommandLine(void);

// Reads the start-up keys of ".\zorvane3d.ini" (modo_video among them);
// returns the value of "generar_informe_log " as 1 for "si", else 0.
int Config_ReadStartupKeys(void);
// Chooses SettingsFile: ".\<LevelName>_zorvane3d.ini" when the program's
// folder holds it, else ".\zorvane3d.ini". Costs one file lookup.
void Config_ChooseSettingsFile(void);
// Chooses SettingsFile for this pass and reads language, lights, shadows,
// ping, player-menu rows and control switches.
void Config_ReadGameSettings(void);
// Reads Retardo_intro and Liberar_memoria_basura from SettingsFile.
void Config_ReadLateSettings(void);
// Bpp and ZBufferD of ".\D3D24.ini", default 16 each.
void Config_ReadD3D24(int* bpp, int* zbuffer);
