#pragma once
// The batch loops of the wireframe rasteriser, shared by two translation
// units: Raster.cpp builds them for every x86-64 CPU (four pixels a step) and
// RasterWide.cpp builds them again for CPUs with AVX2 (eight). Everything
// but the plain records passed between the two lives in an unnamed
// namespace, so each unit keeps its own copy compiled for its own CPU and the
// linker can never hand one unit's instructions to the other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Display.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zvraster {

// Attributes carried along an edge, interpolated linearly in screen space;
// u and v travel divided by w so texturing is perspective-correct.
struct Attr {
    double x, y;
    float z, rhw, uw, vw;
    float r, g, b, a, fog;
};


struct FastState {
    uint8_t* target;
    size_t pitch;
    int width, height;
    uint8_t* depth;
    size_t depthPitch;
    int depthTest, depthWrite;
    const uint8_t* tex;
    size_t texPitch;
    int texW, texH, texBpp;
    PlatPixelKind texKind;
    int clamp, maskW, maskH;
    int keyEnable;
    uint32_t key;
    int fogR, fogG, fogB;
    int srcBlend, dstBlend;
};

// The visible run of one edge: pixels k0..k1, all inside the target, with p
// the attributes at k0. The major axis is m0 + sgn k; the minor one is
// floor(a + s k + 0.5) exactly as the per-pixel path evaluates it.
struct SpanArgs {
    int k0, k1;
    Attr p;
    float dz, drhw, duw, dvw, dr, dg, db, da, dfog;
    bool majorX;
    int m0, sgn;
    double a, s;
};


using SpanFn = void (*)(const FastState&, const SpanArgs&);

// The eight-pixel batch loop for a target of bpp bytes, alpha blended or
// not; null where this build has no such loop. The caller must ensure the
// CPU runs AVX2.
SpanFn WideBatchSpan(int bpp, bool alpha);

} // namespace zvraster

namespace {

using zvraster::Attr;
using zvraster::FastState;
using zvraster::SpanArgs;

struct Rgba {
    int r, g, b, a;
};

inline Rgba Decode(PlatPixelKind kind, uint32_t v)
{
    switch (kind) {
    case PlatPixel_565: {
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
    }
    case PlatPixel_555:
    case PlatPixel_1555: {
        const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        const int a = kind == PlatPixel_555 ? 255 : ((v & 0x8000) ? 255 : 0);
        return {(r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), a};
    }
    case PlatPixel_4444:
        return {int((v >> 8) & 15) * 17, int((v >> 4) & 15) * 17, int(v & 15) * 17, int((v >> 12) & 15) * 17};
    default:
        return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255), 255};
    }
}


inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

constexpr int kPrefetch = 16;

// ---------------------------------------------------------------------------
// Batch spans: the states of most wireframe edges (no depth, no texture, no
// fog; no blending or alpha blending) on either target format, drawn without
// per-pixel floating point and, where the CPU allows, four pixels of colour
// at a time.
//
// Colours. The per-pixel path steps each channel by x += d in float, and a
// pixel's channel is Clamp255(int(x)). That recurrence has a closed form: while
// x stays in one binade [2^e, 2^(e+1)), every sum is rounded to the same grid
// of spacing u = 2^(e-23), so x + d rounds to x + R with R the step rounded to
// that grid (exactly half a spacing goes to the even neighbour, see
// ChannelStart), and x after i more steps is x + i R exactly.
// Each channel is therefore stepped as an integer mantissa X + i r, its value
// read off by a shift, and the float x is rebuilt exactly where it leaves the
// binade, from where one step is taken in float as the per-pixel path takes
// it. The cases the closed form does not cover (a tie from an odd mantissa,
// zero and subnormal values) take that one float step per pixel.

