// Conversion and blit throughput of veBlit_Data and veBitmap_BlitBitmap
// against SDL on the same pixels, each as a matched pair (BenchPair.h):
// speedup above 1 means ours is faster than SDL.
//
// SDL_ConvertPixels has no 8-bit palette source, so that pair's baseline is
// SDL_BlitSurface from an 8-bit palettised surface. SDL's peer of our 32-bit
// BGRA source converts the same bytes as ARGB8888, the order SDL has its
// specialised loops for: in BGRA order SDL takes its general loop, which
// would flatter ours. No specialised SDL loop makes 4444, so that pair reads
// as a comparison with SDL's general loop, not a goal. The palette pairs also
// run with each lookup loop forced, so that the loop a CPU without AVX2 (or
// without AVX-512) would take is measured too. Goals (counter 1.0 or more:
// met): goal_pal8_565, 1.5 times SDL's speed; goal_argb32_565 and
// goal_pal8_xrgb32, 1.2 times SDL's specialised paths.
#include "Bitmap/BlitFast.h"
#include "Bitmap/Bitmap.h"

#include "BenchPair.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr double kPixels = double(kSide) * kSide;
constexpr double kPal8Goal = 1.5;
constexpr double kSpecialisedGoal = 1.2;

struct Pair {
    const char* name;
    vePixelFormat from, to;
    Uint32 sdlFrom, sdlTo; // SDL_PIXELFORMAT_INDEX8 for the palette source
};

const Pair kPairs[] = {
    {"pal8_to_565", vePixelFormat_8BitPal, vePixelFormat_565RGB, SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565},
    {"bgr24_to_565", vePixelFormat_24BitBGR, vePixelFormat_565RGB, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB565},
    {"bgra32_to_4444", vePixelFormat_32BitBGRA, vePixelFormat_4444ARGB, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB4444},
    {"565_to_bgr24", vePixelFormat_565RGB, vePixelFormat_24BitBGR, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR24},
    {"bgra32_to_565", vePixelFormat_32BitBGRA, vePixelFormat_565RGB, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565},
    {"argb32_to_565", vePixelFormat_32BitARGB, vePixelFormat_565RGB, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565},
    {"pal8_to_xrgb32", vePixelFormat_8BitPal, vePixelFormat_32BitXRGB, SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB888},
};

// The same noise image for our side and SDL's: one pixel array, one palette.
struct Images {
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
    std::vector<uint8_t> paletteXrgb; // 256 entries B, G, R, 0
    vePalette* palette = nullptr;
    SDL_Surface* sdlSrc = nullptr;
    SDL_Surface* sdlDst = nullptr;

    explicit Images(const Pair& p)
    {
        const uint32_t sb = vePixelFormat_BytesPerPixel(p.from), db = vePixelFormat_BytesPerPixel(p.to);
        std::mt19937 rng(7);
        src.resize(size_t(kPixels) * sb);
        for (auto& v : src)
            v = static_cast<uint8_t>(rng());
        dst.assign(size_t(kPixels) * db, 0);
        paletteXrgb.resize(256 * 4);
        for (auto& v : paletteXrgb)
            v = static_cast<uint8_t>(rng());
        palette = vePalette_Create(vePixelFormat_32BitXRGB, 256);
        std::memcpy(palette->data, paletteXrgb.data(), paletteXrgb.size());
        if (p.sdlFrom == SDL_PIXELFORMAT_INDEX8) {
            sdlSrc = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), kSide, kSide, 8, kSide, SDL_PIXELFORMAT_INDEX8);
            SDL_Color colours[256];
            for (int i = 0; i < 256; ++i)
                colours[i] = {paletteXrgb[4 * i + 2], paletteXrgb[4 * i + 1], paletteXrgb[4 * i], 255};
            SDL_SetPaletteColors(sdlSrc->format->palette, colours, 0, 256);
            sdlDst = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, int(8 * db), p.sdlTo);
        }
    }
    ~Images()
    {
        vePalette_Destroy(&palette);
        if (sdlSrc)
            SDL_FreeSurface(sdlSrc);
        if (sdlDst)
            SDL_FreeSurface(sdlDst);
    }
};

