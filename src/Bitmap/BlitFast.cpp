#include "Bitmap/BlitFast.h"
#include "Bitmap/PixelLayout.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int gEnabled = 1;

// The loops below fold the layouts into constants. SameLayout checks on every
// call (a few dozen compares) that vePixelFormats still holds these rows, so a
// change to the table disables a loop instead of changing results.
using vePixelLayout::Layout;
using vePixelLayout::kLayouts;

bool SameLayout(vePixelFormat n)
{
    const Layout& L = kLayouts[n];
    const vePixelFormatInfo& row = vePixelFormats[n];
    if (L.bytes != row.bytesPerPixel || row.hasPalette || !row.compose || !row.decompose)
        return false;
    for (int c = 0; c < 4; ++c)
        if (L.mask[c] != row.mask[c] || L.shift[c] != row.shift[c] || L.fill[c] != row.fill[c])
            return false;
    return true;
}

using vePixelLayout::Align;
using vePixelLayout::Load;
using vePixelLayout::Pack;
using vePixelLayout::Store;

struct Rgba {
    uint32_t r, g, b, a;
};

// Alpha gets no fill, and 255 where the format has none, as in the table.
template <int N>
constexpr Rgba Decompose(uint32_t v)
{
    constexpr Layout L = kLayouts[N];
    Rgba c{Align<N, 0>(v) + L.fill[0], Align<N, 1>(v) + L.fill[1], Align<N, 2>(v) + L.fill[2], 255};
    if constexpr (L.mask[3] != 0)
        c.a = Align<N, 3>(v);
    return c;
}

template <int N>
constexpr uint32_t Compose(const Rgba& c)
{
    return Pack<N, 0>(c.r) | Pack<N, 1>(c.g) | Pack<N, 2>(c.b) | Pack<N, 3>(c.a);
}

struct Job {
    const uint8_t* src;
    uint8_t* dst;
    size_t srcStep, dstStep;
    int width, height;
    int srcKeyed, dstKeyed;
    uint32_t srcKey, dstKey;
    int alphaKeyAtOrBelow;
};

// Without keys a pixel is decompose-then-compose, which the compiler folds to
// a handful of shifts; with keys the general rule runs per pixel, still
// without calls. The destination formats here are at most 3 bytes and
// compose nothing wider, so the general loop's value mask changes nothing.
template <int S, int D, bool Keyed>
void ConvertRows(const Job& j)
{
    constexpr uint32_t sb = kLayouts[S].bytes, db = kLayouts[D].bytes;
    constexpr uint32_t clear = Compose<D>(Rgba{0, 0, 0, 0});
    for (int y = 0; y < j.height; ++y) {
        const uint8_t* sp = j.src + y * j.srcStep;
        uint8_t* dp = j.dst + y * j.dstStep;
        for (int x = 0; x < j.width; ++x, sp += sb, dp += db) {
            const uint32_t v = Load<sb>(sp);
            uint32_t out;
            if constexpr (!Keyed) {
                out = Compose<D>(Decompose<S>(v));
            } else if (j.srcKeyed && v == j.srcKey) {
                out = j.dstKeyed ? j.dstKey : clear;
            } else {
                const Rgba c = Decompose<S>(v);
                if (int(c.a) <= j.alphaKeyAtOrBelow) {
                    out = j.dstKey;
                } else {
                    out = Compose<D>(c);
                    if (j.dstKeyed && out == j.dstKey)
                        out ^= 1u;
                }
            }
            Store<db>(dp, out);
        }
    }
}

typedef void (*RowsFn)(const Job&);

struct Entry {
    vePixelFormat from, to;
    RowsFn plain, keyed;
};

template <int S, int D>
constexpr Entry Make()
{
    return {S, D, ConvertRows<S, D, false>, ConvertRows<S, D, true>};
}

// 24-bit to 565, 565 to 24-bit, 32-bit to 4444 and 565: the pairs that move
// images from files to textures and back.
constexpr Entry kEntries[] = {
    Make<9, 5>(),  Make<9, 6>(),  Make<10, 5>(), Make<10, 6>(), Make<11, 5>(), Make<11, 6>(),
    Make<5, 9>(),  Make<5, 10>(), Make<5, 11>(), Make<6, 9>(),  Make<6, 10>(), Make<6, 11>(),
    Make<12, 7>(), Make<13, 7>(), Make<14, 7>(), Make<15, 7>(), Make<16, 7>(), Make<17, 7>(),
    Make<18, 7>(), Make<19, 7>(), Make<12, 5>(), Make<13, 5>(), Make<14, 5>(), Make<15, 5>(),
    Make<16, 5>(), Make<17, 5>(), Make<18, 5>(), Make<19, 5>(), Make<12, 6>(), Make<13, 6>(),
    Make<14, 6>(), Make<15, 6>(), Make<16, 6>(), Make<17, 6>(), Make<18, 6>(), Make<19, 6>(),
};

