// World bitmaps: the level's textures as engine bitmaps, and the world's
// bitmap list that holds them (and the game's own bitmaps) for the driver.
#include "World/World.h"
#include "World/WorldRecord.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include <cstring>

namespace {

// Failures while building the level's bitmaps are logged under the first name, failures of calls
// on a whole world under the second.
const char* const kListModule = kWBitmapSource;
const char* const kModule = kWorldSource;

constexpr uint32_t kUsePlain2D = kOffer_3D;                             // flag bit 0 set
constexpr uint32_t kUseWorldTexture = kOffer_WorldTexture | kOffer_3D;  // 0x40002
// Normalized carries these two bits over from a bitmap's old flags, because neither is named in
// the use values above and a chain head would otherwise lose its mark.
constexpr uint32_t kChainBits = kBitmapUse_MultiTextureHead | kBitmapUse_BumpMapHead;
constexpr uint32_t kTranslucentKey = 0xFF00FE;
constexpr uint8_t kPixelsRgbKeyed = 9;  // the layout code whose bitmaps take a colour key
constexpr int kMipLevels = 4;
constexpr int kMaxOffersExamined = 100;

// Normalizing edits its argument in place, so it works on a copy. Of keep only the chain bits
// survive, the rest is replaced by use. A refused combination gives 0, which drops the chain bits
// as well.
uint32_t Normalized(uint32_t use, uint32_t keep)
{
    uint32_t flags = use;
    return veBitmap_NormalizeUseFlags(&flags) ? (flags | (keep & kChainBits)) : 0;
}

// The translucent flag sits on the texture info, not on the texture, so the faces are searched for
// one that uses this texture with the flag set. A single such face is enough, and a texture no
// face uses counts as opaque.
bool Translucent(const veBspData* b, int32_t texture)
{
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veVbspTexInfo& ti = b->texInfos[b->faces[f].texInfo];
        if ((ti.flags & veTexInfo_Translucent) && ti.texture == texture)
            return true;
    }
    return false;
}

