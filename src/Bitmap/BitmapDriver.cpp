/*
 * Gives bitmaps a texture in the driver and moves texels and palettes between system memory and
 * that texture. Attaching lists the driver's format offers, scores them against what the bitmap
 * needs, creates the texture from the best one and then uploads; detaching can read newer texels
 * back before it destroys the handle. The driverNewer field decides which side counts as current,
 * so uploads and read-backs clear it at set points. The later part links two to four bitmaps into
 * multi-texture or bump-map chains, holds a reference on their members, and passes the members'
 * handles to the driver. Preferences and the format list are file-wide state shared by all
 * bitmaps.
 */
#include "Bitmap/BitmapDriver.h"

#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstring>

namespace {

const char* const M = kBitmapModule;

constexpr int kMaxOffers = 100;
// These bits describe a chain and not a texture, so attaching masks them out when it picks use
// flags and puts them back afterwards.
constexpr uint32_t kChainBits = kBitmapUse_MultiTextureHead | kBitmapUse_BumpMapHead;

// Only the texture-chain bit of word 0 is tested here. It starts clear, so
// veBitmap_SetMultiTexture refuses until preferences are set.
int g_preferences[4] = {0, 0, 0, 0};
int g_formats[kMaxOffers];
// A count of 0 differs from -1: it means a known, empty list, and the driver is not asked again.
int g_formatCount = -1; // -1: never listed

int Bits(uint32_t w) { return vePixelFormat_CountBits(w); }

struct OfferList {
    FormatOffer* offers;
    int capacity;
    int count;
};

// Driver callback that copies each offer into the caller's array. It returns 0 once the array is
// full or the offer is null, and nonzero to ask for more. The capacity test at the top keeps the
// array in bounds even if the driver calls again after a 0.
int CollectOffer(FormatOffer* offer, void* context)
{
    OfferList* list = static_cast<OfferList*>(context);
    if (!offer || list->count >= list->capacity)
        return 0;
    list->offers[list->count++] = *offer;
    return list->count < list->capacity;
}

// Shifts a channel's mask down to bit 0 so that two formats can be compared by channel width
// wherever the channel sits. A format without an info row gives 0, the same as a missing channel.
// The & 31 keeps the shift count valid for a 32-bit value.
uint32_t MaskAligned(vePixelFormat f, int channel)
{
    const vePixelFormatInfo* row = vePixelFormat_GetInfo(f);
    if (!row)
        return 0;
    return row->mask[channel] >> (uint32_t(row->shift[channel]) & 31u);
}

// Only forgets the driver side; it releases nothing. Callers destroy the handle and the texture's
// palette first, or both would leak. useFlags is left alone.
void ClearDriverFields(veBitmap* b)
{
    std::memset(&b->driverInfo, 0, sizeof b->driverInfo);
    b->driverLockLevel = 0;
    b->driverLocked = 0;
    b->driverNewer = 0;
    b->handle = nullptr;
    b->driver = nullptr;
}

// Fills handles in member order and gives up at the first member without one, so the array is
// complete only when the result is 1.
int ChainMembersHaveHandles(veBitmap* const* members, int count, THandle** handles)
{
    for (int i = 0; i < count; ++i) {
        if (!members[i] || !members[i]->handle)
            return 0;
        handles[i] = members[i]->handle;
    }
    return 1;
}

// The bitmap whose texture an upload or read-back moves texels for, or null
// (logged) when it is locked, borrowed or has no texture.
veBitmap* TextureOwner(veBitmap* bitmap)
{
    // Everything after this works on the target, so callers must go on with the returned bitmap
    // and not with the one they passed in.
    veBitmap* b = veBitmap_Target(bitmap);
    if (!b || b->lockCount > 0 || b->memoryOwner) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return nullptr;
    }
    if (!veBitmap_IsAttached(b)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap sin textura");
        return nullptr;
    }
    return b;
}

} // namespace

// ---- offers -----------------------------------------------------------------------

int veBitmap_ListOffers(DriverInterface* driver, FormatOffer* offers, int capacity)
{
    if (!driver || !driver->ListPixelFormats || !offers || capacity <= 0)
        return 0;
    OfferList list{offers, capacity, 0};
    driver->ListPixelFormats(CollectOffer, &list);
    return list.count;
}

