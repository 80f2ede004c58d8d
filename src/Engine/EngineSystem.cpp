// Creation and disposal of the engine object, and the listing of the render
// drivers of the driver table.
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/PtrSet.h"
#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Platform/System.h"

#include <cstring>

namespace {

// Creates the engine record, fills its driver list and tears everything down again. Listing loads
// each library of the driver table briefly, lets its enumeration callbacks append sub-drivers and
// modes to the record, and frees it; binding a driver for good happens elsewhere. The callbacks
// find their place through listingRow, listingEntry and the temporarily set driver field, so they
// work only during a listing. The Next functions then walk the finished lists.
constexpr const char* kSource = kEngineSystemSource;
constexpr float kDefaultShadowAlpha = 96.0f;

// The empty string is answered first, since n - 1 would otherwise wrap around and read outside the
// text.
bool EndsWithSeparator(const char* directory)
{
    const size_t n = std::strlen(directory);
    if (n == 0)
        return false;
    const char last = directory[n - 1];
    return last == '\\' || last == '/' || last == ':';
}

// The parts of the engine record that modules above the engine own. The
// table's check made sure each free entry is there when its create entry is.
void FreeModuleParts(veEngine* engine)
{
    // Each pointer is cleared after its free entry ran, so a second call does nothing. Disposal
    // relies on this: it frees the user polygons early and calls here later for the light tables.
    if (engine->userPolyStorage && engine->modules.userPolys.FreeEngine)
        engine->modules.userPolys.FreeEngine(engine);
    engine->userPolyStorage = nullptr;
    if (engine->lightTables && engine->modules.light.FreeTables)
        engine->modules.light.FreeTables(engine);
    engine->lightTables = nullptr;
}

// Undoes whatever creation got through; every step tolerates a part that
// was never made.
void FreeEngineRecord(veEngine* engine, bool poolsTaken)
{
    // The font goes before the bitmap list because freeing it unregisters it from that list.
    if (engine->font)
        veEngine_FreeFont(engine);
    FreeModuleParts(engine);
    if (engine->bitmapList) {
        veBitmapList_Release(engine->bitmapList);
        engine->bitmapList = nullptr;
    }
    // False only when vePtrSet_InitPools itself failed, so that each release matches a successful
    // take.
    if (poolsTaken)
        vePtrSet_ReleasePools();
    // The record goes last: the module entry points called above are stored in it.
    veHeap_Free(engine);
}

// An entry whose text is a driver's file or sub-driver name.
#define VE_ERROR_NAMING(name) veError_AddName(kSource, __LINE__, (name))

} // namespace

// Row order is also the order in which drivers are listed. Each entry keeps a copy of its row's
// text, from which the library is loaded again at binding.
const char veDriverTable[kEngineDriverTableRows][200] = {
    "Kestrona.dll", "Brisko.dll", "Tamvelia.dll", "Pellumi.dll", "Pellumi2.dll",
    "Nuvarc.dll",   "Filarin.dll", "Sorvatil.dll", "",
};

