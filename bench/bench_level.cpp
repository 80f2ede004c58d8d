// Loading a 50,000-face level against copying its file into memory, as
// matched pairs (BenchPair.h): the peer copies the file's bytes out of a
// memory file in one read into a buffer; ours loads the level from the same
// memory file, every chunk read and checked. The goal is a load of at most
// 1.5 copies: "goal_level_load" is speedup x 1.5, 1.0 or more meaning it is
// met. The second run keeps the element checks to their general loop, as on
// a processor without AVX2 ("goal_level_load_general_loop").
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "datakit/LevelMotionStub.h"
#include "datakit/LevelWriter.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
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

void BM_LoadLevelAgainstCopy(benchmark::State& state)
{
    const bool vector = state.range(0) != 0;
    const std::vector<uint8_t>& file = FiftyThousandFaces();
    std::vector<uint8_t> copy(file.size());
    bool failed = false;
    int32_t faces = 0;
    const int before = veVbsp_UseVectorChecks(vector);
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            veVFile* f = OpenMemory(file);
            failed |= !f || !veVfs_Read(f, static_cast<uint32_t>(copy.size()), copy.data());
            if (f)
                veVfs_Close(f);
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            veVFile* f = OpenMemory(file);
            veBspData* bsp = f ? veWorld_ReadBsp(f, &datakit::kLevelStubMotions) : nullptr;
            if (f)
                veVfs_Close(f);
            failed |= !bsp;
            if (bsp) {
                faces = bsp->faceCount;
                veVbsp_Release(bsp);
                veHeap_Free(bsp);
            }
        });
    veVbsp_UseVectorChecks(before);
    if (failed) {
        state.SkipWithError("the file did not copy or the level did not load");
        return;
    }
    state.counters["faces"] = faces;
    state.counters["bytes"] = static_cast<double>(file.size());
    BenchPair_Report(state, t, vector ? "goal_level_load" : "goal_level_load_general_loop", 1.0 / kGoalRatio);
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

BENCHMARK(BM_LoadLevelAgainstCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileLevel5kBrushes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
