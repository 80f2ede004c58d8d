// The test driver library (see FakeDriver.h). Compile definitions pick the
// variant: FAKE_NO_HOOK, FAKE_HOOK_FAILS, FAKE_VERSION_MAJOR, FAKE_VERSION_MINOR.
#include "FakeDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef FAKE_VERSION_MAJOR
#define FAKE_VERSION_MAJOR 100
#endif
#ifndef FAKE_VERSION_MINOR
#define FAKE_VERSION_MINOR 3
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Knobs and records live in one object whose address FakeDriver_State hands out. SetDefaults
// rewrites it in place, so a pointer the test already holds stays valid after a reset.
FakeDriverState g_state;
// A copy that FillRecord takes of the preferences knob. A knob changed after the hook has run
// shows up here only at the next hook call.
DriverPreferences g_preferences;
char g_errorText[kDriverErrorTextSize];
DriverInterface g_record;
// Kept apart from g_state, so FakeDriver_Reset does not change whether the driver counts as
// started.
bool g_started = false;

// Bytes per texel. A format number outside the listed cases counts as 2: of the default offers, 13
// takes 4 bytes while 5 and 7 fall through to 2.
int BytesOf(int format)
{
    switch (format) {
    case 1: case 2: return 1;
    case 9: case 10: case 11: case 23: return 3;
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: return 4;
    default: return 2;
    }
}

// The memset also clears the counters and the back buffer and leaves startFails and resetFails
// off. Reset with no handles alive: liveHandles restarts at 0, and a later destroy would still
// subtract one.
void SetDefaults()
{
    std::memset(&g_state, 0, sizeof(g_state));
    g_state.subDriverCount = 2;
    g_state.modeCount = 3;
    // Sub-driver indices start at 0, so the zero left by the memset would make the first adapter
    // fail.
    g_state.failModesOf = -1;
    g_state.offerCount = 4;
    g_state.offers[0] = {13, kOffer_2D | kOffer_ColourKeyed};
    g_state.offers[1] = {5, kOffer_3D | kOffer_WorldTexture};
    g_state.offers[2] = {7, kOffer_3D | kOffer_WorldTexture};
    // Shares format 5 with offers[1] and differs only in its flags, so a format number alone does
    // not identify an offer.
    g_state.offers[3] = {5, kOffer_Lightmap};
    g_state.preferences.Words[0] = 3;
    g_state.windowWidth = 320;
    g_state.windowHeight = 240;
}

// Its constructor runs when the library is loaded, so the knobs hold their defaults before any
// export is called. Without it the zeroed counts would list no adapters, modes or formats.
struct Defaults {
    Defaults() { SetDefaults(); }
} g_defaults;

// A zero from the callback ends the listing early but still counts as success. The name is a stack
// buffer that dies with the iteration, so a callback that wants to keep it must copy it.
int EnumSubDrivers(DriverEnumSubDriversCB callback, void* context)
{
    ++g_state.enumSubDriverCalls;
    for (int i = 0; i < g_state.subDriverCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Fake adapter %d", i);
        if (!callback(i, name, context))
            break;
    }
    return 1;
}

int EnumModes(int subDriver, const char*, DriverEnumModesCB callback, void* context)
{
    // Tested before the loop, so a failing sub-driver reports no modes at all rather than a
    // partial list.
    if (subDriver == g_state.failModesOf)
        return 0;
    for (int i = 0; i < g_state.modeCount; ++i) {
        char name[64];
        int w = -1, h = -1;
        if (i == 0) {
            std::snprintf(name, sizeof(name), "WindowMode");
        } else {
            // Mode 1 is 640 x 480, mode 2 is 800 x 600, mode 3 is 960 x 720. Mode 0 keeps -1 x -1,
            // the pair StartDriver recognises as the window mode.
            w = 640 + 160 * (i - 1);
            h = 480 + 120 * (i - 1);
            std::snprintf(name, sizeof(name), "%dx%d", w, h);
        }
        if (!callback(i, name, w, h, context))
            break;
    }
    return 1;
}

