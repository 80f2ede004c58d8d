// The three-key palettes shared by the smoke and the electric effects.
#include "Bitmap/Bitmap.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

// The colour values are stored before Channel's scaling by 8, so 30 stands for 240 and anything
// from 32 up is already full.
const ProcPaletteKey kProcKeyPalette[kProcKeyPalettes][3] = {
    {{0, 0, 0, 0, 0}, {30, 70, 0, 30, 0}, {180, 255, 255, 255, 25}},   // slime
    {{0, 0, 0, 0, 0}, {30, 70, 40, 0, 0}, {180, 255, 255, 255, 25}},   // fire
    {{0, 0, 0, 0, 0}, {30, 70, 70, 10, 0}, {180, 255, 255, 255, 25}},  // orange
    {{0, 0, 0, 0, 0}, {30, 60, 5, 5, 30}, {180, 255, 100, 100, 165}},  // blue
};

namespace {

constexpr int kEntries = 256;

// Blends two key values and scales the result by 8, held to 0..255: from 0 to 30 at t 0.5 gives
// 15, then 120.
int Channel(int from, int to, float t)
{
    const float v = (static_cast<float>(to - from) * t + static_cast<float>(from)) * 8.0f;
    return v >= 255.0f ? 255 : v <= 0.0f ? 0 : static_cast<int>(v);
}

} // namespace

int ProcKeys_SetPalette(veBitmap* bitmap, const ProcPaletteKey keys[3])
{
    if (!bitmap || !keys || bitmap->info.format != vePixelFormat_8BitPal)
        return 0;
    ProcLockedPalette locked;
    if (!ProcUtil_LockNewPalette(bitmap, &locked))
        return 0;
    uint8_t* cursor = locked.entries;
    int k = 0;
    for (int i = 0; i < kEntries; ++i) {
        // The following key, held at the last one. Past the last key's position both ends are the
        // same key, so the remaining entries share its colour.
        const int n = k + 1 < 2 ? k + 1 : 2;
        const ProcPaletteKey& a = keys[k];
        const ProcPaletteKey& b = keys[n];
        // A key at position 0 beyond the first would divide by zero: its
        // entries take that key's colour.
        float t = b.position != 0 ? static_cast<float>(i - a.position) / static_cast<float>(b.position) : 1.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        // The cursor is advanced by this call, so the entries have to be written in order.
        vePixelFormat_PutColor(locked.format, &cursor, Channel(a.red, b.red, t), Channel(a.green, b.green, t),
                               Channel(a.blue, b.blue, t), Channel(a.alpha, b.alpha, t));
        // The key advances after the entry is written, so an entry at a key's position still ends
        // the old stretch: with a key at 30, entry 30 has t 1 and takes that key's full colour.
        if (i >= b.position)
            k = k + 1 < 2 ? k + 1 : 2;
    }
    return vePalette_Unlock(locked.palette);
}

// On success the caller holds the lock and must unlock *locked. On failure nothing stays locked
// and *locked is untouched.
uint8_t* ProcKeys_LockPixels(veBitmap* bitmap, int32_t width, int32_t height, veBitmap** locked)
{
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWriteFormat(bitmap, vePixelFormat_8BitPal, &rec))
        return nullptr;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo& info = rec->info;
    if (!bits || info.format != vePixelFormat_8BitPal || info.width != width || info.height != height ||
        info.stride < width) {
        veBitmap_Unlock(rec, 0);
        return nullptr;
    }
    *locked = rec;
    return bits;
}
