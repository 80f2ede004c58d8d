#pragma once
// veBitmap: the engine's image. Up to eight mip levels in one pixel format,
// an optional palette, colour key and separate alpha bitmap, a gamma value
// and, while attached to the render driver, a texture handle with a
// driver-side description of its own.
//
// Bitmaps are shared by reference count. Pixels are read and written only
// through lock records, which are bitmap records describing one level and
// pointing back at the bitmap they lock: any number of read locks, or one
// write lock. Colour keys are raw pixel values (indices for "8bit pal").
//
// The module keeps its working state in module-wide variables (blits, the
// closest-entry map, the quantiser, the gamma tables): one thread only, and
// none of it is re-entrant.
#include "Bitmap/Palette.h"
#include "Bitmap/PixelFormat.h"

#include <cstdint>

struct DriverInterface;
struct FormatOffer;
struct THandle;
struct veVFile;

constexpr int kBitmapMaxLevels = 8;
// Driver textures get at most this many mip levels.
constexpr int kBitmapMaxDriverLevels = 4;
// Largest width, height or stride a bitmap accepts; a level's bytes must
// also stay below kBitmapMaxLevelBytes.
constexpr int kBitmapMaxSide = 32768;
constexpr uint32_t kBitmapMaxLevelBytes = 0x40000000;

// Use-flag bits above the FormatOffer usage bits that mark chain heads.
constexpr uint32_t kBitmapUse_MultiTextureHead = 0x200000;
constexpr uint32_t kBitmapUse_BumpMapHead = 0x100000;

struct veBitmapInfo {
    int32_t width, height;   // of level 0 (of the locked level in a lock record)
    int32_t stride;          // row length in pixels, at least width
    vePixelFormat format;
    int32_t firstLevel, lastLevel; // the range of levels that exist, 0-7
    int32_t hasColorKey;
    uint32_t colorKey;       // raw pixel value as readValue gives it
    vePalette* palette;
    int32_t multiTextureCompanion; // second member of a multi-texture chain
    int32_t bumpCompanion;         // height source of a bump-map chain
};

struct veBitmap {
    int32_t references;
    veBitmapInfo info;                 // system-memory side
    uint8_t* levels[kBitmapMaxLevels]; // made when first needed
    int32_t levelAuthored[kBitmapMaxLevels];
    veBitmap* alpha;                   // separate alpha bitmap, one reference held
    int32_t lockCount;                 // > 0 readers, < 0 writers
    veBitmap* lockOwner;               // lock record: the bitmap it locks
    veBitmap* memoryOwner;             // lock record borrowing the owner's memory
    vePixelFormat preferredFormat;     // for the driver texture; 0 for none
    int32_t driverLevels;
    veBitmapInfo driverInfo;           // the driver texture while attached
    uint32_t useFlags;
    DriverInterface* driver;
    THandle* handle;
    int32_t driverLockLevel;
    int32_t driverLocked;
    int32_t driverNewer;               // the texture holds changes system memory lacks
    float gamma;
    float previousGamma;
    int32_t gammaFixed;
    veBitmap* chainNext;
    veBitmap* chainPrevious;

    // Lock records only.
    int32_t lockKind;      // kBitmapLock_*
    int32_t lockLevel;     // the owner's level this record describes
    int32_t driverRecord;  // 1: describes the driver texture's level
    veBitmap* alphaLock;   // "8bit gray" read lock of the alpha bitmap's level, or null
};

enum : int32_t { kBitmapLock_None = 0, kBitmapLock_Read = 1, kBitmapLock_Write = 2 };

// ---- Creation and release ------------------------------------------------

// No pixel memory yet. Refuses "wavelet", numbers outside the table, sides
// below 1 or above kBitmapMaxSide. driverLevels 0 means 1.
veBitmap* veBitmap_Create(int driverLevels, int width, int height, vePixelFormat format);
// Copies the description (stride raised to width, palette shared).
veBitmap* veBitmap_CreateFromInfo(const veBitmapInfo* info);
// Image files ("VeBm", BMP, TGA), recognised by their first bytes.
veBitmap* veBitmap_CreateFromFile(veVFile* file);
// Opened inside the program's main file system, or the disk when none is open.
veBitmap* veBitmap_CreateFromFileName(const char* name);
// Gives up the caller's reference. Returns 1 and clears *bitmap only when
// the record was freed; 0 while references remain (the pointer stays but
// the caller must not use it). A lock record is unlocked with changes kept.
int veBitmap_Destroy(veBitmap** bitmap);
int veBitmap_AddReference(veBitmap* bitmap);