bool SdlConvert(const Pair& p, Images& im)
{
    if (im.sdlSrc)
        return SDL_BlitSurface(im.sdlSrc, nullptr, im.sdlDst, nullptr) == 0;
    const int sb = int(vePixelFormat_BytesPerPixel(p.from)), db = int(vePixelFormat_BytesPerPixel(p.to));
    return SDL_ConvertPixels(kSide, kSide, p.sdlFrom, im.src.data(), kSide * sb, p.sdlTo, im.dst.data(), kSide * db) == 0;
}

veBitmapInfo InfoOf(vePixelFormat f, vePalette* pal)
{
    veBitmapInfo i{};
    i.width = i.height = i.stride = kSide;
    i.format = f;
    i.palette = vePixelFormat_HasPalette(f) ? pal : nullptr;
    return i;
}

struct Case {
    const Pair* pair;
    int loop; // lookup loop forced for the palette pairs, -1: the measured choice
};

void Report(benchmark::State& state, const Pair& p, const BenchPairTimes& t)
{
    const char* goal = nullptr;
    double speedup = kSpecialisedGoal;
    if (p.from == vePixelFormat_8BitPal && p.to == vePixelFormat_565RGB) {
        goal = "goal_pal8_565";
        speedup = kPal8Goal;
    } else if (p.from == vePixelFormat_8BitPal && p.to == vePixelFormat_32BitXRGB) {
        goal = "goal_pal8_xrgb32";
    } else if (p.from == vePixelFormat_32BitARGB && p.to == vePixelFormat_565RGB) {
        goal = "goal_argb32_565";
    }
    BenchPair_Report(state, t, goal, speedup);
    state.counters["MPix/s"] = benchmark::Counter(kPixels / 1e6 * double(t.rounds) / t.ours);
}

struct ForceLoop {
    explicit ForceLoop(const Case& c) : bpp(vePixelFormat_BytesPerPixel(c.pair->to))
    {
        ok = veBlitFast_ForceLookupLoop(bpp, c.loop) == 1;
    }
    ~ForceLoop() { veBlitFast_ForceLookupLoop(bpp, -1); }
    uint32_t bpp;
    bool ok;
};

void BM_BlitData(benchmark::State& state, Case c)
{
    const Pair& p = *c.pair;
    Images im(p);
    ForceLoop force(c);
    veBitmapInfo si = InfoOf(p.from, im.palette), di = InfoOf(p.to, nullptr);
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { benchmark::DoNotOptimize(SdlConvert(p, im)); },
        [&] { benchmark::DoNotOptimize(veBlit_Data(&si, im.src.data(), nullptr, &di, im.dst.data(), nullptr, kSide, kSide)); });
    Report(state, p, t);
}

// The bitmap-level copy: locks, descriptions and the blit.
void BM_BlitBitmap(benchmark::State& state, Case c)
{
    const Pair& p = *c.pair;
    Images im(p);
    ForceLoop force(c);
    veBitmap* src = veBitmap_Create(1, kSide, kSide, p.from);
    veBitmap* dst = veBitmap_Create(1, kSide, kSide, p.to);
    veBitmap_AllocateLevel(src, 0);
    veBitmap_AllocateLevel(dst, 0);
    std::memcpy(src->levels[0], im.src.data(), im.src.size());
    if (vePixelFormat_HasPalette(p.from))
        veBitmap_SetPalette(src, im.palette);
    const BenchPairTimes t = BenchPair_Run(
        state, [&] { benchmark::DoNotOptimize(SdlConvert(p, im)); },
        [&] { benchmark::DoNotOptimize(veBitmap_BlitBitmap(dst, src)); });
    Report(state, p, t);
    veBitmap_Destroy(&src);
    veBitmap_Destroy(&dst);
}

int Register()
{
    for (const Pair& p : kPairs) {
        const std::string name = p.name;
        benchmark::RegisterBenchmark(("BlitData/" + name).c_str(), BM_BlitData, Case{&p, -1})->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BlitBitmap/" + name).c_str(), BM_BlitBitmap, Case{&p, -1})->Unit(benchmark::kMicrosecond);
        if (p.from != vePixelFormat_8BitPal)
            continue;
        const uint32_t bpp = vePixelFormat_BytesPerPixel(p.to);
        for (int loop = 0; loop < veBlitFast_LookupLoopCount(bpp); ++loop) {
            const char* loopName = veBlitFast_LookupLoopName(bpp, loop);
            if (loopName)
                benchmark::RegisterBenchmark(("BlitData/" + name + "/" + loopName).c_str(), BM_BlitData, Case{&p, loop})
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
