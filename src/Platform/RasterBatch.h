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
#include <type_traits>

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
// floor(a + s k + 0.5) exactly as the per-pixel path evaluates it, s being
// minorDelta / steps (both integers, steps at least |minorDelta|).
struct SpanArgs {
    int k0, k1;
    Attr p;
    float dz, drhw, duw, dvw, dr, dg, db, da, dfog;
    bool majorX;
    int m0, sgn;
    double a, s;
    int minorDelta, steps;
};
// Four attributes in a row, which the setup stores and the spans load whole.
static_assert(offsetof(Attr, rhw) == offsetof(Attr, z) + 4 && offsetof(Attr, uw) == offsetof(Attr, z) + 8 &&
              offsetof(Attr, vw) == offsetof(Attr, z) + 12 && offsetof(Attr, g) == offsetof(Attr, r) + 4 &&
              offsetof(Attr, b) == offsetof(Attr, r) + 8 && offsetof(Attr, a) == offsetof(Attr, r) + 12);
static_assert(offsetof(SpanArgs, drhw) == offsetof(SpanArgs, dz) + 4 && offsetof(SpanArgs, duw) == offsetof(SpanArgs, dz) + 8 &&
              offsetof(SpanArgs, dvw) == offsetof(SpanArgs, dz) + 12 && offsetof(SpanArgs, dg) == offsetof(SpanArgs, dr) + 4 &&
              offsetof(SpanArgs, db) == offsetof(SpanArgs, dr) + 8 && offsetof(SpanArgs, da) == offsetof(SpanArgs, dr) + 12);


using SpanFn = void (*)(const FastState&, const SpanArgs&);

// The eight-pixel batch loop for a target of bpp bytes, alpha blended or
// not; null where this build has no such loop. The caller must ensure the
// CPU runs AVX2.
SpanFn WideBatchSpan(int bpp, bool alpha);

// A span that draws the edge and returns true, or returns false having drawn
// nothing (the state's other loops then take the edge).
using DepthSpanFn = bool (*)(const FastState&, const SpanArgs&);

// The eight-pixel loop for Gouraud or flat colour with depth test and
// write, on a 565 target, unblended, untextured and without fog; null where
// this build has none. The caller must ensure the CPU runs AVX2.
DepthSpanFn WideDepthSpan();

// The eight-pixel loop for a texture of one colour (a 565 texture, clamped
// or of power-of-two sizes) under the depth mode and blend equation given
// (the span table's kinds; not the other equations), on a 565 target whose
// depth surface has its pitch, without fog; null where this build has none.
// The caller must ensure the CPU runs AVX2. It draws spans[0..count) in
// order, each with colour steps of 0.
using TexturedSpansFn = void (*)(const FastState&, const SpanArgs* spans, int count);
TexturedSpansFn WideTexturedSpans(int depth, int blend);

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

// int(v) truncated towards zero where v fits an int; otherwise (too large
// either way, or no number) INT32_MIN, what the x86 conversion gives, where
// C++ leaves the conversion undefined. The loops' vector conversions give
// the same.
inline int TruncToInt(float v)
{
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(v));
#else
    return v >= -2147483648.f && v < 2147483648.f ? int(v) : INT32_MIN;
#endif
}
inline int TruncToInt(double v)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(v));
#else
    return v > -2147483649.0 && v < 2147483648.0 ? int(v) : INT32_MIN;
#endif
}

// a when first, else b, by a mask rather than a branch: an edge's major
// axis changes from one edge to the next with no pattern a predictor could
// follow.
inline int SelectInt(bool first, int a, int b)
{
    const int keep = first ? -1 : 0;
    return b ^ ((a ^ b) & keep);
}

constexpr int kPrefetch = 16;

// How far, in bytes, the pixel kPrefetch steps on along a steep run lies
// from the present one (its column near enough) in a surface of the pitch
// and bytes per pixel given: what the steep loops fetch ahead.
inline ptrdiff_t SteepAhead(const SpanArgs& a, ptrdiff_t pitch, int bpp)
{
    return kPrefetch * a.sgn * pitch + ptrdiff_t(int64_t(a.minorDelta) * kPrefetch / a.steps) * bpp;
}

// ---------------------------------------------------------------------------
// Batch spans: the states of most wireframe edges (no depth, no texture, no
// fog; no blending or alpha blending) on either target format, drawn without
// per-pixel floating point and, where the CPU allows, four or eight pixels of
// colour at a time.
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

// The closed form of a value x stepped by d (not 0), from x on: x's sign,
// binade (biased exponent) and mantissa M with its leading bit, the step R
// in units of that binade's spacing and as a magnitude r, and the pixels it
// covers. False where it does not apply: the current pixel alone, then one
// float step.
struct ClosedForm {
    bool negative;
    int biased;
    int32_t mantissa;
    int64_t R, left;
    float r;
};

inline bool ClosedFormOf(float x, float d, ClosedForm& cf)
{
    const bool negative = x < 0.f;
    const float mag = negative ? -x : x, dm = negative ? -d : d;
    uint32_t bits;
    std::memcpy(&bits, &mag, 4);
    const int biased = int(bits >> 23);
    if (biased <= 23 || biased >= 254) return false;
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
    if (!(next >= lo && next <= hi) || (tie && (mantissa & 1))) return false;
    // In units of the spacing, pixel i of the closed form is M + i R. The
    // float sum that makes it, M + (i - 1) R + dm, lies within half a spacing
    // of M + i R; while M + i R keeps one spacing clear of the end of the
    // binade it moves towards, that sum is inside the binade and rounds to
    // M + i R on its grid. The closed form covers every pixel until one would
    // come closer; the float step then makes the next value, at or past
    // that end.
    const int64_t M = mantissa, R = int64_t(r * PowerOfTwo(277 - biased)); // r / u: a power of two, so exact
    int64_t left = kForever;
    if (R > 0) left = 1 + ((int64_t(1) << 24) - 1 - M) / R;
    else if (R < 0) left = M > (int64_t(1) << 23) ? 1 + (M - (int64_t(1) << 23) - 1) / -R : 1;
    cf = {negative, biased, mantissa, R, left, r};
    return true;
}

