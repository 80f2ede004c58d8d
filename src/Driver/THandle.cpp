// Texture handles and the texture cache. Every texture keeps its texels in
// system memory; video memory is a cache of fixed-size slots grouped by slot
// type, and a level takes the least recently used slot of its type when a
// polygon that uses it is drawn. Lightmaps have no system copy: their RGB
// texels are converted into the slot on upload.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Driver/D3DMain.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"

namespace {

constexpr int kMaxHandles = 132000;
constexpr int kMaxSlotTypes = 128;
constexpr int kMaxSizeLog = 14; // 16384 texels
// A full chain for the largest side: log 14 down to log 0 is 15 levels.
constexpr int kMaxMips = kMaxSizeLog + 1;
constexpr uint32_t kMipLocked = 0x1;
// The slot does not hold the level's current texels. Set when a level takes a slot and after an
// unlock, cleared once an upload has succeeded.
constexpr uint32_t kMipMustUpload = 0x2;
// Upper bound on slots per type, indexed by the log of the type's longer side: a 64x64 type (log
// 6) gets at most 512 slots, a 512x512 type (log 9) at most 64.
constexpr int kSlotLimits[kMaxSizeLog + 1] = {256, 256, 256, 512, 512, 512, 512, 256, 256, 64, 64, 64, 64, 64, 64};
constexpr const char* kCacheLogName = "D3DCache.Log";
// The cache takes this share of the free texture memory; the rest is spare.
constexpr int64_t kCacheShareTenths = 7;
// Room kept for one slot line of the cache report before it is written out.
constexpr size_t kReportLineRoom = 256;

} // namespace

struct CacheSlotType;

// One mip level. It holds a slot only while both links agree, level->slot pointing at the slot and
// slot->owner pointing back, so code that breaks one link has to deal with the other.
struct THandleMip {
    PlatSurface surface; // system memory; null for lightmaps
    CacheSlotType* type;
    // Points into the slot array of the type and owns nothing; it has to be cleared before that
    // array is deleted.
    struct CacheSlot* slot;
    uint32_t flags;
};

// One entry of the fixed handle table. A zeroed entry is a free one, so destroying a handle ends
// in a memset.
struct THandle {
    int active;
    int width, height;
    int size;        // power of two for 3D textures and lightmaps, the width for 2D
    uint8_t mipCount;
    uint8_t log;     // log2 of size
    THandleMip* mips;
    int pixelFormat;
    uint32_t flags;
    PlatPixelKind kind;
};

struct CacheSlot {
    CacheSlotType* type;
    PlatSurface surface;
    // Frame number of the last use. New slots start at 0, so they are taken before slots stamped
    // in later frames.
    uint32_t lastUsed;
    THandleMip* owner;
};

// Slots of one size, mip count, stage and pixel kind are interchangeable. refCount is the number
// of levels that want such a slot, and 0 marks the table entry as free.
struct CacheSlotType {
    int log;
    int width, height, mipCount, stage;
    int refCount;
    PlatPixelKind kind;
    CacheSlot* slots;
    // Slots that have a surface. The array may be longer, since it is allocated for the number
    // hoped for before video memory runs out.
    int numSlots;
};

