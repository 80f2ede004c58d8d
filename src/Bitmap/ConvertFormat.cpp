// Rectangle copies between bitmaps and whole-bitmap format changes, all
// through veBlit_Data.
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"
#include "Bitmap/Quantize.h"

#include "Base/Error.h"
#include "Base/Heap.h"

namespace {

// Both halves of the code end in the same blit call, which takes one description and one pixel
// pointer per side. The rectangle half locks each bitmap that is not already a lock record, checks
// the rectangle against the locked levels and unlocks what it locked. The format half works on a
// bitmap's own level memory: it detaches the driver, converts the first level, rebuilds the higher
// ones and attaches again. Either half may get back a palette the blit made, seen as a changed
// palette pointer in the destination description, and must hand it to the bitmap.
constexpr const char* kModule = kBitmapModule;

// Gives a palette that a blit made for the destination to the record's
// bitmap and drops the blit's reference on it.
void TakeMadePalette(veBitmap* record, vePalette* before, vePalette* after)
{
    // An unchanged pointer means the blit made nothing, so there is no extra reference to drop;
    // destroying it then would take away a reference the bitmap still relies on.
    if (after && after != before) {
        veBitmap_SetPalette(record, after);
        vePalette_Destroy(&after);
    }
}

// A key value must fit in the format's bytes.
bool KeyFits(vePixelFormat format, uint32_t key)
{
    const uint32_t bpp = vePixelFormat_BytesPerPixel(format);
    // With 1 byte the key must be below 256, with 2 bytes below 65536. The test for 4 bytes comes
    // first because shifting a 32-bit value by 32 is undefined.
    return bpp >= 4 || key < (1u << (8 * bpp));
}

void FreeLevelsAbove(veBitmap* b, int level)
{
    // The slots are cleared as well as freed, since other code here takes a non-null slot to mean
    // that the level holds pixels.
    for (int l = level + 1; l < kBitmapMaxLevels; ++l) {
        veHeap_Free(b->levels[l]);
        b->levels[l] = nullptr;
    }
    b->info.lastLevel = level;
}

} // namespace

int veBitmap_BlitMip(veBitmap* src, int srcLevel, int srcX, int srcY, veBitmap* dst, int dstLevel, int dstX, int dstY,
                     int width, int height)
{
    if (!src || !dst) {
        VE_ERROR(kModule, " [ERROR_ENG] blit sin mapa de bits");
        return 0;
    }
    veBitmap* srec = src;
    bool srcLocked = false;
    // A record with a lockOwner is already locked by the caller, so it is used directly and
    // srcLocked stays false; the caller keeps the duty to unlock it.
    if (src->lockOwner) {
        if (srcLevel != 0) {
            VE_ERROR(kModule, " [ERROR_ENG] un bloqueo solo describe su nivel 0");
            return 0;
        }
    } else {
        if (!veBitmap_LockForRead(src, srcLevel, srcLevel, &srec)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo bloquear el origen");
            return 0;
        }
        srcLocked = true;
    }
    veBitmap* drec = dst;
    bool dstLocked = false;
    if (dst->lockOwner) {
        if (dstLevel != 0) {
            // From here on, each early return must first release the source lock, but only if it
            // was taken here.
            if (srcLocked)
                veBitmap_Unlock(srec, 0);
            return 0;
        }
    } else {
        if (!veBitmap_LockForWrite(dst, dstLevel, dstLevel, &drec)) {
            if (srcLocked)
                veBitmap_Unlock(srec, 0);
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo bloquear el destino");
            return 0;
        }
        dstLocked = true;
    }

    int result = 0;
    veBitmapInfo si, di;
    const uint8_t* sbits = nullptr;
    uint8_t* dbits = nullptr;
    if (!veBitmap_GetInfo(srec, &si, nullptr) || !veBitmap_GetInfo(drec, &di, nullptr) ||
        !(sbits = static_cast<const uint8_t*>(veBitmap_GetBits(srec))) ||
        !(dbits = static_cast<uint8_t*>(veBitmap_GetBits(drec)))) {
        VE_ERROR(kModule, " [ERROR_ENG] sin pixeles");
    } else {
        // A negative size means the smaller of the two levels, without subtracting the offsets.
        // Two 64-wide levels with srcX 8 and width -1 give 8 + 64 = 72, which the check below
        // refuses.
        if (width < 0)
            width = si.width < di.width ? si.width : di.width;
        if (height < 0)
            height = si.height < di.height ? si.height : di.height;
        // Offsets are checked too: a negative one would address memory before
        // the level.
        if (srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0 || int64_t(srcX) + width > si.width ||
            int64_t(srcY) + height > si.height || int64_t(dstX) + width > di.width || int64_t(dstY) + height > di.height) {
            VE_ERROR(kModule, " [ERROR_ENG] el rectangulo sale del nivel");
        } else {
            const size_t sbpp = vePixelFormat_BytesPerPixel(si.format);
            const size_t dbpp = vePixelFormat_BytesPerPixel(di.format);
            // The stride counts pixels, not bytes, so the byte size is applied last: row 2, column
            // 3, stride 64 and 2 bytes per pixel give (2 * 64 + 3) * 2 = 262.
            const uint8_t* sp = sbits + (static_cast<size_t>(srcY) * si.stride + srcX) * sbpp;
            uint8_t* dp = dbits + (static_cast<size_t>(dstY) * di.stride + dstX) * dbpp;
            // Remembered before the blit, which may replace di.palette; the comparison afterwards
            // is how a newly made palette is noticed.
            vePalette* before = di.palette;
            result = veBlit_Data(&si, sp, srec, &di, dp, drec, width, height);
            TakeMadePalette(drec, before, di.palette);
            if (!result)
                VE_ERROR(kModule, " [ERROR_ENG] fallo la copia");
        }
    }
    if (srcLocked)
        veBitmap_Unlock(srec, 0);
    if (dstLocked)
        veBitmap_Unlock(drec, 1);
    return result;
}

