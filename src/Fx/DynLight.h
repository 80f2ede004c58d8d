#pragma once
// Dynamic lights and the player light. Each DynamicLight entity of the
// level owns one of the world's dynamic light slots; its radius pulses
// along its radius function, a string of letters from 'a' (the minimum
// radius) to 'z' (the maximum) played over the cycle time, and it may move
// with a world model and shine as a spot. The first LuzJugador entity
// describes the player light, carried 40 units in front of the local
// player's eyes while the player-light switch (PlayerLightOn) is on.
//
// Fields are read by place (Game/LevelConfig.h); the level's classes must
// declare them in this order, the first four (and the player light's unused
// ones) of any type, since the program keeps its own copies:
//   DynamicLight: 0 clock, 1 letter time, 2 letter count, 3 light slot,
//     4 position (point), 5 minimum radius (int), 6 maximum radius (int),
//     7 blend (int; also the spot's falloff), 8 turns with model (int),
//     9 "RadiusFunction" (string), 10 cycle time (float, seconds),
//     11 model (model), 12 colour (color), 13 active (int), 14 number (int),
//     15 spot direction (point: Euler angles in degrees), 16 spot angle
//     (float; above 0 makes a spot), 17 light flags (int).
//   LuzJugador: 0-3 as above, 4 unused (point), 5 minimum radius,
//     6 maximum radius, 7 blend, 8 unused (int), 9 "RadiusFunction",
//     10 cycle time, 11 colour (color), 12 spot angle (float).
// Radii are held to 0-65536, letters outside a-z to the nearer of the two;
// a cycle time that is not above 0 shows the first letter for ever.
//
// The records live from the level's reader to DynLight_Destroy, which the
// level release runs while the world lives. One thread.
#include <cstdint>

#include "Base/Math.h"

struct veBspModel;
struct veLightSlot;
struct veWorld;

constexpr int kRadiusFunctionSize = 256;   // letters kept: 255
constexpr int kDynLightNameSize = 200;     // entity names in messages: 199 characters
constexpr float kPlayerLightRise = 180.0f;
constexpr float kPlayerLightReach = 40.0f;

struct DynLight {
    float clock;                  // seconds, within one cycle
    float letterTime;             // cycle time / letter count
    int32_t letters;
    veLightSlot* light;
    veVec3 position;
    int32_t minRadius, maxRadius;
    int32_t blend;
    int32_t turnsWithModel;
    char radiusFunction[kRadiusFunctionSize];
    float cycleTime;
    veBspModel* model;
    float colour[4];
    int32_t active;
    int32_t number;
    veVec3 spotDirection;
    float spotAngle;
    int32_t lightFlags;
};

// The player's place and view for the player light, kept up by the effect
// systems' frame from the local client.
struct DynLightViewer {
    int32_t present;              // 0: no local player
    veVec3 position;
    veVec3 viewAngles;            // radians: pitch, yaw, roll
};

struct DynLightState {
    DynLight* lights;
    int32_t count;
    veWorld* world;               // the world the slots belong to
    DynLight player;
    int32_t hasPlayer;
    veWorld* playerWorld;
    DynLightViewer viewer;
};
extern DynLightState DynLights;

// Creates the level's DynamicLight records and slots in entity-set order;
// 1, or 0 at the first entity without a radius function or a free slot
// (with its error-log entry under ".\Fx\DynLight").
int DynLight_Create(veWorld* world);
// Sets every DynamicLight for the next render and advances its clock.
int DynLight_Frame(veWorld* world, float step);
// The player light from the first LuzJugador entity; 1 without one.
int LuzJugador_Create(veWorld* world);
// Places the player light in front of the viewer's eyes (camera: the view
// transform); dark while the switch is off. 1.
int LuzJugador_Frame(veWorld* world, const veXform* camera, float step);
// Gives every slot back to its world and frees the records.
void DynLight_Destroy(void);

// The radius function's radius at the light's clock.
float DynLight_Radius(const DynLight* light);
// Switches the lights of a number (0: every light); how many were switched.
int DynLight_Switch(int32_t number, int32_t active);
