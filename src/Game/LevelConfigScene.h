#pragma once
// The level's scene settings read at load: its fog (Fx_Niebla), its fixed
// cameras (CamaraFija), its intro animation (Animacion), the frame
// animations of the energy weapon effects (Fx_ArmaEnergia) and a warning
// pass over its lights. One thread, in the level load; the client camera,
// the player and game controls, the fog commands and the energy effect
// read what these leave.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct GameMgr;
struct veBitmap;
struct veBspModel;
struct veEngine;
struct veWorld;

constexpr int kFixedCameras = 64;           // cameras 1-64
constexpr int kEnergyAnimations = 20;       // animations 1-20
constexpr int kEnergyFrames = 32;
constexpr size_t kScenePathSize = 64;
constexpr int kAnimationSound = 34;         // the sound number of the level animation

enum : int32_t {
    FogMode_None = 1,
    FogMode_FarClip = 2,    // the camera clips at the fog's end
    FogMode_NoFarClip = 3,
};

// The level's fog as the entity gave it, for the fog commands, and what
// was applied.
struct LevelFog {
    float start = 200.0f;
    float end = 1300.0f;
    float r = 200.0f, g = 10.0f, b = 10.0f;
    float extra = 0.0f;
    int32_t enabled = 0;
    int32_t farClip = 0;
    int32_t mode = FogMode_None;
    // The commands' request, applied once by the client's next frame:
    // 1 fog off (nie0), 2 fog on (nie1), 0 none.
    int32_t request = 0;
};

struct FixedCamera {
    int32_t used;                // a CamaraFija entity gave it
    int32_t activeAtStart;
    int32_t lookAtTarget;
    float value;                 // seconds it holds the view; 0: until cam0
    veVec3 position;
    veVec3 angles;               // degrees about Z, X, Y
    veBspModel* model;           // the position follows this model; null: none
    veVec3 target;               // (0, 0, 0): the view element
};

struct EnergyAnimation {
    int32_t active;
    char imagePrefix[kScenePathSize];   // "bmp\fx\<prefix>"; frame i is "<prefix><i>.bmp"
    char alphaPrefix[kScenePathSize];
    char shotSound[kScenePathSize];     // "wav\armas\<name>.wav"
    float values[2];
    int32_t count;
    float values2[2];
    int32_t more[4];
    int32_t firstWidth;
    int32_t frameCount;                 // 1-32
    float size;                         // first frame's width / 2 x values[1] x 1.9
};

struct LevelAnimation {
    char sound[kScenePathSize];
    char frames[kScenePathSize];        // "nohay": none
    int32_t pending;                    // the animation the game control starts; 0: none
};

// One record for the tables a level load rewrites; the energy frames live
// on in EnergyFrames across loads.
struct SceneConfig {
    LevelFog fog;
    FixedCamera cameras[kFixedCameras + 1];     // row 0 unused
    EnergyAnimation energy[kEnergyAnimations + 1];
    LevelAnimation animation{"", "nohay", 0};
};
extern SceneConfig LevelScene;
extern veBitmap* EnergyFrames[kEnergyAnimations + 1][kEnergyFrames];

// Fx_Niebla: the engine's fog off, then the first enabled entity's fog on
// (the values of each entity visited are kept as the level's). 1.
int Cfg_ReadFxNiebla(veEngine* engine, veWorld* world);
// CamaraFija: every entity with a number 1-64 fills that camera; one active
// at start becomes the player control's pending camera (the last wins). 1.
int Cfg_ReadCamaraFija(veWorld* world);
// Animacion: the first entity's frames and sound (sound number 34) and,
// when it plays at start, the pending animation. 0 after the critical
// error of a sound that cannot be indexed.
int Cfg_ReadAnimacion(veWorld* world, GameMgr* mgr);
// Fx_ArmaEnergia: each active entity with a number 1-20 fills that
// animation, whose frames are then loaded into the world; a missing first
// frame or alpha frame is the critical error, and 0.
int Cfg_ReadFxArmaEnergia(veWorld* world);
// Logs each Light entity whose position lies in a solid block. 1.
int Cfg_CheckLights(veWorld* world);
