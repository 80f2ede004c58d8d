#pragma once
// veStrBlock: a list of short names in one heap block (bone and material
// names of bodies, joint names of poses, path names of motions), found by
// index or exact match, with a checksum over the list that lets a pose and
// a motion see that they name the same joints.
//
// Block layout: the string count (int32), count offsets (int32, counted
// from the start of the offset table), then the zero-terminated strings in
// index order. Its data size is the table and the strings together.
//
// Errors go to the log as "Actor\\strblock".
#include <cstdint>

struct veVFile;

struct veStrBlock {
    int32_t count;
    // int32_t offsets[count]; then the strings
};

// Strings this long or longer are refused.
constexpr int kStrBlockMaxString = 255;

veStrBlock* veStrBlock_Create(void);
void veStrBlock_Destroy(veStrBlock** block);
int32_t veStrBlock_GetCount(const veStrBlock* block);
// String index, or null for an index outside the block.
const char* veStrBlock_GetString(const veStrBlock* block, int32_t index);
int32_t veStrBlock_GetDataSize(const veStrBlock* block);
// The first string equal to name (case matters): 1 and its index, or 0.
int veStrBlock_FindIndex(const veStrBlock* block, const char* name, int32_t* index);
// A block of count strings (null stands for "") in one allocation, in time
// linear in their length; null when a string is too long or memory short.
veStrBlock* veStrBlock_CreateFrom(const char* const* strings, int32_t count);
// Appends a string; the block is reallocated, so *block may move. On
// failure the block is unchanged.
int veStrBlock_Append(veStrBlock** block, const char* text);
// c = 3 * (c + sum of the string's bytes as signed chars) over the strings
// in order, with 32-bit wrap-around; 0 for an empty block.
int32_t veStrBlock_GetChecksum(const veStrBlock* block);
// The checksum of a block with one more string at its end, from the
// checksum of the block without it: appending keeps the checksum in step
// without walking every string again.
int32_t veStrBlock_ExtendChecksum(int32_t checksum, const char* text);
// "SBKB" (binary, every offset and terminator checked) or "SBLK" (text).
veStrBlock* veStrBlock_Read(veVFile* file);
