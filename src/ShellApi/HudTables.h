#pragma once
// The tables that the game side fills and the head-up display draws: the
// layout of the HUD elements, the overlays, messages and bars of level
// scripts, the online scoreboard, the inventory, object and action tables,
// the scanner, the weapon view values, the state the client's system lines
// leave and the queue of commands the server forwards to the client.
//
// One thread writes and reads them, between frames. Every table keeps its
// documented row numbers: row 0 of a 1-based table is unused, and readers
// check every number taken from a row against the table it indexes before
// they use it. Texts are Windows-1252 and always terminated; fill them only
// through the sized copies of Base/Text.h.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Console;
struct Element;

// ---- Layout ----
constexpr int kHudLayoutRows = 21;
enum : int {
    HudElem_ExtraLives = 0,
    HudElem_Health = 1,
    HudElem_Armour = 2,
    HudElem_Ammo = 3,
    HudElem_Score = 4,
    HudElem_Record = 5,
    HudElem_Inventory = 6,
    HudElem_Actions = 7,
    HudElem_Money = 8,
    HudElem_InventoryInfo = 9,
    HudElem_ObjectPanel = 10,
    HudElem_Lives = 11,
    HudElem_Flag = 12,
    HudElem_Scoreboard = 13,
    HudElem_Chat = 14,
    HudElem_Scanner = 15,
    HudElem_Messages = 16,
    HudElem_ActionKey = 17,
    HudElem_HealthBar = 18,
    HudElem_ArmourBar = 19,
    HudElem_Unused = 20,
};
// One element: the level gives x, y and shown; the HUD computes the screen
// position once per level from them and the screen size.
struct HudLayoutRow {
    float unused;
    float givenX;
    float givenY;
    float shown;
    float screenX;
    float screenY;
};
static_assert(sizeof(HudLayoutRow) == 24, "six floats a row");
struct HudLayoutTable {
    HudLayoutRow rows[kHudLayoutRows];
    int32_t computed;   // the level loader clears it; the next Hud_Draw places the elements
};
// Writes: Game (the level's HUD configuration: x, y and shown), Shell (the
// head-up display's screen positions, once per level), Commands (the script
// command that moves or hides an element), ShellApi (its reset).
// Reads: Shell, Rules (the item objects' action key).
extern HudLayoutTable HudLayout;

// ---- Overlays, messages, bars (level scripts) ----
constexpr int kHudOverlayRows = 64;
constexpr int kHudMessageRows = 128;
constexpr int kHudBarRows = 20;
constexpr int kHudDrawnBars = 13;
constexpr uint16_t kHudTableEnd = 65000;   // a row with this number ends its table
constexpr size_t kHudMessageTextSize = 128;
constexpr float kHudScaleFullScreen = 10.0f;
constexpr size_t kHudBarFileSize = 64;

struct HudColour {
    float r, g, b;
};

struct HudOverlay {
    int32_t active;
    uint16_t number;        // 1-64: the picture is HUD image 100 + number
    float endTime;          // game seconds; 0 for none
    int16_t x, y;           // 0 centres; negative counts from the right or bottom edge
    HudColour colour;
    float alpha;
    float scale;            // 1 the image's own size, 10 the whole screen
    int32_t mouse;          // the row may become the mouse-over target
};
extern HudOverlay HudOverlays[kHudOverlayRows + 1];

struct HudMessage {
    int32_t active;
    uint16_t id;
    float endTime;
    int16_t x, y;
    char text[kHudMessageTextSize];
    uint16_t fontSize;      // 1, 2 the large fonts; 3 the console font
    uint16_t font;          // 1-31, or 1-8 for size 3
    float scale;
    float alpha;
    int32_t mouse;
    // The tint of the large fonts' glyphs; the console font's colour is its
    // variant, the font number.
    HudColour colour {255.0f, 255.0f, 255.0f};
};
extern HudMessage HudMessages[kHudMessageRows + 1];

