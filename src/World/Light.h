#pragma once
// Lights and lightmaps. Each lightmapped face carries up to four stored light
// layers, each tied to a light style; this module animates 24 light styles
// from strings of letters, keeps 64 dynamic light slots per world (point and
// spot lights, optionally blocked by world geometry), marks every frame the
// faces each dynamic light reaches, and builds a face's lightmap on demand.
//
// The builder is the engine's lightmap callback: the engine stores it in the
// driver's PrepareLightmap and the driver calls it with a surface alone, so
// the module keeps "current" pointers to the engine and the world, set by the
// world render and the lightmap binder before any lightmap is built.
//
// A face is built at most once per render of its world: the first call of a
// frame builds it into storage that stays valid for the rest of that frame,
// later calls hand back the same texels with "unchanged". So a face drawn
// twice (a mirror view) costs one build, and whoever samples a face later in
// the frame reads that face's own texels, not the last face built.
//
// Lightmap arithmetic is 8.8 fixed point, clamped to 0..255 after the shift.
// Source "World\\Light". Module state below; one thread, not re-entrant.
#include "Base/Math.h"

#include <cstdint>

struct veEngine;
struct veSurface;
struct veWorld;
struct veBspData;

constexpr int kLightStyles = 24;
constexpr int kLightStyleSize = 70;   // 69 letters and the terminator
constexpr int kLightSlots = 64;
constexpr int kLightFlickerStyle = 11;
constexpr int kLightMaxTexels = 36 * 36;
constexpr float kLightMaxRadius = 65536.0f;
// Texture-info flag that keeps dynamic lights off a face.
constexpr int32_t kTexInfo_NoDynamicLight = 0x2;

enum : int32_t {
    veLightFalloff_Linear = 0,
    veLightFalloff_Squared = 1,
    veLightFalloff_SquareRoot = 2,
};

struct veLightSlot {
    int32_t active;
    float r, g, b, a;         // 0-255; alpha is kept and not used
    veVec3 position;
    float radius;
    int32_t fixedR, fixedG, fixedB;  // trunc(component / 195 x 256): 195 gives 256
    int32_t shadows;          // non-zero: every lit texel is tested against the world
    int32_t spot;
    float spotCosine;         // cos(cone angle / 2)
    veVec3 spotDirection;     // unit vector
    int32_t falloff;          // veLightFalloff_*
};

struct veLightMark {
    int32_t stamp;  // render frame of the last mask reset
    uint32_t mask;
};

struct veLightState {
    int32_t changed[kLightStyles];
    int32_t value[kLightStyles];       // 1/256 units
    int8_t previous[kLightStyles];     // previous letter - 96
    char strings[kLightStyles][kLightStyleSize];
    int32_t position[kLightStyles];
    veLightSlot slots[kLightSlots];
    int32_t activeCount;

    // Per face: the build generation in which its lightmap and its fog layer
    // were last made (see the header comment).
    int32_t faceCount;
    uint32_t* lightmapGeneration;
    uint32_t* fogGeneration;
    // 1 when the face's last build was a rebuild: going back to the stored
    // layers is then a change the driver must upload.
    uint8_t* rebuilt;
    // The dynamic lights reaching the face: bit (slot mod 32) in the mask,
    // valid in the render frame of the stamp. Apart from the surfaces so
    // that marking a face writes 8 bytes, not a line of its surface.
    veLightMark* marks;
};

// ---- Engine tables ----
constexpr int kLightScaleRows = 64;
constexpr int kLightSqrtEntries = 16384;

struct veLightArenaBlock;

struct veLightTables {
    uint8_t scale[kLightScaleRows][256];   // min(255, trunc(row / 62 x column))
    uint32_t sqrtTable[kLightSqrtEntries];
    // Storage of the lightmaps built in the current generation; reused, not
    // freed, when the generation moves on.
    veLightArenaBlock* blocks;
    veLightArenaBlock* currentBlock;
    uint32_t generation;
    const veWorld* generationWorld;
    int32_t generationFrame;
};

int veLight_InitEngineTables(veEngine* engine);
void veLight_FreeEngineTables(veEngine* engine);
// The table square root of a value of 0 or more.
double veLight_TableSqrt(const veLightTables* tables, double x);

// ---- World state and slots ----
int veLight_NewWorldData(veWorld* world);
void veLight_FreeWorldData(veWorld* world);
// Style 0-23; text of more than 69 characters is cut. The letter position
// starts again, so the next advance shows the second letter.
int veLight_SetStyle(int style, const char* text, veWorld* world);
// One style step of every style (done by veLight_MarkSurfaces).
void veLight_AdvanceStyles(veLightState* state);

veLightSlot* veLight_NewDynamic(veWorld* world);
void veLight_Dispose(veLightSlot* slot, veWorld* world);
// Colours are held to 0-255 (NaN: 0), the radius to 0..kLightMaxRadius, so
// the 32-bit accumulators of 64 lights never overflow.
int veLight_Configure(const float colour[4], const float position[3], veLightSlot* slot, float radius, int shadows);
// coneAngle is the full opening in degrees; angles are Euler angles in
// degrees, the spot shines along the rotated +X axis.
int veLight_ConfigureSpot(const float colour[4], const float position[3], veLightSlot* slot, float radius,
                          float coneAngle, const float angles[3], int falloff, int shadows);

// Once per world render: advances the styles, then marks the faces of the
// models drawn this frame that each active slot reaches.
int veLight_MarkSurfaces(veWorld* world);

// The PrepareLightmap callback: brings the surface's lightmap data and fog
// layer up to date for this frame; *changed (when given) becomes 1 when they
// differ from the previous frame's.
void veLight_BuildLightmap(veSurface* surface, int* changed);
// The lightmap colour at a world point (0-255 floats), from the face's
// lightmap of this frame. 0 without a lightmap or outside it.
int veLight_SampleLightmap(veSurface* surface, const veVec3* point, float colour[3]);

// Static architecture lighting: lightmaps are never rebuilt for styles or
// dynamic lights (fog layers still are).
void veLight_DisableDynamic(void);

// ---- Module state ----
struct veLightModule {
    veEngine* engine;
    veWorld* world;
    veBspData* bsp;
    veLightState* state;
    int32_t viewDepth;        // the world render's mirror depth: fog only at 0
    int32_t staticLighting;
    int32_t accumulator[kLightMaxTexels * 3];
    // Used when the per-frame storage cannot grow: one face's texels at a time.
    uint8_t output[kLightMaxTexels * 3];
    uint8_t fogOutput[kLightMaxTexels * 3];
    uint8_t zeroLightmap[kLightMaxTexels * 3];
};
extern veLightModule veLight_Module;

// Points the builder at a world and its engine (both may be null: the
// builder then hands back the stored layers).
void veLight_SetCurrent(veEngine* engine, veWorld* world);
void veLight_SetViewDepth(int depth);
