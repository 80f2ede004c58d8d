#pragma once
// Coronas: glow sprites drawn at the level's Corona entities while the
// viewer can see that point. A corona grows or shrinks with its distance
// from the viewer between its near and far sizes, and once hidden it may
// fade out over its fade time instead of vanishing. It may move (and turn)
// with a world model. The reader loads the ten corona textures
// "bmp\fx\corona01.bmp" ... "10" with their "a_" alpha twins when the level
// has any corona; the pool's tick draws them, before the frame's render,
// from the local client's camera.
//
// Fields are read by place (Game/LevelConfig.h), in this order; the first
// three are the program's own:
//   0 clock, 1 last seen, 2 last size (floats), 3 position (point),
//   4 fade (int), 5 fade time (float, s), 6 near size, 7 far size,
//   8 maximum distance, 9 far distance, 10 near distance (ints),
//   11 turns with model (int), 12 model (model), 13 colour (color),
//   14 unused, 15 active (int), 16 number (int), 17 alpha (float 0-255),
//   18 texture number (int 1-10; any other value is 1).
// Colours and alpha are held to 0-255, sizes and distances to 0 and up, a
// fade time below 0 to 0.
//
// The records live from the reader to Corona_Destroy, which the level
// release runs while the world lives. One thread.
#include <cstdint>

#include "Base/Math.h"

struct veBitmap;
struct veBspModel;
struct veWorld;

constexpr int kCoronaTextures = 10;
constexpr float kCoronaScale = 0.3f;

struct Corona {
    float clock;                  // seconds the corona was active and its leaf seen
    float lastSeen;               // the clock when the point was last visible
    float lastSize;
    veVec3 position;
    int32_t fade;
    float fadeTime;
    int32_t nearSize, farSize;
    int32_t maxDistance, farDistance, nearDistance;
    int32_t turnsWithModel;
    veBspModel* model;
    float colour[3];
    int32_t active;
    int32_t number;
    float alpha;
    int32_t texture;              // 1-10
    int32_t leaf;                 // of the stored position
};

struct CoronaState {
    Corona* coronas;
    int32_t count;
    veWorld* world;               // the world the textures are registered in
    veBitmap* textures[kCoronaTextures];
};
extern CoronaState Coronas;

// Reads the level's Corona entities and loads the textures when there is
// any; 1, or 0 after the critical error of a texture that cannot be loaded
// or registered.
int Corona_Create(veWorld* world);
// Draws and advances every corona seen from the camera transform; 1.
int Corona_Frame(veWorld* world, const veXform* camera, float step);
// Releases the textures from the world and the records; 0 when a texture
// was loaded but the world had no bitmap list.
int Corona_Destroy(void);
// The size a corona is drawn at d units away while it is visible.
float Corona_SizeAt(const Corona* corona, float distance);
// Switches the coronas of a number (0: every corona); how many were switched.
int Corona_Switch(int32_t number, int32_t active);
