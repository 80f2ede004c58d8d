// Wireframe rasteriser speed at 1280 x 720, as matched pairs (BenchPair.h)
// against the memory bandwidth of the same machine: edges drawn against a
// memset of the back buffer, and a frame of 20,000 fans handed through the
// driver interface of the built Filarin library against a memcpy of it.
//
// Edge rates count the pixels a set of edges really draws (zero-length and
// clipped edges draw fewer than their length), found once by drawing each
// edge alone. speedup is then the pixels drawn per second over the pixels a
// memset writes per second; goal_edges_horizontal asks near-horizontal
// 600-pixel edges with blending for a quarter of the
// memset's rate, goal_edges_steep asks steep ones for a twentieth. Both
// are reported for the state the edges were first measured in (Gouraud
// colours, alpha 255, alpha blending on); the translucent edges, which
// really read the target, are reported beside them.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BenchPair.h"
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
constexpr double kBackPixels = double(kWidth) * kHeight;
constexpr double kHorizontalGoal = 0.25;
constexpr double kSteepGoal = 0.05;

struct Target {
    PlatDisplay display = nullptr;
    PlatSurface back = nullptr;
    PlatSurface depth = nullptr;
    PlatSurface scratch = nullptr; // for counting the pixels an edge draws
};

Target& Screen()
{
    static Target t = [] {
        Target s;
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        s.display = Plat_DisplayOpen(0, nullptr);
        Plat_DisplaySetMode(s.display, kWidth, kHeight, 32, 0);
        const uint32_t target = PLAT_SURFACE_VIDEO | PLAT_SURFACE_TARGET;
        s.back = Plat_SurfaceCreate(s.display, kWidth, kHeight, PlatPixel_XRGB8888, target, nullptr);
        s.depth = Plat_SurfaceCreate(s.display, kWidth, kHeight, PlatPixel_Depth16, target, nullptr);
        s.scratch = Plat_SurfaceCreate(s.display, kWidth, kHeight, PlatPixel_XRGB8888, PLAT_SURFACE_TARGET, nullptr);
        return s;
    }();
    return t;
}

enum EdgeSet { kHorizontal, kSteep, kAllDirections };
// kGouraudOpaque with blending on is the state the edges were first
// measured in: alpha blending enabled, vertex alpha 255.
enum Shade { kGouraudTranslucent, kFlatTranslucent, kFlatOpaque, kGouraudOpaque };

// 256 edges of the given length, spread over the screen. Near-horizontal
// ones rise at most one pixel in eight, steep ones run at most one in eight
// sideways; the third set is the old mix of axis-aligned and diagonal edges,
// clipped to the screen where they leave it.
std::vector<PlatRasterVertex> Edges(EdgeSet set, int length, Shade shade)
{
    constexpr int kEdges = 256;
    std::vector<PlatRasterVertex> lines(2 * kEdges);
    uint32_t seed = 777;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    const bool opaque = shade == kFlatOpaque || shade == kGouraudOpaque;
    const uint32_t c0 = opaque ? 0xFFFF8040u : 0xA0FF8040u;
    const uint32_t c1 = shade == kGouraudTranslucent ? 0x604080FFu : (shade == kGouraudOpaque ? 0xFF4080FFu : c0);
    for (int i = 0; i < kEdges; ++i) {
        const float half = float(length) * 0.5f;
        float dx, dy;
        if (set == kAllDirections) {
            dx = float((i % 3) - 1);
            dy = float(((i / 3) % 3) - 1) + (i % 3 == 1 ? 1.f : 0.f);
        } else {
            const float slope = next(-0.125f, 0.125f);
            const float sign = i % 2 ? 1.f : -1.f;
            dx = set == kHorizontal ? sign : slope;
            dy = set == kHorizontal ? slope : sign;
        }
        const float cx = set == kAllDirections ? float(40 + (i * 97) % (kWidth - 80)) : next(half + 2, kWidth - half - 2);
        const float cy = set == kAllDirections ? float(40 + (i * 61) % (kHeight - 80))
                                               : (set == kSteep ? next(half + 2, kHeight - half - 2) : next(80, kHeight - 80));
        float x0 = cx - dx * half, y0 = cy - dy * half, x1 = cx + dx * half, y1 = cy + dy * half;
        if (set == kAllDirections) {
            x0 = std::max(0.f, std::min(float(kWidth - 1), x0));
            y0 = std::max(0.f, std::min(float(kHeight - 1), y0));
            x1 = std::max(0.f, std::min(float(kWidth - 1), x1));
            y1 = std::max(0.f, std::min(float(kHeight - 1), y1));
        }
        lines[2 * i] = {x0, y0, 0.5f, 1.f, c0, 0xFF000000u, 0, 0};
        lines[2 * i + 1] = {x1, y1, 0.5f, 1.f, c1, 0xFF000000u, 1, 1};
    }
    return lines;
}

