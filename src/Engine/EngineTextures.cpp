// Driver textures: the choice of a driver offer for each texture use, the
// lightmap handles of worlds, the engine's bitmap list, and the rebuild of
// every driver texture at a frame start when something changed.
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include "Base/Error.h"
#include "Bitmap/Bitmap.h"
#include "Bitmap/PixelFormat.h"

#include <cstring>

namespace {

// Matches the driver's offers to the engine's texture uses, and makes, drops and remakes the
// handles that depend on them. veEngine_ChoosePixelFormats stores one offer per use in the engine,
// and veEngine_NewTextureHandle reads that store, so the choice has to come first. Registering a
// bitmap or dropping its last reference marks the engine's list dirty. veEngine_RebindIfDirty acts
// on that mark and on the worlds' own flags: it unbinds the list and the active worlds, resets the
// driver's textures and binds everything again.
constexpr const char* kSource = kEngineSource;
// A world's list that cannot be bound or unbound is reported under the
// world's own source name, as the world would report it; the engine sees no
// world header.
constexpr const char* kWorldSource = "World\\World";

struct UseRequest {
    uint32_t usage;
    int alphaNeeded;
};
// The position in this table is the use number: formats and formatChosen are filled by the same
// index and later read with the veTexUse_ values, so the order here must match theirs. The 3D
// usage stands twice, first without and then with the wish for alpha.
const UseRequest kUses[kEngineFormatUses] = {
    {kOffer_WorldTexture, 0}, {kOffer_Lightmap, 0}, {kOffer_3D, 0}, {kOffer_3D, 1},
    {kOffer_2D, 0},           {kOffer_Palette, 0},  {kOffer_AlphaStorage, 0},
};

bool OfferHasAlpha(const FormatOffer& offer)
{
    // The flag settles the matter before the pixel format is looked at: the alpha then lives in a
    // companion handle, so the format itself may have no alpha mask.
    if (offer.Flags & kOffer_NeedsAlphaHandle)
        return true;
    return vePixelFormat_IsValid(offer.PixelFormat) && vePixelFormat_GetAlphaMask(offer.PixelFormat) != 0;
}

veBitmapList* WorldList(const veEngine* engine, veWorld* world)
{
    // The result may be null; the bind and unbind loops then skip the list and still handle the
    // world's lightmaps.
    return engine->modules.world.GetBitmapList(world);
}

bool WorldDirty(const veEngine* engine, veWorld* world)
{
    // A world that gives no flag counts as unchanged.
    const int* flag = engine->modules.world.BitmapsDirty(world);
    return flag && *flag;
}

// Lightmaps are walked with the world renderer's state pointed at the world,
// so that a lightmap builder run on the way sees the right world.
void PointRenderState(veEngine* engine, veWorld* world)
{
    if (engine->modules.world.SetRenderState)
        engine->modules.world.SetRenderState(world, engine);
}

DriverLightmapDesc* LightmapOf(veSurface* surface)
{
    // A veSurface begins with the driver's lightmap description.
    return reinterpret_cast<DriverLightmapDesc*>(surface);
}

} // namespace

// ---- Format choice ----

const FormatOffer* veEngine_PickFormat(const FormatOffer* offers, int count, int alphaNeeded, uint32_t usage)
{
    if (!offers || count <= 0)
        return nullptr;
    // Passes 0 and 1 insist on alpha when it is needed, 2 and 3 give it up; even passes want the
    // flags equal to usage, odd ones accept a shared bit. So alpha outranks an exact match: with
    // alphaNeeded 1, an offer for 3D and 2D with alpha wins in pass 1 over a pure 3D offer without
    // it, which pass 0 refused. With alphaNeeded 0 the pure 3D offer wins in pass 0.
    for (int pass = 0; pass < 4; ++pass) {
        const bool exact = (pass % 2) == 0;
        const bool alphaCondition = pass < 2 && alphaNeeded;
        for (int i = 0; i < count; ++i) {
            const FormatOffer& o = offers[i];
            const bool usageMatches = exact ? o.Flags == usage : (o.Flags & usage) != 0;
            if (!usageMatches)
                continue;
            if (alphaCondition && !OfferHasAlpha(o))
                continue;
            // Within a pass the driver's order decides. The result points into the caller's array
            // and lives no longer than that.
            return &o;
        }
    }
    return nullptr;
}

