#pragma once
// Game state that the shell's window procedure and mouse look share with the
// client, the game rules, the level loader and the command language. The
// game writes the view permissions, the key-C settings, the light ownership
// and the pause states; the shell writes the view switches, the mouse values
// and the requests. One thread; read and written between frames.
//
// All of it lives in one record, GameVars, so that a test starts from the
// initial values with one assignment (GameVars = GameGlobals{}); the program
// names its fields through it (GameVars.MouseX).
#include <cstddef>

constexpr int kViewKeyCount = 4;            // Q, A, Z, X
constexpr size_t kConsoleNoticeSize = 256;
constexpr size_t kPendingServerTextSize = 128;

struct GameGlobals {
    // The three view switches: (1, 0, 0) for Q, (0, 0, 0) for A, (0, 1, 0)
    // for Z, (0, 1, 1) for X. The first is the first-person flag the head-up
    // display reads; the second also hides the crosshair.
    int FirstPersonView = 0;
    int CrosshairHiddenView = 0;
    int ViewExtraSwitch = 0;
    // One per view key, from the level's configuration: a view key acts only
    // while its entry is set.
    int ViewPermissions[kViewKeyCount] = {};
    // The two settings of the level's player start that must both be non-zero
    // for key C to act, and the request key C leaves for the player movement.
    int KeyCAllowed[2] = {};
    int KeyCMoveRequest = 0;
    int PlayerHasLight = 0;
    int PlayerLightOn = 0;
    // View keys and key C do nothing while the client is paused; view keys
    // also do nothing while the camera holds the view.
    int ClientPaused = 0;
    int CameraViewLock = 0;

    // Bit 0 left button held, bit 1 right button held.
    int MouseButtons = 0;
    // The cursor in client coordinates, updated every frame.
    int MouseX = 0;
    int MouseY = 0;
    // This frame's view change from the mouse.
    float MouseTurnX = 0;
    float MouseTurnY = 0;
    // Initial 1; the level loader and a script command change it.
    int MouseLookEnabled = 1;
    // Set by the game rules while mouse look must not run.
    int MouseLookPaused = 0;
    // The console's open flag as it was when the last key was handled.
    int ConsoleWasOpen = 0;

    // A question of the command language: the text, and the state 0 none,
    // 1 waiting, 2 shown, 3 dismissed.
    char ConsoleNotice[kConsoleNoticeSize] = {};
    int ConsoleNoticeState = 0;
    // Set by the level change after it saved the game: the window procedure
    // makes a new host on the next message.
    int HostRecreateRequested = 0;

    // A text line for the server: the shell fills it and sets the flag, the
    // client's render step sends it as a text record and clears the flag.
    char PendingServerText[kPendingServerTextSize] = {};
    int PendingServerTextFlag = 0;

    // The target symbol a level shows the local player: its number 1-9
    // (0 none) and its point; set by the command language, reset by every
    // level load.
    int TargetSymbol = 0;
    float TargetSymbolAt[3] = {};

    // Set by the first view element the server sends in this process, which
    // prints the program's credit banner on the console.
    int CreditBannerShown = 0;
};
extern GameGlobals GameVars;

// ---- The program shell, as the game side reaches it ----
// The shell sits above the game side, so the game never names its functions:
// they come as the shell section of the game side's imports (Game_Imports,
// Game/GameImports.h, which says which are required), handed over with the
// settings before every host. The helpers below only leave an error-log
// entry or do nothing while an entry is null (tests, tools).
struct veVFile;
constexpr int kGameNameSize = 128;

struct GameShellLinks {
    // The critical-error exit. It normally does not return; when it does (a
    // second error while one is under way, a test hook) the caller still
    // unwinds with its failure result.
    void (*Error)(const char* text);
    // The orderly exit with its reason; does not return in the program.
    void (*Exit)(const char* text);
    // The orderly exit after what the program was told to do failed: the
    // same way out with a failure code.
    void (*ExitFailed)(const char* text);
    // One line of the process log.
    void (*Log)(const char* text);
    // Printed text on the console ("[SRV]" texts, the print operation).
    void (*ConsolePrint)(const char* text);
    // A received message line; an online "[SISTEMA]" line goes to the
    // shell's system-line reader instead of the screen.
    void (*ConsoleMessage)(const char* text);
    // Blocks the program for the given milliseconds (the host's waits).
    void (*Wait)(int milliseconds);

    veVFile* vfsRoot;               // the program's folder; null: straight from disk
    int online;                     // the Server or Client option
    int english;                    // interface language English
    int characterNumber;            // this player's character, 1-15
    int botsWanted;                 // single-player bots, at most 4
    int showStats;                  // the ShowStats option
    char gameName[kGameNameSize];   // the Map option: the game's name
    int shadowsForcedOff;           // the setting "sombras_dinamicas" is "no"
    int* carryOver;                 // the Salirjuego option; the carry-over reader clears it
    // The virtual-key code of a key name of the shell's table, 0 for a name
    // it does not know.
    int (*KeyCodeFromName)(const char* name);
    // The size of a head-up display image; 0 when it has none.
    int (*HudImageSize)(int image, int* width, int* height);
    // The online server's game mode: 1 capture the flag, 2 team survival,
    // 3 free; anything else ends no match by itself.
    int onlineGameMode;
    // The level's name of team 1-8; null or empty for none.
    const char* (*TeamName)(int team);
};

// Formatted calls of the links above. The texts are the system's own; text
// that comes from a peer or a file is passed as a "%s" argument, never as
// the format. Lines are cut to 1,023 bytes.
void Game_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Game_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Game_ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The server's own lines (who joined, who left, who was refused): the
// console's and the process log's, since a server runs unattended.
void Game_ServerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Picks the text of the interface language.
const char* Game_Text(const char* spanish, const char* english);
// The name of team 1-8 for the players' texts (the level's, through
// shell.TeamName) into out, which holds size bytes; its number when the
// level gives it no name. 0 when it was cut.
int Game_TeamName(int team, char* out, size_t size);