// ---- Description -----------------------------------------------------------

// The driver side while attached, else the system side; systemInfo (may be
// null) always gets the system side.
int veBitmap_GetInfo(const veBitmap* bitmap, veBitmapInfo* info, veBitmapInfo* systemInfo);
vePalette* veBitmap_GetPalette(const veBitmap* bitmap);
int veBitmap_GetWidth(const veBitmap* bitmap);
int veBitmap_GetHeight(const veBitmap* bitmap);
THandle* veBitmap_GetTHandle(const veBitmap* bitmap);
int veBitmap_HasColorKey(const veBitmap* bitmap);

// Level n of a description: ceil(side / 2^n), stride ceil(stride / 2^n).
// Returns 0 for a level outside 0-7 or a description that cannot hold one.
int veBitmap_LevelSize(const veBitmapInfo* info, int level, int* width, int* height, int* stride);
// Bytes of level n (stride * height * bytesPerPixel); 0 when it would
// overflow or the format has no pixels.
uint32_t veBitmap_LevelBytes(const veBitmapInfo* info, int level);
// Gives an unlocked bitmap memory for a level without filling it (the file
// readers fill it) and widens firstLevel..lastLevel. Existing memory stays.
int veBitmap_AllocateLevel(veBitmap* bitmap, int level);
// A level that a lock needs: allocated and, above level 0, shrunk from the
// nearest lower level that exists.
int veBitmap_MakeLevel(veBitmap* bitmap, int level);

// ---- Levels ------------------------------------------------------------------
// Each returns 0 without an error entry for a lock record, a locked bitmap or
// one that borrows memory.
int veBitmap_RequestMipmaps(veBitmap* bitmap);
int veBitmap_ClearMipmaps(veBitmap* bitmap);
int veBitmap_RefreshMips(veBitmap* bitmap);

// ---- Locks -----------------------------------------------------------------
// Records come back in the caller's array, one per level from first to
// last; the array must hold last - first + 1 pointers. When a lock of several
// levels fails part-way the records made are released.
int veBitmap_LockForRead(veBitmap* bitmap, int first, int last, veBitmap** records);
// In the asked format and key: the bitmap's own memory when they match, else
// a private converted copy (writing into it changes nothing in the bitmap).
int veBitmap_LockForReadFormat(veBitmap* bitmap, int first, int last, vePixelFormat format, int keyFlag,
                               uint32_t key, veBitmap** records);
int veBitmap_LockForWrite(veBitmap* bitmap, int first, int last, veBitmap** records);
// Level 0 only; the bitmap's own format or its driver format.
int veBitmap_LockForWriteFormat(veBitmap* bitmap, vePixelFormat format, veBitmap** record);
// The level's first pixel; rows are stride pixels apart. A driver record
// locks the texture here.
void* veBitmap_GetBits(veBitmap* record);
int veBitmap_Unlock(veBitmap* record, int keepChanges);
int veBitmap_UnlockCommit(veBitmap* record);

// ---- Properties ------------------------------------------------------------
// Refused while the bitmap is a lock record, is locked or borrows memory,
// except where said.
// check: keep the key only when level 0 holds a pixel equal to it.
int veBitmap_SetColorKey(veBitmap* bitmap, int flag, uint32_t key, int check);
int veBitmap_ContainsColorKey(veBitmap* bitmap);
// On a lock record acts on its owner. Null removes the alpha bitmap.
int veBitmap_SetAlpha(veBitmap* bitmap, veBitmap* alpha);
// On a lock record acts on its owner.
int veBitmap_SetPalette(veBitmap* bitmap, vePalette* palette);
int veBitmap_SetGamma(veBitmap* bitmap, float gamma, int applyNow);
int veBitmap_SetPreferredFormat(veBitmap* bitmap, vePixelFormat format);

// ---- Blits and format changes (Blit.cpp, ConvertFormat.cpp) ----------------
// Copies width x height pixels between two descriptions of any formats,
// translating colour keys, separate alpha and palettes. The records (lock
// records or bitmaps, may be null) give palettes the descriptions lack and
// the alpha locks. A palette made for a palette destination without one is
// stored in dstInfo->palette and the caller takes it over. Not re-entrant.
int veBlit_Data(const veBitmapInfo* srcInfo, const void* srcPixels, veBitmap* srcRecord, veBitmapInfo* dstInfo,
                void* dstPixels, veBitmap* dstRecord, int width, int height);
