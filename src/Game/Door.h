#pragma once
// Doors and moving platforms: world models of the level (brush models of the
// ".bsp") that move along the path stored with the model in the level's
// motions. The level places them with Door and MovingPlat entities; the
// server spawns one element per entity, Model_PathControl moves it along the
// path while it is in state 10, and the class's touch function decides when
// it starts: a player touching it (or standing on a platform), a projectile
// hitting it, or another element touching it, each gated by the entity's
// settings and by the answer of the entity's command file.
//
// Everything that decides runs on the server; on a network client the same
// path control only carries the model along between the server's records.
// One thread.
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;
struct veBspModel;
struct veMotion;
struct vePath;

constexpr const char* kDoorClass = "Door";
constexpr const char* kMovingPlatClass = "MovingPlat";
constexpr int kDoorControlIndex = 1;
constexpr int kDoorTouchIndex = 2;
constexpr int kMovingPlatControlIndex = 3;
constexpr int kMovingPlatTouchIndex = 4;
constexpr int kMoverPlayers = 8;            // per-player values: 0 offline, 0-7 online
constexpr veFloat kMoverTouchDebounce = 0.3f;
constexpr veFloat kMoverHoldOff = 2.0f;
// Sound index rows of the level's index tables.
constexpr int kDoorStartSound = 2;
constexpr int kDoorLockedSound = 22;
constexpr int kMovingPlatStartSound = 23;
constexpr int kMovingPlatLockedSound = 24;

// Places of the entity's fields in the class's declaration (Door and
// MovingPlat share the layout).
enum MoverField : int {
    MoverField_Model,
    MoverField_Loop,
    MoverField_NeedsUseKey,
    MoverField_Origin,
    MoverField_TouchFile,
    MoverField_ShotFile,
    MoverField_OtherFile,
    MoverField_OpensWhenShot,
    MoverField_OpensForOthers,
    MoverField_StartsMoving,
    MoverField_OpensForPlayers,
    MoverField_RetriggerWhileMoving,
    MoverField_Sounds,
    MoverField_ActionKeyOrder,
    MoverField_DebounceMode,
    MoverField_Element,
    MoverField_Count
};

// What a mover keeps in its element's class settings block: the settings
// copied at spawn and the per-player trigger times.
struct MoverSettings {
    int32_t needsUseKey;
    int32_t opensWhenShot;
    int32_t opensForOthers;
    int32_t opensForPlayers;
    int32_t loop;
    int32_t retriggerWhileMoving;
    veFloat lastTouchTime[kMoverPlayers];
    veFloat nextAllowedTime[kMoverPlayers];
    veFloat nextTime;
    // When each player was last told to press the action key: apart from
    // the touch times, so that the order never renews the debounce window
    // that the same touch is about to test.
    veFloat actionKeyTimes[kMoverPlayers];
};
static_assert(sizeof(MoverSettings) <= kElementSettingsSize, "the mover settings fit the class settings block");

MoverSettings Mover_GetSettings(const Element* element);
void Mover_SetSettings(Element* element, const MoverSettings& settings);

// The level's switch of its models, in a record so that a test resets it
// with one assignment. What the movers call of the command language, and
// the console's STATICBLOCKS cheat, which holds every mover too, come in the
// imports' movers and cheats sections (Game/GameImports.h).
struct MoverGlobals {
    // Zero while the level's models are switched off: no mover moves.
    int32_t modelsActive = 1;
};
extern MoverGlobals Movers;

// The one call point for a mover's command files: 1 for a null or blank
// file name and while no runner is linked, else the runner's answer.
int Mover_RunFile(ServerApi* api, const char* file, Element* eventPlayer, Element* second);

// The per-player index of a player element: 0 offline, online its number
// 0-7 from its status bits.
int Mover_PlayerIndex(const Element* player);

// How a trigger (door, platform, command model, command volume) lets a
// player's touch or shot through before its file runs.
struct TriggerGates {
    int32_t needsUseKey;      // a touching player must hold the use button
    int32_t actionKeyOrder;   // and is told to, while the hint is on
    int32_t debounceMode;     // 0: 0.3 s contact debounce; else hold-off
};
// The use-key gate and the debounce of one touch at time now, on the
// trigger's settings s (the per-player times are renewed there). touch is
// true for a player's own touch, false for a shot (which counts as its
// owner's, player) or another element. 1 when the touch goes on.
int Mover_PassGates(ServerApi* api, MoverSettings* s, const TriggerGates& gates, Element* player, bool touch,
                    veFloat now);

// The shot step of a trigger's touch: other's hit code 1001-1004 is a shot
// of weapon 1-4, which spends the code (cleared) and returns the weapon
// number; 0 for any other hit code, which stays as it is.
int Mover_TakeShot(Element* other);

// The motion the level gives a world model, and the path a mover follows:
// the first path of a leaf motion (null for any other motion).
veMotion* Mover_ModelMotion(ServerApi* api, const veBspModel* model);
vePath* Mover_MotionPath(const veMotion* motion);

// The element the server spawned for an entity's data block (its entity
// data), of the class; null when there is none.
Element* Mover_ElementOfEntity(ServerApi* api, const char* className, const void* entityData);

// SpawnFn of the classes. A missing model, motion or path is a critical
// error with the entity's name. Result 1.
int Door_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int MovingPlat_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
// TouchFn of the classes, also control processes 2 and 4. Result 1.
int Door_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
int MovingPlat_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
// Control processes 1 and 3: moves a state 10 element along its model's
// path. Result 1.
int Model_PathControl(ServerApi* api, Element* element, Element* other, veFloat dt);
// The Door's blocked function: a blocked door waits where it is.
void Door_Blocked(ServerApi* api, Element* mover, Element* blocker);

// Fills the movers' entries of the game rules: the two classes and control
// processes 1-4.
void Mover_AddRules(GameRules* rules);
