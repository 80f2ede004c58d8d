#pragma once
// The contract between the engine and a render driver library.
//
// A driver is a shared library loaded at run time by file name. Its only
// export is DriverHook, which hands out the driver's static DriverInterface
// record; every drawing, texture and display operation of the engine goes
// through that record. The engine and the driver library are built from the
// same sources, so the entries use the platform's default C calling
// convention on both sides.
//
// The records below cross the library boundary. Their fields keep the
// documented order with the natural alignment of the 64-bit build; the
// static_asserts pin the offsets both sides rely on.
//
// This header includes nothing of the program: the bitmap module, the engine
// and the driver library (which links only the platform library) all use it
// through the header-only target zvDriverApi, which sits below all three.
#include <cstddef>
#include <cstdint>

// The platform's window handle (Platform/Window.h declares the same type).
typedef struct PlatWindowRec* PlatWindow;

// A texture handle: owned by the driver, only stored and passed back by the
// engine. Null means failure.
struct THandle;

// The engine's per-face surface record. It begins with the fields of
// DriverLightmapDesc, at the same offsets; the driver reads only those.
struct veSurface;

constexpr int kDriverVersionMajor = 100;
constexpr int kDriverVersionMinor = 3;
constexpr const char* kDriverHookName = "DriverHook";
constexpr size_t kDriverErrorTextSize = 200;
constexpr size_t kDriverNameSize = 512;

// LastError values.
enum : int {
    kDriverError_None = 0,
    kDriverError_NoTextureHandle = 7,
};

// FormatOffer usage flags.
enum : uint32_t {
    kOffer_2D = 0x1,
    kOffer_3D = 0x2,
    kOffer_Lightmap = 0x4,
    kOffer_Palette = 0x8,
    kOffer_AlphaStorage = 0x10,
    kOffer_NeedsAlphaHandle = 0x10000,
    kOffer_ColourKeyed = 0x20000,
    kOffer_WorldTexture = 0x40000,
};

// Flags of the polygon drawing entries.
enum : uint32_t {
    kPoly_Translucent = 0x1,
    kPoly_DrawNow = 0x2,
    kPoly_NoDepthTest = 0x4,
    kPoly_NoDepthWrite = 0x8,
    kPoly_Clamp = 0x10,
    kPoly_BumpChain = 0x40,
    kPoly_MultiTexture = 0x80,
};

// DriverPreferences word 0 bits read by the engine, and word 1 bit 0.
enum : int {
    kPref0_HardwareGamma = 0x4,
    kPref0_TextureChains = 0x10,
    kPref0_ActorShadows = 0x20,
    kPref1_NoMirrors = 0x1,
};

