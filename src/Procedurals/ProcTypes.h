#pragma once
// The built-in procedures' descriptors and what they share.
#include <cstddef>
#include <cstdint>

#include "Procedurals/ProcEngine.h"

const ProcDescriptor* ProcSmoke_GetDescriptor(void);
const ProcDescriptor* ProcFire_GetDescriptor(void);
const ProcDescriptor* ProcPlasma_GetDescriptor(void);
const ProcDescriptor* BumpMap_GetDescriptor(void);
const ProcDescriptor* ProcParticles_GetDescriptor(void);
const ProcDescriptor* ProcWater_GetDescriptor(void);
const ProcDescriptor* ElectricFx_GetDescriptor(void);
const ProcDescriptor* ProcSetFormat_GetDescriptor(void);
const ProcDescriptor* ProcAnimar_GetDescriptor(void);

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

// The three-key palettes of the smoke and of the electric effects: every
// key is (position, alpha, red, green, blue), channels in eighths of the
// final value.
struct ProcPaletteKey {
    int32_t position, alpha, red, green, blue;
};
constexpr int kProcKeyPalettes = 4;
extern const ProcPaletteKey kProcKeyPalette[kProcKeyPalettes][3];
// Gives the "8bit pal" bitmap a new 256-entry "32 bit ARGB" palette joining
// the keys: entry i lies between the current key k and key n = min(k + 1,
// 2) at t = (i - position k) / position n, held to 0..1 (the position of n
// itself, not the distance between the keys); each channel ((n - k) t + k)
// x 8, capped at 255. 0 when the bitmap is not "8bit pal" or the palette
// cannot be made, locked (at least 256 entries) or unlocked.
int ProcKeys_SetPalette(veBitmap* bitmap, const ProcPaletteKey keys[3]);
// Locks the smoke's or the bolts' "8bit pal" texture for writing: its level
// 0 pixels with *locked set, or null with nothing left locked when it
// cannot be locked or is no longer width x height with rows at least width
// apart. The caller unlocks *locked.
uint8_t* ProcKeys_LockPixels(veBitmap* bitmap, int32_t width, int32_t height, veBitmap** locked);

// Maps the i-th pixel of a buffer laid out width pixels a row onto the
// bitmap's memory, rows stride pixels apart.
inline ptrdiff_t ProcPixelOffset(int32_t index, int32_t width, int32_t stride)
{
    return static_cast<ptrdiff_t>(index / width) * stride + index % width;
}

// The shadow the smoke and the bolts cast: of the five pixels after the
// index-th one (the caller keeps index + 5 within the buffer), each that
// behind(k) says lies behind it, k = 1..5, darkens by 3, 7, 10, 15 or 7.
template <typename Behind>
void ProcDarkenBehind(uint8_t* bits, int32_t index, int32_t width, int32_t stride, Behind behind)
{
    static constexpr int kShadow[5] = {3, 7, 10, 15, 7};
    for (int k = 1; k <= 5; ++k) {
        if (!behind(k))
            continue;
        uint8_t& pixel = bits[ProcPixelOffset(index + k, width, stride)];
        pixel = static_cast<uint8_t>(pixel > kShadow[k - 1] ? pixel - kShadow[k - 1] : 0);
    }
}

// A Smoke instance: fixed-point particles (16 fraction bits, 65536 = one
// pixel) that rise and slow down; the front-most one at a pixel lights it.
constexpr int kSmokeMaxParticles = 1024;
struct SmokeParticle {
    int32_t speedX, speedY, speedZ;
    int32_t x, y, z;
};
struct SmokeInstance {
    veBitmap* bitmap;          // one reference held
    int32_t width, height, pixels;
    SmokeParticle particles[kSmokeMaxParticles];
    int32_t* depth;            // per pixel: the largest z plotted this step, 0 for none
    float* intensity;          // per pixel
    int32_t count;             // 0..kSmokeMaxParticles
    float sourceX, sourceY, sourceDepth;
    float speed;
    float verticalSpread, depthSpread;
    int32_t palette;           // 0-3
};

