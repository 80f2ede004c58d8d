// Wireframe rasteriser speed at 1280 x 720, as ratios against the memory
// bandwidth of the same machine measured in the same run (a memset and a
// memcpy of the back buffer), and a frame of 20,000 fans handed through the
// driver interface of the built Filarin library.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "DriverApi/DriverInterface.h"
#include "Platform/Display.h"
#include "Platform/Files.h"
#include "Platform/Platform.h"
#include "Platform/Raster.h"
#include "Platform/System.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kBackBytes = size_t(kWidth) * kHeight * 4;

struct Target {
    PlatDisplay display = nullptr;
    PlatSurface back = nullptr;
    PlatSurface depth = nullptr;
};

Target& Screen()
{
    static Target t = [] {
        Target s;
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        s.display = Plat_DisplayOpen(0, nullptr);
        Plat_DisplaySetMode(s.display, kWidth, kHeight, 32, 0);
        s.back = Plat_SurfaceCreate(s.display, kWidth, kHeight, PlatPixel_XRGB8888, PLAT_SURFACE_VIDEO, nullptr);
        s.depth = Plat_SurfaceCreate(s.display, kWidth, kHeight, PlatPixel_Depth16, PLAT_SURFACE_VIDEO, nullptr);
        return s;
    }();
    return t;
}

// Seconds per back-buffer memset and memcpy, measured once per run.
struct Bandwidth {
    double memsetSeconds, memcpySeconds;
};

const Bandwidth& Baseline()
{
    static Bandwidth b = [] {
        std::vector<uint8_t> a(kBackBytes), c(kBackBytes, 1);
        auto time = [&](auto&& op) {
            op();
            const int reps = 50;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < reps; ++i) {
                op();
                benchmark::ClobberMemory();
            }
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
        };
        Bandwidth r;
        r.memsetSeconds = time([&] { std::memset(a.data(), int(a[7]) + 1, a.size()); });
        r.memcpySeconds = time([&] { std::memcpy(a.data(), c.data(), c.size()); });
        return r;
    }();
    return b;
}

void BM_MemsetBackBuffer(benchmark::State& state)
{
    std::vector<uint8_t> a(kBackBytes);
    for (auto _ : state) {
        std::memset(a.data(), int(state.iterations() & 0xFF), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBackBytes));
}
BENCHMARK(BM_MemsetBackBuffer);

void BM_MemcpyBackBuffer(benchmark::State& state)
{
    std::vector<uint8_t> a(kBackBytes), c(kBackBytes, 3);
    for (auto _ : state) {
        std::memcpy(a.data(), c.data(), c.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBackBytes));
}
BENCHMARK(BM_MemcpyBackBuffer);

