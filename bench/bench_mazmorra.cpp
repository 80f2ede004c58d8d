// The generator on its largest maze (101 x 101 cells, every decoration on
// its automatic count): a whole generation, grid to level source on the
// disk, against storing the same level source's bytes alone through the
// same replace-by-rename write, in the same run. The speedup counter is
// below 1 by what laying out, dressing and formatting the level add to the
// store; ours_us and peer_us give both times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchPair.h"
#include "Dungeon/Mazmorra.h"
#include "Platform/Files.h"

namespace {

struct Folder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::string dir;
    Folder()
    {
        char pattern[] = "/tmp/zv_bench_maze_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        std::filesystem::create_directory("levels");
        std::ofstream("mazmorra.ini", std::ios::binary) << "[mazmorra]\r\nancho_laberinto=101\r\nlargo_laberinto=101\r\n";
    }
    ~Folder()
    {
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_LargeMaze(benchmark::State& state)
{
    Folder folder;
    Mazmorra_Module.seedFixed = 1;
    Mazmorra_Module.seed = 2026;
    auto maze = std::make_unique<MazmorraState>();
    if (!Mazmorra_Run(maze.get(), Mazmorra_Maze)) {
        state.SkipWithError("the maze was not generated");
        return;
    }
    const std::string text = maze->mapText;
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { benchmark::DoNotOptimize(Plat_FileWriteReplace(".\\levels\\plain.map", text.data(), text.size())); },
        [&] { benchmark::DoNotOptimize(Mazmorra_Run(maze.get(), Mazmorra_Maze)); });
    BenchPair_Report(state, t);
    state.counters["map_kb"] = static_cast<double>(text.size()) / 1024.0;
}
BENCHMARK(BM_LargeMaze)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
