// Wireframe rasteriser speed at 1280 x 720, as matched pairs (BenchPair.h)
// against the memory bandwidth of the same machine: edges drawn against a
// memset of the back buffer, and a frame of 20,000 fans handed through the
// driver interface of the built Filarin library against a memcpy of it.
//
// Edge rates count the pixels a set of edges really draws (zero-length and
// clipped edges draw fewer than their length), found once by drawing each
// edge alone. speedup is then the pixels drawn per second over the pixels a
// memset writes per second. edges_horizontal and edges_steep give it for
// 600-pixel edges in the state the edges were first measured in (Gouraud
// colours, alpha 255, alpha blending on), as plain ratios beside their
// floor (floor_edges_horizontal, floor_edges_steep: plain stores of the
// same pixels against the same memset), not as goals: plain stores of those
// pixels reach only a share of memset's rate on this machine. The goals of
// the rasteriser are the side-by-side pairs with Mesa's software renderer
// (when OSMesa is installed). The translucent edges, which really read the
// target, are reported beside them.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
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

#if defined(ZV_HAVE_OSMESA)
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdlib>

#include "BenchWorld.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/RecordingDriver.h"
#include "datakit/StandInModules.h"
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kBackBytes = size_t(kWidth) * kHeight * 4;
constexpr double kBackPixels = double(kWidth) * kHeight;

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
    const double speedup = BenchPair_Report(state, times, nullptr, 1.0, kBackPixels, drawn);
    if (length == 600 && shade == kGouraudOpaque && !depth && !perPixel && set != kAllDirections)
        state.counters[set == kHorizontal ? "edges_horizontal" : "edges_steep"] = speedup;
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

// The floor beside edges_horizontal and edges_steep: the very pixels those
// edges draw, written by plain stores from a list of their runs along the
// rows made beforehand (no stepping, clipping or colour work), against the
// same memset. floor_edges_horizontal and floor_edges_steep are plain
// ratios like theirs: how far the memory traffic of those pixels alone lets
// an edge loop go. Runs of four pixels and more are written four at a time, the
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
    const double speedup = BenchPair_Report(state, times, nullptr, 1.0, kBackPixels, drawn);
    state.counters[set == kHorizontal ? "floor_edges_horizontal" : "floor_edges_steep"] = speedup;
    state.counters["drawn_pixels"] = drawn;
    state.counters["lines_touched"] = touched;
    // The share of the stores' time that their lines' traffic (each line
    // read and written back) takes at the memset's byte rate: below 1, the
    // memory system moves it in time when it streams.
    if (times.ours > 0 && times.peer > 0)
        state.counters["line_traffic_share"] = touched * 128 / double(kBackBytes) * (times.peer / times.ours);
}
BENCHMARK(BM_EdgeStoresAloneVsMemset)->ArgNames({"set"})->Arg(kHorizontal)->Arg(kSteep)->Unit(benchmark::kMicrosecond);

// The same edges under textured states, through the specialised loops and
// through the per-pixel reference path, as a pair. Arg 0: edge set; 1: depth
// on. speedup: the specialised loops over the per-pixel path, our own slower
// path, so it shows what the specialised loops save and is no goal; the
// pairs with Mesa are the measure of the textured loops.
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

#if defined(ZV_HAVE_OSMESA)
// ---------------------------------------------------------------------------
// Side by side with Mesa's software renderer (OSMesa on llvmpipe, one
// thread): the same lines under the same states, GL_LINES into an RGB565
// buffer with a 16-bit depth buffer, against Plat_RasterDrawFan into a 565
// target with a Depth16 surface of the same size. Both sides finish their
// pixels inside the timed call (glFinish on Mesa's). speedup: ours over
// Mesa's, in lines (or frames) per second.
//
// Vertices reach Mesa as (x w, y w, z w, w) with w = 1 / rhw under an
// orthographic projection onto the pixel grid, so that its interpolation is
// perspective-correct as ours is, and its depth is our z.

constexpr int kMesaW = 1280, kMesaH = 720;
constexpr double kMesaTexturedGoal = 3.0;
constexpr double kMesaDepthGoal = 5.0;
constexpr double kMesaFrameGoal = 12.0;