int veBitmap_BlitBitmap(veBitmap* dst, veBitmap* src)
{
    // Size -1 copies the common area from both origins: a 64x64 source and a 32x128 destination
    // give 32x64.
    return veBitmap_BlitMip(src, 0, 0, 0, dst, 0, 0, 0, -1, -1);
}

int veBitmap_BlitRect(veBitmap* src, int srcX, int srcY, veBitmap* dst, int dstX, int dstY, int width, int height)
{
    return veBitmap_BlitMip(src, 0, srcX, srcY, dst, 0, dstX, dstY, width, height);
}

// Keeps two paths apart. With the format unchanged, only the palette and the key can change, and
// pixels are rewritten in place on each level. With a new format, only the first level is
// converted, and the levels above it are freed and made again from the result.
int veBitmap_SetFormat(vePalette* palette, veBitmap* b, vePixelFormat format, int keyFlag, uint32_t key)
{
    if (!b || veBitmap_IsBusy(b)) {
        VE_ERROR(kModule, " [ERROR_ENG] mapa de bits ocupado");
        return 0;
    }
    if (format == vePixelFormat_Wavelet || !vePixelFormat_IsValid(format) || vePixelFormat_BytesPerPixel(format) == 0) {
        VE_ERROR(kModule, " [ERROR_ENG] formato no valido");
        return 0;
    }
    keyFlag = keyFlag ? 1 : 0;
    if (keyFlag && !KeyFits(format, key)) {
        VE_ERROR(kModule, " [ERROR_ENG] clave de color demasiado ancha");
        return 0;
    }
    const vePixelFormat oldFormat = b->info.format;
    const veBitmapInfo old = b->info;
    const int first = old.firstLevel;

    // A change of the texture's pixels or key goes through a detach and a new
    // attach, which picks the driver format again.
    DriverInterface* driver = b->driver;
    const uint32_t useFlags = b->useFlags;
    // Taken before the detach and before the upper levels are freed, because both the driver's
    // level count and the bitmap's own are needed to know how far to rebuild. With 0 in the bitmap
    // and 5 in the driver, levels 1 to 5 are made.
    int formerLast = old.lastLevel;
    if (driver && b->driverInfo.lastLevel > formerLast)
        formerLast = b->driverInfo.lastLevel;

    if (format == oldFormat) {
        if (vePixelFormat_HasPalette(format) && palette && !veBitmap_SetPalette(b, palette)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo poner la paleta");
            return 0;
        }
        const bool sameKey = old.hasColorKey && old.colorKey == key;
        // Dropping the key or keeping the same one leaves the pixels as they are, so only the
        // fields change and the texture stays attached.
        if (!keyFlag || sameKey) {
            b->info.hasColorKey = keyFlag;
            b->info.colorKey = key;
            return 1;
        }
        if (driver && !veBitmap_DetachDriver(b, 1)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo soltar la textura");
            return 0;
        }
        // Every level that holds pixels moves from the old key to the new, so
        // that the mip levels agree with the first.
        veBitmapInfo to = b->info;
        to.hasColorKey = 1;
        to.colorKey = key;
        int ok = 1;
        for (int l = b->info.firstLevel; l <= b->info.lastLevel; ++l) {
            if (!b->levels[l])
                continue;
            veBitmapInfo si = b->info, di = to;
            int w, h, stride;
            if (!veBitmap_LevelSize(&b->info, l, &w, &h, &stride)) {
                ok = 0;
                continue;
            }
            si.width = di.width = w;
            si.height = di.height = h;
            si.stride = di.stride = stride;
            // Source and destination are the same memory, which works because format and size
            // match. For non-palette pixels, going from key 5 to key 8 turns 5 into 8, while a
            // pixel that was already 8 becomes 9 so that it stays visible.
            ok &= veBlit_Data(&si, b->levels[l], nullptr, &di, b->levels[l], nullptr, w, h);
        }
        // Stored only after the loop, since each pass copies the old key from b->info as its
        // source description.
        b->info.hasColorKey = 1;
        b->info.colorKey = key;
        if (driver && !veBitmap_AttachDriver(b, driver, useFlags))
            ok = 0;
        if (!ok)
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo cambiar la clave");
        return ok;
    }

    if (vePixelFormat_HasPalette(format)) {
        if (palette) {
            if (!veBitmap_SetPalette(b, palette)) {
                VE_ERROR(kModule, " [ERROR_ENG] no se pudo poner la paleta");
                return 0;
            }
        } else if (!old.palette && !vePixelFormat_HasPalette(oldFormat) && b->levels[first]) {
            vePalette* made = vePalette_ForBitmap(b);
            if (!made) {
                VE_ERROR(kModule, " [ERROR_ENG] no se pudo calcular la paleta");
                return 0;
            }
            const int ok = veBitmap_SetPalette(b, made);
            // Drops the local reference whether or not the bitmap accepted the palette.
            vePalette_Destroy(&made);
            if (!ok) {
                VE_ERROR(kModule, " [ERROR_ENG] no se pudo poner la paleta");
                return 0;
            }
        }
    }
    if (driver && !veBitmap_DetachDriver(b, 1)) {
        VE_ERROR(kModule, " [ERROR_ENG] no se pudo soltar la textura");
        return 0;
    }

    veBitmapInfo from = b->info; // old format and key, the palette as it is now
    b->info.format = format;
    b->info.hasColorKey = keyFlag;
    b->info.colorKey = key;
    FreeLevelsAbove(b, first);
    uint8_t* pixels = b->levels[first];
    // Without pixels there is nothing to convert, and the new description is the whole change.
    if (!pixels)
        return 1;

    int w, h, stride;
    veBitmap_LevelSize(&from, first, &w, &h, &stride);
    veBitmapInfo si = from;
    si.width = w;
    si.height = h;
    si.stride = stride;

    // A format with alpha of its own takes the separate alpha bitmap into
    // its pixels; the alpha bitmap then goes.
    const bool mergeAlpha = vePixelFormat_HasAlpha(format) && b->alpha;
    veBitmap* alphaLock = nullptr;
    // A temporary record that exists only to bring the locked alpha to the blit along with the
    // source description; it does not own the pixels.
    veBitmap carrier{};
    if (mergeAlpha) {
        if (!veBitmap_LockForReadFormat(b->alpha, first, first, vePixelFormat_8BitGray, 0, 0, &alphaLock)) {
            VE_ERROR(kModule, " [ERROR_ENG] no se pudo leer el alpha");
            return 0;
        }
        carrier.info = si;
        carrier.alphaLock = alphaLock;
    }
    veBitmap* srcRecord = mergeAlpha ? &carrier : nullptr;

    int ok = 1;
    veBitmapInfo di = b->info;
    vePalette* before = di.palette;
    // Equal pixel sizes allow conversion in the same buffer with the old stride, so no memory is
    // allocated.
    if (vePixelFormat_BytesPerPixel(format) == vePixelFormat_BytesPerPixel(from.format)) {
        di.width = w;
        di.height = h;
        di.stride = stride;
        ok = veBlit_Data(&si, pixels, srcRecord, &di, pixels, nullptr, w, h);
    } else {
        // The slot is emptied so that a new buffer can be allocated for the new pixel size, while
        // the local pointer keeps the old pixels alive as the blit's source. They are freed only
        // once the blit has succeeded.
        b->levels[first] = nullptr;
        b->info.stride = b->info.width;
        if (!veBitmap_AllocateLevel(b, first)) {
            ok = 0;
        } else {
            int nw, nh, nstride;
            veBitmap_LevelSize(&b->info, first, &nw, &nh, &nstride);
            di.width = nw;
            di.height = nh;
            di.stride = nstride;
            ok = veBlit_Data(&si, pixels, srcRecord, &di, b->levels[first], nullptr, w, h);
        }
        if (ok)
            veHeap_Free(pixels);
        else {
            veHeap_Free(b->levels[first]);
            b->levels[first] = pixels;
            b->info.stride = from.stride;
        }
    }
    if (alphaLock)
        veBitmap_Unlock(alphaLock, 0);
    // Runs on failure too, so that a palette made by the blit is not leaked.
    TakeMadePalette(b, before, di.palette);
    if (!ok) {
        VE_ERROR(kModule, " [ERROR_ENG] fallo la conversion");
        return 0;
    }
    // Must follow the unlock above, because the lock was taken on this same alpha bitmap.
    if (mergeAlpha)
        veBitmap_SetAlpha(b, nullptr);

    // Uses the level count saved at the start, as b->info.lastLevel was lowered to the first
    // level. A failed level is recorded, but the loop goes on.
    for (int l = first + 1; l <= formerLast && l < kBitmapMaxLevels; ++l)
        if (!veBitmap_MakeLevel(b, l))
            ok = 0;
    // Attached last, once the new levels exist, with the flags saved before the detach.
    if (driver && !veBitmap_AttachDriver(b, driver, useFlags))
        ok = 0;
    if (!ok)
        VE_ERROR(kModule, " [ERROR_ENG] no se pudieron rehacer los niveles");
    return ok;
}

