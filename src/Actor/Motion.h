#pragma once
// veMotion: an animation. A leaf holds one path per joint with the joints'
// names, a checksum of the name list and optional track events; a compound
// mixes sub-motions, each with its own time scale and offset, an optional
// root transform and a blend weight given over time by a path.
//
// Motions are reference counted: veMotion_AddReference takes one more
// reference, veMotion_Destroy drops one and frees at the last. A compound
// holds one reference on each of its sub-motions.
//
// Read from the text form "MOTN" and the binary form "MTNB"; the level's
// motions chunk and the "Motions" directory of actor files both hold them.
// Errors go to the log as "Actor\\motion"; a failed read frees everything.
#include "Base/Math.h"

#include <cstdint>

struct veStrBlock;
struct veTKEvents;
struct vePath;
struct veVFile;

enum : int32_t {
    veMotionType_Empty = 0,
    veMotionType_Compound = 1,
    veMotionType_Leaf = 2,
};

struct veMotion;

struct veMotionEntry {
    float timeScale;       // sub-motion time = (time - offset) * scale
    float timeOffset;
    vePath* blendPath;     // x of its translation at the sub-motion time is the weight
    veXform root;
    int32_t hasRoot;
    veMotion* motion;      // one reference held
};

struct veMotion {
    char* name;            // owned, or null
    int32_t references;    // extra references; 0 after reading
    int32_t keepsNames;
    int32_t type;
    int32_t count;         // entries (compound) or paths (leaf)
    int32_t nameChecksum;  // leaf: of its path names
    veTKEvents* events;    // leaf
    veMotionEntry* entries;  // compound
    veStrBlock* names;     // leaf: name i belongs to path i
    vePath** paths;        // leaf
    int32_t* nameOrder;    // leaf: the name indices sorted by name, lowest index first among equals; or null
    veMotion* self;
};

veMotion* veMotion_Create(int32_t keepsNames);
void veMotion_InitLeaf(veMotion* motion);
void veMotion_InitCompound(veMotion* motion);
int veMotion_SetName(veMotion* motion, const char* text);
void veMotion_AddReference(veMotion* motion);
// Drops one reference; frees (and clears *motion) at the last.
void veMotion_Destroy(veMotion** motion);
int veMotion_DropNames(veMotion* motion);

// Moves a rotation and a translation weight of the way toward another:
// shortest-arc spherical for the rotation, linear for the translation. How
// compounds mix their entries and poses blend motions in.
void veMotion_BlendToward(veQuat* rotation, veVec3* translation, const veQuat* toRotation, const veVec3* toTranslation,
                          float weight);

// Compound entries. AddEntry takes a reference on the sub-motion and gives
// the entry a constant blend weight; root may be null. Returns the entry's
// index, or -1.
int32_t veMotion_AddEntry(veMotion* compound, veMotion* motion, float timeScale, float timeOffset, float weight,
                          const veXform* root);
int veMotion_SetEntryWeight(veMotion* compound, int32_t index, float weight);

veMotion* veMotion_Read(veVFile* file);

int veMotion_GetTimeExtents(veMotion* motion, float* start, float* end);
vePath* veMotion_FindPath(const veMotion* motion, const char* jointName);
// Sorts the leaf's names once, so that finding a path by name is a binary
// search: a pose set by name looks up every joint, each frame. The readers
// call it; a leaf without the order searches its names one by one.
int veMotion_IndexNames(veMotion* motion);
int32_t veMotion_GetNameChecksum(const veMotion* motion);
int32_t veMotion_GetPathCount(const veMotion* motion);

// 1 and the transform when the motion places the root (only compound
// entries with root transforms do).
int veMotion_SampleRoot(veMotion* motion, float time, veXform* out);
// 1 and the joint's rotation (w, x, y, z) and translation when the motion
// has a value for it.
int veMotion_SampleJointByName(veMotion* motion, const char* name, float time, veQuat* rotation, veVec3* translation);
int veMotion_SampleJointByIndex(veMotion* motion, int32_t index, float time, veQuat* rotation, veVec3* translation);