// Copies tightly packed texels into the bitmap row by row. The stride counts pixels and may exceed
// the width: 64 pixels of 3 bytes with a stride of 80 are read 192 bytes apart and written 240
// bytes apart.
int FillTexels(veBitmap* bitmap, const uint8_t* texels, int width, int height, int texelBytes)
{
    veBitmap* record = nullptr;
    if (!veBitmap_LockForWrite(bitmap, 0, 0, &record)) {
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(record));
    // A stride below the width would make each row overwrite the start of the next and the last
    // one run past the end. The lock is given back with 0 here and with 1 after a complete copy.
    if (!bits || record->info.stride < width) {
        veBitmap_Unlock(record, 0);
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(texelBytes);
    const size_t pitch = static_cast<size_t>(record->info.stride) * static_cast<size_t>(texelBytes);
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + pitch * static_cast<size_t>(y), texels + row * static_cast<size_t>(y), row);
    if (!veBitmap_Unlock(record, 1)) {
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    return 1;
}

// Builds a 32-bit palette from the level's RGB triples and hangs it on the bitmap. The local
// palette handle is given up on every path, so the caller has nothing to release.
int AttachPalette(veBitmap* bitmap, const veVbspPalette& source)
{
    vePalette* palette = vePalette_Create(vePixelFormat_32BitXRGB, kPaletteMaxEntries);
    if (!palette) {
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    uint8_t* entries = nullptr;
    vePixelFormat format = 0;
    int count = 0;
    if (!vePalette_Lock(palette, &entries, &format, &count) || count < kPaletteMaxEntries) {
        vePalette_Destroy(&palette);
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    for (int i = 0; i < kPaletteMaxEntries; ++i) {
        // The top byte is set to 0xFF and red, green and blue follow downwards: the triple 1, 2, 3
        // becomes 0xFF010203. The entries are a byte pointer, so the value is copied with memcpy
        // instead of being stored through a cast.
        const uint32_t v = 0xFF000000u | uint32_t{source.rgb[i][0]} << 16 | uint32_t{source.rgb[i][1]} << 8 | source.rgb[i][2];
        std::memcpy(entries + 4 * i, &v, 4);
    }
    if (!vePalette_Unlock(palette)) {
        vePalette_Destroy(&palette);
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    const int attached = veBitmap_SetPalette(bitmap, palette);
    vePalette_Destroy(&palette);
    if (!attached) {
        VE_ERROR(kListModule, nullptr);
        return 0;
    }
    return 1;
}

// Turns one level texture into a bitmap the caller owns, or null with nothing left allocated. The
// byte at pixelOffset is the layout code and the texels start one byte later, which is why it is
// read before the format can be chosen.
veBitmap* MakeBitmap(const veBspData* b, int32_t index)
{
    const veVbspTexture& t = b->textures[index];
    const uint8_t layout = b->texturePixels[t.pixelOffset];
    const bool argb = layout == kTexturePixelsArgb;
    const vePixelFormat format = argb ? vePixelFormat_32BitARGB : vePixelFormat_24BitRGB;
    // Bit 0 of the texture's flags selects a bitmap with one mip level and the plain 2D use; the
    // others get kMipLevels levels and the world texture use.
    const bool plain = t.flags & 1;
    veBitmap* bitmap = veBitmap_Create(plain ? 1 : kMipLevels, t.width, t.height, format);
    if (!bitmap) {
        VE_ERROR(kListModule, nullptr);
        return nullptr;
    }
    bitmap->useFlags = Normalized(plain ? kUsePlain2D : kUseWorldTexture, 0);
    const uint8_t* texels = b->texturePixels + t.pixelOffset + 1;
    int ok = FillTexels(bitmap, texels, t.width, t.height, argb ? 4 : 3) && AttachPalette(bitmap, b->palettes[t.palette]);
    // The key is set explicitly for this layout even when no translucent face uses the texture,
    // with the switch at 0, so the state does not depend on the bitmap's default.
    if (ok && layout == kPixelsRgbKeyed) {
        const bool keyed = Translucent(b, index);
        if (!veBitmap_SetColorKey(bitmap, keyed ? 1 : 0, kTranslucentKey, 0)) {
            VE_ERROR(kListModule, nullptr);
            ok = 0;
        }
    }
    if (!ok) {
        veBitmap_Destroy(&bitmap);
        return nullptr;
    }
    return bitmap;
}

// Swaps the three-character prefix for another and looks the result up: "BN0brick" with "BDB"
// finds "BDBbrick". The name must have at least three characters, which the callers prove by
// comparing its prefix first. Null when the level has no such texture.
veBitmap* FindCompanion(const veWBitmapList* list, const char* prefix, const char* name)
{
    char wanted[kWBitmapNameSize];
    veStr_Copy(wanted, sizeof(wanted), prefix);
    veStr_Append(wanted, sizeof(wanted), name + 3);
    return veWBitmap_FindNamed(list, wanted);
}

} // namespace

veWBitmapList* veWBitmap_LoadList(veBspData* b)
{
    if (!b) {
        VE_ERROR(kListModule, nullptr);
        return nullptr;
    }
    veWBitmapList* list = static_cast<veWBitmapList*>(veHeap_AllocateClear(sizeof(veWBitmapList)));
    if (!list) {
        VE_ERROR(kListModule, nullptr);
        return nullptr;
    }
    // A level without textures is no failure: it gets a list with count 0 and no records, since
    // null is reserved for errors.
    if (b->textureCount <= 0)
        return list;
    list->records = static_cast<veWBitmapRecord*>(
        veHeap_AllocateClear(sizeof(veWBitmapRecord) * static_cast<size_t>(b->textureCount)));
    if (!list->records) {
        veHeap_Free(list);
        VE_ERROR(kListModule, nullptr);
        return nullptr;
    }
    // The count is set before any bitmap exists so that veWBitmap_FreeList can clean up after a
    // failure halfway. The records start zeroed, and it skips those whose bitmap is still null.
    list->count = b->textureCount;
    for (int32_t i = 0; i < b->textureCount; ++i) {
        veWBitmapRecord& r = list->records[i];
        veStr_Copy(r.name, sizeof(r.name), b->textures[i].name);
        r.bitmap = MakeBitmap(b, i);
        if (!r.bitmap) {
            VE_ERROR(kListModule, nullptr);
            veWBitmap_FreeList(&list);
            return nullptr;
        }
    }
    return list;
}

// Destroys the list's own handle on each bitmap. Bitmaps may be missing from records, as they are
// when loading stopped early, and the caller's pointer is cleared.
void veWBitmap_FreeList(veWBitmapList** list)
{
    if (!list || !*list)
        return;
    veWBitmapList* l = *list;
    for (int32_t i = 0; i < l->count; ++i)
        if (l->records[i].bitmap)
            veBitmap_Destroy(&l->records[i].bitmap);
    veHeap_Free(l->records);
    veHeap_Free(l);
    *list = nullptr;
}

// Upper and lower case are treated alike and the first match in texture order wins. The bitmap is
// lent: no reference is added for the caller.
veBitmap* veWBitmap_FindNamed(const veWBitmapList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    for (int32_t i = 0; i < list->count; ++i)
        if (veStr_ICompare(list->records[i].name, name) == 0)
            return list->records[i].bitmap;
    return nullptr;
}

int veWBitmap_GetCount(const veWBitmapList* list) { return list ? list->count : 0; }

veWBitmapRecord* veWBitmap_GetRecord(veWBitmapList* list, int index)
{
    return list && index >= 0 && index < list->count ? &list->records[index] : nullptr;
}

// Compares pointers, not names, so once a record has been given another bitmap only the new one
// finds it.
veWBitmapRecord* veWBitmap_FindRecord(veWBitmapList* list, const veBitmap* bitmap)
{
    for (int32_t i = 0; list && bitmap && i < list->count; ++i)
        if (list->records[i].bitmap == bitmap)
            return &list->records[i];
    return nullptr;
}

int veWBitmap_SetStamp(veWBitmapRecord* record, int32_t stamp)
{
    if (!record)
        return 0;
    record->renderStamp = stamp;
    return 1;
}

int veWBitmap_DrawnThisFrame(const veWorld* world, const veWBitmapRecord* record)
{
    return world && record && record->renderStamp == world->renderFrame;
}

// Searches the level's textures only; a bitmap the game registered with veWorld_RegisterBitmap is
// not found here.
veBitmap* veWorld_FindBitmap(veWorld* world, const char* name)
{
    if (!world || !world->bsp)
        return nullptr;
    return veWBitmap_FindNamed(world->bsp->bitmapList, name);
}

veWBitmapRecord* veWorld_FindBitmapRecord(veWorld* world, const veBitmap* bitmap)
{
    if (!world || !world->bsp)
        return nullptr;
    return veWBitmap_FindRecord(world->bsp->bitmapList, bitmap);
}

bool veWorld_HasBitmapList(const veWorld* world) { return world && world->bitmapList; }

// The world's list must exist already. The use flags are rewritten for a world texture, with the
// chain bits kept so that a bitmap already heading a chain stays its head.
int veWorld_RegisterBitmap(veBitmap* bitmap, veWorld* world)
{
    if (!world || !world->bitmapList || !bitmap) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    bitmap->useFlags = Normalized(kUseWorldTexture, bitmap->useFlags);
    const int count = veBitmapList_Count(world->bitmapList, bitmap);
    veBitmapList_Put(bitmap, world->bitmapList);
    // The result of Put is not used; success is read from the count, which must have grown.
    if (veBitmapList_Count(world->bitmapList, bitmap) <= count) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Only the first registration changes which bitmaps the list holds, so a repeated one raises
    // the count without marking the list dirty.
    if (count == 0)
        world->bitmapsDirty = 1;
    return 1;
}

// Takes back one registration. A bitmap that is not in the list gives 0 without a log entry, and
// the list is marked dirty only when Drop reports a nonzero result.
int veWorld_UnregisterBitmap(veBitmap* bitmap, veWorld* world)
{
    if (!world || !world->bitmapList || !bitmap)
        return 0;
    if (veBitmapList_Count(world->bitmapList, bitmap) == 0)
        return 0;
    if (veBitmapList_Drop(world->bitmapList, bitmap))
        world->bitmapsDirty = 1;
    return 1;
}

// Registers all level bitmaps first and links companions in a second pass. A repeated call keeps
// the existing list and raises the counts of its bitmaps again.
int veWorld_CollectBitmaps(veWorld* world, const veEngine* engine)
{
    if (!world || !world->bsp) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    if (!world->bitmapList) {
        world->bitmapList = veBitmapList_New();
        if (!world->bitmapList) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }
    veWBitmapList* list = world->bsp->bitmapList;
    const int count = veWBitmap_GetCount(list);
    for (int i = 0; i < count; ++i) {
        veBitmap* bitmap = list->records[i].bitmap;
        veBitmapInfo info;
        // The info itself is not read; the call only makes sure that the bitmap can answer before
        // it is registered.
        if (!veBitmap_GetInfo(bitmap, &info, nullptr) || !veWorld_RegisterBitmap(bitmap, world)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }

    // Companions, as the bound driver allows: none bound, none chained.
    const int preferences = engine ? engine->preferences.Words[0] : 0;
    vePixelFormat bumpFormat = 0;
    const int offers = engine ? (engine->offeredFormatCount < kMaxOffersExamined ? engine->offeredFormatCount : kMaxOffersExamined) : 0;
    for (int i = 0; i < offers; ++i) {
        const int f = engine->offeredFormats[i];
        // The last matching offer wins: offers 21, 23, 22 leave 22. Zero stays as the sign that no
        // bump format is offered.
        if (f >= 21 && f <= 23)
            bumpFormat = static_cast<vePixelFormat>(f);
    }
    const bool chains = preferences & kPref0_TextureChains;
    // The two kinds of chain have separate conditions: "BN0" needs the preference bit, "BM0" a
    // bump format. Without either the second pass has nothing to do.
    if (!chains && !bumpFormat)
        return 1;
    for (int i = 0; i < count; ++i) {
        veBitmap* base = list->records[i].bitmap;
        const char* name = list->records[i].name;
        if (std::strncmp(name, "BN0", 3) == 0) {
            if (!chains)
                continue;
            veBitmap* second = FindCompanion(list, "BDB", name);
            // The "BDB" bitmap is required for a chain, while the "BNS" one may be missing and is
            // then passed as null.
            if (second)
                veBitmap_SetMultiTexture(base, second, FindCompanion(list, "BNS", name));
        } else if (std::strncmp(name, "BM0", 3) == 0 && bumpFormat) {
            veBitmap* source = FindCompanion(list, "BMB", name);
            if (!source)
                continue;
            veBitmap* uv = veBitmap_SetBumpMap(bumpFormat, base, source, FindCompanion(list, "BMS", name));
            if (!uv)
                continue;
            // The chain and the world's list hold it; the reference handed
            // back to us is not kept.
            const int registered = veWorld_RegisterBitmap(uv, world);
            // Given up before the result is tested, so that a failed registration does not leak
            // the handle.
            veBitmap_Destroy(&uv);
            if (!registered) {
                VE_ERROR(kModule, nullptr);
                return 0;
            }
        }
    }
    return 1;
}

// The pointer is cleared whatever the release returns, so a second call finds no list and gives 0.
// The level's own handles in bsp->bitmapList are not touched.
int veWorld_ReleaseBitmapList(veWorld* world)
{
    if (!world || !world->bitmapList)
        return 0;
    const int ok = veBitmapList_Release(world->bitmapList);
    world->bitmapList = nullptr;
    return ok;
}