// Sets up the closed form from the channel's current x.
void ChannelStart(ChannelSteps& c)
{
    const float x = c.x, d = c.d;
    if (d == 0.f) {
        ChannelConstant(c, Clamp255(int(x)), kForever, 0.f);
        return;
    }
    ClosedForm cf;
    if (!ClosedFormOf(x, d, cf)) {
        ChannelConstant(c, Clamp255(int(x)), 1, 0.f);
        return;
    }
    const int e = cf.biased - 127;
    c.base = x;
    c.step = cf.negative ? -cf.r : cf.r;
    c.taken = 0;
    c.left = cf.left;
    if (cf.negative || e < 0) {
        c.X = 0; // below 1: int() gives 0, and Clamp255 0 below that
        c.r = 0;
        c.shift = 0;
    } else if (e >= 8) {
        c.X = 255; // 256 and above
        c.r = 0;
        c.shift = 0;
    } else {
        c.X = cf.mantissa;
        c.r = int32_t(cf.R);
        c.shift = 23 - e;
    }
}

// Past pixels more pixels (at most c.left). Where that ends the closed form
// (left 0), ChannelRestart must follow before the channel is read again.
inline void ChannelAdvance(ChannelSteps& c, int64_t pixels)
{
    c.taken += pixels;
    c.X += int32_t(pixels) * c.r;
    c.left -= pixels;
}

// x rebuilt at the closed form's last pixel (exactly: a multiple of the
// spacing inside the binade), stepped once in float, and the closed form set
// up again from there.
inline float ChannelNextX(const ChannelSteps& c)
{
    const float last = c.step == 0.f ? c.x : c.base + float(c.taken - 1) * c.step;
    return last + c.d;
}

inline void ChannelRestart(ChannelSteps& c)
{
    c.x = ChannelNextX(c);
    ChannelStart(c);
}

inline int ChannelValue(const ChannelSteps& c) { return c.X >> c.shift; }

// Depth along a span, stepped as a colour channel is: while z keeps to one
// binade, the float of pixel i on has the bits K + X + i r, the mantissa X +
// i r (leading bit included, so it stays in [2^23, 2^24)) on top of the sign
// and the exponent less one, K. Outside the closed form X holds the bits of
// the current pixel's z alone (K and r 0), which then takes one float step,
// as the per-pixel path takes it. Any finite z: the quantisation clamps.
class DepthSteps {
public:
    DepthSteps(float z, float dz)
    {
        c_.x = z;
        c_.d = dz;
        Start();
    }

    // The pixels from the current one on (at most n) in one closed form.
    int64_t ClosedAhead(int64_t n)
    {
        if (c_.left <= 0) {
            c_.x = ChannelNextX(c_);
            Start();
        }
        return c_.left < n ? c_.left : n;
    }

    uint32_t Bits() const { return k_ + uint32_t(c_.X); } // of the current pixel
    uint32_t Step() const { return uint32_t(c_.r); }      // per pixel, in the closed form
    void Took(int64_t pixels) { ChannelAdvance(c_, pixels); }

private:
    void Start()
    {
        ClosedForm cf;
        c_.base = c_.x;
        c_.taken = 0;
        if (c_.d == 0.f || !ClosedFormOf(c_.x, c_.d, cf)) {
            uint32_t bits;
            std::memcpy(&bits, &c_.x, 4);
            c_.X = int32_t(bits);
            c_.r = 0;
            c_.step = 0.f;
            c_.left = c_.d == 0.f ? kForever : 1;
            k_ = 0;
            return;
        }
        c_.X = cf.mantissa;
        c_.r = int32_t(cf.R);
        c_.step = cf.negative ? -cf.r : cf.r;
        c_.left = cf.left;
        k_ = (cf.negative ? 0x80000000u : 0u) | uint32_t(cf.biased - 1) << 23;
    }

    ChannelSteps c_ {};
    uint32_t k_ = 0;
};

