#pragma once
// A scratch folder per test: made under /tmp, entered, removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Vfs/Vfs.h"

class VfsScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zv_vfs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
    std::filesystem::path old_;
};

inline std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads every line with veVfs_GetS until it reports 0.
inline std::vector<std::string> ReadLines(veVFile* f, uint32_t bufferSize = 256)
{
    std::vector<std::string> lines;
    std::vector<char> buf(bufferSize);
    while (lines.size() < 1000 && veVfs_GetS(f, bufferSize, buf.data()))
        lines.emplace_back(buf.data());
    return lines;
}

// Reads the whole of f from its start.
inline std::vector<uint8_t> ReadAll(veVFile* f)
{
    uint32_t size = 0;
    if (!veVfs_Size(f, &size) || !veVfs_Seek(f, 0, veVfsSeek_Set))
        return {};
    std::vector<uint8_t> out(size);
    if (size && !veVfs_Read(f, size, out.data()))
        return {};
    return out;
}
