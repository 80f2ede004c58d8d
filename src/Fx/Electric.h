#pragma once
// Electric bolts: jagged, flickering bands of light between a level point
// and a terminus entity, rebuilt by random midpoint displacement, with a
// buzzing sound at their middle. A continuous bolt is rebuilt every frame
// and hums on a looping channel; an intermittent one strikes at random
// intervals with a one-shot crack and shows for 0.05 s after each strike.
// A bolt whose middle lies in a leaf the last visibility pass did not see
// is left alone: its clock stops, it plays and draws nothing.
//
// ElectricBolt fields by place (Game/LevelConfig.h); places 0-4 are the
// program's own and may be of any type:
//   0 clock, 1 last strike, 2 bolt, 3 loop channel, 4 sound, 5 number (int),
//   6 sound on (int), 7 loop flag (int), 8 origin (point), 9 width (int),
//   10 segments (int), 11 intermittent (int), 12 maximum interval (float),
//   13 minimum interval (float), 14 wildness (float), 15 "Terminus" (a
//   reference to the entity whose data begins with the end point),
//   16 dominant colour (int: 0 red, 1 green, 2 blue), 17 colour (color),
//   18 sound name (string: a file under "wav\", ".wav" added when missing).
// Held to: width 1-256; segments a power of two of 2-1024 (others are
// rounded down; 0 or less makes no bolt); wildness 0-4; intervals 0-3600 s
// with the minimum not above the maximum.
//
// Every bolt keeps its own sound definition, so a level may name any number
// of sounds and all are given back with the level. One thread.
#include <cstdint>

#include "Base/Math.h"

struct veBitmap;
struct veSoundDevice;
struct veVFile;
struct veWorld;

constexpr int kBoltMaxSegments = 1024;
constexpr int kBoltMaxWidth = 256;
constexpr float kBoltShowTime = 0.05f;
constexpr float kBoltSoundRange = 600.0f;
// The hum's velocity for its frequency factor: a touch above the recorded
// rate (1 + 2 / 331).
constexpr float kBoltSoundVelocity = 2.0f;
constexpr float kBoltAlpha = 80.0f;
constexpr int kBoltNameSize = 100;         // entity names in messages: 99 characters
constexpr int kBoltSoundNameSize = 128;

struct ElectricBoltShape {
    int32_t initialised;          // 0 until the first full rebuild
    int32_t segments;
    float wildness;
    veVec3 start;
    veVec3 end;
    veVec3* points;               // segments + 1, owned
    int32_t cursor;               // the write position while subdividing
    float baseColour[3];
    float currentColour[3];
    int32_t recoveryStep;
    int32_t dominant;             // 0-2
    int32_t width;
    veBitmap* texture;            // the module's (not owned)
};

struct ElectricBolt {
    float clock;
    float lastStrike;
    ElectricBoltShape shape;
    int32_t loopChannel;          // 0: none
    int32_t sound;                // the bolt's own definition, 0: none
    int32_t number;
    int32_t soundOn;
    int32_t loopFlag;
    veVec3 origin;
    int32_t intermittent;
    float maxInterval, minInterval;
    veVec3 terminus;
    veVec3 middle;
    int32_t leaf;                 // the leaf holding the middle
};

struct ElectricState {
    ElectricBolt* bolts;
    int32_t count;
    veSoundDevice* device;        // the sounds' device; null: silent bolts
    int32_t loopSound;            // "wav\loopbzzt.wav"
    int32_t strikeSound;          // "wav\onebzzt.wav"
    veBitmap* texture;            // "bmp\fx\bolt.bmp", registered with the world
    veWorld* world;
};
extern ElectricState Electric;

// Reads the loop and strike sounds into the device (when there is one and
// the level has bolts), then Electric_Create. 0 when a sound file cannot be
// read or the creation fails.
int Electric_LoadSounds(veWorld* world, veSoundDevice* device);
// The level's bolts in entity-set order; 1 also without any. 0 with its
// error-log entry (".\Fx\electric") when the texture cannot be loaded or
// registered, a bolt has no terminus, or memory is short.
int Electric_Create(veSoundDevice* device, veWorld* world, veVFile* files);
// Updates, sounds and draws every bolt for the view transform. 1.
int Electric_Frame(veWorld* world, const veXform* camera, float step);
// Stops the loop channels, gives back every sound definition and the
// texture, frees the bolts. 1.
int Electric_Destroy(void);

// Moves the flicker on and makes new points between start and end.
void Electric_Rebuild(ElectricBoltShape* shape, const veVec3* start, const veVec3* end);
// The quads of a shape facing the view; how many were added.
int Electric_Draw(const ElectricBoltShape* shape, const veXform* camera, veWorld* world);
// Switches the sound of the bolts of a number; how many were switched.
int Electric_SwitchSound(int32_t number, int32_t on);
