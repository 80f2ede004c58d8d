#pragma once
// The engine object: the one record through which the program uses the 3D
// engine. It owns the binding to the render driver, the registered worlds,
// the bitmaps that must live in the driver, the debug-text font and queue,
// the frame bracket with its statistics, and the fog, gamma and shadow
// settings.
//
// Life: veSystem_NewEngine lists the drivers of the driver table; the shell
// then binds one with veEngine_SelectDriverMode and veEngine_CompleteModeSet;
// every frame is bracketed by veEngine_StartFrame and veEngine_FinishFrame;
// veSystem_DisposeEngine stops and unloads the driver and frees everything.
// One thread; nothing here is re-entrant.
//
// Every function returns 1 / a pointer on success and 0 / null on failure,
// after adding an error-log entry (kEngineSource or kEngineSystemSource).
#include <cstdint>

#include "DriverApi/DriverInterface.h"
#include "Engine/EngineFont.h"
#include "Engine/ModuleTable.h"

struct veBitmap;
struct veBitmapList;
struct veCamera;
struct veWorld;

// Source names of the engine's error-log entries.
constexpr const char* kEngineSource = "Engine\\engine";
constexpr const char* kEngineSystemSource = "Engine\\System";

constexpr int kEngineDriverSlots = 12;       // at most kEngineMaxDrivers used
constexpr int kEngineMaxDrivers = 11;
constexpr int kEngineModeSlots = 32;         // at most kEngineMaxModes used
constexpr int kEngineMaxModes = 31;
constexpr int kEngineDriverFileNameSize = 256;
constexpr int kEngineMaxLibraryPath = 255;   // longer library paths are refused
constexpr int kEngineAppNameSize = 200;
constexpr int kEngineDirectorySize = 260;
constexpr int kEngineMaxWorlds = 8;
constexpr int kEngineIntensityCount = 20;
constexpr int kEngineTextLines = 20;
constexpr int kEngineTextMaxLength = 80;
constexpr int kEngineFormatUses = 7;
constexpr int kEngineMaxOffers = 100;
constexpr int kEngineFpsRing = 20;

// The fixed table of driver library names, in the system's own form; the
// platform maps each to its file name. Ended by an empty row.
constexpr int kEngineDriverTableRows = 9;
extern const char veDriverTable[kEngineDriverTableRows][200];

struct veDriverMode {
    int id;                        // the index EnumModes gave it
    char name[kDriverNameSize];
    int width;                     // -1 x -1: the window mode
    int height;
};

struct veDriverEntry {
    int id;                        // the index EnumSubDrivers gave it
    char name[kDriverNameSize];
    char fileName[kEngineDriverFileNameSize]; // its driver-table row
    veDriverMode modes[kEngineModeSlots];
    int modeCount;
};

struct veEngineTextLine {
    int x;
    int y;
    char text[kEngineTextMaxLength + 1];
};

struct veEngineWorldSlot {
    veWorld* world;
    int references;
};

// The ten frame counters, zeroed at every frame start and increased by the
// renderers.
enum veEngineCounter : int {
    veCounter_WorldPolys = 0,    // the world renderer's two polygon counters
    veCounter_WorldPolysSent = 1,
    veCounter_DriverPolys = 2,   // the driver's WorldPolyCount, copied at frame end
    veCounter_Models = 3,
    veCounter_Mirrors = 4,
    veCounter_Actors = 5,
    veCounter_DynamicLights = 6,
    veCounter_FogLights = 7,
    veCounter_LightsA = 8,       // kept, not shown
    veCounter_LightsB = 9,
    veCounter_Count = 10,
};

// The seven texture uses the engine chooses a driver offer for.
enum veEngineTextureUse : int {
    veTexUse_World = 0,        // 0x40000
    veTexUse_Lightmap = 1,     // 0x4
    veTexUse_Texture = 2,      // 0x2
    veTexUse_AlphaTexture = 3, // 0x2 with alpha
    veTexUse_Surface2D = 4,    // 0x1
    veTexUse_Palette = 5,      // 0x8
    veTexUse_AlphaHandle = 6,  // 0x10
};