struct HudBar {
    int32_t active;
    int32_t shown;
    int32_t horizontal;     // orientation: set for a horizontal bar
    int32_t x, y;
    int32_t offset;         // horizontal: content start from x; vertical: content base above the frame's bottom
    int32_t value;
    int32_t maximum;
    int32_t countSwitch;    // the bar counts on its own while this is on ...
    int32_t counting;       // ... and this is set; counting stops at the end of the range
    int32_t countUp;        // direction: set counts up to the maximum, clear down to 0
    float countPeriod;      // seconds a step
    float nextStep;         // game time of the next step
    HudColour colour;
    // The level's configuration of the bar (MarcadorBarra, the flying
    // player, the fixed bars 12 and 13); active marks a configured bar. x
    // and y above are the screen position placed from the given values.
    int32_t givenX, givenY;         // 0 centres, negative counts from the right or bottom edge
    int32_t imageWidth, imageHeight;
    int32_t fill[4];                // horizontal range fill[0] - fill[1], vertical fill[3] - fill[2]
    char fullFile[kHudBarFileSize];  // run when the value reaches the maximum
    char emptyFile[kHudBarFileSize]; // run when it reaches 0
    Element* owner;                 // the player the bar was started for; null: the default player
    uint32_t ownerGeneration;       // the owner's stamp: a newer element in its slot is not the owner
};
extern HudBar HudBars[kHudBarRows + 1];
constexpr int kHudHealthBar = 12;
constexpr int kHudArmourBar = 13;

// The overlay number (1-64) or the message id + 1000 under the mouse, found
// by the last Hud_Draw; 0 for none. The client sends it to the server.
extern int32_t HudMouseOver;

// ---- What the HUD reads of the game client ----
constexpr int kHudWeaponCount = 4;
constexpr uint16_t kHudWeaponOwned = 0x8000;
constexpr uint16_t kHudWeaponAmmoMask = 0x00FF;
constexpr uint16_t kHudArmourMask = 0x7FFF;

// The client keeps one and refreshes it every frame before it draws.
struct HudClient {
    uint32_t screenSize;        // width in the high 16 bits, height in the low 16
    int32_t playerInUse;        // nothing is drawn while the local player's row is free
    int32_t health;
    uint16_t armour;            // value in bits 0-14
    uint16_t weapons[kHudWeaponCount]; // bit 15 owned, low byte the ammunition
    uint16_t currentWeapon;     // 0-3
    int16_t flagCarried;        // 1 while the local player carries the flag
    int16_t serverMarker;       // 1: the lives panel shows image 30 in place of 29
    float gameTime;             // seconds
    float ping;                 // seconds
    float pitch;                // the player's pitch in degrees
    Console* console;           // the game manager's console; null takes the shell's
};

// ---- Game values the HUD reads ----
constexpr int kHudObjectiveRows = 10;
constexpr size_t kHudObjectiveTextSize = 128;
constexpr size_t kHudCounterTextSize = 32;
struct HudObjective {
    int32_t used;
    int32_t shown;
    int32_t done;
    char text[kHudObjectiveTextSize];
};
enum : int32_t {
    HudFader_Off = 0,
    HudFader_Black = 1,
    HudFader_Running = 2,
    HudFader_FadeIn = 3,
    HudFader_FadeOut = 4,
};
struct ClientHudStateRecord {
    int32_t lives;
    char score[kHudCounterTextSize];
    char record[kHudCounterTextSize];
    char money[kHudCounterTextSize];
    HudObjective objectives[kHudObjectiveRows + 1]; // rows 1-10
    int32_t inventoryOpen;
    int32_t objectivesOpen;
    int32_t checkpointShown;
    int32_t crosshairShown = 1; // the crosshair display switch (key F); on at start
    int32_t crosshairHidden;    // the camera mode that hides the crosshair
    int32_t playerDead;
    int32_t bloodSplashes;      // enabled by the level
    float respawnDelay;         // seconds; 0 for none
    int32_t faderState;         // HudFader_*
    float faderColour[3];       // red, green, blue 0-255 (FX_FADE_CAMARA)
};
// Writes: Game (the client's move and the level's HUD configuration),
// Commands (the script's score texts and the fader), Shell (the game links:
// lives and death, the crosshair switch), ShellApi (its reset).
// Reads: Shell (the head-up display), Rules (the item objects).
extern ClientHudStateRecord ClientHudState;

