#pragma once
// The client's moves: once per client frame in network state 4 the player's
// keys, mouse and joystick become one move that goes to the server (tag 1).
// A network client also applies the move at once to its own player through
// the same control process the server runs (prediction) and keeps it queued
// until a record of its player shows the server has applied it; every such
// record puts the player back at the server's state and replays the moves
// still queued (reconciliation). An in-process client only sends: the
// server writes its elements directly in the same frame.
//
// One allocation per queued move. The queue holds at most 999 moves, about
// ten seconds at 100 frames a second of a server that stopped answering;
// the 1,000th is a critical error.
#include <cstdint>

#include "Base/Math.h"

struct Client;
struct Element;

// One queued move and the position of the own player when it was made.
struct MoveNode {
    veFloat clientTime;
    veFloat step;
    veFloat forward;
    veFloat pitch;
    veFloat yaw;
    veVec3 position;
    uint16_t buttons;
    uint16_t weapon;
    uint16_t item;
    uint16_t value;
    MoveNode* next;
};

constexpr int kMaxQueuedMoves = 999;

// Move buttons.
enum : uint16_t {
    MoveButton_Jump = 0x1,
    MoveButton_StrafeA = 0x2,
    MoveButton_StrafeB = 0x4,
    MoveButton_Fire = 0x8,
    MoveButton_Use = 0x20,
    // The camera is in first person, zoomed or not: the weapons start a
    // shot from the eye with it, and a death keeps the fallen body's view.
    MoveButton_FirstPerson = 0x40,
};

constexpr veFloat kMoveTurnRate = 3.0f;      // radians a second for the turning keys
constexpr veFloat kMovePitchLimit = 1.5f;
constexpr veFloat kMoveDefaultSpeed = 700.0f;
constexpr veFloat kMoveJumpInterval = 0.5f;  // right-button jumps and jumps off an actor
constexpr int kMoveJoystickDeadZone = 5000;
constexpr int kMoveWeaponSlots = 4;
constexpr uint16_t kMoveItemOwned = 0x8000;
constexpr veFloat kMovePauseInterval = 0.5f;   // the pause key's repeat guard
constexpr veFloat kMoveScrollInterval = 0.15f; // Shift + Up or Down in an online game

// The movement key pressed last, kept for the actor bounce.
enum : uint8_t {
    MoveKey_None = 0,
    MoveKey_Up = 1,
    MoveKey_Down = 2,
    MoveKey_Right = 4,
    MoveKey_Left = 8,
};

// Input state the move sampler keeps between frames, with the settings the
// game rules, the shell and the level write into it. One record so that a
// test starts over with one assignment (ClientMoveVars = ClientMoveState{}).
struct ClientMoveState {
    // The game rules' current player speed, units per second.
    veFloat playerSpeed = kMoveDefaultSpeed;
    // The level's fixed-camera direction mode: the arrow keys turn the
    // player to four fixed headings.
    int directionMode = 0;
    // The level lets the walk key (V) set a forward speed of 1 offline.
    int walkAllowed = 0;
    // Nothing is sampled while set: the shell switched input off, or an
    // external program a command started is running.
    int inputOff = 0;
    // The shell's mouse Y inversion setting.
    int invertMouse = 0;
    // The level has been shown for 0.5 s: mouse look and firing may act.
    int levelShown = 0;
    // Every weapon is granted (cheat or level setting).
    int allWeapons = 0;
    // Set by the specific actors when the local player touched a solid one,
    // and while it stands on one; cleared here once used.
    int actorBounce = 0;
    int standingOnActor = 0;
    // The first-person view's zoom factor (1, 0.5, 0.25, 0.1); any other
    // view is seen at 1.
    veFloat zoom = 1.0f;
    // Kept between frames.
    int32_t queued = 0;              // moves in the queue, process-wide as its limit
    veFloat nextJumpTime = 0.0f;     // right-button jump guard
    veFloat nextActorJumpTime = 0.0f;
    veFloat nextEmptySound[kMoveWeaponSlots] = {};
    uint8_t lastMoveKey = MoveKey_None;
    int zoomWasDown = 0;
    // The pause, objectives, inventory, selection and flying keys, each
    // acting on a fresh press (MenuKey_* order), with the pause key's repeat
    // guard and the console scroll's.
    uint8_t menuKeysDown[8] = {};
    veFloat nextPauseTime = 0.0f;
    veFloat nextScrollTime = 0.0f;
    int nextWeaponWasDown = 0;
    // A weapon of the level's first-person-only kind is selected: the view
    // was forced to first person, and the view switches it had before
    // (first person, crosshair hidden, extra) come back with another
    // weapon. Cleared by every level load, whose settings start afresh.
    int firstPersonForced = 0;
    int savedView[3] = {};
    int joystickChecked = 0;
    int joystickFound = 0;
    int useGamepad = 0;
    uint32_t joyCentre[4] = {};      // x, y, z, r
};
extern ClientMoveState ClientMoveVars;

// Samples the input into the client's input state and move, sends the move
// (tag 1, not guaranteed) and, on a network client with an own element,
// applies it and queues it. Returns 1; 0 after the critical error of a
// failed send or a full queue.
int Client_SendMove(Client* client, veFloat dt);
// Only the sampling step of Client_SendMove: the input state and the move's
// buttons, object and action. Exposed for the shell's tests and the bots'.
void Client_SampleInput(Client* client, veFloat dt);
// 1 when the game window has the focus and the key (a default key, read
// through the remapping table) is held.
int Client_KeyDown(int virtualKey, const Client* client);
// With a world loaded: copies the move into the client's move and runs the
// own element's control process for the move's time step; the element's
// position copy then follows its transform. Moves with non-finite values
// are never applied.
void Client_ApplyMove(Client* client, const MoveNode* move);
// Appends a copy of the move; 0 after the critical error of a failed
// allocation or a full queue.
int Client_PushMove(Client* client, const MoveNode* move);
// Removes the oldest move; 0 after the critical error of an empty queue.
int Client_PopMove(Client* client);
// Removes every queued move.
void Client_ClearMoves(Client* client);
int Client_QueuedMoves(const Client* client);
// The client's own element (a network client's player); null without one.
Element* Client_OwnElement(Client* client);
// Steps the weapon slot to the next one the player owns (slot 0 always).
void Client_NextWeapon(Client* client);
// After every element record on a network client: the element's frame
// runs; a record of the own element resets it to the received state, drops
// the moves the server has applied and replays the rest.
void Client_Reconcile(Client* client, Element* element);
