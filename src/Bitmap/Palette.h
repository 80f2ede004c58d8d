#pragma once
// The colour entries of an "8bit pal" bitmap, in any pixel format of the
// table, with an optional colour key. A palette lives in system memory or in
// the render driver as a handle of count x 1 texels. Entries are read and
// written only through a lock; one lock at a time. Palettes are shared by
// reference: bitmaps, lock records and the driver side each hold one.
#include "Bitmap/PixelFormat.h"

#include <cstdint>

struct DriverInterface;
struct THandle;

constexpr int kPaletteMaxEntries = 256;    // what an "8bit pal" pixel can index
constexpr int kPaletteMaxCount = 65536;    // largest palette made at all (a TGA colour map)

struct vePalette {
    int32_t lockCount;   // 0 or 1
    int32_t references;
    vePixelFormat format;
    int32_t count;
    int32_t hasColorKey;
    uint32_t colorKey;   // raw entry value that stands for transparency
    int32_t keyIndex;    // index of the transparent entry
    uint8_t* data;       // count * bytesPerPixel bytes; null for a driver palette
    DriverInterface* driver; // driver palette only
    THandle* handle;         // driver palette only
    uint8_t* lockedData;     // texel address while a driver palette is locked
};

// Refuses a format outside the table or with no red mask, a count below 1
// and a count above kPaletteMaxCount. Entries are not initialised.
vePalette* vePalette_Create(vePixelFormat format, int count);
// A palette held in the driver: a handle of count x 1 made through the offer
// choice with usage 8 (palette storage).
vePalette* vePalette_CreateDriver(DriverInterface* driver, vePixelFormat format, int count);
// Drops one reference (freeing at zero) and clears the pointer. A locked
// palette is refused: 0 and the pointer stays.
int vePalette_Destroy(vePalette** palette);
// 1 when the palette exists and already has a reference.
int vePalette_AddReference(vePalette* palette);

// Hands out the entries, their format and count. A locked palette is refused.
int vePalette_Lock(vePalette* palette, uint8_t** entries, vePixelFormat* format, int* count);
// Puts the key value into the key entry and flips the lowest bit of every
// other entry that equals it, so exactly one entry is transparent.
int vePalette_Unlock(vePalette* palette);

// Raw values. Get gives 0 for an index outside the palette; Set skips the
// palette's own key entry and still succeeds.
uint32_t vePalette_GetEntry(vePalette* palette, int index);
int vePalette_SetEntry(vePalette* palette, int index, uint32_t value);
// Makes an entry transparent or black as the palette's key and format allow;
// clearing the key entry of a keyed alpha palette is refused.
int vePalette_ClearEntry(vePalette* palette, int index);

// Converts count entries between formats, translating the keys of the two
// palettes given (either may be null). The caller ensures both buffers hold
// count entries of their format.
int vePalette_ConvertEntries(vePixelFormat srcFormat, const uint8_t* src, vePixelFormat dstFormat, uint8_t* dst,
                             int count, const vePalette* srcKeys, const vePalette* dstKeys);
// Source entries converted into the first entries of the destination; a
// source with more entries than the destination fails.
int vePalette_Copy(vePalette* src, vePalette* dst);
// min(count, 256) entries from or to the caller's buffer in the given format.
int vePalette_SetData(vePalette* palette, const void* entries, vePixelFormat format);
int vePalette_GetData(vePalette* palette, void* entries, vePixelFormat format);
// Same kind, format, count, key and entries (a driver palette in the same driver).
vePalette* vePalette_Duplicate(vePalette* palette);
// System palettes only: entries become "32 bit ARGB".
int vePalette_ConvertToARGB(vePalette* palette);
