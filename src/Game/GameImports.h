#pragma once
// The game side's imports: the entry points of the parts above it (the
// rules, the command language, the effect systems and the shell) that the
// game side, the rules and the command language call. They sit above those
// callers in the area order, so the program hands them over in this one
// record instead, as the engine receives its module table
// (Engine/ModuleTable.h): the shell fills it in one place
// (Shell_FillGameImports, Shell/ShellGameLinks.h, which calls the fill
// functions the parts above offer for their own entries: the effect
// systems' and the rules' in the mgr section, Commands_FillImports for the
// command language's player and mover entries) and hands it to
// GameMgr_Create, which checks it and installs a copy; the shell hands it
// over again before every host (Game_SetImports), since the settings in its
// shell section change between games.
//
// Each section names its consumer. Required entries are checked where the
// record is handed over, with the module table's checker: a missing one adds
// an error-log entry naming it ("falta la entrada shell.Error") and the
// hand-over fails. An optional entry may be null; its comment says what the
// caller does without it.
//
// To add an entry: put it in its consumer's section with "required" or
// "optional: <what happens without it>", add a required one to
// GameImports_Check (GameImports.cpp), and fill it in Shell_FillGameImports.
// Where the area order lets the caller name the function itself, call it
// directly instead.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"

struct Client;
struct Host;
struct ServerApi;
struct veBitmap;
struct veVFile;
struct veWorld;

// What the client calls of the command language (Game/Client.h).
struct GameClientImports {
    // Required: runs the command lines the server forwarded to this client
    // for its local player (Cmd_RunQueued), once per client frame.
    int (*RunQueuedCommands)(ServerApi* api, Element* localPlayer);
};

// What the host calls (Game/Host.h).
struct GameHostImports {
    // Optional: called at the end of every host frame, after the server and
    // the client ran (tests watch the frames with it); null: nothing is called.
    void (*FrameObserver)(Host* host);
};

// What the effect systems ask of the program (Fx/Fx.h).
struct GameFxImports {
    // Optional: the client whose view the lights, bolts and sprites follow
    // (the local host's); null, or a source that gives null: the effect
    // manager's camera stands in and the player light stays dark.
    Client* (*LocalClient)(void);
};

// The head-up display's image table and the shell's loader of picture files
// of any type, for the overlay commands (Commands/CmdHud.h). All required.
struct CmdHudLinks {
    // The picture of a HUD image number, null for none.
    veBitmap* (*Image)(int number);
    // Puts a picture (owned by the table from then on, null to empty it)
    // and its size at a HUD image number.
    void (*SetImage)(int number, veBitmap* bitmap, int width, int height);
    // A picture file that is not a BMP; null when it cannot be read. May
    // write the name it found back into path (size bytes).
    veBitmap* (*LoadImage)(char* path, size_t size);
};

// The bitmap loaders, the head-up display's glyph table and the queues the
// procedures consume, for the level texture commands (Commands/CmdTextures.h).
// All required.
struct CmdTextureLinks {
    // A new bitmap from a file of fs (or of the disk when null); null when
    // it cannot be read.
    veBitmap* (*LoadBitmap)(const char* name, veVFile* fs);
    veBitmap* (*LoadWithAlpha)(const char* name, veVFile* fs, const char* alphaName);
    // The top-left corner of a character's cell in the picture of font
    // type 1 or 2; 0 when the table has none.
    int (*GlyphOrigin)(int fontType, int font, uint8_t code, int* x, int* y);
    // The procedure switch queue: whether it is full, and an append.
    int (*ProcSwitchesFull)(void);
    int (*QueueProcSwitch)(veBitmap* bitmap, int active);
    // Appends a play (1) or stop (0) of the animated texture of that name;
    // 0 when the queue is full.
    int (*QueueAnimSwitch)(const char* name, int playing);
};

// What the player control (Game/PlayerControl.h), the player's start
// element (Game/DeathMatch.h), the spawn's carried score (Game/Spawn.h), the
// models' shot variable (Game/Door.h) and the system texts' stored answers
// (Game/SystemText.h) call of the command language and the rules. The
// command language's entries come from Commands_FillImports (Commands/CmdLinks.h).
struct PlayerLinks {
    // Required: runs a command file for the event player (CmdFile_Run).
    int (*RunFile)(const char* file, ServerApi* api, Element* eventPlayer);
    // Required: runs one command line for the player (Cmd_Execute on a copy).
    int (*Execute)(ServerApi* api, Element* player, const char* line);
    // Required: sets a variable of the player's character (Var_Set).
    void (*SetVariable)(const char* name, int player, const char* value);
    // Required: fires the current weapon (Weapon_FireCurrent).
    int (*FireCurrent)(ServerApi* api, Element* player, veFloat dt);
    // Required: damages a player (Player_DamageLink, Rules/Weapons.h).
    void (*Damage)(ServerApi* api, Element* attacker, Element* victim, int amount, int knockback);
    // Optional: the stored answer to an input prompt of an online player's
    // character; null: an online prompt has no stored answer to show.
    char* (*StoredAnswer)(int character);
    // Optional: gives the player every weapon while the all-weapons cheat
    // is on, and tells its client of each weapon given; null: the cheat
    // gives nothing.
    void (*GrantCheatWeapons)(ServerApi* api, Element* player);
    // Optional: the game control process the start element runs
    // (Game_Control); null: the element only marks the start.
    ControlProc StartControl;
};