// Arg 0: edge length in pixels; arg 1: depth test on.
void BM_WireframeEdges(benchmark::State& state)
{
    Target& t = Screen();
    const int length = int(state.range(0));
    const bool depth = state.range(1) != 0;
    PlatRasterState rs = {};
    rs.target = t.back;
    rs.depth = depth ? t.depth : nullptr;
    rs.depthTest = depth;
    rs.depthWrite = depth;
    rs.blendEnable = 1;
    rs.srcBlend = PlatBlend_SrcAlpha;
    rs.dstBlend = PlatBlend_InvSrcAlpha;
    Plat_RasterClearDepth(t.depth, 0xFFFF);
    // Edges in every direction, spread over the screen.
    constexpr int kEdges = 256;
    std::vector<PlatRasterVertex> lines(2 * kEdges);
    for (int i = 0; i < kEdges; ++i) {
        const float cx = float(40 + (i * 97) % (kWidth - 80)), cy = float(40 + (i * 61) % (kHeight - 80));
        const float dx = float((i % 3) - 1), dy = float(((i / 3) % 3) - 1) + (i % 3 == 1 ? 1.f : 0.f);
        const float half = float(length) * 0.5f;
        const float x0 = std::max(0.f, std::min(float(kWidth - 1), cx - dx * half));
        const float y0 = std::max(0.f, std::min(float(kHeight - 1), cy - dy * half));
        const float x1 = std::max(0.f, std::min(float(kWidth - 1), cx + dx * half));
        const float y1 = std::max(0.f, std::min(float(kHeight - 1), cy + dy * half));
        lines[2 * i] = {x0, y0, 0.5f, 1.f, 0xFFFF8040u, 0xFF000000u, 0, 0};
        lines[2 * i + 1] = {x1, y1, 0.5f, 1.f, 0xFF4080FFu, 0xFF000000u, 1, 1};
    }
    for (auto _ : state) {
        for (int i = 0; i < kEdges; ++i) Plat_RasterDrawFan(&rs, &lines[2 * i], 2);
        benchmark::ClobberMemory();
    }
    const double edges = double(state.iterations()) * kEdges;
    state.counters["edges/s"] = benchmark::Counter(edges, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(edges * length, benchmark::Counter::kIsRate);
    // Pixels drawn per pixel a memset writes in the same time (1 = line
    // drawing as fast as clearing memory).
    const double memsetPixelsPerSecond = double(kWidth) * kHeight / Baseline().memsetSeconds;
    state.counters["vsMemset"] =
        benchmark::Counter(edges * length / memsetPixelsPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WireframeEdges)->Args({8, 0})->Args({8, 1})->Args({600, 0})->Args({600, 1});

// The same edges under other states, through the specialised loops and
// through the per-pixel reference path in the same run. Arg 0: edge length;
// arg 1: depth test on; arg 2: 0 flat opaque colour, 1 textured modulate
// (64 x 64 565, repeat), 2 alpha blend; arg 3: 1 = per-pixel path.
void BM_WireframeEdgeStates(benchmark::State& state)
{
    Target& t = Screen();
    const int length = int(state.range(0));
    const bool depth = state.range(1) != 0;
    const int mode = int(state.range(2));
    const bool perPixel = state.range(3) != 0;
    static PlatSurface texture = [&] {
        PlatSurface s = Plat_SurfaceCreate(t.display, 64, 64, PlatPixel_565, 0, nullptr);
        void* texels = nullptr;
        int pitch = 0;
        if (s && Plat_SurfaceLock(s, &texels, &pitch) == PLAT_DISPLAY_OK) {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(texels) + y * pitch)[x] = uint16_t(x * 1031 + y * 77);
            Plat_SurfaceUnlock(s);
        }
        return s;
    }();
    PlatRasterState rs = {};
    rs.target = t.back;
    rs.depth = depth ? t.depth : nullptr;
    rs.depthTest = depth;
    rs.depthWrite = depth;
    if (mode == 1) {
        rs.texOp = PlatTexOp_Modulate;
        rs.texture = texture;
    }
    if (mode == 2) {
        rs.blendEnable = 1;
        rs.srcBlend = PlatBlend_SrcAlpha;
        rs.dstBlend = PlatBlend_InvSrcAlpha;
    }
    Plat_RasterClearDepth(t.depth, 0xFFFF);
    constexpr int kEdges = 256;
    std::vector<PlatRasterVertex> lines(2 * kEdges);
    for (int i = 0; i < kEdges; ++i) {
        const float cx = float(40 + (i * 97) % (kWidth - 80)), cy = float(40 + (i * 61) % (kHeight - 80));
        const float dx = float((i % 3) - 1), dy = float(((i / 3) % 3) - 1) + (i % 3 == 1 ? 1.f : 0.f);
        const float half = float(length) * 0.5f;
        const float x0 = std::max(0.f, std::min(float(kWidth - 1), cx - dx * half));
        const float y0 = std::max(0.f, std::min(float(kHeight - 1), cy - dy * half));
        const float x1 = std::max(0.f, std::min(float(kWidth - 1), cx + dx * half));
        const float y1 = std::max(0.f, std::min(float(kHeight - 1), cy + dy * half));
        const uint32_t c1 = mode == 0 ? 0xFFFF8040u : 0xFF4080FFu;
        lines[2 * i] = {x0, y0, 0.5f, 1.f, 0xFFFF8040u, 0xFF000000u, 0, 0};
        lines[2 * i + 1] = {x1, y1, 0.5f, 0.5f, c1, 0xFF000000u, 3, 2};
    }
    auto draw = perPixel ? Plat_RasterDrawFanPerPixel : Plat_RasterDrawFan;
    for (auto _ : state) {
        for (int i = 0; i < kEdges; ++i) draw(&rs, &lines[2 * i], 2);
        benchmark::ClobberMemory();
    }
    const double edges = double(state.iterations()) * kEdges;
    state.counters["edges/s"] = benchmark::Counter(edges, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(edges * length, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WireframeEdgeStates)->ArgsProduct({{8, 600}, {0, 1}, {0, 1, 2}, {0, 1}});

struct Driver {
    void* lib = nullptr;
    DriverInterface* drv = nullptr;
    THandle* textures[4] = {};
    bool ok = false;
};

Driver& LoadedDriver()
{
    static Driver d = [] {
        Driver r;
        Screen(); // platform up; the driver opens its own display, so close ours
        Plat_DisplayClose(Screen().display);
        Screen() = Target{};
        char dir[1024], name[64];
        if (!Plat_GetModuleDirectory(dir, sizeof(dir)) || !Plat_LibraryFileName("Filarin.dll", name, sizeof(name)))
            return r;
        const std::string path = std::string(dir) + "/" + name;
        r.lib = Plat_LibraryLoad(path.c_str());
        auto hook = r.lib ? reinterpret_cast<DriverHookFn>(Plat_LibrarySymbol(r.lib, "DriverHook")) : nullptr;
        if (!hook || !hook(&r.drv)) return r;
        PlatHeadlessDisplayConfig config = {1920, 1080, 32, kWidth, kHeight, 0};
        Plat_DisplayConfigureHeadless(&config);
        DriverStartInfo info = {};
        info.Width = info.Height = -1;
        if (!r.drv->StartDriver(&info)) return r;
        const FormatOffer offer = {5, 0x40002};
        for (THandle*& h : r.textures) {
            h = r.drv->THandleCreate(64, 64, 1, &offer);
            void* texels = nullptr;
            if (!h || !r.drv->THandleLock(h, 0, &texels)) return r;
            std::memset(texels, 0x5A, 64 * 64 * 2);
            r.drv->THandleUnlock(h, 0);
        }
        r.ok = true;
        return r;
    }();
    return d;
}

void BM_DriverFrameOf20000Fans(benchmark::State& state)
{
    Baseline();
    Driver& d = LoadedDriver();
    if (!d.ok) {
        state.SkipWithError("Filarin could not be loaded and started");
        return;
    }
    constexpr int kFans = 20000;
    std::vector<DriverVertex> quads(size_t(kFans) * 4);
    for (int i = 0; i < kFans; ++i) {
        const float x = float((i * 37) % (kWidth - 24)), y = float((i * 53) % (kHeight - 24));
        const float z = 2.f + float(i % 50);
        DriverVertex* q = &quads[size_t(i) * 4];
        q[0] = {x, y, z, 0, 0, 255, 255, 255, 255};
        q[1] = {x + 20, y, z, 1, 0, 255, 255, 255, 255};
        q[2] = {x + 20, y + 20, z, 1, 1, 255, 255, 255, 255};
        q[3] = {x, y + 20, z, 0, 1, 255, 255, 255, 255};
    }
    for (auto _ : state) {
        d.drv->BeginScene(0, 1, 1, nullptr);
        d.drv->BeginMeshes();
        for (int i = 0; i < kFans; ++i) d.drv->DrawMeshPoly(&quads[size_t(i) * 4], 4, d.textures[i % 4], 0);
        d.drv->EndMeshes();
        d.drv->EndScene();
    }
    state.counters["fans/s"] = benchmark::Counter(double(state.iterations()) * kFans, benchmark::Counter::kIsRate);
    // Frame time in units of one back-buffer memcpy.
    state.counters["frameVsMemcpy"] =
        benchmark::Counter(double(state.iterations()) * Baseline().memcpySeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriverFrameOf20000Fans)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
