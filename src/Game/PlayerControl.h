#pragma once
// The player control process, control process 0: run by the server once per
// frame for each player (and once per received move for a remote player) and
// by the client for its own predicted player. It turns the player's move
// into velocity, jumps, firing and animation, visits the key-command table
// for the local player, delivers the one-shot requests that other parts of
// the program leave for the player, applies lava, drowning and falls, and
// runs the touch functions of the world models and actors the player's box
// meets. The api's side flag selects what each side does; command files run
// on the server side only, a client sends a key command to the server as a
// text line.
//
// A move from a peer is never trusted: before anything reads it, values
// that are not finite become 0, the forward speed and the pitch are clamped,
// and the weapon slot, the selected object and the action are bounded to
// their tables (an index outside them is dropped). The object names and
// the action words are the head-up display's tables.
#include <cstdint>

#include "Base/Math.h"
#include "Game/ClientMove.h"

struct Element;
struct ServerApi;
struct MoveCmd;
struct GameRules;

constexpr int kKeyCommandRows = 17;
constexpr int kKeyCommandEnd = 666;
constexpr int kNoPendingRow = 99;
constexpr int kPlayerFileSize = 64;
constexpr veFloat kPlayerGravity = 1600;
constexpr veFloat kMaxPitch = 1.5f;
constexpr int kSurfaceCustomCount = 8;

// The move buttons are the move builder's; the control names the strafes by
// the side they go to.
enum : uint16_t {
    MoveButton_StrafeRight = MoveButton_StrafeA,
    MoveButton_StrafeLeft = MoveButton_StrafeB,
};

// Player motion numbers.
enum : uint8_t {
    PlayerMotion_Run = 1,
    PlayerMotion_Hit = 2,
    PlayerMotion_Idle = 4,
    PlayerMotion_Shoot = 7,
    PlayerMotion_Jump = 11,
    PlayerMotion_CrouchWalk = 12,
    PlayerMotion_CrouchIdle = 13,
    PlayerMotion_NoGravity = 16,
    PlayerMotion_Swim = 17,
};

// One key bound to a command file by the level.
struct KeyCommandRow {
    int32_t active;
    int32_t key;              // virtual key; kKeyCommandEnd ends the table
    veFloat repeatInterval;
    veFloat nextTime;
    char file[kPlayerFileSize];
};

// One option of the player menu.
struct PlayerMenuOption {
    int32_t enabled;
    int32_t hostOnly;
    char file[kPlayerFileSize];
};
constexpr int kPlayerMenuOptions = 16;

// The program-wide values the player control reads and consumes.
struct PlayerControlGlobals {
    Element* hostPlayer = nullptr;
    int32_t execState = 0;            // 2: the window is minimised for an external program
    int32_t promptState = 0;          // 3: answered
    char promptAnswer[256] = {};
    char promptFile[kPlayerFileSize] = {};
    int32_t levelChangeFlag = 0;
    char levelChangeFile[kPlayerFileSize] = {};
    // Set by CARGAR_NIVEL with its file; the next level's reset turns it
    // into levelChangeFlag, so the file runs in the level it goes to.
    int32_t levelChangePending = 0;
    int32_t levelStartFlag = 0;
    char levelStartFile[kPlayerFileSize] = {};
    char selectionFile[kPlayerFileSize] = {};
    char panelSelectionFile[kPlayerFileSize] = {};
    int32_t consoleRunFlag = 0;
    char consoleRunFile[kPlayerFileSize] = {};
    int32_t consoleOpen = 0;
    int32_t paused = 0;
    int32_t gameOver = 0;
    int32_t checkpointRequest = 0;
    veFloat checkpointUntil = 0;
    int32_t checkpointShown = 0;
    veFloat fixedCameraReturn = 0;
    int32_t pendingFixedCamera = 0;
    veFloat movementLockUntil = 0;
    // The command language's movement lock, set by mov0 and cleared by mov1
    // (Commands/CmdPlayer.cpp) and by the lock's timer here; while it is set
    // the client's move sampler (Game/ClientMove.cpp) lets the player
    // neither walk, strafe nor jump.
    int32_t movementLocked = 0;
    int32_t jumpImpulse = 0;          // the current player's, for the move builder
    veFloat speedRestoreTime = 0;
    int32_t actorBounce = 0;
    // Surfaces under the local player, for footstep and ambience sounds.
    int32_t surfaceGround = 0;
    int32_t surfaceWater = 0;
    int32_t surfaceHeadUnderWater = 0;
    int32_t surfaceLava = 0;
    int32_t surfaceCustom[kSurfaceCustomCount] = {};
    int32_t firedThisFrame = 0;
    int32_t jumpedThisFrame = 0;
    int32_t pendingKeyRow = kNoPendingRow;
    int32_t pendingKeyPlayer = 0;
    int32_t pendingMenuOption = kNoPendingRow;
    int32_t pendingPanelSelection = 0;
    int32_t selectionPlayer = 0;
    KeyCommandRow keys[kKeyCommandRows] = {};
    PlayerMenuOption menu[kPlayerMenuOptions] = {};
};
extern PlayerControlGlobals PlayerCtl;

// The key rows as a level starts: unclaimed, "tecla_comandos.ini", key 666.
void Player_ResetKeyCommands(void);
// Forgets what the last level's commands left timed on its clock: the game
// over of finj, the lock of mov0, the speed restore of velocidad and the
// checkpoint sign. A level-change file CARGAR_NIVEL left becomes due here,
// to run in the new level's first player control pass.
void Player_ResetLevelState(void);
// Makes a peer's move safe to use, in place; a weapon slot outside 0-3
// becomes the current one.
void Player_SanitizeMove(MoveCmd* move, int currentWeapon);

// Control process 0. Result 1 always.
int Player_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

constexpr int kGameControlProcess = 14;
// The game rules' table for the host: control process 0, the DeathMatchStart
// class, the player spawn and the start reset.
const GameRules* Player_Rules(void);