#if defined(__AVX2__)
// A channel in eight 32-bit lanes with its value moved to the top byte of
// each, (X + i r) << (24 - shift): below 2^32 while the value is below 256,
// so that the top bytes of four channels make pixels with shifts and byte
// selects instead of a shift per channel and pixel. The step of one pixel,
// and the lanes of the current pixel and the seven after it.
inline __m256i ChannelStep8(const ChannelSteps& c) { return _mm256_set1_epi32(int(uint32_t(c.r) << (24 - c.shift))); }
inline __m256i ChannelLanes8(const ChannelSteps& c, __m256i step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(int(uint32_t(c.X) << (24 - c.shift))),
                            _mm256_mullo_epi32(step, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}
// Eight pixels from the blue, green and red lanes, alpha bytes 0 (r >> 8
// puts red in byte 2 and nothing in byte 3).
inline __m256i PackColours8(__m256i b, __m256i g, __m256i r)
{
    const __m256i v = _mm256_blendv_epi8(_mm256_srli_epi32(r, 8), _mm256_srli_epi32(g, 16), _mm256_set1_epi32(0x0000FF00));
    return _mm256_blendv_epi8(v, _mm256_srli_epi32(b, 24), _mm256_set1_epi32(0x000000FF));
}
#endif

// The colours of a span, b, g, r, a from the low byte up.
class ColourSteps {
public:
    // Room a caller leaves past the colours it asks Next for.
    static constexpr int kSlack = 8;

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
    // allows. Where it ends inside a group the group is still written
    // whole, so out must have kSlack entries of room past n (n = 1 needs
    // none); the entries past the closed form are written again by what
    // follows. Without WithAlpha the alpha bytes are left 0, as an unblended
    // 32-bit pixel stores them.
    template <int Lanes, bool WithAlpha = true>
    void Next(uint32_t* out, int n)
    {
        int i = 0;
        while (i < n) {
            const int run = int(ClosedAhead(n - i));
            if (run == 1) {
                out[i++] = WithAlpha ? One() : One() & 0x00FFFFFFu;
                continue;
            }
            uint32_t* o = out + i;
            // In the lanes each channel's value is moved to the top byte
            // (ChannelLanes8 and the four-lane form below). Lanes past the
            // closed form may wrap; they are written again.
#if defined(__AVX2__)
            if constexpr (Lanes == 8) {
                const int groups = (run + 7) / 8;
                const __m256i o0 = ChannelStep8(ch_[0]), o1 = ChannelStep8(ch_[1]), o2 = ChannelStep8(ch_[2]),
                              o3 = ChannelStep8(ch_[3]);
                __m256i x0 = ChannelLanes8(ch_[0], o0), x1 = ChannelLanes8(ch_[1], o1), x2 = ChannelLanes8(ch_[2], o2),
                        x3 = ChannelLanes8(ch_[3], o3);
                const __m256i s0 = _mm256_slli_epi32(o0, 3), s1 = _mm256_slli_epi32(o1, 3), s2 = _mm256_slli_epi32(o2, 3),
                              s3 = _mm256_slli_epi32(o3, 3);
                const __m256i byte3 = _mm256_set1_epi32(int(0xFF000000u));
                for (int g = 0; g < groups; ++g) {
                    __m256i packed = PackColours8(x0, x1, x2);
                    if constexpr (WithAlpha) packed = _mm256_blendv_epi8(packed, x3, byte3);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8 * g), packed);
                    x0 = _mm256_add_epi32(x0, s0);
                    x1 = _mm256_add_epi32(x1, s1);
                    x2 = _mm256_add_epi32(x2, s2);
                    x3 = _mm256_add_epi32(x3, s3);
                }
                Took(run);
                i += run;
                continue;
            }
#endif
#if defined(__SSE2__)
            {
                const int groups = (run + 3) / 4;
                // Named registers, not an array: the stores to out could
                // alias an array in memory and force it to be reloaded.
                auto lanes = [](const ChannelSteps& c) {
                    const int up = 24 - c.shift;
                    const uint32_t x = uint32_t(c.X) << up, r = uint32_t(c.r) << up;
                    return _mm_set_epi32(int(x + 3 * r), int(x + 2 * r), int(x + r), int(x));
                };
                auto step = [](const ChannelSteps& c) { return _mm_set1_epi32(int(uint32_t(c.r) << (26 - c.shift))); };
                __m128i x0 = lanes(ch_[0]), x1 = lanes(ch_[1]), x2 = lanes(ch_[2]), x3 = lanes(ch_[3]);
                const __m128i s0 = step(ch_[0]), s1 = step(ch_[1]), s2 = step(ch_[2]), s3 = step(ch_[3]);
                const __m128i byte1 = _mm_set1_epi32(0x0000FF00), byte2 = _mm_set1_epi32(0x00FF0000);
                const __m128i byte3 = _mm_set1_epi32(int(0xFF000000u));
                for (int g = 0; g < groups; ++g) {
                    __m128i packed = _mm_srli_epi32(x0, 24);
                    packed = _mm_or_si128(packed, _mm_and_si128(_mm_srli_epi32(x1, 16), byte1));
                    packed = _mm_or_si128(packed, _mm_and_si128(_mm_srli_epi32(x2, 8), byte2));
                    if constexpr (WithAlpha) packed = _mm_or_si128(packed, _mm_and_si128(x3, byte3));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * g), packed);
                    x0 = _mm_add_epi32(x0, s0);
                    x1 = _mm_add_epi32(x1, s1);
                    x2 = _mm_add_epi32(x2, s2);
                    x3 = _mm_add_epi32(x3, s3);
                }
                Took(run);
                i += run;
                continue;
            }
#endif
            out[i++] = WithAlpha ? One() : One() & 0x00FFFFFFu;
        }
    }

    // Whether the next n colours all have alpha 255: alpha in its closed
    // form at 255 for as long (a constant alpha stays so for ever).
    bool Opaque(int n)
    {
        Settle();
        const ChannelSteps& a = ch_[3];
        return a.r == 0 && ChannelValue(a) == 255 && a.left >= n;
    }

    // The pixels from the current one on (at most n) for which every
    // channel stays in its closed form; a loop that steps the colours in
    // registers of its own reads them from Channel() and hands the pixels
    // back through Took().
    __attribute__((always_inline)) int64_t ClosedAhead(int64_t n)
    {
        Settle();
        for (const ChannelSteps& c : ch_)
            n = c.left < n ? c.left : n;
        return n;
    }

    const ChannelSteps& Channel(int i) const { return ch_[i]; }

    // Every channel past pixels more pixels of its closed form.
    __attribute__((always_inline)) void Took(int64_t pixels)
    {
        for (ChannelSteps& c : ch_)
            ChannelAdvance(c, pixels);
    }

    __attribute__((always_inline)) uint32_t One()
    {
        Settle();
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= uint32_t(ChannelValue(ch_[k])) << (8 * k);
        Took(1);
        return v;
    }

