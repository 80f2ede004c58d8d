// Filarin's device: the exported hook and interface record, adapters and
// display modes, start and shutdown, lost surfaces, presenting, fog, the
// screenshot and the driver log.
#include "Driver/D3DMain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Clock.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"

// Opens a display adapter, creates its back buffer and depth buffer, and hands the engine a record
// of function pointers to drive them. AppInfo holds the device state, and a non-null
// AppInfo.display is how the entry points tell that a device is running. Control passes from
// DriverHook to the listing calls and then to DrvStartDriver, which runs D3DMain_InitD3D;
// D3DMain_ShutdownD3D undoes a complete or partial start and zeroes AppInfo. The listing calls
// borrow the same AppInfo, so they save and restore it around a running device. Presenting,
// clearing, screenshots and reactivation recover lost surfaces through D3DMain_RestoreAllSurfaces.
AppInfoRec AppInfo;
// The interface record carries this object's address, so the engine reads the counters in place.
DriverFrameStats g_frameStats;
uint32_t g_frameNumber = 0;

namespace {

constexpr const char* kLogName = "Brisko.Log";
constexpr const char* kEquals = "=================================================================\n";
// Word 0 of the preferences: bits 0x1 and 0x2, which the engine does not read.
constexpr int kPreferenceWord0 = 0x3;
// Display modes outside these bounds are not offered.
constexpr int kMinModeWidth = 640;
constexpr int kMaxModeWidth = 3840;
constexpr int kMinModeHeight = 480;
constexpr int kMaxModeHeight = 2160;
// The log names the sub-driver from this character on.
constexpr size_t kLoggedNameStart = 5;
// The screenshot: a BMP file header and its info header, no palette.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
// Pixel data starts right behind both headers, at byte 14 + 40 = 54.
constexpr size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

// The interface record points at this buffer, so D3DMain_SetError must overwrite it in place; its
// address has to stay the same for as long as the record is in use.
char g_errorText[kDriverErrorTextSize];
DriverPreferences g_prefs;

// One usable adapter. Its place in g_adapters can differ from index, because unusable adapters are
// skipped: if adapter 0 is skipped, adapter 1 becomes entry 0 with index 1. Calls into the display
// layer need index, while the sub-driver callback gets the place in the table.
struct AdapterEntry {
    int primary;
    int index; // the display layer's adapter number
    char name[kPlatAdapterNameSize];
};
AdapterEntry g_adapters[kMaxAdapters];
int g_numAdapters = 0;

// The log stays open from its first message until it is deleted or the
// device shuts down, instead of an open and a close per message; every
// message is still one write of its own, so a crash loses nothing logged.
// The library's unloading closes it too.
struct KeptLog {
    PlatFile file = nullptr;
    ~KeptLog() { Close(); }
    // Clearing the handle is what lets AppendLog open the file again for a later message.
    void Close()
    {
        Plat_FileClose(file);
        file = nullptr;
    }
};
KeptLog g_log;

// Opens the log on demand. If the open fails the message is dropped and the next one tries again;
// after a short write the handle is closed, so the next message starts with a fresh open.
void AppendLog(const char* text, size_t length)
{
    if (!g_log.file) g_log.file = Plat_FileOpen(kLogName, PLAT_FILE_APPEND);
    if (g_log.file && Plat_FileWrite(g_log.file, text, length) != static_cast<int64_t>(length)) g_log.Close();
}

// Rebuilds the table from nothing, which overwrites the entries behind pointers that FindAdapter
// returned earlier. A result of 1 means only that the display layer reported adapters: the table
// can still be empty if each was skipped, so callers must handle a failed lookup as well.
int ListAdapters(void)
{
    g_numAdapters = 0;
    const int n = Plat_DisplayAdapterCount();
    if (n <= 0) return 0;
    for (int i = 0; i < n && g_numAdapters < kMaxAdapters; ++i) {
        PlatAdapterInfo info;
        if (!Plat_DisplayAdapterInfo(i, &info) || !info.name[0]) continue;
        AdapterEntry& e = g_adapters[g_numAdapters++];
        e.primary = info.primary;
        e.index = i;
        // Each entry gets the driver's own name instead of the one the display layer reports. With
        // several adapters the names are therefore equal, and a search by name ends at the first
        // entry.
        Drv_Copy(e.name, sizeof(e.name), kSubDriverName);
    }
    return 1;
}

// Returns a pointer into g_adapters, good until the next ListAdapters. A null name matches
// nothing.
const AdapterEntry* FindAdapter(const char* name)
{
    for (int i = 0; i < g_numAdapters; ++i)
        if (name && std::strcmp(g_adapters[i].name, name) == 0) return &g_adapters[i];
    return nullptr;
}

// Records the desktop mode and, when a display is open, the window's client size and origin.
// D3DMain_InitD3D takes its windowed size and depth from these values, and EnumDevices compares
// the desktop depth, so this has to run before both uses. While listing without a device, the
// client fields stay untouched.
void RememberOldMode(int adapter)
{
    D3DMain_Log("--- D3DMain_RememberOldMode ---\n");
    Plat_DisplayDesktopMode(adapter, &AppInfo.oldMode);
    if (AppInfo.display) {
        Plat_DisplayClientSize(AppInfo.display, &AppInfo.oldClientWidth, &AppInfo.oldClientHeight);
        Plat_DisplayClientOrigin(AppInfo.display, &AppInfo.clientX, &AppInfo.clientY);
    }
}

// The display layer offers one device: the wireframe rasteriser.
void EnumDevices(void)
{
    D3DMain_Log("--- D3DMain_EnumDevices ---\n");
    // Starting again from zero keeps repeated calls from adding the device twice. AppInfo.oldMode
    // and AppInfo.adapterPrimary must be set already, since canDoWindow is worked out from them.
    AppInfo.numDevices = 0;
    D3DDeviceEntry& d = AppInfo.devices[AppInfo.numDevices++];
    std::memset(&d, 0, sizeof(d));
    Drv_Copy(d.name, sizeof(d.name), "Filarin Wireframe Rasteriser");
    Drv_Copy(d.description, sizeof(d.description), "Wireframe rasteriser of the platform display");
    d.isHardware = 1;
    d.depthBits16 = 1;
    d.renderBits = kRenders16 | kRenders32;
    d.usable = 1;
    d.textureCount = 1;
    const int desktopBits = AppInfo.oldMode.bitsPerPixel;
    // A desktop depth other than 16 or 32 gives 0, which matches no render bit. On a 24-bit
    // desktop canDoWindow is therefore 0 and window mode is not offered.
    const uint32_t desktopBit = desktopBits == 16 ? kRenders16 : desktopBits == 32 ? kRenders32 : 0;
    d.canDoWindow = d.usable && AppInfo.adapterPrimary && (d.renderBits & desktopBit) != 0;
}

// Fills AppInfo.modes with the modes inside the size bounds, up to kMaxDisplayModes. It fails only
// when the adapter reports no modes; if all of them are filtered out it still returns 1 with
// numModes at 0.
int EnumDisplayModes(int adapter)
{
    D3DMain_Log("--- D3DMain_EnumDisplayModes ---\n");
    AppInfo.numModes = 0;
    const int n = Plat_DisplayModeCount(adapter);
    if (n <= 0) {
        D3DMain_Log("EnumDisplayModes failed.\n  %s\n", D3DMain_GetErrorText(PLAT_DISPLAY_FAILED));
        return 0;
    }
    for (int i = 0; i < n && AppInfo.numModes < kMaxDisplayModes; ++i) {
        PlatDisplayMode m;
        if (!Plat_DisplayModeAt(adapter, i, &m)) continue;
        if (m.width < kMinModeWidth || m.width > kMaxModeWidth || m.height < kMinModeHeight || m.height > kMaxModeHeight)
            continue;
        AppInfo.modes[AppInfo.numModes++] = {m.width, m.height, m.bitsPerPixel, 0};
    }
    // Deepest first, then widest, then tallest: 1920x1080x32 comes before 1280x720x32, which comes
    // before 1920x1080x16. DrvEnumModes reports positions in this sorted table, so changing the
    // order changes the numbers the engine receives.
    std::stable_sort(AppInfo.modes, AppInfo.modes + AppInfo.numModes, [](const DDMode& a, const DDMode& b) {
        if (a.bpp != b.bpp) return a.bpp > b.bpp;
        if (a.width != b.width) return a.width > b.width;
        return a.height > b.height;
    });
    return 1;
}

int CanDoWindow(void)
{
    for (int i = 0; i < AppInfo.numDevices; ++i)
        if (AppInfo.devices[i].canDoWindow) return 1;
    return 0;
}

// Builds four 256-entry tables that turn an 8-bit channel value into its bits at the right place
// in a 16-bit pixel, so that a pixel is the OR of four lookups. The entries are 16 bits wide, so
// the masks must lie in the low 16 bits.
void BuildTables(const PlatPixelLayout& l, ChannelTables* t)
{
    const uint32_t masks[4] = {l.redMask, l.greenMask, l.blueMask, l.alphaMask};
    uint16_t* out[4] = {t->r, t->g, t->b, t->a};
    for (int c = 0; c < 4; ++c) {
        const uint32_t m = masks[c];
        // low is the position of the mask's lowest set bit and bits the length of the run above
        // it. For the green mask 0x07E0 they are 5 and 6, so the value 128 becomes (128 >> 2) << 5
        // = 0x0400. For a one-bit alpha the shift is 7: values up to 127 give 0 and values from
        // 128 set the bit. An empty mask skips the search, which would otherwise find no set bit,
        // and its table is all zeros.
        int low = 0, bits = 0;
        if (m) {
            while (!((m >> low) & 1)) ++low;
            while ((m >> (low + bits)) & 1) ++bits;
        }
        for (int v = 0; v < 256; ++v)
            out[c][v] = m ? uint16_t(((uint32_t(v) >> (8 - bits)) << low) & m) : 0;
    }
}

// Compares depth and masks rather than the kind, so two kinds with the same bits count as equal.
bool SameLayout(const PlatPixelLayout& a, const PlatPixelLayout& b)
{
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

// Green alone decides, as it is the channel whose width differs between the two layouts: five bits
// in 555, six in 565. A layout with any other green mask is reported as 565.
int SixteenBitFormat(const PlatPixelLayout& l) { return l.greenMask == kMaskGreen555 ? kFormat555 : kFormat565; }

// Turns the back buffer's layout into the format number offered to the engine. Alpha is tested
// before blue because a 32-bit layout with alpha can have the same blue mask as one without.
// Layouts that match none of the tests fall back to a 16-bit number.
int DisplayFormatNumber(const PlatPixelLayout& l)
{
    if (l.bitsPerPixel == 32) {
        if (l.alphaMask == kMaskAlpha8) return kFormat32Argb;
        if (l.blueMask == kMaskBlue8) return kFormat32Xrgb;
        return SixteenBitFormat(l);
    }
    if (l.bitsPerPixel == 24 && l.blueMask == kMaskBlue8) return kFormat24Rgb;
    return SixteenBitFormat(l);
}

// Chooses the surface and texture formats, builds the conversion tables and fills the offers. It
// compares against AppInfo.backLayout, so CreateBuffers must have succeeded first. A missing
// surface, 1555, 4444 or plain 16-bit format makes the start fail.
int GetSurfaceFormats(void)
{
    D3DMain_Log("--- D3DMain_GetSurfaceFormats ---\n");
    // What the rasteriser samples and what it renders into.
    static const PlatPixelKind kTextureKinds[] = {PlatPixel_565, PlatPixel_555, PlatPixel_1555, PlatPixel_4444, PlatPixel_XRGB8888};
    static const PlatPixelKind kSurfaceKinds[] = {PlatPixel_565, PlatPixel_XRGB8888};
    // Layouts without alpha pass. With alpha, the colour masks must fit as well, so a layout that
    // merely shares the alpha mask of 1555 or 4444 is turned away.
    auto allowed = [](const PlatPixelLayout& l) {
        if (!l.alphaMask) return true;
        const bool is1555 = l.alphaMask == kMaskAlpha1555 && l.redMask == kMaskRed555 && l.greenMask == kMaskGreen555 &&
                            l.blueMask == kMaskBlue5;
        const bool is4444 = l.alphaMask == kMaskAlpha4444 && l.redMask == kMaskRed4444 &&
                            l.greenMask == kMaskGreen4444 && l.blueMask == kMaskBlue4444;
        return is1555 || is4444;
    };
    // The tests below treat PlatPixel_None as false, both to keep the first match and to notice
    // that a format was not found.
    AppInfo.surfaceFormat = PlatPixel_None;
    for (PlatPixelKind k : kSurfaceKinds) {
        PlatPixelLayout l;
        if (Plat_PixelLayout(k, &l) && allowed(l) && SameLayout(l, AppInfo.backLayout)) {
            AppInfo.surfaceFormat = k;
            break;
        }
    }
    AppInfo.format16 = AppInfo.format4444 = AppInfo.format1555 = PlatPixel_None;
    // The first match in list order wins for each slot, so 565 is preferred to 555 for plain
    // textures whenever the display layer describes it. A 32-bit layout without alpha passes the
    // filter but fills no slot, because the plain slot asks for 16 bits.
    for (PlatPixelKind k : kTextureKinds) {
        PlatPixelLayout l;
        if (!Plat_PixelLayout(k, &l) || !allowed(l)) continue;
        if (l.alphaMask == kMaskAlpha1555) {
            if (!AppInfo.format1555) { AppInfo.format1555 = k; AppInfo.layout1555 = l; }
        } else if (l.alphaMask == kMaskAlpha4444) {
            if (!AppInfo.format4444) { AppInfo.format4444 = k; AppInfo.layout4444 = l; }
        } else if (!AppInfo.format16 && l.bitsPerPixel == 16 && (l.redMask == kMaskRed565 || l.redMask == kMaskRed555) &&
                   (l.greenMask == kMaskGreen565 || l.greenMask == kMaskGreen555) && l.blueMask == kMaskBlue5) {
            AppInfo.format16 = k;
            AppInfo.layout16 = l;
        }
    }
    if (!AppInfo.surfaceFormat) {
        D3DMain_Log("D3DMain_GetSurfaceFormats:  Unable to find a 2d surface format that matches current bit depth.\n");
        return 0;
    }
    if (!AppInfo.format1555) {
        D3DMain_Log("D3DMain_GetSurfaceFormats:  Unable to find 1555 texture support.\n");
        return 0;
    }
    if (!AppInfo.format4444) {
        D3DMain_Log("D3DMain_GetSurfaceFormats:  Unable to find 4444 texture support.\n");
        return 0;
    }
    if (!AppInfo.format16) {
        D3DMain_Log("D3DMain_GetSurfaceFormats:  Unable to find 555 or 565 texture support.\n");
        return 0;
    }
    // The tables are built only after all formats were found, so each layout read here has been
    // filled in above.
    BuildTables(AppInfo.layout16, &AppInfo.tables16);
    BuildTables(AppInfo.layout4444, &AppInfo.tables4444);
    BuildTables(AppInfo.layout1555, &AppInfo.tables1555);

    const int tex16 = SixteenBitFormat(AppInfo.layout16);
    const int display = DisplayFormatNumber(AppInfo.backLayout);
    // Texture and lightmap offers carry 16-bit texture formats, while the colour-keyed 2D offer
    // carries the back buffer's own format. DrvListPixelFormats hands the offers out in this
    // order.
    AppInfo.offers[0] = {tex16, kOffer_WorldTexture | kOffer_3D};
    AppInfo.offers[1] = {kFormat4444, kOffer_WorldTexture | kOffer_3D};
    AppInfo.offers[2] = {display, kOffer_ColourKeyed | kOffer_2D};
    AppInfo.offers[3] = {tex16, kOffer_Lightmap};
    AppInfo.offers[4] = {kFormat1555, kOffer_WorldTexture | kOffer_3D};
    return 1;
}

// Creates the render target and reads back its description. On failure it frees nothing itself: a
// surface that was already made stays in AppInfo, and the caller's failure path destroys it
// through D3DMain_ShutdownD3D.
int CreateBuffers(void)
{
    D3DMain_Log("--- D3DMain_CreateBuffers ---\n");
    // AppInfo.bpp decides the layout, and in a window it is the desktop's depth, so a 32-bit
    // desktop gets an XRGB8888 back buffer.
    const PlatPixelKind kind = AppInfo.bpp == kFullScreenBits ? PlatPixel_565 : PlatPixel_XRGB8888;
    int r = 0;
    AppInfo.backBuffer =
        Plat_SurfaceCreate(AppInfo.display, AppInfo.width, AppInfo.height, kind, PLAT_SURFACE_VIDEO | PLAT_SURFACE_TARGET, &r);
    if (!AppInfo.backBuffer) {
        if (r == PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY || r == PLAT_DISPLAY_OUT_OF_MEMORY) {
            if (AppInfo.fullScreen)
                D3DMain_Log("CreateBuffers:  There was not enough video memory to create the rendering surface.\n"
                            "  Please restart the program and try another fullscreen mode with less resolution or lower bit depth.\n");
            else
                D3DMain_Log("CreateBuffers:  There was not enough video memory to create the rendering surface.\n"
                            "  To run this program in a window of this size, please adjust your display settings for a smaller desktop area or a lower palette size and restart the program.\n");
        } else if (AppInfo.fullScreen) {
            D3DMain_Log("CreateBuffers:  CreateSurface for fullscreen flipping surface failed.\n  %s\n", D3DMain_GetErrorText(r));
        } else {
            D3DMain_Log("CreateBuffers:  CreateSurface for window back buffer failed.\n  %s\n", D3DMain_GetErrorText(r));
        }
        return 0;
    }
    AppInfo.backInVideo = 1;
    // The description and layout come from the created surface, not from the request.
    // D3DMain_ClearColour, DrvSaveScreenShot and GetSurfaceFormats rely on them.
    if (Plat_SurfaceGetDesc(AppInfo.backBuffer, &AppInfo.backDesc) != PLAT_DISPLAY_OK ||
        !Plat_PixelLayout(AppInfo.backDesc.kind, &AppInfo.backLayout)) {
        D3DMain_Log("CreateBuffers:  Failed to get surface description of back buffer.\n  %s\n",
                    D3DMain_GetErrorText(PLAT_DISPLAY_FAILED));
        return 0;
    }
    Plat_SurfaceFill(AppInfo.backBuffer, 0);
    return 1;
}

// Uses the device chosen by PickDevice and has to match the back buffer's size, so both take
// AppInfo.width and AppInfo.height. The new buffer is cleared to the far value so that the first
// drawing is not compared with undefined depths.
int CreateZBuffer(void)
{
    D3DMain_Log("--- D3DMain_CreateZBuffer ---\n");
    const D3DDeviceEntry& dev = AppInfo.devices[AppInfo.currentDevice];
    if (!dev.depthBits16) {
        D3DMain_Log("CreateZBuffer:  No zbuffer found for 3d device.\n");
        return 0;
    }
    int r = 0;
    AppInfo.zBuffer = Plat_SurfaceCreate(AppInfo.display, AppInfo.width, AppInfo.height, PlatPixel_Depth16,
                                         PLAT_SURFACE_VIDEO | PLAT_SURFACE_TARGET, &r);
    if (!AppInfo.zBuffer) {
        if (r == PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY || r == PLAT_DISPLAY_OUT_OF_MEMORY)
            D3DMain_Log("CreateZBuffer:  There was not enough video memory to create the Z-buffer surface.\n"
                        "  Please try another mode with less resolution.\n");
        else
            D3DMain_Log("CreateZBuffer:  CreateSurface for Z-buffer failed.\n  %s\n", D3DMain_GetErrorText(r));
        return 0;
    }
    AppInfo.zInVideo = 1;
    Plat_RasterClearDepth(AppInfo.zBuffer, kDepthFar);
    return 1;
}

// Takes the first device that renders at the current depth and has a 16-bit depth buffer; a window
// also needs canDoWindow. AppInfo.bpp and AppInfo.fullScreen must be settled before the call, and
// currentDevice is left alone if nothing fits.
int PickDevice(void)
{
    D3DMain_Log("--- D3DMain_PickDevice ---\n");
    const uint32_t bit = AppInfo.bpp == 16 ? kRenders16 : kRenders32;
    for (int i = 0; i < AppInfo.numDevices; ++i) {
        const D3DDeviceEntry& d = AppInfo.devices[i];
        if (!d.usable || !d.isHardware || !(d.renderBits & bit) || !d.depthBits16) continue;
        if (!AppInfo.fullScreen && !d.canDoWindow) continue;
        AppInfo.currentDevice = i;
        return 1;
    }
    return 0;
}

void GetTextureMemory(void)
{
    D3DMain_Log("--- D3DMain_GetTextureMemory ---\n");
    AppInfo.freeTextureMemory = Plat_DisplayVideoMemoryFree(AppInfo.display);
    // The amount is capped for the log because %i takes an int: with 8 GiB free, the line shows
    // 2147483647.
    D3DMain_Log("  Ram free: %i\n", int(std::min<int64_t>(AppInfo.freeTextureMemory, INT32_MAX)));
}

void SetDefaultState(void)
{
    AppInfo.backR = AppInfo.backG = AppInfo.backB = 0.f;
}

// The record's entries that live in this file.
int DrvEnumSubDrivers(DriverEnumSubDriversCB callback, void* context);
int DrvEnumModes(int subDriver, const char* name, DriverEnumModesCB callback, void* context);
int DrvListPixelFormats(DriverEnumFormatsCB callback, void* context);
int DrvStartDriver(DriverStartInfo* info);
int DrvStopDriver(void);
int DrvWindowMoved(void);
int DrvSetActive(int active);
int DrvSaveScreenShot(const char* fileName);
int DrvApplyFog(int enable, float r, float g, float b, float start, float end);
int DrvSetBackdropColour(float r, float g, float b);

} // namespace

// The entries are matched to DriverInterface by position, so their order must follow that
// structure exactly. Two neighbours with the same signature could be swapped without the compiler
// noticing.
DriverInterface g_driver = {
    "Filarin wireframe driver",
    kDriverVersionMajor,
    kDriverVersionMinor,
    0,
    g_errorText,
    DrvEnumSubDrivers,
    DrvEnumModes,
    DrvListPixelFormats,
    DrvStartDriver,
    DrvStopDriver,
    DrvResetTextures,
    DrvWindowMoved,
    DrvSetActive,
    DrvTHandleCreate,
    DrvTHandleDestroy,
    DrvTHandleLock,
    DrvTHandleUnlock,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    DrvTHandleGetInfo,
    DrvBeginScene,
    DrvEndScene,
    DrvBeginWorld,
    DrvEndWorld,
    DrvBeginMeshes,
    DrvEndMeshes,
    DrvBeginModels,
    DrvEndModels,
    DrvBeginShadows,
    DrvEndShadows,
    1,
    DrvDrawShadedPoly,
    DrvDrawWorldPoly,
    DrvDrawMeshPoly,
    DrvDrawShadowPoly,
    DrvShadeShadows,
    DrvBlitDecal,
    0,
    0,
    0,
    &g_frameStats,
    DrvSaveScreenShot,
    DrvSetGamma,
    DrvGetGamma,
    DrvApplyFog,
    DrvSetBackdropColour,
    &g_prefs,
    nullptr,
    nullptr,
    nullptr,
};

// Hands out the one shared record without opening a device. Each call sets the preferences and the
// last error back to their starting values, and a null out pointer returns 0 before anything is
// touched.
extern "C" __attribute__((visibility("default"))) int DriverHook(DriverInterface** out)
{
    if (!out) return 0;
    g_prefs.Words[0] = kPreferenceWord0;
    g_prefs.Words[1] = 0;
    g_driver.Preferences = &g_prefs;
    D3DMain_SetError(kDriverError_None, "Brisko:  No error.");
    *out = &g_driver;
    return 1;
}

// A channel that is no number (a light gone wrong upstream) counts as 0:
// converting it as it stands is undefined and spills into the neighbouring
// channels of the packed colour.
int Drv_Channel(float v) { return v > 0.f ? (v < 255.f ? int(v) : 255) : 0; }

// Copies at most size - 1 characters and ends the text with a zero, so a longer name is cut: with
// size 4, "abcdef" becomes "abc". A null input gives an empty text; a null or zero-sized output is
// left alone.
void Drv_Copy(char* out, size_t size, const char* in)
{
    if (!out || size == 0) return;
    size_t i = 0;
    if (in)
        for (; i + 1 < size && in[i]; ++i) out[i] = in[i];
    out[i] = 0;
}

// Cuts the text to fit the buffer, with the closing zero included, and does not report that it was
// cut.
void Drv_Format(char* out, size_t size, const char* format, ...)
{
    if (!out || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

// Sets the code and the text together, so that the engine does not read a new code beside an old
// message.
void D3DMain_SetError(int code, const char* text)
{
    g_driver.LastError = code;
    Drv_Copy(g_errorText, sizeof(g_errorText), text);
}

// Formats into a fixed line buffer, so text beyond kLogLineSize - 1 characters is cut off. The
// format must be trusted text of the driver's own; names from the engine go in as %s arguments, or
// a percent sign in them would be read as a conversion.
void D3DMain_Log(const char* format, ...)
{
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // Texts inside the driver are Windows-1252; the file is UTF-8.
    char utf8[kLogLineSize * 3];
    Plat_Cp1252ToUtf8(line, utf8, sizeof(utf8));
    AppendLog(utf8, std::strlen(utf8));
}

void D3DMain_DeleteLog(void)
{
    // The handle is closed first because some platforms refuse to delete an open file. The next
    // message creates the log anew.
    g_log.Close();
    Plat_FileDelete(kLogName);
}

// Returns constant texts, so the pointer stays good and needs no freeing. Some callers pass
// PLAT_DISPLAY_FAILED themselves, where the call that failed gave no result code.
const char* D3DMain_GetErrorText(int result)
{
    switch (result) {
    case PLAT_DISPLAY_OK: return "No error.";
    case PLAT_DISPLAY_LOST:
        return "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface "
               "object representing this surface should have Restore called on it.";
    case PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY:
        return "DirectDraw does not have enough display memory to perform the operation.";
    case PLAT_DISPLAY_OUT_OF_MEMORY: return "DirectDraw does not have enough memory to perform the operation.";
    case PLAT_DISPLAY_INVALID: return "One or more of the parameters passed to the function are incorrect.";
    case PLAT_DISPLAY_UNSUPPORTED: return "Action not supported.";
    case PLAT_DISPLAY_FAILED: return "Generic failure.";
    default: return "Unrecognized error value.";
    }
}

// Packs the clear colour in the back buffer's layout; fog, when on, replaces the backdrop colour
// so that the empty background matches fully fogged geometry. Channels run from 0 to 255. For 255,
// 128, 0 a 565 buffer gets (31 << 11) | (32 << 5) = 0xFC00, and a 32-bit one gets 0xFF8000.
uint32_t D3DMain_ClearColour(void)
{
    float r = AppInfo.backR, g = AppInfo.backG, b = AppInfo.backB;
    if (AppInfo.fogEnable) {
        r = AppInfo.fogR;
        g = AppInfo.fogG;
        b = AppInfo.fogB;
    }
    const int ri = Drv_Channel(r), gi = Drv_Channel(g), bi = Drv_Channel(b);
    if (AppInfo.backDesc.kind == PlatPixel_565) return uint32_t(((ri >> 3) << 11) | ((gi >> 2) << 5) | (bi >> 3));
    return uint32_t((ri << 16) | (gi << 8) | bi);
}

// In full screen the mode is set again before the surfaces are restored. The result of that call
// is not examined; success is judged by Plat_DisplayRestoreAll alone.
int D3DMain_RestoreAllSurfaces(void)
{
    if (!AppInfo.display) return 0;
    if (AppInfo.fullScreen)
        Plat_DisplaySetMode(AppInfo.display, AppInfo.width, AppInfo.height, AppInfo.bpp, 1);
    const int r = Plat_DisplayRestoreAll(AppInfo.display);
    if (r != PLAT_DISPLAY_OK) {
        D3DMain_Log("D3DMain_RestoreAllSurfaces: AppInfo.lpDD->RestoreAllSurfaces() failed:\n  %s\n", D3DMain_GetErrorText(r));
        return 0;
    }
    // The texture cache is emptied only after a successful restore, so textures are set up again
    // instead of being drawn from surfaces whose contents may be gone.
    D3DCache_EvictAll();
    return 1;
}

// Fills the back buffer with 0, not with D3DMain_ClearColour, and leaves the depth buffer alone. A
// lost surface is restored and filled once more; a second failure is logged and returned as 0, so
// there is no endless retry.
int D3DMain_ClearBuffers(void)
{
    if (!AppInfo.backBuffer) return 0;
    int r = Plat_SurfaceFill(AppInfo.backBuffer, 0);
    if (r == PLAT_DISPLAY_LOST) {
        if (!D3DMain_RestoreAllSurfaces()) {
            D3DMain_Log("D3DMain_ClearBuffers:  D3DMain_RestoreAllSurfaces failed.\n");
            return 0;
        }
        r = Plat_SurfaceFill(AppInfo.backBuffer, 0);
    }
    if (r != PLAT_DISPLAY_OK) {
        D3DMain_Log("D3DMain_ClearBuffers:  Clearing the back buffer failed.\n  %s\n", D3DMain_GetErrorText(r));
        return 0;
    }
    return 1;
}

// Presents the back buffer. An inactive or unopened device counts as success, so the engine can
// keep running its frames while the window is in the background.
int Main_ShowBackBuffer(void)
{
    if (!AppInfo.active || !AppInfo.display) return 1;
    const int r = Plat_DisplayPresent(AppInfo.display, AppInfo.backBuffer);
    if (r == PLAT_DISPLAY_OK) return 1;
    if (r == PLAT_DISPLAY_LOST) {
        // The frame counts as shown; the next one starts on restored surfaces.
        if (!D3DMain_RestoreAllSurfaces()) {
            D3DMain_Log("Main_ShowBackBuffer:  D3DMain_RestoreAllSurfaces.\n");
            return 0;
        }
        D3DMain_ClearBuffers();
        return 1;
    }
    if (AppInfo.fullScreen)
        D3DMain_Log("Flipping complex display surface failed.\n  %s\n", D3DMain_GetErrorText(r));
    else
        D3DMain_Log("Main_ShowBackBuffer:  Blt of back buffer to front buffer failed.\n  %s\n", D3DMain_GetErrorText(r));
    return 0;
}

// Starts the device in an order where each step uses what the last one left: the desktop mode for
// the devices, the device for the buffers, the back buffer's layout for the formats, and the
// texture handles at the end. It returns 1 on success; on failure everything opened so far is
// closed again.
int D3DMain_InitD3D(int width, int height, PlatWindow window, const char* name)
{
    // This wipes any handles still held, so a running device must be shut down before the call, as
    // DrvStartDriver does. Fog and backdrop colours set before the start are lost here too.
    std::memset(&AppInfo, 0, sizeof(AppInfo));
    D3DMain_DeleteLog();
    D3DMain_Log("%s", kEquals);
    D3DMain_Log(" Brisko v%i.%i\n", kDriverVersionMajor, kDriverVersionMinor);
    D3DMain_Log(" Build Date: Sep 28 2020, Time: 10:04:30\n");
    D3DMain_Log("%s\n", kEquals);
    PlatSystemTime t;
    Plat_GetSystemTime(&t);
    D3DMain_Log("Current Time: %2i:%2i:%2i\n", t.hour, t.minute, t.second);
    D3DMain_Log("Current Date: %2i-%2i-%4i\n", t.month, t.day, t.year);
    D3DMain_Log("\n ** D3D Driver Initializing **\n\n");

    // Shutdown skips the parts that are still null, so this one path serves a failure at any step
    // below.
    auto fail = [](void) {
        D3DMain_Log(" ** Initialization was NOT successful **\n");
        D3DMain_ShutdownD3D();
        return 0;
    };

    AppInfo.window = window;
    // Whatever sub-driver was chosen, the first adapter of our name is opened.
    D3DMain_Log("  Name: %s\n", name ? name : "");
    const AdapterEntry* adapter = ListAdapters() ? FindAdapter(kSubDriverName) : nullptr;
    if (adapter) AppInfo.display = Plat_DisplayOpen(adapter->index, window);
    if (!AppInfo.display) {
        D3DMain_Log("D3DMain_CreateDDFromName:  GetCaps failed.\n");
        return fail();
    }
    AppInfo.adapterPrimary = adapter->primary;
    Drv_Copy(AppInfo.adapterName, sizeof(AppInfo.adapterName), adapter->name);
    D3DMain_Log("   DDCAPS2_CANRENDERWINDOWED    : YES\n");
    D3DMain_Log("   DDCAPS2_NO2DDURING3DSCENE    : NO\n");

    GetTextureMemory();
    RememberOldMode(adapter->index);
    if (AppInfo.oldMode.bitsPerPixel == 0) {
        D3DMain_Log("Getting the current display mode failed.\n  %s\n", D3DMain_GetErrorText(PLAT_DISPLAY_FAILED));
        return fail();
    }
    if (!EnumDisplayModes(adapter->index)) return fail();
    D3DMain_Log("--- D3DMain_CreateD3D ---\n");
    EnumDevices();

    // Only the pair -1, -1 asks for a window, which then takes the present client size and the
    // desktop's depth. Any other size is taken as a full-screen mode at kFullScreenBits.
    if (width == -1 && height == -1) {
        AppInfo.width = AppInfo.oldClientWidth;
        AppInfo.height = AppInfo.oldClientHeight;
        AppInfo.bpp = AppInfo.oldMode.bitsPerPixel;
        AppInfo.fullScreen = 0;
    } else {
        AppInfo.width = width;
        AppInfo.height = height;
        AppInfo.bpp = kFullScreenBits;
        AppInfo.fullScreen = 1;
    }

    D3DMain_Log("--- D3DMain_SetDisplayMode ---\n");
    D3DMain_Log("  W: %i, H: %i, Bpp: %i, FullScreen: %s\n", AppInfo.width, AppInfo.height, AppInfo.bpp,
                AppInfo.fullScreen ? "YES" : "NO");
    const int modeResult = Plat_DisplaySetMode(AppInfo.display, AppInfo.width, AppInfo.height, AppInfo.bpp, AppInfo.fullScreen);
    if (modeResult != PLAT_DISPLAY_OK) {
        if (AppInfo.fullScreen)
            D3DMain_Log("SetFullScreenDisplayMode:  Mode %dx%dx%d failed\n  %s\n", AppInfo.width, AppInfo.height,
                        AppInfo.bpp, D3DMain_GetErrorText(modeResult));
        else
            D3DMain_Log("SetCooperativeLevel to normal failed.\n  %s\n", D3DMain_GetErrorText(modeResult));
        return fail();
    }
    // Tells D3DMain_ShutdownD3D that there is a mode to put back; a failure before this point
    // closes the display without doing so.
    AppInfo.modeSet = 1;

    if (!PickDevice()) return fail();
    if (!CreateBuffers()) return fail();
    if (!CreateZBuffer()) return fail();
    D3DMain_Log("--- D3DMain_CreateDevice ---\n");
    D3DMain_Log("   Vender ID = %6i\n", 0);
    D3DMain_Log("   Device ID = %6i\n", 0);
    D3DMain_Log("--- D3DMain_CreateViewPort ---\n");
    SetDefaultState();
    if (!GetSurfaceFormats()) return fail();
    AppInfo.multiTexture = AppInfo.devices[AppInfo.currentDevice].textureCount > 1;
    D3DMain_Log("--- D3DMain_SetRenderState --- \n");

    AppInfo.active = 1;
    D3DMain_ClearBuffers();
    // Measured a second time because the back buffer and depth buffer have been created since the
    // first reading.
    AppInfo.freeTextureMemory = Plat_DisplayVideoMemoryFree(AppInfo.display);
    if (!THandle_Startup()) {
        // Nothing may stay half-open, so the failed cache also shuts down.
        D3DMain_ShutdownD3D();
        return 0;
    }
    D3DMain_Log("\n ** Initialization was successful **\n\n");
    return 1;
}

// Works on a device in any stage of its start. The texture handles go first, while the display is
// still open, then the surfaces, and the display itself last.
int D3DMain_ShutdownD3D(void)
{
    D3DMain_Log("\n--- D3DMain_ShutdownD3D ---\n");
    THandle_Shutdown();
    AppInfo.active = 0;
    if (AppInfo.zBuffer) Plat_SurfaceDestroy(AppInfo.zBuffer);
    if (AppInfo.backBuffer) Plat_SurfaceDestroy(AppInfo.backBuffer);
    if (AppInfo.display) {
        if (AppInfo.modeSet) Plat_DisplayRestoreMode(AppInfo.display);
        Plat_DisplayClose(AppInfo.display);
    }
    // Clears the pointers just released, so that another shutdown finds nothing to destroy and the
    // entry points see no running device.
    std::memset(&AppInfo, 0, sizeof(AppInfo));
    D3DMain_Log("  Shutdown was successful...\n\n");
    // Has to come after the last message, because D3DMain_Log would open the file again.
    g_log.Close();
    return 1;
}

namespace {

// Reports each adapter that has a usable device until the callback returns 0; stopping early still
// counts as success. The search fills AppInfo as a start would, so it is put back after each
// adapter.
int DrvEnumSubDrivers(DriverEnumSubDriversCB callback, void* context)
{
    D3DMain_DeleteLog();
    if (!ListAdapters()) {
        D3DMain_Log("D3DMain_EnumSubDrivers: DirectDrawEnumerate failed.\n");
        return 0;
    }
    const int started = AppInfo.display != nullptr;
    for (int i = 0; i < g_numAdapters; ++i) {
        AppInfoRec saved;
        if (started) saved = AppInfo;
        AppInfo.adapterPrimary = g_adapters[i].primary;
        RememberOldMode(g_adapters[i].index);
        D3DMain_Log("--- D3DMain_CreateD3D ---\n");
        EnumDevices();
        int usable = 0;
        for (int d = 0; d < AppInfo.numDevices; ++d) usable |= AppInfo.devices[d].usable;
        // AppInfo is put back before the callback runs, so the callback sees the state of the
        // running driver, or zeros if there is none.
        if (started) AppInfo = saved;
        else std::memset(&AppInfo, 0, sizeof(AppInfo));
        if (usable && callback && !callback(i, g_adapters[i].name, context)) break;
    }
    return 1;
}

// Lists the full-screen modes of the named adapter and, if the callback has not stopped the
// listing, a window entry. An unknown name returns 0 before AppInfo is touched.
int DrvEnumModes(int subDriver, const char* name, DriverEnumModesCB callback, void* context)
{
    (void)subDriver;
    if (!ListAdapters()) {
        D3DMain_Log("D3DMain_EnumModes:  DirectDrawEnumerate failed.\n");
        return 0;
    }
    const AdapterEntry* adapter = FindAdapter(name);
    if (!adapter) return 0;
    // Listing must not disturb a running driver: it works on a copy.
    const int started = AppInfo.display != nullptr;
    AppInfoRec saved;
    if (started) saved = AppInfo;
    AppInfo.adapterPrimary = adapter->primary;
    RememberOldMode(adapter->index);
    if (!EnumDisplayModes(adapter->index)) {
        D3DMain_Log("D3DMain_EnumModes: D3DMain_EnumDisplayModes failed.\n");
        if (started) AppInfo = saved;
        else std::memset(&AppInfo, 0, sizeof(AppInfo));
        return 0;
    }
    EnumDevices();
    int go = 1;
    for (int i = 0; i < AppInfo.numModes && go; ++i) {
        const DDMode& m = AppInfo.modes[i];
        // The number passed on is the place in the whole sorted table, and skipped depths still
        // count: with four deeper modes in front, the first mode reported has number 4.
        if (m.bpp != kFullScreenBits) continue;
        char text[64];
        Drv_Format(text, sizeof(text), "%i x %i", m.width, m.height);
        go = callback ? callback(i, text, m.width, m.height, context) : 1;
    }
    // The window entry takes the number after the last mode and the size -1, -1, the same pair
    // that DrvStartDriver understands as a request for a window.
    if (go && CanDoWindow() && callback) callback(AppInfo.numModes, "WindowMode", -1, -1, context);
    // The callbacks above ran while AppInfo held the listing's data, so anything they change in it
    // is dropped here.
    if (started) AppInfo = saved;
    else D3DMain_ShutdownD3D();
    return 1;
}

// Needs a started device, as the offers are filled during the start. The callback gets a copy of
// each offer and cannot alter the table; returning 0 ends the listing early.
int DrvListPixelFormats(DriverEnumFormatsCB callback, void* context)
{
    if (!callback || !AppInfo.display) return 0;
    for (int i = 0; i < kNumOffers; ++i) {
        FormatOffer offer = AppInfo.offers[i];
        if (!callback(&offer, context)) break;
    }
    return 1;
}

int DrvStartDriver(DriverStartInfo* info)
{
    if (!info) return 0;
    // A second start replaces the first: without this, D3DMain_InitD3D would zero AppInfo while
    // the old display and surfaces were still open.
    if (AppInfo.display) D3DMain_ShutdownD3D();
    char name[kDriverNameSize];
    Drv_Copy(name, sizeof(name), info->SubDriverName);
    const size_t length = std::strlen(name);
    // A name of five characters or fewer is logged as empty, since there is nothing past the
    // prefix; "abcdefg" is logged as "fg".
    const char* logged = length > kLoggedNameStart ? name + kLoggedNameStart : "";
    if (!D3DMain_InitD3D(info->Width, info->Height, info->Window, logged)) return 0;
    // A window request gets the real client size written back, so the engine learns what it is
    // drawing into. A full-screen request is left as it was.
    if (info->Width == -1 && info->Height == -1) {
        info->Width = AppInfo.width;
        info->Height = AppInfo.height;
    }
    // Stored after the start, because D3DMain_InitD3D zeroes AppInfo.
    AppInfo.startWindow = info->Window;
    AppInfo.startWidth = AppInfo.width;
    AppInfo.startHeight = AppInfo.height;
    return 1;
}

int DrvStopDriver(void)
{
    D3DMain_ShutdownD3D();
    return 1;
}

int DrvWindowMoved(void)
{
    if (AppInfo.display) Plat_DisplayClientOrigin(AppInfo.display, &AppInfo.clientX, &AppInfo.clientY);
    return 1;
}

// Switching off merely sets the flag, which makes Main_ShowBackBuffer skip presenting. Switching
// on looks for lost surfaces and restores them before the engine draws again. Without a device
// there is nothing to do and the call succeeds.
int DrvSetActive(int active)
{
    if (!AppInfo.display || !AppInfo.backBuffer) return 1;
    AppInfo.active = active ? 1 : 0;
    if (!active) return 1;
    if (Plat_DisplayIsLost(AppInfo.display) || Plat_SurfaceIsLost(AppInfo.backBuffer)) {
        if (!D3DMain_RestoreAllSurfaces()) {
            std::fputs("Couldn't restore surfaces!\n", stderr);
            return 0;
        }
        std::fputs("D3DMain_SetActive: Regained Focus...\n", stderr);
        if (AppInfo.window) Plat_WindowShow(AppInfo.window, 1);
    }
    return 1;
}

// Only stores the values; D3DMain_ClearColour reads the colour from here, with channels from 0 to
// 255.
int DrvApplyFog(int enable, float r, float g, float b, float start, float end)
{
    AppInfo.fogEnable = enable;
    AppInfo.fogR = r;
    AppInfo.fogG = g;
    AppInfo.fogB = b;
    AppInfo.fogStart = start;
    AppInfo.fogEnd = end;
    return 1;
}

int DrvSetBackdropColour(float r, float g, float b)
{
    AppInfo.backR = r;
    AppInfo.backG = g;
    AppInfo.backB = b;
    return 1;
}

// Writes the low byte first, as BMP requires on any machine, and byte by byte because several
// header fields do not sit on a four-byte boundary: 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }

// Writes the back buffer as an uncompressed BMP, 16 bits per pixel from a 565 buffer and 24 bits
// otherwise. The whole file is built in memory and written at once, so the surface is unlocked
// again before any file work.
int DrvSaveScreenShot(const char* fileName)
{
    if (!fileName || !AppInfo.backBuffer) return 0;
    void* pixels = nullptr;
    int pitch = 0;
    int r = Plat_SurfaceLock(AppInfo.backBuffer, &pixels, &pitch);
    // A lost surface gets one more try after a successful restore; otherwise the first result
    // stands and the call returns 0.
    if (r == PLAT_DISPLAY_LOST && D3DMain_RestoreAllSurfaces()) r = Plat_SurfaceLock(AppInfo.backBuffer, &pixels, &pitch);
    if (r != PLAT_DISPLAY_OK) return 0;
    const int w = AppInfo.backDesc.width, h = AppInfo.backDesc.height;
    const int is16 = AppInfo.backDesc.kind == PlatPixel_565;
    const int bytes = is16 ? 2 : 3;
    // BMP rows are padded to a multiple of four bytes: five pixels of three bytes make 15, rounded
    // up to 16.
    const size_t rowBytes = (size_t(w) * bytes + 3) & ~size_t(3);
    const size_t imageBytes = rowBytes * size_t(h);
    const size_t fileBytes = kBmpHeadersSize + imageBytes;
    // The zero fill matters: the row padding and the header fields not set below, among them the
    // compression type, must be 0.
    uint8_t* image = new (std::nothrow) uint8_t[fileBytes]();
    if (!image) {
        // Every way out after a successful lock has to unlock the surface.
        Plat_SurfaceUnlock(AppInfo.backBuffer);
        return 0;
    }
    uint8_t* hdr = image;
    hdr[0] = 'B';
    hdr[1] = 'M';
    Put32(hdr + 2, uint32_t(fileBytes));
    Put32(hdr + 10, uint32_t(kBmpHeadersSize));
    Put32(hdr + kBmpFileHeaderSize, uint32_t(kBmpInfoHeaderSize));
    Put32(hdr + 18, uint32_t(w));
    // A positive height means that the rows are stored from the bottom up, which is why the copy
    // below reads row h - 1 first.
    Put32(hdr + 22, uint32_t(h));
    Put16(hdr + 26, 1);
    Put16(hdr + 28, uint16_t(8 * bytes));
    // A 16-bit BMP without masks is 555, so the 565 back buffer is converted.
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(pixels) + size_t(h - 1 - y) * size_t(pitch);
        uint8_t* dst = image + kBmpHeadersSize + size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            if (is16) {
                const uint16_t v = reinterpret_cast<const uint16_t*>(src)[x];
                // Moving right by one puts red and green in their 555 places and drops green's
                // lowest bit, while blue is taken from the unshifted pixel. White 0xFFFF becomes
                // 0x7FFF, and full green 0x07E0 becomes 0x03E0.
                Put16(dst + 2 * x, uint16_t(((v >> 1) & (kMaskRed555 | kMaskGreen555)) | (v & kMaskBlue5)));
            } else {
                const uint32_t v = reinterpret_cast<const uint32_t*>(src)[x];
                // The file wants blue, green, red, which is the pixel's order from the low byte
                // up; the unused top byte is left out.
                dst[3 * x] = uint8_t(v);
                dst[3 * x + 1] = uint8_t(v >> 8);
                dst[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    }
    Plat_SurfaceUnlock(AppInfo.backBuffer);
    int ok = 0;
    PlatFile f = Plat_FileOpen(fileName, PLAT_FILE_CREATE);
    if (f) {
        // A short write counts as failure, and the file is closed in either case.
        ok = Plat_FileWrite(f, image, fileBytes) == int64_t(fileBytes);
        Plat_FileClose(f);
    }
    delete[] image;
    return ok;
}

} // namespace
