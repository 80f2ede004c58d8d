// veBlit_Data: the one routine that moves pixels between two layouts.
//
// Every pixel goes through the pixel-format table: read as a raw value,
// unpacked to r, g, b, a and packed again, except where both sides share a
// format (raw copies) or the source indexes a palette (a 256-entry table in
// the destination format is built once and looked up per pixel). The
// common pairs of formats run inline loops of BlitFast.cpp instead, chosen
// once per blit and giving the same values.
//
// The colour-key rule holds on every path: an opaque pixel that would come
// out equal to the destination's key has its lowest bit flipped, so nothing
// becomes transparent by accident; transparent source pixels (the source
// key, low alpha) become the destination key.
//
// The state of one blit lives in a record on the stack, so the nested blit
// of the alpha levels is safe; the system still calls it from one thread.
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"
#include "Bitmap/BlitFast.h"
#include "Bitmap/PixelLayout.h"
#include "Bitmap/Quantize.h"

#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstring>

namespace {

constexpr const char* kModule = "Bitmap\\bitmap_blitdata";

// Alpha at or below this is transparent for a keyed destination without
// alpha; above it the colour is kept.
constexpr int kAlphaOpaqueAbove = 79;
// A separate alpha byte below this hides a pixel of a keyed destination
// without alpha of its own.
constexpr int kAlphaByteVisible = 128;
// Colour matching: source alpha at or below this writes the key index.
constexpr int kAlphaMatchTransparent = 127;

struct Side {
    vePixelFormat format;
    uint32_t bpp;
    size_t rowStep; // bytes between rows
    int keyed;
    uint32_t key;
    uint32_t valueMask; // the bits a stored value keeps
    const vePixelFormatInfo* row;
};

struct Blit {
    Side s, d;
    const uint8_t* src;
    uint8_t* dst;
    int width, height;
};

Side MakeSide(const veBitmapInfo* info)
{
    Side side{};
    side.format = info->format;
    side.row = &vePixelFormats[info->format];
    side.bpp = side.row->bytesPerPixel;
    side.rowStep = static_cast<size_t>(info->stride) * side.bpp;
    side.keyed = info->hasColorKey != 0;
    side.key = info->colorKey;
    side.valueMask = side.bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * side.bpp)) - 1u;
    return side;
}

// The key is compared with the value as it will be stored: the bump-map
// formats compose values wider than their bytes.
inline uint32_t Flip(uint32_t value, const Side& d)
{
    value &= d.valueMask;
    return d.keyed && value == d.key ? value ^ 1u : value;
}

// Raw values of 1 to 4 bytes in the formats' memory forms, for loops whose
// pixel size is known only at run time.
inline uint32_t GetRaw(const uint8_t* p, uint32_t bpp)
{
    switch (bpp) {
    case 1: return vePixelLayout::Load<1>(p);
    case 2: return vePixelLayout::Load<2>(p);
    case 3: return vePixelLayout::Load<3>(p);
    default: return vePixelLayout::Load<4>(p);
    }
}

inline void PutRaw(uint8_t* p, uint32_t bpp, uint32_t v)
{
    switch (bpp) {
    case 1: vePixelLayout::Store<1>(p, v); break;
    case 2: vePixelLayout::Store<2>(p, v); break;
    case 3: vePixelLayout::Store<3>(p, v); break;
    default: vePixelLayout::Store<4>(p, v); break;
    }
}

// The driver a record's palettes belong to: that of an attached bitmap, or of
// the owner of a lock record that describes the driver texture.
DriverInterface* DriverOf(veBitmap* record)
{
    if (!record)
        return nullptr;
    if (record->lockOwner)
        return record->driverRecord ? record->lockOwner->driver : nullptr;
    return record->driver;
}

vePalette* MakePalette(veBitmap* record, vePixelFormat format, int count)
{
    DriverInterface* driver = DriverOf(record);
    return driver ? vePalette_CreateDriver(driver, format, count) : vePalette_Create(format, count);
}

