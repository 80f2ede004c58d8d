#include "Procedurals/BmUtil.h"

#include <cstring>

#include "Base/Error.h"
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"
#include "Game/Level.h"
#include "Vfs/Vfs.h"

namespace {

constexpr const char* kSource = "vebmutil";

// How a middle row's output feeds back into its own input: not at all, or
// through the pixel just written, which is the left neighbour when source
// and destination are the same memory, and the upper left one when the
// source lies one row below the destination (the eight-pixel kinds only).
enum class Chain { None, Left, UpLeft };

constexpr int kChunk = 256;

// The neighbours of pixel x other than the chained one.
template <bool Sides, Chain C>
inline int Others(const uint8_t* p, int x, int s)
{
    const int left = C == Chain::Left ? 0 : p[x - 1];
    if constexpr (Sides)
        return p[x - s] + p[x + s] + p[x + 1] + left;
    const int upLeft = C == Chain::UpLeft ? 0 : p[x - s - 1];
    return upLeft + p[x - s] + p[x - s + 1] + left + p[x + 1] + p[x + s - 1] + p[x + s] + p[x + s + 1];
}

// Pixels 1 to w - 2 of a middle row. With a chain, the sums of the other
// neighbours of a run of pixels are taken first (none of them is written
// while the run is) and the run is then finished from the pixel before, kept
// in a register: the same values as a pass that reads each pixel as it goes.
template <bool Sides, Chain C>
void MiddleRun(const uint8_t* p, uint8_t* out, int w, int s)
{
    constexpr int shift = Sides ? 2 : 3;
    if constexpr (C == Chain::None) {
        // Read as the loop goes: exact whatever the two share.
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<uint8_t>(Others<Sides, C>(p, x, s) >> shift);
    } else {
        uint16_t sums[kChunk];
        int previous = out[0];
        for (int x0 = 1; x0 < w - 1; x0 += kChunk) {
            const int n = w - 1 - x0 < kChunk ? w - 1 - x0 : kChunk;
            const uint8_t* q = p + x0;
            for (int i = 0; i < n; ++i)
                sums[i] = static_cast<uint16_t>(Others<Sides, C>(q, i, s));
            for (int i = 0; i < n; ++i) {
                previous = (previous + sums[i]) >> shift;
                out[x0 + i] = static_cast<uint8_t>(previous);
            }
        }
    }
}

using MiddleRunFn = void (*)(const uint8_t* p, uint8_t* out, int w, int s);

MiddleRunFn MiddleRunFor(const uint8_t* src, const uint8_t* dst, int s, bool sides)
{
    if (src == dst)
        return sides ? MiddleRun<true, Chain::Left> : MiddleRun<false, Chain::Left>;
    if (src == dst + s && !sides)
        return MiddleRun<false, Chain::UpLeft>;
    return sides ? MiddleRun<true, Chain::None> : MiddleRun<false, Chain::None>;
}

// One pass without wrap. The edge rows and columns take the neighbour sets
// of the system's smoothing, which read the bytes before and after a row in
// memory. Rows are done top to bottom and pixels left to right, each read
// from src when its turn comes, so that a pass over its own memory reads
// what it has already written.
void SmoothClamped(bool sides, int w, int h, int s, const uint8_t* src, uint8_t* dst)
{
    const MiddleRunFn middle = MiddleRunFor(src, dst, s, sides);
    {
        const uint8_t* p = src;
        dst[0] = static_cast<uint8_t>((p[s] + p[1]) >> 1);
        for (int x = 1; x < w; ++x)
            dst[x] = static_cast<uint8_t>((p[x - 1] + p[x + 1] + p[s + x - 1] + p[s + x]) >> 2);
    }
    for (int y = 1; y < h - 1; ++y) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(y) * s;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * s;
        out[0] = static_cast<uint8_t>((p[-s] + p[s] + p[-1] + p[1]) >> 2);
        middle(p, out, w, s);
        const int x = w - 1;
        out[x] = static_cast<uint8_t>((p[x - s] + p[x + s] + p[x - 1] + p[x + 1]) >> 2);
    }
    const uint8_t* p = src + static_cast<ptrdiff_t>(h - 1) * s;
    uint8_t* out = dst + static_cast<ptrdiff_t>(h - 1) * s;
    for (int x = 0; x < w - 1; ++x)
        out[x] = static_cast<uint8_t>((p[x + 1 - s] + p[x - 1] + p[x - s] + p[x + 1]) >> 2);
    out[w - 1] = static_cast<uint8_t>((p[w - 2] + p[w - 1 - s]) >> 1);
}

void SmoothWrapped(bool sides, int w, int h, int s, const uint8_t* src, uint8_t* dst)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* up = src + static_cast<ptrdiff_t>(y == 0 ? h - 1 : y - 1) * s;
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * s;
        const uint8_t* down = src + static_cast<ptrdiff_t>(y == h - 1 ? 0 : y + 1) * s;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * s;
        for (int x = 0; x < w; ++x) {
            const int l = x == 0 ? w - 1 : x - 1;
            const int r = x == w - 1 ? 0 : x + 1;
            int v;
            if (sides || x == 0 || x == w - 1)
                v = (up[x] + down[x] + row[l] + row[r]) >> 2;
            else
                v = (up[l] + up[x] + up[r] + row[l] + row[r] + down[l] + down[x] + down[r]) >> 3;
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

} // namespace