namespace {

struct MemRecord {
    int64_t inUse, remaining, total;
};

struct TextureCache {
    const char* name;
    MemRecord* memory;
    int multiTexture;
    CacheSlotType types[kMaxSlotTypes];
};

THandle g_handles[kMaxHandles];
int g_firstFree = 0;  // no free entry lies below it
int g_highWater = 0;  // no entry at or above it is in use
// Set when slot type references are added or dropped; THandle_CheckCache then rebuilds the slots
// to match the new counts.
int g_texturesChanged = 0;
int g_cacheBuilt = 0;
// Not reset by THandle_Shutdown, so a rebuilt cache goes on appending to the same report.
int g_cacheLogStarted = 0;
MemRecord g_cacheMemory;
MemRecord g_spareMemory; // the part of texture memory no cache uses
TextureCache g_cache;

// Rounds up to the next power of two and stops at kMaxSizeLog: 100 gives 7 (128), 128 gives 7, 129
// gives 8.
int SizeLog(int n)
{
    int log = 0;
    while ((1 << log) < n && log < kMaxSizeLog) ++log;
    return log;
}

// 555 and 565 both map to the one 16-bit layout chosen for the device, so a handle's kind may
// differ from the format it was offered. SetUpSquare turns the None result into a failed creation.
PlatPixelKind Select3dDesc(int pixelFormat)
{
    switch (pixelFormat) {
    case kFormat555: case kFormat565: return AppInfo.format16;
    case kFormat4444: return AppInfo.format4444;
    case kFormat1555: return AppInfo.format1555;
    default: return PlatPixel_None;
    }
}

const ChannelTables* TablesFor(PlatPixelKind kind)
{
    if (kind == AppInfo.format16) return &AppInfo.tables16;
    if (kind == AppInfo.format4444) return &AppInfo.tables4444;
    if (kind == AppInfo.format1555) return &AppInfo.tables1555;
    return nullptr;
}

// Unlinks each owning level before the array goes, so no level is left pointing into freed memory.
// Harmless on a type without slots.
void ReleaseSlots(CacheSlotType* t)
{
    for (int i = 0; i < t->numSlots; ++i) {
        if (t->slots[i].owner) t->slots[i].owner->slot = nullptr;
        Plat_SurfaceDestroy(t->slots[i].surface);
    }
    delete[] t->slots;
    t->slots = nullptr;
    t->numSlots = 0;
}

// Returns the matching type or sets up the first free entry; null when all 128 are in use by other
// types. It takes no reference: the caller must raise refCount before the next call, or that call
// may hand out the same entry again.
CacheSlotType* FindSlotType(int width, int height, int mipCount, int stage, PlatPixelKind kind)
{
    CacheSlotType* freeType = nullptr;
    for (CacheSlotType& t : g_cache.types) {
        if (t.refCount == 0) {
            // The scan goes on past a free entry, because a matching type may still lie behind it.
            if (!freeType) freeType = &t;
            continue;
        }
        if (t.width == width && t.height == height && t.mipCount == mipCount && t.stage == stage && t.kind == kind)
            return &t;
    }
    if (!freeType) return nullptr;
    // Overwriting the entry would lose its slot array, so whatever it still holds is released
    // first.
    ReleaseSlots(freeType);
    *freeType = CacheSlotType{};
    freeType->log = SizeLog(width > height ? width : height);
    freeType->width = width;
    freeType->height = height;
    freeType->mipCount = mipCount;
    freeType->stage = stage;
    freeType->kind = kind;
    return freeType;
}

// The last reference takes the slots with it at once. With references left, surplus slots stay
// until THandle_CheckCache rebuilds the cache.
void DropTypeRef(CacheSlotType* t)
{
    if (--t->refCount <= 0) {
        t->refCount = 0;
        ReleaseSlots(t);
    }
    g_texturesChanged = 1;
}

// Gives -1 for null, for pointers outside the table and for pointers into the middle of an entry.
// It compares addresses and never reads through h, so THandle_IsValid can call it before looking
// at the entry.
int IndexOf(const THandle* h)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(g_handles);
    const uintptr_t p = reinterpret_cast<uintptr_t>(h);
    if (p < base || p >= base + sizeof(g_handles) || (p - base) % sizeof(THandle) != 0) return -1;
    return int((p - base) / sizeof(THandle));
}

// Also undoes a half-built handle: levels are allocated zeroed, so parts not yet created are null
// and skipped.
void DestroyEntry(THandle* h)
{
    if (h->mips) {
        for (int i = 0; i < h->mipCount; ++i) {
            THandleMip& m = h->mips[i];
            // Must come before DropTypeRef, which may delete the array this slot lives in.
            if (m.slot && m.slot->owner == &m) m.slot->owner = nullptr;
            if (m.type) DropTypeRef(m.type);
            if (m.surface) Plat_SurfaceDestroy(m.surface);
        }
        delete[] h->mips;
    }
    const int index = IndexOf(h);
    std::memset(h, 0, sizeof(*h));
    // Keeps the rule that no free entry lies below g_firstFree.
    if (index >= 0 && index < g_firstFree) g_firstFree = index;
}

