#pragma once
// The engine's rigid bodies in a level:
// - PhysicsObject: a world model driven by a body. Players push it by
//   walking into it, pull it and lift it with the pull and lift keys;
//   projectiles and fast players knock it; it can run a command file when
//   it touches a chosen world model. Each frame its control reads the
//   body's transform, tests the object's box against the world and the
//   other objects (a hit sends the body back to where it last stood, with
//   its speed reversed and cut), and moves the model there.
// - PhysicsJoint: a joint between two objects' bodies, or one and the world.
// - PhysicalSystem: a chain of objects and a chain of joints gathered into
//   one assembly that its control steps every frame. An object steps only
//   as a member of a system.
//
// What the program writes of an object (its body, position, box, gravity
// hold, collision and trigger times) lives in its element's class block,
// not in the level's data block. Server side only; clients see the moved
// models. One thread.
//
// Cost per frame and object: two box tests against the world's models (a
// third when it touches something solid and has a trigger model), one box
// overlap against every other object, one model move. The system's step is
// the engine's (one sub-step, five with joints).
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;
struct veBspModel;
struct vePhysAssembly;
struct vePhysBody;
struct vePhysLink;

constexpr const char* kPhysicsObjectClass = "PhysicsObject";
constexpr const char* kPhysicsJointClass = "PhysicsJoint";
constexpr const char* kPhysicalSystemClass = "PhysicalSystem";
constexpr int kPhysicsFileSize = 64;
constexpr int kPhysicsNameSize = 200;         // entity names in messages: 199 characters
// The model's bounds as the level gives them reach this far past the
// model on every side; the object's box leaves it out.
constexpr veFloat kPhysicsBoxMargin = 128;
constexpr veFloat kPhysicsFastHit = 700;        // a velocity component above it knocks
constexpr veFloat kPhysicsPushFactor = 4;
constexpr veFloat kPhysicsLiftForce = 15;
constexpr veFloat kPhysicsTriggerInterval = 3;  // seconds between trigger runs
// The lift refusal touches every frame while the key is held: said once
// each so many seconds, it does not fill the message pages for minutes.
constexpr veFloat kPhysicsRefusalInterval = 5;
constexpr veFloat kPhysicsLiquidDrag = 1.1f;
constexpr veFloat kPhysicsFloatRise = 0.05f;    // body units per second
// Gravity hold markers: set by a touch, turned into an end time by the next
// control.
constexpr veFloat kPhysicsHoldPush = 666;
constexpr veFloat kPhysicsHoldPull = 777;
// Default key codes of the lift and pull bindings (K and L); the player's
// bindings remap them.
constexpr int kPhysicsLiftKey = 75;
constexpr int kPhysicsPullKey = 76;
constexpr veFloat kJointMinRigidity = 0.01f;

// Places of the entities' fields in their classes' declarations.
enum PhysicsObjectField : int {
    PhysicsObjectField_Model,
    PhysicsObjectField_Origin,
    PhysicsObjectField_Mass,
    PhysicsObjectField_Gravity,
    PhysicsObjectField_ExternalForces,
    PhysicsObjectField_LinearDamping,
    PhysicsObjectField_AngularDamping,
    PhysicsObjectField_Next,
    PhysicsObjectField_Unused,
    PhysicsObjectField_PushHold,
    PhysicsObjectField_PullHold,
    PhysicsObjectField_LiftAbove,
    PhysicsObjectField_LiftBelow,
    PhysicsObjectField_HintBox,
    PhysicsObjectField_BoxScale,
    PhysicsObjectField_BoxMaxOffset,
    PhysicsObjectField_BoxMinOffset,
    PhysicsObjectField_TriggerModel,
    PhysicsObjectField_CommandFile,
    PhysicsObjectField_Floats,
    PhysicsObjectField_BotsCanPush,
    PhysicsObjectField_FallsWhenHit,
};
enum PhysicsJointField : int {
    PhysicsJointField_Origin,
    PhysicsJointField_First,
    PhysicsJointField_Second,
    PhysicsJointField_Next,
    PhysicsJointField_Rigidity,
    PhysicsJointField_Type,
};
enum PhysicalSystemField : int {
    PhysicalSystemField_Origin,
    PhysicalSystemField_Objects,
    PhysicalSystemField_Joints,
};

// What a PhysicsObject keeps in its element's class block: the settings
// read at spawn and what the program writes as the object moves.
struct PhysicsObjectState {
    vePhysBody* body;
    veBspModel* triggerModel;
    veFloat pushHold;
    veFloat pullHold;
    int32_t liftAbove;
    int32_t liftBelow;
    int32_t hintBox;
    int32_t floats;
    int32_t botsCanPush;
    int32_t fallsWhenHit;
    int32_t colliding;           // 1 while it overlaps another object or the world
    int32_t gravitySetting;      // restored after a hold
    veFloat gravityHold;         // 0, a marker, or the object's clock at which gravity returns
    veVec3 position;             // the model's centre now
    veExtBox box;                // relative to the position
    veFloat nextTriggerTime;     // game time
    veFloat nextRefusalTime;     // game time before which "No puedes levantarlo" is not said again
    char commandFile[kPhysicsFileSize];
};
static_assert(sizeof(PhysicsObjectState) <= kElementSettingsSize, "the object's state fits the class block");

PhysicsObjectState PhysicsObject_GetState(const Element* element);
void PhysicsObject_SetState(Element* element, const PhysicsObjectState& state);
// The body of the object spawned for a PhysicsObject entity's data block;
// null when there is none.
vePhysBody* PhysicsObject_BodyOf(ServerApi* api, const void* entityData);
// The joint and the assembly kept by their elements; null for none.
vePhysLink* PhysicsJoint_LinkOf(const Element* element);
vePhysAssembly* PhysicalSystem_AssemblyOf(const Element* element);

// The key test of the lift and pull bindings; null: the bound key held on
// this machine's keyboard while the program's window is active.
struct PhysicsObjectGlobals {
    int (*keyHeld)(int defaultKey) = nullptr;
};
extern PhysicsObjectGlobals PhysicsObjects;
// Whether the binding whose default key is given (kPhysicsLiftKey,
// kPhysicsPullKey) is held now.
int PhysicsObject_KeyHeld(int defaultKey);

// Classes. Spawn failures are critical errors with the entity's name.
int PhysicsObject_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
void PhysicsObject_Free(ServerApi* api, Element* element, void* entityData);
// Pushes, pulls, lifts or knocks the object from the touch's hit (a touch
// without one does nothing). Result 1.
int PhysicsObject_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
int PhysicsObject_Control(ServerApi* api, Element* self, Element* other, veFloat dt);
int PhysicsJoint_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
void PhysicsJoint_Free(ServerApi* api, Element* element, void* entityData);
int PhysicalSystem_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
void PhysicalSystem_Free(ServerApi* api, Element* element, void* entityData);
int PhysicalSystem_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

// Puts the three classes with their free functions into the table.
void PhysicsObject_AddRules(GameRules* rules);