// Where a rectangle starts inside its record's level, so that the separate
// alpha level is read at the same place. Records whose pixels are not known
// here (a driver record not yet locked, a carrier of the whole level) count
// from the level's corner.
void OffsetInRecord(veBitmap* record, const void* pixels, const Side& side, int* x, int* y)
{
    *x = *y = 0;
    if (!record || !record->lockOwner || !record->levels[0] || side.rowStep == 0)
        return;
    const uint8_t* base = record->levels[0];
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    if (p < base)
        return;
    const size_t off = static_cast<size_t>(p - base);
    *y = static_cast<int>(off / side.rowStep);
    *x = static_cast<int>((off % side.rowStep) / side.bpp);
}

// The "8bit gray" alpha lock of a record and the address of the rectangle's
// first alpha byte; null (with an entry) when the lock is of another format
// or does not cover the rectangle.
uint8_t* AlphaPixels(veBitmap* record, const void* pixels, const Side& side, int width, int height, size_t* rowStep,
                     int line)
{
    veBitmap* a = record->alphaLock;
    veBitmapInfo info;
    if (!veBitmap_GetInfo(a, &info, nullptr) || info.format != vePixelFormat_8BitGray) {
        veError_Add(kModule, line, " [ERROR_ENG] alpha no es 8bit gray");
        return nullptr;
    }
    int x = 0, y = 0;
    OffsetInRecord(record, pixels, side, &x, &y);
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(a));
    if (!bits || x + width > info.width || y + height > info.height || info.stride < info.width) {
        veError_Add(kModule, line, " [ERROR_ENG] alpha no cubre el rectangulo");
        return nullptr;
    }
    *rowStep = static_cast<size_t>(info.stride);
    return bits + static_cast<size_t>(y) * info.stride + x;
}

// ---- Same format -------------------------------------------------------------

void RawCopy(const Blit& b)
{
    const size_t rowBytes = static_cast<size_t>(b.width) * b.s.bpp;
    const bool plain = !b.d.keyed || (b.s.keyed && b.s.key == b.d.key);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        if (plain) {
            if (sp != dp)
                std::memmove(dp, sp, rowBytes);
            continue;
        }
        for (int x = 0; x < b.width; ++x, sp += b.s.bpp, dp += b.d.bpp) {
            uint32_t v = GetRaw(sp, b.s.bpp);
            if (b.s.keyed) {
                if (v == b.s.key)
                    v = b.d.key;
                else if (v == b.d.key)
                    v = b.s.key;
            } else if (v == b.d.key) {
                v ^= 1u;
            }
            PutRaw(dp, b.d.bpp, v);
        }
    }
}

// ---- Neither side indexes a palette ----------------------------------------

veBlitFastSide FastSide(const Side& side)
{
    return {side.format, side.rowStep, side.keyed, side.key};
}

void Convert(const Blit& b)
{
    const vePixelDecomposeFn decompose = b.s.row->decompose;
    const vePixelComposeFn compose = b.d.row->compose;
    const bool alphaToKey = b.s.row->mask[kChannelA] != 0 && b.d.row->mask[kChannelA] == 0 && b.d.keyed;
    // The common pairs have loops of their own with the same results.
    if (veBlitFast_Convert(FastSide(b.s), b.src, FastSide(b.d), b.dst, b.width, b.height,
                           alphaToKey ? kAlphaOpaqueAbove : -1))
        return;
    const uint32_t clear = compose(0, 0, 0, 0);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        for (int x = 0; x < b.width; ++x, sp += b.s.bpp, dp += b.d.bpp) {
            const uint32_t v = GetRaw(sp, b.s.bpp);
            uint32_t out;
            if (b.s.keyed && v == b.s.key) {
                out = b.d.keyed ? b.d.key : clear;
            } else {
                int r, g, bl, a;
                decompose(v, &r, &g, &bl, &a);
                if (alphaToKey && a <= kAlphaOpaqueAbove)
                    out = b.d.key;
                else
                    out = Flip(compose(r, g, bl, a), b.d);
            }
            PutRaw(dp, b.d.bpp, out);
        }
    }
}

// ---- Palette source ----------------------------------------------------------