// Rates one offer; 0 means its usage does not fit. The weights are bit values, so a large one
// outranks the small ones together: a separate alpha handle first, then strong alpha, then exact
// usage, with the pixel format itself well below. p is the palette offer that paletted formats
// would be used with, and may be null.
uint32_t veBitmap_ScoreOffer(const veOfferRequest* q, const FormatOffer* o, const FormatOffer* p)
{
    uint32_t u = q->useFlags & 0xffff;
    // Alpha storage and palettes are matched on that one bit alone; other usage bits in the
    // request would otherwise rule out offers made just for that purpose.
    if (u & kOffer_AlphaStorage)
        u = kOffer_AlphaStorage;
    else if (u & kOffer_Palette)
        u = kOffer_Palette;
    const uint32_t ol = o->Flags & 0xffff;
    uint32_t score = 0;
    // An offer with more usage bits than asked still fits but loses 64 points per extra bit: one
    // extra gives 64 * 31 = 1984, two give 1920. With at most 16 bits in play a fitting offer gets
    // at least 1024, so 0 is free to mean rejected.
    if (ol == u)
        score += 0x800000;
    else if ((ol & u) == u)
        score += 64u * uint32_t(32 - Bits(ol ^ u));
    else
        return 0;

    const vePixelFormat of = o->PixelFormat;
    if (of == q->wanted) {
        score += 0x10000;
    } else if (of == q->alternative) {
        score += 0x8000;
    } else if (!vePixelFormat_CanCompose(q->wanted) || !vePixelFormat_CanCompose(of)) {
        score += 16;
    } else {
        // Starts at 56 and loses 1 point per differing colour bit and 4 per differing alpha bit.
        // Three colour bits and one alpha bit apart gives 56 - 3 - 4 = 49. The result is clamped
        // at 0 because a negative value would wrap in the unsigned score.
        int d = 56;
        for (int c = 0; c < 3; ++c)
            d -= Bits(MaskAligned(q->wanted, c) ^ MaskAligned(of, c));
        d -= 4 * Bits(MaskAligned(q->wanted, kChannelA) ^ MaskAligned(of, kChannelA));
        score += uint32_t(d > 0 ? d : 0);
    }

    const uint32_t oAlpha = vePixelFormat_IsValid(of) ? vePixelFormats[of].mask[kChannelA] : 0;
    // Alpha is strong with more than two bits, or when the format is paletted, is not a UV format,
    // and the palette offer p has alpha in its entries.
    const bool strong = Bits(oAlpha) > 2 || (vePixelFormat_HasPalette(of) && !vePixelFormat_IsUv(of) && p &&
                                             vePixelFormat_HasAlpha(p->PixelFormat));
    // A colour key counts only when no alpha is wanted. It then favours 1555 ARGB, whose single
    // alpha bit is enough to mark keyed texels.
    const bool key = q->colorKey && !q->wantAlpha;
    if (q->wantAlpha) {
        if (strong)
            score += 0x1000000;
        else if (oAlpha || (o->Flags & kOffer_ColourKeyed))
            score += 0x80000;
    } else if (!strong) {
        score += 1024;
    }
    if ((o->Flags & kOffer_NeedsAlphaHandle) && q->separateAlpha)
        score += 0x2000000;
    if (key) {
        if (of == vePixelFormat_1555ARGB)
            score += 0x800000;
        else if (strong)
            score += 0x40000;
    }
    // Rewards agreement either way: a keyed offer for a keyed request, or an unkeyed offer for an
    // unkeyed one.
    if (((o->Flags & kOffer_ColourKeyed) != 0) == key)
        score += 0x20000;
    return score;
}

// Returns the index of the best offer, or -1 when none fits. On equal scores the earlier offer
// stays, so the driver's listing order breaks ties.
int veBitmap_ChooseOffer(const veOfferRequest* q, const FormatOffer* offers, int count)
{
    const FormatOffer* p = nullptr;
    for (int i = 0; i < count; ++i)
        if (offers[i].Flags & kOffer_Palette) {
            // Takes the first palette offer, then lets any later one with alpha replace it; with
            // several alpha palettes the last one wins.
            if (!p || vePixelFormat_HasAlpha(offers[i].PixelFormat))
                p = &offers[i];
        }
    int best = -1;
    uint32_t bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t s = veBitmap_ScoreOffer(q, &offers[i], p);
        if (s > bestScore) {
            bestScore = s;
            best = i;
        }
    }
    return best;
}

// ---- driver palettes -----------------------------------------------------------------

