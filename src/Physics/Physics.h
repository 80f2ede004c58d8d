#pragma once
// Rigid-body simulation of boxes under gravity, damping, applied forces and
// point joints. A body is a box with mass and inertia; a joint pins a point
// of one body to a world point (type 0) or to a point of a second body
// (type 1); an assembly is a set of bodies and joints stepped together once
// per game frame.
//
// Units: the simulation works in world units times 0.01 (positions, anchors
// and box extents are scaled on the way in, transforms scaled back by 100 on
// the way out); time in seconds; gravity 3.9 simulation units per second
// squared along -y.
//
// Each body has two state blocks: a sub-step reads the current one and
// writes the other, then the assembly's current index flips. Callers read
// and write the block of the body's current state.
//
// Forces: a force applied with persistent 0 acts in the first sub-step of
// the next step; one applied with persistent 1 (the body's external-force
// flag set) acts in every sub-step of the next step. Both are gone after
// that step.
//
// The assembly refers to bodies and joints but owns neither. One thread;
// failures add an error-log entry ("Physics\\physics") and return 0 or null.
#include <cstdint>

#include "Base/Math.h"

constexpr float kPhysGravity = 3.9f;           // simulation units per s^2, along -y
constexpr float kPhysScale = 0.01f;            // simulation units per world unit
constexpr float kPhysWorldScale = 100.0f;
constexpr float kPhysMaxStep = 0.03f;          // longer frame steps are cut to this
constexpr int kPhysSubStepsWithJoints = 5;

// Rows of a 3x3 matrix.
struct vePhysMat3 {
    float m[3][3];
};

struct vePhysState {
    vePhysMat3 rotation;         // world from body
    veVec3 position;             // displacement from the reference position
    veVec3 velocity;             // world frame
    veVec3 angularVelocity;      // body frame
    veVec3 force;                // accumulated for the current sub-step (world)
    veVec3 externalForce;        // added each sub-step with the external-force flag
    veVec3 torque;               // world frame
    veVec3 externalTorque;
    veQuat orientation;          // kept in step with the rotation
};

struct vePhysBody {
    float mass;
    float inverseMass;
    veVec3 reference;            // the creation position times 0.01
    vePhysMat3 inertia;          // body frame, diagonal for a box
    vePhysMat3 inverseInertia;
    int32_t gravity;
    int32_t externalForces;
    float linearDamping;         // fraction of the velocity removed each sub-step
    float angularDamping;
    int32_t currentState;        // 0 or 1
    vePhysState states[2];
    float scale;                 // 0.01
    int32_t jointed;             // set by each step: a joint of the assembly holds the body
    int32_t stopped;             // its motion once went past what floats hold (logged the first time)
};

enum : int32_t {
    vePhysLink_World = 0,        // body 1 pinned to a world point
    vePhysLink_Bodies = 1,       // body 1 and body 2 joined
};

struct vePhysLink {
    int32_t type;
    veVec3 offset1;              // anchor - body 1's position at creation, world axes
    veVec3 offset2;              // type 0: the world anchor; type 1: anchor - body 2's position
    veVec3 anchor1;              // body 1's anchor point in the last solve
    veVec3 anchor2;              // body 2's anchor point in the last solve (type 1)
    vePhysBody* body1;
    vePhysBody* body2;
    float timeConstant;          // 4 x the rigidity
};

struct vePhysAssembly {
    int32_t rowCount;            // 3 per joint
    // The joint system is block diagonal (joints that share a body are not
    // coupled), so only each joint's 3x3 block is kept: rows[i] points to
    // the three columns of row i's own block.
    float** rows;
    float* rhs;
    float* solution;
    float* pivotScale;           // per joint: the inverse masses it joins
    int32_t bodyCount;
    int32_t linkCount;
    vePhysBody** bodies;
    vePhysLink** links;
    int32_t currentState;        // 0 at creation, flipped by every sub-step
    int32_t toggle;              // 1 at creation, flipped with it (not read)
    int32_t bodyCapacity;
    int32_t linkCapacity;
};

// ---- Creation and disposal ----
// position in world units; mass above 0; damping 0-1 (clamped); a box with
// extent on at least two axes (a flat plate turns, a line has no inertia). Null for anything else or when memory is short.
vePhysBody* vePhysics_NewBody(const float position[3], float mass, int32_t gravity, int32_t externalForces,
                              float linearDamping, float angularDamping, const float boxMin[3], const float boxMax[3]);