bool ExpandPalette(const Blit& b, vePalette* pal)
{
    uint32_t* table = static_cast<uint32_t*>(veHeap_Allocate(kPaletteMaxEntries * sizeof(uint32_t)));
    if (!table) {
        VE_ERROR(kModule, " [ERROR_ENG] sin memoria para la tabla");
        return false;
    }
    const vePixelComposeFn compose = b.d.row->compose;
    const uint32_t clear = compose(0, 0, 0, 0);
    uint8_t alphaOf[kPaletteMaxEntries];
    uint8_t* entries = nullptr;
    vePixelFormat pf = 0;
    int count = 0;
    if (!vePalette_Lock(pal, &entries, &pf, &count) || !vePixelFormat_IsValid(pf) || !vePixelFormats[pf].decompose) {
        if (entries)
            vePalette_Unlock(pal);
        veHeap_Free(table);
        VE_ERROR(kModule, " [ERROR_ENG] paleta de origen ilegible");
        return false;
    }
    // Indices beyond a short palette read black, transparent where alpha counts.
    const uint32_t ebpp = vePixelFormats[pf].bytesPerPixel;
    for (int i = 0; i < kPaletteMaxEntries; ++i) {
        int r = 0, g = 0, bl = 0, a = 0;
        if (i < count)
            vePixelFormats[pf].decompose(GetRaw(entries + static_cast<size_t>(i) * ebpp, ebpp), &r, &g, &bl, &a);
        alphaOf[i] = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
        table[i] = i < count ? compose(r, g, bl, a) : clear;
    }
    vePalette_Unlock(pal);

    const int sk = b.s.keyed ? static_cast<int>(b.s.key & 255u) : -1;
    if (sk >= 0)
        table[sk] = clear;
    if (b.d.keyed) {
        for (int i = 0; i < kPaletteMaxEntries; ++i)
            table[i] = Flip(table[i], b.d);
        if (sk >= 0)
            table[sk] = b.d.key;
        if (vePixelFormat_HasAlpha(pf) && !vePixelFormat_HasAlpha(b.d.format)) {
            for (int i = 0; i < kPaletteMaxEntries; ++i)
                if (alphaOf[i] <= kAlphaOpaqueAbove || i == sk)
                    table[i] = b.d.key;
        }
    }
    if (veBlitFast_Lookup(table, b.d.bpp, b.src, b.s.rowStep, b.dst, b.d.rowStep, b.width, b.height)) {
        veHeap_Free(table);
        return true;
    }
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        switch (b.d.bpp) {
        case 1:
            for (int x = 0; x < b.width; ++x)
                dp[x] = static_cast<uint8_t>(table[sp[x]]);
            break;
        case 2:
            for (int x = 0; x < b.width; ++x, dp += 2) {
                const uint32_t v = table[sp[x]];
                dp[0] = static_cast<uint8_t>(v);
                dp[1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        default:
            for (int x = 0; x < b.width; ++x, dp += b.d.bpp)
                PutRaw(dp, b.d.bpp, table[sp[x]]);
            break;
        }
    }
    veHeap_Free(table);
    return true;
}

// The palette as 256 "24bit RGB" triples; entries a short palette lacks are black.
bool PaletteRgb(vePalette* pal, uint8_t rgb[3 * kPaletteMaxEntries])
{
    std::memset(rgb, 0, 3 * kPaletteMaxEntries);
    return vePalette_GetData(pal, rgb, vePixelFormat_24BitRGB) != 0;
}

// ---- Palette destination -----------------------------------------------------

bool MatchColours(const Blit& b, vePalette* pal)
{
    uint8_t rgb[3 * kPaletteMaxEntries];
    if (!PaletteRgb(pal, rgb)) {
        VE_ERROR(kModule, " [ERROR_ENG] paleta de destino ilegible");
        return false;
    }
    vePaletteMap* map = vePalette_CreateMap(rgb);
    if (!map) {
        VE_ERROR(kModule, " [ERROR_ENG] sin mapa de colores");
        return false;
    }
    const vePixelDecomposeFn decompose = b.s.row->decompose;
    const uint32_t k = b.d.key & 255u;
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        for (int x = 0; x < b.width; ++x, sp += b.s.bpp) {
            const uint32_t v = GetRaw(sp, b.s.bpp);
            int r, g, bl, a;
            decompose(v, &r, &g, &bl, &a);
            uint32_t index;
            if (b.d.keyed && (a <= kAlphaMatchTransparent || (b.s.keyed && v == b.s.key))) {
                index = k;
            } else {
                index = static_cast<uint32_t>(vePalette_MapColor(map, r, g, bl));
                if (b.d.keyed && index == k)
                    index ^= 1u;
            }
            dp[x] = static_cast<uint8_t>(index);
        }
    }
    vePalette_FreeMap(map);
    return true;
}

