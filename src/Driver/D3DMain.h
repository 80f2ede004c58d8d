#pragma once
// Filarin's shared state and the functions its source files call in each
// other. Filarin links only the platform library: the helpers here are its
// own, never those of the program.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "DriverApi/DriverInterface.h"
#include "Platform/Display.h"
#include "Platform/Raster.h"

constexpr int kMaxDisplayModes = 120;
constexpr int kMaxDevices = 9;
constexpr int kMaxAdapters = 64;
constexpr int kDeviceNameSize = 1024;
constexpr int kLogLineSize = 2048;
constexpr int kNumOffers = 5;
constexpr const char* kSubDriverName = "WireFrame (D3D)";
// Full-screen modes, and the only modes listed, have this depth.
constexpr int kFullScreenBits = 16;
// The far end of the depth buffer, which every scene starts from.
constexpr uint16_t kDepthFar = 0xFFFF;

// D3DDeviceEntry.renderBits: the depths a device renders at.
constexpr uint32_t kRenders16 = 0x1;
constexpr uint32_t kRenders32 = 0x2;

// Numbers of the engine's pixel-format table that Filarin offers and reads
// back in FormatOffer.PixelFormat.
enum : int {
    kFormat555 = 3,
    kFormat565 = 5,
    kFormat4444 = 7,
    kFormat1555 = 8,
    kFormat24Rgb = 9,
    kFormat32Xrgb = 13,
    kFormat32Argb = 17,
};

// Channel masks of the pixel layouts Filarin tells apart.
constexpr uint32_t kMaskRed565 = 0xF800;
constexpr uint32_t kMaskGreen565 = 0x7E0;
constexpr uint32_t kMaskRed555 = 0x7C00;
constexpr uint32_t kMaskGreen555 = 0x3E0;
constexpr uint32_t kMaskBlue5 = 0x1F;
constexpr uint32_t kMaskAlpha1555 = 0x8000;
constexpr uint32_t kMaskAlpha4444 = 0xF000;
constexpr uint32_t kMaskRed4444 = 0xF00;
constexpr uint32_t kMaskGreen4444 = 0xF0;
constexpr uint32_t kMaskBlue4444 = 0xF;
constexpr uint32_t kMaskBlue8 = 0xFF;
constexpr uint32_t kMaskAlpha8 = 0xFF000000u;

struct DDMode {
    int width, height, bpp, reserved;
};

struct D3DDeviceEntry {
    char name[kDeviceNameSize];
    char description[kDeviceNameSize];
    int isHardware;
    int depthBits16;   // has a 16-bit depth buffer
    uint32_t renderBits; // kRenders16 | kRenders32
    int canDoWindow;
    int usable;
    int textureCount;  // textures combined in one pass
};

struct ChannelTables {
    uint16_t r[256], g[256], b[256], a[256];
};

// All driver state that StartDriver builds and StopDriver tears down; zeroed
// at the start of initialisation and at shutdown. The error text and the
// preferences live outside it: the interface record points at them for the
// life of the library.
struct AppInfoRec {
    PlatWindow window;
    PlatSurfaceDesc backDesc;
    PlatPixelLayout backLayout;
    PlatDisplayMode oldMode;  // the desktop
    int oldClientWidth, oldClientHeight;
    int clientX, clientY;
    int width, height, bpp, fullScreen;
    int modeSet;
    char adapterName[kPlatAdapterNameSize];
    int adapterPrimary;
    PlatDisplay display;
    PlatSurface backBuffer;
    PlatSurface zBuffer;
    int backInVideo, zInVideo;
    PlatPixelKind surfaceFormat; // 2D surfaces: the back buffer's layout
    PlatPixelKind format16, format4444, format1555;
    PlatPixelLayout layout16, layout4444, layout1555;
    ChannelTables tables16, tables4444, tables1555;
    DDMode modes[kMaxDisplayModes];
    int numModes;
    D3DDeviceEntry devices[kMaxDevices];
    int numDevices;
    int currentDevice;
    int64_t freeTextureMemory;
    int active;
    int multiTexture;
    int fogEnable;
    float fogR, fogG, fogB, fogStart, fogEnd;
    float backR, backG, backB;
    FormatOffer offers[kNumOffers];
    PlatWindow startWindow;
    int startWidth, startHeight;
    int error;
};