struct Mesa {
    OSMesaContext ctx = nullptr;
    std::vector<uint16_t> colour;
    const char* format = "none";
    bool ok = false;
};

Mesa& MesaContext()
{
    static Mesa m = [] {
        Mesa r;
        // llvmpipe reads its thread count when the screen is made: one
        // thread, as our rasteriser runs on one.
        setenv("LP_NUM_THREADS", "1", 1);
        r.colour.assign(size_t(kMesaW) * kMesaH, 0);
        // GL_RGB with 5-6-5 pixels is what the pair asks for; Mesa's
        // gallium front end takes 565 only as OSMESA_RGB_565.
        r.ctx = OSMesaCreateContextExt(GL_RGB, 16, 0, 0, nullptr);
        if (r.ctx && OSMesaMakeCurrent(r.ctx, r.colour.data(), GL_UNSIGNED_SHORT_5_6_5, kMesaW, kMesaH)) {
            r.format = "GL_RGB+GL_UNSIGNED_SHORT_5_6_5";
        } else {
            if (r.ctx) OSMesaDestroyContext(r.ctx);
            r.ctx = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
            if (!r.ctx || !OSMesaMakeCurrent(r.ctx, r.colour.data(), GL_UNSIGNED_SHORT_5_6_5, kMesaW, kMesaH)) return r;
            r.format = "OSMESA_RGB_565+GL_UNSIGNED_SHORT_5_6_5";
        }
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        if (depthBits != 16) return r;
        glViewport(0, 0, kMesaW, kMesaH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Pixel centres on whole coordinates, as ours; depth 0..1 as given.
        glOrtho(-0.5, kMesaW - 0.5, kMesaH - 0.5, -0.5, 0.0, -1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DITHER);
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1.f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDepthFunc(GL_LEQUAL);
        r.ok = true;
        return r;
    }();
    return m;
}

// One texture, in our surface and in Mesa's, of the same 565 texels.
struct SharedTexture {
    PlatSurface ours = nullptr;
    GLuint mesa = 0;
};

SharedTexture MakeSharedTexture(PlatDisplay display, int side, uint32_t seed, bool clamp)
{
    SharedTexture t;
    std::vector<uint16_t> texels(size_t(side) * side);
    for (uint16_t& v : texels) {
        seed = seed * 1664525u + 1013904223u;
        v = uint16_t(seed >> 16);
    }
    t.ours = Plat_SurfaceCreate(display, side, side, PlatPixel_565, 0, nullptr);
    void* p = nullptr;
    int pitch = 0;
    if (t.ours && Plat_SurfaceLock(t.ours, &p, &pitch) == PLAT_DISPLAY_OK) {
        for (int y = 0; y < side; ++y) std::memcpy(static_cast<uint8_t*>(p) + size_t(y) * pitch, &texels[size_t(y) * side], size_t(side) * 2);
        Plat_SurfaceUnlock(t.ours);
    }
    glGenTextures(1, &t.mesa);
    glBindTexture(GL_TEXTURE_2D, t.mesa);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLint wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return t;
}

// Our targets for the pairs: 565 colour and 16-bit depth of Mesa's size.
struct Ours565 {
    PlatDisplay display = nullptr; // the screen's
    PlatSurface back = nullptr, depth = nullptr;
    SharedTexture texture, lightmap;
    bool ok = false;
};

Ours565& OursFor565()
{
    static Ours565 o = [] {
        Ours565 r;
        if (!MesaContext().ok) return r;
        r.display = Screen().display;
        const uint32_t target = PLAT_SURFACE_VIDEO | PLAT_SURFACE_TARGET;
        r.back = Plat_SurfaceCreate(r.display, kMesaW, kMesaH, PlatPixel_565, target, nullptr);
        r.depth = Plat_SurfaceCreate(r.display, kMesaW, kMesaH, PlatPixel_Depth16, target, nullptr);
        r.texture = MakeSharedTexture(r.display, 64, 99, false);
        r.lightmap = MakeSharedTexture(r.display, 16, 5, true);
        r.ok = r.back && r.depth && r.texture.ours && r.lightmap.ours;
        return r;
    }();
    return o;
}

// Lines as Mesa takes them: clip-space positions, RGBA bytes, (u, v).
struct MesaLines {
    std::vector<float> xyzw, uv;
    std::vector<uint8_t> rgba;

    void Add(const PlatRasterVertex& v)
    {
        const float w = v.rhw != 0.f ? 1.f / v.rhw : 1.f;
        xyzw.insert(xyzw.end(), {v.x * w, v.y * w, v.z * w, w});
        uv.insert(uv.end(), {v.u, v.v});
        rgba.insert(rgba.end(), {uint8_t(v.diffuse >> 16), uint8_t(v.diffuse >> 8), uint8_t(v.diffuse), uint8_t(v.diffuse >> 24)});
    }
    // The edges of a fan as Plat_RasterDrawFan draws them: the outline and
    // the diagonals from vertex 0.
    void AddFan(const PlatRasterVertex* v, int n)
    {
        if (n == 2) {
            Add(v[0]);
            Add(v[1]);
            return;
        }
        for (int i = 0; i < n; ++i) {
            Add(v[i]);
            Add(v[(i + 1) % n]);
        }
        for (int i = 2; i < n - 1; ++i) {
            Add(v[0]);
            Add(v[i]);
        }
    }
    size_t Count() const { return xyzw.size() / 4; }
    void Draw(size_t first, size_t count, bool textured) const
    {
        glVertexPointer(4, GL_FLOAT, 0, xyzw.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDrawArrays(GL_LINES, GLint(first), GLsizei(count));
    }
};

// One state of the pairs, on both sides.
struct PairState {
    bool texture, depth, blend;
    int src, dst;
    bool clampTex;
};

GLenum GlBlend(int b)
{
    switch (b) {
    case PlatBlend_Zero: return GL_ZERO;
    case PlatBlend_SrcAlpha: return GL_SRC_ALPHA;
    case PlatBlend_InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case PlatBlend_DestColour: return GL_DST_COLOR;
    default: return GL_ONE;
    }
}

void MesaApply(const PairState& s, GLuint texture)
{
    if (s.texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    if (s.depth) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(s.depth ? GL_TRUE : GL_FALSE);
    if (s.blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GlBlend(s.src), GlBlend(s.dst));
    } else {
        glDisable(GL_BLEND);
    }
}

PlatRasterState OursState(const Ours565& o, const PairState& s, PlatSurface texture)
{
    PlatRasterState rs = {};
    rs.target = o.back;
    rs.depth = s.depth ? o.depth : nullptr;
    rs.depthTest = rs.depthWrite = s.depth;
    rs.texOp = s.texture ? PlatTexOp_Modulate : PlatTexOp_Diffuse;
    rs.texture = s.texture ? texture : nullptr;
    rs.clamp = s.clampTex;
    rs.blendEnable = s.blend;
    rs.srcBlend = s.src;
    rs.dstBlend = s.dst;
    return rs;
}

// 512 edges of every direction and 20 to 600 pixels, inside the screen,
// with depth and perspective varying along them.
std::vector<PlatRasterVertex> MixedEdges()
{
    std::vector<PlatRasterVertex> lines;
    uint32_t seed = 4242;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 512; ++i) {
        const float angle = next(0.f, 6.2831853f), length = next(20.f, 600.f);
        const float dx = std::cos(angle) * length * 0.5f, dy = std::sin(angle) * length * 0.5f;
        const float cx = next(std::fabs(dx) + 2, kMesaW - std::fabs(dx) - 2);
        const float cy = next(std::fabs(dy) + 2, kMesaH - std::fabs(dy) - 2);
        const float r0 = next(0.1f, 1.f), r1 = next(0.1f, 1.f);
        lines.push_back({cx - dx, cy - dy, next(0.1f, 0.9f), r0, 0xFFFF8040u, 0xFF000000u, next(0, 2), next(0, 2)});
        lines.push_back({cx + dx, cy + dy, next(0.1f, 0.9f), r1, 0xC04080FFu, 0xFF000000u, next(0, 4), next(0, 4)});
    }
    return lines;
}

// Arg 0: textured with depth and alpha blending (1) or Gouraud with depth
// alone (0).
void BM_EdgesVsMesa(benchmark::State& state)
{
    Mesa& m = MesaContext();
    Ours565& o = OursFor565();
    if (!m.ok || !o.ok) return state.SkipWithError("OSMesa could not make a 565 context with 16-bit depth");
    const bool textured = state.range(0) != 0;
    const PairState ps = textured ? PairState{true, true, true, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, false}
                                  : PairState{false, true, false, PlatBlend_One, PlatBlend_Zero, false};
    const std::vector<PlatRasterVertex> lines = MixedEdges();
    MesaLines gl;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) gl.AddFan(&lines[i], 2);
    const PlatRasterState rs = OursState(o, ps, o.texture.ours);
    MesaApply(ps, o.texture.mesa);
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            glClear(GL_DEPTH_BUFFER_BIT);
            gl.Draw(0, gl.Count(), ps.texture);
            glFinish();
        },
        [&] {
            Plat_RasterClearDepth(o.depth, 0xFFFF);
            for (size_t i = 0; i + 1 < lines.size(); i += 2) Plat_RasterDrawFan(&rs, &lines[i], 2);
        });
    BenchPair_Report(state, t, textured ? "goal_textured_edges_vs_mesa" : "goal_depth_edges_vs_mesa",
                     textured ? kMesaTexturedGoal : kMesaDepthGoal);
    state.SetLabel(m.format);
}
BENCHMARK(BM_EdgesVsMesa)->ArgNames({"textured"})->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A recorded frame of a grid level of about 50,000 faces: the world and
// mesh polygons one view of it hands the driver, drawn as Filarin draws
// them (Draw's vertex conversion; the world's texture pass with alpha
// blending and depth, then its lightmap pass multiplying the target; meshes
// textured, blended, depth-tested), on both sides with the same stand-in
// textures: a 64 x 64 texture repeating, a 16 x 16 lightmap clamped.
struct RecordedFrame {
    struct Fan {
        int first, count;
        bool world;
    };
    std::vector<PlatRasterVertex> texturePass, lightmapPass;
    std::vector<Fan> fans;
    int polygons = 0;
    bool ok = false;
};