// ---- Separate alpha ------------------------------------------------------------

// Colour and alpha of the source go apart: colour opaque into the
// destination, alpha into its "8bit gray" alpha level.
bool Split(const Blit& b, uint8_t* alpha, size_t alphaStep)
{
    const vePixelDecomposeFn decompose = b.s.row->decompose;
    const vePixelComposeFn compose = b.d.row->compose;
    const uint32_t clear = compose(0, 0, 0, 0);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        uint8_t* ap = alpha + y * alphaStep;
        for (int x = 0; x < b.width; ++x, sp += b.s.bpp, dp += b.d.bpp) {
            const uint32_t v = GetRaw(sp, b.s.bpp);
            if (b.s.keyed && v == b.s.key) {
                ap[x] = 0;
                PutRaw(dp, b.d.bpp, b.d.keyed ? b.d.key : clear);
                continue;
            }
            int r, g, bl, a;
            decompose(v, &r, &g, &bl, &a);
            ap[x] = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
            PutRaw(dp, b.d.bpp, Flip(compose(r, g, bl, 255), b.d));
        }
    }
    return true;
}

// The source's separate alpha joins its colour: into the destination's own
// alpha channel, or as the key where alpha is low.
bool Merge(const Blit& b, vePalette* srcPal, const uint8_t* alpha, size_t alphaStep)
{
    const bool dstAlpha = b.d.row->mask[kChannelA] != 0;
    if (b.s.row->hasPalette && b.d.format == b.s.format) {
        for (int y = 0; y < b.height; ++y) {
            const uint8_t* sp = b.src + y * b.s.rowStep;
            uint8_t* dp = b.dst + y * b.d.rowStep;
            const uint8_t* ap = alpha + y * alphaStep;
            for (int x = 0; x < b.width; ++x)
                dp[x] = ap[x] <= kAlphaOpaqueAbove ? static_cast<uint8_t>(b.d.key) : sp[x];
        }
        return true;
    }
    if (b.d.row->hasPalette) {
        VE_ERROR(kModule, " [ERROR_ENG] alpha sobre destino de paleta");
        return false;
    }
    const vePixelComposeFn compose = b.d.row->compose;
    if (!compose) {
        VE_ERROR(kModule, " [ERROR_ENG] formato de destino sin operaciones");
        return false;
    }
    if (b.s.row->hasPalette) {
        uint8_t rgb[3 * kPaletteMaxEntries];
        if (!srcPal || !PaletteRgb(srcPal, rgb)) {
            VE_ERROR(kModule, " [ERROR_ENG] paleta de origen ilegible");
            return false;
        }
        for (int y = 0; y < b.height; ++y) {
            const uint8_t* sp = b.src + y * b.s.rowStep;
            uint8_t* dp = b.dst + y * b.d.rowStep;
            const uint8_t* ap = alpha + y * alphaStep;
            for (int x = 0; x < b.width; ++x, dp += b.d.bpp) {
                const uint8_t* c = rgb + 3 * sp[x];
                uint32_t out;
                if (dstAlpha)
                    out = Flip(compose(c[0], c[1], c[2], ap[x]), b.d);
                else
                    out = ap[x] < kAlphaByteVisible ? b.d.key : Flip(compose(c[0], c[1], c[2], 255), b.d);
                PutRaw(dp, b.d.bpp, out);
            }
        }
        return true;
    }
    const vePixelDecomposeFn decompose = b.s.row->decompose;
    if (!decompose) {
        VE_ERROR(kModule, " [ERROR_ENG] formato de origen sin operaciones");
        return false;
    }
    const uint32_t clear = compose(0, 0, 0, 0);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* sp = b.src + y * b.s.rowStep;
        uint8_t* dp = b.dst + y * b.d.rowStep;
        const uint8_t* ap = alpha + y * alphaStep;
        for (int x = 0; x < b.width; ++x, sp += b.s.bpp, dp += b.d.bpp) {
            const uint32_t v = GetRaw(sp, b.s.bpp);
            uint32_t out;
            if (b.s.keyed && v == b.s.key) {
                out = b.d.keyed ? b.d.key : clear;
            } else if (!dstAlpha && ap[x] < kAlphaByteVisible) {
                out = b.d.key;
            } else {
                int r, g, bl, a;
                decompose(v, &r, &g, &bl, &a);
                out = Flip(compose(r, g, bl, dstAlpha ? ap[x] : 255), b.d);
            }
            PutRaw(dp, b.d.bpp, out);
        }
    }
    return true;
}