// What the doors and moving platforms (Game/Door.h) and the item objects'
// action key (Rules/ItemObject.h) call of the command language; filled by
// Commands_FillImports.
struct MoverLinks {
    // Optional: runs a command file of a mover ("comandos\<file>") with its
    // event player and second element and gives the file's answer; null:
    // every file answers 1, as a file that says nothing does.
    int (*RunFile)(ServerApi* api, const char* file, Element* eventPlayer, Element* second);
    // Optional: tells a player's client to show the action key while it
    // touches a mover or object that needs it and the head-up display's
    // action-key hint is on; it may renew the per-player touch times it is
    // given. Null: nothing is shown.
    void (*SendActionKeyOrder)(ServerApi* api, veFloat* touchTimes, Element* player);
};

// What the rules (Rules/Damage.h and the rules' modules that run command
// files) call of the command language.
struct RulesLinks {
    // Required: runs a command file for the player and second (CmdFile_Run).
    int (*RunFile)(const char* file, ServerApi* api, Element* player, Element* second);
    // Required: non-zero while a command file runs.
    int (*Running)(void);
    // Required: arms command timer row 31 or 32 with fire time 0.
    void (*Defer)(int row, const char* file, Element* player, Element* second);
    // Required: sets a variable of the player's character (Var_Set).
    void (*SetVariable)(const char* name, int player, const char* value);
    // Required: Cmd_Execute on a copy of the line, for the player.
    int (*Execute)(ServerApi* api, Element* player, const char* line);
    // Required: sends the command line to the player's client on an online
    // server; whether the server must run it itself.
    int (*ForwardToPlayer)(ServerApi* api, const char* word, Element* player, const char* args);
    // Required: Var_Get, the value into out (64 bytes) and its integer.
    int (*GetVariable)(char* out, int index, const char* name);
};

// A text buffer of the command language with its size in bytes.
struct SaveGameText {
    char* text;
    size_t size;
};

// What the save games, the record and the end-of-game music
// (Game/SaveGame.h) reach of the command language: its score, money and
// record texts and its sound channels, which the client's pause key
// (Game/ClientMove.h) also pauses through here. The end-of-game music finds
// its file with the game manager's lookup (mgr.FindSoundFile).
struct SaveGameLinks {
    // Required: the running game's score and money ("%06d" of PUNTUACION
    // and DINERO), the texts the next level start takes over (the loaded
    // score and money; "NOHAY" when nothing is carried), and the record
    // text. (A test that runs the save games without handing imports over
    // may leave them empty: the texts then count as "000000" and nothing is
    // written into them.)
    SaveGameText score;
    SaveGameText money;
    SaveGameText carriedScore;
    SaveGameText carriedMoney;
    SaveGameText record;
    // Optional: the command language's 18 sound channels, mode 1 pausing
    // those that play, 2 resuming them and 3 stopping them all; null: the
    // end of the game leaves the music playing and the pause key has none.
    int (*PauseAllChannels)(int mode);
};

// What the game control (Commands/GameControl.h) asks of the platform and
// the settings; all optional, and the program fills none (tests put their
// own here).
struct GameControlLinks {
    // Optional: the key's current state, without a focus test; null: the
    // platform's.
    int (*KeyHeld)(int virtualKey);
    // Optional: whether a top-level window has exactly this title; null:
    // the platform's lookup, which cannot see other programs' windows and
    // answers no, so a window wait ends at its until-time.
    int (*WindowExists)(const char* title);
    // Optional: whether scripts may start other programs; null: the setting
    // "programas_externos" (Cmd_ProgramsAllowed).
    int (*ProgramsAllowed)(void);
};