// Parts are made in the order they depend on each other, and a failure hands the record to
// FreeEngineRecord. That works at any stage because the record starts zeroed, so a part not yet
// made reads as null.
veEngine* veSystem_NewEngine(PlatWindow window, const char* driverDirectory, const char* appName,
                             const veModuleTable* modules)
{
    if (!veModules_CheckEngine(modules)) {
        VE_ERROR(kSource, nullptr);
        return nullptr;
    }
    veEngine* engine = static_cast<veEngine*>(veHeap_AllocateClear(sizeof(veEngine)));
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return nullptr;
    }
    // Copied before the first step that can fail, because the cleanup calls the modules' free
    // entries through this copy.
    engine->modules = *modules;
    if (!vePtrSet_InitPools()) {
        VE_ERROR(kSource, nullptr);
        FreeEngineRecord(engine, false);
        return nullptr;
    }
    if (!veStr_Copy(engine->driverDirectory, sizeof(engine->driverDirectory), driverDirectory)) {
        VE_ERROR(kSource, " [ERROR_ENG] Directorio de drivers demasiado largo");
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    engine->window = window;
    // Unlike the directory, the application name is not checked: a failed copy does not stop the
    // creation.
    veStr_Copy(engine->appName, sizeof(engine->appName), appName);
    engine->timerFrequency = Plat_QueryPerformanceFrequency();
    // A finished engine therefore has a positive timer frequency, which can be divided by.
    if (engine->timerFrequency <= 0) {
        VE_ERROR(kSource, nullptr);
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    for (int i = 0; i < kEngineIntensityCount; ++i) {
        // Spreads the start values between 50 and 245: index 3 gives 195 + 50 = 245, index 4 gives
        // 260 % 200 + 50 = 110.
        engine->intensities[i] = static_cast<int16_t>((65 * i) % 200 + 50);
        engine->intensityDirections[i] = 0;
    }
    // The result is ignored and finding no driver is no failure, so an engine can exist with an
    // empty list.
    veSystem_ListDrivers(engine, engine->driverDirectory);
    // Must exist before veEngine_LoadFont, which registers the font bitmap with the engine.
    engine->bitmapList = veBitmapList_New();
    if (!engine->bitmapList) {
        VE_ERROR(kEngineSource, nullptr);
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    if (engine->modules.light.CreateTables && !engine->modules.light.CreateTables(engine)) {
        VE_ERROR(kSource, nullptr);
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    if (engine->modules.userPolys.PrepareEngine && !engine->modules.userPolys.PrepareEngine(engine)) {
        VE_ERROR(kSource, nullptr);
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    if (!veEngine_LoadFont(engine)) {
        VE_ERROR(kSource, nullptr);
        FreeEngineRecord(engine, true);
        return nullptr;
    }
    engine->bitmapsDirty = 1;
    engine->showStatistics = 1;
    engine->gammaWanted = 1.0f;
    engine->gammaApplied = 1.0f;
    veEngine_ApplyFog(engine);
    engine->shadowEnable = 0;
    engine->shadowLightCount = 0;
    engine->shadowAlpha = kDefaultShadowAlpha;
    return engine;
}

// Worlds, user polygons and font go first, while a bound driver is still running. The light tables
// outlive the driver, whose PrepareLightmap may be the light module's own function. The caller's
// pointer is nulled at the end, so a second call returns at once.
void veSystem_DisposeEngine(veEngine** owner)
{
    if (!owner || !*owner)
        return;
    veEngine* engine = *owner;
    veEngine_FreeAllWorlds(engine);
    if (engine->userPolyStorage && engine->modules.userPolys.FreeEngine)
        engine->modules.userPolys.FreeEngine(engine);
    engine->userPolyStorage = nullptr;
    veEngine_FreeFont(engine);
    // On failure this leaves driverActive set, which is what the next test looks for.
    veEngine_UnloadDriver(engine);
    if (engine->driverActive) {
        // The driver would not let go of its textures: stop it anyway, the
        // engine is going away.
        engine->driver->StopDriver();
        Plat_LibraryFree(engine->library);
        engine->library = nullptr;
        engine->driver = nullptr;
        engine->driverActive = 0;
    }
    FreeModuleParts(engine);
    veBitmapList_Release(engine->bitmapList);
    engine->bitmapList = nullptr;
    vePtrSet_ReleasePools();
    veHeap_Free(engine);
    *owner = nullptr;
}

// The caller owns the returned library and must free it with Plat_LibraryFree.
void* veEngine_LoadDriverLibrary(const char* directory, const char* tableRow)
{
    if (!tableRow || !*tableRow) {
        VE_ERROR(kSource, nullptr);
        return nullptr;
    }
    char fileName[kEngineDriverFileNameSize];
    if (!Plat_LibraryFileName(tableRow, fileName, sizeof(fileName))) {
        VE_ERROR_NAMING(tableRow);
        return nullptr;
    }
    // An empty directory is the current one.
    const char* dir = (directory && *directory) ? directory : ".";
    char path[kEngineMaxLibraryPath + 1];
    // Once a piece does not fit, the later ones are skipped and nothing is loaded from a cut-off
    // path. With 255 characters in all, a directory of 250 plus the separator leaves 4 for the
    // file name.
    int fits = veStr_Copy(path, sizeof(path), dir);
    if (fits && !EndsWithSeparator(dir))
        fits = veStr_Append(path, sizeof(path), "\\");
    if (fits)
        fits = veStr_Append(path, sizeof(path), fileName);
    if (!fits) {
        VE_ERROR(kSource, " [ERROR_ENG] Ruta de la librería del driver demasiado larga");
        return nullptr;
    }
    // A library that is not there is simply not offered: no log entry.
    return Plat_LibraryLoad(path);
}

// Starts the list afresh, so entries from an earlier listing are overwritten in place and pointers
// to them show the new contents. Returns 1 even when no library was found.
int veSystem_ListDrivers(veEngine* engine, const char* driverDirectory)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    engine->driverCount = 0;
    engine->listingEntry = nullptr;
    if (veDriverTable[0][0] == '\0') {
        engine->driver = nullptr;
        return 1;
    }
    for (int row = 0; row < kEngineDriverTableRows && veDriverTable[row][0] != '\0'; ++row) {
        void* library = veEngine_LoadDriverLibrary(driverDirectory, veDriverTable[row]);
        if (!library)
            continue;
        // Set before the enumeration because veSystem_OnSubDriver copies this row's text into the
        // entry.
        engine->listingRow = row;
        DriverHookFn hook = reinterpret_cast<DriverHookFn>(Plat_LibrarySymbol(library, kDriverHookName));
        DriverInterface* record = nullptr;
        // A library without a usable hook is passed over without a log entry, unlike the
        // mismatches below.
        if (!hook || !hook(&record) || !record) {
            Plat_LibraryFree(library);
            continue;
        }
        // The version is compared before any entry pointer is read, since a record of another
        // version may be laid out differently.
        if (record->VersionMajor != kDriverVersionMajor || record->VersionMinor != kDriverVersionMinor) {
            Plat_LibraryFree(library);
            VE_ERROR_NAMING(veDriverTable[row]);
            continue;
        }
        // Only the two entries that listing calls are tested. A driver lacking others is still
        // listed and is refused by veEngine_SelectDriverMode.
        if (!record->EnumSubDrivers || !record->EnumModes) {
            Plat_LibraryFree(library);
            VE_ERROR_NAMING(veDriverTable[row]);
            continue;
        }
        // Lent to the callback, which calls EnumModes through it. driverActive is not touched, so
        // this does not count as binding, and the pointer is cleared before its library is freed.
        engine->driver = record;
        record->EnumSubDrivers(veSystem_OnSubDriver, engine);
        engine->driver = nullptr;
        engine->listingEntry = nullptr;
        Plat_LibraryFree(library);
    }
    engine->driver = nullptr;
    return 1;
}

// Answers 1 for a sub-driver that was added or skipped, and 0 when the list is full or its modes
// could not be listed.
int veSystem_OnSubDriver(int index, const char* name, void* context)
{
    veEngine* engine = static_cast<veEngine*>(context);
    if (!engine || !engine->driver)
        return 0;
    // A name needs room for its terminator. Skipped names leave gaps in the ids: if index 1 of 0,
    // 1, 2 is skipped, slots 0 and 1 hold ids 0 and 2.
    if (!name || std::strlen(name) >= kDriverNameSize)
        return 1;
    if (engine->driverCount >= kEngineMaxDrivers)
        return 0;
    veDriverEntry* entry = &engine->drivers[engine->driverCount];
    // Also zeroes modeCount, at which veSystem_OnMode appends; a reused slot would otherwise keep
    // its old modes.
    std::memset(entry, 0, sizeof(*entry));
    entry->id = index;
    veStr_Copy(entry->name, sizeof(entry->name), name);
    veStr_Copy(entry->fileName, sizeof(entry->fileName), veDriverTable[engine->listingRow]);
    engine->listingEntry = entry;
    const int listed = engine->driver->EnumModes(entry->id, entry->name, veSystem_OnMode, engine);
    engine->listingEntry = nullptr;
    // The entry is counted only after its modes were listed, so a failed one stays outside the
    // list and its slot is used again.
    if (!listed)
        return 0;
    ++engine->driverCount;
    return 1;
}

// Appends to the entry that veSystem_OnSubDriver is filling; outside that call listingEntry is
// null and the mode is refused. The id keeps the driver's own index, even after skipped modes.
int veSystem_OnMode(int index, const char* name, int width, int height, void* context)
{
    veEngine* engine = static_cast<veEngine*>(context);
    if (!engine || !engine->listingEntry)
        return 0;
    if (!name || std::strlen(name) >= kDriverNameSize)
        return 1;
    veDriverEntry* entry = engine->listingEntry;
    if (entry->modeCount >= kEngineMaxModes)
        return 0;
    veDriverMode* mode = &entry->modes[entry->modeCount];
    mode->id = index;
    veStr_Copy(mode->name, sizeof(mode->name), name);
    mode->width = width;
    mode->height = height;
    ++entry->modeCount;
    return 1;
}

// Pass null for the first entry, then the pointer last returned. It must point into the engine's
// own array, not to a copy, because its index comes from pointer subtraction. With 3 drivers, the
// entry at index 2 yields null.
const veDriverEntry* veSystem_NextDriverEntry(const veEngine* engine, const veDriverEntry* previous)
{
    if (!engine || engine->driverCount <= 0)
        return nullptr;
    if (!previous)
        return &engine->drivers[0];
    const ptrdiff_t index = previous - engine->drivers;
    if (index < 0 || index + 1 >= engine->driverCount)
        return nullptr;
    return &engine->drivers[index + 1];
}

// Walks as veSystem_NextDriverEntry does; previous must belong to this same entry's modes.
const veDriverMode* veSystem_NextDriverMode(const veDriverEntry* entry, const veDriverMode* previous)
{
    if (!entry || entry->modeCount <= 0)
        return nullptr;
    if (!previous)
        return &entry->modes[0];
    const ptrdiff_t index = previous - entry->modes;
    if (index < 0 || index + 1 >= entry->modeCount)
        return nullptr;
    return &entry->modes[index + 1];
}

const char* veSystem_GetDriverName(const veDriverEntry* entry)
{
    return entry ? entry->name : nullptr;
}

const char* veSystem_GetModeName(const veDriverMode* mode)
{
    return mode ? mode->name : nullptr;
}

// Either output may be null if not wanted. The window mode's -1 x -1 is passed on unchanged.
int veSystem_GetModeSize(const veDriverMode* mode, int* width, int* height)
{
    if (!mode)
        return 0;
    if (width)
        *width = mode->width;
    if (height)
        *height = mode->height;
    return 1;
}