// Searches upward from g_firstFree and returns a zeroed entry already marked active, so a caller
// that fails later must give it back through DestroyEntry.
THandle* FindTextureHandle(void)
{
    for (int i = g_firstFree; i < kMaxHandles; ++i) {
        if (g_handles[i].active) continue;
        g_firstFree = i + 1;
        if (i + 1 > g_highWater) g_highWater = i + 1;
        std::memset(&g_handles[i], 0, sizeof(THandle));
        g_handles[i].active = 1;
        return &g_handles[i];
    }
    // With the table full, further calls fail without a scan until DestroyEntry lowers the mark
    // again.
    g_firstFree = kMaxHandles;
    D3DMain_SetError(kDriverError_NoTextureHandle, "D3D_FindTextureHandle:  No more handles left.\n");
    return nullptr;
}

// The cache report, assembled in a fixed buffer and written out in pieces.
struct Report {
    char text[kLogLineSize * 4];
    size_t used;
};

// Appends to the buffer and cuts off what does not fit; the text stays terminated.
__attribute__((format(printf, 2, 3))) void ReportAdd(Report* r, const char* format, ...)
{
    if (r->used + 1 >= sizeof(r->text)) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(r->text + r->used, sizeof(r->text) - r->used, format, args);
    va_end(args);
    const size_t room = sizeof(r->text) - r->used;
    // vsnprintf returns the length the whole text would have had. With 100 bytes of room and a
    // text of 150, 99 characters are stored, so used grows by 99 and not by 150.
    if (n > 0) r->used += size_t(n) < room ? size_t(n) : room - 1;
}

void WriteCacheReport(void)
{
    Report report;
    report.used = 0;
    PlatSystemTime t;
    Plat_GetSystemTime(&t);
    // The first dump of a run starts the log afresh; later ones add to it.
    PlatFile f = Plat_FileOpen(kCacheLogName, g_cacheLogStarted ? PLAT_FILE_APPEND : PLAT_FILE_CREATE);
    // The report is optional: a log that cannot be opened does not fail the cache build. The
    // started flag is set after this test, so the next attempt still creates the file.
    if (!f) return;
    g_cacheLogStarted = 1;
    auto flush = [&]() {
        Plat_FileWrite(f, report.text, report.used);
        report.used = 0;
    };
    ReportAdd(&report, "=======================================================\n");
    ReportAdd(&report, "Date: %i/%i/%i, Time: %i:%i\n", t.month, t.day, t.year, t.hour, t.minute);
    ReportAdd(&report, "Cache Name: %s\n", g_cache.name);
    ReportAdd(&report, "Total Mem: %5i\n", int(g_cacheMemory.total));
    ReportAdd(&report, "Free Mem: %5i\n", int(g_cacheMemory.remaining));
    ReportAdd(&report, " --- Slots ---\n");
    int totalRef = 0, totalUsed = 0;
    for (const CacheSlotType& ty : g_cache.types) {
        if (ty.refCount == 0) continue;
        // Writes out once fewer than 256 of the 8192 bytes are left, so that the next slot line is
        // not cut short.
        if (report.used > sizeof(report.text) - kReportLineRoom) flush();
        // "Used" is the number of slots built for the type, not the number that currently have an
        // owner.
        ReportAdd(&report, "Width: %3i, Height %3i, Mips: %2i, Stage: %2i, Ref: %4i, Used: %4i\n", ty.width, ty.height,
                  ty.mipCount, ty.stage, ty.refCount, ty.numSlots);
        totalRef += ty.refCount;
        totalUsed += ty.numSlots;
    }
    ReportAdd(&report, "Total Ref: %4i, Total Used: %4i\n", totalRef, totalUsed);
    flush();
    Plat_FileClose(f);
}

// On failure the slot has no surface and the caller does not count it, so ReleaseSlots will not
// touch it.
int D3DCache_SetupSlot(CacheSlotType* t, CacheSlot* slot, int* result)
{
    slot->type = t;
    slot->lastUsed = 0;
    slot->owner = nullptr;
    slot->surface = Plat_SurfaceCreate(AppInfo.display, t->width, t->height, t->kind, PLAT_SURFACE_VIDEO, result);
    return slot->surface != nullptr;
}