// An ElectricFx instance: bolts drawn afresh every step into a byte buffer
// that then brightens the texture.
constexpr int kElectricMaxEffects = 128;
enum : int32_t {
    ElectricKind_Line = 0,
    ElectricKind_LineSpin = 1,
    ElectricKind_Spark = 2,
    ElectricKind_EnergySpin = 3,
};
struct ElectricEffect {
    int32_t kind;              // ElectricKind_*
    int32_t x[2], y[2];        // texture pixels; the kind's point count is filled
    float angle;               // radians; only the energy spin turns
};
struct ElectricFxInstance {
    veBitmap* bitmap;          // one reference held
    int32_t width, height, pixels;
    int32_t maskX, maskY;
    uint8_t* bolts;            // width x height
    int32_t palette;           // 0-3
    int32_t effectCount;
    ElectricEffect effects[kElectricMaxEffects];
};
// A straight bolt piece into the buffer: the start pixel is stored, the end
// pixel is not; coordinates wrap through the masks.
void ElectricFx_Line(ElectricFxInstance* fx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);

// A Plasma instance.
struct PlasmaInstance {
    veBitmap* bitmap;          // one reference held
    int32_t paletteCycling;
    int32_t distortion;
    veBitmap* source;          // distortion: the texture's first picture
    double layerPhases[8];
    double colourOffset;
    double palettePhases[3];
    double speed;
    double colourSpeed;
};

// A BumpMap instance.
struct BumpMapInstance {
    veBitmap* bitmap;          // one reference held
    uint32_t steps;
};
// The 256 surface normals the texture's indices stand for.
struct BumpNormal {
    float u, v, w;
};
extern BumpNormal BumpNormals[256];
int BumpMap_InitNormals(void);

// A Particles instance.
struct ParticleRecord {
    float position[3];
    float velocity[3];
    int32_t shade;
    int32_t step;              // steps - 1 .. 0; -1 marks a free record
    float stepInterval;
    float stepTimer;
    float drag;
};
struct ParticleEmitter {
    ParticleRecord particle;   // the template
    float positionSpread[3];
    float velocityWeights[3];  // normalised
    float unused;
    int32_t shadeSpread;
    int32_t stepSpread;
    float velocitySpread;
    float emissionInterval;
    float emissionTimer;
};
using ParticleEdgeFn = void (*)(float* p, float* v, int32_t n);
using ParticleColourFn = void (*)(int32_t shade, int32_t step, int32_t shades, int32_t steps, int* r, int* g, int* b,
                                  int* a);
constexpr int kParticlesMax = 16384;
constexpr int kParticleSmoothingMax = 16;
struct ParticlesInstance {
    veBitmap* bitmap;          // one reference held
    ParticleRecord* particles;
    ParticleEmitter* emitters;
    int32_t live;
    int32_t width, height, depth;
    int32_t maximum;
    int32_t emitterCount;
    int32_t shades, steps;
    int32_t smoothingPasses, smoothingKind, wrap;
    ParticleEdgeFn edge;
    ParticleColourFn colour;
    int32_t swirl;
    float swirlAxis[3];
    int32_t attractor;
    int32_t lineAttractor;
    float attractorPoint[3];
    float lineDirection[3];
    float attractorStrength;
};
// The signed draw of the fire's generator: -1.0 to +1.0.
float ProcRandom_Signed(void);

// An Animar instance: a flip-book of numbered picture files.
constexpr size_t kAnimarNameSize = 64;
struct AnimarInstance {
    veBitmap* bitmap;          // one reference held
    int32_t frame;
    float due;                 // elapsed time of the next frame, 0 when not scheduled
    float elapsed;
    char name[kAnimarNameSize];
    int32_t frameCount;
    float frameTime;
    int32_t playing;
    int32_t repeatCount;
    int32_t repeatsLeft;
};

// Pending plays and stops of named animated textures, filled by the level
// command language between frames and consumed by the Animar instance of
// that name, in queue order. A consumed entry leaves the queue and the
// later ones move up, so that every pending switch stays where the next
// append and the next consumer look.
constexpr int kAnimMaxSwitches = 32;
struct AnimSwitch {
    char name[kAnimarNameSize];  // empty: free
    int32_t playing;
};
struct AnimSwitchQueue {
    int32_t count;             // 0..kAnimMaxSwitches
    AnimSwitch entries[kAnimMaxSwitches];
};
extern AnimSwitchQueue AnimSwitches;
// Appends a switch (the name cut to 63 characters); 0 when the queue is full.
int ProcAnim_QueueSwitch(const char* name, int playing);
