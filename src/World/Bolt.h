#pragma once
// The electric bolt: a jagged line of light between two points, made anew by
// random midpoint displacement whenever its ends are set, flickering in
// colour, and drawn as a strip of untextured translucent quads through the
// world's once-polygons (freed after the next render). The caller sets the
// ends every frame to animate it and draws it after each.
//
// The randomness comes from a generator of the module's own with the 15-bit
// range (0-32767) the displacement is scaled for, so the program's other
// random numbers are left alone and the jitter stays within its amplitude.
// One thread; source "World\\Bolt".
#include "Base/Math.h"

#include <cstdint>

struct veWorld;

constexpr int kBoltSegments = 32;          // a power of two
constexpr int kBoltRandomMax = 32767;
// Six differences of two draws: the sum of the midpoint offsets' numerators.
constexpr float kBoltRandomSpan = 196602.0f;

struct veBolt {
    int32_t generated;        // 1 after the first veBolt_SetEnds
    int32_t segmentCount;     // kBoltSegments
    float wildness;           // 0.5
    veVec3 start;
    veVec3 end;
    veVec3* points;           // segmentCount + 1 points, owned by the bolt
    veVec3* cursor;           // the last point written during generation
    float peak[3];            // 160, 160, 255
    float current[3];
    int32_t fadeStep;
    int32_t flickerChannel;   // 2: blue stays, red and green dip
    int32_t width;            // world units across the strip: 4
};

// Null when memory is short.
veBolt* veBolt_New(void);
// Stores both ends, moves the colour flicker on and makes new points.
void veBolt_SetEnds(veBolt* bolt, const veVec3* start, const veVec3* end);
// One once-polygon per segment, facing the viewer of the view transform.
// The number of polygons added.
int veBolt_Draw(const veBolt* bolt, const veXform* view, veWorld* world);
void veBolt_Dispose(veBolt* bolt);

// The module's generator: 0-32767, and reseeding (tests).
int veBolt_Random(void);
void veBolt_SeedRandom(uint32_t seed);

// The midpoint offset's numerator: six differences of two draws of the
// given 0-32767 generator, a bell-shaped spread over +-kBoltRandomSpan.
// The electric bolts of the effects share it with their own generator.
int veBolt_JitterSum(int (*draw)(void));
// The number of times a positive count halves evenly: the subdivision depth
// of a power-of-two run of segments. 0 for 0 or less.
int veBolt_Depth(int count);
