#include "Bitmap/BlitFast.h"
#include "Bitmap/PixelLayout.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Everything up to the pop is built for AVX2, helpers and lambdas included;
// nothing in it runs unless the CPU was asked first.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// A channel of eight 4-byte source pixels moved from its place in S to its
// place in D: Align then Pack of the scalar loop, as two shifts and masks.
template <int S, int D, int C>
inline __m256i MoveChannel8(__m256i v)
{
    constexpr Layout LS = kLayouts[S], LD = kLayouts[D];
    if constexpr (LD.mask[C] == 0) {
        return _mm256_setzero_si256();
    } else {
        __m256i c = _mm256_and_si256(v, _mm256_set1_epi32(int(LS.mask[C])));
        c = LS.shift[C] >= 0 ? _mm256_srli_epi32(c, LS.shift[C]) : _mm256_slli_epi32(c, -LS.shift[C]);
        c = LD.shift[C] >= 0 ? _mm256_slli_epi32(c, LD.shift[C]) : _mm256_srli_epi32(c, -LD.shift[C]);
        return _mm256_and_si256(c, _mm256_set1_epi32(int(LD.mask[C])));
    }
}

// Unkeyed 4-byte to 2-byte pixels sixteen at a time, the tail by the scalar
// loop's own expression. Only for sources without fill, where Decompose adds
// nothing, so that each channel is a shift and a mask each way; the results
// are below 2^16, so the saturating pack keeps them.
template <int S, int D>
inline __m256i Convert8(__m256i v)
{
    return _mm256_or_si256(_mm256_or_si256(MoveChannel8<S, D, 0>(v), MoveChannel8<S, D, 1>(v)),
                           _mm256_or_si256(MoveChannel8<S, D, 2>(v), MoveChannel8<S, D, 3>(v)));
}

template <int S, int D>
void ConvertRows4To2Avx2(const Job& j)
{
    for (int y = 0; y < j.height; ++y) {
        const uint8_t* sp = j.src + y * j.srcStep;
        uint8_t* dp = j.dst + y * j.dstStep;
        int x = 0;
        for (; x + 16 <= j.width; x += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + 4 * size_t(x)));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + 4 * size_t(x) + 32));
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(Convert8<S, D>(a), Convert8<S, D>(b)), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 2 * size_t(x)), packed);
        }
        for (; x < j.width; ++x)
            Store<2>(dp + 2 * size_t(x), Compose<D>(Decompose<S>(Load<4>(sp + 4 * size_t(x)))));
    }
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

template <int S, int D>
constexpr bool WideConvertible()
{
    constexpr Layout LS = kLayouts[S], LD = kLayouts[D];
    return LS.bytes == 4 && LD.bytes == 2 && LS.fill[0] == 0 && LS.fill[1] == 0 && LS.fill[2] == 0 && LS.fill[3] == 0;
}

// The unkeyed loop: sixteen pixels a step where the CPU has AVX2 and the
// layouts allow, else one.
template <int S, int D>
void ConvertRowsPlain(const Job& j)
{
    if constexpr (WideConvertible<S, D>()) {
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) {
            ConvertRows4To2Avx2<S, D>(j);
            return;
        }
    }
    ConvertRows<S, D, false>(j);
}
#else
template <int S, int D>
void ConvertRowsPlain(const Job& j)
{
    ConvertRows<S, D, false>(j);
}
#endif

struct Entry {
    vePixelFormat from, to;
    RowsFn plain, keyed;
};

