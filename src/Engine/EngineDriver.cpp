// Binding the chosen render driver: loading its library for good, checking
// its versions, starting it, and unloading it again.
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include "Base/Error.h"
#include "Base/Text.h"
#include "Platform/System.h"

#include <cstring>

namespace {

constexpr const char* kSource = kEngineSource;

// What the driver calls when no light module is in the table: the lightmap
// keeps the texels it has.
void UnchangedLightmap(veSurface*, int* changed)
{
    if (changed)
        *changed = 0;
}

// The entries the engine calls without testing them first. A record that
// lacks one is refused like a record of another version.
bool HasRequiredEntries(const DriverInterface* d)
{
    return d->EnumSubDrivers && d->EnumModes && d->ListPixelFormats && d->StartDriver && d->StopDriver &&
           d->ResetTextures && d->THandleCreate && d->THandleDestroy && d->THandleLock && d->THandleUnlock &&
           d->THandleGetInfo && d->BeginScene && d->EndScene && d->BeginWorld && d->EndWorld && d->BeginMeshes &&
           d->EndMeshes && d->BeginModels && d->EndModels && d->BeginShadows && d->EndShadows &&
           d->DrawShadedPoly && d->DrawWorldPoly && d->DrawMeshPoly && d->DrawShadowPoly && d->ShadeShadows &&
           d->BlitDecal && d->SaveScreenShot && d->SetGamma && d->GetGamma && d->ApplyFog && d->SetBackdropColour;
}

// A selection that fails after its library was loaded frees it at once, so
// that a driver that could not be bound leaves nothing loaded.
int FailSelection(veEngine* engine)
{
    if (engine->library)
        Plat_LibraryFree(engine->library);
    engine->library = nullptr;
    engine->driver = nullptr;
    engine->driverActive = 0;
    return 0;
}

// An entry whose text is a driver's file or sub-driver name.
#define VE_ERROR_NAMING(name) veError_AddName(kSource, __LINE__, (name))

} // namespace

bool veEngine_DriverBound(const veEngine* engine)
{
    return engine && engine->driverActive && engine->driver;
}

int veEngine_DriverIndex(const veEngine* engine, const veDriverEntry* entry)
{
    if (!engine || !entry)
        return -1;
    for (int i = 0; i < kEngineDriverSlots; ++i)
        if (&engine->drivers[i] == entry)
            return i;
    return -1;
}

int veEngine_SelectDriverMode(veEngine* engine, const veDriverEntry* entry, const veDriverMode* mode)
{
    if (!engine || !entry || !mode) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    // The shell may hand us the engine's own entry and mode; copy them before
    // anything can change the list.
    const veDriverEntry chosenEntry = *entry;
    const veDriverMode chosenMode = *mode;
    if (!veEngine_UnloadDriver(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (engine->driverActive) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    engine->chosenEntry = chosenEntry;
    engine->chosenMode = chosenMode;

    engine->library = veEngine_LoadDriverLibrary(engine->driverDirectory, engine->chosenEntry.fileName);
    if (!engine->library) {
        VE_ERROR_NAMING(engine->chosenEntry.fileName);
        return FailSelection(engine);
    }
    DriverHookFn hook = reinterpret_cast<DriverHookFn>(Plat_LibrarySymbol(engine->library, kDriverHookName));
    if (!hook) {
        VE_ERROR_NAMING(engine->chosenEntry.fileName);
        return FailSelection(engine);
    }
    if (!hook(&engine->driver) || !engine->driver) {
        engine->driver = nullptr;
        VE_ERROR_NAMING(engine->chosenEntry.fileName);
        return FailSelection(engine);
    }
    DriverInterface* driver = engine->driver;
    if (driver->VersionMajor != kDriverVersionMajor || driver->VersionMinor != kDriverVersionMinor ||
        !HasRequiredEntries(driver)) {
        VE_ERROR_NAMING(engine->chosenEntry.fileName);
        return FailSelection(engine);
    }
    driver->PrepareLightmap =
        engine->modules.light.BuildLightmap ? engine->modules.light.BuildLightmap : UnchangedLightmap;

    DriverStartInfo info;
    std::memset(&info, 0, sizeof(info));
    veStr_Copy(info.AppName, sizeof(info.AppName), engine->appName);
    info.SubDriverId = engine->chosenEntry.id;
    veStr_Copy(info.SubDriverName, sizeof(info.SubDriverName), engine->chosenEntry.name);
    info.ModeId = engine->chosenMode.id;
    veStr_Copy(info.ModeName, sizeof(info.ModeName), engine->chosenMode.name);
    info.Width = engine->chosenMode.width;
    info.Height = engine->chosenMode.height;
    info.Window = engine->window;
    if (!driver->StartDriver(&info)) {
        VE_ERROR(kSource, " [ERROR_ENG] El driver no ha podido arrancar");
        VE_ERROR_NAMING(engine->chosenEntry.name);
        return FailSelection(engine);
    }
    engine->driverActive = 1;
    if (!veEngine_ChoosePixelFormats(engine)) {
        // A started driver whose formats cannot be read is of no use: stop
        // it again rather than leave it half bound.
        VE_ERROR(kSource, nullptr);
        driver->StopDriver();
        return FailSelection(engine);
    }
    engine->bitmapsDirty = 1;
    return 1;
}

int veEngine_CompleteModeSet(veEngine* engine, const veDriverMode* mode)
{
    (void)mode;
    if (!engine || !engine->driverActive) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veEngine_SetWorldsDirty(engine, 1);
    engine->bitmapsDirty = 1;
    veEngine_ApplyGamma(engine);
    veEngine_ApplyFog(engine);
    const veLogoEntries& logo = engine->modules.logo;
    if (logo.FirstPart && !logo.FirstPart(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (logo.SecondPart && !logo.SecondPart(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    return 1;
}

int veEngine_ReleaseTextures(veEngine* engine)
{
    if (!engine || !engine->driver) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!veEngine_UnbindAll(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!engine->driver->ResetTextures()) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    veEngine_ApplyFog(engine);
    return 1;
}

int veEngine_UnloadDriver(veEngine* engine)
{
    if (!engine) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    if (!engine->driverActive)
        return 1;
    if (!veEngine_ReleaseTextures(engine)) {
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    engine->driver->StopDriver();
    Plat_LibraryFree(engine->library);
    engine->library = nullptr;
    engine->driverActive = 0;
    engine->driver = nullptr;
    return 1;
}