extern AppInfoRec AppInfo;
extern DriverInterface g_driver;
extern DriverFrameStats g_frameStats;
extern uint32_t g_frameNumber;

// A colour channel of the engine's 0..255 floats as a byte value.
int Drv_Channel(float v);

// Text helpers: always terminate, never overrun.
void Drv_Copy(char* out, size_t size, const char* in);
void Drv_Format(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "Brisko.Log": one append per message.
void D3DMain_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void D3DMain_DeleteLog(void);
// The English sentence for a display result.
const char* D3DMain_GetErrorText(int result);
void D3DMain_SetError(int code, const char* text);

int D3DMain_RestoreAllSurfaces(void);
int D3DMain_ClearBuffers(void);
int Main_ShowBackBuffer(void);
int D3DMain_InitD3D(int width, int height, PlatWindow window, const char* name);
int D3DMain_ShutdownD3D(void);
// The frame's clear colour as a raw back-buffer value.
uint32_t D3DMain_ClearColour(void);

// Texture handles and the cache (THandle.cpp).
int THandle_Startup(void);   // builds the cache and scratch surfaces
void THandle_Shutdown(void); // destroys every handle, the cache and scratches
int THandle_CheckCache(void);
void D3DCache_EvictAll(void); // every slot loses its owner
PlatSurface THandle_SurfaceOf(THandle* handle, int mip);
int THandle_IsValid(const THandle* handle);
int THandle_Index(const THandle* handle);
int THandle_MipCount(const THandle* handle);
int THandle_Size(const THandle* handle);
int THandle_Width(const THandle* handle);
int THandle_Height(const THandle* handle);
uint32_t THandle_Flags(const THandle* handle);
// Brings a level into a slot, uploading it when needed; stores the slot's
// surface for drawing. 0 when no slot or the upload failed.
int SetupTexture(THandle* handle, int mip, PlatSurface* out);
// The lightmap of a face: layer 0 its lightmap data, 1 its fog layer.
int SetupLightmap(const DriverLightmapDesc* surface, int layer, int changed, PlatSurface* out);

int THandle_EntryCreate(int width, int height, int mips, const FormatOffer* offer, THandle** out);
THandle* DrvTHandleCreate(int width, int height, int mipCount, const FormatOffer* offer);
int DrvTHandleDestroy(THandle* handle);
int DrvTHandleLock(THandle* handle, int mip, void** data);
int DrvTHandleUnlock(THandle* handle, int mip);
int DrvTHandleGetInfo(THandle* handle, int mip, THandleInfo* info);
int DrvResetTextures(void);

// Drawing (D3DDraw.cpp).
void Draw_ResetBatches(void);
int DrvBeginScene(int callerFlag, int clearDepth, int reserved, const DriverRect* rect);
int DrvEndScene(void);
int DrvBeginWorld(void);
int DrvEndWorld(void);
int DrvBeginMeshes(void);
int DrvEndMeshes(void);
int DrvBeginModels(void);
int DrvEndModels(void);
int DrvBeginShadows(void);
int DrvEndShadows(void);
int DrvDrawShadedPoly(const DriverVertex* verts, int count, uint32_t flags);
int DrvDrawWorldPoly(const DriverVertex* verts, int count, THandle* texture, const DriverTexMapping* mapping,
                     veSurface* lightmap, uint32_t flags);
int DrvDrawMeshPoly(const DriverVertex* verts, int count, THandle* texture, uint32_t flags);
int DrvDrawShadowPoly(const DriverVertex* verts, int count, uint32_t flags);
int DrvShadeShadows(float r, float g, float b, float a);
int DrvBlitDecal(THandle* handle, const DriverRect* source, int x, int y);
int DrvSetGamma(float gamma);
int DrvGetGamma(float* gamma);
// Exposed for the mip choice and fog rules.
int Draw_MipLevel(const DriverVertex* verts, int count, float uScale, float vScale, int mipCount);
int Draw_FogFactor(float z);