PlatRasterVertex FrameVertex(const DriverVertex& in, float u, float v)
{
    auto channel = [](float c) { return uint32_t(c < 0.f ? 0.f : (c > 255.f ? 255.f : c)); };
    const float z = in.Z > 0.f ? in.Z : 1.f;
    PlatRasterVertex out;
    out.x = in.X;
    out.y = in.Y;
    out.z = 1.f - 1.f / z;
    out.rhw = 1.f / z;
    out.diffuse = 0xFF000000u | channel(in.r) << 16 | channel(in.g) << 8 | channel(in.b);
    out.specular = 0xFF000000u;
    out.u = u;
    out.v = v;
    return out;
}

const RecordedFrame& GridFrame()
{
    static RecordedFrame f = [] {
        RecordedFrame r;
        datakit::RecordingDriver driver;
        const veModuleTable modules = datakit::StandInModules();
        veEngine* engine = veSystem_NewEngine(nullptr, "bench-no-drivers", "Zorvane 3D", &modules);
        if (!engine) return r;
        veEngine_BindDriverForTest(engine, driver.Bind());
        veWorld* world = BenchWorld_Build(datakit::Level_GridDesc(20, 25, 17), engine);
        const veCameraRect rect{0, 639, 0, 479};
        veCamera* camera = veCamera_New(&rect);
        if (!world || !camera) return r;
        const veVec3 eye{100, 100, 300}, at{700, 900, 500};
        veVec3 fwd{at.x - eye.x, at.y - eye.y, at.z - eye.z};
        veVec3_Normalize(&fwd);
        const veVec3 up{0, 0, 1};
        veVec3 x, y;
        veVec3_CrossProduct(&fwd, &up, &x);
        veVec3_Normalize(&x);
        const veVec3 back{-fwd.x, -fwd.y, -fwd.z};
        veVec3_CrossProduct(&back, &x, &y);
        veXform view;
        veXform_SetFromColumns(&view, &x, &y, &back);
        view.TX = eye.x;
        view.TY = eye.y;
        view.TZ = eye.z;
        veCamera_SetViewTransform(&view, camera);
        if (!veWorld_RenderView(engine, world, camera)) return r;
        for (const datakit::RecordedCall& c : driver.calls) {
            const bool worldPoly = c.call == datakit::DriverCall::WorldPoly;
            if ((!worldPoly && c.call != datakit::DriverCall::MeshPoly) || c.vertices.size() < 3) continue;
            const int first = int(r.texturePass.size());
            for (const DriverVertex& v : c.vertices) {
                float u = v.U, vv = v.V;
                if (worldPoly) {
                    const float ud = c.mapping.UDivisor != 0.f ? c.mapping.UDivisor : 1.f;
                    const float vd = c.mapping.VDivisor != 0.f ? c.mapping.VDivisor : 1.f;
                    u = (v.U / ud + c.mapping.UOffset) / 64.f;
                    vv = (v.V / vd + c.mapping.VOffset) / 64.f;
                }
                r.texturePass.push_back(FrameVertex(v, u, vv));
                PlatRasterVertex lm = FrameVertex(v, (v.U + 8.f) / 256.f, (v.V + 8.f) / 256.f);
                lm.diffuse = 0xFFFFFFFFu;
                r.lightmapPass.push_back(lm);
            }
            r.fans.push_back({first, int(c.vertices.size()), worldPoly});
            ++r.polygons;
        }
        r.ok = r.polygons > 0;
        return r;
    }();
    return f;
}

