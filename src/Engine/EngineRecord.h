#pragma once
// The fields of the engine record. Of the areas only the engine and the
// world include this header (the world's renderer, lights and user polygons
// keep their per-engine state here and count into the frame counters:
// zv_record_readers in src/Engine/CMakeLists.txt); every other module holds
// a veEngine by pointer and goes through the functions of Engine/Engine.h.
// The targets allowed to include it define ZV_ENGINE_RECORD
// (zv_open_records in cmake/Zorvane.cmake): those two libraries, their
// tests and benchmarks, and the few test programs of areas above that set
// up a stand-in in it.
#if !defined(ZV_ENGINE_RECORD)
#error "Engine/EngineRecord.h belongs to the engine and the world: use the functions of Engine/Engine.h"
#endif

#include "Engine/Engine.h"
#include "Engine/EngineFont.h"

struct veEngineWorldSlot {
    veWorld* world;
    int references;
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
