/*
 * Manages bitmaps whose pixels may live in system memory, in a driver's texture or in both, and
 * controls access through locks. A lock is itself a veBitmap record that describes one level,
 * holds references on its owner and counts in the owner's lockCount. Callers lock a range of
 * levels, fetch the bits of each record and unlock it. A write unlocked with keep either sends
 * system pixels on to the driver or marks the driver's copy as newer. Missing smaller levels are
 * made on demand by shrinking a larger one.
 */
#include "Bitmap/Bitmap.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/BitmapDriver.h"
#include "Bitmap/Quantize.h"

#include <cmath>
#include <cstring>

namespace {

const char* const M = kBitmapModule;

bool KeyMatches(int hasKeyA, uint32_t keyA, int hasKeyB, uint32_t keyB)
{
    return hasKeyA ? (hasKeyB && keyA == keyB) : !hasKeyB;
}

// A new bitmap's description must give every level a byte count that fits.
bool DescriptionFits(const veBitmapInfo& info)
{
    if (info.width < 1 || info.height < 1 || info.width > kBitmapMaxSide || info.height > kBitmapMaxSide ||
        info.stride > kBitmapMaxSide)
        return false;
    uint64_t bytes = uint64_t(info.stride) * uint64_t(info.height) * vePixelFormat_BytesPerPixel(info.format);
    return bytes <= kBitmapMaxLevelBytes;
}

void InitBitmap(veBitmap* b)
{
    b->references = 1;
    b->driverLevels = 1;
    const bool uv = vePixelFormat_IsUv(b->info.format);
    b->gamma = uv ? 0.0f : 1.0f;
    b->previousGamma = b->gamma;
    b->gammaFixed = uv ? 1 : 0;
}

// The passes work on a fresh copy of the pointer because veBitmap_Destroy nulls it when the bitmap
// is freed. The owner may be gone after the last pass, so callers must not touch it again.
void ReleaseRecordRefs(veBitmap* owner, int count)
{
    for (int i = 0; i < count; ++i) {
        veBitmap* o = owner;
        veBitmap_Destroy(&o);
    }
}

// A record describing level `level` of the owner, counted in its lockCount.
veBitmap* NewLockRecord(veBitmap* owner, int level, int kind, bool borrows)
{
    veBitmap* rec = veBitmap_NewRecord();
    if (!rec)
        return nullptr;
    rec->info = owner->info;
    rec->info.firstLevel = rec->info.lastLevel = level;
    // The copied description brought the owner's palette pointer without a reference. It is
    // cleared so that unlocking a half-made record cannot release a palette it never counted; the
    // record makers set it again with a reference.
    rec->info.palette = nullptr;
    veBitmap_LevelSize(&owner->info, level, &rec->info.width, &rec->info.height, &rec->info.stride);
    rec->gamma = owner->gamma;
    rec->previousGamma = owner->previousGamma;
    rec->lockOwner = owner;
    rec->memoryOwner = borrows ? owner : nullptr;
    rec->lockKind = kind;
    rec->lockLevel = level;
    // One reference is for lockOwner and a second for memoryOwner when the record uses the owner's
    // memory. veBitmap_Unlock gives back the same number, so the two places must change together.
    owner->references += borrows ? 2 : 1;
    // Reads count up and writes count down: two read locks give 2, and a write lock over three
    // levels gives -3. The sign alone tells which kind is held.
    owner->lockCount += kind == kBitmapLock_Read ? 1 : -1;
    return rec;
}

// Gives the record the "8bit gray" read lock of the alpha bitmap's level when
// its own format carries no alpha, so converting blits can take alpha from it.
bool AttachAlphaLock(veBitmap* owner, veBitmap* rec, int level)
{
    if (!owner->alpha || vePixelFormat_HasAlpha(rec->info.format))
        return true;
    veBitmap* lock = nullptr;
    if (!veBitmap_LockForReadFormat(owner->alpha, level, level, vePixelFormat_8BitGray, 0, 0, &lock))
        return false;
    rec->alphaLock = lock;
    return true;
}

// The record points straight into the owner's level memory, so writes through it change the owner
// at once. The level must already exist, which is why the lock functions call veBitmap_MakeLevel
// first.
veBitmap* SystemRecord(veBitmap* owner, int level, int kind)
{
    veBitmap* rec = NewLockRecord(owner, level, kind, true);
    if (!rec)
        return nullptr;
    rec->levels[0] = owner->levels[level];
    rec->info.palette = owner->info.palette;
    vePalette_AddReference(rec->info.palette);
    if (!AttachAlphaLock(owner, rec, level)) {
        VE_ERROR(M, nullptr);
        // The counts were already raised, so the half-made record goes through veBitmap_Unlock,
        // with keep 0 so that a write lock does not count as a change.
        veBitmap_Unlock(rec, 0);
        return nullptr;
    }
    return rec;
}

// Only describes the driver's level; the texture itself is locked by the first veBitmap_GetBits.
// The description is fetched before a record exists, so a failure there has nothing to undo.
veBitmap* DriverRecord(veBitmap* owner, int level, int kind)
{
    veBitmapInfo d{};
    if (!veBitmap_DescribeDriverLevel(owner, level, &d)) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    veBitmap* rec = NewLockRecord(owner, level, kind, true);
    if (!rec)
        return nullptr;
    rec->info = d;
    rec->info.firstLevel = rec->info.lastLevel = level;
    rec->info.palette = owner->driverInfo.palette;
    vePalette_AddReference(rec->info.palette);
    rec->driverRecord = 1;
    rec->driver = owner->driver;
    rec->handle = owner->handle;
    rec->driverLockLevel = level;
    return rec;
}

void ReleaseRecords(veBitmap** records, int count)
{
    for (int i = 0; i < count; ++i)
        if (records[i]) {
            veBitmap_Unlock(records[i], 0);
            records[i] = nullptr;
        }
}

// Fills records[0 .. last - first] with makeRecord(level) for each level;
// on the first record that cannot be made, those already made are released.
template <typename MakeRecord>
bool LockLevels(int first, int last, veBitmap** records, MakeRecord makeRecord)
{
    for (int level = first; level <= last; ++level) {
        veBitmap* rec = makeRecord(level);
        if (!rec) {
            VE_ERROR(M, nullptr);
            // Only the entries before this level were filled, so exactly level - first of them are
            // released. With first 2 and a failure at level 4, records 0 and 1 go back.
            ReleaseRecords(records, level - first);
            return false;
        }
        records[level - first] = rec;
    }
    return true;
}

bool InDriverRange(const veBitmap* b, int level)
{
    return level >= b->driverInfo.firstLevel && level <= b->driverInfo.lastLevel;
}

// A private copy of the level in another format and key, filled through the
// converting blit from a temporary system lock of the level.
veBitmap* ConvertedCopy(veBitmap* owner, int level, vePixelFormat format, int keyFlag, uint32_t key)
{
    // Not borrowing: the record owns its pixels, takes a single reference on the owner, and has
    // levels[0] freed by veBitmap_Unlock. Its stride is its width, without padding the owner may
    // have.
    veBitmap* rec = NewLockRecord(owner, level, kBitmapLock_Read, false);
    if (!rec)
        return nullptr;
    rec->info.format = format;
    rec->info.stride = rec->info.width;
    rec->info.hasColorKey = keyFlag ? 1 : 0;
    rec->info.colorKey = key;
    if (vePixelFormat_HasPalette(format)) {
        rec->info.palette = owner->info.palette;
        vePalette_AddReference(rec->info.palette);
    }
    const uint32_t bytes = veBitmap_LevelBytes(&rec->info, 0);
    rec->levels[0] = bytes ? static_cast<uint8_t*>(veHeap_AllocateClear(bytes)) : nullptr;
    if (!rec->levels[0] || !AttachAlphaLock(owner, rec, level)) {
        VE_ERROR(M, nullptr);
        veBitmap_Unlock(rec, 0);
        return nullptr;
    }
    veBitmap* src = SystemRecord(owner, level, kBitmapLock_Read);
    int ok = src && veBlit_Data(&src->info, src->levels[0], src, &rec->info, rec->levels[0], rec, rec->info.width,
                                rec->info.height);
    if (src)
        veBitmap_Unlock(src, 0);
    if (!ok) {
        VE_ERROR(M, nullptr);
        veBitmap_Unlock(rec, 0);
        return nullptr;
    }
    return rec;
}

// ---- shrinking ---------------------------------------------------------------

int StepFor(int srcSide, int dstSide)
{
    // Finds the smallest power of two that brings dstSide up to srcSide or beyond: from 5 to 3 the
    // step is 2, since 3 * 2 covers 5; from 100 to 25 it is 4.
    int e = 1;
    while (int64_t(dstSide) * e < srcSide)
        e *= 2;
    return e;
}

uint32_t ValueAt(vePixelFormat f, const uint8_t* row, int x, uint32_t bpp)
{
    const uint8_t* c = row + size_t(x) * bpp;
    return vePixelFormat_GetValue(f, &c);
}

// An attached bitmap's driver takes a changed description (its levels, its
// preferred format) only through a detach and a fresh attach with the same
// use. 1 when that worked or the bitmap has no driver.
int ReattachDriver(veBitmap* b)
{
    if (!veBitmap_IsAttached(b))
        return 1;
    DriverInterface* driver = b->driver;
    const uint32_t use = b->useFlags;
    return veBitmap_DetachDriver(b, 1) && veBitmap_AttachDriver(b, driver, use) ? 1 : 0;
}
} // namespace

