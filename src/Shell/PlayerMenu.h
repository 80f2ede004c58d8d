#pragma once
// The player menu: the pages of the in-game menu built once per pass of the
// restart loop, and the key handling that moves through them, edits texts,
// captures new keys and returns the action the window procedure carries out.
//
// Pages (menu id: items): main 2 (6 "Nueva partida", 5 "Cargar partida",
// 22 "Opciones", 72 the user menu title, 85 "Salir"), level 3 (7 the game),
// start 10 (11 "Comenzar"), options 23 (24 screen mode, sliders 25-27,
// 29 controls, choices 68-69, 70 credits), drivers 84 (1000 + n), modes
// 3000 + n (2000 upwards), controls 30 (keys 31-65, choices 66-67),
// credits 71 (bitmap 4000), user options 73 (74-83).
#include <cstddef>
#include <cstdint>

#include "Shell/Menu.h"

struct Menu;
struct ModeEntry;
struct veBitmap;
struct veEngine;

constexpr int kMenuMaxDrivers = 20;
constexpr size_t kMenuStartModeSize = 32;

enum MenuPageId : int {
    MenuPage_Main = 2,
    MenuPage_Level = 3,
    MenuPage_Start = 10,
    MenuPage_Options = 23,
    MenuPage_Controls = 30,
    MenuPage_Credits = 71,
    MenuPage_User = 73,
    MenuPage_Drivers = 84,
    MenuPage_FirstModes = 3000,
};

// Action codes of Gmenu_HandleKey.
enum MenuAction : int {
    MenuAction_None = 1,
    MenuAction_LoadGame = 4,
    MenuAction_NewGame = 7,
    MenuAction_NewGameB = 8,
    MenuAction_NewGameC = 9,
    MenuAction_Quit = 85,
};

extern int MenuLastChosen;   // the id Menu_Key returned last; -1 at start
extern int MenuLastAction;   // -1 at start
extern int MenuGameType;     // the chosen game type; -1 at start
extern int MenuEditingId;    // the item whose text is being edited; -1 for none
extern int MenuCaptureId;    // the key item capturing a key; -1 for none
extern int MenuAddressId;    // the address-entry item id
extern int MenuNameId;       // the name-entry item id
// "comenzar partida" or "cargar partida", read by the level loader.
extern char MenuStartMode[kMenuStartModeSize];
extern float EffectsVolume;  // 0.7 at start
extern int MusicVolume;      // 0-100
// The two volume sliders' values (0.7 at start) and whether the player moved
// the effects slider: a restart builds the pages again with the volumes the
// player chose, and its sound set-up keeps the effects volume.
extern float MenuEffectsSlider;
extern float MenuMusicSlider;
extern int EffectsVolumeChosen;
// The sliders as at start (a new run).
void Gmenu_ResetVolumes(void);
extern veBitmap* MenuCreditsImage;

struct PlayerMenuPages {
    Menu* main;
    Menu* level;
    Menu* start;
    Menu* options;
    Menu* drivers;
    Menu* modes[kMenuMaxDrivers];
    Menu* controls;
    Menu* credits;
    Menu* user;
    veEngine* engine;
    // The name field's text as Gmenu_PlayerName last read it.
    char playerName[kMenuValueSize];
};
extern PlayerMenuPages MenuPages;

// Builds every page from ShellEngine, ModeList and ChosenMode after loading
// the key and gamepad bindings. Menu failures are never fatal: a missing
// credits image or a page that cannot be built adds an error-log entry and
// leaves the program without menus. Returns 0 only without an engine.
int Gmenu_Create(void);
// The driver page and one mode page per driver of the mode rows.
int Gmenu_CreateDriverMenu(veEngine* engine, const ModeEntry* rows, int count, int chosen, int width, int height);
// Frees the credits image and every page and clears their globals.
void Gmenu_Destroy(void);
// One key-down (or menu mouse button) of the window procedure: returns the
// action (MenuAction, 74-83 after a user option was sent).
int Gmenu_HandleKey(intptr_t keyData, uintptr_t virtualKey);
// The player name the next host is made with.
const char* Gmenu_PlayerName(void);