// Rebuilds the slots of all types from nothing, which empties the cache. Each pass gives one more
// slot to each type that still wants one, so scarce video memory is spread over the types: with 3
// and 10 references and ample memory, both grow for three passes and then the second grows alone.
// Fails if a type in use ends up with no slot.
int D3DCache_AdjustSlots(const int* limits)
{
    for (CacheSlotType& t : g_cache.types) ReleaseSlots(&t);
    g_cacheMemory.remaining = g_cacheMemory.total;
    g_cacheMemory.inUse = 0;
    for (CacheSlotType& t : g_cache.types) {
        if (t.refCount == 0) continue;
        // More slots than levels would stay idle, so 20 levels get at most 20 slots, and 600
        // levels of a 64x64 type get 512.
        const int cap = t.refCount < limits[t.log] ? t.refCount : limits[t.log];
        t.slots = new (std::nothrow) CacheSlot[cap]();
        if (!t.slots) {
            D3DMain_Log("D3DCache_AdjustSlots:  D3DCache_SetupSlot failed.\n");
            return 0;
        }
    }
    for (int added = 1; added;) {
        added = 0;
        for (CacheSlotType& t : g_cache.types) {
            // The same two bounds as cap above, which keeps the index numSlots inside the array.
            if (t.refCount == 0 || t.numSlots >= t.refCount || t.numSlots >= limits[t.log]) continue;
            int r = PLAT_DISPLAY_OK;
            if (!D3DCache_SetupSlot(&t, &t.slots[t.numSlots], &r)) {
                // Running out of video memory ends this pass, not the build. Another pass follows
                // if this one added a slot, and the loop ends with a pass that adds none.
                if (r == PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY) break;
                D3DMain_Log("D3DCache_AdjustSlots:  D3DCache_SetupSlot failed.\n");
                return 0;
            }
            PlatSurfaceDesc d;
            Plat_SurfaceGetDesc(t.slots[t.numSlots].surface, &d);
            // Counts the row pitch the surface really has, which can be more than its width in
            // bytes.
            g_cacheMemory.inUse += int64_t(d.pitch) * d.height;
            g_cacheMemory.remaining = g_cacheMemory.total - g_cacheMemory.inUse;
            ++t.numSlots;
            added = 1;
        }
    }
    for (const CacheSlotType& t : g_cache.types) {
        // Levels of such a type could never be drawn, since SetupTexture and SetupLightmap refuse
        // a type without slots.
        if (t.refCount > 0 && t.numSlots == 0) {
            D3DMain_Log("D3DCache_AdjustSlots:  Out of ram creating surfaces for cache.\n");
            D3DMain_Log("D3DCache_AdjustSlots:  Pick a display mode with a smaller resolution.\n");
            return 0;
        }
    }
    WriteCacheReport();
    return 1;
}

// The least recently used slot of a type (the first on a tie), or, with
// avoid, another one when the type has more than one.
CacheSlot* OldestSlot(CacheSlotType* t, const CacheSlot* avoid)
{
    // Stays null only for a type without slots, which both callers rule out beforehand.
    CacheSlot* best = nullptr;
    for (int i = 0; i < t->numSlots; ++i) {
        CacheSlot* s = &t->slots[i];
        // A type's sole slot is returned even when it is the one to avoid.
        if (s == avoid && t->numSlots > 1) continue;
        if (!best || s->lastUsed < best->lastUsed) best = s;
    }
    return best;
}

// A level holds at most one slot, and a slot names only the level that holds
// it: the slot a level leaves (the fog layer moves a lightmap to another) is
// given up here, so that no slot still names a level destroyed later.
void TakeSlot(THandleMip* level, CacheSlot* slot, int* counter)
{
    if (level->slot && level->slot != slot && level->slot->owner == level) level->slot->owner = nullptr;
    // The level that loses the slot finds its link null at its next use and takes a slot again.
    if (slot->owner && slot->owner != level) slot->owner->slot = nullptr;
    slot->owner = level;
    level->slot = slot;
    // The slot still holds the texels of its last user, so the new owner has to upload whatever
    // its own state was.
    level->flags |= kMipMustUpload;
    ++*counter;
}