template <int S, int D>
constexpr Entry Make()
{
    return {S, D, ConvertRowsPlain<S, D>, ConvertRows<S, D, true>};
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

// ---- Palette lookups ----
//
// Indices through a 256-entry table into 2- or 4-byte pixels; every loop
// gives the same pixels. For 2-byte pixels which loop is fastest depends on
// the CPU more than on anything in the code: AVX2 gathers lose to plain
// loads on most AMD cores and win on some Intel ones, and the AVX-512 word
// permutes beat both by several times where they exist; the first lookup
// times those the CPU supports on a small image and keeps the fastest. For
// 4-byte pixels the choice is fixed (Fixed4).

using LookupFn = void (*)(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep,
                          int width, int height);

// Entries of the 16-bit table shifted to each of the four 16-bit lanes of a
// 64-bit word, so that four pixels are three ORs and one store. 8 KB, built
// on every call for about the time of 700 pixels' lookups.
using Lanes = uint64_t[4][256];

// Four indices held in the low 32 bits of w: the low two bytes are read
// straight from the register's low and second byte, one shift brings down the
// others. The empty statement holds the compiler to that order: without it,
// the shifts are folded back into one shift of the original word per index
// (a copy and a shift for every pixel), and the word is copied so that the
// original and the shifted one both stay alive. That is about ten
// instructions in sixty per sixteen pixels, which is what the loop loses
// first when another thread shares the core. It emits no code, and written
// as a helper taking references it made the compiler spill a register.
inline uint64_t FourFromWord(const Lanes& t, uint64_t w)
{
    uint64_t v = t[0][w & 0xFFu];
    v |= t[1][(w >> 8) & 0xFFu];
    w >>= 16;
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(w), "+r"(v));
#endif
    v |= t[2][w & 0xFFu];
    return v | t[3][(w >> 8) & 0xFFu];
}

inline uint64_t FourFromBytes(const Lanes& t, const uint8_t* p)
{
    return t[0][p[0]] | t[1][p[1]] | t[2][p[2]] | t[3][p[3]];
}

// Four indices, widened once here so that none needs it again before it
// addresses a table.
inline uint64_t Word(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void Put(uint8_t* d, uint64_t v) { std::memcpy(d, &v, 8); }

// One row of n pixels. Every pixel costs a table load, so the indices are
// balanced between the load ports and the ALUs: of sixteen, twelve come as
// three words split in registers and four as single bytes. More in
// registers runs out of ALUs (and shifts), more as bytes out of loads;
// steps of 8, 24 or 32 pixels measured slower.
void LookupRow2(const Lanes& t, const uint8_t* sp, uint8_t* dp, size_t n)
{
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const uint64_t w0 = Word(sp + x), w1 = Word(sp + x + 4), w3 = Word(sp + x + 12);
        Put(dp + 2 * x, FourFromWord(t, w0));
        Put(dp + 2 * x + 8, FourFromWord(t, w1));
        Put(dp + 2 * x + 16, FourFromBytes(t, sp + x + 8));
        Put(dp + 2 * x + 24, FourFromWord(t, w3));
    }
    if (x + 8 <= n) {
        Put(dp + 2 * x, FourFromBytes(t, sp + x));
        Put(dp + 2 * x + 8, FourFromWord(t, Word(sp + x + 4)));
        x += 8;
    }
    for (; x < n; ++x) {
        const uint16_t v = uint16_t(t[0][sp[x]]);
        std::memcpy(dp + 2 * x, &v, 2);
    }
}

