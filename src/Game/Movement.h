#pragma once
// Movement physics: one element moved through the world for one frame.
// Gravity by movement state, a slide along the level's surfaces with step-up
// onto ledges, the crouch of the controlled player, the touch functions of
// world models met on the way, friction, and the movement state derived from
// the world contents around the element. Players (on the server, and on the
// client for prediction), dead bodies, bots, grenades and physical items all
// move through Physics_MoveElement; each caller chooses gravity, bounce and
// whether the object keeps bouncing.
//
// Cost: a frame's move is at most four passes of one box sweep each (a
// step-up adds three short sweeps), plus three box contents tests. The world
// comes from the api's GetWorld; without one an element moves through free
// space. One thread: the crouch, flying and speed settings are game-wide, so
// on a server every controlled player follows the local player's crouch.
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct ServerApi;
struct veSweepResult;
struct veWorld;

enum : int32_t {
    MoveState_Ground = 0,
    MoveState_Air = 1,
    MoveState_Lava = 2,
    MoveState_Water = 3,
    MoveState_NoGravity = 4,
    MoveState_Drag = 5,
    MoveState_Dying = 7,
    MoveState_Dead = 8,
    MoveState_Mover = 9,
    MoveState_MoverReturn = 10,
    MoveState_Carried = 15,
};

// Bits of the contents word of a box test that movement reads.
enum : int32_t {
    Contents_Solid = 0x1,
    Contents_NoCrouch = 0x2,
    Contents_PlayerClip = 0x40,
    Contents_ClimbOut = 0x200,
    Contents_Water = 0x10000,
    Contents_Lava = 0x20000,
    Contents_NoGravity = 0x40000,
    Contents_Drag = 0x2000000,
};
constexpr int32_t kMoveSweepMask = 0x43;
constexpr veFloat kStepHeight = 48;
constexpr const char* kMovementSource = ".\\Physics";

// The game-wide movement settings. They belong to the local player: the
// console and the level switch flying and no-clip; the client's move builder
// turns a press of the crouch key into the crouch request and, once the key
// is let go, raises the stand-up request every frame until the player
// stands; the player control raises it for a swimmer. Both requests are
// one-shot and consumed by the slide move.
struct MovementGlobals {
    int flying = 0;
    int noClip = 0;                // also sets flying
    int crouched = 0;
    int crouchRequest = 0;
    int standUpRequest = 0;
    veFloat playerSpeed = 700;
    veFloat normalPlayerSpeed = 700;
    // The local player's looping movement sounds; cleared when it dies.
    int movingUnderWater = 0;
    int movingInLava = 0;
    // Where the local player holds a carried object, for the weapon view and
    // the fire functions. The client's view keeps the camera fields current.
    veVec3 viewPoint{0, 0, 0};
    veXform camera{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    veVec3 localPlayerPosition{0, 0, 0};
    // Set once the client's view has placed the camera above: until then
    // shots start at the shooter, not at an identity camera at the origin.
    int cameraPlaced = 0;
};
// Shared by five areas, one thread, between frames:
//   writes: Game (the movement and the player control each frame, the spawn,
//           the level's configuration, the saved game, the client's move
//           and camera), Rules (damage, the weapon view), Commands (the
//           player commands' speed and flight, the game control), Shell
//           (the console's fly and no-clip switches);
//   reads:  the same, and Fx (the effect pool's crouch).
extern MovementGlobals PlayerMovement;

// Actor indices 0 and 250-263 are the player characters.
bool Physics_IsPlayerActor(int actorIndex);

// Result 1. Gravity in units per second squared; bounce scales the part of
// the velocity going into a hit surface (1.0 slides, 1.8 reflects 80 %);
// keepBouncing 1 for objects that keep bouncing; dt in seconds. A move with
// a time step, position or velocity that is not finite leaves the element
// where it is with zero velocity.
int Physics_MoveElement(ServerApi* api, Element* element, veFloat gravity, veFloat bounce, int keepBouncing,
                        veFloat dt);
// Clips the velocity against the world and moves the element up to what it
// hits; the caller integrates the final velocity over free space. Result 1.
// Components of v inside (-zone, zone) become 0.
void Physics_DeadZone(veVec3* v, veFloat zone);
// Clips the working velocity against the planes hit since the last progress
// (bounce 1 for a plain slide) into e's velocity: the first plane whose
// clipped velocity leaves every other plane is taken; two planes that both
// block give their crease. 0 when the move must stop.
int Physics_ClipVelocity(Element* e, veVec3 working, const veVec3* planes, int count, veFloat bounce);
int Physics_SlideMove(Element* element, ServerApi* api, veFloat bounce, int keepBouncing, veFloat dt);
// 1 when the element was put on top of the step that the wall hit stopped.
int Physics_StepUp(ServerApi* api, Element* element, const veSweepResult* hit, veFloat height);
// 1 when the element was put back to its previous position. On the first
// move after a spawn a solid start is the critical error of a misplaced
// player start.
int Physics_CheckStart(ServerApi* api, Element* element);
// Derives the movement state from the world contents. Result 1.
int Physics_ContentsState(ServerApi* api, Element* element);
// Contents of the box at a point against world models; 0 without a world.
int32_t Physics_BoxContents(veWorld* world, veVec3 at, const veExtBox& box);
// Non-zero inside one of the four volumes (lava, water, no gravity, drag).
int Physics_ContentsSpeed(const Element* element);
// The point at which the local player holds an object; also kept as
// PlayerMovement.viewPoint.
veVec3* Player_ViewPoint(veVec3* out);