private:
    // Channels whose closed form has ended are set up again only when read,
    // so none is for the pixel past a span's last.
    __attribute__((always_inline)) void Settle()
    {
        for (ChannelSteps& c : ch_)
            if (c.left <= 0) ChannelRestart(c);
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

constexpr int kBatch = 1024;

// The minor coordinate of pixel k, by the per-pixel path's own expression.
// Inside the visible run it is at least 0, where truncation is the floor.
inline int MinorAt(const SpanArgs& a, double k) { return int(a.a + a.s * k + 0.5); }

// Where the minor coordinate of a run steps. MinorAt is floor(a + (d / n) k
// + 1/2) with every operation rounded; its exact counterpart steps to row j
// (j rows from a) at k = ceil((2j - 1) n / 2d), or one past the floor of that
// going the other way, and is stepped here in integers: one division per
// run, a few additions per step.
//
// Where a, n and so every value MinorAt sums lie within kTrustedCoord, its
// rounding errors stay below 2^-29 while an exact value that is not a whole
// number lies at least 1 / 2n from one; MinorAt can then differ from the
// exact floor only at a tie, a step whose exact value is whole, and those
// alone are checked with MinorAt itself (the step is then on that pixel or
// the next one going up, on it or the one before going down). Beyond that,
// every step found is checked on both sides of it; MinorAt only moves one
// way, so the two checks prove every pixel between two steps.
// The step kb of a tie in a run going up (or down) from row minor, past
// pixel k, moved where MinorAt's rounding moves it.
inline int64_t MinorTie(const SpanArgs& a, int minor, bool up, int64_t k, int64_t kb, int64_t end)
{
    if (up) return kb < end && MinorAt(a, double(kb)) == minor ? kb + 1 : kb;
    return kb - 1 > k && MinorAt(a, double(kb - 1)) != minor ? kb - 1 : kb;
}

struct TrustedRows;

class MinorRuns {
public:
    static constexpr int kTrustedCoord = 1 << 20;

    // The run from pixel k up to (not including) end.
    MinorRuns(const SpanArgs& a, int64_t k, int64_t end) : a_(a), end_(end), base_(int(a.a))
    {
        minor_ = MinorAt(a, double(k));
        up_ = a.minorDelta >= 0;
        dir_ = up_ ? 1 : -1;
        const int64_t d = up_ ? int64_t(a.minorDelta) : -int64_t(a.minorDelta);
        if (d == 0) {
            next_ = end; // s is exactly 0: MinorAt is a at every pixel
            return;
        }
        trusted_ = a.steps <= kTrustedCoord && base_ >= -kTrustedCoord && base_ <= kTrustedCoord;
        m_ = 2 * d;
        const int64_t twoN = 2 * int64_t(a.steps);
        qq_ = twoN / m_;
        rr_ = twoN % m_;
        const int64_t j = Offset(minor_) + 1;
        const int64_t num = (2 * j - 1) * int64_t(a.steps) + (up_ ? m_ - 1 : 0);
        q_ = num / m_ + (up_ ? 0 : 1);
        r_ = num % m_;
        tie_ = up_ ? m_ - 1 : 0;
        j_ = j;
        next_ = trusted_ ? Trusted(k) : Check(k, q_);
    }

    int Minor() const { return minor_; }
    // The first pixel past the current row's (end when the row lasts).
    int64_t Next() const { return next_; }

    // Whether only ties need checking; Rows() is then the same stepping.
    bool Trusted() const { return trusted_; }
    TrustedRows Rows() const;

    // Moves to the row of pixel Next(), which must be before end; returns
    // how far the minor coordinate moved.
    __attribute__((always_inline)) int Advance()
    {
        if (trusted_) {
            const int64_t k = next_;
            minor_ += dir_;
            Step();
            int64_t kb = q_;
            if (r_ == tie_) kb = Tie(k, kb);
            next_ = kb < end_ ? kb : end_;
            return dir_;
        }
        return AdvanceChecked();
    }

private:
    int64_t Offset(int minor) const { return up_ ? int64_t(minor) - base_ : int64_t(base_) - minor; }

    // On to the next row's step (j_ is kept by the checked path alone).
    void Step()
    {
        q_ += qq_;
        r_ += rr_;
        if (r_ >= m_) {
            r_ -= m_;
            ++q_;
        }
    }

    int64_t Tie(int64_t k, int64_t kb) const { return MinorTie(a_, minor_, up_, k, kb, end_); }

    int64_t Trusted(int64_t k)
    {
        int64_t kb = q_;
        if (r_ == tie_) kb = Tie(k, kb);
        return kb < end_ ? kb : end_;
    }

    __attribute__((noinline)) int AdvanceChecked()
    {
        const int64_t k = next_;
        const int moved = nextMinor_ - minor_;
        minor_ = nextMinor_;
        const int64_t offset = Offset(minor_);
        for (; j_ <= offset; ++j_) Step();
        next_ = Check(k, q_);
        return moved;
    }

    // The first pixel after k whose minor coordinate is not the current
    // one, from an estimate of it.
    int64_t Check(int64_t k, int64_t kb)
    {
        if (kb > end_) kb = end_;
        if (kb <= k) kb = k + 1;
        while (kb - 1 > k && MinorAt(a_, double(kb - 1)) != minor_) --kb;
        while (kb < end_) {
            nextMinor_ = MinorAt(a_, double(kb));
            if (nextMinor_ != minor_) break;
            ++kb;
        }
        return kb;
    }

    const SpanArgs& a_;
    int64_t end_;
    int base_;
    bool up_ = true, trusted_ = false;
    int dir_ = 1;
    int minor_ = 0, nextMinor_ = 0;
    int64_t next_ = 0;
    // Row j_ is the next to step to; its exact step is q_ + r_ / m_ (less
    // one going down); each row is qq_ + rr_ / m_ pixels on. r_ == tie_:
    // the step falls on a whole pixel.
    int64_t m_ = 1, qq_ = 0, rr_ = 0, q_ = 0, r_ = 0, j_ = 0, tie_ = 0;
};

// The stepping of a run whose steps need checking at ties alone, as plain
// values: a loop that holds it in a local keeps it in registers, where
// MinorRuns, whose checked path is out of line, lives in memory.
struct TrustedRows {
    const SpanArgs* a;
    int64_t end, next, q, r, qq, rr, m, tie;
    int minor, dir;

    int Minor() const { return minor; }
    int64_t Next() const { return next; }

    // Forced inline: a loop that keeps its colours in vector registers
    // would lose them all to a call.
    __attribute__((always_inline)) int Advance()
    {
        const int64_t k = next;
        minor += dir;
        q += qq;
        r += rr;
        if (r >= m) {
            r -= m;
            ++q;
        }
        int64_t kb = q;
        if (r == tie) kb = MinorTie(*a, minor, dir > 0, k, kb, end);
        next = kb < end ? kb : end;
        return dir;
    }
};

inline TrustedRows MinorRuns::Rows() const
{
    return {&a_, end_, next_, q_, r_, qq_, rr_, m_, tie_, minor_, dir_};
}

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
// drawing order. Unblended colours come with their alpha bytes already 0.
template <bool Alpha>
inline void Group8(uint8_t* q, __m256i c, bool left)
{
    if (left) c = Reverse8(c);
    if constexpr (Alpha) c = Blend8<Alpha>(c, [q] { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); });
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), c);
}

// Eight 32-bit target pixels at q as Group8 draws them, of which the lanes
// of fresh (in memory order) have not been drawn yet and the others have, by
// an earlier group of the same run. Opaque colours are stored over all
// eight, the drawn lanes getting the values they already hold; translucent
// ones blend the fresh lanes alone.
template <bool Alpha>
inline void Overlap8(uint8_t* q, __m256i c, __m256i fresh, bool left)
{
    if (left) c = Reverse8(c);
    if constexpr (Alpha) {
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi32(-1))) & 0x88888888u) != 0x88888888u) {
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
            const __m256i out = Blend8<Alpha>(c, [old] { return old; });
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_blendv_epi8(old, out, fresh));
            return;
        }
        c = _mm256_and_si256(c, _mm256_set1_epi32(0x00FFFFFF));
    }
    (void)fresh;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), c);
}
#endif