// Negative width or height: the smaller of the two levels'.
int veBitmap_BlitMip(veBitmap* src, int srcLevel, int srcX, int srcY, veBitmap* dst, int dstLevel, int dstX, int dstY,
                     int width, int height);
int veBitmap_BlitBitmap(veBitmap* dst, veBitmap* src);
int veBitmap_BlitRect(veBitmap* src, int srcX, int srcY, veBitmap* dst, int dstX, int dstY, int width, int height);
int veBitmap_SetFormat(vePalette* palette, veBitmap* bitmap, vePixelFormat format, int keyFlag, uint32_t key);
int veBitmap_ConvertFormat(veBitmap* bitmap, vePixelFormat format);

// ---- Gamma -------------------------------------------------------------------
// Applies the bitmap's gamma (inverse 0) or undoes it (inverse 1) on its
// driver texture or driver-side palette; system memory is never changed.
// A bitmap that is not attached is left alone and gives 1.
int veGamma_Apply(veBitmap* bitmap, int inverse);
// Corrects a rectangle described by info (width, height, stride, format,
// key) in place with the tables of the given gamma.
int veGamma_ApplyRect(const veBitmapInfo* info, void* pixels, float gamma, int inverse);
// The 256-entry forward and inverse tables, rebuilt for the given gamma.
void veGamma_GetTables(float gamma, const uint8_t** forward, const uint8_t** inverse);

// ---- Driver textures ---------------------------------------------------------
// Use flags: low 16 bits are FormatOffer usage bits (1 2D, 2 3D, 4 lightmap,
// 8 palette, 0x10 alpha companion), 0x10000 needs an alpha handle, 0x20000
// colour-keyed with key 1, 0x40000 world textures (with 2).
int veBitmap_AttachDriver(veBitmap* bitmap, DriverInterface* driver, uint32_t useFlags);
int veBitmap_DetachDriver(veBitmap* bitmap, int copyBack);
int veBitmap_UpdateDriver(veBitmap* bitmap);
int veBitmap_ReadBackFromDriver(veBitmap* bitmap);
int veBitmap_NormalizeUseFlags(uint32_t* useFlags);
// The offers of a driver through ListPixelFormats, at most capacity; 0 for a
// driver without the entry.
int veBitmap_ListOffers(DriverInterface* driver, FormatOffer* offers, int capacity);
// The driver-side palette of an attached palette texture, made when missing
// (entries in entryFormat, or "32 bit XRGB" when it has no compose, "32 bit
// ARGB" where alpha is needed) and joined to the texture. Held by
// driverInfo.palette; the caller adds a reference to keep it.
vePalette* veBitmap_MakeDriverPalette(veBitmap* bitmap, vePixelFormat entryFormat);
// The driver's four preference words (bit 0x10 of word 0 allows chains);
// all 0 until the engine stores them when it reads the driver's formats.
void veBitmap_SetDriverPreferences(const int words[4]);
// The pixel formats the driver offers (only the bump-map formats 21-23 are
// looked at); when never given, the first bump-map chain asks the base's
// driver. At most 100 are kept.
void veBitmap_SetDriverFormats(const int* formats, int count);
// What the two setters above recorded: the four words, and at most
// capacity formats (none when never given).
void veBitmap_GetDriverPreferences(int words[4]);
int veBitmap_GetDriverFormats(int* formats, int capacity);
int veBitmap_SetMultiTexture(veBitmap* first, veBitmap* second, veBitmap* third);
int veBitmap_ClearMultiTexture(veBitmap* first);
// Returns the UV bitmap (held by the chain and by the caller).
veBitmap* veBitmap_SetBumpMap(vePixelFormat uvFormat, veBitmap* base, veBitmap* source, veBitmap* third);
veBitmap* veBitmap_ClearBumpMap(veBitmap* base);
int veBitmap_DriverLinkMultiTexture(veBitmap* bitmap);
int veBitmap_DriverUnlinkMultiTexture(veBitmap* bitmap);
int veBitmap_DriverLinkBumpMap(veBitmap* bitmap);
int veBitmap_DriverUnlinkBumpMap(veBitmap* bitmap);
int veBitmap_NameStartsBM0(const char* name);
int veBitmap_NameStartsBN0(const char* name);
int veBitmap_NameStartsSM0(const char* name);
