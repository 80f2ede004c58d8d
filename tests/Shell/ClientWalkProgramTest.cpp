// The program headless on the demo level: the forward key held for 200
// frames walks the player, so the frames shot before and after the walk
// differ.
#include "Shell/ShellTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The pixels of a BMP, past its header.
std::string Pixels(const std::string& bmp)
{
    if (bmp.size() < 54)
        return {};
    const uint32_t offset = static_cast<uint8_t>(bmp[10]) | (static_cast<uint8_t>(bmp[11]) << 8) |
                            (static_cast<uint8_t>(bmp[12]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(bmp[13])) << 24);
    return offset < bmp.size() ? bmp.substr(offset) : std::string{};
}

TEST(ClientWalkProgram, HoldingForwardFor200FramesChangesTheView)
{
    shelltest::ScratchDir dir;
    fs::copy_file(fs::path(ZV_BIN_DIR) / "Filarin.so", dir.file("Filarin.so"));
    shelltest::WriteFile(dir.file("zorvane3d.ini"), "[zorvane3d]\ngenerar_informe_log=si\n");
    shelltest::WriteFile(dir.file("walk.txt"), "10 keydown 0x26\n12 key S\n212 key S\n213 keyup 0x26\n");
    const auto run = shelltest::RunProgram(dir.path(), {"-name", "Ana", "-map", "orvak"},
                                           {"ZORVANE_FRAMES=216", "ZORVANE_INPUT=" + dir.file("walk.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string before = Pixels(shelltest::ReadFile(dir.file("capturas/pantalla_000.bmp")));
    const std::string after = Pixels(shelltest::ReadFile(dir.file("capturas/pantalla_001.bmp")));
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(before, after);
}

} // namespace