// One channel of colour being stepped.
struct ChannelSteps {
    float x;        // the value at the current pixel
    float d;        // the step per pixel
    // For the next `left` pixels (the current one first), the channel's value
    // is (X + i r) >> shift: a constant when r is 0 and shift 0.
    int32_t X, r, shift;
    int64_t left;
    // x = base + i * step exactly for the pixels of the closed form; count of
    // those pixels already produced.
    float base, step;
    int64_t taken;
};

constexpr int64_t kForever = int64_t(1) << 40;

inline void ChannelConstant(ChannelSteps& c, int value, int64_t pixels, float step)
{
    c.X = value;
    c.r = 0;
    c.shift = 0;
    c.left = pixels;
    c.base = c.x;
    c.step = step;
    c.taken = 0;
}

// 2^(biased - 127), for biased 1..254.
inline float PowerOfTwo(int biased)
{
    const uint32_t bits = uint32_t(biased) << 23;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Sets up the closed form from the channel's current x.
void ChannelStart(ChannelSteps& c)
{
    const float x = c.x, d = c.d;
    if (d == 0.f) {
        ChannelConstant(c, Clamp255(int(x)), kForever, 0.f);
        return;
    }
    const bool negative = x < 0.f;
    const float mag = negative ? -x : x, dm = negative ? -d : d;
    uint32_t bits;
    std::memcpy(&bits, &mag, 4);
    const int biased = int(bits >> 23);
    const int e = biased - 127;
    // The current pixel alone, then one float step.
    const int single = Clamp255(int(x));
    if (biased <= 23 || biased >= 254) {
        ChannelConstant(c, single, 1, 0.f);
        return;
    }
    const float lo = PowerOfTwo(biased), hi = 2.f * lo;
    const float next = mag + dm;
    const float r = next - mag;
    const float u = PowerOfTwo(biased - 23);
    const float rest = dm - r;
    const int32_t mantissa = int32_t((bits & 0x7FFFFFu) | 0x800000u);
    // A step that lies exactly halfway between two grid points is rounded
    // to the even one. From an even mantissa that is the same step every
    // time (even plus even stays even), so the closed form holds with the
    // step just taken; from an odd one, one float step first. Ties are the
    // rule where a value climbs into a binade: a step made in the binade
    // below has half this grid's spacing.
    const bool tie = rest == 0.5f * u || rest == -0.5f * u;
    if (!(next >= lo && next <= hi) || (tie && (mantissa & 1))) {
        ChannelConstant(c, single, 1, 0.f);
        return;
    }
    // Steps i = 0 .. imax keep mag + i r + dm inside the binade; one step of
    // margin against the rounding of this estimate.
    int64_t steps;
    if (r == 0.f) {
        steps = kForever;
    } else {
        const double room = r > 0.f ? (double(hi) - double(mag) - double(dm)) / double(r)
                                    : (double(mag) + double(dm) - double(lo)) / -double(r);
        if (!(room >= 2.0)) {
            ChannelConstant(c, single, 1, 0.f);
            return;
        }
        steps = room > double(kForever) ? kForever : int64_t(room) - 1;
    }
    c.base = x;
    c.step = negative ? -r : r;
    c.taken = 0;
    c.left = steps >= kForever ? kForever : steps + 1;
    if (negative || e < 0) {
        c.X = 0; // below 1: int() gives 0, and Clamp255 0 below that
        c.r = 0;
        c.shift = 0;
    } else if (e >= 8) {
        c.X = 255; // 256 and above
        c.r = 0;
        c.shift = 0;
    } else {
        c.X = mantissa;
        c.r = int32_t(r / u);
        c.shift = 23 - e;
    }
}

// Past the current pixel. Where the closed form ends, x is rebuilt at its
// last pixel (exactly: a multiple of the spacing inside the binade) and
// stepped once in float.
inline void ChannelAdvance(ChannelSteps& c)
{
    ++c.taken;
    c.X += c.r;
    if (--c.left > 0)
        return;
    const float last = c.step == 0.f ? c.x : c.base + float(c.taken - 1) * c.step;
    c.x = last + c.d;
    ChannelStart(c);
}

inline int ChannelValue(const ChannelSteps& c) { return c.X >> c.shift; }

// The colours of a span, b, g, r, a from the low byte up.
class ColourSteps {
public:
    ColourSteps(const Attr& p, float dr, float dg, float db, float da)
    {
        const float xs[4] = {p.b, p.g, p.r, p.a}, ds[4] = {db, dg, dr, da};
        for (int i = 0; i < 4; ++i) {
            ch_[i].x = xs[i];
            ch_[i].d = ds[i];
            ChannelStart(ch_[i]);
        }
    }

    // The next n colours, Lanes (4 or 8) at a time where the closed form
    // allows.
    template <int Lanes>
    void Next(uint32_t* out, int n)
    {
        int i = 0;
        while (i < n) {
            int64_t run = n - i;
            for (const ChannelSteps& c : ch_)
                run = c.left < run ? c.left : run;
#if defined(__AVX2__)
            if (Lanes == 8 && run >= 8) {
                const int groups = int(run / 8);
                auto lanes = [](const ChannelSteps& c) {
                    const int32_t x = c.X, r = c.r;
                    return _mm256_setr_epi32(x, x + r, x + 2 * r, x + 3 * r, x + 4 * r, x + 5 * r, x + 6 * r, x + 7 * r);
                };
                __m256i x0 = lanes(ch_[0]), x1 = lanes(ch_[1]), x2 = lanes(ch_[2]), x3 = lanes(ch_[3]);
                const __m256i s0 = _mm256_set1_epi32(8 * ch_[0].r), s1 = _mm256_set1_epi32(8 * ch_[1].r);
                const __m256i s2 = _mm256_set1_epi32(8 * ch_[2].r), s3 = _mm256_set1_epi32(8 * ch_[3].r);
                const __m128i c0 = _mm_cvtsi32_si128(ch_[0].shift), c1 = _mm_cvtsi32_si128(ch_[1].shift);
                const __m128i c2 = _mm_cvtsi32_si128(ch_[2].shift), c3 = _mm_cvtsi32_si128(ch_[3].shift);
                uint32_t* o = out + i;
                for (int g = 0; g < groups; ++g) {
                    __m256i packed = _mm256_srl_epi32(x0, c0);
                    packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_srl_epi32(x1, c1), 8));
                    packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_srl_epi32(x2, c2), 16));
                    packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_srl_epi32(x3, c3), 24));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8 * g), packed);
                    x0 = _mm256_add_epi32(x0, s0);
                    x1 = _mm256_add_epi32(x1, s1);
                    x2 = _mm256_add_epi32(x2, s2);
                    x3 = _mm256_add_epi32(x3, s3);
                }
                Took(8 * groups);
                i += 8 * groups;
                continue;
            }
