// The maze and dungeon generator over arbitrary inputs: the input is
// "<kind><mazmorra.ini>\0<vaultsmith\dungeon.txt>", the kind byte odd for a
// maze and even for a dungeon. The files are written into the current
// folder and one whole generation runs. A generation either writes a level
// source whose braces balance and whose every line ends in CR LF, or fails
// with its fatal text and leaves no level source behind; the grids keep
// their codes and the level its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Dungeon/Mazmorra.h"
#include "FuzzInput.h"
#include "FuzzScratchFolder.h"

namespace {
bool KnownCode(int32_t code)
{
    return code == MazCell_Open || code == MazCell_Wall || code == MazCell_Corridor || code == MazCell_Enclosed ||
           code == MazCell_Door;
}

void CheckText(const std::string& text)
{
    int depth = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            std::abort();
        const std::string line = text.substr(at, end - at);
        if (line == "{")
            ++depth;
        else if (line == "}")
            --depth;
        if (depth < 0 || depth > 2)
            std::abort();
        at = end + 2;
    }
    if (depth != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 2 ? Mazmorra_Maze : Mazmorra_Dungeon;
    const uint8_t* ini = data + 1;
    const uint8_t* end = data + size;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(ini, 0, static_cast<size_t>(end - ini)));
    const uint8_t* map = zero ? zero + 1 : end;
    std::error_code ec;
    std::filesystem::create_directory("vaultsmith", ec);
    std::filesystem::remove("levels/mazmorra.map", ec);
    if (!Fuzz_WriteFile("mazmorra.ini", ini, static_cast<size_t>((zero ? zero : end) - ini)) ||
        !Fuzz_WriteFile("vaultsmith/dungeon.txt", map, static_cast<size_t>(end - map)))
        std::abort();

    Mazmorra_Module = MazmorraModule {};
    Mazmorra_Module.seedFixed = 1;
    Mazmorra_Module.seed = 7;
    static std::unique_ptr<MazmorraState> state = std::make_unique<MazmorraState>();
    const int written = Mazmorra_Run(state.get(), kind);
    const MazmorraState& s = *state;
    if (written != !s.failed || std::filesystem::exists("levels/mazmorra.map") != (written == 1))
        std::abort();
    if (!written)
        return 0;
    if (s.W < kMazMinLevelSide || s.W > kMazMaxLevelSide || s.L < kMazMinLevelSide || s.L > kMazMaxLevelSide ||
        s.roomCount < 0 || s.roomCount >= kMazMaxRooms)
        std::abort();
    for (int x = 0; x < kMazGrid; ++x)
        for (int y = 0; y < kMazGrid; ++y)
            if (!KnownCode(s.cells[x][y]) || s.rooms[x][y] < 0 || s.rooms[x][y] > kMazMaxRooms)
                std::abort();
    CheckText(s.mapText);
    return 0;
}
