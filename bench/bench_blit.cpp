// Conversion and blit throughput of veBlit_Data and veBitmap_BlitMip against
// SDL on the same pixels, in megapixels per second. Each benchmark of ours
// times SDL's conversion of the same image in the same run and prints the
// ratio as the counter "vs_SDL" (above 1: faster than SDL).
//
// SDL_ConvertPixels has no 8-bit palette source, so that pair's baseline is
// SDL_BlitSurface from an 8-bit palettised surface.
#include "Bitmap/Bitmap.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr double kPixels = double(kSide) * kSide;

struct Pair {
    const char* name;
    vePixelFormat from, to;
    Uint32 sdlFrom, sdlTo; // SDL_PIXELFORMAT_INDEX8 for the palette source
};

const Pair kPairs[] = {
    {"pal8_to_565", vePixelFormat_8BitPal, vePixelFormat_565RGB, SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565},
    {"bgr24_to_565", vePixelFormat_24BitBGR, vePixelFormat_565RGB, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB565},
    {"bgra32_to_4444", vePixelFormat_32BitBGRA, vePixelFormat_4444ARGB, SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_ARGB4444},
    {"565_to_bgr24", vePixelFormat_565RGB, vePixelFormat_24BitBGR, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR24},
    {"bgra32_to_565", vePixelFormat_32BitBGRA, vePixelFormat_565RGB, SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB565},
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

// SDL's megapixels per second on this image, timed here so that the ratio
// compares two measurements of one run.
double SdlRate(const Pair& p, Images& im)
{
    SdlConvert(p, im);
    const int rounds = 30;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        SdlConvert(p, im);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return rounds * kPixels / 1e6 / s;
}

veBitmapInfo InfoOf(vePixelFormat f, vePalette* pal)
{
    veBitmapInfo i{};
    i.width = i.height = i.stride = kSide;
    i.format = f;
    i.palette = vePixelFormat_HasPalette(f) ? pal : nullptr;
    return i;
}

void Report(benchmark::State& state, double sdlRate)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.counters["MPix"] = benchmark::Counter(kPixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["SDL_MPix/s"] = sdlRate;
}

void BM_SdlConvert(benchmark::State& state, const Pair* p)
{
    Images im(*p);
    for (auto _ : state)
        benchmark::DoNotOptimize(SdlConvert(*p, im));
    state.counters["MPix"] = benchmark::Counter(kPixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BlitData(benchmark::State& state, const Pair* p)
{
    Images im(*p);
    const double sdl = SdlRate(*p, im);
    veBitmapInfo si = InfoOf(p->from, im.palette), di = InfoOf(p->to, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(veBlit_Data(&si, im.src.data(), nullptr, &di, im.dst.data(), nullptr, kSide, kSide));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(state, sdl);
    state.counters["vs_SDL"] = (double(state.iterations()) * kPixels / 1e6 / s) / sdl;
}

// The bitmap-level copy: locks, descriptions and the blit.
void BM_BlitMip(benchmark::State& state, const Pair* p)
{
    Images im(*p);
    const double sdl = SdlRate(*p, im);
    veBitmap* src = veBitmap_Create(1, kSide, kSide, p->from);
    veBitmap* dst = veBitmap_Create(1, kSide, kSide, p->to);
    veBitmap_AllocateLevel(src, 0);
    veBitmap_AllocateLevel(dst, 0);
    std::memcpy(src->levels[0], im.src.data(), im.src.size());
    if (vePixelFormat_HasPalette(p->from))
        veBitmap_SetPalette(src, im.palette);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(veBitmap_BlitBitmap(dst, src));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(state, sdl);
    state.counters["vs_SDL"] = (double(state.iterations()) * kPixels / 1e6 / s) / sdl;
    veBitmap_Destroy(&src);
    veBitmap_Destroy(&dst);
}

int Register()
{
    for (const Pair& p : kPairs) {
        benchmark::RegisterBenchmark((std::string("SDL/") + p.name).c_str(), BM_SdlConvert, &p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BlitData/") + p.name).c_str(), BM_BlitData, &p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BlitMip/") + p.name).c_str(), BM_BlitMip, &p)->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