void BM_RecordedGridFrameVsMesa(benchmark::State& state)
{
    Mesa& m = MesaContext();
    Ours565& o = OursFor565();
    if (!m.ok || !o.ok) return state.SkipWithError("OSMesa could not make a 565 context with 16-bit depth");
    const RecordedFrame& f = GridFrame();
    if (!f.ok) return state.SkipWithError("the grid level did not build or drew nothing");
    const PairState texturePass{true, true, true, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, false};
    const PairState lightmapPass{true, true, true, PlatBlend_DestColour, PlatBlend_Zero, true};
    // Mesa's lines of each pass, world polygons first, then meshes, the
    // order in which both sides draw them.
    MesaLines glTexture, glLightmap;
    size_t worldLines = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const RecordedFrame::Fan& fan : f.fans)
            if (fan.world == (pass == 0)) {
                glTexture.AddFan(&f.texturePass[size_t(fan.first)], fan.count);
                if (fan.world) glLightmap.AddFan(&f.lightmapPass[size_t(fan.first)], fan.count);
                if (fan.world) worldLines = glTexture.Count();
            }
    const PlatRasterState texState = OursState(o, texturePass, o.texture.ours);
    const PlatRasterState lmState = OursState(o, lightmapPass, o.lightmap.ours);
    const BenchPairTimes t = BenchPair_Run(
        state,
        [&] {
            glClear(GL_DEPTH_BUFFER_BIT);
            MesaApply(texturePass, o.texture.mesa);
            glTexture.Draw(0, worldLines, true);
            MesaApply(lightmapPass, o.lightmap.mesa);
            glLightmap.Draw(0, glLightmap.Count(), true);
            MesaApply(texturePass, o.texture.mesa);
            glTexture.Draw(worldLines, glTexture.Count() - worldLines, true);
            glFinish();
        },
        [&] {
            Plat_RasterClearDepth(o.depth, 0xFFFF);
            for (const RecordedFrame::Fan& fan : f.fans)
                if (fan.world) Plat_RasterDrawFan(&texState, &f.texturePass[size_t(fan.first)], fan.count);
            for (const RecordedFrame::Fan& fan : f.fans)
                if (fan.world) Plat_RasterDrawFan(&lmState, &f.lightmapPass[size_t(fan.first)], fan.count);
            for (const RecordedFrame::Fan& fan : f.fans)
                if (!fan.world) Plat_RasterDrawFan(&texState, &f.texturePass[size_t(fan.first)], fan.count);
        });
    BenchPair_Report(state, t, "goal_grid_frame_vs_mesa", kMesaFrameGoal);
    state.counters["polygons"] = f.polygons;
    state.SetLabel(m.format);
}
BENCHMARK(BM_RecordedGridFrameVsMesa)->Unit(benchmark::kMillisecond);
#endif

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