int veBmUtil_Smooth(int kind, const veBitmapInfo* info, const uint8_t* src, uint8_t* dst, int wrap)
{
    if (!info || !src || !dst)
        return 0;
    const uint32_t bytes = vePixelFormat_BytesPerPixel(info->format);
    if (bytes != 1) {
        if (bytes >= 2 && bytes <= 4)
            veError_Add(kSource, __LINE__, " [ERROR_SEC] Suavizado de bits superior a 1 byte por pixel.\n");
        return 0;
    }
    const int w = info->width, h = info->height, s = info->stride;
    if (w <= 0 || h <= 0 || s < w)
        return 0;
    if (w < 2 || h < 2) {
        for (int y = 0; y < h; ++y)
            std::memmove(dst + static_cast<ptrdiff_t>(y) * s, src + static_cast<ptrdiff_t>(y) * s,
                         static_cast<size_t>(w));
        return 1;
    }
    const bool sides = kind == 1;
    if (wrap)
        SmoothWrapped(sides, w, h, s, src, dst);
    else
        SmoothClamped(sides, w, h, s, src, dst);
    return 1;
}

int veBmUtil_AlphaFromGrey(veBitmap* bitmap)
{
    if (!bitmap)
        return 0;
    vePalette* palette = veBitmap_GetPalette(bitmap);
    if (palette) {
        if (!palette->driver && !vePalette_ConvertToARGB(palette))
            return 0;
        uint8_t entries[kPaletteMaxEntries * 4] = {};
        if (!vePalette_GetData(palette, entries, vePixelFormat_32BitARGB))
            return 0;
        const int count = palette->count < kPaletteMaxEntries ? palette->count : kPaletteMaxEntries;
        for (int i = 0; i < count; ++i) {
            const uint8_t* c = entries + i * 4;
            int r, g, b, a;
            vePixelFormat_GetColor(vePixelFormat_32BitARGB, &c, &r, &g, &b, &a);
            uint8_t* out = entries + i * 4;
            vePixelFormat_PutColor(vePixelFormat_32BitARGB, &out, r, g, b, (r + g + b + 2) / 3);
        }
        return vePalette_SetData(palette, entries, vePixelFormat_32BitARGB);
    }
    veBitmapInfo grey = bitmap->info;
    grey.format = vePixelFormat_8BitGray;
    grey.palette = nullptr;
    grey.hasColorKey = 0;
    grey.firstLevel = grey.lastLevel = 0;
    veBitmap* alpha = veBitmap_CreateFromInfo(&grey);
    if (!alpha)
        return 0;
    int ok = veBitmap_BlitMip(bitmap, 0, 0, 0, alpha, 0, 0, 0, -1, -1) && veBitmap_SetAlpha(bitmap, alpha);
    veBitmap_Destroy(&alpha);
    return ok;
}

int veBmUtil_Clear(veBitmap* bitmap)
{
    veBitmap* rec = nullptr;
    if (!bitmap || !veBitmap_LockForWrite(bitmap, 0, 0, &rec))
        return 0;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo& in = rec->info;
    const uint32_t bytes = vePixelFormat_BytesPerPixel(in.format);
    if (!bits || bytes < 1 || bytes > 4) {
        veBitmap_Unlock(rec, 0);
        return 0;
    }
    const uint32_t value = vePixelFormat_ComposeValue(in.format, 0, 0, 0, 0);
    for (int y = 0; y < in.height; ++y) {
        uint8_t* p = bits + static_cast<ptrdiff_t>(y) * in.stride * bytes;
        for (int x = 0; x < in.width; ++x) {
            vePixelFormat_PutValue(in.format, &p, value);
        }
    }
    if (!veBitmap_Unlock(rec, 1))
        return 0;
    return veBitmap_RefreshMips(bitmap) || bitmap->info.lastLevel == 0;
}

veBitmap* veBmUtil_LoadBitmap(const char* name, veVFile* fs)
{
    // The names come from a level's procedures and scripts: they stay
    // inside the program's folder.
    if (!name || !Level_FileNameInside(name))
        return nullptr;
    veVFile* own = nullptr;
    if (!fs)
        fs = own = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    veVFile* file = fs ? veVfs_OpenFile(name, fs, veVfsFlag_ReadOnly) : nullptr;
    veBitmap* bitmap = file ? veBitmap_CreateFromFile(file) : nullptr;
    if (file)
        veVfs_Close(file);
    if (own)
        veVfs_Close(own);
    return bitmap;
}

veBitmap* veBmUtil_LoadWithAlpha(const char* name, veVFile* fs, const char* alphaName)
{
    veBitmap* colour = veBmUtil_LoadBitmap(name, fs);
    if (!colour)
        return nullptr;
    veBitmap* alpha = veBmUtil_LoadBitmap(alphaName, fs);
    // An alpha bitmap of another size would be read past its end by blits.
    const bool ok = alpha && veBitmap_GetWidth(alpha) == veBitmap_GetWidth(colour) &&
                    veBitmap_GetHeight(alpha) == veBitmap_GetHeight(colour) && veBitmap_SetAlpha(colour, alpha);
    if (alpha)
        veBitmap_Destroy(&alpha);
    if (!ok) {
        veBitmap_Destroy(&colour);
        return nullptr;
    }
    veBitmap_SetPreferredFormat(colour, vePixelFormat_4444ARGB);
    return colour;
}