#endif
#if defined(__SSE2__)
            // Every channel in its closed form for the next run pixels: four
            // at a time, the mantissas held in registers.
            if (run >= 4) {
                const int groups = int(run / 4);
                // Named registers, not an array: the stores to out could
                // alias an array in memory and force it to be reloaded.
                auto lanes = [](const ChannelSteps& c) {
                    return _mm_add_epi32(_mm_set1_epi32(c.X), _mm_set_epi32(3 * c.r, 2 * c.r, c.r, 0));
                };
                __m128i x0 = lanes(ch_[0]), x1 = lanes(ch_[1]), x2 = lanes(ch_[2]), x3 = lanes(ch_[3]);
                const __m128i s0 = _mm_set1_epi32(4 * ch_[0].r), s1 = _mm_set1_epi32(4 * ch_[1].r);
                const __m128i s2 = _mm_set1_epi32(4 * ch_[2].r), s3 = _mm_set1_epi32(4 * ch_[3].r);
                const __m128i c0 = _mm_cvtsi32_si128(ch_[0].shift), c1 = _mm_cvtsi32_si128(ch_[1].shift);
                const __m128i c2 = _mm_cvtsi32_si128(ch_[2].shift), c3 = _mm_cvtsi32_si128(ch_[3].shift);
                uint32_t* o = out + i;
                for (int g = 0; g < groups; ++g) {
                    __m128i packed = _mm_srl_epi32(x0, c0);
                    packed = _mm_or_si128(packed, _mm_slli_epi32(_mm_srl_epi32(x1, c1), 8));
                    packed = _mm_or_si128(packed, _mm_slli_epi32(_mm_srl_epi32(x2, c2), 16));
                    packed = _mm_or_si128(packed, _mm_slli_epi32(_mm_srl_epi32(x3, c3), 24));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * g), packed);
                    x0 = _mm_add_epi32(x0, s0);
                    x1 = _mm_add_epi32(x1, s1);
                    x2 = _mm_add_epi32(x2, s2);
                    x3 = _mm_add_epi32(x3, s3);
                }
                Took(4 * groups);
                i += 4 * groups;
                continue;
            }