// Copies the system surface into the level's slot. If surfaces were lost, it restores them and
// tries once more; a second failure is logged and returned.
int UploadTexture(THandleMip* level)
{
    int r = Plat_SurfaceBlit(level->slot->surface, 0, 0, level->surface, nullptr, 0, 0);
    if (r == PLAT_DISPLAY_LOST) {
        // Remembered before the restore, because emptying the slots clears level->slot.
        CacheSlot* slot = level->slot;
        if (!D3DMain_RestoreAllSurfaces()) return 0;
        // The restore emptied every slot; this one is ours again.
        slot->owner = level;
        level->slot = slot;
        r = Plat_SurfaceBlit(slot->surface, 0, 0, level->surface, nullptr, 0, 0);
    }
    if (r != PLAT_DISPLAY_OK) {
        D3DMain_Log("SetupTexture: System to Video cache Blt failed.\n %s", D3DMain_GetErrorText(r));
        return 0;
    }
    return 1;
}

// Converts packed RGB bytes to 16-bit texels by adding the three table entries of each texel.
// Fails when the slot's kind has no tables. Texels of the slot outside the face's width and height
// are not written.
int WriteLightmap(CacheSlot* slot, const DriverLightmapDesc* desc, const uint8_t* texels, int size)
{
    const ChannelTables* tables = TablesFor(slot->type->kind);
    if (!tables) return 0;
    void* pixels = nullptr;
    int pitch = 0;
    int r = Plat_SurfaceLock(slot->surface, &pixels, &pitch);
    if (r == PLAT_DISPLAY_LOST) {
        // Emptying the slots in the restore drops the owner, so it is kept here and linked again
        // afterwards.
        THandleMip* owner = slot->owner;
        if (!D3DMain_RestoreAllSurfaces()) return 0;
        slot->owner = owner;
        if (owner) owner->slot = slot;
        r = Plat_SurfaceLock(slot->surface, &pixels, &pitch);
    }
    if (r != PLAT_DISPLAY_OK) {
        D3DMain_Log("SetupTexture: System to Video cache Blt failed.\n %s", D3DMain_GetErrorText(r));
        return 0;
    }
    // The face's lightmap may not exceed the handle it was made for.
    const int srcW = desc->LightmapWidth > 0 ? desc->LightmapWidth : 0;
    // The copied width is clamped, but source rows keep their full length: a 40 wide lightmap in a
    // 32 texel handle writes 32 texels per row, and the next row starts 120 bytes on.
    const int w = srcW < size ? srcW : size;
    const int h = desc->LightmapHeight > 0 ? (desc->LightmapHeight < size ? desc->LightmapHeight : size) : 0;
    for (int y = 0; y < h; ++y) {
        // The pitch is in bytes, so the row is found on a byte pointer before the cast to 16-bit
        // texels.
        uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
        const uint8_t* in = texels + size_t(y) * size_t(srcW) * 3;
        for (int x = 0; x < w; ++x, in += 3) out[x] = uint16_t(tables->r[in[0]] + tables->g[in[1]] + tables->b[in[2]]);
    }
    Plat_SurfaceUnlock(slot->surface);
    return 1;
}

// 3D textures and lightmaps: the device layout of the offered format and a
// power-of-two square that holds width x height.
bool SetUpSquare(THandle* h, int pixelFormat)
{
    h->kind = Select3dDesc(pixelFormat);
    if (!h->kind) {
        D3DMain_SetError(kDriverError_NoTextureHandle, "SetupCurrent3dDesc:  Invalid pixel format.\n");
        return false;
    }
    // 100x60 gives log 7 and a 128x128 square.
    h->log = uint8_t(SizeLog(h->width > h->height ? h->width : h->height));
    h->size = 1 << h->log;
    return true;
}

} // namespace

