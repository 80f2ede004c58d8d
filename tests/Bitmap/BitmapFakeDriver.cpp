/*
 * Implements the driver function table on heap memory, so bitmap code can run without a display.
 * The table holds plain functions, so they reach the counters and the texture list through one
 * shared pointer, which the FakeDriver constructor sets; a FakeDriver must therefore exist before
 * an entry is called. A handle is a FakeTexture pointer in disguise: creation adds it to the live
 * list, destruction removes it, and the FakeDriver destructor frees what is left.
 */
#include "BitmapFakeDriver.h"

#include "Bitmap/PixelFormat.h"

#include <algorithm>

namespace {

FakeDriver* g_current = nullptr;

// Rounds up at each level and never goes below 1: side 5 gives (5 + 1) >> 1 = 3 at level 1, and 1
// at level 3.
int LevelSide(int side, int level) { return std::max(1, (side + (1 << level) - 1) >> level); }

int List(DriverEnumFormatsCB callback, void* context)
{
    for (FormatOffer offer : g_current->offers)
        if (!callback(&offer, context))
            break;
    return 1;
}

THandle* Create(int width, int height, int mips, const FormatOffer* offer)
{
    if (width < 1 || height < 1 || mips < 1 || !offer)
        return nullptr;
    FakeTexture* t = new FakeTexture;
    t->width = width;
    t->height = height;
    t->mips = mips;
    t->offer = *offer;
    const uint32_t bpp = vePixelFormat_BytesPerPixel(offer->PixelFormat);
    // Texels start as 0xCD bytes, so a level that was never written does not pass for a black one.
    for (int l = 0; l < mips; ++l)
        t->levels.emplace_back(size_t(LevelSide(width, l)) * LevelSide(height, l) * bpp, 0xCD);
    t->locked.assign(mips, 0);
    g_current->live.push_back(t);
    g_current->creates++;
    return reinterpret_cast<THandle*>(t);
}

int Destroy(THandle* handle)
{
    FakeTexture* t = FakeDriver::Texture(handle);
    auto& live = g_current->live;
    live.erase(std::remove(live.begin(), live.end(), t), live.end());
    delete t;
    g_current->destroys++;
    return 1;
}

int Lock(THandle* handle, int mip, void** data)
{
    FakeTexture* t = FakeDriver::Texture(handle);
    // A level can be locked once at a time; a second lock fails and leaves *data as it was.
    if (!t || mip < 0 || mip >= t->mips || t->locked[mip])
        return 0;
    t->locked[mip] = 1;
    *data = t->levels[mip].data();
    g_current->locks++;
    return 1;
}

int Unlock(THandle* handle, int mip)
{
    FakeTexture* t = FakeDriver::Texture(handle);
    if (!t || mip < 0 || mip >= t->mips || !t->locked[mip])
        return 0;
    t->locked[mip] = 0;
    g_current->unlocks++;
    return 1;
}

int SetPalette(THandle* handle, THandle* palette)
{
    FakeDriver::Texture(handle)->palette = palette;
    return 1;
}

int SetAlpha(THandle* handle, THandle* alpha)
{
    FakeDriver::Texture(handle)->alpha = alpha;
    return 1;
}

THandle* GetAlpha(THandle* handle) { return FakeDriver::Texture(handle)->alpha; }

int GetInfo(THandle* handle, int mip, THandleInfo* info)
{
    FakeTexture* t = FakeDriver::Texture(handle);
    if (!t || mip < 0 || mip >= t->mips)
        return 0;
    info->Width = LevelSide(t->width, mip);
    info->Height = LevelSide(t->height, mip);
    // Rows have no padding, which Texel relies on when it steps by the level's width.
    info->Stride = info->Width;
    const int keyed = (t->offer.Flags & kOffer_ColourKeyed) ? 1 : 0;
    info->ColorKey = keyed;
    info->ColorKeyFlags = keyed;
    info->PixelFormat = t->offer.PixelFormat;
    info->Flags = t->offer.Flags;
    return 1;
}

int Link(THandle** handles, int count)
{
    g_current->linkCalls++;
    // A call without handles records a count of 0.
    g_current->lastLinkCount = handles ? count : 0;
    return 1;
}

} // namespace

FakeDriver::FakeDriver()
{
    g_current = this;
    api.VersionMajor = kDriverVersionMajor;
    api.VersionMinor = kDriverVersionMinor;
    api.ListPixelFormats = List;
    api.THandleCreate = Create;
    api.THandleDestroy = Destroy;
    api.THandleLock = Lock;
    api.THandleUnlock = Unlock;
    api.THandleSetPalette = SetPalette;
    api.THandleSetAlpha = SetAlpha;
    api.THandleGetAlpha = GetAlpha;
    api.THandleGetInfo = GetInfo;
    api.LinkMultiTexture = Link;
    // Linking and unlinking share one function, so linkCalls counts both.
    api.UnlinkMultiTexture = Link;
    api.Preferences = &preferences;
}

FakeDriver::~FakeDriver()
{
    for (FakeTexture* t : live)
        delete t;
    // A driver constructed later may have taken over the pointer; it then stays current.
    if (g_current == this)
        g_current = nullptr;
}

uint32_t FakeDriver::Texel(THandle* handle, int level, int x, int y) const
{
    const FakeTexture* t = Texture(handle);
    const uint32_t bpp = vePixelFormat_BytesPerPixel(t->offer.PixelFormat);
    const uint8_t* p = t->levels[level].data() + (size_t(y) * LevelSide(t->width, level) + x) * bpp;
    return vePixelFormat_GetValue(t->offer.PixelFormat, &p);
}