extern "C" {

struct FormatOffer {
    int PixelFormat;   // number of the engine's pixel-format table
    uint32_t Flags;    // kOffer_* usage flags
};
static_assert(sizeof(FormatOffer) == 8);
static_assert(offsetof(FormatOffer, Flags) == 4);

struct DriverPreferences {
    int Words[4];
};
static_assert(sizeof(DriverPreferences) == 16);

struct DriverRect {
    int Left, Top, Right, Bottom;
};
static_assert(sizeof(DriverRect) == 16);
static_assert(offsetof(DriverRect, Top) == 4 && offsetof(DriverRect, Bottom) == 12);

struct DriverVertex {
    float X, Y;     // screen pixels
    float Z;        // camera-space depth, > 0; 1 for 2D drawing
    float U, V;
    float r, g, b, a; // 0..255
};
static_assert(sizeof(DriverVertex) == 36);
static_assert(offsetof(DriverVertex, Z) == 8 && offsetof(DriverVertex, U) == 12 &&
              offsetof(DriverVertex, r) == 20 && offsetof(DriverVertex, a) == 32);

struct DriverTexMapping {
    float UOffset, VOffset;
    float UDivisor, VDivisor;
};
static_assert(sizeof(DriverTexMapping) == 16);
static_assert(offsetof(DriverTexMapping, UDivisor) == 8);

struct THandleInfo {
    int Width, Height;
    int Stride;        // in pixels
    int ColorKey;      // key value
    int ColorKeyFlags; // bit 0: keyed
    int PixelFormat;
    uint32_t Flags;    // usage flags of the handle's offer
};
static_assert(sizeof(THandleInfo) == 28);
static_assert(offsetof(THandleInfo, Stride) == 8 && offsetof(THandleInfo, ColorKeyFlags) == 16 &&
              offsetof(THandleInfo, Flags) == 24);

// The leading fields of veSurface: what the driver reads of a lightmapped
// face. The engine's veSurface must start with exactly these fields so a
// veSurface* can be read as a DriverLightmapDesc*.
struct DriverLightmapDesc {
    int16_t LightmapWidth;
    int16_t LightmapHeight;
    int32_t LightmapMinU;     // texture units
    int32_t LightmapMinV;
    uint8_t* LightmapData;    // RGB, 3 bytes a texel, rows packed
    uint8_t* FogLayer;        // same layout, or null
    int32_t FaceIndex;
    THandle* LightmapHandle;
};
static_assert(offsetof(DriverLightmapDesc, LightmapHeight) == 2);
static_assert(offsetof(DriverLightmapDesc, LightmapMinU) == 4);
static_assert(offsetof(DriverLightmapDesc, LightmapMinV) == 8);
static_assert(offsetof(DriverLightmapDesc, LightmapData) == 16);
static_assert(offsetof(DriverLightmapDesc, FogLayer) == 24);
static_assert(offsetof(DriverLightmapDesc, FaceIndex) == 32);
static_assert(offsetof(DriverLightmapDesc, LightmapHandle) == 40);
static_assert(sizeof(DriverLightmapDesc) == 48);

// Built by the engine on its stack; valid only during StartDriver.
struct DriverStartInfo {
    char AppName[kDriverNameSize];
    int SubDriverId;
    char SubDriverName[kDriverNameSize];
    int ModeId;
    char ModeName[kDriverNameSize];
    int Width;   // -1 for the window mode; the driver then writes the client size
    int Height;
    PlatWindow Window; // null: the headless display
};
static_assert(offsetof(DriverStartInfo, SubDriverId) == 512);
static_assert(offsetof(DriverStartInfo, SubDriverName) == 516);
static_assert(offsetof(DriverStartInfo, ModeId) == 1028);
static_assert(offsetof(DriverStartInfo, ModeName) == 1032);
static_assert(offsetof(DriverStartInfo, Width) == 1544);
static_assert(offsetof(DriverStartInfo, Height) == 1548);
static_assert(offsetof(DriverStartInfo, Window) == 1552);
static_assert(sizeof(DriverStartInfo) == 1560);

// The driver's frame statistics (the record FrameStats points at).
struct DriverFrameStats {
    int Unused[3];
    int TextureFetches;  // texture slot fetches this frame
    int LightmapFetches; // lightmap slot fetches this frame
    int Extra[8];
    int CurrentPass;     // a kPass_* value
};

// DriverFrameStats.CurrentPass values.
enum : int {
    kPass_None = 0,      // between passes
    kPass_World = 1,
    kPass_Meshes = 2,
    kPass_Models = 3,    // the sub-models
};
static_assert(offsetof(DriverFrameStats, TextureFetches) == 12);
static_assert(offsetof(DriverFrameStats, LightmapFetches) == 16);
static_assert(offsetof(DriverFrameStats, CurrentPass) == 52);
static_assert(sizeof(DriverFrameStats) == 56);

typedef int (*DriverEnumSubDriversCB)(int index, const char* name, void* context);
typedef int (*DriverEnumModesCB)(int index, const char* name, int width, int height, void* context);
typedef int (*DriverEnumFormatsCB)(FormatOffer* offer, void* context);

typedef int (*DriverEnumSubDriversFn)(DriverEnumSubDriversCB callback, void* context);
typedef int (*DriverEnumModesFn)(int subDriver, const char* subDriverName, DriverEnumModesCB callback, void* context);
typedef int (*DriverListPixelFormatsFn)(DriverEnumFormatsCB callback, void* context);
typedef int (*DriverStartFn)(DriverStartInfo* info);
typedef int (*DriverVoidFn)(void);
typedef int (*DriverSetActiveFn)(int active);
typedef THandle* (*THandleCreateFn)(int width, int height, int mipCount, const FormatOffer* offer);
typedef int (*THandleDestroyFn)(THandle* handle);
typedef int (*THandleLockFn)(THandle* handle, int mip, void** data);
typedef int (*THandleUnlockFn)(THandle* handle, int mip);
typedef int (*THandleAttachFn)(THandle* handle, THandle* companion);
typedef THandle* (*THandleGetAlphaFn)(THandle* handle);
typedef int (*THandleGetInfoFn)(THandle* handle, int mip, THandleInfo* info);
typedef void (*DriverReservedFn)(void);
typedef int (*DriverBeginSceneFn)(int callerFlag, int clearDepth, int reserved, const DriverRect* rect);
typedef int (*DriverDrawShadedPolyFn)(const DriverVertex* verts, int count, uint32_t flags);
typedef int (*DriverDrawWorldPolyFn)(const DriverVertex* verts, int count, THandle* texture,
                                     const DriverTexMapping* mapping, veSurface* lightmap, uint32_t flags);
typedef int (*DriverDrawMeshPolyFn)(const DriverVertex* verts, int count, THandle* texture, uint32_t flags);
typedef int (*DriverShadeShadowsFn)(float r, float g, float b, float a);
typedef int (*DriverBlitDecalFn)(THandle* handle, const DriverRect* source, int x, int y);
typedef int (*DriverSaveScreenShotFn)(const char* fileName);
typedef int (*DriverSetGammaFn)(float gamma);
typedef int (*DriverGetGammaFn)(float* gamma);
typedef int (*DriverApplyFogFn)(int enable, float r, float g, float b, float start, float end);
typedef int (*DriverSetBackdropColourFn)(float r, float g, float b);
typedef void (*DriverPrepareLightmapFn)(veSurface* surface, int* changed);
typedef int (*DriverLinkMultiTextureFn)(THandle** handles, int count);

struct DriverInterface {
    const char* Description;
    int VersionMajor;
    int VersionMinor;
    int LastError;
    char* LastErrorText; // kDriverErrorTextSize bytes, owned by the driver

    DriverEnumSubDriversFn EnumSubDrivers;
    DriverEnumModesFn EnumModes;
    DriverListPixelFormatsFn ListPixelFormats;
    DriverStartFn StartDriver;
    DriverVoidFn StopDriver;
    DriverVoidFn ResetTextures;
    DriverVoidFn WindowMoved;       // may be null
    DriverSetActiveFn SetActive;    // may be null

    THandleCreateFn THandleCreate;
    THandleDestroyFn THandleDestroy;
    THandleLockFn THandleLock;
    THandleUnlockFn THandleUnlock;
    THandleAttachFn THandleSetPalette;   // may be null
    DriverReservedFn THandleReserved;    // always null
    THandleAttachFn THandleSetAlpha;     // may be null
    THandleGetAlphaFn THandleGetAlpha;   // may be null
    THandleGetInfoFn THandleGetInfo;

    DriverBeginSceneFn BeginScene;
    DriverVoidFn EndScene;
    DriverVoidFn BeginWorld;
    DriverVoidFn EndWorld;
    DriverVoidFn BeginMeshes;
    DriverVoidFn EndMeshes;
    DriverVoidFn BeginModels;
    DriverVoidFn EndModels;
    DriverVoidFn BeginShadows;
    DriverVoidFn EndShadows;
    int ShadowLight;

    DriverDrawShadedPolyFn DrawShadedPoly;
    DriverDrawWorldPolyFn DrawWorldPoly;
    DriverDrawMeshPolyFn DrawMeshPoly;
    DriverDrawShadedPolyFn DrawShadowPoly;
    DriverShadeShadowsFn ShadeShadows;
    DriverBlitDecalFn BlitDecal;

    int DriverStatA;
    int DriverStatB;
    int WorldPolyCount;
    DriverFrameStats* FrameStats;

    DriverSaveScreenShotFn SaveScreenShot;
    DriverSetGammaFn SetGamma;
    DriverGetGammaFn GetGamma;
    DriverApplyFogFn ApplyFog;
    DriverSetBackdropColourFn SetBackdropColour;

    DriverPreferences* Preferences;
    DriverPrepareLightmapFn PrepareLightmap; // written by the engine
    DriverLinkMultiTextureFn LinkMultiTexture;   // may be null
    DriverLinkMultiTextureFn UnlinkMultiTexture; // may be null
};
static_assert(offsetof(DriverInterface, VersionMajor) == 8);
static_assert(offsetof(DriverInterface, VersionMinor) == 12);
static_assert(offsetof(DriverInterface, LastError) == 16);
static_assert(offsetof(DriverInterface, LastErrorText) == 24);
static_assert(offsetof(DriverInterface, EnumSubDrivers) == 32);
static_assert(offsetof(DriverInterface, SetActive) == 88);
static_assert(offsetof(DriverInterface, THandleCreate) == 96);
static_assert(offsetof(DriverInterface, THandleReserved) == 136);
static_assert(offsetof(DriverInterface, THandleGetInfo) == 160);
static_assert(offsetof(DriverInterface, BeginScene) == 168);
static_assert(offsetof(DriverInterface, EndShadows) == 240);
static_assert(offsetof(DriverInterface, ShadowLight) == 248);
static_assert(offsetof(DriverInterface, DrawShadedPoly) == 256);
static_assert(offsetof(DriverInterface, BlitDecal) == 296);
static_assert(offsetof(DriverInterface, DriverStatA) == 304);
static_assert(offsetof(DriverInterface, DriverStatB) == 308);
static_assert(offsetof(DriverInterface, WorldPolyCount) == 312);
static_assert(offsetof(DriverInterface, FrameStats) == 320);
static_assert(offsetof(DriverInterface, SaveScreenShot) == 328);
static_assert(offsetof(DriverInterface, SetBackdropColour) == 360);
static_assert(offsetof(DriverInterface, Preferences) == 368);
static_assert(offsetof(DriverInterface, PrepareLightmap) == 376);
static_assert(offsetof(DriverInterface, LinkMultiTexture) == 384);
static_assert(offsetof(DriverInterface, UnlinkMultiTexture) == 392);
static_assert(sizeof(DriverInterface) == 400);

// The library's only export: stores the driver's static record in *out and
// returns 1. Calling it again hands out the same record.
typedef int (*DriverHookFn)(DriverInterface** out);

} // extern "C"