#endif
            out[i++] = One();
        }
    }

private:
    // Every channel past pixels more pixels of its closed form.
    void Took(int pixels)
    {
        for (ChannelSteps& c : ch_) {
            c.X += pixels * c.r;
            c.left -= pixels;
            c.taken += pixels;
        }
    }

    uint32_t One()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            v |= uint32_t(ChannelValue(ch_[k])) << (8 * k);
            ChannelAdvance(ch_[k]);
        }
        return v;
    }

    ChannelSteps ch_[4];
};

// Whether the closed form may take these attributes: finite and far from
// where int() would leave its range.
inline bool ColourStepsUsable(const Attr& p, float dr, float dg, float db, float da)
{
    const float v[8] = {p.r, p.g, p.b, p.a, dr, dg, db, da};
    for (float f : v)
        if (!(std::fabs(f) < 1048576.f))
            return false;
    return true;
}

// The pixel of colour c (b, g, r, a bytes) over the target pixel at q.
template <int Bpp, bool Alpha>
inline void PlotBatch(uint8_t* q, uint32_t c)
{
    const int a = int(c >> 24);
    if constexpr (Bpp == 4) {
        // Unblended or opaque: Encode of the colour's own bytes.
        if (!Alpha || a == 255) {
            const uint32_t out = c & 0x00FFFFFFu;
            std::memcpy(q, &out, 4);
            return;
        }
    }
    int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
    if constexpr (Alpha) {
        // Opaque: (c 255 + d 0) / 255 is c, and the target need not be read.
        if (a != 255) {
            // (c a + d (255 - a)) / 255 for sums below 65536 is (sum 0x8081) >> 23.
            const int ia = 255 - a;
            uint32_t raw;
            if constexpr (Bpp == 2) {
                uint16_t v;
                std::memcpy(&v, q, 2);
                raw = v;
            } else {
                std::memcpy(&raw, q, 4);
            }
            const Rgba d = Decode(Bpp == 2 ? PlatPixel_565 : PlatPixel_XRGB8888, raw);
            r = int((uint32_t(r * a + d.r * ia) * 0x8081u) >> 23);
            g = int((uint32_t(g * a + d.g * ia) * 0x8081u) >> 23);
            b = int((uint32_t(b * a + d.b * ia) * 0x8081u) >> 23);
        }
    }
    if constexpr (Bpp == 2) {
        const uint16_t out = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        std::memcpy(q, &out, 2);
    } else {
        const uint32_t out = uint32_t((r << 16) | (g << 8) | b);
        std::memcpy(q, &out, 4);
    }
}

constexpr int kBatch = 64;

// The minor coordinate of pixel k, by the per-pixel path's own expression.
// Inside the visible run it is at least 0, where truncation is the floor.
inline int MinorAt(const SpanArgs& a, double k) { return int(a.a + a.s * k + 0.5); }

