/*
 * Keeps shared colour tables with an optional transparent entry, and converts their entries
 * between pixel formats. Access goes through vePalette_Lock, which finds the entries in system
 * memory or asks the driver for them, and vePalette_Unlock, which restores the colour key rule
 * before letting go. The entry, copy and data functions are built on that pair, with
 * vePalette_ConvertEntries doing the format and key translation. Since a second lock is refused,
 * these functions fail on a palette that a caller still holds locked.
 */
#include "Bitmap/Palette.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "DriverApi/DriverInterface.h"

#include <cstring>

namespace {

const char* const kModule = kBitmapModule;

// Accepts null, so vePalette_ConvertEntries can treat a missing palette and one without a key
// alike.
int Keyed(const vePalette* p) { return p && p->hasColorKey; }

uint32_t ReadAt(vePixelFormat format, const uint8_t* entries, int index)
{
    const uint8_t* c = entries + size_t(index) * vePixelFormat_BytesPerPixel(format);
    return vePixelFormat_GetValue(format, &c);
}

void WriteAt(vePixelFormat format, uint8_t* entries, int index, uint32_t value)
{
    uint8_t* c = entries + size_t(index) * vePixelFormat_BytesPerPixel(format);
    vePixelFormat_PutValue(format, &c, value);
}

// A palette's entries while it is locked.
struct LockedEntries {
    uint8_t* data;
    vePixelFormat format;
    int count;
};

int LockEntries(vePalette* palette, LockedEntries* e)
{
    return vePalette_Lock(palette, &e->data, &e->format, &e->count);
}

} // namespace