int veEngine_ChoosePixelFormats(veEngine* engine)
{
    if (!veEngine_DriverBound(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    FormatOffer offers[kEngineMaxOffers] = {};
    const int offerCount = veBitmap_ListOffers(engine->driver, offers, kEngineMaxOffers);

    // Cleared first, so that a driver without Preferences does not inherit the values of the one
    // before it.
    std::memset(&engine->preferences, 0, sizeof(engine->preferences));
    if (engine->driver->Preferences)
        engine->preferences = *engine->driver->Preferences;
    veBitmap_SetDriverPreferences(engine->preferences.Words);
    engine->offeredFormatCount = offerCount;
    for (int i = 0; i < offerCount; ++i)
        engine->offeredFormats[i] = offers[i].PixelFormat;

    // A use that no offer fits is no failure here: it is marked as not chosen, and
    // veEngine_NewTextureHandle later returns null for it. The pick is copied because offers is a
    // local array.
    for (int use = 0; use < kEngineFormatUses; ++use) {
        const FormatOffer* pick =
            veEngine_PickFormat(offers, offerCount, kUses[use].alphaNeeded, kUses[use].usage);
        engine->formatChosen[use] = pick != nullptr;
        engine->formats[use] = pick ? *pick : FormatOffer{0, 0};
    }
    return 1;
}

// Makes a handle in the format chosen for the use, then calls itself for the palette and alpha
// companions the format asks for. The result is null unless every needed companion was made and
// attached.
THandle* veEngine_NewTextureHandle(veEngine* engine, int width, int height, int mipCount, int use)
{
    if (!veEngine_DriverBound(engine) || use < 0 || use >= kEngineFormatUses || width < 1 || height < 1 || mipCount < 1)
        return nullptr;
    if (!engine->formatChosen[use])
        return nullptr;
    DriverInterface* d = engine->driver;
    const FormatOffer& offer = engine->formats[use];
    THandle* handle = d->THandleCreate(width, height, mipCount, &offer);
    if (!handle)
        return nullptr;
    if (vePixelFormat_IsValid(offer.PixelFormat) && vePixelFormat_HasPalette(offer.PixelFormat)) {
        // A palette is a texture of 256 by 1 with one mip level. The palette use gets none of its
        // own, so a paletted format chosen for it fails here instead of recursing.
        THandle* palette = use != veTexUse_Palette ? veEngine_NewTextureHandle(engine, 256, 1, 1, veTexUse_Palette)
                                                   : nullptr;
        if (!palette || !d->THandleSetPalette || !d->THandleSetPalette(handle, palette)) {
            if (palette)
                d->THandleDestroy(palette);
            d->THandleDestroy(handle);
            return nullptr;
        }
    }
    if (offer.Flags & kOffer_NeedsAlphaHandle) {
        // An alpha-storage offer that itself asks for an alpha companion
        // would recurse without end; such an offer cannot be used.
        THandle* alpha = use != veTexUse_AlphaHandle
                             ? veEngine_NewTextureHandle(engine, width, height, mipCount, veTexUse_AlphaHandle)
                             : nullptr;
        if (!alpha || !d->THandleSetAlpha || !d->THandleSetAlpha(handle, alpha)) {
            if (alpha)
                d->THandleDestroy(alpha);
            d->THandleDestroy(handle);
            return nullptr;
        }
    }
    return handle;
}

// ---- Lightmaps ----

int veEngine_BindLightmaps(veWorld* world, veEngine* engine)
{
    if (!world || !veEngine_DriverBound(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    PointRenderState(engine, world);
    const DriverPrepareLightmapFn build = engine->modules.light.BuildLightmap;
    int cursor = 0;
    while (veSurface* surface = engine->modules.world.NextLightmapSurface(world, &cursor)) {
        DriverLightmapDesc* desc = LightmapOf(surface);
        // Surfaces that already have a handle are passed over, so a repeated call only fills the
        // gaps.
        if (desc->LightmapHandle)
            continue;
        int changed = 0;
        if (build)
            build(surface, &changed);
        // The size is read after the builder has run, so a size it sets on the surface is the one
        // used.
        desc->LightmapHandle =
            veEngine_NewTextureHandle(engine, desc->LightmapWidth, desc->LightmapHeight, 1, veTexUse_Lightmap);
        if (!desc->LightmapHandle) {
            VE_ERROR(kSource, nullptr);
            VE_ERROR(kSource, " [ERROR_ENG] No se ha podido crear la textura de un mapa de luz");
            // Handles made earlier in the walk stay on their surfaces; veEngine_UnbindLightmaps
            // releases them, or a further call goes on from there.
            return 0;
        }
    }
    return 1;
}

int veEngine_UnbindLightmaps(veWorld* world, veEngine* engine)
{
    // Only the engine is required, not a bound driver, because stale handles must be cleared in
    // that case too.
    if (!world || !engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    PointRenderState(engine, world);
    int result = 1;
    int cursor = 0;
    while (veSurface* surface = engine->modules.world.NextLightmapSurface(world, &cursor)) {
        DriverLightmapDesc* desc = LightmapOf(surface);
        if (!desc->LightmapHandle)
            continue;
        // Without a driver the handle died with it; only forget it.
        if (veEngine_DriverBound(engine) && !engine->driver->THandleDestroy(desc->LightmapHandle))
            result = 0;
        // Cleared even when the driver refused the destroy: the walk goes on, the result turns 0,
        // and the next bind makes a new handle instead of skipping the surface.
        desc->LightmapHandle = nullptr;
    }
    return result;
}

// ---- The engine's bitmap list ----

int veEngine_RegisterBitmap(veBitmap* bitmap, veEngine* engine)
{
    if (!engine || !engine->bitmapList) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!bitmap) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    uint32_t use = kOffer_2D;
    const uint32_t chainBits = bitmap->useFlags & (kBitmapUse_MultiTextureHead | kBitmapUse_BumpMapHead);
    // Normalizing starts from plain 2D use and would lose the two chain-head bits, so they are
    // saved above and put back. If it fails, all the flags become 0, yet the bitmap is still put
    // in the list.
    bitmap->useFlags = veBitmap_NormalizeUseFlags(&use) ? (use | chainBits) : 0;
    if (veBitmapList_Put(bitmap, engine->bitmapList))
        engine->bitmapsDirty = 1;
    return 1;
}

int veEngine_UnregisterBitmap(veEngine* engine, veBitmap* bitmap)
{
    if (!engine || !engine->bitmapList || !bitmap) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // Counted before the drop, since the bitmap may not be touched after it. With 2 references
    // held, one goes and nothing is marked dirty; with 1 held, the list changes and the result of
    // the drop matters.
    const int held = veBitmapList_Count(engine->bitmapList, bitmap);
    if (held <= 0) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // The last reference of the list detaches the bitmap from the driver
    // inside the drop; the bitmap may be gone afterwards.
    const int dropped = veBitmapList_Drop(engine->bitmapList, bitmap);
    if (held == 1) {
        engine->bitmapsDirty = 1;
        if (!dropped) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    return 1;
}

// ---- Detaching and attaching everything ----

int veEngine_UnbindWorlds(veEngine* engine)
{
    if (!engine)
        return 0;
    int result = 1;
    // A failure does not stop the loop: the remaining worlds are still unbound and only the result
    // tells of it. veEngine_BindWorlds, in contrast, stops at the first failure.
    for (int i = 0; i < engine->activeWorldCount; ++i) {
        veWorld* world = engine->activeWorlds[i];
        veBitmapList* list = WorldList(engine, world);
        if (list && !veBitmapList_UnbindAll(list)) {
            VE_ERROR(kWorldSource, nullptr);
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
        if (!veEngine_UnbindLightmaps(world, engine)) {
            VE_ERROR(kSource, nullptr);
            result = 0;
        }
    }
    return result;
}

int veEngine_UnbindAll(veEngine* engine)
{
    if (!engine)
        return 0;
    // The engine's own list goes first; if it fails, the worlds are left bound.
    if (engine->bitmapList && !veBitmapList_UnbindAll(engine->bitmapList)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!veEngine_UnbindWorlds(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int veEngine_BindWorlds(veEngine* engine)
{
    if (!veEngine_DriverBound(engine))
        return 0;
    for (int i = 0; i < engine->activeWorldCount; ++i) {
        veWorld* world = engine->activeWorlds[i];
        veBitmapList* list = WorldList(engine, world);
        if (list && !veBitmapList_BindAll(engine->driver, list, engine->gammaApplied)) {
            VE_ERROR(kWorldSource, nullptr);
            VE_ERROR(kSource, nullptr);
            return 0;
        }
        if (!veEngine_BindLightmaps(world, engine)) {
            VE_ERROR(kSource, nullptr);
            return 0;
        }
    }
    return 1;
}

int veEngine_BindAll(veEngine* engine)
{
    // Without a driver there is nothing to bind, which counts as success here, while
    // veEngine_BindWorlds answers 0 in the same state.
    if (!veEngine_DriverBound(engine))
        return 1;
    if (engine->bitmapList && !veBitmapList_BindAll(engine->driver, engine->bitmapList, engine->gammaApplied)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!veEngine_BindWorlds(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int veEngine_RebindIfDirty(veEngine* engine)
{
    if (!veEngine_DriverBound(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    bool dirty = engine->bitmapsDirty != 0;
    // The walk ends at the first dirty flag, since a single one causes the full rebuild.
    for (int i = 0; i < engine->activeWorldCount && !dirty; ++i)
        dirty = WorldDirty(engine, engine->activeWorlds[i]);
    if (!dirty)
        return 1;
    // Unbinding has to precede the reset, because the lightmap handles are destroyed one by one
    // through the driver that made them.
    if (!veEngine_UnbindAll(engine)) {
        VE_ERROR(kSource, nullptr);
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!engine->driver->ResetTextures()) {
        VE_ERROR(kSource, nullptr);
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veEngine_ApplyFog(engine);
    if (!veEngine_BindAll(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // The flags are cleared only after everything is bound. An early return above leaves them set,
    // so the next call tries the whole rebuild again.
    veEngine_SetWorldsDirty(engine, 0);
    engine->bitmapsDirty = 0;
    return 1;
}
