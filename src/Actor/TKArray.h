#pragma once
// veTKArray: keys of one fixed size in one heap block, in strictly
// increasing time order. Every key begins with its time (a float); what
// follows is the key kind's own (KeyFrame.h, TKEvents.h).
//
// Failures add an error-log entry "Actor\\tkarray" and return 0 or null.
#include <cstdint>

struct veVFile;

// The block's head; count keys of keySize bytes follow it.
struct veTKArray {
    int32_t count;
    int32_t keySize;
};
static_assert(sizeof(veTKArray) == 8, "the keys start 8 bytes into the block");

// Room for count keys, contents undefined. Refuses a negative count and
// key sizes that cannot hold a time or keep the next key's time aligned.
veTKArray* veTKArray_Create(int32_t count, int32_t keySize);
veTKArray* veTKArray_CreateEmpty(int32_t keySize);
void veTKArray_Destroy(veTKArray** array);

int32_t veTKArray_GetCount(const veTKArray* array);
// Index must lie below the count.
float veTKArray_GetTime(const veTKArray* array, int32_t index);
void* veTKArray_GetElement(veTKArray* array, int32_t index);
const void* veTKArray_GetElementConst(const veTKArray* array, int32_t index);

// Binary search: the key with exactly this time, else the last key before
// it; -1 before the first key and for an empty array.
int32_t veTKArray_FindTime(const veTKArray* array, float time);

// Inserts a key with this time in its place; the caller fills its other
// fields through *index. The block is reallocated, so *array may move.
// Refuses a time equal to or within 0.00001 after the key found by
// veTKArray_FindTime, a full array, and a non-finite time.
int veTKArray_InsertTime(veTKArray** array, float time, int32_t* index);

// Count (4 bytes), key size (4 bytes), then count * size bytes of keys,
// taken as stored: the caller checks the times (veTKArray_TimesIncrease).
veTKArray* veTKArray_ReadBinary(veVFile* file);

// 1 when every time is finite and greater than the time before it: what
// sampling and searching need of keys that were read as they came.
int veTKArray_TimesIncrease(const veTKArray* array);

// Puts keys that were filled in the order a file gave them into time order,
// as inserting them one by one with veTKArray_InsertTime would, in time
// n log n whatever their order. 0, with the keys left as they were, when a
// time is not finite or two times lie less than 0.00001 apart.
int veTKArray_SortByTime(veTKArray* array);