// A row's run of pixels an edge draws: its first pixel's index from the
// start of the surface's memory, and its length.
struct DrawnRun {
    size_t first;
    int length;
};

// The runs the edges draw: each drawn alone, opaque white on black, and its
// lit pixels gathered and cleared again. Empty when the surface cannot be
// locked.
std::vector<DrawnRun> DrawnRuns(const std::vector<PlatRasterVertex>& lines)
{
    Target& t = Screen();
    std::vector<DrawnRun> runs;
    void* p = nullptr;
    int pitch = 0;
    if (Plat_SurfaceLock(t.scratch, &p, &pitch) != PLAT_DISPLAY_OK)
        return runs;
    std::memset(p, 0, size_t(pitch) * kHeight);
    Plat_SurfaceUnlock(t.scratch);
    PlatRasterState rs = {};
    rs.target = t.scratch;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        PlatRasterVertex v[2] = {lines[i], lines[i + 1]};
        v[0].diffuse = v[1].diffuse = 0xFFFFFFFFu;
        Plat_RasterDrawFanPerPixel(&rs, v, 2);
        Plat_SurfaceLock(t.scratch, &p, &pitch);
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch);
            for (int x = 0; x < kWidth; ++x) {
                if (!row[x]) continue;
                const int start = x;
                while (x < kWidth && row[x]) row[x++] = 0;
                runs.push_back({size_t(y) * size_t(pitch / 4) + size_t(start), x - start});
            }
        }
        Plat_SurfaceUnlock(t.scratch);
    }
    return runs;
}

double DrawnPixels(const std::vector<DrawnRun>& runs)
{
    double total = 0;
    for (const DrawnRun& r : runs) total += r.length;
    return total;
}

// The 64-byte cache lines of a 32-bit surface at base that the runs touch:
// each is read in full before it is written and written back in full, where
// a memset writes whole lines without reading them.
double TouchedLines(const std::vector<DrawnRun>& runs, const void* base)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    std::vector<uintptr_t> lines;
    for (const DrawnRun& r : runs) {
        const uintptr_t first = (start + r.first * 4) / 64, last = (start + (r.first + size_t(r.length)) * 4 - 1) / 64;
        for (uintptr_t l = first; l <= last; ++l) lines.push_back(l);
    }
    std::sort(lines.begin(), lines.end());
    return double(std::unique(lines.begin(), lines.end()) - lines.begin());
}