#if defined(__SSE2__)
// Four 32-bit target pixels at q under colours c (b, g, r, a bytes), as
// PlotBatch computes each: c a + d (255 - a) over 255 in 16-bit lanes (the
// sums stay below 65536; (sum 0x8081) >> 23 is the division), the unused
// byte cleared as Encode clears it. Four opaque colours leave the target
// unread, as PlotBatch does.
template <bool Alpha>
inline __m128i Blend4(const uint8_t* q, __m128i c)
{
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    if constexpr (Alpha) {
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi32(-1))) & 0x8888) != 0x8888) {
            const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), div = _mm_set1_epi16(short(0x8081));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            auto half = [&](__m128i cs, __m128i ds) {
                const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cs, 0xFF), 0xFF);
                const __m128i sum =
                    _mm_add_epi16(_mm_mullo_epi16(cs, alpha), _mm_mullo_epi16(ds, _mm_sub_epi16(k255, alpha)));
                return _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 7);
            };
            const __m128i lo = half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero));
            const __m128i hi = half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero));
            return _mm_and_si128(_mm_packus_epi16(lo, hi), colourMask);
        }
    }
    return _mm_and_si128(c, colourMask);
}

// Four opaque colours (b, g, r bytes) as 565 pixels in the low half, as
// Encode packs each.
inline __m128i To565x4(__m128i c)
{
    const __m128i b = _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0));
    const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800));
    // Sign-extended from 16 bits so that the signed pack keeps every value.
    const __m128i v = _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(_mm_or_si128(b, g), r), 16), 16);
    return _mm_packs_epi32(v, v);
}

// Four pixels of a near-horizontal run, lowest address at q; c holds their
// colours in drawing order (reversed when the edge runs leftwards). False
// leaves the pixels to PlotBatch: translucent colours over a 16-bit target.
template <int Bpp, bool Alpha>
inline bool Group4(uint8_t* q, __m128i c, bool left)
{
    if (left) c = _mm_shuffle_epi32(c, 0x1B);
    if constexpr (Bpp == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), Blend4<Alpha>(q, c));
    } else {
        if constexpr (Alpha)
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi32(-1))) & 0x8888) != 0x8888) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), To565x4(c));
    }
    return true;
}
#endif

#if defined(__AVX2__)
// Eight 32-bit pixels under colours c over the target pixels d (read only
// when some colour is translucent): Blend4's arithmetic in 256-bit registers
// (the unpacks and the pack work within each 128-bit half, so the halves
// stay in place).
template <bool Alpha, typename ReadTarget>
inline __m256i Blend8(__m256i c, ReadTarget&& d)
{
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    if constexpr (Alpha) {
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi32(-1))) & 0x88888888u) != 0x88888888u) {
            const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
            const __m256i div = _mm256_set1_epi16(short(0x8081));
            const __m256i dst = d();
            auto half = [&](__m256i cs, __m256i ds) {
                const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(cs, 0xFF), 0xFF);
                const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(cs, alpha),
                                                     _mm256_mullo_epi16(ds, _mm256_sub_epi16(k255, alpha)));
                return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, div), 7);
            };
            const __m256i lo = half(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(dst, zero));
            const __m256i hi = half(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(dst, zero));
            return _mm256_and_si256(_mm256_packus_epi16(lo, hi), colourMask);
        }
    }
    return _mm256_and_si256(c, colourMask);
}

inline __m256i Reverse8(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

// Eight 32-bit target pixels at q, lowest address first, under colours c in
// drawing order.
template <bool Alpha>
inline void Group8(uint8_t* q, __m256i c, bool left)
{
    if (left) c = Reverse8(c);
    const __m256i out = Blend8<Alpha>(c, [q] { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); });
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
}