int THandle_IsValid(const THandle* h) { return IndexOf(h) >= 0 && h->active; }
int THandle_Index(const THandle* h) { return IndexOf(h); }
// This and the accessors below read the entry without a check; the caller must pass a valid
// handle.
int THandle_MipCount(const THandle* h) { return h->mipCount; }
int THandle_Size(const THandle* h) { return h->size; }
int THandle_Width(const THandle* h) { return h->width; }
int THandle_Height(const THandle* h) { return h->height; }
uint32_t THandle_Flags(const THandle* h) { return h->flags; }

// Null for lightmaps, which have no system copy, as well as for a bad handle or level.
PlatSurface THandle_SurfaceOf(THandle* h, int mip)
{
    if (!THandle_IsValid(h) || !h->mips || mip < 0 || mip >= h->mipCount) return nullptr;
    return h->mips[mip].surface;
}

// The offer's flags decide what is built, tested in the order 3D, lightmap, 2D. An entry is
// claimed first, and each later failure returns it through DestroyEntry.
THandle* DrvTHandleCreate(int width, int height, int mipCount, const FormatOffer* offer)
{
    THandle* h = FindTextureHandle();
    if (!h) {
        D3DMain_SetError(kDriverError_NoTextureHandle, "BRISKO:THandle_Create:  Out of texture handles.\n");
        return nullptr;
    }
    if (!offer || !AppInfo.display || width <= 0 || height <= 0 || width > (1 << kMaxSizeLog) ||
        height > (1 << kMaxSizeLog) || mipCount < 0 || mipCount > kMaxMips) {
        DestroyEntry(h);
        return nullptr;
    }
    h->width = width;
    h->height = height;
    h->pixelFormat = offer->PixelFormat;
    h->flags = offer->Flags;
    auto fail = [h]() -> THandle* {
        DestroyEntry(h);
        return nullptr;
    };
    if (offer->Flags & kOffer_3D) {
        if (!SetUpSquare(h, offer->PixelFormat)) return fail();
        // A 128 texel square (log 7) has at most 8 levels, from 128 down to 1.
        if (mipCount < 1 || mipCount > h->log + 1) return fail();
        h->mips = new (std::nothrow) THandleMip[mipCount]();
        if (!h->mips) return fail();
        // Set before the loop, since DestroyEntry uses it to find the levels to release when one
        // of them fails.
        h->mipCount = uint8_t(mipCount);
        for (int i = 0; i < mipCount; ++i) {
            const int ls = h->size >> i;
            h->mips[i].surface = Plat_SurfaceCreate(AppInfo.display, ls, ls, h->kind, 0, nullptr);
            if (!h->mips[i].surface) return fail();
            // Each level asks for a type of its own size, so the 64x64 level of one texture
            // competes for slots with 64x64 levels of others.
            h->mips[i].type = FindSlotType(ls, ls, 1, 0, h->kind);
            if (!h->mips[i].type) return fail();
            ++h->mips[i].type->refCount;
        }
        // A newly set up type has no slots until THandle_CheckCache runs; SetupTexture returns 0
        // for its levels until then.
        g_texturesChanged = 1;
    } else if (offer->Flags & kOffer_Lightmap) {
        if (!SetUpSquare(h, offer->PixelFormat)) return fail();
        const int levels = mipCount < 1 ? 1 : mipCount;
        h->mips = new (std::nothrow) THandleMip[levels]();
        if (!h->mips) return fail();
        h->mipCount = uint8_t(levels);
        h->mips[0].flags = kMipMustUpload;
        // Only level 0 of a lightmap gets a type. With multitexturing, stage 1 keeps lightmaps and
        // textures in separate slots, so neither pushes the other out.
        h->mips[0].type = FindSlotType(h->size, h->size, levels, AppInfo.multiTexture ? 1 : 0, h->kind);
        if (!h->mips[0].type) return fail();
        ++h->mips[0].type->refCount;
        g_texturesChanged = 1;
    } else if (offer->Flags & kOffer_2D) {
        // 2D surfaces keep their exact size and get no slot type: they stay out of the cache, and
        // SetupTexture refuses them.
        h->kind = AppInfo.surfaceFormat;
        h->size = width;
        h->log = uint8_t(SizeLog(width));
        h->mips = new (std::nothrow) THandleMip[1]();
        if (!h->mips) return fail();
        h->mipCount = 1;
        h->mips[0].surface = Plat_SurfaceCreate(AppInfo.display, width, height, h->kind, 0, nullptr);
        if (!h->mips[0].surface) return fail();
    } else {
        // Without a kind flag the handle has no levels: it can be queried, but not locked or
        // drawn.
        h->size = width;
        h->mipCount = uint8_t(mipCount);
    }
    return h;
}

