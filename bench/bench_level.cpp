// Loading a 50,000-face level against copying its file into memory. Each
// iteration copies the file's bytes out of a memory file in one read into a
// buffer, and loads the level from the same memory file (every chunk read and
// checked); the two times of one iteration form a pair, so both sides see the
// same state of a busy machine, and they take turns at going first, since
// the one that follows finds the file's bytes warmer in the cache.
//
// Counters: "ratio" is the median over the pairs of load time / copy time
// (above 1: the load is slower); "goal_level_load" is 1.5 / ratio, 1.0 or
// more meaning the load costs at most 1.5 copies. "ratio_general_loop" is the
// same with the element checks kept to their general loop, as on a processor
// without AVX2.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "datakit/LevelMotionStub.h"
#include "datakit/LevelWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 1.5;

const std::vector<uint8_t>& FiftyThousandFaces()
{
    // 21 x 20 x 20 free-standing boxes of 6 faces each, in a walled room.
    static const std::vector<uint8_t> file = datakit::Level_Write(datakit::Level_GridDesc(21, 20, 20));
    return file;
}

veVFile* OpenMemory(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

double CopyOnce(const std::vector<uint8_t>& file, std::vector<uint8_t>& copy)
{
    auto t0 = Clock::now();
    veVFile* f = OpenMemory(file);
    const int ok = f && veVfs_Read(f, static_cast<uint32_t>(copy.size()), copy.data());
    if (f)
        veVfs_Close(f);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    return ok ? Seconds(t0) : -1;
}

double LoadOnce(const std::vector<uint8_t>& file, int32_t* faces)
{
    auto t0 = Clock::now();
    veVFile* f = OpenMemory(file);
    veBspData* bsp = f ? veWorld_ReadBsp(f, &datakit::kLevelStubMotions) : nullptr;
    if (f)
        veVfs_Close(f);
    const double seconds = Seconds(t0);
    if (!bsp)
        return -1;
    *faces = bsp->faceCount;
    veVbsp_Release(bsp);
    veHeap_Free(bsp);
    return seconds;
}

// Iterations alternate between the vector and the general element checks,
// so that both ratios come from the same run.
void BM_LoadLevelAgainstCopy(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FiftyThousandFaces();
    std::vector<uint8_t> copy(file.size());
    std::vector<double> ratios[2];
    double copySeconds = 0, loadSeconds = 0;
    int32_t faces = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const int general = static_cast<int>(n % 4 >= 2);
        const bool copyFirst = n % 2 == 0;
        ++n;
        const int before = veVbsp_UseVectorChecks(!general);
        double copied = copyFirst ? CopyOnce(file, copy) : 0;
        const double loaded = LoadOnce(file, &faces);
        if (!copyFirst)
            copied = CopyOnce(file, copy);
        veVbsp_UseVectorChecks(before);
        if (copied < 0 || loaded < 0) {
            state.SkipWithError(copied < 0 ? "file did not copy" : "level did not load");
            return;
        }
        copySeconds += copied;
        loadSeconds += loaded;
        if (copied > 0)
            ratios[general].push_back(loaded / copied);
    }
    const double ratio = Median(ratios[0]);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["faces"] = faces;
    state.counters["bytes"] = static_cast<double>(file.size());
    state.counters["copy_us"] = copySeconds / iterations * 1e6;
    state.counters["load_us"] = loadSeconds / iterations * 1e6;
    state.counters["ratio"] = ratio;
    state.counters["ratio_general_loop"] = Median(ratios[1]);
    state.counters["goal_level_load"] = ratio > 0 ? kGoalRatio / ratio : 0;
}

void BM_CompileLevel5kBrushes(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = datakit::Level_Write(datakit::Level_GridDesc(17, 17, 17)).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
} // namespace

BENCHMARK(BM_LoadLevelAgainstCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileLevel5kBrushes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