int ListPixelFormats(DriverEnumFormatsCB callback, void* context)
{
    for (int i = 0; i < g_state.offerCount; ++i) {
        // The callback sees the address of a copy, valid only during the call, so it cannot reach
        // the knobs in g_state.offers.
        FormatOffer offer = g_state.offers[i];
        if (!callback(&offer, context))
            break;
    }
    return 1;
}

int StartDriver(DriverStartInfo* info)
{
    ++g_state.startCalls;
    // Recorded before the failure check and before the size is written back: lastStart also
    // describes refused starts and keeps the -1 x -1 of a window request.
    g_state.lastStart = *info;
    if (g_state.startFails)
        return 0;
    if (info->Width == -1 && info->Height == -1) {
        info->Width = g_state.windowWidth;
        info->Height = g_state.windowHeight;
    }
    g_started = true;
    return 1;
}

// Only closes the gate that THandleCreate checks. Handles made earlier stay allocated until they
// are destroyed.
int StopDriver()
{
    ++g_state.stopCalls;
    g_started = false;
    return 1;
}

// Needs a non-null handle. Levels beyond the mip count are still null from calloc, and free
// ignores null, so the loop can cover the whole array.
void FreeHandle(FakeHandle* h)
{
    for (uint8_t*& level : h->levels) {
        std::free(level);
        level = nullptr;
    }
    std::free(h);
    --g_state.liveHandles;
}

int ResetTextures()
{
    ++g_state.resetCalls;
    return g_state.resetFails ? 0 : 1;
}

THandle* THandleCreate(int width, int height, int mipCount, const FormatOffer* offer)
{
    // Refused requests are counted here too, while liveHandles grows only on success. The upper
    // bound of 4 mips is the size of FakeHandle::levels.
    ++g_state.createCalls;
    if (!g_started || width < 1 || height < 1 || mipCount < 1 || mipCount > 4 || !offer)
        return nullptr;
    FakeHandle* h = static_cast<FakeHandle*>(std::calloc(1, sizeof(FakeHandle)));
    h->width = width;
    h->height = height;
    h->mips = mipCount;
    h->offer = *offer;
    for (int m = 0; m < mipCount; ++m) {
        // Each level halves the one above and stops at 1: an 8 x 2 handle with 4 mips gets 8 x 2,
        // 4 x 1, 2 x 1 and 1 x 1. THandleGetInfo repeats this rule, so the two must change
        // together.
        const int w = (width >> m) > 0 ? (width >> m) : 1;
        const int hh = (height >> m) > 0 ? (height >> m) : 1;
        h->levels[m] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * hh, BytesOf(offer->PixelFormat)));
    }
    ++g_state.liveHandles;
    // THandle is only a mask for FakeHandle; the other handle functions cast it back.
    return reinterpret_cast<THandle*>(h);
}

int THandleDestroy(THandle* handle)
{
    // Destroying null is counted and succeeds, but frees nothing.
    ++g_state.destroyCalls;
    if (handle)
        FreeHandle(reinterpret_cast<FakeHandle*>(handle));
    return 1;
}

// Hands out the level's own memory and keeps no lock state, so the pointer stays usable until the
// handle is destroyed and THandleUnlock has only its arguments to check.
int THandleLock(THandle* handle, int mip, void** data)
{
    FakeHandle* h = reinterpret_cast<FakeHandle*>(handle);
    if (!h || mip < 0 || mip >= h->mips || !data)
        return 0;
    *data = h->levels[mip];
    return 1;
}

int THandleUnlock(THandle* handle, int mip)
{
    FakeHandle* h = reinterpret_cast<FakeHandle*>(handle);
    return h && mip >= 0 && mip < h->mips;
}

int THandleGetInfo(THandle* handle, int mip, THandleInfo* info)
{
    FakeHandle* h = reinterpret_cast<FakeHandle*>(handle);
    if (!h || !info || mip < 0 || mip >= h->mips)
        return 0;
    info->Width = (h->width >> mip) > 0 ? (h->width >> mip) : 1;
    info->Height = (h->height >> mip) > 0 ? (h->height >> mip) : 1;
    // Counted in texels, not bytes; rows are packed, so it equals the level's width.
    info->Stride = info->Width;
    const int keyed = (h->offer.Flags & kOffer_ColourKeyed) ? 1 : 0;
    // A keyed offer reports the key value 1, the same value BlitDecal skips.
    info->ColorKey = keyed;
    info->ColorKeyFlags = keyed;
    info->PixelFormat = h->offer.PixelFormat;
    info->Flags = h->offer.Flags;
    return 1;
}