// One row's run of a near-horizontal edge: n pixels from column x on,
// leftwards or rightwards, under colours c (or flat); unblended colours
// come with their alpha bytes 0. Runs of at least a group are drawn in whole
// groups (eight pixels on a 32-bit target with AVX2, four otherwise), the
// last one ending at the run's end and overlapping the one before it: every
// store stays inside the run, so no pixel outside it is read or written and
// no masked store is needed. Shorter runs go pixel by pixel.
template <int Bpp, bool Alpha, bool Flat, int G, bool Left>
inline void DrawRun(uint8_t* row, int x, int n, const uint32_t* c, uint32_t flat)
{
    constexpr int sgn = Left ? -1 : 1;
    int j = 0;
#if defined(__AVX2__)
    if constexpr (G == 8) {
        if (n >= 8) {
            auto colours = [&](int at) {
                if constexpr (Flat) return _mm256_set1_epi32(int(flat));
                else return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + at));
            };
            uint8_t* q = row + ptrdiff_t(Left ? x - 7 : x) * 4;
            for (; j + 8 <= n; j += 8, q += sgn * 32) Group8<Alpha>(q, colours(j), Left);
            if (j < n) {
                const int at = n - 8;
                __m256i fresh = _mm256_setzero_si256();
                if constexpr (Alpha) {
                    // Lanes at .. j - 1 are drawn; in memory order they are
                    // the first j - at lanes, or the last ones leftwards.
                    const int drawn = j - at;
                    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
                    fresh = Left ? _mm256_cmpgt_epi32(_mm256_set1_epi32(8 - drawn), lane)
                                 : _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(drawn - 1));
                }
                Overlap8<Alpha>(row + ptrdiff_t(Left ? x - at - 7 : x + at) * 4, colours(at), fresh, Left);
            }
            return;
        }
    }
#endif
#if defined(__SSE2__)
    if constexpr (G == 4) {
        for (; j + 4 <= n; j += 4) {
            __m128i v;
            if constexpr (Flat) v = _mm_set1_epi32(int(flat));
            else v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
            if (!Group4<Bpp, Alpha>(row + ptrdiff_t(Left ? x - j - 3 : x + j) * Bpp, v, Left))
                for (int i = j; i < j + 4; ++i)
                    PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x + i * sgn) * Bpp, Flat ? flat : c[i]);
        }
    }
#endif
    for (; j < n; ++j) PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x + j * sgn) * Bpp, Flat ? flat : c[j]);
}

// The colours of the next n pixels into batch (or flat), and whether they
// are drawn unblended: no blending, or every colour opaque, which blends to
// itself. Unblended colours are given with their alpha bytes 0.
template <bool Alpha, bool Flat, int Lanes>
inline bool NextColours(ColourSteps& colours, uint32_t* batch, int n, uint32_t& flat)
{
    const bool unblended = !Alpha || (Flat ? (flat >> 24) == 255 : colours.Opaque(n));
    if constexpr (Flat) {
        if (unblended) flat &= 0x00FFFFFFu;
    } else if (unblended) {
        colours.Next<Lanes, false>(batch, n);
    } else {
        colours.Next<Lanes>(batch, n);
    }
    return unblended;
}

// The runs of an edge's visible pixels that share a minor coordinate, in
// order, with their colours: start(minor) first, then run(length, colours,
// unblended, flat) for each run and step(moved) after each run the minor
// coordinate steps past. Colours come kBatch at a time, so a run may come in
// two pieces.
template <bool Alpha, bool Flat, int Lanes, typename Start, typename Run, typename Step>
__attribute__((always_inline)) inline void EachRun(const SpanArgs& a, ColourSteps& colours, uint32_t flat, Start&& start, Run&& run,
                                                  Step&& step)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    MinorRuns runs(a, k, end);
    start(runs.Minor());
    uint32_t batch[kBatch + ColourSteps::kSlack];
    auto draw = [&](auto& rows) {
        while (k < end) {
            const int n = int(end - k < kBatch ? end - k : kBatch);
            uint32_t chunkFlat = flat;
            const bool unblended = NextColours<Alpha, Flat, Lanes>(colours, batch, n, chunkFlat);
            const int64_t first = k, chunkEnd = k + n;
            while (k < chunkEnd) {
                const int64_t stop = rows.Next() < chunkEnd ? rows.Next() : chunkEnd;
                run(int(stop - k), batch + (k - first), unblended, chunkFlat);
                k = stop;
                if (k == rows.Next() && k < end) step(rows.Advance());
            }
        }
    };
    if (runs.Trusted()) {
        TrustedRows rows = runs.Rows();
        draw(rows);
    } else {
        draw(runs);
    }
}