vePalette* InfoPalette(const veBitmapInfo* info, veBitmap* record)
{
    if (info->palette)
        return info->palette;
    return record ? veBitmap_GetPalette(record) : nullptr;
}

bool Usable(const veBitmapInfo* info)
{
    return vePixelFormat_IsValid(info->format) && vePixelFormats[info->format].bytesPerPixel > 0 &&
           info->format != vePixelFormat_Wavelet && info->stride >= info->width;
}

} // namespace

int veBlit_Data(const veBitmapInfo* srcInfo, const void* srcPixels, veBitmap* srcRecord, veBitmapInfo* dstInfo,
                void* dstPixels, veBitmap* dstRecord, int width, int height)
{
    if (!srcInfo || !dstInfo || !srcPixels || !dstPixels || width < 0 || height < 0 || width > srcInfo->width ||
        width > dstInfo->width || height > srcInfo->height || height > dstInfo->height) {
        VE_ERROR(kModule, " [ERROR_ENG] el rectangulo no cabe");
        return 0;
    }
    if (srcInfo->format == vePixelFormat_Wavelet || dstInfo->format == vePixelFormat_Wavelet) {
        VE_ERROR(kModule, " [ERROR_ENG] formato wavelet");
        return 0;
    }
    if (!Usable(srcInfo) || !Usable(dstInfo)) {
        VE_ERROR(kModule, " [ERROR_ENG] formato no valido");
        return 0;
    }
    Blit b;
    b.s = MakeSide(srcInfo);
    b.d = MakeSide(dstInfo);
    b.src = static_cast<const uint8_t*>(srcPixels);
    b.dst = static_cast<uint8_t*>(dstPixels);
    b.width = width;
    b.height = height;

    // Palettes.
    vePalette* srcPal = InfoPalette(srcInfo, srcRecord);
    const bool srcIndexed = b.s.row->hasPalette != 0;
    const bool dstIndexed = b.d.row->hasPalette != 0;
    if (srcIndexed && !srcPal) {
        VE_ERROR(kModule, " [ERROR_ENG] origen de paleta sin paleta");
        return 0;
    }
    if (srcIndexed && dstIndexed && !dstInfo->palette) {
        vePixelFormat pf = srcPal->format;
        if (!vePixelFormat_HasAlpha(pf) && b.s.keyed && !b.d.keyed)
            pf = vePixelFormat_32BitARGB;
        vePalette* made = MakePalette(dstRecord, pf, srcPal->count);
        if (!made) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo crear la paleta");
            return 0;
        }
        dstInfo->palette = made;
        if (!vePalette_Copy(srcPal, made)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo copiar la paleta");
            return 0;
        }
        if (b.s.keyed && !vePalette_ClearEntry(made, static_cast<int>(b.s.key))) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo limpiar la entrada");
            return 0;
        }
    }

    // Separate alpha levels carried by lock records.
    veBitmap* srcAlpha = srcRecord ? srcRecord->alphaLock : nullptr;
    veBitmap* dstAlpha = dstRecord ? dstRecord->alphaLock : nullptr;
    if (srcAlpha && dstAlpha) {
        size_t sStep = 0, dStep = 0;
        const uint8_t* sa = AlphaPixels(srcRecord, srcPixels, b.s, width, height, &sStep, __LINE__);
        uint8_t* da = sa ? AlphaPixels(dstRecord, dstPixels, b.d, width, height, &dStep, __LINE__) : nullptr;
        if (!da) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo copiar el alpha");
            return 0;
        }
        for (int y = 0; y < height; ++y)
            std::memmove(da + y * dStep, sa + y * sStep, static_cast<size_t>(width));
    } else if (srcAlpha && (b.d.row->mask[kChannelA] != 0 || b.d.keyed)) {
        size_t step = 0;
        const uint8_t* sa = AlphaPixels(srcRecord, srcPixels, b.s, width, height, &step, __LINE__);
        if (!sa || !Merge(b, srcPal, sa, step)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo unir el alpha");
            return 0;
        }
        return 1;
    } else if (dstAlpha && b.s.row->mask[kChannelA] != 0) {
        if (dstIndexed) {
            VE_ERROR(kModule, " [ERROR_ENG] alpha separado bajo destino de paleta");
            return 0;
        }
        size_t step = 0;
        uint8_t* da = AlphaPixels(dstRecord, dstPixels, b.d, width, height, &step, __LINE__);
        if (!da || !Split(b, da, step)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo separar el alpha");
            return 0;
        }
        return 1;
    }

    if (b.s.format == b.d.format) {
        RawCopy(b);
        return 1;
    }
    if (!srcIndexed && !dstIndexed) {
        if (!b.s.row->decompose || !b.d.row->compose) {
            VE_ERROR(kModule, " [ERROR_ENG] formato sin operaciones");
            return 0;
        }
        Convert(b);
        return 1;
    }
    if (srcIndexed) {
        if (dstIndexed || !b.d.row->compose) {
            VE_ERROR(kModule, " [ERROR_ENG] conversion de paleta no posible");
            return 0;
        }
        if (!ExpandPalette(b, srcPal)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo expandir la paleta");
            return 0;
        }
        return 1;
    }

    // Non-palette source into a palette destination.
    if (!b.s.row->decompose) {
        VE_ERROR(kModule, " [ERROR_ENG] formato sin operaciones");
        return 0;
    }
    if (!dstInfo->palette) {
        vePalette* made = nullptr;
        if (DriverOf(dstRecord)) {
            vePixelFormat pf = srcPal ? srcPal->format : vePixelFormat_32BitXRGB;
            if (!vePixelFormat_HasAlpha(pf) && b.s.keyed && !b.d.keyed)
                pf = vePixelFormat_32BitARGB;
            made = MakePalette(dstRecord, pf, kPaletteMaxEntries);
        } else {
            made = vePalette_Create(vePixelFormat_24BitRGB, kPaletteMaxEntries);
        }
        if (!made) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo crear la paleta");
            return 0;
        }
        dstInfo->palette = made;
        vePalette* fill = srcPal ? srcPal : (dstRecord ? veBitmap_GetPalette(dstRecord) : nullptr);
        vePalette* computed = nullptr;
        if (!fill) {
            veBitmapInfo rect = *srcInfo;
            rect.width = width;
            rect.height = height;
            computed = vePalette_ForPixels(&rect, srcPixels);
            if (!computed) {
                VE_ERROR(kModule, " [ERROR_ENG] no se pudo calcular la paleta");
                return 0;
            }
            fill = computed;
        }
        const int copied = vePalette_Copy(fill, made);
        if (computed) {
            if (srcRecord && static_cast<int64_t>(srcInfo->width) * srcInfo->height / 4 < static_cast<int64_t>(width) * height)
                veBitmap_SetPalette(srcRecord, computed);
            vePalette_Destroy(&computed);
        }
        if (!copied) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo copiar la paleta");
            return 0;
        }
    }
    if (!MatchColours(b, dstInfo->palette)) {
        VE_ERROR(kModule, " [ERROR_ENG] no se pudo buscar los colores");
        return 0;
    }
    return 1;
}