veBitmap* veBitmap_NewRecord(void)
{
    veBitmap* b = static_cast<veBitmap*>(veHeap_AllocateClear(sizeof(veBitmap)));
    if (!b) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    b->references = 1;
    return b;
}

void veBitmap_FreeRecord(veBitmap* record)
{
    veHeap_Free(record);
}

// Null counts as busy, so callers need no null test of their own. A lock record and a bitmap that
// borrows memory are busy too, which keeps them out of calls that replace levels or update the
// driver.
int veBitmap_IsBusy(const veBitmap* b)
{
    return !b || b->lockOwner || b->lockCount || b->memoryOwner;
}

int veBitmap_IsAttached(const veBitmap* b)
{
    return b && b->driver && b->handle;
}

veBitmap* veBitmap_Target(veBitmap* b)
{
    return b && b->lockOwner ? b->lockOwner : b;
}

int veBitmap_LevelSize(const veBitmapInfo* info, int level, int* width, int* height, int* stride)
{
    if (!info || level < 0 || level >= kBitmapMaxLevels || info->width < 1 || info->height < 1 ||
        info->stride < info->width)
        return 0;
    // A level halves the one before, rounded up, so no side reaches 0: a width of 5 gives 3, 2 and
    // 1 at levels 1, 2 and 3. The 64-bit sums keep the rounding from overflowing near the int
    // limit.
    const int64_t d = int64_t(1) << level;
    if (width)
        *width = int((info->width + d - 1) / d);
    if (height)
        *height = int((info->height + d - 1) / d);
    if (stride)
        *stride = int((info->stride + d - 1) / d);
    return 1;
}