#if defined(__AVX2__)
// Near-horizontal edges on a 32-bit target, unblended (no blending, or
// opaque colours), whose rows step in registers (TrustedRows): the colours
// of pixels k .. k + 7 (or the flat colour) are made in registers and stored
// as they are made, one row's run after another, for as long as every
// channel stays in its closed form. The lanes go on from row to row, so the
// colours are never written out and read back. A run of a group or more
// ends with a group that overlaps the one before it, its lanes moved back to
// the run's last eight pixels; a shorter one is stored pixel by pixel, as
// are closed forms of under a group (the single float steps where a channel
// changes binade).
// Draws from a.k0 on and returns the pixel it stopped at: past a.k1, or the
// first whose colour blends (or a.k0 when the rows need checking), from
// which the batch loop takes over with the colours as they are then.
template <bool Alpha, bool Flat, bool Left>
int64_t OwnRunsX32(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    const MinorRuns checked(a, k, end);
    if (!checked.Trusted()) return k;
    TrustedRows rows = checked.Rows();
    const ptrdiff_t pitch = ptrdiff_t(f.pitch);
    uint8_t* row = f.target + ptrdiff_t(rows.Minor()) * pitch;
    constexpr int sgn = Left ? -1 : 1;
    int x = a.m0 + sgn * a.k0;
    auto nextRow = [&] {
        if (k == rows.Next() && k < end) row += ptrdiff_t(rows.Advance()) * pitch;
    };
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    auto store = [&](uint8_t* q, __m256i v) {
        if constexpr (Left) v = _mm256_permutevar8x32_epi32(v, reverse);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v);
    };
    auto by = [](__m256i step, int count) { return _mm256_mullo_epi32(step, _mm256_set1_epi32(count)); };
    while (k < end) {
        const int64_t n = Flat ? end - k : colours.ClosedAhead(end - k);
        if (Alpha && (Flat ? (flat >> 24) != 255 : !colours.Opaque(n))) break;
        const int64_t stopAt = k + n;
        if (n < 8) {
            while (k < stopAt) {
                const uint32_t c = (Flat ? flat : colours.One()) & 0x00FFFFFFu;
                std::memcpy(row + ptrdiff_t(x) * 4, &c, 4);
                x += sgn;
                ++k;
                nextRow();
            }
            continue;
        }
        // Each channel's lanes as ColourSteps::Next makes them, one pixel
        // and eight on; a flat colour is one channel of it in every lane, a
        // step of 0.
        auto one = [](const ChannelSteps& c) { return Flat ? _mm256_setzero_si256() : ChannelStep8(c); };
        auto lanes = [&](const ChannelSteps& c, __m256i step, int byte) {
            if constexpr (Flat) return _mm256_set1_epi32(int((flat >> (8 * byte)) << 24));
            return ChannelLanes8(c, step);
        };
        const __m256i ob = one(colours.Channel(0)), og = one(colours.Channel(1)), orr = one(colours.Channel(2));
        const __m256i eb = _mm256_slli_epi32(ob, 3), eg = _mm256_slli_epi32(og, 3), er = _mm256_slli_epi32(orr, 3);
        __m256i xb = lanes(colours.Channel(0), ob, 0), xg = lanes(colours.Channel(1), og, 1),
                xr = lanes(colours.Channel(2), orr, 2);
        while (k < stopAt) {
            const int64_t stop = rows.Next() < stopAt ? rows.Next() : stopAt;
            const int len = int(stop - k);
            if (len >= 8) {
                uint8_t* q = row + ptrdiff_t(Left ? x - 7 : x) * 4;
                int j = 0;
                for (; j + 8 <= len; j += 8, q += sgn * 32) {
                    store(q, PackColours8(xb, xg, xr));
                    xb = _mm256_add_epi32(xb, eb);
                    xg = _mm256_add_epi32(xg, eg);
                    xr = _mm256_add_epi32(xr, er);
                }
                if (j < len) {
                    const int back = 8 - (len - j);
                    xb = _mm256_sub_epi32(xb, by(ob, back));
                    xg = _mm256_sub_epi32(xg, by(og, back));
                    xr = _mm256_sub_epi32(xr, by(orr, back));
                    store(row + ptrdiff_t(Left ? x - len + 1 : x + len - 8) * 4, PackColours8(xb, xg, xr));
                    xb = _mm256_add_epi32(xb, eb);
                    xg = _mm256_add_epi32(xg, eg);
                    xr = _mm256_add_epi32(xr, er);
                }
            } else {
                alignas(32) uint32_t c[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(c), PackColours8(xb, xg, xr));
                for (int i = 0; i < len; ++i) std::memcpy(row + ptrdiff_t(x + sgn * i) * 4, &c[i], 4);
                xb = _mm256_add_epi32(xb, by(ob, len));
                xg = _mm256_add_epi32(xg, by(og, len));
                xr = _mm256_add_epi32(xr, by(orr, len));
            }
            x += sgn * len;
            k = stop;
            nextRow();
        }
        if constexpr (!Flat) colours.Took(n);
    }
    return k;
}
#endif

// Near-horizontal: the pixels of one row lie side by side and are drawn as
// one run.
template <int Bpp, bool Alpha, bool Flat, int Lanes, bool Left>
void BatchRunsX(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
#if defined(__AVX2__)
    constexpr int G = Lanes == 8 && Bpp == 4 ? 8 : 4;
#elif defined(__SSE2__)
    constexpr int G = 4;
#else
    constexpr int G = 1;
#endif
    const ptrdiff_t pitch = ptrdiff_t(f.pitch);
    uint8_t* row = nullptr;
    int x = a.m0 + a.sgn * a.k0;
    auto start = [&](int minor) { row = f.target + ptrdiff_t(minor) * pitch; };
    auto run = [&](int length, const uint32_t* c, bool unblended, uint32_t chunkFlat) {
        if (unblended) DrawRun<Bpp, false, Flat, G, Left>(row, x, length, c, chunkFlat);
        else DrawRun<Bpp, Alpha, Flat, G, Left>(row, x, length, c, chunkFlat);
        x += Left ? -length : length;
    };
    auto step = [&](int moved) { row += ptrdiff_t(moved) * pitch; };
#if defined(__AVX2__)
    if constexpr (G == 8) {
        // The batch loop takes over where the other stops, as if the edge
        // began there.
        const SpanArgs* from = &a;
        SpanArgs rest;
        if (!Alpha || (Flat ? (flat >> 24) == 255 : colours.Opaque(1))) {
            const int64_t k = OwnRunsX32<Alpha, Flat, Left>(f, a, colours, flat);
            if (k > a.k1) return;
            if (k > a.k0) {
                rest = a;
                rest.k0 = int(k);
                x = a.m0 + a.sgn * rest.k0;
                from = &rest;
            }
        }
        EachRun<Alpha, Flat, Lanes>(*from, colours, flat, start, run, step);
        return;
    }
#endif
    EachRun<Alpha, Flat, Lanes>(a, colours, flat, start, run, step);
}

// Unblended pixels down a column of a 32-bit target, from p on: colours that
// come with their alpha bytes 0 are the pixels themselves, stored four rows
// a step. Returns the pointer past the last.
template <bool Flat>
inline uint8_t* StoreColumn32(uint8_t* p, ptrdiff_t rowStep, const uint32_t* c, int length, uint32_t flat)
{
    int i = 0;
    for (; i + 4 <= length; i += 4, p += 4 * rowStep) {
        const uint32_t c0 = Flat ? flat : c[i], c1 = Flat ? flat : c[i + 1];
        const uint32_t c2 = Flat ? flat : c[i + 2], c3 = Flat ? flat : c[i + 3];
        std::memcpy(p, &c0, 4);
        std::memcpy(p + rowStep, &c1, 4);
        std::memcpy(p + 2 * rowStep, &c2, 4);
        std::memcpy(p + 3 * rowStep, &c3, 4);
    }
    for (; i < length; ++i, p += rowStep) {
        const uint32_t ci = Flat ? flat : c[i];
        std::memcpy(p, &ci, 4);
    }
    return p;
}