struct veEngine {
    // Driver list (filled at creation).
    veDriverEntry drivers[kEngineDriverSlots];
    int driverCount;
    int listingRow;                // the driver-table row being listed
    veDriverEntry* listingEntry;   // the entry being filled while listing

    // Driver binding.
    int driverActive;
    void* library;
    veDriverEntry chosenEntry;
    veDriverMode chosenMode;
    DriverInterface* driver;       // null while no driver is bound

    int64_t timerFrequency;
    int counters[veCounter_Count];
    int64_t frameStartCount;

    // Font: glyph origins hold x in the upper and y in the lower 16 bits.
    veBitmap* font;
    uint32_t glyphOrigins[kEngineFontGlyphCount];

    veEngineTextLine textLines[kEngineTextLines];
    int textLineCount;

    void* userPolyStorage;         // owned by the user-polygon module

    PlatWindow window;
    char appName[kEngineAppNameSize];

    int16_t intensities[kEngineIntensityCount];
    int16_t intensityDirections[kEngineIntensityCount];

    veEngineWorldSlot worldSlots[kEngineMaxWorlds];
    int activeWorldCount;
    veWorld* activeWorlds[kEngineMaxWorlds];

    void* lightTables;             // owned by the light module

    int bitmapsDirty;
    int showStatistics;
    char driverDirectory[kEngineDirectorySize];
    veBitmapList* bitmapList;

    int formatChosen[kEngineFormatUses];
    FormatOffer formats[kEngineFormatUses];
    DriverPreferences preferences;
    int offeredFormats[kEngineMaxOffers];
    int offeredFormatCount;

    float gammaWanted;
    float gammaApplied;

    int fogEnable;
    float fogR, fogG, fogB;
    float fogStart, fogEnd;

    int shadowEnable;
    int shadowLightCount;
    float shadowR, shadowG, shadowB;
    float shadowAlpha;

    int inFrame;

    // Frame-rate ring of the statistics lines.
    float fpsRing[kEngineFpsRing];
    uint32_t frameNumber;
    float lastFps;

    // The entry points of the modules above the engine, copied at creation.
    veModuleTable modules;
};

// ---- Creation and disposal ----
// window may be null (headless display). driverDirectory is where the driver
// libraries are looked for (the current directory: "." or ""); at most 259
// characters. The application name is taken from appName (may be null).
// modules is copied; a table without an entry the engine requires
// (veModules_CheckEngine) fails the creation.
veEngine* veSystem_NewEngine(PlatWindow window, const char* driverDirectory, const char* appName,
                             const veModuleTable* modules);
void veSystem_DisposeEngine(veEngine** engine);

// ---- Driver listing and binding ----
// Whether a driver is bound and started (engine may be null).
inline bool veEngine_DriverBound(const veEngine* engine)
{
    return engine && engine->driverActive && engine->driver;
}
// The place of a driver entry in the engine's list, or -1 for a null entry
// or engine, or an entry that is not one of the engine's.
int veEngine_DriverIndex(const veEngine* engine, const veDriverEntry* entry);
int veSystem_ListDrivers(veEngine* engine, const char* driverDirectory);
int veSystem_OnSubDriver(int index, const char* name, void* engine);
int veSystem_OnMode(int index, const char* name, int width, int height, void* engine);
// Loads directory + "\" + the library's platform file name; no separator is
// added when the directory ends in '/', ':' or '\'. Refuses paths over 255
// characters. Returns the library or null.
void* veEngine_LoadDriverLibrary(const char* directory, const char* tableRow);
int veEngine_SelectDriverMode(veEngine* engine, const veDriverEntry* entry, const veDriverMode* mode);
int veEngine_CompleteModeSet(veEngine* engine, const veDriverMode* mode);
int veEngine_UnloadDriver(veEngine* engine);
int veEngine_ReleaseTextures(veEngine* engine);

