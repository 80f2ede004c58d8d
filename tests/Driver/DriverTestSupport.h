#pragma once
// Loads the built Filarin library the way the engine does and drives it on
// the headless display, in a scratch folder of its own (the driver writes
// its logs to the current directory).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "DriverApi/DriverInterface.h"
#include "Platform/Display.h"
#include "Platform/Platform.h"
#include "Platform/System.h"

class DriverTest : public ::testing::Test {
protected:
    // The window mode's client size and the budget; tests change them
    // before Start.
    PlatHeadlessDisplayConfig config_ = {1920, 1080, 32, 64, 48, 0};

    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("zv_driver_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);

        char name[256];
        ASSERT_EQ(Plat_LibraryFileName("Filarin.dll", name, sizeof(name)), 1);
        const std::string path = std::string(ZV_BIN_DIR) + "/" + name;
        lib_ = Plat_LibraryLoad(path.c_str());
        ASSERT_NE(lib_, nullptr) << path;
        hook_ = reinterpret_cast<DriverHookFn>(Plat_LibrarySymbol(lib_, "DriverHook"));
        ASSERT_NE(hook_, nullptr);
        ASSERT_EQ(hook_(&drv_), 1);
        ASSERT_NE(drv_, nullptr);
    }

    void TearDown() override
    {
        if (drv_ && started_) drv_->StopDriver();
        if (lib_) Plat_LibraryFree(lib_);
        Plat_DisplayConfigureHeadless(nullptr);
        Plat_Shutdown();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the window mode (or a full-screen size) on the headless display.
    int Start(int width = -1, int height = -1)
    {
        Plat_DisplayConfigureHeadless(&config_);
        return StartWith("DriverTest", width, height, nullptr);
    }

    // Starts the driver's only sub-driver in the window mode (width -1) or a
    // full-screen size, on the window given (null: none).
    int StartWith(const char* appName, int width, int height, PlatWindow window)
    {
        std::memset(&info_, 0, sizeof(info_));
        std::strcpy(info_.AppName, appName);
        std::strcpy(info_.SubDriverName, "WireFrame (D3D)");
        std::strcpy(info_.ModeName, width < 0 ? "WindowMode" : "mode");
        info_.Width = width;
        info_.Height = height;
        info_.Window = window;
        started_ = drv_->StartDriver(&info_) == 1;
        return started_;
    }

    static std::string ReadFile(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The back buffer as 0xRRGGBB values, row by row, read through the
    // driver's own screenshot.
    std::vector<uint32_t> BackBuffer(int* w, int* h)
    {
        std::vector<uint32_t> out;
        if (drv_->SaveScreenShot("frame.bmp") != 1) return out;
        const std::string bmp = ReadFile("frame.bmp");
        auto u16 = [&](size_t o) { return uint32_t(uint8_t(bmp[o])) | uint32_t(uint8_t(bmp[o + 1])) << 8; };
        auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
        *w = int(u32(18));
        *h = int(u32(22));
        const int bits = int(u16(28));
        const size_t row = (size_t(*w) * (bits / 8) + 3) & ~size_t(3);
        out.resize(size_t(*w) * size_t(*h));
        for (int y = 0; y < *h; ++y)
            for (int x = 0; x < *w; ++x) {
                const size_t o = 54 + size_t(*h - 1 - y) * row + size_t(x) * (bits / 8);
                uint32_t v;
                if (bits == 24) {
                    v = uint32_t(uint8_t(bmp[o])) | uint32_t(uint8_t(bmp[o + 1])) << 8 | uint32_t(uint8_t(bmp[o + 2])) << 16;
                } else {
                    const uint32_t p = u16(o);
                    const uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
                    v = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
                }
                out[size_t(y) * size_t(*w) + size_t(x)] = v;
            }
        return out;
    }

    static DriverVertex V(float x, float y, float z = 1.f, float u = 0.f, float v = 0.f, float r = 255.f,
                          float g = 255.f, float b = 255.f, float a = 255.f)
    {
        return DriverVertex{x, y, z, u, v, r, g, b, a};
    }

    std::filesystem::path old_, dir_;
    void* lib_ = nullptr;
    DriverHookFn hook_ = nullptr;
    DriverInterface* drv_ = nullptr;
    DriverStartInfo info_{};
    bool started_ = false;
};