// Steep: a new row at every pixel, the column stepping between runs of
// rows. Each pixel is a store to a line of its own; the target's pitch keeps
// those lines apart in the caches (see Plat_SurfaceCreate).
template <int Bpp, bool Alpha, bool Flat, int Lanes>
void BatchRunsY(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const ptrdiff_t rowStep = a.sgn * ptrdiff_t(f.pitch);
    uint8_t* q = nullptr;
    EachRun<Alpha, Flat, Lanes>(
        a, colours, flat,
        [&](int minor) { q = f.target + ptrdiff_t(a.m0 + a.sgn * a.k0) * ptrdiff_t(f.pitch) + ptrdiff_t(minor) * Bpp; },
        [&](int length, const uint32_t* c, bool unblended, uint32_t chunkFlat) {
            // The pixel pointer is stepped in a local of the loop's own: the
            // stores may alias anything, and one stepped through the capture
            // would be written back and read again at every pixel.
            auto column = [&](auto blend) {
                uint8_t* p = q;
                for (int i = 0; i < length; ++i) {
                    PlotBatch<Bpp, decltype(blend)::value>(p, Flat ? chunkFlat : c[i]);
                    p += rowStep;
                }
                q = p;
            };
            if (Bpp == 4 && unblended) q = StoreColumn32<Flat>(q, rowStep, c, length, chunkFlat);
            else if (unblended) column(std::false_type{});
            else column(std::bool_constant<Alpha>{});
        },
        [&](int moved) { q += ptrdiff_t(moved) * Bpp; });
}

template <int Bpp, bool Alpha, bool Flat, int Lanes>
void BatchSpan(const FastState& f, const SpanArgs& a)
{
    ColourSteps colours(a.p, a.dr, a.dg, a.db, a.da);
    uint32_t flat = 0;
    if constexpr (Flat) colours.Next<4>(&flat, 1);
    if (!a.majorX) BatchRunsY<Bpp, Alpha, Flat, Lanes>(f, a, colours, flat);
    else if (a.sgn < 0) BatchRunsX<Bpp, Alpha, Flat, Lanes, true>(f, a, colours, flat);
    else BatchRunsX<Bpp, Alpha, Flat, Lanes, false>(f, a, colours, flat);
}

template <int Bpp, bool Alpha, int Lanes>
void BatchSpanAny(const FastState& f, const SpanArgs& a)
{
    if (a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f)
        BatchSpan<Bpp, Alpha, true, Lanes>(f, a);
    else
        BatchSpan<Bpp, Alpha, false, Lanes>(f, a);
}

#if defined(__AVX2__)
// Rows a group of a near-horizontal span may cover and still be stored a
// row at a time: each row costs about as many instructions as two pixels
// stored one by one.
constexpr int kWindowRows = 4;