int DrvTHandleDestroy(THandle* h)
{
    if (!THandle_IsValid(h)) return 0;
    DestroyEntry(h);
    return 1;
}

// Locks the system copy, never the slot. A level can be locked once at a time, and lightmaps
// cannot be locked.
int DrvTHandleLock(THandle* h, int mip, void** data)
{
    if (!data || !THandle_IsValid(h) || !h->mips || mip < 0 || mip >= h->mipCount) return 0;
    THandleMip& m = h->mips[mip];
    if (!m.surface || (m.flags & kMipLocked)) return 0;
    if (Plat_SurfaceLock(m.surface, data, nullptr) != PLAT_DISPLAY_OK) return 0;
    m.flags |= kMipLocked;
    return 1;
}

int DrvTHandleUnlock(THandle* h, int mip)
{
    if (!THandle_IsValid(h) || !h->mips || mip < 0 || mip >= h->mipCount) return 0;
    THandleMip& m = h->mips[mip];
    if (!(m.flags & kMipLocked) || Plat_SurfaceUnlock(m.surface) != PLAT_DISPLAY_OK) return 0;
    // The caller may have changed the texels, so the slot's copy counts as stale until the next
    // SetupTexture.
    m.flags = (m.flags & ~kMipLocked) | kMipMustUpload;
    return 1;
}

int DrvTHandleGetInfo(THandle* h, int mip, THandleInfo* info)
{
    // A handle without levels still answers for level 0; an invalid one has no level to ask for.
    const int levels = THandle_IsValid(h) ? (h->mipCount > 0 ? h->mipCount : 1) : 0;
    if (!info || mip < 0 || mip >= levels) return 0;
    info->Width = h->width >> mip;
    info->Height = h->height >> mip;
    // The stride in texels comes from the square, not the image: 100x60 in a 128 square gives 50,
    // 30 and a stride of 64 at level 1.
    info->Stride = h->size >> mip;
    info->ColorKey = (h->flags & kOffer_ColourKeyed) ? 1 : 0;
    info->ColorKeyFlags = info->ColorKey;
    info->PixelFormat = h->pixelFormat;
    info->Flags = h->flags;
    return 1;
}

// Needs the display, free texture memory and multitexture setting in AppInfo. No type has
// references yet, so the first build makes no slots.
int THandle_Startup(void)
{
    // Forgets slot arrays without freeing them, so an earlier cache must have gone through
    // THandle_Shutdown.
    std::memset(&g_cache, 0, sizeof(g_cache));
    g_cache.name = "Main Texture Cache";
    const int64_t total = AppInfo.freeTextureMemory > 0 ? AppInfo.freeTextureMemory : 0;
    // Multiplied before dividing to keep precision: 1000 gives 700 for the cache and 300 spare.
    const int64_t cacheShare = total * kCacheShareTenths / 10;
    g_cacheMemory = {0, cacheShare, cacheShare};
    g_spareMemory = {0, total - g_cacheMemory.total, total - g_cacheMemory.total};
    g_cache.memory = &g_cacheMemory;
    g_cache.multiTexture = AppInfo.multiTexture;
    g_texturesChanged = 0;
    g_frameNumber = 0;
    if (!D3DCache_AdjustSlots(kSlotLimits)) return 0;
    g_cacheBuilt = 1;
    return 1;
}

void THandle_Shutdown(void)
{
    // Handles go first, while the types they refer to still exist; the cache is cleared only
    // afterwards.
    for (int i = 0; i < g_highWater; ++i)
        if (g_handles[i].active) DestroyEntry(&g_handles[i]);
    for (CacheSlotType& t : g_cache.types) ReleaseSlots(&t);
    std::memset(&g_cache, 0, sizeof(g_cache));
    g_firstFree = 0;
    g_highWater = 0;
    // Destroying the handles has set this flag again, so it is cleared after them.
    g_texturesChanged = 0;
    g_cacheBuilt = 0;
    Draw_ResetBatches();
}

