#pragma once
// Scratch driver folders with copies of the test driver libraries under
// driver-table names, and a handle on each copy's state.
#include "Engine/FakeDriver/FakeDriver.h"

#include "Base/Error.h"
#include "Engine/Engine.h"
#include "Platform/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

inline std::filesystem::path ScratchDirectory()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zv_engine_") + info->test_suite_name() + "_" + info->name();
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

// The log has no clear and keeps its 30 newest entries: filling it with
// blank entries leaves only what a test adds afterwards to be found.
inline void ClearLog()
{
    for (int i = 0; i < kErrorLogCapacity; ++i)
        veError_Add(nullptr, 0, nullptr);
}

inline bool LogHas(const char* text)
{
    for (int i = 0; i < veError_GetCount(); ++i) {
        const char* entry = nullptr;
        int32_t code = 0;
        if (veError_GetEntry(i, &code, &entry) && std::strstr(entry, text))
            return true;
    }
    return false;
}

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

} // namespace enginetest