const veDriverEntry* veSystem_NextDriverEntry(const veEngine* engine, const veDriverEntry* previous);
const veDriverMode* veSystem_NextDriverMode(const veDriverEntry* entry, const veDriverMode* previous);
const char* veSystem_GetDriverName(const veDriverEntry* entry);
const char* veSystem_GetModeName(const veDriverMode* mode);
int veSystem_GetModeSize(const veDriverMode* mode, int* width, int* height);

// ---- Worlds ----
int veEngine_RegisterWorld(veWorld* world, veEngine* engine);
int veEngine_UnregisterWorld(veEngine* engine, veWorld* world);
int veEngine_FreeAllWorlds(veEngine* engine);
void veEngine_RebuildWorldList(veEngine* engine);
void veEngine_SetWorldsDirty(veEngine* engine, int value);

// ---- Frame ----
// camera may be null. callerFlag is passed on to BeginScene (the shell passes
// whether the screen is to be cleared).
int veEngine_StartFrame(veCamera* camera, veEngine* engine, int callerFlag);
int veEngine_FinishFrame(veEngine* engine);
int veEngine_DrawWorld(veWorld* world, veCamera* camera, veEngine* engine);

// ---- 2D drawing ----
// Queues a text line drawn at the end of the frame with the 8 x 14 font.
// Texts over 80 characters and a 21st line are refused with result 0.
int veEngine_PrintAt(veEngine* engine, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
int veEngine_QueueText(veEngine* engine, const char* text, int x, int y);
int veEngine_DrawQueuedText(veEngine* engine);

// A screen rectangle in the engine's order {left, right, top, bottom}.
struct veEngineRect {
    int left, right, top, bottom;
};
struct veEngineColor {
    float r, g, b;
};
constexpr int kScreenLimitX = 1919;
constexpr int kScreenLimitY = 1199;

int veEngine_DrawScreenBitmap(const veEngineColor* color, const veEngineRect* rect, veEngine* engine,
                              veBitmap* bitmap, float alpha);
int veEngine_DrawScreenPoly(veBitmap* bitmap, int count, veEngine* engine, const DriverVertex* vertices,
                            uint32_t flags);
int veEngine_BlitBitmap(veEngine* engine, veBitmap* bitmap, int x, int y, const veEngineRect* source);

// ---- Window notifications ----
// Both do nothing and return 1 without a bound driver or its entry.
int veEngine_NotifyWindowMoved(veEngine* engine);
int veEngine_NotifyActive(veEngine* engine, int active);

// ---- Fog, shadows, gamma, statistics ----
int veEngine_SetFog(veEngine* engine, int enable, float r, float g, float b, float start, float end);
int veEngine_ApplyFog(veEngine* engine);
int veEngine_SetShadows(veEngine* engine, int enable, int lightCount, float r, float g, float b, float alpha);
int veEngine_ChangeGamma(veEngine* engine, float gamma);
int veEngine_ApplyGamma(veEngine* engine);
void veEngine_StepIntensities(veEngine* engine);
int veEngine_SetStatistics(veEngine* engine, int on);
int veEngine_SaveScreenShot(veEngine* engine, const char* fileName);

// ---- Font ----
int veEngine_LoadFont(veEngine* engine);
int veEngine_FreeFont(veEngine* engine);

// ---- Driver textures and the bitmap list ----
int veEngine_ChoosePixelFormats(veEngine* engine);
const FormatOffer* veEngine_PickFormat(const FormatOffer* offers, int count, int alphaNeeded, uint32_t usage);
THandle* veEngine_NewTextureHandle(veEngine* engine, int width, int height, int mipCount, int use);
int veEngine_BindLightmaps(veWorld* world, veEngine* engine);
int veEngine_UnbindLightmaps(veWorld* world, veEngine* engine);
int veEngine_RegisterBitmap(veBitmap* bitmap, veEngine* engine);
int veEngine_UnregisterBitmap(veEngine* engine, veBitmap* bitmap);
int veEngine_UnbindAll(veEngine* engine);
int veEngine_UnbindWorlds(veEngine* engine);
int veEngine_BindAll(veEngine* engine);
int veEngine_BindWorlds(veEngine* engine);
int veEngine_RebindIfDirty(veEngine* engine);