void Lookup2Scalar(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep, int width,
                   int height)
{
    if (width <= 0 || height <= 0)
        return;
    // One lane at a time: the compiler turns each into a vector loop, which
    // builds the table in two thirds of the time of one entry at a time.
    Lanes t;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = uint64_t(table[i] & 0xFFFFu) << (16 * k);
    // Rows without padding between them are one long row: the row set-up
    // and the tail then come once per image.
    if (srcStep == size_t(width) && dstStep == 2 * size_t(width)) {
        LookupRow2(t, src, dst, size_t(width) * size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        LookupRow2(t, src + y * srcStep, dst + y * dstStep, size_t(width));
}

void Lookup4Scalar(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep, int width,
                   int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        for (int x = 0; x < width; ++x)
            std::memcpy(dp + 4 * size_t(x), &table[sp[x]], 4);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_BLITFAST_X86 1
// Sixteen indices per step: two 8-lane gathers from the 32-bit table, packed
// to 16 bits (entries are below 0x10000, so the saturating pack is exact) and
// put back in order across the two 128-bit halves.
__attribute__((target("avx2"))) void Lookup2Gather(const uint32_t* table, const uint8_t* src, size_t srcStep,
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

// Thirty-two indices per step. The 16-bit table fills eight registers of 32
// entries; a two-register word permute looks up 64 entries at once by the
// index's low six bits, and bits 6 and 7 pick among the four results.
__attribute__((target("avx512f,avx512bw"))) void Lookup2Permute(const uint32_t* table, const uint8_t* src,
                                                                size_t srcStep, uint8_t* dst, size_t dstStep,
                                                                int width, int height)
{
    alignas(64) uint16_t t16[256];
    for (int i = 0; i < 256; ++i)
        t16[i] = uint16_t(table[i]);
    __m512i t[8];
    for (int g = 0; g < 8; ++g)
        t[g] = _mm512_load_si512(t16 + 32 * g);
    const __m512i bit6 = _mm512_set1_epi16(64), bit7 = _mm512_set1_epi16(128);
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m512i idx = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x)));
            const __m512i p0 = _mm512_permutex2var_epi16(t[0], idx, t[1]);
            const __m512i p1 = _mm512_permutex2var_epi16(t[2], idx, t[3]);
            const __m512i p2 = _mm512_permutex2var_epi16(t[4], idx, t[5]);
            const __m512i p3 = _mm512_permutex2var_epi16(t[6], idx, t[7]);
            const __mmask32 m6 = _mm512_test_epi16_mask(idx, bit6);
            const __mmask32 m7 = _mm512_test_epi16_mask(idx, bit7);
            const __m512i low = _mm512_mask_blend_epi16(m6, p0, p1);
            const __m512i high = _mm512_mask_blend_epi16(m6, p2, p3);
            _mm512_storeu_si512(dp + 2 * size_t(x), _mm512_mask_blend_epi16(m7, low, high));
        }
        for (; x < width; ++x)
            std::memcpy(dp + 2 * size_t(x), &t16[sp[x]], 2);
    }
}

__attribute__((target("avx2"))) void Lookup4Gather(const uint32_t* table, const uint8_t* src, size_t srcStep,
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
#endif

#if defined(__SSE2__)
// Four pixels a store, built in a register from four table loads: the
// 4-byte lookups are bound by stores, one a pixel in the plain loop; eight
// indices come from one load and are split in registers.
void Lookup4Quads(const uint32_t* table, const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep, int width,
                  int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* sp = src + y * srcStep;
        uint8_t* dp = dst + y * dstStep;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t w;
            std::memcpy(&w, sp + x, 8);
            for (int k = 0; k < 2; ++k, w >>= 32) {
                const __m128i a = _mm_cvtsi32_si128(int(table[w & 0xFFu]));
                const __m128i b = _mm_cvtsi32_si128(int(table[(w >> 8) & 0xFFu]));
                const __m128i c = _mm_cvtsi32_si128(int(table[(w >> 16) & 0xFFu]));
                const __m128i d = _mm_cvtsi32_si128(int(table[(w >> 24) & 0xFFu]));
                const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 4 * size_t(x) + 16 * size_t(k)), v);
            }
        }
        for (; x < width; ++x)
            std::memcpy(dp + 4 * size_t(x), &table[sp[x]], 4);
    }
}
#endif

struct LookupLoop {
    const char* name;
    LookupFn fn;
    bool (*supported)();
};

bool Always() { return true; }
#ifdef ZV_BLITFAST_X86
bool HaveAvx2() { return __builtin_cpu_supports("avx2"); }
bool HaveAvx512bw() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }
#endif

const LookupLoop kLookup2[] = {
    {"scalar", Lookup2Scalar, Always},
#ifdef ZV_BLITFAST_X86
    {"avx2-gather", Lookup2Gather, HaveAvx2},
    {"avx512-permute", Lookup2Permute, HaveAvx512bw},
#endif
};
const LookupLoop kLookup4[] = {
    {"scalar", Lookup4Scalar, Always},
#if defined(__SSE2__)
    {"quads", Lookup4Quads, Always},
#endif
#ifdef ZV_BLITFAST_X86
    {"avx2-gather", Lookup4Gather, HaveAvx2},
#endif
};