// ---- Online scoreboard, players 1-8 (row 0 in single player) ----
constexpr int kScoreRows = 9;
constexpr int kScorePlayers = 8;
constexpr size_t kScoreNameSize = 64;
struct ScoreRow {
    int32_t active;
    char name[kScoreNameSize];
    int32_t score;
    int32_t deaths;
    int32_t flagCarrier;
    int32_t playing;            // 0 when out
    int32_t outForGood;
    int32_t disconnected;
    uint8_t team;               // 1-8
    uint8_t healthLevel;        // 0-3
    int32_t localPlayer;
    float ping;                 // seconds, filled on the server
};
// Writes: Game (the server's updates and the client's view), Rules (damage:
// scores and lives), Shell (the system lines: players out).
// Reads: Shell (the scoreboard panel), Commands (the game commands),
// ShellApi (its helpers).
extern ScoreRow ScoreRows[kScoreRows];

// ---- Inventory, objects, actions ----
// Every player's inventory: 16 rows of 21 slots. Offline every player uses
// row 0; on an online server a player uses the row of its character number
// (1-15) and the server's own player row 0, which is also the row a client
// keeps of its own player. Slot 0 of a row is its header (its object number
// counts the entries added), slot 1 always holds object 1, slots 2-20 the
// objects picked up. The head-up display draws row 0 as Inventory.
constexpr int kInventoryRows = 16;
constexpr int kInventorySlots = 20;
constexpr int kObjectCount = 50;
constexpr size_t kObjectNameSize = 64;
constexpr size_t kObjectNameKept = 17;     // characters kept of a file, name or group
constexpr size_t kObjectLineSize = 30;
constexpr size_t kObjectLineKept = 28;     // characters kept of an action text
constexpr int kObjectLines = 4;
constexpr size_t kCurrencyNameSize = 32;
constexpr int kActionWords = 8;
constexpr size_t kActionWordSize = 32;

struct InventorySlot {
    uint16_t object;            // 1-50; 0 for an empty slot
    uint16_t actorRow;          // the actor row of the object's model
    uint16_t count;             // 1-99
    uint16_t reserved;
    // 1 for the entry that is selected (slot 1 starts so); the head-up
    // display keeps such a slot's cell but draws nothing in it.
    int32_t selected;
};
extern InventorySlot InventoryRows[kInventoryRows][kInventorySlots + 1];
// Set on every change of an inventory; read and cleared by the head-up
// display's inventory panel and the client's move builder.
extern int32_t InventoryChanged;
// Moved by the client's selection keys, one slot and one grid cell a
// press; the HUD corrects them (an empty slot goes back to the first held
// one, a frame past a row's end wraps to the next row).
constexpr int kInventoryCellStep = 42;
extern int16_t InventorySelected;       // 1-20
extern int32_t InventoryFrameX;         // (0, 0): no selection frame
extern int32_t InventoryFrameY;
extern int16_t ActionSelected;          // 1-8
extern char ActionSelectedWord[kActionWordSize];

// The level's objects 1-50 (row 0 unused), filled at level start from its
// ItemObject entities: the first entity of an object number gives each
// field. The head-up display shows the action labels as the first set of
// description lines and the action files as the second.
struct ObjectInfo {
    char file[kObjectNameSize];     // "objetos\" + the entity's actor file
    char name[kObjectNameSize];     // "Sin nombre" when the entity gives none
    char group[kObjectNameSize];    // "Luz" marks a light source
    uint16_t value;                 // the entity's amount; nothing reads it
    char lines[kObjectLines][kObjectLineSize];      // action labels
    char moreLines[kObjectLines][kObjectLineSize];  // action files
    int32_t buyPrice;               // above 0: the item object is for sale at this price
    int32_t sellPrice;              // 0 or less: cannot be sold
    // Where ITEMOBJECT_POS moves the object; the item object's control
    // clears the pending flag when it has placed it.
    int32_t placementPending;
    veVec3 placementPosition;
    int32_t placementMode;
    veFloat placementDelay;         // 3.0 at level start
    veVec3 homePosition;            // the entity's origin
};
// Writes: Rules (the inventory fills and clears it, the item objects place
// them), Commands (the position commands' placement), ShellApi (its reset).
// Reads: Shell (the object panels), Game (the player control's move text).
extern ObjectInfo Objects[kObjectCount + 1];
extern char CurrencyName[kCurrencyNameSize];
extern char ActionWords[kActionWords][kActionWordSize];

