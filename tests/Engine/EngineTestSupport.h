#pragma once
// Shared support of the engine tests: scratch driver folders with copies of
// the test driver libraries under driver-table names and a handle on each
// copy's state, stand-in worlds with the module table that drives them, and
// engines built and bound on those.
#include "Engine/FakeDriver/FakeDriver.h"

#include "Base/ErrorTrailSupport.h"
#include "Engine/Engine.h"
#include "Platform/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace enginetest {

// A folder of the test's own under the temporary folder, named by the
// process too: two runs of the suite at once on one machine (two checkouts,
// or a checkout and CI) must not write, or remove, each other's files.
inline std::filesystem::path ScratchDirectory()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zv_engine_") + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                       info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// One copy of a test driver in a scratch folder, loaded by the test so its
// state lives as long as the test needs it.
struct FakeCopy {
    void* library = nullptr;
    FakeDriverState* state = nullptr;
};

class FakeDrivers {
public:
    FakeDrivers() : dir_(ScratchDirectory()) {}
    ~FakeDrivers()
    {
        for (FakeCopy& c : copies_)
            Plat_LibraryFree(c.library);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Copies fake_<variant>.so as the platform file of the table name
    // ("Kestrona.dll" -> Kestrona.so) and returns its state.
    FakeDriverState* Install(const char* variant, const char* tableName)
    {
        char fileName[256];
        EXPECT_EQ(Plat_LibraryFileName(tableName, fileName, sizeof(fileName)), 1);
        const std::filesystem::path target = dir_ / fileName;
        std::filesystem::copy_file(std::filesystem::path(ZV_FAKE_DRIVER_DIR) / (std::string("fake_") + variant + ".so"),
                                   target, std::filesystem::copy_options::overwrite_existing);
        FakeCopy copy;
        copy.library = Plat_LibraryLoad(target.string().c_str());
        EXPECT_NE(copy.library, nullptr) << target;
        if (!copy.library)
            return nullptr;
        auto stateFn = reinterpret_cast<FakeDriverStateFn>(Plat_LibrarySymbol(copy.library, "FakeDriver_State"));
        auto resetFn = reinterpret_cast<FakeDriverResetFn>(Plat_LibrarySymbol(copy.library, "FakeDriver_Reset"));
        EXPECT_NE(stateFn, nullptr);
        EXPECT_NE(resetFn, nullptr);
        if (!stateFn || !resetFn)
            return nullptr;
        resetFn();
        copy.state = stateFn();
        copies_.push_back(copy);
        return copy.state;
    }

    std::string Directory() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
    std::vector<FakeCopy> copies_;
};

using zvtest::ErrorTrail;

inline const veDriverEntry* FindEntry(const veEngine* engine, const char* fileName, int id)
{
    for (const veDriverEntry* e = veSystem_NextDriverEntry(engine, nullptr); e; e = veSystem_NextDriverEntry(engine, e))
        if (std::strcmp(e->fileName, fileName) == 0 && e->id == id)
            return e;
    return nullptr;
}

struct EngineDeleter {
    void operator()(veEngine* e) const { veSystem_DisposeEngine(&e); }
};
using EnginePtr = std::unique_ptr<veEngine, EngineDeleter>;

// A world as far as the engine sees it; the world entries of FakeModules
// work on these.
struct FakeWorld {
    int references = 0;
    int freed = 0;
    int dirty = 0;
    veBitmapList* list = nullptr;
    int surfaceCount = 2;
    DriverLightmapDesc surfaces[3] = {};
    int renders = 0;
};

inline FakeWorld* AsFake(veWorld* w) { return reinterpret_cast<FakeWorld*>(w); }
inline veWorld* AsWorld(FakeWorld* w) { return reinterpret_cast<veWorld*>(w); }

// A module table with every entry the engine requires, the world entries
// standing in on FakeWorld records.
inline veModuleTable FakeModules()
{
    veModuleTable t{};
    t.world.AddReference = [](veWorld* w) { ++AsFake(w)->references; };
    t.world.Free = [](veWorld** w) {
        ++AsFake(*w)->freed;
        *w = nullptr;
    };
    t.world.GetBitmapList = [](veWorld* w) { return AsFake(w)->list; };
    t.world.BitmapsDirty = [](veWorld* w) { return &AsFake(w)->dirty; };
    t.world.NextLightmapSurface = [](veWorld* w, int* cursor) -> veSurface* {
        FakeWorld* f = AsFake(w);
        if (*cursor >= f->surfaceCount)
            return nullptr;
        // A veSurface begins with the driver's lightmap description.
        return reinterpret_cast<veSurface*>(&f->surfaces[(*cursor)++]);
    };
    // The renderer's entries: a world is drawn by counting, lightmaps never
    // change, cameras have no rectangle.
    t.world.RenderView = [](veEngine*, veWorld* w, veCamera*) { return ++AsFake(w)->renders, 1; };
    t.world.SetRenderState = [](veWorld*, veEngine*) {};
    t.light.BuildLightmap = [](veSurface*, int* changed) {
        if (changed)
            *changed = 0;
    };
    t.light.CreateTables = [](veEngine*) { return 1; };
    t.light.FreeTables = [](veEngine*) {};
    return t;
}

inline EnginePtr NewEngine(const std::string& driverDirectory, const char* appName = nullptr,
                           const veModuleTable& modules = FakeModules())
{
    return EnginePtr(veSystem_NewEngine(nullptr, driverDirectory.c_str(), appName, &modules));
}

// An engine bound to a copy of the good test driver, with the driver's
// preference word 0 set first; the mode is the entry's mode at modeIndex
// (0 is the window mode). get() is null when any step failed.
struct BoundEngine {
    FakeDrivers fakes;
    FakeDriverState* state = nullptr;
    EnginePtr engine;

    explicit BoundEngine(int prefs0 = 3, int modeIndex = 0, const veModuleTable& modules = FakeModules())
    {
        state = fakes.Install("good", "Kestrona.dll");
        if (!state)
            return;
        state->preferences.Words[0] = prefs0;
        engine = NewEngine(fakes.Directory(), "Zorvane 3D", modules);
        const veDriverEntry* entry = engine ? veSystem_NextDriverEntry(engine.get(), nullptr) : nullptr;
        if (!entry || veEngine_SelectDriverMode(engine.get(), entry, &entry->modes[modeIndex]) != 1)
            engine.reset();
    }
    veEngine* get() const { return engine.get(); }
    bool Frame() const { return veEngine_StartFrame(nullptr, get(), 1) == 1 && veEngine_FinishFrame(get()) == 1; }
};

} // namespace enginetest