struct LookupSet {
    const LookupLoop* loops;
    int count;
    int forced = -1;
    int chosen = -1;
};

LookupSet gLookup2{kLookup2, int(sizeof(kLookup2) / sizeof(kLookup2[0]))};
LookupSet gLookup4{kLookup4, int(sizeof(kLookup4) / sizeof(kLookup4[0]))};

LookupSet* SetFor(uint32_t dstBpp) { return dstBpp == 2 ? &gLookup2 : (dstBpp == 4 ? &gLookup4 : nullptr); }

// Times every supported loop on the same 64 x 64 image, rounds interleaved so
// that a burst of load elsewhere hits them alike, and keeps each one's best
// round: a few hundred microseconds, once per process.
int MeasureFastest(const LookupSet& set, uint32_t dstBpp)
{
    constexpr int kSide = 64, kRounds = 7;
    uint32_t table[256];
    std::vector<uint8_t> src(size_t(kSide) * kSide), dst(src.size() * dstBpp);
    uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i)
        table[i] = (seed = seed * 1664525u + 1013904223u) >> (dstBpp == 2 ? 16 : 0);
    for (uint8_t& v : src)
        v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<double> best(size_t(set.count), 1e30);
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < set.count; ++i) {
            if (!set.loops[i].supported())
                continue;
            const auto t0 = std::chrono::steady_clock::now();
            set.loops[i].fn(table, src.data(), kSide, dst.data(), size_t(kSide) * dstBpp, kSide, kSide);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (s < best[size_t(i)])
                best[size_t(i)] = s;
        }
    int fastest = 0;
    for (int i = 1; i < set.count; ++i)
        if (best[size_t(i)] < best[size_t(fastest)])
            fastest = i;
    return fastest;
}

// The 4-byte loop is not timed: the plain loops are bound by one table load
// and one store a pixel and come out within a few per cent of one another
// and of SDL's, so a short timing picks among them by noise; the gathers,
// where the CPU has them, make eight pixels a load and a store. The last
// supported loop of the list is taken.
int Fixed4(const LookupSet& set)
{
    int pick = 0;
    for (int i = 0; i < set.count; ++i)
        if (set.loops[i].supported())
            pick = i;
    return pick;
}

LookupFn LoopFor(uint32_t dstBpp)
{
    LookupSet* set = SetFor(dstBpp);
    if (!set)
        return nullptr;
    if (set->forced >= 0)
        return set->loops[set->forced].fn;
    if (set->chosen < 0)
        set->chosen = dstBpp == 4 ? Fixed4(*set) : MeasureFastest(*set, dstBpp);
    return set->loops[set->chosen].fn;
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
    // The loops store whole words in this machine's byte order, where the
    // general loop writes pixels low byte first.
    if (!gEnabled || std::endian::native != std::endian::little)
        return false;
    const LookupFn fn = LoopFor(dstBpp);
    if (!fn)
        return false;
    fn(table, src, srcStep, dst, dstStep, width, height);
    return true;
}

int veBlitFast_LookupLoopCount(uint32_t dstBpp)
{
    const LookupSet* set = SetFor(dstBpp);
    return set ? set->count : 0;
}

const char* veBlitFast_LookupLoopName(uint32_t dstBpp, int loop)
{
    const LookupSet* set = SetFor(dstBpp);
    if (!set || loop < 0 || loop >= set->count || !set->loops[loop].supported())
        return nullptr;
    return set->loops[loop].name;
}

int veBlitFast_ForceLookupLoop(uint32_t dstBpp, int loop)
{
    LookupSet* set = SetFor(dstBpp);
    if (!set || loop >= set->count || (loop >= 0 && !set->loops[loop].supported()))
        return 0;
    set->forced = loop < 0 ? -1 : loop;
    return 1;
}

void veBlitFast_SetEnabled(int on) { gEnabled = on ? 1 : 0; }
int veBlitFast_IsEnabled() { return gEnabled; }
