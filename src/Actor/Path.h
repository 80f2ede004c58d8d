#pragma once
// vePath: one joint's animation, a rotation channel of quaternion keys and
// a translation channel of vector keys (KeyFrame.h), sampled together.
//
// Reading takes the binary form (a word whose upper 16 bits are 0x1001) and
// the text forms "PATH" 0.F0 (channel blocks of single keys), 0.F1 and 0.F2
// (key blocks). A path is prepared (tangents, inner quaternions,
// same-hemisphere pass) at its first sample after reading, never per
// sample; each channel keeps the key pair of its last sample so that times
// inside one key interval skip the search.
//
// Errors go to the log as "Actor\\path"; a failed read frees everything.
#include "Actor/KeyFrame.h"
#include "Base/Math.h"

#include <cstdint>

struct veVFile;

struct vePathChannel {
    veTKArray* keys;        // null: no keys
    int32_t interpolation;  // id 0-2 (translation) or 3-5 (rotation)
    float startTime;        // first and last key time once prepared
    float endTime;
    int32_t cachedA;        // the key pair of the last sample
    int32_t cachedB;
    float cachedTimeA;      // 0 and -1 when empty
    float cachedTimeB;
};

enum : uint32_t {
    vePath_NeedsPrepare = 1u << 0,
    vePath_Looped = 1u << 1,
};

struct vePath {
    vePathChannel rotation;
    vePathChannel translation;
    uint32_t flags;
};

// No keys, rotation id 3, translation id 0, to be prepared.
vePath* vePath_Create(void);
void vePath_Destroy(vePath** path);
vePath* vePath_Read(veVFile* file);

// Installs keys the caller built (the path takes them over and frees what
// the channel held) and marks the path for preparation. The key size must
// be that of the id, and the id one of the channel's; 0 otherwise, with
// the keys left to the caller.
int vePath_SetChannel(vePath* path, int rotationChannel, veTKArray* keys, int32_t interpolation);

// Rotation as a matrix and the translation; a channel without keys gives
// the identity rotation or a zero translation.
void vePath_Sample(vePath* path, float time, veXform* out);
// The same as a quaternion (w, x, y, z) and a vector. 1 when the
// translation channel gave a value.
int vePath_SampleRotationTranslation(vePath* path, float time, veQuat* rotation, veVec3* translation);
// 0 when neither channel has keys.
int vePath_GetTimeExtents(const vePath* path, float* start, float* end);