vePalette* vePalette_Create(vePixelFormat format, int count)
{
    // The validity test comes first because it guards the table index. The red mask test then
    // turns away rows without colour fields, such as "wavelet".
    if (!vePixelFormat_IsValid(format) || vePixelFormats[format].mask[kChannelR] == 0) {
        VE_ERROR(kModule, " [ERROR_ENG] formato de paleta no valido");
        return nullptr;
    }
    if (count <= 0 || count > kPaletteMaxCount) {
        VE_ERROR(kModule, " [ERROR_ENG] paleta sin entradas");
        return nullptr;
    }
    // Cleared memory matters here: the lock count, colour key, driver and handle all have to start
    // at zero, and only three fields are set below.
    vePalette* p = static_cast<vePalette*>(veHeap_AllocateClear(sizeof(vePalette)));
    if (!p) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->data = static_cast<uint8_t*>(veHeap_Allocate(size_t(count) * vePixelFormat_BytesPerPixel(format)));
    if (!p->data) {
        veHeap_Free(p);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->references = 1;
    p->format = format;
    p->count = count;
    return p;
}

int vePalette_Destroy(vePalette** palette)
{
    if (!palette || !*palette)
        return 0;
    vePalette* p = *palette;
    if (p->lockCount)
        return 0;
    // The caller's pointer is cleared even when others still hold the palette: with two references
    // the count drops to 1 and the memory stays.
    if (--p->references <= 0) {
        veHeap_Free(p->data);
        if (p->handle && p->driver && p->driver->THandleDestroy)
            p->driver->THandleDestroy(p->handle);
        veHeap_Free(p);
    }
    *palette = nullptr;
    return 1;
}

int vePalette_AddReference(vePalette* palette)
{
    // A count below 1 means the palette is not in a state to be shared, so it is not brought back
    // to life here.
    if (!palette || palette->references < 1)
        return 0;
    palette->references++;
    return 1;
}

// On failure the output arguments are not written, so callers must test the result before using
// them. For a driver palette the format and count come from the driver, not from the record.
int vePalette_Lock(vePalette* palette, uint8_t** entries, vePixelFormat* format, int* count)
{
    if (!palette || palette->lockCount)
        return 0;
    uint8_t* data = palette->data;
    vePixelFormat f = palette->format;
    int n = palette->count;
    if (palette->handle) {
        DriverInterface* d = palette->driver;
        THandleInfo info{};
        void* texels = nullptr;
        // A driver palette has to be a single row of texels in a known format, since the entries
        // are walked as one flat array.
        if (!d || !d->THandleGetInfo || !d->THandleLock || !d->THandleGetInfo(palette->handle, 0, &info) ||
            info.Height != 1 || !vePixelFormat_IsValid(info.PixelFormat) || info.Width <= 0)
            return 0;
        if (!d->THandleLock(palette->handle, 0, &texels) || !texels)
            return 0;
        // Kept so that vePalette_Unlock can reach the texels again for its key pass.
        palette->lockedData = static_cast<uint8_t*>(texels);
        data = palette->lockedData;
        f = info.PixelFormat;
        n = info.Width;
        // The record follows what the driver reports, so later walks over
        // the entries never go past the texels.
        palette->format = f;
        palette->count = n;
    }
    if (!data)
        return 0;
    // Set after the last check that can fail, so a refused lock leaves the count at 0.
    palette->lockCount = 1;
    if (entries)
        *entries = data;
    if (format)
        *format = f;
    if (count)
        *count = n;
    return 1;
}

int vePalette_Unlock(vePalette* palette)
{
    if (!palette || !palette->lockCount)
        return 0;
    uint8_t* data = palette->handle ? palette->lockedData : palette->data;
    // A key index outside the palette turns the whole pass off, including the search for entries
    // that equal the key.
    if (data && palette->hasColorKey && palette->keyIndex >= 0 && palette->keyIndex < palette->count) {
        // This pass has to come before the driver unlock, while the texels are still mapped. With
        // key 0x7c1f at index 0, a 0x7c1f found at index 4 is stored as 0x7c1e.
        for (int i = 0; i < palette->count; ++i) {
            if (i == palette->keyIndex)
                WriteAt(palette->format, data, i, palette->colorKey);
            else if (ReadAt(palette->format, data, i) == palette->colorKey)
                WriteAt(palette->format, data, i, palette->colorKey ^ 1u);
        }
    }
    // Cleared before the driver is asked, so a failed driver unlock is reported as 0 but does not
    // leave the palette locked.
    palette->lockCount = 0;
    if (palette->handle) {
        palette->lockedData = nullptr;
        if (!palette->driver || !palette->driver->THandleUnlock || !palette->driver->THandleUnlock(palette->handle, 0))
            return 0;
    }
    return 1;
}

// A result of 0 can be a real entry, a bad index or a failed lock; the caller cannot tell them
// apart. Even this read runs the key pass in vePalette_Unlock.
uint32_t vePalette_GetEntry(vePalette* palette, int index)
{
    LockedEntries e;
    if (!LockEntries(palette, &e))
        return 0;
    uint32_t v = (index >= 0 && index < e.count) ? ReadAt(e.format, e.data, index) : 0;
    vePalette_Unlock(palette);
    return v;
}

int vePalette_SetEntry(vePalette* palette, int index, uint32_t value)
{
    LockedEntries e;
    if (!LockEntries(palette, &e))
        return 0;
    int ok = index >= 0 && index < e.count;
    if (ok && !(palette->hasColorKey && index == palette->keyIndex))
        WriteAt(e.format, e.data, index, value);
    // The unlock stands on the left so that it runs even for a bad index.
    return vePalette_Unlock(palette) && ok;
}

int vePalette_ClearEntry(vePalette* palette, int index)
{
    LockedEntries e;
    if (!LockEntries(palette, &e))
        return 0;
    int ok = index >= 0 && index < e.count;
    if (ok) {
        uint32_t black = vePixelFormat_ComposeValue(e.format, 0, 0, 0, 0);
        // Black that happens to equal the key would read as transparent, so it is stored with its
        // lowest bit flipped. The key entry itself is left as it is and the call reports 0.
        if (palette->hasColorKey && vePixelFormat_HasAlpha(e.format)) {
            if (index == palette->keyIndex)
                ok = 0;
            else
                WriteAt(e.format, e.data, index, black == palette->colorKey ? black ^ 1u : black);
        } else if (palette->hasColorKey) {
            WriteAt(e.format, e.data, index, palette->colorKey);
        } else {
            WriteAt(e.format, e.data, index, black);
        }
    }
    return vePalette_Unlock(palette) && ok;
}

int vePalette_ConvertEntries(vePixelFormat srcFormat, const uint8_t* src, vePixelFormat dstFormat, uint8_t* dst,
                             int count, const vePalette* srcKeys, const vePalette* dstKeys)
{
    // The source needs a decompose function and the destination a compose function, which rules
    // out "8bit pal" on either side: its values are indices, not colours.
    if (!src || !dst || count < 0 || !vePixelFormat_CanCompose(dstFormat) || !vePixelFormat_IsValid(srcFormat) ||
        !vePixelFormats[srcFormat].decompose)
        return 0;
    const int srcAlpha = vePixelFormat_HasAlpha(srcFormat);
    const int dstAlpha = vePixelFormat_HasAlpha(dstFormat);
    const int dstKeyed = Keyed(dstKeys);
    const uint32_t dk = dstKeyed ? dstKeys->colorKey : 0;
    // Without a destination key the index is -1, which matches no entry, and the key value falls
    // back to 0.
    const int dki = dstKeyed ? dstKeys->keyIndex : -1;
    const uint8_t* in = src;
    uint8_t* out = dst;
    for (int i = 0; i < count; ++i) {
        const uint32_t v = vePixelFormat_GetValue(srcFormat, &in);
        int r, g, b, a;
        vePixelFormat_DecomposeValue(srcFormat, v, &r, &g, &b, &a);
        // A source entry counts as transparent by position or by value, so duplicates of the key
        // colour are caught too.
        const int hit = Keyed(srcKeys) && (i == srcKeys->keyIndex || v == srcKeys->colorKey);
        uint32_t c;
        // One side has real alpha and the other does not, so transparency has to change its form:
        // a source key becomes alpha 0, and low alpha becomes the destination key.
        if (srcAlpha != dstAlpha) {
            if (hit)
                a = 0;
            c = vePixelFormat_ComposeValue(dstFormat, r, g, b, a);
            if (dstKeyed) {
                // The cut lies in the middle of the alpha range: an entry with alpha 100 becomes
                // the key, one with alpha 128 keeps its colour.
                if (i == dki || (srcAlpha && a <= 127))
                    c = dk;
                else if (c == dk)
                    c ^= 1u;
            }
        } else if (hit || i == dki) {
            // Both sides express transparency the same way, so key goes to key. If the destination
            // has no key, a transparent source entry is written as raw 0.
            c = dk;
        } else {
            c = vePixelFormat_ComposeValue(dstFormat, r, g, b, a);
            if (dstKeyed && c == dk)
                c ^= 1u;
        }
        vePixelFormat_PutValue(dstFormat, &out, c);
    }
    return 1;
}

int vePalette_Copy(vePalette* src, vePalette* dst)
{
    if (!src || !dst)
        return 0;
    // Copying onto itself has to be caught here, because the second lock on the same palette would
    // be refused.
    if (src == dst)
        return 1;
    uint8_t *sd, *dd;
    vePixelFormat sf, df;
    int sc, dc;
    if (!vePalette_Lock(src, &sd, &sf, &sc))
        return 0;
    if (!vePalette_Lock(dst, &dd, &df, &dc)) {
        vePalette_Unlock(src);
        return 0;
    }
    int ok = sc <= dc && vePalette_ConvertEntries(sf, sd, df, dd, sc, src, dst);
    vePalette_Unlock(dst);
    vePalette_Unlock(src);
    return ok;
}

int vePalette_SetData(vePalette* palette, const void* entries, vePixelFormat format)
{
    LockedEntries e;
    // The buffer is tested before locking, so a null pointer cannot leave the palette locked.
    if (!entries || !LockEntries(palette, &e))
        return 0;
    // A palette may hold up to 65536 entries, but the caller's buffer is read for at most 256; the
    // entries beyond that stay unchanged.
    int n = e.count < kPaletteMaxEntries ? e.count : kPaletteMaxEntries;
    int ok = vePalette_ConvertEntries(format, static_cast<const uint8_t*>(entries), e.format, e.data, n, nullptr, palette);
    return vePalette_Unlock(palette) && ok;
}

int vePalette_GetData(vePalette* palette, void* entries, vePixelFormat format)
{
    LockedEntries e;
    if (!entries || !LockEntries(palette, &e))
        return 0;
    int n = e.count < kPaletteMaxEntries ? e.count : kPaletteMaxEntries;
    // The palette is passed as the source of keys, so its transparent entry reaches an alpha
    // format with alpha 0.
    int ok = vePalette_ConvertEntries(e.format, e.data, format, static_cast<uint8_t*>(entries), n, palette, nullptr);
    vePalette_Unlock(palette);
    return ok;
}

vePalette* vePalette_Duplicate(vePalette* palette)
{
    if (!palette)
        return nullptr;
    vePalette* copy = palette->handle ? vePalette_CreateDriver(palette->driver, palette->format, palette->count)
                                      : vePalette_Create(palette->format, palette->count);
    if (!copy)
        return nullptr;
    // The key is copied before the entries because the unlock of the copy applies it to them.
    copy->hasColorKey = palette->hasColorKey;
    copy->colorKey = palette->colorKey;
    copy->keyIndex = palette->keyIndex;
    uint8_t *sd, *dd;
    vePixelFormat sf, df;
    int sc, dc;
    int ok = 0;
    if (vePalette_Lock(palette, &sd, &sf, &sc)) {
        if (vePalette_Lock(copy, &dd, &df, &dc)) {
            // The formats compared are those reported by the two locks, so a raw copy is made only
            // when the actual entries match in layout.
            if (sf == df && sc <= dc) {
                std::memcpy(dd, sd, size_t(sc) * vePixelFormat_BytesPerPixel(sf));
                ok = 1;
            } else {
                ok = sc <= dc && vePalette_ConvertEntries(sf, sd, df, dd, sc, nullptr, nullptr);
            }
            ok = vePalette_Unlock(copy) && ok;
        }
        vePalette_Unlock(palette);
    }
    // vePalette_Destroy also sets copy to null, so the return below gives null after a failure.
    if (!ok)
        vePalette_Destroy(&copy);
    return copy;
}

int vePalette_ConvertToARGB(vePalette* palette)
{
    if (!palette || palette->handle || palette->lockCount || !palette->data)
        return 0;
    if (palette->format == vePixelFormat_32BitARGB)
        return 1;
    uint8_t* entries = static_cast<uint8_t*>(veHeap_Allocate(size_t(palette->count) * 4));
    if (!entries)
        return 0;
    // The new buffer is filled before the old one is given up, so a failure leaves the palette as
    // it was. No keys are passed: the key entry is converted like any other colour, and the key
    // value follows by the same route below.
    if (!vePalette_ConvertEntries(palette->format, palette->data, vePixelFormat_32BitARGB, entries, palette->count,
                                  nullptr, nullptr)) {
        veHeap_Free(entries);
        return 0;
    }
    // Has to happen while palette->format still names the old format.
    palette->colorKey = vePixelFormat_ConvertValue(palette->colorKey, palette->format, vePixelFormat_32BitARGB);
    veHeap_Free(palette->data);
    palette->data = entries;
    palette->format = vePixelFormat_32BitARGB;
    return 1;
}