// anchor in world units; rigidity above 0. Null for type 0 without body 1,
// type 1 without both bodies or with one body twice, any other type.
vePhysLink* vePhysics_NewLink(int32_t type, const float anchor[3], float rigidity, vePhysBody* body1,
                              vePhysBody* body2);
vePhysAssembly* vePhysics_NewAssembly(void);
int vePhysics_AttachBody(vePhysAssembly* assembly, vePhysBody* body);
// Appends the joint and rebuilds the solver arrays for every joint (done at
// level start, not during play). 0 when memory is short (the joint stays
// attached; the next attach rebuilds the arrays) or when a joint's type is
// not 0 or 1.
int vePhysics_AttachLink(vePhysAssembly* assembly, vePhysLink* link);
// Frees the assembly and clears *assembly; bodies and joints stay with their
// owners. Always 1.
int vePhysics_DisposeAssembly(vePhysAssembly** assembly);
void vePhysics_DisposeBody(vePhysBody** body);
void vePhysics_DisposeLink(vePhysLink** link);

// ---- Stepping ----
// Advances every body by dt (cut to 0.03 s) in one sub-step, or five when
// the assembly has joints. 0 when a joint's system is singular (the bodies
// keep the states written so far). A body whose motion goes past what floats
// hold is stopped instead (at its last finite pose, or at its creation pose
// when a joint's system overflows), and the error log has it once.
int vePhysics_StepAssembly(vePhysAssembly* assembly, float dt);
// The rotation of the state block and, as translation, its displacement in
// world units (relative to the creation position).
int vePhysics_ReadBodyTransform(const vePhysBody* body, int32_t state, veXform* out);
// Adds the force (world axes, simulation units) at the offset from the
// body's centre, with its torque, to that state block: to the force of the
// next sub-step (persistent 0) or the external force of the next step.
int vePhysics_ApplyForce(vePhysBody* body, int32_t state, const float force[3], const float offset[3],
                         int32_t persistent);

// ---- Joint solver (PhysicsSolve.cpp) ----
// Builds the joint system from the assembly's current state blocks, solves
// it and adds the joint forces and torques to the same blocks. 0 when a
// joint's block is singular relative to the inverse masses it joins (no
// force is then applied). A joint whose block is past what floats hold stops
// the farther of its bodies at its creation pose and is built again.
int vePhysics_Solve(vePhysAssembly* assembly);
// Solves each 3x3 diagonal block of an n-row system exactly, with partial
// pivoting (rows[i] holds the three columns of row i's block). 0 when a
// pivot is below 1e-5 of the block's scale, or not a number: pivotScale[k]
// for block k, or without it the block's largest diagonal entry. So the test
// does not depend on the units of the masses: a heavy body is no more
// singular than a light one.
int vePhysics_SolveBanded(int32_t n, float* const* rows, const float* rhs, float* solution, const float* pivotScale);

// ---- Accessors ----
int32_t vePhysics_GetGravity(const vePhysBody* body);
void vePhysics_SetGravity(vePhysBody* body, int32_t gravity);
int32_t vePhysics_GetCurrentState(const vePhysBody* body);
float vePhysics_GetInverseMass(const vePhysBody* body);
void vePhysics_GetInertia(const vePhysBody* body, vePhysMat3* out);
float vePhysics_GetScale(const vePhysBody* body);
// Reference position plus displacement; worldUnits 1 scales it by 100.
void vePhysics_GetWorldPosition(const vePhysBody* body, int32_t state, int32_t worldUnits, veVec3* out);
void vePhysics_GetLinearVelocity(const vePhysBody* body, int32_t state, veVec3* out);
void vePhysics_SetLinearVelocity(vePhysBody* body, int32_t state, const veVec3* velocity);
void vePhysics_GetAngularVelocity(const vePhysBody* body, int32_t state, veVec3* out);
// The block's rotation with its displacement (simulation units) as the
// translation; setting it also sets the orientation from the rotation.
void vePhysics_GetState(const vePhysBody* body, int32_t state, veXform* out);
void vePhysics_SetState(vePhysBody* body, int32_t state, const veXform* transform);
vePhysBody* vePhysics_GetLinkBody(const vePhysLink* link, int which);   // 1 or 2
void vePhysics_GetLinkAnchors(const vePhysLink* link, veVec3* anchor1, veVec3* anchor2);
