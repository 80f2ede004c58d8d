// One frame of the Fire and of the Water procedure on a 256 x 256 texture,
// each as a matched pair (BenchPair.h) against a memcpy of that texture's
// pixels: the least a procedure that redraws every pixel could cost.
// speedup is the memcpy's time over the procedure's (below 1: the memcpy
// is faster, by 1 / speedup); frame_over_memcpy prints that factor.
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 256;

// A 256 x 256 texture with something in it, in the format the procedure
// gives it at creation.
veBitmap* Texture()
{
    veBitmap* b = veBitmap_Create(1, kSide, kSide, vePixelFormat_24BitRGB);
    veBitmap* rec = nullptr;
    if (!b || !veBitmap_LockForWrite(b, 0, 0, &rec))
        return b;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    for (int i = 0; i < kSide * kSide * 3; ++i)
        bits[i] = static_cast<uint8_t>((i * 37) ^ (i >> 9));
    veBitmap_Unlock(rec, 1);
    return b;
}

void Run(benchmark::State& state, const ProcDescriptor* d, const char* params, size_t pixelBytes)
{
    ProcRandom = ProcRandomState{};
    Fx_SeedRandom(1);
    veBitmap* texture = Texture();
    veBitmap* slot = texture;
    void* instance = texture ? d->Create(&slot, params) : nullptr;
    if (!instance) {
        state.SkipWithError("the procedure refused the texture");
        veBitmap_Destroy(&texture);
        return;
    }
    // Past the first frames, where the fire clears and the water is flat.
    for (int i = 0; i < 30; ++i)
        d->Animate(instance, 0.05f);
    const size_t bytes = static_cast<size_t>(kSide) * kSide * pixelBytes;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    int failed = 0;
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { std::memcpy(to.data(), from.data(), bytes); benchmark::DoNotOptimize(to.data()); },
        [&] { failed += d->Animate(instance, 0.05f) ? 0 : 1; });
    const double speedup = BenchPair_Report(state, t);
    if (speedup > 0)
        state.counters["frame_over_memcpy"] = 1.0 / speedup;
    if (failed)
        state.SkipWithError("a frame failed");
    d->Destroy(instance);
    veBitmap_Destroy(&texture);
}

void BM_FireFrame(benchmark::State& state)
{
    Run(state, ProcFire_GetDescriptor(), "F, pow, 400,280,200,530, 0.3,0.6,1.0,0.8", 1);
}
void BM_FlickeringFireFrame(benchmark::State& state)
{
    Run(state, ProcFire_GetDescriptor(), "T, pow, 400,280,200,530, 0.3,0.6,1.0,0.8", 1);
}
void BM_WaterFrame(benchmark::State& state)
{
    Run(state, ProcWater_GetDescriptor(), "", 2);
}

BENCHMARK(BM_FireFrame);
BENCHMARK(BM_FlickeringFireFrame);
BENCHMARK(BM_WaterFrame);

} // namespace

BENCHMARK_MAIN();