// Depth-tested spans on a 565 target whose depth surface has its pitch,
// eight pixels a step: per group, the eight minor coordinates by the
// per-pixel path's own expression in double lanes (exact, as every IEEE
// operation is the same in a lane and in a scalar; no row stepping, so no
// run is left to a checked path), each pixel's byte offset into both
// surfaces, its 565 colour from the colours' closed forms and its quantised
// depth from the depth's closed form (the clamp, product, sum and
// truncation of QuantiseDepth in float lanes). Pixels are then tested and
// stored one by one from the group's values, as PlotCore does, or, for a
// group of a near-horizontal span over a few rows, a row at a time (below).
// A span never meets a pixel twice, so the order of the pixels within it
// does not matter.
template <bool MajorX>
void DepthRuns565(const FastState& f, const SpanArgs& a, ColourSteps& colours, DepthSteps& depth)
{
    uint8_t* const target = f.target;
    uint8_t* const zbuf = f.depth;
    const int pitch = int(f.pitch);
    const int64_t end = int64_t(a.k1) + 1;
    const int sgn = a.sgn;
    // Byte offset of one step along the major axis, and its lanes.
    const int majorUnit = MajorX ? 2 : pitch;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i majorLanes = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sgn * majorUnit));
    const __m256d minorA = _mm256_set1_pd(a.a), minorS = _mm256_set1_pd(a.s), half = _mm256_set1_pd(0.5);
    const __m256d laneLo = _mm256_setr_pd(0, 1, 2, 3), laneHi = _mm256_setr_pd(4, 5, 6, 7);
    const __m256i pitchV = _mm256_set1_epi32(pitch);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), scale = _mm256_set1_ps(65535.f);
    const __m256 zhalf = _mm256_set1_ps(0.5f);
    const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    // Steep edges touch a new row, often a new page, at every pixel, which
    // the hardware prefetchers do not follow: the pixel kPrefetch rows on,
    // its column near enough, is fetched ahead.
    const ptrdiff_t ahead = MajorX ? 0 : SteepAhead(a, ptrdiff_t(pitch), 2);
    if constexpr (!MajorX) {
        // The rows before the first that a group fetches ahead, all asked
        // for at once so that their misses overlap rather than come one
        // pixel at a time (a fetch ahead needs only the line, so the
        // column need not be the pixel's exactly).
        const int64_t first = end - a.k0 < kPrefetch ? end - a.k0 : kPrefetch;
        for (int64_t i = 0; i < first; ++i) {
            const int64_t at = a.k0 + i;
            const ptrdiff_t off = ptrdiff_t(a.m0 + sgn * at) * pitch + ptrdiff_t(MinorAt(a, double(at))) * 2;
            __builtin_prefetch(target + off, 1);
            __builtin_prefetch(zbuf + off, 1);
        }
    }
    int64_t k = a.k0;
    while (k < end) {
        const int64_t n = depth.ClosedAhead(colours.ClosedAhead(end - k));
        // Each channel's lanes as ColourSteps::Next makes them, the value in
        // the top byte; the depth's as its float bits.
        const __m256i ob = ChannelStep8(colours.Channel(0)), og = ChannelStep8(colours.Channel(1)),
                      orr = ChannelStep8(colours.Channel(2));
        __m256i xb = ChannelLanes8(colours.Channel(0), ob), xg = ChannelLanes8(colours.Channel(1), og),
                xr = ChannelLanes8(colours.Channel(2), orr);
        const __m256i eb = _mm256_slli_epi32(ob, 3), eg = _mm256_slli_epi32(og, 3), er = _mm256_slli_epi32(orr, 3);
        const __m256i oz = _mm256_set1_epi32(int(depth.Step()));
        __m256i xz = _mm256_add_epi32(_mm256_set1_epi32(int(depth.Bits())), _mm256_mullo_epi32(oz, lane));
        const __m256i ez = _mm256_slli_epi32(oz, 3);
        for (int64_t j = 0; j < n; j += 8) {
            const int64_t at = k + j;
            const int count = n - j < 8 ? int(n - j) : 8;
            const __m256d kd = _mm256_set1_pd(double(at));
            auto minorOf = [&](__m256d lanes) {
                const __m256d k = _mm256_add_pd(kd, lanes);
                return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(minorA, _mm256_mul_pd(minorS, k)), half));
            };
            const __m128i mLo = minorOf(laneLo), mHi = minorOf(laneHi);
            const __m256i minor = _mm256_inserti128_si256(_mm256_castsi128_si256(mLo), mHi, 1);
            const __m256i r5 = _mm256_and_si256(_mm256_srli_epi32(xr, 16), _mm256_set1_epi32(0xF800));
            const __m256i g6 = _mm256_and_si256(_mm256_srli_epi32(xg, 21), _mm256_set1_epi32(0x07E0));
            const __m256i c565 = _mm256_or_si256(_mm256_or_si256(r5, g6), _mm256_srli_epi32(xb, 27));
            const __m256 zc = _mm256_min_ps(_mm256_max_ps(_mm256_castsi256_ps(xz), zero), one);
            const __m256i zq = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(zc, scale), zhalf));
            // Colours in the low half, depths in the high one, as 16-bit lanes.
            const __m256i values = _mm256_permute4x64_epi64(_mm256_packus_epi32(c565, zq), 0xD8);
            xb = _mm256_add_epi32(xb, eb);
            xg = _mm256_add_epi32(xg, eg);
            xr = _mm256_add_epi32(xr, er);
            xz = _mm256_add_epi32(xz, ez);
            if constexpr (MajorX) {
                // A group over few rows: each row's pixels among the eight
                // columns the group spans (both ends inside the target),
                // tested and stored as one 16-byte run of each surface, the
                // other pixels of the run rewritten with what they hold. The
                // lowest address is the first pixel's column, or the last's
                // going left, whose lanes are then reversed.
                const int first = _mm_cvtsi128_si32(mLo), last = _mm_extract_epi32(mHi, 3);
                const int rows = (last > first ? last - first : first - last) + 1;
                if (count == 8 && rows <= kWindowRows) {
                    __m128i c = _mm256_castsi256_si128(values), z = _mm256_extracti128_si256(values, 1);
                    __m128i rowOf = _mm_packs_epi32(mLo, mHi);
                    if (sgn < 0) {
                        c = _mm_shuffle_epi8(c, reverse);
                        z = _mm_shuffle_epi8(z, reverse);
                        rowOf = _mm_shuffle_epi8(rowOf, reverse);
                    }
                    const int column = int(a.m0 + sgn * at) - (sgn < 0 ? 7 : 0);
                    const int rowStep = last >= first ? 1 : -1;
                    const ptrdiff_t rowStride = ptrdiff_t(rowStep) * pitch;
                    ptrdiff_t at16 = ptrdiff_t(first) * pitch + ptrdiff_t(column) * 2;
                    const __m128i ones = _mm_set1_epi16(-1);
                    for (int r = 0, m = first; r < rows; ++r, m += rowStep, at16 += rowStride) {
                        uint8_t* const cp = target + at16;
                        uint8_t* const zp = zbuf + at16;
                        // Pixels of other rows are given the farthest depth,
                        // so that the nearer of the two is the one they hold.
                        const __m128i other = _mm_xor_si128(_mm_cmpeq_epi16(rowOf, _mm_set1_epi16(short(m))), ones);
                        const __m128i zold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zp));
                        const __m128i nearer = _mm_min_epu16(_mm_or_si128(z, other), zold);
                        const __m128i pass = _mm_andnot_si128(other, _mm_cmpeq_epi16(nearer, z));
                        const __m128i cold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(cp),
                                         _mm_or_si128(_mm_and_si128(pass, c), _mm_andnot_si128(pass, cold)));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(zp), nearer);
                    }
                    continue;
                }
            }
            const __m256i majorOff = _mm256_add_epi32(_mm256_set1_epi32(int((a.m0 + sgn * at) * majorUnit)), majorLanes);
            const __m256i minorOff = MajorX ? _mm256_mullo_epi32(minor, pitchV) : _mm256_slli_epi32(minor, 1);
            const __m256i off = _mm256_add_epi32(majorOff, minorOff);
            alignas(32) int32_t offs[8];
            alignas(32) uint16_t v[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(offs), off);
            _mm256_store_si256(reinterpret_cast<__m256i*>(v), values);
            if (!MajorX && count == 8 && at + 8 + kPrefetch <= end) {
                for (int i = 0; i < 8; ++i) {
                    __builtin_prefetch(target + offs[i] + ahead, 1);
                    __builtin_prefetch(zbuf + offs[i] + ahead, 1);
                }
            }
            auto plot = [&](int i) {
                uint8_t* const zp = zbuf + offs[i];
                uint16_t zold;
                std::memcpy(&zold, zp, 2);
                if (v[8 + i] > zold) return;
                std::memcpy(target + offs[i], &v[i], 2);
                std::memcpy(zp, &v[8 + i], 2);
            };
            if (count == 8) {
                plot(0);
                plot(1);
                plot(2);
                plot(3);
                plot(4);
                plot(5);
                plot(6);
                plot(7);
            } else {
                for (int i = 0; i < count; ++i) plot(i);
            }
        }
        colours.Took(n);
        depth.Took(n);
        k += n;
    }
}

inline bool DepthSpan565(const FastState& f, const SpanArgs& a)
{
    // One offset serves both surfaces, and every offset fits an int.
    if (f.depthPitch != f.pitch || f.pitch * size_t(f.height) > size_t(INT32_MAX)) return false;
    // Unblended: alpha never reaches a pixel, and is left out of the colours'
    // closed forms so that its binades do not cut them short.
    Attr p = a.p;
    p.a = 0.f;
    if (!ColourStepsUsable(p, a.dr, a.dg, a.db, 0.f)) return false;
    ColourSteps colours(p, a.dr, a.dg, a.db, 0.f);
    DepthSteps depth(a.p.z, a.dz);
    if (a.majorX) DepthRuns565<true>(f, a, colours, depth);
    else DepthRuns565<false>(f, a, colours, depth);
    return true;
}
#endif

} // namespace
