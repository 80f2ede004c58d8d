// Loading a 50,000-face level against reading its file into memory: the
// baseline copies the file's bytes out of a memory file in one read; the load
// reads and validates every chunk. "ratio" = load time / baseline time.
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "datakit/LevelMotionStub.h"
#include "datakit/LevelWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const std::vector<uint8_t>& FiftyThousandFaces()
{
    // 21 x 20 x 20 free-standing boxes of 6 faces each, in a walled room.
    static const std::vector<uint8_t> file = datakit::Level_Write(datakit::Level_GridDesc(21, 20, 20));
    return file;
}

const std::vector<uint8_t>& FiveThousandBrushes()
{
    static const std::vector<uint8_t> file = datakit::Level_Write(datakit::Level_GridDesc(17, 17, 17));
    return file;
}

veVFile* OpenMemory(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

double gReadBaseline = 0;

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FiftyThousandFaces();
    std::vector<uint8_t> copy(file.size());
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        veVFile* f = OpenMemory(file);
        veVfs_Read(f, static_cast<uint32_t>(copy.size()), copy.data());
        veVfs_Close(f);
        benchmark::DoNotOptimize(copy.data());
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    gReadBaseline = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_LoadLevel50kFaces(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FiftyThousandFaces();
    double total = 0;
    int32_t faces = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        veVFile* f = OpenMemory(file);
        veBspData* bsp = veWorld_ReadBsp(f, &datakit::kLevelStubMotions);
        veVfs_Close(f);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!bsp) {
            state.SkipWithError("level did not load");
            return;
        }
        faces = bsp->faceCount;
        veVbsp_Release(bsp);
        veHeap_Free(bsp);
    }
    state.counters["faces"] = faces;
    if (gReadBaseline > 0)
        state.counters["ratio"] = total / static_cast<double>(state.iterations()) / gReadBaseline;
}

void BM_CompileLevel5kBrushes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(datakit::Level_Write(datakit::Level_GridDesc(17, 17, 17)).size());
    state.counters["bytes"] = static_cast<double>(FiveThousandBrushes().size());
}
} // namespace

BENCHMARK(BM_ReadFileIntoMemory);
BENCHMARK(BM_LoadLevel50kFaces);
BENCHMARK(BM_CompileLevel5kBrushes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