// 0 stands for a bad description as well as for a level over the limit, and the allocating callers
// treat it as failure instead of asking the heap for 0 bytes.
uint32_t veBitmap_LevelBytes(const veBitmapInfo* info, int level)
{
    int h, s;
    if (!veBitmap_LevelSize(info, level, nullptr, &h, &s))
        return 0;
    const uint64_t bytes = uint64_t(s) * uint64_t(h) * vePixelFormat_BytesPerPixel(info->format);
    return bytes <= kBitmapMaxLevelBytes ? uint32_t(bytes) : 0;
}

// Fills a destination pixel either with the mean of four source samples or with a copy of the
// top-left one. Both images must share a format, and their strides may be wider than their widths.
int veBitmap_ShrinkPixels(const veBitmapInfo* src, const uint8_t* sp, const veBitmapInfo* dst, uint8_t* dp)
{
    if (!src || !dst || !sp || !dp || src->format != dst->format || !vePixelFormat_IsValid(src->format))
        return 0;
    const vePixelFormat f = src->format;
    const uint32_t bpp = vePixelFormat_BytesPerPixel(f);
    if (bpp == 0)
        return 0;
    const int ex = StepFor(src->width, dst->width);
    const int ey = StepFor(src->height, dst->height);
    // The last row and column read must lie inside the source. 5 to 3 passes with step 2, as it
    // reads index 4 at most; 5 to 4 also has step 2 but would read index 6, so it is refused.
    if (src->height - 1 < int64_t(ey) * (dst->height - 1) || src->width - 1 < int64_t(ex) * (dst->width - 1)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    const size_t srcRow = size_t(src->stride) * bpp;
    const size_t dstRow = size_t(dst->stride) * bpp;
    const bool palette = vePixelFormat_HasPalette(f);
    // The mean is for a plain half step in one or both directions. Larger steps and one-byte
    // formats without a palette take the top-left pixel.
    const bool mean = ex <= 2 && ey <= 2 && (bpp > 1 || palette) && (ex == 2 || ey == 2);
    const int keyed = src->hasColorKey;
    const uint32_t key = src->colorKey;

    uint8_t rgb[kPaletteMaxEntries * 3] = {};
    vePaletteMap* map = nullptr;
    if (mean && palette) {
        if (!src->palette || !vePalette_GetData(src->palette, rgb, vePixelFormat_24BitRGB) ||
            !(map = vePalette_CreateMap(rgb)))
            return 0;
    }
    const bool canMean = mean && (palette || (vePixelFormat_CanCompose(f) && vePixelFormats[f].decompose));
    for (int y = 0; y < dst->height; ++y) {
        const int y0 = y * ey;
        // At an odd edge there is no second row, so the last one is used twice: with a height of 5
        // the last output row has y0 = 4, and y1 stays 4. Columns work the same way.
        const int y1 = (ey == 2 && y0 + 1 < src->height) ? y0 + 1 : y0;
        const uint8_t* r0 = sp + size_t(y0) * srcRow;
        const uint8_t* r1 = sp + size_t(y1) * srcRow;
        uint8_t* out = dp + size_t(y) * dstRow;
        for (int x = 0; x < dst->width; ++x) {
            const int x0 = x * ex;
            if (!canMean) {
                std::memcpy(out, r0 + size_t(x0) * bpp, bpp);
                out += bpp;
                continue;
            }
            const int x1 = (ex == 2 && x0 + 1 < src->width) ? x0 + 1 : x0;
            uint32_t tl = ValueAt(f, r0, x0, bpp), tr = ValueAt(f, r0, x1, bpp);
            uint32_t bl = ValueAt(f, r1, x0, bpp), br = ValueAt(f, r1, x1, bpp);
            uint32_t result;
            // Key pixels must not be averaged, or the key colour would bleed into visible ones.
            // The top-left and bottom-right pixels decide whether the result is the key; a key in
            // one of the other two corners is replaced by its neighbour in the same row.
            if (keyed && (tl == key || br == key)) {
                result = key;
            } else {
                if (keyed && tr == key)
                    tr = tl;
                if (keyed && bl == key)
                    bl = br;
                const uint32_t v[4] = {tl, tr, bl, br};
                int sum[4] = {0, 0, 0, 0};
                for (uint32_t value : v) {
                    int c[4];
                    if (palette) {
                        const int i = int(value & 0xff);
                        c[0] = rgb[i * 3];
                        c[1] = rgb[i * 3 + 1];
                        c[2] = rgb[i * 3 + 2];
                        c[3] = 0;
                    } else {
                        vePixelFormat_DecomposeValue(f, value, &c[0], &c[1], &c[2], &c[3]);
                    }
                    for (int k = 0; k < 4; ++k)
                        sum[k] += c[k];
                }
                // Adding 2 rounds to nearest: channels 1, 1, 2 and 2 sum to 6, and 8 / 4 gives 2
                // where plain division would give 1.
                for (int k = 0; k < 4; ++k)
                    sum[k] = (sum[k] + 2) / 4;
                result = palette ? uint32_t(vePalette_MapColor(map, sum[0], sum[1], sum[2]))
                                 : vePixelFormat_ComposeValue(f, sum[0], sum[1], sum[2], sum[3]);
                // A mean of visible pixels can land on the key value by chance and would punch a
                // hole, so its lowest bit is flipped.
                if (keyed && result == key)
                    result ^= 1u;
            }
            vePixelFormat_PutValue(f, &out, result);
        }
    }
    if (map)
        vePalette_FreeMap(map);
    return 1;
}

// ---- creation and release ------------------------------------------------------

veBitmap* veBitmap_Create(int driverLevels, int width, int height, vePixelFormat format)
{
    if (!vePixelFormat_IsValid(format) || format == vePixelFormat_Wavelet || format == vePixelFormat_Invalid) {
        VE_ERROR(M, " [ERROR_ENG] formato de pixel no valido");
        return nullptr;
    }
    // No pixel memory is taken here: levels are allocated when veBitmap_AllocateLevel or
    // veBitmap_MakeLevel first needs them. The zeroed description means a level range of 0 to 0,
    // no key and no palette.
    veBitmapInfo info{};
    info.width = width;
    info.height = height;
    info.stride = width;
    info.format = format;
    if (!DescriptionFits(info)) {
        VE_ERROR(M, " [ERROR_ENG] dimensiones de bitmap no validas");
        return nullptr;
    }
    veBitmap* b = veBitmap_NewRecord();
    if (!b)
        return nullptr;
    b->info = info;
    InitBitmap(b);
    b->driverLevels = driverLevels > 0 ? driverLevels : 1;
    return b;
}

veBitmap* veBitmap_CreateFromInfo(const veBitmapInfo* in)
{
    if (!in || !vePixelFormat_IsValid(in->format) || in->format == vePixelFormat_Wavelet ||
        in->format == vePixelFormat_Invalid) {
        VE_ERROR(M, " [ERROR_ENG] formato de pixel no valido");
        return nullptr;
    }
    veBitmapInfo info = *in;
    if (info.stride < info.width)
        info.stride = info.width;
    if (!DescriptionFits(info) || info.firstLevel < 0 || info.lastLevel >= kBitmapMaxLevels ||
        info.firstLevel > info.lastLevel) {
        VE_ERROR(M, " [ERROR_ENG] dimensiones de bitmap no validas");
        return nullptr;
    }
    veBitmap* b = veBitmap_NewRecord();
    if (!b)
        return nullptr;
    info.multiTextureCompanion = 0;
    info.bumpCompanion = 0;
    b->info = info;
    vePalette_AddReference(b->info.palette);
    InitBitmap(b);
    return b;
}

int veBitmap_AddReference(veBitmap* bitmap)
{
    if (!bitmap || bitmap->references < 1)
        return 0;
    bitmap->references++;
    return 1;
}

// Drops one reference and returns 1 when that freed the bitmap. While other references remain it
// returns 0 and leaves the caller's pointer as it was. A lock record takes another path: it is
// unlocked with keep 1, so destroying a write record commits its changes.
int veBitmap_Destroy(veBitmap** pointer)
{
    if (!pointer || !*pointer)
        return 0;
    veBitmap* b = *pointer;
    if (b->lockOwner) {
        *pointer = nullptr;
        return veBitmap_Unlock(b, 1);
    }
    // On the last reference the driver side and the pixels go before the count falls to 0.
    // Borrowed pixels are not freed; the reference on their owner is dropped instead.
    if (b->references <= 1) {
        if (veBitmap_IsAttached(b))
            veBitmap_DetachDriver(b, 0);
        if (b->memoryOwner) {
            veBitmap* owner = b->memoryOwner;
            b->memoryOwner = nullptr;
            veBitmap_Destroy(&owner);
        } else {
            for (uint8_t*& level : b->levels) {
                veHeap_Free(level);
                level = nullptr;
            }
        }
    }
    if (--b->references > 0)
        return 0;
    veBitmap_Destroy(&b->alpha);
    vePalette_Destroy(&b->info.palette);
    vePalette_Destroy(&b->driverInfo.palette);
    veBitmap_FreeRecord(b);
    *pointer = nullptr;
    return 1;
}

// ---- description ---------------------------------------------------------------

int veBitmap_GetInfo(const veBitmap* b, veBitmapInfo* info, veBitmapInfo* systemInfo)
{
    if (!b)
        return 0;
    if (info)
        *info = (veBitmap_IsAttached(b) && !b->lockOwner) ? b->driverInfo : b->info;
    if (systemInfo)
        *systemInfo = b->info;
    return 1;
}

vePalette* veBitmap_GetPalette(const veBitmap* b)
{
    if (!b)
        return nullptr;
    if (veBitmap_IsAttached(b) && !b->lockOwner && b->driverInfo.palette)
        return b->driverInfo.palette;
    return b->info.palette;
}

int veBitmap_GetWidth(const veBitmap* b) { return b ? b->info.width : 0; }
int veBitmap_GetHeight(const veBitmap* b) { return b ? b->info.height : 0; }
THandle* veBitmap_GetTHandle(const veBitmap* b) { return b ? b->handle : nullptr; }
int veBitmap_HasColorKey(const veBitmap* b) { return b ? b->info.hasColorKey : 0; }

// ---- levels ----------------------------------------------------------------------

int veBitmap_AllocateLevel(veBitmap* b, int level)
{
    if (!b || b->lockOwner || level < 0 || level >= kBitmapMaxLevels) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    if (!b->levels[level]) {
        const uint32_t bytes = veBitmap_LevelBytes(&b->info, level);
        // Zeroed: a level that no writer fills never shows stale heap bytes.
        b->levels[level] = bytes ? static_cast<uint8_t*>(veHeap_AllocateClear(bytes)) : nullptr;
        if (!b->levels[level]) {
            VE_ERROR(M, nullptr);
            return 0;
        }
    }
    bool any = false;
    for (int i = 0; i < kBitmapMaxLevels; ++i)
        if (i != level && b->levels[i])
            any = true;
    // The first level with memory sets the range to itself alone; later ones only widen it. With
    // level 0 present, allocating level 3 gives 0 to 3, while 1 and 2 stay null until
    // veBitmap_MakeLevel fills them.
    if (!any) {
        b->info.firstLevel = b->info.lastLevel = level;
    } else {
        if (level < b->info.firstLevel)
            b->info.firstLevel = level;
        if (level > b->info.lastLevel)
            b->info.lastLevel = level;
    }
    return 1;
}

// Makes sure the level has memory and, when a larger level exists, pixels shrunk from it. A level
// that is already there is not recomputed; only the range is widened to include it.
int veBitmap_MakeLevel(veBitmap* b, int level)
{
    if (!b || level < 0 || level >= kBitmapMaxLevels)
        return 0;
    if (b->levels[level]) {
        if (level < b->info.firstLevel)
            b->info.firstLevel = level;
        if (level > b->info.lastLevel)
            b->info.lastLevel = level;
        return 1;
    }
    int from = -1;
    // The nearest larger level is the best source: 8 to 4 pixels is a half step that can average,
    // while 16 to 4 has step 4 and only picks pixels.
    for (int s = level - 1; s >= 0; --s)
        if (b->levels[s]) {
            from = s;
            break;
        }
    // Saved because the allocation may reset the range: a description of 0 to 3 without memory
    // becomes 0 to 0 when level 0 is allocated, and is put back below.
    const int oldFirst = b->info.firstLevel, oldLast = b->info.lastLevel;
    if (!veBitmap_AllocateLevel(b, level))
        return 0;
    if (from < 0) {
        // Nothing to shrink from: the range the description gave stays.
        if (oldFirst < b->info.firstLevel)
            b->info.firstLevel = oldFirst;
        if (oldLast > b->info.lastLevel)
            b->info.lastLevel = oldLast;
        return 1;
    }
    veBitmapInfo s = b->info, d = b->info;
    veBitmap_LevelSize(&b->info, from, &s.width, &s.height, &s.stride);
    veBitmap_LevelSize(&b->info, level, &d.width, &d.height, &d.stride);
    if (!veBitmap_ShrinkPixels(&s, b->levels[from], &d, b->levels[level])) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}

int veBitmap_RequestMipmaps(veBitmap* b)
{
    if (veBitmap_IsBusy(b))
        return 0;
    b->driverLevels = kBitmapMaxDriverLevels;
    if (!ReattachDriver(b)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}

int veBitmap_ClearMipmaps(veBitmap* b)
{
    if (veBitmap_IsBusy(b))
        return 0;
    if (b->driverLevels == 0 && b->info.lastLevel <= b->info.firstLevel)
        return 1;
    DriverInterface* driver = veBitmap_IsAttached(b) ? b->driver : nullptr;
    const uint32_t use = b->useFlags;
    int ok = 1;
    // A failed detach or attach is remembered in ok, but the levels are dropped all the same, so a
    // return of 0 can still mean that the mipmaps are gone.
    if (driver && !veBitmap_DetachDriver(b, 1))
        ok = 0;
    b->driverLevels = b->info.firstLevel ? b->info.firstLevel : 1;
    // The first level holds the pixels everything else is made from: only
    // the levels above it go.
    for (int i = b->info.firstLevel + 1; i < kBitmapMaxLevels; ++i) {
        veHeap_Free(b->levels[i]);
        b->levels[i] = nullptr;
    }
    b->info.lastLevel = b->info.firstLevel;
    if (driver && !veBitmap_AttachDriver(b, driver, use))
        ok = 0;
    if (!ok)
        VE_ERROR(M, nullptr);
    return ok;
}

int veBitmap_RefreshMips(veBitmap* b)
{
    if (veBitmap_IsBusy(b))
        return 0;
    if (veBitmap_IsAttached(b))
        return veBitmap_ShrinkDriverLevels(b, b->driverInfo.firstLevel, b->driverInfo.lastLevel);
    bool any = false;
    int ok = 1;
    // Runs upwards so that level 2 is shrunk from the level 1 just refreshed. Levels marked in
    // levelAuthored were written under a committed lock: they are left alone but still serve as
    // the source for the next one.
    for (int d = b->info.firstLevel + 1; d <= b->info.lastLevel && d < kBitmapMaxLevels; ++d) {
        if (!b->levels[d] || b->levelAuthored[d])
            continue;
        int from = -1;
        for (int s = d - 1; s >= 0; --s)
            if (b->levels[s]) {
                from = s;
                break;
            }
        if (from < 0)
            continue;
        any = true;
        veBitmapInfo s = b->info, t = b->info;
        veBitmap_LevelSize(&b->info, from, &s.width, &s.height, &s.stride);
        veBitmap_LevelSize(&b->info, d, &t.width, &t.height, &t.stride);
        if (!veBitmap_ShrinkPixels(&s, b->levels[from], &t, b->levels[d]))
            ok = 0;
    }
    if (!any && !b->levels[b->info.firstLevel]) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return ok;
}

int veBitmap_ShrinkDriverLevels(veBitmap* b, int first, int last)
{
    if (last <= first)
        return 1;
    veBitmap* recs[kBitmapMaxLevels] = {};
    if (!veBitmap_LockForWrite(b, first, last, recs)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    int ok = 1;
    for (int i = 1; i <= last - first; ++i) {
        const uint8_t* sp = static_cast<const uint8_t*>(veBitmap_GetBits(recs[i - 1]));
        uint8_t* dp = static_cast<uint8_t*>(veBitmap_GetBits(recs[i]));
        veBitmapInfo s = recs[i - 1]->info, d = recs[i]->info;
        if (!s.palette)
            s.palette = b->driverInfo.palette;
        if (!sp || !dp || !veBitmap_ShrinkPixels(&s, sp, &d, dp))
            ok = 0;
    }
    // Unlocked with keep 0, so generated pixels neither mark levels as authored nor make the
    // driver's copy count as newer. The loop goes on after a failure, or the bitmap would stay
    // locked.
    for (int i = 0; i <= last - first; ++i)
        if (!veBitmap_Unlock(recs[i], 0))
            ok = 0;
    if (!ok)
        VE_ERROR(M, nullptr);
    return ok;
}

// ---- locks -----------------------------------------------------------------------

int veBitmap_LockForRead(veBitmap* b, int first, int last, veBitmap** records)
{
    if (!b || !records) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    const bool attached = veBitmap_IsAttached(b);
    if ((first < b->info.firstLevel && (!attached || first < b->driverInfo.firstLevel)) || first < 0 ||
        last >= kBitmapMaxLevels || first > last) {
        VE_ERROR(M, " [ERROR_ENG] nivel de bitmap fuera de rango");
        return 0;
    }
    if (b->lockCount < 0 || b->lockOwner) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    return LockLevels(first, last, records, [&](int level) -> veBitmap* {
        // The driver's copy is read only while it is the newer one; otherwise the system level
        // serves, made on the spot if it is missing.
        if (attached && b->driverNewer && InDriverRange(b, level))
            return DriverRecord(b, level, kBitmapLock_Read);
        return veBitmap_MakeLevel(b, level) ? SystemRecord(b, level, kBitmapLock_Read) : nullptr;
    });
}

int veBitmap_LockForReadFormat(veBitmap* b, int first, int last, vePixelFormat format, int keyFlag, uint32_t key,
                               veBitmap** records)
{
    if (!b || !records || !vePixelFormat_IsValid(format) || format == vePixelFormat_Wavelet ||
        format == vePixelFormat_Invalid) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    if (first < b->info.firstLevel || first < 0 || last >= kBitmapMaxLevels || first > last) {
        VE_ERROR(M, " [ERROR_ENG] nivel de bitmap fuera de rango");
        return 0;
    }
    if (b->lockCount < 0 || b->lockOwner) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    const bool attached = veBitmap_IsAttached(b);
    const bool driverMatches = attached && b->driverInfo.format == format &&
                               KeyMatches(keyFlag, key, b->driverInfo.hasColorKey, b->driverInfo.colorKey);
    bool fromSystem = false;
    for (int level = first; level <= last; ++level)
        if (!driverMatches || !InDriverRange(b, level))
            fromSystem = true;
    // Reading back needs the bitmap free of read locks, so it comes before
    // this call's own records exist.
    if (fromSystem && attached && b->driverNewer && b->lockCount == 0 && !veBitmap_ReadBackFromDriver(b))
        VE_ERROR(M, nullptr);
    const bool systemMatches =
        b->info.format == format && KeyMatches(keyFlag, key, b->info.hasColorKey, b->info.colorKey);
    // A level comes from the driver if format and key match there, else from the system level as
    // it is, else from a converted private copy. One call can therefore return records of
    // different kinds.
    return LockLevels(first, last, records, [&](int level) -> veBitmap* {
        if (driverMatches && InDriverRange(b, level))
            return DriverRecord(b, level, kBitmapLock_Read);
        if (!veBitmap_MakeLevel(b, level))
            return nullptr;
        return systemMatches ? SystemRecord(b, level, kBitmapLock_Read) : ConvertedCopy(b, level, format, keyFlag, key);
    });
}

int veBitmap_LockForWrite(veBitmap* b, int first, int last, veBitmap** records)
{
    if (!b || !records) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    if (b->lockCount || b->lockOwner) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    const bool attached = veBitmap_IsAttached(b);
    if (attached) {
        if (first < b->driverInfo.firstLevel || last > b->driverInfo.lastLevel || first > last) {
            VE_ERROR(M, " [ERROR_ENG] nivel fuera de la textura");
            return 0;
        }
    } else if (first < b->info.firstLevel || first < 0 || last >= kBitmapMaxLevels || first > last) {
        VE_ERROR(M, " [ERROR_ENG] nivel de bitmap fuera de rango");
        return 0;
    }
    // Levels past the present end are made first, each from a larger one: asking for level 3 of a
    // bitmap with only level 0 makes 1, 2 and 3. Doing this before a record exists leaves no locks
    // to undo when one fails.
    if (!attached)
        for (int level = b->info.lastLevel + 1; level <= last; ++level)
            if (!veBitmap_MakeLevel(b, level)) {
                VE_ERROR(M, nullptr);
                return 0;
            }
    return LockLevels(first, last, records, [&](int level) -> veBitmap* {
        if (attached)
            return DriverRecord(b, level, kBitmapLock_Write);
        return veBitmap_MakeLevel(b, level) ? SystemRecord(b, level, kBitmapLock_Write) : nullptr;
    });
}

// Locks level 0 in a format the bitmap already has on one side. Where both sides share the format,
// the driver's side is taken. Without a driver, driverFormat is vePixelFormat_Invalid, so the
// first branch serves the system format.
int veBitmap_LockForWriteFormat(veBitmap* b, vePixelFormat format, veBitmap** record)
{
    if (!b || !record || b->lockCount || b->lockOwner) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    const bool attached = veBitmap_IsAttached(b);
    const vePixelFormat driverFormat = attached ? b->driverInfo.format : vePixelFormat_Invalid;
    veBitmap* rec = nullptr;
    if (format == b->info.format && format != driverFormat) {
        // The system pixels are about to be written and will be sent to the driver on commit, so
        // newer driver pixels are fetched first or they would be lost.
        if (attached && b->driverNewer && !veBitmap_ReadBackFromDriver(b)) {
            VE_ERROR(M, nullptr);
            return 0;
        }
        if (b->info.firstLevel > 0) {
            VE_ERROR(M, nullptr);
            return 0;
        }
        if (b->info.lastLevel != 0)
            return 0;
        if (veBitmap_MakeLevel(b, 0))
            rec = SystemRecord(b, 0, kBitmapLock_Write);
    } else if (attached && format == driverFormat) {
        if (!InDriverRange(b, 0)) {
            VE_ERROR(M, nullptr);
            return 0;
        }
        rec = DriverRecord(b, 0, kBitmapLock_Write);
    } else {
        VE_ERROR(M, " [ERROR_ENG] formato de bloqueo no valido");
        return 0;
    }
    if (!rec) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    *record = rec;
    return 1;
}

// The first call on a driver record locks the texture and stores its address; later calls return
// the same pointer. System and converted records have their pixels from the start. The pointer is
// good until veBitmap_Unlock.
void* veBitmap_GetBits(veBitmap* rec)
{
    if (!rec) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    if (!rec->lockOwner) {
        VE_ERROR(M, " [ERROR_ENG] no es un bloqueo");
        return nullptr;
    }
    if (!rec->driverRecord)
        return rec->levels[0];
    if (!rec->driverLocked) {
        void* texels = nullptr;
        if (!rec->driver || !rec->driver->THandleLock ||
            !rec->driver->THandleLock(rec->handle, rec->driverLockLevel, &texels) || !texels) {
            VE_ERROR(M, nullptr);
            return nullptr;
        }
        rec->levels[0] = static_cast<uint8_t*>(texels);
        rec->driverLocked = 1;
        rec->lockOwner->driverLocked = 1;
        rec->lockOwner->driverLockLevel = rec->driverLockLevel;
    }
    return rec->levels[0];
}

// Ends a lock and frees the record, even when 0 reports a driver failure, so rec must not be used
// afterwards. keep matters only for write locks: nonzero commits, while 0 leaves the owner's
// change marks alone, though bytes already written through the record stay written.
int veBitmap_Unlock(veBitmap* rec, int keep)
{
    if (!rec) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    veBitmap* owner = rec->lockOwner;
    if (!owner) {
        VE_ERROR(M, " [ERROR_ENG] no es un bloqueo");
        return 0;
    }
    int ok = 1;
    if (rec->lockKind == kBitmapLock_Read) {
        owner->lockCount--;
    } else {
        owner->lockCount++;
        if (keep) {
            owner->levelAuthored[rec->lockLevel] = 1;
            vePalette* own = rec->driverRecord ? owner->driverInfo.palette : owner->info.palette;
            // A palette put on the record during the lock moves to the owner. It waits for
            // lockCount 0, since veBitmap_SetPalette updates the driver's pixels only then.
            if (rec->info.palette && rec->info.palette != own && owner->lockCount == 0)
                veBitmap_SetPalette(owner, rec->info.palette);
        }
        // With several levels locked, only the last record to go settles the copies. Texels locked
        // in the driver make its copy the newer one; system pixels written under an attached
        // driver are sent on to it.
        if (owner->lockCount == 0 && keep) {
            if (rec->driverLocked)
                owner->driverNewer = 1;
            else if (veBitmap_IsAttached(owner) && !rec->driverRecord && !veBitmap_UpdateDriver(owner))
                ok = 0;
        }
    }
    if (rec->driverLocked) {
        if (!rec->driver || !rec->driver->THandleUnlock ||
            !rec->driver->THandleUnlock(rec->handle, rec->driverLockLevel)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
        rec->driverLocked = 0;
        owner->driverLocked = 0;
    }
    if (rec->alphaLock) {
        veBitmap_Unlock(rec->alphaLock, 1);
        rec->alphaLock = nullptr;
    }
    vePalette_Destroy(&rec->info.palette);
    if (!rec->memoryOwner && !rec->driverRecord)
        veHeap_Free(rec->levels[0]);
    // Read before the record is freed, and used last because dropping the references may free the
    // owner.
    const int refs = rec->memoryOwner ? 2 : 1;
    veBitmap_FreeRecord(rec);
    ReleaseRecordRefs(owner, refs);
    return ok;
}

int veBitmap_UnlockCommit(veBitmap* rec)
{
    return veBitmap_Unlock(rec, 1);
}

// ---- properties ------------------------------------------------------------------

int veBitmap_ContainsColorKey(veBitmap* b)
{
    if (!b || !b->info.hasColorKey)
        return 0;
    const uint8_t* p = b->levels[0];
    // Without readable pixels the answer is 1, the cautious one: a caller then treats the key as
    // used.
    if (!p) {
        VE_ERROR(M, nullptr);
        return 1;
    }
    const vePixelFormat f = b->info.format;
    const uint32_t bpp = vePixelFormat_BytesPerPixel(f);
    if (bpp == 0) {
        VE_ERROR(M, nullptr);
        return 1;
    }
    const uint32_t key = b->info.colorKey;
    for (int y = 0; y < b->info.height; ++y) {
        const uint8_t* c = p + size_t(y) * size_t(b->info.stride) * bpp;
        for (int x = 0; x < b->info.width; ++x)
            if (vePixelFormat_GetValue(f, &c) == key)
                return 1;
    }
    return 0;
}

int veBitmap_SetColorKey(veBitmap* b, int flag, uint32_t key, int check)
{
    if (veBitmap_IsBusy(b)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    const bool attached = veBitmap_IsAttached(b);
    if (attached && b->driverNewer && !veBitmap_ReadBackFromDriver(b))
        VE_ERROR(M, nullptr);
    if (flag) {
        const uint32_t bpp = vePixelFormat_BytesPerPixel(b->info.format);
        // The key must fit the pixel's bytes: for 1 byte, 255 / 2 = 127 passes and 256 / 2 = 128
        // is refused. Four-byte formats take any key.
        if (bpp == 0 || (bpp < 4 && key / 2 >= (1u << (8 * bpp - 1)))) {
            VE_ERROR(M, " [ERROR_ENG] clave de color demasiado grande");
            return 0;
        }
        if (vePixelFormat_GetAlphaMask(b->info.format))
            VE_ERROR(M, " [AVISO] clave de color en un formato con alfa");
        b->info.hasColorKey = 1;
        b->info.colorKey = key;
        // With check set, a key that no pixel of level 0 uses is switched off again, and the call
        // can still succeed. If level 0 has no memory, the key stays.
        if (check && b->levels[0] && !veBitmap_ContainsColorKey(b))
            b->info.hasColorKey = 0;
    } else {
        b->info.hasColorKey = 0;
    }
    if (attached && !veBitmap_UpdateDriver(b)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}

int veBitmap_SetAlpha(veBitmap* bitmap, veBitmap* alpha)
{
    veBitmap* b = veBitmap_Target(bitmap);
    // A write lock does not stand in the way, only read locks do, so alpha can be set through a
    // write record. The driver update below is skipped while such a lock is held.
    if (!b || b->lockCount > 0 || b->memoryOwner || alpha == b || (alpha && alpha->lockOwner)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    if (alpha == b->alpha)
        return 1;
    const bool attached = veBitmap_IsAttached(b);
    if (attached && b->driverNewer && !veBitmap_ReadBackFromDriver(b))
        VE_ERROR(M, nullptr);
    // The field is cleared even when the old alpha bitmap lives on elsewhere.
    veBitmap* old = b->alpha;
    b->alpha = nullptr;
    veBitmap_Destroy(&old);
    if (alpha && veBitmap_AddReference(alpha))
        b->alpha = alpha;
    if (attached && b->lockCount == 0 && !veBitmap_UpdateDriver(b)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}

// The system side shares a palette that has no driver handle but copies the colours of one that
// has, so it does not depend on a driver object. The driver side shares a palette of its own
// driver when the keys agree and copies others. Null clears the system palette and leaves the
// driver's in place.
int veBitmap_SetPalette(veBitmap* bitmap, vePalette* palette)
{
    veBitmap* b = veBitmap_Target(bitmap);
    if (!b)
        return 0;
    int ok = 1;
    if (!palette || !palette->handle) {
        if (palette != b->info.palette) {
            vePalette_Destroy(&b->info.palette);
            if (palette && vePalette_AddReference(palette))
                b->info.palette = palette;
        }
    } else if (palette != b->info.palette) {
        if (!b->info.palette) {
            const vePixelFormat f = vePixelFormat_CanCompose(palette->format) ? palette->format : vePixelFormat_32BitXRGB;
            b->info.palette = vePalette_Create(f, kPaletteMaxEntries);
            if (b->info.palette && b->info.hasColorKey) {
                b->info.palette->hasColorKey = 1;
                if (!palette->hasColorKey)
                    b->info.palette->colorKey = 1;
                else
                    b->info.palette->colorKey = palette->colorKey;
                b->info.palette->keyIndex = int(b->info.colorKey);
            }
        }
        ok = b->info.palette && vePalette_Copy(palette, b->info.palette);
    }
    const bool attached = veBitmap_IsAttached(b);
    if (attached && palette && vePixelFormat_HasPalette(b->driverInfo.format)) {
        vePalette* dp = b->driverInfo.palette;
        const bool keysAgree = !palette->hasColorKey || !dp || !dp->hasColorKey || dp->keyIndex == palette->keyIndex;
        if (palette->handle && palette->driver == b->driver && keysAgree) {
            if (dp != palette && vePalette_AddReference(palette)) {
                vePalette_Destroy(&b->driverInfo.palette);
                b->driverInfo.palette = palette;
                if (b->driver->THandleSetPalette)
                    b->driver->THandleSetPalette(b->handle, palette->handle);
            }
        } else if (dp != palette) {
            if (!dp)
                dp = veBitmap_MakeDriverPalette(b, palette->format);
            if (!dp || !vePalette_Copy(palette, dp))
                ok = 0;
        }
    }
    if (attached && b->lockCount == 0) {
        // With indices only on the system side, a new palette changes the colours the driver's
        // pixels were made from, so they are made again. In the opposite case the new colours show
        // only through the driver's indices, and its copy becomes the newer.
        const bool systemPal = vePixelFormat_HasPalette(b->info.format);
        const bool driverPal = vePixelFormat_HasPalette(b->driverInfo.format);
        if (systemPal && !driverPal) {
            b->driverNewer = 0;
            if (!veBitmap_UpdateDriver(b))
                ok = 0;
        } else if (!systemPal && driverPal) {
            b->driverNewer = 1;
        }
    }
    if (!ok)
        VE_ERROR(M, nullptr);
    return ok;
}

int veBitmap_SetGamma(veBitmap* b, float gamma, int applyNow)
{
    if (!b || b->lockOwner) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    b->gammaFixed = 1;
    if (!applyNow || !veBitmap_IsAttached(b)) {
        b->gamma = gamma;
        return 1;
    }
    // A change of 0.1 or less is dropped: from 1.0 to 1.05 the call returns 1, the gamma stays 1.0
    // and the driver is not updated.
    if (std::fabs(gamma - b->gamma) <= 0.1f)
        return 1;
    if (veBitmap_IsBusy(b)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    // Newer driver pixels are pulled back first, so that the update below starts from them. A
    // failure is logged and does not stop the change.
    if (b->driverNewer && !veBitmap_ReadBackFromDriver(b))
        VE_ERROR(M, nullptr);
    b->gamma = gamma;
    if (!veBitmap_UpdateDriver(b)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}

int veBitmap_SetPreferredFormat(veBitmap* bitmap, vePixelFormat format)
{
    veBitmap* b = veBitmap_Target(bitmap);
    if (!b || b->lockCount > 0 || b->memoryOwner || !vePixelFormat_IsValid(format)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    if (b->preferredFormat == format)
        return 1;
    // The format is stored first because the fresh attach has to see it. If that fails, the call
    // returns 0 with the new preference kept.
    b->preferredFormat = format;
    if (!ReattachDriver(b)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return 1;
}