// Four indices per step: one 4-byte read, four table reads, one 8-byte write.
// The table is widened to 64 bits so that each entry shifts into place
// without a separate zero-extension.
void Lookup2(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep, int width,
             int height)
{
    uint64_t t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = table[i] & 0xFFFFu;
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            uint32_t idx;
            std::memcpy(&idx, sp + x, 4);
            const uint64_t out = t[idx & 255] | (t[(idx >> 8) & 255] << 16) | (t[(idx >> 16) & 255] << 32) |
                                 (t[idx >> 24] << 48);
            std::memcpy(dp + 2 * size_t(x), &out, 8);
        }
        for (; x < width; ++x) {
            const uint16_t v = uint16_t(t[sp[x]]);
            std::memcpy(dp + 2 * size_t(x), &v, 2);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_BLITFAST_AVX2 1
// Sixteen indices per step: two 8-lane gathers from the 32-bit table, packed
// to 16 bits (entries are below 0x10000, so the saturating pack is exact) and
// put back in order across the two 128-bit halves. Chosen at run time by
// CPU support; the tail of each row goes through the scalar loop.
__attribute__((target("avx2"))) void Lookup2Avx2(const uint32_t* table, const uint8_t* src, size_t srcStep,
                                                 uint8_t* dst, size_t dstStep, int width, int height)
{
    alignas(32) uint32_t t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = table[i] & 0xFFFFu;
    const int* base = reinterpret_cast<const int*>(t);
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + x));
            const __m256i lo = _mm256_i32gather_epi32(base, _mm256_cvtepu8_epi32(idx), 4);
            const __m256i hi = _mm256_i32gather_epi32(base, _mm256_cvtepu8_epi32(_mm_srli_si128(idx, 8)), 4);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 2 * size_t(x)), packed);
        }
        for (; x < width; ++x) {
            const uint16_t v = uint16_t(t[sp[x]]);
            std::memcpy(dp + 2 * size_t(x), &v, 2);
        }
    }
}

__attribute__((target("avx2"))) void Lookup4Avx2(const uint32_t* table, const uint8_t* src, size_t srcStep,
                                                 uint8_t* dst, size_t dstStep, int width, int height)
{
    const int* base = reinterpret_cast<const int*>(table);
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i idx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp + x));
            const __m256i v = _mm256_i32gather_epi32(base, _mm256_cvtepu8_epi32(idx), 4);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 4 * size_t(x)), v);
        }
        for (; x < width; ++x)
            std::memcpy(dp + 4 * size_t(x), &table[sp[x]], 4);
    }
}

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

void Lookup4(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep, int width,
             int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        for (int x = 0; x < width; ++x)
            std::memcpy(dp + 4 * size_t(x), &table[sp[x]], 4);
    }
}

} // namespace

bool veBlitFast_Convert(const veBlitFastSide& s, const uint8_t* src, const veBlitFastSide& d, uint8_t* dst, int width,
                        int height, int alphaKeyAtOrBelow)
{
    if (!gEnabled)
        return false;
    for (const Entry& e : kEntries) {
        if (e.from != s.format || e.to != d.format)
            continue;
        if (!SameLayout(s.format) || !SameLayout(d.format))
            return false;
        const Job j{src, dst, s.rowStep, d.rowStep, width, height, s.keyed, d.keyed, s.key, d.key,
                    d.keyed ? alphaKeyAtOrBelow : -1};
        (s.keyed || d.keyed ? e.keyed : e.plain)(j);
        return true;
    }
    return false;
}

bool veBlitFast_Lookup(const uint32_t* table, uint32_t dstBpp, const uint8_t* src, size_t srcStep, uint8_t* dst,
                       size_t dstStep, int width, int height)
{
    if (!gEnabled)
        return false;
#ifdef ZV_BLITFAST_AVX2
    if ((dstBpp == 2 || dstBpp == 4) && HaveAvx2()) {
        (dstBpp == 2 ? Lookup2Avx2 : Lookup4Avx2)(table, src, srcStep, dst, dstStep, width, height);
        return true;
    }
#endif
    if (dstBpp == 2)
        Lookup2(table, src, srcStep, dst, dstStep, width, height);
    else if (dstBpp == 4)
        Lookup4(table, src, srcStep, dst, dstStep, width, height);
    else
        return false;
    return true;
}

void veBlitFast_SetEnabled(int on) { gEnabled = on ? 1 : 0; }
int veBlitFast_IsEnabled() { return gEnabled; }