vePalette* vePalette_CreateDriver(DriverInterface* driver, vePixelFormat format, int count)
{
    if (!driver || !driver->THandleCreate || !driver->THandleGetInfo || count <= 0 || count > kPaletteMaxCount) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    FormatOffer offers[kMaxOffers];
    const int n = veBitmap_ListOffers(driver, offers, kMaxOffers);
    veOfferRequest q{format, format, 0, vePixelFormat_HasAlpha(format), 0, kOffer_Palette};
    const int chosen = veBitmap_ChooseOffer(&q, offers, n);
    THandle* handle = chosen >= 0 ? driver->THandleCreate(count, 1, 1, &offers[chosen]) : nullptr;
    if (!handle) {
        VE_ERROR(M, " [ERROR_ENG] no se pudo crear la paleta en el driver");
        return nullptr;
    }
    THandleInfo info{};
    vePalette* p = static_cast<vePalette*>(veHeap_AllocateClear(sizeof(vePalette)));
    if (!p || !driver->THandleGetInfo(handle, 0, &info) || !vePixelFormat_IsValid(info.PixelFormat)) {
        veHeap_Free(p);
        if (driver->THandleDestroy)
            driver->THandleDestroy(handle);
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    p->references = 1;
    // Format, count and key are taken from what the driver reports about the new handle, as it may
    // differ from what was requested.
    p->format = info.PixelFormat;
    p->count = info.Width;
    p->hasColorKey = info.ColorKeyFlags & 1;
    p->colorKey = uint32_t(info.ColorKey);
    p->keyIndex = -1;
    p->driver = driver;
    p->handle = handle;
    return p;
}

// Returns the texture's palette, creating it and setting it on the texture the first time. The
// reference stays with b->driverInfo.palette, so callers must not destroy the result. The entries
// are not filled here; veBitmap_UpdateDriver copies them from the bitmap's palette.
vePalette* veBitmap_MakeDriverPalette(veBitmap* b, vePixelFormat entryFormat)
{
    if (!veBitmap_IsAttached(b))
        return nullptr;
    if (b->driverInfo.palette)
        return b->driverInfo.palette;
    vePixelFormat f = vePixelFormat_CanCompose(entryFormat) ? entryFormat : vePixelFormat_32BitXRGB;
    // Entries need alpha when the requested format or the bitmap's own palette has it, or when the
    // bitmap has a colour key that the texture lacks, so that transparency can be carried by the
    // entries.
    if (vePixelFormat_HasAlpha(f) || (b->info.palette && vePixelFormat_HasAlpha(b->info.palette->format)) ||
        (b->info.hasColorKey && !b->driverInfo.hasColorKey))
        f = vePixelFormat_32BitARGB;
    vePalette* p = vePalette_CreateDriver(b->driver, f, kPaletteMaxEntries);
    if (!p) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    if (b->info.hasColorKey || b->driverInfo.hasColorKey) {
        if (!p->hasColorKey)
            p->colorKey = 1;
        p->hasColorKey = 1;
        // For paletted texels the key is a palette index. The bitmap's own key goes before the one
        // reported for the texture.
        p->keyIndex = int(b->info.hasColorKey ? b->info.colorKey : b->driverInfo.colorKey);
    }
    if (!b->driver->THandleSetPalette || !b->driver->THandleSetPalette(b->handle, p->handle)) {
        VE_ERROR(M, nullptr);
        vePalette_Destroy(&p);
        return nullptr;
    }
    b->driverInfo.palette = p;
    // A bitmap without a palette gets a zeroed one in the same format and with the same key, so
    // the system-memory side has entries to match the texture's. If this allocation fails, the
    // driver palette is still returned.
    if (!b->info.palette) {
        vePalette* own = vePalette_Create(p->format, kPaletteMaxEntries);
        if (own) {
            own->hasColorKey = p->hasColorKey;
            own->colorKey = p->colorKey;
            own->keyIndex = p->keyIndex;
            std::memset(own->data, 0, size_t(kPaletteMaxEntries) * vePixelFormat_BytesPerPixel(own->format));
        }
        b->info.palette = own;
    }
    return p;
}

// ---- attach and detach ---------------------------------------------------------------

int veBitmap_DescribeDriverLevel(veBitmap* b, int level, veBitmapInfo* out)
{
    if (!veBitmap_IsAttached(b) || !b->driver->THandleGetInfo || !out)
        return 0;
    THandleInfo t{};
    if (!b->driver->THandleGetInfo(b->handle, level, &t) || t.Width < 1 || t.Height < 1 || t.Stride < t.Width ||
        !vePixelFormat_IsValid(t.PixelFormat))
        return 0;
    *out = b->driverInfo;
    out->width = t.Width;
    out->height = t.Height;
    out->stride = t.Stride;
    out->format = t.PixelFormat;
    out->hasColorKey = t.ColorKeyFlags & 1;
    out->colorKey = uint32_t(t.ColorKey);
    // The key reported for a paletted texture is replaced by the key index held in its palette,
    // since its texels are indices.
    if (vePixelFormat_HasPalette(t.PixelFormat) && b->driverInfo.palette && b->driverInfo.palette->hasColorKey) {
        out->hasColorKey = 1;
        out->colorKey = uint32_t(b->driverInfo.palette->keyIndex);
    }
    return 1;
}

// Moves the bitmap to the given driver, or just detaches it when driver is null. With the same
// driver and a live handle it returns 1 at once and ignores useFlags. Otherwise the old texture is
// detached with copy-back first, so that newer texels reach system memory before the new upload
// reads them.
int veBitmap_AttachDriver(veBitmap* b, DriverInterface* driver, uint32_t useFlags)
{
    if (veBitmap_IsBusy(b)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    if (driver && b->driver == driver && b->handle)
        return 1;
    const uint32_t chain = b->useFlags & kChainBits;
    if (veBitmap_IsAttached(b) && !veBitmap_DetachDriver(b, 1)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    // Zero means keep the earlier use flags without their chain bits, or plain 3D when there are
    // none.
    if (useFlags == 0)
        useFlags = (b->useFlags & ~kChainBits) ? (b->useFlags & ~kChainBits) : kOffer_3D;
    if (!driver)
        return 1;
    if (!driver->THandleCreate || !driver->THandleDestroy || !driver->THandleGetInfo || !driver->THandleLock ||
        !driver->THandleUnlock) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    // Takes the larger of the requested level count and the bitmap's own levels, kept within 1 and
    // the maximum. For example, driverLevels 4 and lastLevel 0 give 4 levels, and
    // driverInfo.lastLevel becomes 3.
    int levels = b->driverLevels > b->info.lastLevel + 1 ? b->driverLevels : b->info.lastLevel + 1;
    if (levels > kBitmapMaxDriverLevels)
        levels = kBitmapMaxDriverLevels;
    if (levels < 1)
        levels = 1;

    const vePixelFormat own = b->info.format;
    veOfferRequest q{};
    q.wanted = b->preferredFormat ? b->preferredFormat : own;
    q.alternative = own;
    q.separateAlpha = b->alpha != nullptr;
    // Alpha may come from a separate alpha bitmap, the format itself, the palette's entries or the
    // preferred format; any one of them is enough.
    q.wantAlpha = b->alpha || vePixelFormat_HasAlpha(own) ||
                  (vePixelFormat_HasPalette(own) && b->info.palette && vePixelFormat_HasAlpha(b->info.palette->format)) ||
                  (b->preferredFormat && vePixelFormat_HasAlpha(b->preferredFormat));
    q.colorKey = b->info.hasColorKey;
    q.useFlags = useFlags;

    FormatOffer offers[kMaxOffers];
    const int n = veBitmap_ListOffers(driver, offers, kMaxOffers);
    if (n == 0) {
        VE_ERROR(M, " [ERROR_ENG] el driver no ofrece formatos");
        return 0;
    }
    const int chosen = veBitmap_ChooseOffer(&q, offers, n);
    if (chosen < 0) {
        VE_ERROR(M, " [ERROR_ENG] ningun formato del driver sirve");
        return 0;
    }
    THandle* handle = driver->THandleCreate(b->info.width, b->info.height, levels, &offers[chosen]);
    if (!handle) {
        VE_ERROR(M, " [ERROR_ENG] no se pudo crear la textura");
        VE_ERROR(M, nullptr);
        return 0;
    }
    // Driver and handle must be set before the description below, which works only on an attached
    // bitmap and queries through these fields.
    b->driver = driver;
    b->handle = handle;
    b->useFlags = useFlags;
    veBitmapInfo d{};
    if (!veBitmap_DescribeDriverLevel(b, 0, &d)) {
        VE_ERROR(M, nullptr);
        driver->THandleDestroy(handle);
        ClearDriverFields(b);
        b->useFlags = useFlags | chain;
        return 0;
    }
    // The new texture has no palette yet; the upload makes one if the format needs it.
    d.palette = nullptr;
    d.firstLevel = 0;
    d.lastLevel = levels - 1;
    d.multiTextureCompanion = b->info.multiTextureCompanion;
    d.bumpCompanion = b->info.bumpCompanion;
    b->driverInfo = d;
    // The offer's flags replace the requested ones before the upload, because
    // veBitmap_UpdateDriver reads kOffer_NeedsAlphaHandle from them.
    b->useFlags = offers[chosen].Flags | chain;
    if (!veBitmap_UpdateDriver(b)) {
        VE_ERROR(M, nullptr);
        // A failed first upload undoes the attach: the palette and the alpha bitmap's texture go
        // first, then the handle, and the fields are cleared last because the steps before still
        // use them.
        vePalette_Destroy(&b->driverInfo.palette);
        if (b->alpha && veBitmap_IsAttached(b->alpha))
            veBitmap_DetachDriver(b->alpha, 0);
        driver->THandleDestroy(handle);
        ClearDriverFields(b);
        return 0;
    }
    return 1;
}

// Destroys the texture and clears the driver fields even when the read-back fails; the result 0
// then reports the loss, not that the bitmap is still attached. Only a busy bitmap is refused and
// left as it was.
int veBitmap_DetachDriver(veBitmap* b, int copyBack)
{
    if (veBitmap_IsBusy(b)) {
        VE_ERROR(M, " [ERROR_ENG] bitmap bloqueado");
        return 0;
    }
    // Other holders may still need the texels, so a shared bitmap is copied back even if the
    // caller asked to drop them.
    if (b->references > 1)
        copyBack = 1;
    int ok = 1;
    if (b->handle && b->driver) {
        if (copyBack && b->driverNewer && !veBitmap_ReadBackFromDriver(b)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
        if (b->driver->THandleDestroy)
            b->driver->THandleDestroy(b->handle);
    }
    // A bitmap with no palette of its own gets a copy of the texture's before that one is
    // released; without it, paletted texels would lose their colours.
    if (b->driverInfo.palette) {
        if (!b->info.palette) {
            vePalette* own = vePalette_Create(b->driverInfo.palette->format, kPaletteMaxEntries);
            if (own && vePalette_Copy(b->driverInfo.palette, own))
                b->info.palette = own;
            else
                vePalette_Destroy(&own);
        }
        vePalette_Destroy(&b->driverInfo.palette);
    }
    if (b->alpha && veBitmap_IsAttached(b->alpha) && !veBitmap_DetachDriver(b->alpha, 0)) {
        VE_ERROR(M, nullptr);
        ok = 0;
    }
    ClearDriverFields(b);
    return ok;
}

// ---- uploads and read-backs --------------------------------------------------------------

int veBitmap_UpdateDriver(veBitmap* bitmap)
{
    veBitmap* b = TextureOwner(bitmap);
    if (!b)
        return 0;
    const int lo = b->driverInfo.firstLevel;
    int hi = b->driverInfo.lastLevel;
    bool all = false;
    // One authored level above the first makes the whole range go up. With levels 0 to 3 and only
    // level 2 authored, 0 to 3 are sent; with none authored, only 0 is sent and
    // veBitmap_ShrinkDriverLevels is called for the range at the end.
    for (int l = lo + 1; l <= hi; ++l)
        if (b->levelAuthored[l])
            all = true;
    const int sendLast = all ? hi : lo;

    if (vePixelFormat_HasPalette(b->driverInfo.format) && !b->driverInfo.palette) {
        vePalette* dp = veBitmap_MakeDriverPalette(
            b, b->info.palette ? b->info.palette->format : vePixelFormat_32BitXRGB);
        if (dp && b->info.palette && b->info.palette != dp)
            vePalette_Copy(b->info.palette, dp);
    }

    // A texture format with at most one alpha bit cannot hold the alpha bitmap well, so if the
    // offer takes an alpha handle the alpha goes up as its own texture. The pointer is hidden
    // meanwhile to keep alpha out of the colour copy, and must be restored on each way out.
    const bool separateAlpha = b->alpha && Bits(vePixelFormat_GetAlphaMask(b->driverInfo.format)) <= 1 &&
                               (b->useFlags & kOffer_NeedsAlphaHandle);
    veBitmap* alpha = b->alpha;
    if (separateAlpha)
        b->alpha = nullptr;
    // The upload overwrites the texture with system memory, so the locks
    // below must read system memory, not the texture.
    b->driverNewer = 0;
    veBitmap* recs[kBitmapMaxLevels] = {};
    int ok = 1;
    if (!veBitmap_LockForRead(b, lo, sendLast, recs)) {
        VE_ERROR(M, nullptr);
        b->alpha = alpha;
        return 0;
    }
    for (int l = lo; l <= sendLast; ++l) {
        veBitmap* rec = recs[l - lo];
        veBitmapInfo d{};
        if (!veBitmap_DescribeDriverLevel(b, l, &d)) {
            VE_ERROR(M, nullptr);
            ok = 0;
            continue;
        }
        d.palette = b->driverInfo.palette;
        void* texels = nullptr;
        if (!b->driver->THandleLock(b->handle, l, &texels)) {
            VE_ERROR(M, nullptr);
            ok = 0;
            continue;
        }
        const void* src = veBitmap_GetBits(rec);
        if (!src || !texels) {
            VE_ERROR(M, nullptr);
            ok = 0;
        } else {
            // Copies only the area both sides have, as the driver may have created a level of
            // another size.
            const int w = rec->info.width < d.width ? rec->info.width : d.width;
            const int h = rec->info.height < d.height ? rec->info.height : d.height;
            if (!veBlit_Data(&rec->info, src, rec, &d, texels, b, w, h)) {
                VE_ERROR(M, nullptr);
                ok = 0;
            }
        }
        if (!b->driver->THandleUnlock(b->handle, l)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
        if (d.palette && d.palette != b->driverInfo.palette) {
            // The blit made the texture's palette; the bitmap takes it over.
            vePalette* made = d.palette;
            if (!b->driverInfo.palette && made->handle && b->driver->THandleSetPalette)
                b->driver->THandleSetPalette(b->handle, made->handle);
            if (!b->driverInfo.palette && made->handle && vePalette_AddReference(made))
                b->driverInfo.palette = made;
            else if (!made->handle && !b->info.palette && vePalette_AddReference(made))
                b->info.palette = made;
            // Drops the blit's own reference. A palette adopted above has gained one for the
            // bitmap and lives on; one that was not adopted is released here.
            vePalette_Destroy(&made);
        }
    }
    b->driverLocked = 0;
    b->driverLockLevel = 0;
    b->driverNewer = 0;
    b->alpha = alpha;
    for (int l = lo; l <= sendLast; ++l)
        veBitmap_Unlock(recs[l - lo], 0);
    if (!ok)
        VE_ERROR(M, nullptr);

    // The alpha bitmap is attached to the same driver as alpha storage, which runs this upload for
    // it too, and its handle is then tied to the colour texture unless it already is.
    if (separateAlpha) {
        if (!veBitmap_AttachDriver(alpha, b->driver, (b->useFlags & 0xffff) | kOffer_AlphaStorage)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        } else if (!b->driver->THandleGetAlpha || b->driver->THandleGetAlpha(b->handle) != alpha->handle) {
            if (!b->driver->THandleSetAlpha || !b->driver->THandleSetAlpha(b->handle, alpha->handle)) {
                VE_ERROR(M, nullptr);
                veBitmap_DetachDriver(alpha, 0);
                return 0;
            }
        }
    }
    if (!veGamma_Apply(b, 0)) {
        VE_ERROR(M, nullptr);
        ok = 0;
    }
    if (!all && hi > lo && !veBitmap_ShrinkDriverLevels(b, lo, hi)) {
        VE_ERROR(M, nullptr);
        return 0;
    }
    return ok;
}

// Copies the texture's levels into system memory. Returns 1 without work when the texture holds
// nothing newer.
int veBitmap_ReadBackFromDriver(veBitmap* bitmap)
{
    veBitmap* b = TextureOwner(bitmap);
    if (!b)
        return 0;
    if (!b->driverNewer)
        return 1;
    int ok = 1;
    // Paired with the calls that pass 0 on both ways out below; a new return in between must make
    // that call as well.
    veGamma_Apply(b, 1);
    if (b->driverInfo.palette) {
        if (!b->info.palette)
            b->info.palette = vePalette_Create(b->driverInfo.palette->format, kPaletteMaxEntries);
        if (!b->info.palette || !vePalette_Copy(b->driverInfo.palette, b->info.palette)) {
            VE_ERROR(M, nullptr);
            ok = 0;
        }
    }
    const int lo = b->driverInfo.firstLevel, hi = b->driverInfo.lastLevel;
    veBitmap* recs[kBitmapMaxLevels] = {};
    // driverNewer is still set here so that the locks read the texture. It is cleared only after
    // they are released, and stays set if locking fails.
    if (!veBitmap_LockForRead(b, lo, hi, recs)) {
        VE_ERROR(M, nullptr);
        veGamma_Apply(b, 0);
        return 0;
    }
    for (int l = lo; l <= hi; ++l) {
        veBitmap* rec = recs[l - lo];
        // Levels that were not authored are left out, so system memory gets no storage for them.
        if (!b->levelAuthored[l])
            continue;
        const void* src = veBitmap_GetBits(rec);
        if (!src || !veBitmap_AllocateLevel(b, l)) {
            ok = 0;
            continue;
        }
        // A copy of the bitmap's description is cut down to this one level, so the blit can change
        // it, its palette included, without touching b->info.
        veBitmapInfo s = b->info;
        veBitmap_LevelSize(&b->info, l, &s.width, &s.height, &s.stride);
        s.firstLevel = s.lastLevel = l;
        const int w = rec->info.width < s.width ? rec->info.width : s.width;
        const int h = rec->info.height < s.height ? rec->info.height : s.height;
        vePalette* before = s.palette;
        if (!veBlit_Data(&rec->info, src, rec, &s, b->levels[l], nullptr, w, h))
            ok = 0;
        if (s.palette != before) {
            vePalette* made = s.palette;
            if (!b->info.palette && vePalette_AddReference(made))
                b->info.palette = made;
            vePalette_Destroy(&made);
        }
    }
    for (int l = lo; l <= hi; ++l)
        veBitmap_Unlock(recs[l - lo], 0);
    b->driverNewer = 0;
    if (!ok)
        VE_ERROR(M, nullptr);
    veGamma_Apply(b, 0);
    return ok;
}

// ---- use flags and preferences ---------------------------------------------------------------

int veBitmap_NormalizeUseFlags(uint32_t* useFlags)
{
    if (!useFlags)
        return 0;
    uint32_t w = *useFlags;
    if (w & kOffer_WorldTexture)
        w |= kOffer_3D;
    w &= ~kOffer_ColourKeyed;
    if ((w & kOffer_WorldTexture) && (w & (kOffer_Lightmap | kOffer_Palette)))
        return 0;
    if (!(w & 0xffff))
        return 0;
    *useFlags = w;
    return 1;
}

void veBitmap_SetDriverPreferences(const int words[4])
{
    for (int i = 0; i < 4; ++i)
        g_preferences[i] = words ? words[i] : 0;
}

// Null formats or a negative count forget the list, so the next bump-map request asks the driver
// again. Longer lists are cut to kMaxOffers.
void veBitmap_SetDriverFormats(const int* formats, int count)
{
    if (!formats || count < 0) {
        g_formatCount = -1;
        return;
    }
    g_formatCount = count < kMaxOffers ? count : kMaxOffers;
    for (int i = 0; i < g_formatCount; ++i)
        g_formats[i] = formats[i];
}

void veBitmap_GetDriverPreferences(int words[4])
{
    for (int i = 0; i < 4; ++i)
        words[i] = g_preferences[i];
}

// A list that was never made gives 0, just like an empty one, because the loop does not run for a
// count of -1.
int veBitmap_GetDriverFormats(int* formats, int capacity)
{
    int n = 0;
    for (int i = 0; i < g_formatCount && n < capacity; ++i)
        formats[n++] = g_formats[i];
    return n;
}

// ---- chains ---------------------------------------------------------------------------

int veBitmap_SetMultiTexture(veBitmap* first, veBitmap* second, veBitmap* third)
{
    if (!first || !second || (first->useFlags & kBitmapUse_MultiTextureHead) || first->chainNext ||
        first->chainPrevious || second->chainNext || second->chainPrevious || !(g_preferences[0] & kPref0_TextureChains) ||
        first == second || third == first || third == second)
        return 0;
    first->chainNext = second;
    second->chainNext = third;
    veBitmap_AddReference(first);
    veBitmap_AddReference(second);
    if (third)
        veBitmap_AddReference(third);
    first->useFlags |= kBitmapUse_MultiTextureHead;
    second->info.multiTextureCompanion = 1;
    return 1;
}

int veBitmap_ClearMultiTexture(veBitmap* first)
{
    // The chain itself accounts for one reference to the head. With three or more the chain is
    // taken to be in use elsewhere and is left intact.
    if (!first || !(first->useFlags & kBitmapUse_MultiTextureHead) || !first->chainNext || first->references >= 3)
        return 0;
    // The links are read into locals and cleared before any reference is dropped, since a member
    // may be gone after its Destroy call.
    veBitmap* second = first->chainNext;
    veBitmap* third = second->chainNext;
    first->chainNext = nullptr;
    second->chainNext = nullptr;
    first->useFlags &= ~kBitmapUse_MultiTextureHead;
    second->info.multiTextureCompanion = 0;
    veBitmap_Destroy(&third);
    veBitmap_Destroy(&second);
    veBitmap_Destroy(&first);
    return 1;
}

namespace {

// Turns a height map into slopes: du is the right neighbour minus the texel, dv the one below
// minus the texel. Only the area common to both bitmaps is written.
void FillUv(vePixelFormat format, veBitmap* source, veBitmap* uv)
{
    veBitmap* src = nullptr;
    veBitmap* dst = nullptr;
    if (!veBitmap_LockForReadFormat(source, 0, 0, source->info.format, 0, 0, &src)) {
        VE_ERROR(M, nullptr);
        return;
    }
    if (!veBitmap_LockForWrite(uv, 0, 0, &dst)) {
        VE_ERROR(M, nullptr);
        veBitmap_Unlock(src, 0);
        return;
    }
    const uint8_t* sp = static_cast<const uint8_t*>(veBitmap_GetBits(src));
    uint8_t* dp = static_cast<uint8_t*>(veBitmap_GetBits(dst));
    const uint32_t sbpp = vePixelFormat_BytesPerPixel(src->info.format);
    if (!sp || !dp || sbpp == 0) {
        VE_ERROR(M, nullptr);
    } else {
        const int w = src->info.width < dst->info.width ? src->info.width : dst->info.width;
        const int h = src->info.height < dst->info.height ? src->info.height : dst->info.height;
        const size_t srow = size_t(src->info.stride) * sbpp;
        const uint32_t dbpp = vePixelFormat_BytesPerPixel(format);
        // The first byte of a source texel serves as its height, whatever the format. Strides are
        // in texels, hence the factor of bytes per pixel.
        auto height = [&](int x, int y) { return int(sp[size_t(y) * srow + size_t(x) * sbpp]); };
        for (int y = 0; y < h; ++y) {
            uint8_t* out = dp + size_t(y) * size_t(dst->info.stride) * dbpp;
            for (int x = 0; x < w; ++x) {
                const int c = height(x, y);
                // The last column and the bottom row compare with themselves.
                const int right = x + 1 < w ? height(x + 1, y) : c;
                const int below = y + 1 < h ? height(x, y + 1) : c;
                const uint8_t du = uint8_t(right - c), dv = uint8_t(below - c);
                // Heights up to 120 get full luminance and higher ones 63; formats without
                // luminance ignore it.
                const int l = c <= 120 ? 255 : 63;
                uint32_t value;
                // With heights 100 here, 110 right and 95 below, du is 10 and dv is -5, stored as
                // 0xFB. 16BitUV gives 0xFB0A. 16BitUVL keeps the top five bits of each slope, 1
                // and 31, and 255 / 4 = 63 as luminance: 1 + (31 << 5) + (63 << 10) = 0xFFE1.
                if (format == vePixelFormat_16BitUV)
                    value = du | (uint32_t(dv) << 8);
                else if (format == vePixelFormat_16BitUVL)
                    value = (uint32_t(int8_t(du) >> 3) & 31u) | ((uint32_t(int8_t(dv) >> 3) & 31u) << 5) |
                            (uint32_t(l / 4) << 10);
                else
                    value = du | (uint32_t(dv) << 8) | (uint32_t(l) << 16);
                // The loop never steps out itself; it passes its address so that the call can move
                // it to the next texel.
                vePixelFormat_PutValue(format, &out, value);
            }
        }
    }
    veBitmap_Unlock(dst, 1);
    veBitmap_Unlock(src, 0);
}

// Lists the driver's formats on first need and keeps them for later calls, whichever driver those
// name. With no driver and no list yet, the answer is false and the list stays unmade.
bool DriverOffersFormat(DriverInterface* driver, vePixelFormat format)
{
    if (g_formatCount < 0 && driver) {
        FormatOffer offers[kMaxOffers];
        const int n = veBitmap_ListOffers(driver, offers, kMaxOffers);
        g_formatCount = n;
        for (int i = 0; i < n; ++i)
            g_formats[i] = offers[i].PixelFormat;
    }
    for (int i = 0; i < g_formatCount; ++i)
        if (g_formats[i] == format)
            return true;
    return false;
}

} // namespace

// Makes a UV bitmap of the base's size from the height map and links base, source, uv and the
// optional third in both directions. Each member gains a reference. An unattached base is refused
// unless a format list already exists.
veBitmap* veBitmap_SetBumpMap(vePixelFormat format, veBitmap* base, veBitmap* source, veBitmap* third)
{
    if (!vePixelFormat_IsUv(format) || !base || !source || base == source ||
        (base->useFlags & kBitmapUse_BumpMapHead) || base->chainNext || base->chainPrevious || source->chainNext || source->chainPrevious ||
        !DriverOffersFormat(base->driver, format))
        return nullptr;
    veBitmap* uv = veBitmap_Create(1, base->info.width, base->info.height, format);
    if (!uv)
        return nullptr;
    FillUv(format, source, uv);
    base->chainNext = source;
    source->chainPrevious = base;
    source->chainNext = uv;
    uv->chainPrevious = source;
    uv->chainNext = third;
    if (third)
        third->chainPrevious = uv;
    veBitmap_AddReference(base);
    veBitmap_AddReference(source);
    veBitmap_AddReference(uv);
    if (third)
        veBitmap_AddReference(third);
    base->useFlags |= kBitmapUse_BumpMapHead;
    source->info.bumpCompanion = 1;
    return uv;
}

// Takes the chain apart, drops its references and returns the UV bitmap.
veBitmap* veBitmap_ClearBumpMap(veBitmap* base)
{
    if (!base || !(base->useFlags & kBitmapUse_BumpMapHead) || !base->chainNext || !base->chainNext->chainNext ||
        base->references >= 3)
        return nullptr;
    veBitmap* source = base->chainNext;
    veBitmap* uv = source->chainNext;
    veBitmap* third = uv->chainNext;
    base->chainNext = nullptr;
    source->chainPrevious = source->chainNext = nullptr;
    uv->chainPrevious = uv->chainNext = nullptr;
    if (third)
        third->chainPrevious = nullptr;
    base->useFlags &= ~kBitmapUse_BumpMapHead;
    source->info.bumpCompanion = 0;
    // Saved first because Destroy is given the address of uv and may change that variable.
    veBitmap* result = uv;
    veBitmap_Destroy(&third);
    veBitmap_Destroy(&uv);
    veBitmap_Destroy(&source);
    veBitmap_Destroy(&base);
    return result;
}

namespace {

// Passes the handles of a chain to the driver's link or unlink function. Each member passed must
// have a texture, and a driver without the function gives 0.
int LinkChain(veBitmap* b, uint32_t headBit, bool link)
{
    if (!b || !(b->useFlags & headBit) || !veBitmap_IsAttached(b) || !b->chainNext)
        return 0;
    veBitmap* members[3] = {b, nullptr, nullptr};
    if (headBit == kBitmapUse_MultiTextureHead) {
        members[1] = b->chainNext;
        members[2] = b->chainNext->chainNext;
    } else {
        if (!b->chainNext->chainNext)
            return 0;
        // The height map in second place only served to make the UV bitmap, so the driver gets
        // base, uv and third.
        members[1] = b->chainNext->chainNext;
        members[2] = members[1]->chainNext;
    }
    const int count = members[2] ? 3 : 2;
    THandle* handles[3] = {};
    if (!ChainMembersHaveHandles(members, count, handles))
        return 0;
    DriverLinkMultiTextureFn fn = link ? b->driver->LinkMultiTexture : b->driver->UnlinkMultiTexture;
    return fn ? fn(handles, count) : 0;
}

} // namespace

int veBitmap_DriverLinkMultiTexture(veBitmap* b) { return LinkChain(b, kBitmapUse_MultiTextureHead, true); }
int veBitmap_DriverUnlinkMultiTexture(veBitmap* b) { return LinkChain(b, kBitmapUse_MultiTextureHead, false); }
int veBitmap_DriverLinkBumpMap(veBitmap* b) { return LinkChain(b, kBitmapUse_BumpMapHead, true); }
int veBitmap_DriverUnlinkBumpMap(veBitmap* b) { return LinkChain(b, kBitmapUse_BumpMapHead, false); }

namespace {
// Case-sensitive test of the first three characters. A shorter name is fine: its terminator
// differs from the expected letter, and the && stops before reading past it.
int NameStarts(const char* name, const char* three)
{
    return name && name[0] == three[0] && name[1] == three[1] && name[2] == three[2];
}
} // namespace

int veBitmap_NameStartsBM0(const char* name) { return NameStarts(name, "BM0"); }
int veBitmap_NameStartsBN0(const char* name) { return NameStarts(name, "BN0"); }
int veBitmap_NameStartsSM0(const char* name) { return NameStarts(name, "SM0"); }
