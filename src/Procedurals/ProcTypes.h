#pragma once
// The built-in procedures' descriptors and what they share.
#include <cstdint>

#include "Procedurals/ProcEngine.h"

const ProcDescriptor* ProcFire_GetDescriptor(void);
const ProcDescriptor* ProcWater_GetDescriptor(void);

// The generator of the fire (and of the particles): its own sequence, apart
// from the one most of the game draws from, 41641 at program start and
// never reseeded by the program. Tests set the state to start over.
constexpr uint32_t kProcRandomStart = 41641;
struct ProcRandomState {
    uint32_t state = kProcRandomStart;
};
extern ProcRandomState ProcRandom;
// 0-65535.
uint32_t ProcRandom_Draw(void);

struct veBitmap;

// A Fire instance. The bitmap comes first: ProcFire_Destroy serves every
// instance laid out so.
struct FireInstance {
    veBitmap* bitmap;  // one reference held
    int32_t frames;    // successful steps; the first one clears the texture
    int32_t mode;      // 0 smooth, any other value flickering
};
// Drops the instance's bitmap reference and frees it.
void ProcFire_Destroy(void* instance);

// A Water instance: the base picture and the two height fields are width x
// height values, row by row.
constexpr int kWaterShades = 32;
struct WaterInstance {
    float dropTimer;       // seconds of animated time since the last stones
    int32_t current;       // the field the next step writes, 0 or 1
    uint16_t* base;        // "565 RGB"
    int16_t* fields[2];
    veBitmap* bitmap;      // one reference held
    int32_t width, height, pixels;
    uint8_t shade[kWaterShades][kWaterShades];
};