// Chooses a key for the new format from the present one and leaves all pixel work to
// veBitmap_SetFormat, passing the bitmap's own palette along.
int veBitmap_ConvertFormat(veBitmap* b, vePixelFormat format)
{
    if (!b) {
        VE_ERROR(kModule, " [ERROR_ENG] sin mapa de bits");
        return 0;
    }
    vePalette* palette = veBitmap_GetPalette(b);
    if (!b->info.hasColorKey)
        return veBitmap_SetFormat(palette, b, format, 0, 0);
    const vePixelFormat oldFormat = b->info.format;
    uint32_t key;
    if (vePixelFormat_CanCompose(format)) {
        if (vePixelFormat_CanCompose(oldFormat)) {
            key = vePixelFormat_ConvertValue(b->info.colorKey, oldFormat, format);
        } else if (vePixelFormat_HasPalette(oldFormat) && palette) {
            // The key of a palette bitmap is an index, so its colour is looked up first and then
            // converted from the palette's own format.
            key = vePixelFormat_ConvertValue(vePalette_GetEntry(palette, static_cast<int>(b->info.colorKey)),
                                             palette->format, format);
            // A key colour that converts to 0 is stored as 1, so this branch never yields key 0.
            if (key == 0)
                key = 1;
        } else {
            key = 1;
        }
    } else {
        // These formats cannot hold a composed colour: a palette format gets index 255, the last
        // of 256, and the others get 1.
        key = vePixelFormat_HasPalette(format) ? 255u : 1u;
    }
    return veBitmap_SetFormat(palette, b, format, 1, key);
}