// Arg 0: edge set; 1: length; 2: shading; 3: depth test and write on;
// 4: 1 = through the per-pixel reference path.
void BM_EdgesVsMemset(benchmark::State& state)
{
    Target& t = Screen();
    const EdgeSet set = EdgeSet(state.range(0));
    const int length = int(state.range(1));
    const Shade shade = Shade(state.range(2));
    const bool depth = state.range(3) != 0;
    const bool perPixel = state.range(4) != 0;
    PlatRasterState rs = {};
    rs.target = t.back;
    rs.depth = depth ? t.depth : nullptr;
    rs.depthTest = depth;
    rs.depthWrite = depth;
    rs.blendEnable = shade != kFlatOpaque;
    rs.srcBlend = PlatBlend_SrcAlpha;
    rs.dstBlend = PlatBlend_InvSrcAlpha;
    const std::vector<PlatRasterVertex> lines = Edges(set, length, shade);
    const double drawn = DrawnPixels(DrawnRuns(lines));
    std::vector<uint8_t> memory(kBackBytes);
    auto draw = perPixel ? Plat_RasterDrawFanPerPixel : Plat_RasterDrawFan;
    int fill = 0;
    const BenchPairTimes times = BenchPair_Run(
        state, [&] { std::memset(memory.data(), ++fill & 0xFF, memory.size()); },
        [&] {
            if (depth)
                Plat_RasterClearDepth(t.depth, 0xFFFF);
            for (size_t i = 0; i + 1 < lines.size(); i += 2)
                draw(&rs, &lines[i], 2);
        });
    const char* goal = nullptr;
    double goalSpeedup = 1;
    if (length == 600 && shade == kGouraudOpaque && !depth && !perPixel && set != kAllDirections) {
        goal = set == kHorizontal ? "goal_edges_horizontal" : "goal_edges_steep";
        goalSpeedup = set == kHorizontal ? kHorizontalGoal : kSteepGoal;
    }
    BenchPair_Report(state, times, goal, goalSpeedup, kBackPixels, drawn);
    state.counters["drawn_pixels"] = drawn;
}
// The depth clear counts against the edges when depth is on; it is one
// 16-bit fill of the screen, a small share of the edges' time.
BENCHMARK(BM_EdgesVsMemset)
    ->ArgNames({"set", "len", "shade", "depth", "perpixel"})
    ->ArgsProduct({{kHorizontal, kSteep}, {600}, {kGouraudOpaque, kGouraudTranslucent, kFlatTranslucent, kFlatOpaque}, {0, 1}, {0}})
    ->ArgsProduct({{kHorizontal, kSteep}, {600}, {kGouraudTranslucent}, {0}, {1}})
    ->ArgsProduct({{kAllDirections}, {8, 600}, {kGouraudTranslucent}, {0, 1}, {0}})
    ->Unit(benchmark::kMicrosecond);

// The floor under the two edge goals: the very pixels the goal edges draw,
// written by plain stores from a list of their runs along the rows made
// beforehand (no stepping, clipping or colour work), against the same
// memset. floor_edges_horizontal and floor_edges_steep read like the goal
// counters: how far the memory traffic of those pixels alone lets an edge
// loop go. Runs of four pixels and more are written four at a time, the
// last four ending at the run's end; the steep edges' runs are single
// pixels, one store each. Arg 0: edge set.
void BM_EdgeStoresAloneVsMemset(benchmark::State& state)
{
    Target& t = Screen();
    const EdgeSet set = EdgeSet(state.range(0));
    const std::vector<PlatRasterVertex> lines = Edges(set, 600, kGouraudOpaque);
    const std::vector<DrawnRun> runs = DrawnRuns(lines);
    if (runs.empty()) {
        state.SkipWithError("scratch surface could not be locked");
        return;
    }
    const double drawn = DrawnPixels(runs);
    void* back = nullptr;
    if (Plat_SurfaceLock(t.back, &back, nullptr) != PLAT_DISPLAY_OK) {
        state.SkipWithError("back buffer could not be locked");
        return;
    }
    const double touched = TouchedLines(runs, back);
    Plat_SurfaceUnlock(t.back);
    std::vector<uint8_t> memory(kBackBytes);
    int fill = 0;
    const BenchPairTimes times = BenchPair_Run(
        state, [&] { std::memset(memory.data(), ++fill & 0xFF, memory.size()); },
        [&] {
            void* back = nullptr;
            int backPitch = 0;
            if (Plat_SurfaceLock(t.back, &back, &backPitch) != PLAT_DISPLAY_OK) return;
            uint32_t* base = static_cast<uint32_t*>(back);
            const uint32_t value = 0x00FF8040u + uint32_t(fill & 0xFF);
            const __m128i four = _mm_set1_epi32(int(value));
            for (const DrawnRun& r : runs) {
                uint32_t* q = base + r.first;
                if (r.length < 4) {
                    for (int i = 0; i < r.length; ++i) q[i] = value;
                    continue;
                }
                int i = 0;
                for (; i + 4 <= r.length; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), four);
                if (i < r.length) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + r.length - 4), four);
            }
            Plat_SurfaceUnlock(t.back);
        });
    const bool horizontal = set == kHorizontal;
    const double goalShare = horizontal ? kHorizontalGoal : kSteepGoal;
    BenchPair_Report(state, times, horizontal ? "floor_edges_horizontal" : "floor_edges_steep", goalShare,
                     kBackPixels, drawn);
    state.counters["drawn_pixels"] = drawn;
    state.counters["lines_touched"] = touched;
    // The share of the time the goal grants these pixels that their lines'
    // traffic (each line read and written back) takes at the memset's byte
    // rate: below 1, the memory system moves it in time when it streams.
    state.counters["line_traffic_share"] = touched * 128 / (double(kBackBytes) * drawn / kBackPixels / goalShare);
}
BENCHMARK(BM_EdgeStoresAloneVsMemset)->ArgNames({"set"})->Arg(kHorizontal)->Arg(kSteep)->Unit(benchmark::kMicrosecond);