// Eight 32-bit pixels whose row steps once among them: the lanes of onRow
// (all ones: still on the current row) at q, the others at q2 (the same
// columns one row on). The masked loads and stores touch only the lanes
// they keep, so the columns of the other row are never read or written.
template <bool Alpha>
inline void Group8TwoRows(uint8_t* q, uint8_t* q2, __m256i c, __m256i onRow, bool left)
{
    if (left) {
        c = Reverse8(c);
        onRow = Reverse8(onRow);
    }
    const __m256i nextRow = _mm256_xor_si256(onRow, _mm256_set1_epi32(-1));
    int* p = reinterpret_cast<int*>(q);
    int* p2 = reinterpret_cast<int*>(q2);
    const __m256i out = Blend8<Alpha>(c, [&] {
        return _mm256_or_si256(_mm256_maskload_epi32(p, onRow), _mm256_maskload_epi32(p2, nextRow));
    });
    _mm256_maskstore_epi32(p, onRow, out);
    _mm256_maskstore_epi32(p2, nextRow, out);
}
#endif

// Near-horizontal: the pixels of one row lie side by side, so a group of
// pixels (eight on a 32-bit target with AVX2, four otherwise) whose last one
// is still on the current row (the minor coordinate only moves one way) is
// drawn at once; the pixels around a step of the row are drawn one by one.
template <int Bpp, bool Alpha, bool Flat, int Lanes>
void BatchRunsX(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    // k as a double, stepped exactly: converting k afresh at every check
    // would chain each conversion to the last through its register.
    double kd = double(k);
    int mn = MinorAt(a, kd);
    uint8_t* row = f.target + size_t(mn) * f.pitch;
    const ptrdiff_t pitch = ptrdiff_t(f.pitch);
    int x = a.m0 + a.sgn * int(k);
    const int sgn = a.sgn;
    const bool left = sgn < 0;
    // The way the row steps: one row at a time for edges of slope below 1.
    [[maybe_unused]] const int rowSgn = a.s < 0.0 ? -1 : 1;
    uint32_t batch[kBatch];
    while (k < end) {
        const int n = int(end - k < kBatch ? end - k : kBatch);
        if constexpr (!Flat) colours.Next<Lanes>(batch, n);
        int i = 0;
        while (i < n) {
#if defined(__AVX2__)
            if constexpr (Lanes == 8 && Bpp == 4) {
                const int last = n - i >= 8 ? MinorAt(a, kd + 7.0) : mn - 2;
                if (last == mn || last == mn + rowSgn) {
                    __m256i c;
                    if constexpr (Flat) c = _mm256_set1_epi32(int(flat));
                    else c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(batch + i));
                    uint8_t* q = row + ptrdiff_t(left ? x - 7 : x) * 4;
                    if (last == mn) {
                        Group8<Alpha>(q, c, left);
                    } else {
                        // Each lane's row by MinorAt's own sums.
                        const __m256d s = _mm256_set1_pd(a.s), base = _mm256_set1_pd(a.a), half = _mm256_set1_pd(0.5);
                        const __m256d k = _mm256_set1_pd(kd);
                        const __m256d k0 = _mm256_add_pd(k, _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
                        const __m256d k1 = _mm256_add_pd(k, _mm256_setr_pd(4.0, 5.0, 6.0, 7.0));
                        const __m128i m0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(s, k0)), half));
                        const __m128i m1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(s, k1)), half));
                        const __m256i minors = _mm256_inserti128_si256(_mm256_castsi128_si256(m0), m1, 1);
                        const __m256i onRow = _mm256_cmpeq_epi32(minors, _mm256_set1_epi32(mn));
                        Group8TwoRows<Alpha>(q, q + rowSgn * pitch, c, onRow, left);
                        row += rowSgn * pitch;
                        mn = last;
                    }
                    x += 8 * sgn;
                    kd += 8.0;
                    i += 8;
                    continue;
                }
            }