// ---- Scanner ----
constexpr int kScannerMarks = 40;
struct ScannerMark {
    int32_t used;
    int32_t image;              // HUD image number
    int32_t small;
    int32_t dx, dy;             // from the scanner's centre
};
struct ScannerConfig {
    int32_t size;               // side of the scanner square
    float alpha;
    float marksAlpha;
    int32_t ownImage;           // HUD image of the player's own mark
    ScannerMark marks[2][kScannerMarks];
    int32_t filling;            // the set the client's radar step is filling; the HUD draws the other
};
extern ScannerConfig Scanner;

// ---- Weapon view values (weapons 1-4 in rows 0-3) ----
// The view half of each weapon's configuration, which the weapon adjustment
// mode changes live: per view (first person, third person) the model
// position, shot origin, muzzle flash position and orientation, and the
// model scale; the projectile scale; the crosshair's drop and pitch divisor.
struct WeaponView {
    veVec3 position;
    veVec3 shot;
    veVec3 flash;
    veVec3 orientation;         // degrees
    float scale;
};
struct WeaponViewConfig {
    WeaponView first;
    WeaponView third;
    float projectileScale;
    float crosshairDrop;
    float crosshairPitchDivisor;
};
extern WeaponViewConfig WeaponViews[kHudWeaponCount];

// ---- Left by the client's system lines ----
constexpr size_t kGameOverTextSize = 64;
constexpr size_t kMatchClockSize = 16;
constexpr size_t kChatLineSize = 128;
constexpr int kChatHistoryRows = 200;      // rows 1-200; 0 unused
constexpr size_t kChatRowSize = 120;
constexpr int kChatVisibleRows = 8;
constexpr int kClientActorRows = 264;            // actor numbers 0-263
constexpr float kHudTimerRequest = 666.0f; // a panel timer asking to be started

struct ClientWeaponState {
    int32_t weapon;
    float timer;
    uint8_t flag;
};

struct SystemLineState {
    uint8_t gameOver;
    int32_t gameOverPanel;
    char gameOverText[3][kGameOverTextSize];
    char gameMode[kGameOverTextSize];
    char matchClock[kMatchClockSize];
    char chatLine[kChatLineSize];
    char chat[kChatHistoryRows + 1][kChatRowSize];
    uint8_t chatWrite;
    uint8_t chatFirst;
    uint16_t objectPanel;       // 1-50
    float objectPanelTimer;
    float actionKeyTimer;
    ClientWeaponState weapons[kClientActorRows];
    float eyeHeight;            // 0 makes the camera measure it again
    int16_t localActor;         // 0 or 250-263
};
// Writes: Shell (the system-line reader, the head-up display's timers and
// panels), Commands (the player commands: local actor, eye height, weapons;
// the action-key request), Game (the client's camera: eye height), Rules
// (the item objects' panel), ShellApi (its reset). Reads: the same areas.
extern SystemLineState SysLines;

// ---- Commands forwarded by the server ----
constexpr int kNetCmdSlots = 64;
constexpr size_t kNetCmdTextSize = 256;
struct NetCmdSlot {
    uint8_t used;
    char text[kNetCmdTextSize];
};
// Slot 0's first byte counts the texts queued; slots 1-64 hold them.
extern NetCmdSlot NetCmdQueue[kNetCmdSlots + 1];

// Back to the values at start (a level's tables empty, the scoreboard and
// the system-line state cleared, the layout to be placed again).
void HudTables_Reset(void);