// The same edges under textured states, through the specialised loops and
// through the per-pixel reference path, as a pair. Arg 0: edge set; 1: depth
// on. speedup: the specialised loops over the per-pixel path.
void BM_TexturedEdgesVsPerPixel(benchmark::State& state)
{
    Target& t = Screen();
    const EdgeSet set = EdgeSet(state.range(0));
    const bool depth = state.range(1) != 0;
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
    rs.texOp = PlatTexOp_Modulate;
    rs.texture = texture;
    std::vector<PlatRasterVertex> lines = Edges(set, 600, kGouraudTranslucent);
    for (size_t i = 1; i < lines.size(); i += 2) {
        lines[i].rhw = 0.5f;
        lines[i].u = 3;
        lines[i].v = 2;
    }
    auto over = [&](auto draw) {
        return [&, draw] {
            if (depth)
                Plat_RasterClearDepth(t.depth, 0xFFFF);
            for (size_t i = 0; i + 1 < lines.size(); i += 2)
                draw(&rs, &lines[i], 2);
        };
    };
    BenchPair_Report(state, BenchPair_Run(state, over(Plat_RasterDrawFanPerPixel), over(Plat_RasterDrawFan)));
}
BENCHMARK(BM_TexturedEdgesVsPerPixel)->ArgsProduct({{kHorizontal, kSteep}, {0, 1}})->Unit(benchmark::kMicrosecond);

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

// speedup: a back-buffer memcpy's time over the frame's (the frame costs
// 1 / speedup memcpys).
void BM_DriverFrameOf20000FansVsMemcpy(benchmark::State& state)
{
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
    std::vector<uint8_t> a(kBackBytes), c(kBackBytes, 3);
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { std::memcpy(a.data(), c.data(), c.size()); },
        [&] {
            d.drv->BeginScene(0, 1, 1, nullptr);
            d.drv->BeginMeshes();
            for (int i = 0; i < kFans; ++i) d.drv->DrawMeshPoly(&quads[size_t(i) * 4], 4, d.textures[i % 4], 0);
            d.drv->EndMeshes();
            d.drv->EndScene();
        });
    BenchPair_Report(state, t);
    state.counters["fans/s"] = double(kFans) * double(t.rounds) / t.ours;
}
BENCHMARK(BM_DriverFrameOf20000FansVsMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
