#pragma once
// Each test starts from a fresh headless platform in a scratch folder of its
// own, so settings files and the working directory never leak between tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Platform/Platform.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do
            dir_ = (base / ("zv_plat_" + std::to_string(random()))).string();
        while (!std::filesystem::create_directory(dir_));
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        unsetenv("ZORVANE_FRAMES");
        unsetenv("ZORVANE_INPUT");
        unsetenv("ZORVANE_DIALOG");
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
    }
    void TearDown() override
    {
        Plat_Shutdown();
        std::error_code ec;
        std::filesystem::current_path(oldCwd_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
    std::filesystem::path oldCwd_;
};