// What the client's move builder (Game/ClientMove.h) calls of the shell and
// the command language (the pause key's music is saveGame.PauseAllChannels).
struct ClientMoveLinks {
    // Optional: the shell's remapping table (entry d: the key now used for
    // the function whose default key is d); null: every key is its default.
    const int32_t* keyRemap;
    // Optional: the key test; null: the platform's key state while the game
    // window has the focus. Tests put their own here.
    int (*keyHeld)(int virtualKey);
    // Optional: the shell's hold-back of a key that just took a binding in
    // the player menu, 1 while the game must not see that key down; null:
    // none.
    int (*keyHeldBack)(int virtualKey);
    // Optional: the shell's gamepad rows, pressing and releasing the keys
    // whose button sets are held; run every frame while a joystick exists
    // and the gamepad setting is on. Null: no gamepad.
    int (*gamepadKeys)(void);
    // Optional: plays an interface sound ("wav/zoom_on.wav"); null: silent.
    void (*playSound)(const char* file);
    // Optional: plays the empty sound of a weapon slot fired without
    // ammunition, at most once per refire interval of that weapon; null:
    // silent.
    void (*playEmpty)(int slot);
    // Optional: the shell's weapon adjustment keys. While the level's
    // Configuracion entity switches the mode on (Game/LevelConfigGame.h)
    // they run every move step of a game this process serves (offline or on
    // the server), never on an online client, whose weapons belong to the
    // server. Null: no adjustment keys.
    void (*tuneWeapons)(Client* client);
    // Required: the command language's external-program step (minimise and
    // start, restore; GameControl_ClientExternal), run before every move is
    // sampled.
    void (*externalProgram)(void);
    // Optional: plays the pause key's sound; null: silent.
    void (*playPauseSound)(void);
    // Optional: scrolls the console's message list by lines (negative: back
    // to older lines); null: no console.
    void (*scrollMessages)(int lines);
    // Optional: whether the console is open, whose typing never reaches the
    // letter keys of the move builder; null: never open.
    int (*consoleOpen)(void);
};

// What the client's view (Game/ClientView.h), its markers
// (Game/ClientMarkers.h) and its message pages (Game/ClientMessages.h)
// call of the shell and the rules.
struct ClientViewLinks {
    // Required: the head-up display, drawn over the world; 0 fails the
    // render frame.
    int (*drawHud)(Client* client, veFloat dt);
    // Required: the level actors' frames before the world is drawn, the
    // specific actors (SpecificActor_ClientFrame), then the weapon view
    // (VerArma_ClientFrame); 0 is the critical error of the render.
    int (*specificActorFrame)(Client* client, veFloat dt);
    int (*weaponViewFrame)(Client* client, veFloat dt);
    // Required: the rules' registration of item objects (ItemObject_Radar),
    // the radar icon value of an item object's actor index (its object
    // number), with its flag mark written to flagMark.
    int (*itemObjectRadar)(int actorIndex, int* flagMark);
    // Required: draws one line of the message pages at pixel x, y, its
    // colour code as the first byte.
    void (*drawText)(int x, int y, const char* text);
};

// The console's cheat switches, which the rules (Rules/Damage.h,
// Rules/Weapons.h), the bots (Rules/BotMind.h), the movers (Game/Door.h) and
// the command language's bots_activos (Commands/CmdGame.h) read and the last
// also sets. The switches are the shell's and change while a game runs, so
// these point at them. All optional: a null one counts as off, and
// bots_activos has nothing to set.
struct GameCheatLinks {
    const int* godMode;         // INMUNE: players take no damage
    const int* allWeapons;      // every weapon with full ammunition
    int* botsHoldFire;          // ENEMIGOS / ENEMIES: the bots do not fire
    int* botsHoldStill;         // STATICBOTS: the bots do not move
    const int* moversHoldStill; // STATICBLOCKS: no door or platform moves
};

// Whether the cheat switch an entry above points at is on; null is off.
inline bool Game_CheatOn(const int* cheatSwitch) { return cheatSwitch && *cheatSwitch; }

struct GameImports {
    // The shell's services and settings, for the whole game side
    // (Game/GameGlobals.h). Required: Error, Exit, ExitFailed, Log and Wait.
    // Optional, with the helpers' answer without them: ConsolePrint and
    // ConsoleMessage (the text is dropped), KeyCodeFromName (every key name
    // is unknown), HudImageSize (no image has a size), TeamName (no team
    // has a name). The settings are plain values.
    GameShellLinks shell;
    // The level load's and the frame's steps above the game manager
    // (Game/GameMgr.h, where each entry says what happens without it); all
    // optional, but the effect pool's, the effect manager's and the
    // procedures' entries come as whole sets.
    GameMgrLinks mgr;
    GameClientImports client;
    GameHostImports host;
    GameFxImports fx;
    CmdHudLinks hud;
    CmdTextureLinks textures;
    PlayerLinks player;
    MoverLinks movers;
    RulesLinks rules;
    SaveGameLinks saveGame;
    GameControlLinks gameControl;
    ClientMoveLinks move;
    ClientViewLinks view;
    GameCheatLinks cheats;
};

// The imports in use: the copy the last successful hand-over installed.
// Read by their consumers and written by Game_SetImports, with two
// exceptions the game side makes itself: the player command keeps
// shell.characterNumber in step with the character it gives this machine's
// player, and Cmd_RunQueued turns shell.Error into a log entry while it
// runs the lines a server forwarded. The game manager keeps its own copy of
// the mgr section (GameMgr::links). Tests stand in for the shell and write
// entries directly.
extern GameImports Game_Imports;

// 1 when the record holds every required entry (and no half set);
// otherwise 0 after one error-log entry per fault, each naming the entry.
int GameImports_Check(const GameImports* imports);
// Checks the record and installs a copy as the imports in use; 0, leaving
// the imports in use unchanged, when the check fails or imports is null.
int Game_SetImports(const GameImports* imports);