int BeginScene(int callerFlag, int, int, const DriverRect* rect)
{
    ++g_state.beginSceneCalls;
    g_state.lastCallerFlag = callerFlag;
    g_state.lastHadRect = rect != nullptr;
    // Without a rectangle lastRect keeps its earlier value, so read lastHadRect first.
    if (rect)
        g_state.lastRect = *rect;
    // Counts within one scene, unlike the counters in g_state, which run on until a reset.
    g_record.WorldPolyCount = 0;
    std::memset(g_state.backBuffer, 0, sizeof(g_state.backBuffer));
    return 1;
}

int EndScene()
{
    ++g_state.endSceneCalls;
    return 1;
}

int Nothing()
{
    return 1;
}

// Also installed as DrawShadowPoly, so shadedPolys counts shadow polygons as well.
int DrawShadedPoly(const DriverVertex* verts, int count, uint32_t flags)
{
    ++g_state.shadedPolys;
    // lastPoly holds 8 vertices; a polygon of 12 is recorded as its first 8, with lastPolyCount 8.
    g_state.lastPolyCount = count < 8 ? count : 8;
    std::memcpy(g_state.lastPoly, verts, sizeof(DriverVertex) * g_state.lastPolyCount);
    g_state.lastPolyFlags = flags;
    // Clears the texture a previous DrawMeshPoly may have left, so the record describes this
    // polygon alone.
    g_state.lastPolyTexture = nullptr;
    return 1;
}

int DrawWorldPoly(const DriverVertex*, int, THandle*, const DriverTexMapping*, veSurface*, uint32_t)
{
    ++g_record.WorldPolyCount;
    return 1;
}

int DrawMeshPoly(const DriverVertex* verts, int count, THandle* texture, uint32_t flags)
{
    ++g_state.meshPolys;
    g_state.lastPolyCount = count < 8 ? count : 8;
    std::memcpy(g_state.lastPoly, verts, sizeof(DriverVertex) * g_state.lastPolyCount);
    g_state.lastPolyFlags = flags;
    g_state.lastPolyTexture = texture;
    return 1;
}

int ShadeShadows(float, float, float, float)
{
    return 1;
}

// Copies the source rectangle of a 32-bit 2D handle to the back buffer,
// skipping texels equal to the key value 1 of a keyed offer.
int BlitDecal(THandle* handle, const DriverRect* source, int x, int y)
{
    FakeHandle* h = reinterpret_cast<FakeHandle*>(handle);
    if (!h || !(h->offer.Flags & kOffer_2D))
        return 0;
    // A full log stops the recording, not the drawing below.
    if (g_state.blitCount < kFakeMaxBlits) {
        FakeBlit& b = g_state.blits[g_state.blitCount++];
        b.handle = h;
        b.hasRect = source != nullptr;
        if (source)
            b.rect = *source;
        b.x = x;
        b.y = y;
    }
    // Other texel sizes are logged and reported as drawn but leave the back buffer unchanged.
    if (BytesOf(h->offer.PixelFormat) != 4)
        return 1;
    const DriverRect r = source ? *source : DriverRect{0, 0, h->width, h->height};
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(h->levels[0]);
    const bool keyed = (h->offer.Flags & kOffer_ColourKeyed) != 0;
    for (int sy = r.Top; sy < r.Bottom; ++sy) {
        for (int sx = r.Left; sx < r.Right; ++sx) {
            // The source rectangle may reach beyond the handle; those texels are skipped, never
            // read.
            if (sx < 0 || sy < 0 || sx >= h->width || sy >= h->height)
                continue;
            // The rectangle's corner lands on x, y: with r.Left 8 and x 100, source column 10 goes
            // to column 102.
            const int dx = x + sx - r.Left, dy = y + sy - r.Top;
            if (dx < 0 || dy < 0 || dx >= kFakeScreenWidth || dy >= kFakeScreenHeight)
                continue;
            const uint32_t t = texels[sy * h->width + sx];
            if (keyed && t == 1)
                continue;
            g_state.backBuffer[dy][dx] = t;
        }
    }
    return 1;
}

