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
#include "Engine/ModuleTable.h"

struct veBitmap;
struct veBitmapList;
struct veCamera;
struct veEngine;   // its fields: Engine/EngineRecord.h, the engine's and the world's own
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

// A queued debug-text line (veEngine_QueueText), drawn at the end of the frame.
struct veEngineTextLine {
    int x;
    int y;
    char text[kEngineTextMaxLength + 1];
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
bool veEngine_DriverBound(const veEngine* engine);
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

// ---- Single fields, for the modules above the engine ----
// The record's fields are the engine's own (Engine/EngineRecord.h); these
// read or set one of them. All accept a null engine.
// The bound driver's interface; null while none is bound or without an engine.
DriverInterface* veEngine_GetDriver(const veEngine* engine);
// Binds a stand-in driver without loading a library (null unbinds); tests and benchmarks only.
void veEngine_BindDriverForTest(veEngine* engine, DriverInterface* driver);
// The entry in slot index of the engine's driver list (listed or not); null outside the slots.
veDriverEntry* veEngine_GetDriverEntry(veEngine* engine, int index);
// The mode of the last veEngine_SelectDriverMode; null without an engine.
const veDriverMode* veEngine_GetChosenMode(const veEngine* engine);
// The window the engine was created for; null for the headless display.
PlatWindow veEngine_GetWindow(const veEngine* engine);
// How many worlds are in the active list (veEngine_RebuildWorldList).
int veEngine_GetActiveWorldCount(const veEngine* engine);
// Adds one to a frame counter.
void veEngine_IncrementCounter(veEngine* engine, veEngineCounter counter);
// A frame counter's value; 0 without an engine.
int veEngine_GetCounter(const veEngine* engine, veEngineCounter counter);
// Zeroes every frame counter, as a frame start does.
void veEngine_ClearCounters(veEngine* engine);
// How many text lines are queued for the end of the frame.
int veEngine_GetTextLineCount(const veEngine* engine);
// Queued text line index, or null outside the queue.
const veEngineTextLine* veEngine_GetTextLine(const veEngine* engine, int index);
// The fog settings as veEngine_SetFog stored them; 0 (nothing written) without an engine.
int veEngine_GetFog(const veEngine* engine, int* enable, float* r, float* g, float* b, float* start, float* end);
// The bitmaps the engine keeps in the driver for its 2D drawing.
veBitmapList* veEngine_GetBitmapList(const veEngine* engine);
// Sets whether the engine's bitmaps are bound again at the next frame start (1) or count as bound (0).
void veEngine_SetBitmapsDirty(veEngine* engine, int value);