// Has to run after handles are created or destroyed and before they are drawn. On failure the
// change flag stays set, so the next call tries again.
int THandle_CheckCache(void)
{
    if (!g_texturesChanged) return 1;
    D3DMain_Log("THandle_CheckCache:  Resetting texture cache...\n");
    if (!D3DCache_AdjustSlots(kSlotLimits)) {
        D3DMain_Log("THandle_CheckCache:  D3DCache_AdjustSlots failed for TextureCache.\n");
        return 0;
    }
    for (int i = 0; i < g_highWater; ++i) {
        THandle& h = g_handles[i];
        if (!h.active || !h.mips) continue;
        for (int m = 0; m < h.mipCount; ++m) h.mips[m].slot = nullptr;
    }
    g_texturesChanged = 0;
    return 1;
}

// Slots and their surfaces stay; only the links go, in both directions. Each level then takes a
// slot and uploads again at its next use.
void D3DCache_EvictAll(void)
{
    for (CacheSlotType& t : g_cache.types)
        for (int i = 0; i < t.numSlots; ++i) {
            if (t.slots[i].owner) t.slots[i].owner->slot = nullptr;
            t.slots[i].owner = nullptr;
        }
}

int SetupTexture(THandle* h, int mip, PlatSurface* out)
{
    if (!out || !THandle_IsValid(h) || !h->mips || mip < 0 || mip >= h->mipCount) return 0;
    THandleMip* level = &h->mips[mip];
    CacheSlotType* t = level->type;
    if (!t || !level->surface || t->numSlots == 0) return 0;
    // Both links are checked, since the slot may have passed to another level since the last use.
    if (!level->slot || level->slot->owner != level) TakeSlot(level, OldestSlot(t, nullptr), &g_frameStats.TextureFetches);
    // A failed upload leaves the flag set, so the next use tries again.
    if ((level->flags & kMipMustUpload) && !UploadTexture(level)) return 0;
    level->flags &= ~kMipMustUpload;
    level->slot->lastUsed = g_frameNumber;
    *out = level->slot->surface;
    return 1;
}

// Both layers go through level 0 of the face's handle, so the level is linked to whichever layer
// was set up last.
int SetupLightmap(const DriverLightmapDesc* desc, int layer, int changed, PlatSurface* out)
{
    if (!desc || !out) return 0;
    THandle* h = desc->LightmapHandle;
    if (!THandle_IsValid(h) || !h->mips || !(h->flags & kOffer_Lightmap)) return 0;
    const uint8_t* texels = layer ? desc->FogLayer : desc->LightmapData;
    if (!texels) return 0;
    THandleMip* level = &h->mips[0];
    CacheSlotType* t = level->type;
    if (!t || t->numSlots == 0) return 0;
    if (changed) level->flags |= kMipMustUpload;
    if (layer) {
        // The fog layer goes into a slot of its own; the lightmap is sent
        // again at its next use, since the level's slot now holds fog.
        TakeSlot(level, OldestSlot(t, level->slot), &g_frameStats.LightmapFetches);
        if (!WriteLightmap(level->slot, desc, texels, h->size)) return 0;
        level->flags |= kMipMustUpload;
    } else {
        if (!level->slot || level->slot->owner != level)
            TakeSlot(level, OldestSlot(t, nullptr), &g_frameStats.LightmapFetches);
        if (level->flags & kMipMustUpload) {
            if (!WriteLightmap(level->slot, desc, texels, h->size)) return 0;
            // After a changed lightmap the flag stays set, so the next use converts the texels
            // again even if its caller passes changed as 0.
            if (!changed) level->flags &= ~kMipMustUpload;
        }
    }
    level->slot->lastUsed = g_frameNumber;
    *out = level->slot->surface;
    return 1;
}

// Destroys every handle, so pointers the engine still holds become invalid. Without a display the
// teardown still happens and the result is 0.
int DrvResetTextures(void)
{
    THandle_Shutdown();
    if (!AppInfo.display) return 0;
    return THandle_Startup();
}