int SaveScreenShot(const char*)
{
    return 1;
}

int SetGamma(float gamma)
{
    ++g_state.gammaCalls;
    g_state.lastGamma = gamma;
    return 1;
}

// Reports 1.0 whatever SetGamma was given; the value that was set is in lastGamma.
int GetGamma(float* gamma)
{
    if (gamma)
        *gamma = 1.0f;
    return 1;
}

int ApplyFog(int enable, float r, float g, float b, float start, float end)
{
    ++g_state.fogCalls;
    g_state.lastFogEnable = enable;
    const float values[5] = {r, g, b, start, end};
    std::memcpy(g_state.lastFog, values, sizeof(values));
    return 1;
}

int SetBackdropColour(float, float, float)
{
    return 1;
}

// Runs on each hook call and refills the same static record, so a second load gets the same
// address with fresh preferences.
void FillRecord()
{
    g_record.Description = "Fake test driver";
    g_record.VersionMajor = FAKE_VERSION_MAJOR;
    g_record.VersionMinor = FAKE_VERSION_MINOR;
    g_record.LastError = 0;
    g_record.LastErrorText = g_errorText;
    g_record.EnumSubDrivers = EnumSubDrivers;
    g_record.EnumModes = EnumModes;
    g_record.ListPixelFormats = ListPixelFormats;
    g_record.StartDriver = StartDriver;
    g_record.StopDriver = StopDriver;
    g_record.ResetTextures = ResetTextures;
    g_record.THandleCreate = THandleCreate;
    g_record.THandleDestroy = THandleDestroy;
    g_record.THandleLock = THandleLock;
    g_record.THandleUnlock = THandleUnlock;
    g_record.THandleGetInfo = THandleGetInfo;
    g_record.BeginScene = BeginScene;
    g_record.EndScene = EndScene;
    g_record.BeginWorld = Nothing;
    g_record.EndWorld = Nothing;
    g_record.BeginMeshes = Nothing;
    g_record.EndMeshes = Nothing;
    g_record.BeginModels = Nothing;
    g_record.EndModels = Nothing;
    g_record.BeginShadows = Nothing;
    g_record.EndShadows = Nothing;
    g_record.ShadowLight = 1;
    g_record.DrawShadedPoly = DrawShadedPoly;
    g_record.DrawWorldPoly = DrawWorldPoly;
    g_record.DrawMeshPoly = DrawMeshPoly;
    g_record.DrawShadowPoly = DrawShadedPoly;
    g_record.ShadeShadows = ShadeShadows;
    g_record.BlitDecal = BlitDecal;
    g_record.SaveScreenShot = SaveScreenShot;
    g_record.SetGamma = SetGamma;
    g_record.GetGamma = GetGamma;
    g_record.ApplyFog = ApplyFog;
    g_record.SetBackdropColour = SetBackdropColour;
    g_preferences = g_state.preferences;
    g_record.Preferences = &g_preferences;
}

} // namespace

#ifndef FAKE_NO_HOOK
FAKE_EXPORT int DriverHook(DriverInterface** out)
{
    // Filled before the result is chosen, so the variant that returns 0 hands out a complete
    // record too. out must not be null.
    FillRecord();
    std::snprintf(g_errorText, sizeof(g_errorText), "Brisko:  No error.");
    *out = &g_record;
#ifdef FAKE_HOOK_FAILS
    return 0;
#else
    return 1;
#endif
}
#else
// Same record, under a name the engine does not look for.
FAKE_EXPORT int DriverHookMissing(DriverInterface** out)
{
    FillRecord();
    *out = &g_record;
    return 1;
}
#endif

FAKE_EXPORT FakeDriverState* FakeDriver_State(void)
{
    return &g_state;
}

FAKE_EXPORT void FakeDriver_Reset(void)
{
    SetDefaults();
}
