// One frame of each procedure on a 256 x 256 texture (Fire, Water, Smoke,
// Plasma, BumpMap, Particles, ElectricFx and Animar; SetFormat does nothing
// per frame), each as a matched pair (BenchPair.h) against a memcpy of that
// texture's pixels: the least a procedure that redraws every pixel could
// cost. BumpMap rewrites only its palette; Animar loads a picture file every
// frame (a frame time of 0), the most it ever does.
// speedup is the memcpy's time over the procedure's (below 1: the memcpy
// is faster, by 1 / speedup); frame_over_memcpy prints that factor.
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"
#include "Vfs/Vfs.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

void BM_SmokeFrame(benchmark::State& state)
{
    Run(state, ProcSmoke_GetDescriptor(), "Smoke_PalBlue, 1024, 6, 200, 25, 4, 5, 1", 1);
}
void BM_PlasmaFrame(benchmark::State& state)
{
    Run(state, ProcPlasma_GetDescriptor(), nullptr, 1);
}
void BM_PlasmaDistortionFrame(benchmark::State& state)
{
    Run(state, ProcPlasma_GetDescriptor(), "1, 1, f, t", 1);
}
void BM_BumpMapFrame(benchmark::State& state)
{
    Run(state, BumpMap_GetDescriptor(), "", 1);
}
void BM_ParticlesFrame(benchmark::State& state)
{
    Run(state, ProcParticles_GetDescriptor(),
        "2000, 2, fire, 2, 1, bounce, t, 0, 0, 1, f, 0.5,1,0.5, 0,-0.5,0, 0.05, 0, 0.1,0,0.1, 1,1,1, 0, 0, 0, "
        "0.001, 0.001, 0.5,0,0.5, 0,0.5,0, 0.05, 0, 0.1,0,0.1, 1,1,1, 0, 0, 0, 0.001, 0.001, end",
        1);
}
void BM_ElectricFxFrame(benchmark::State& state)
{
    Run(state, ElectricFx_GetDescriptor(),
        "Fx_PalBlue, Fx_Line, 10, 10, 240, 240, Fx_Line, 10, 240, 240, 10, Fx_Spark, 128, 128, Fx_EnergySpin, 64, "
        "192",
        1);
}

// Four 256 x 256 picture files in a scratch folder, the main file system
// for as long as the benchmark runs.
void BM_AnimarFrame(benchmark::State& state)
{
    char pattern[] = "/tmp/zv_bench_anim_XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = pattern;
    std::vector<DatakitEntry> files;
    for (int n = 1; n <= 4; ++n) {
        datakit::BmpFile f;
        f.image = datakit::RawImage{kSide, kSide, 3, datakit::Bytes(static_cast<size_t>(kSide) * kSide * 3)};
        for (size_t i = 0; i < f.image.pixels.size(); ++i)
            f.image.pixels[i] = static_cast<uint8_t>((i * 13 + static_cast<size_t>(n) * 50) & 255);
        files.push_back(Datakit_File("bmp\\texturas\\marco" + std::to_string(n) + ".bmp", datakit::WriteBmp(f)));
    }
    veVFile* root = Datakit_WriteFolder(dir, files)
                        ? veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir.c_str(), nullptr,
                                           veVfsFlag_Directory | veVfsFlag_ReadOnly)
                        : nullptr;
    veVFile* previous = veVfs_GetMainSystem();
    veVfs_SetMainSystem(root);
    if (root)
        Run(state, ProcAnimar_GetDescriptor(), "marco, 4, 0, 0, true", 1);
    else
        state.SkipWithError("the picture files could not be written");
    veVfs_SetMainSystem(previous);
    if (root)
        veVfs_Close(root);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

BENCHMARK(BM_FireFrame);
BENCHMARK(BM_FlickeringFireFrame);
BENCHMARK(BM_WaterFrame);
BENCHMARK(BM_SmokeFrame);
BENCHMARK(BM_PlasmaFrame);
BENCHMARK(BM_PlasmaDistortionFrame);
BENCHMARK(BM_BumpMapFrame);
BENCHMARK(BM_ParticlesFrame);
BENCHMARK(BM_ElectricFxFrame);
BENCHMARK(BM_AnimarFrame);

} // namespace

BENCHMARK_MAIN();