#endif
#if defined(__SSE2__)
            if (n - i >= 4 && MinorAt(a, kd + 3.0) == mn) {
                __m128i c;
                if constexpr (Flat) c = _mm_set1_epi32(int(flat));
                else c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch + i));
                if (!Group4<Bpp, Alpha>(row + ptrdiff_t(left ? x - 3 : x) * Bpp, c, left))
                    for (int j = 0; j < 4; ++j)
                        PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x + j * sgn) * Bpp, Flat ? flat : batch[i + j]);
                x += 4 * sgn;
                kd += 4.0;
                i += 4;
                continue;
            }
#endif
            const int now = MinorAt(a, kd);
            row += ptrdiff_t(now - mn) * pitch;
            mn = now;
            PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x) * Bpp, Flat ? flat : batch[i]);
            x += sgn;
            kd += 1.0;
            ++i;
        }
        k += n;
    }
}

// Steep: a new row at every pixel, its column evaluated at each (four at a
// time with AVX). The rows are touched in an order the hardware prefetchers
// do not follow, so each pixel fetches the row kPrefetch steps ahead (an
// address hint only: nothing is read through it).
template <int Bpp, bool Alpha, bool Flat, int Lanes>
void BatchRunsY(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    const ptrdiff_t rowStep = a.sgn * ptrdiff_t(f.pitch);
    uint8_t* row = f.target + ptrdiff_t(a.m0 + a.sgn * int(k)) * ptrdiff_t(f.pitch);
    const uintptr_t ahead = uintptr_t(kPrefetch * rowStep);
    double kd = double(k);
    uint32_t batch[kBatch];
    int minor[kBatch];
    while (k < end) {
        const int n = int(end - k < kBatch ? end - k : kBatch);
        if constexpr (!Flat) colours.Next<Lanes>(batch, n);
#if defined(__AVX2__)
        if constexpr (Lanes == 8) {
            // The same products and sums as MinorAt, four lanes at once; the
            // last group may run past the run, into entries left unread.
            const __m256d s = _mm256_set1_pd(a.s), base = _mm256_set1_pd(a.a), half = _mm256_set1_pd(0.5);
            const __m256d step = _mm256_set1_pd(4.0);
            __m256d ks = _mm256_add_pd(_mm256_set1_pd(kd), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
            for (int i = 0; i < n; i += 4) {
                const __m256d v = _mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(s, ks)), half);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(minor + i), _mm256_cvttpd_epi32(v));
                ks = _mm256_add_pd(ks, step);
            }
        } else
#endif
        {
            for (int i = 0; i < n; ++i)
                minor[i] = MinorAt(a, kd + double(i));
        }
        for (int i = 0; i < n; ++i) {
            uint8_t* q = row + ptrdiff_t(minor[i]) * Bpp;
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(q) + ahead), 1);
            PlotBatch<Bpp, Alpha>(q, Flat ? flat : batch[i]);
            row += rowStep;
        }
        kd += double(n);
        k += n;
    }
}

template <int Bpp, bool Alpha, bool Flat, int Lanes>
void BatchSpan(const FastState& f, const SpanArgs& a)
{
    ColourSteps colours(a.p, a.dr, a.dg, a.db, a.da);
    uint32_t flat = 0;
    if constexpr (Flat) colours.Next<4>(&flat, 1);
    if (a.majorX) BatchRunsX<Bpp, Alpha, Flat, Lanes>(f, a, colours, flat);
    else BatchRunsY<Bpp, Alpha, Flat, Lanes>(f, a, colours, flat);
}

template <int Bpp, bool Alpha, int Lanes>
void BatchSpanAny(const FastState& f, const SpanArgs& a)
{
    if (a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f)
        BatchSpan<Bpp, Alpha, true, Lanes>(f, a);
    else
        BatchSpan<Bpp, Alpha, false, Lanes>(f, a);
}

} // namespace
