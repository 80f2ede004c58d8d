#pragma once
// Key frames: the keys of a vector (translation) channel and of a rotation
// channel, their text and binary key blocks, the preparation they need once
// after loading and the interpolators between two neighbouring keys.
//
// Errors go to the log as "Actor\\vkframe" (vector keys) and
// "Actor\\QKFrame" (rotation keys); every failure frees what it built.
#include "Actor/TKArray.h"
#include "Base/Math.h"

#include <cstdint>

struct veVFile;

struct veVKFrameLinear {
    float time;
    veVec3 value;
};
struct veVKFrameHermite {
    float time;
    veVec3 value;
    veVec3 incoming;
    veVec3 outgoing;
};
struct veQKFrame {
    float time;
    veQuat q;
};
struct veQKFrameSquad {
    float time;
    veQuat q;
    veQuat inner;
};
static_assert(sizeof(veVKFrameLinear) == 16, "vector linear key");
static_assert(sizeof(veVKFrameHermite) == 40, "vector Hermite key");
static_assert(sizeof(veQKFrame) == 20, "rotation key");
static_assert(sizeof(veQKFrameSquad) == 36, "rotation squad key");

// Interpolation ids: the index into veKFrame_Interpolators.
enum : int32_t {
    veInterp_VecLinear = 0,
    veInterp_VecHermite = 1,      // tangents from the neighbouring keys
    veInterp_VecHermiteFlat = 2,  // every tangent zero
    veInterp_QuatLinear = 3,      // normalised
    veInterp_QuatSlerp = 4,
    veInterp_QuatSquad = 5,
    veInterp_Count = 6,
};

// (key a, key b, fraction 0..1, result): a veVec3 for ids 0-2, a veQuat for
// ids 3-5. a == b copies a's value.
typedef void (*veKFrameInterpolateFn)(const void* a, const void* b, float t, void* result);
extern const veKFrameInterpolateFn veKFrame_Interpolators[veInterp_Count];

// Bytes of one key of an interpolation id; 0 for an unknown id.
int32_t veKFrame_KeySize(int32_t id);

void veVKFrame_InterpolateLinear(const void* a, const void* b, float t, void* result);
void veVKFrame_InterpolateHermite(const void* a, const void* b, float t, void* result);
void veQKFrame_InterpolateLinear(const void* a, const void* b, float t, void* result);
void veQKFrame_InterpolateSlerp(const void* a, const void* b, float t, void* result);
void veQKFrame_InterpolateSquad(const void* a, const void* b, float t, void* result);

// A text "Keys" block and a binary key block. Each gives a new prepared
// array and the block's interpolation (0-2) and looped flag. Keys must come
// in strictly increasing time order and rotations must not be zero.
veTKArray* veVKFrame_ReadKeys(veVFile* file, int32_t* interpolation, int32_t* looped);
veTKArray* veQKFrame_ReadKeys(veVFile* file, int32_t* interpolation, int32_t* looped);
veTKArray* veVKFrame_ReadBlock(veVFile* file, int32_t* interpolation, int32_t* looped);
veTKArray* veQKFrame_ReadBlock(veVFile* file, int32_t* interpolation, int32_t* looped);

// One key of the oldest path form: its 4-byte tag ("VKFL" for id 0, "VKFH"
// for ids 1 and 2, "QKFL", "QKFS", "QKFQ" for ids 3, 4, 5), then its floats
// from the key's second field on. key points at a key of that id's size.
int veVKFrame_ReadKeyText(veVFile* file, int32_t id, void* key);
int veQKFrame_ReadKeyText(veVFile* file, int32_t id, void* key);

// Preparation, once after loading. Tangents of Hermite keys (size 40) from
// the neighbours, or all zero.
void veVKFrame_ComputeTangents(veTKArray* array, int looped, int zero);
// Same-hemisphere pass over rotation keys (size 20 or 36).
void veQKFrame_PrepareSlerp(veTKArray* array);
// The pass and the inner quaternions of squad keys (size 36).
void veQKFrame_PrepareSquad(veTKArray* array, int looped);
