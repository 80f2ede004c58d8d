// The batch loops of Raster.cpp built for CPUs with AVX2 (the build gives
// this file alone -mavx2; nothing here runs unless the CPU was asked first).
#include "Platform/RasterSpans.h"

namespace {

#if defined(__AVX2__)
// WrapFast4 of eight lanes, for a clamping texture or a repeating one of a
// power-of-two size (mask >= 0), then the clamp or the mask; limit is size
// - 1 when clamping, else the mask. The floor converts exactly as the
// truncation corrected to the floor does, and what lies outside an int
// (or is no number) converts to the same integer-indefinite value.
inline __m256i WrapFast8(__m256 t, int clamp, __m256i limit)
{
    const __m256i i = _mm256_cvttps_epi32(_mm256_floor_ps(t));
    if (clamp) return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), limit);
    return _mm256_and_si256(i, limit);
}

// Whether s is at least the slope d / n it was rounded from (0 < n < 2^11):
// s cut into its high 26 bits and the rest, each product with n is exact,
// and so is the first one's difference from d, so their sum has the sign of
// s n - d.
inline bool RoundedUp(double s, int d, int n)
{
    uint64_t bits;
    std::memcpy(&bits, &s, 8);
    bits &= ~uint64_t(0x7FFFFFF);
    double hi;
    std::memcpy(&hi, &bits, 8);
    return (hi * n - d) + (s - hi) * n >= 0.0;
}

// The pixel offsets of a run's groups of eight, from their k (clamped to
// the run's last pixel), as the double expression of the per-pixel path
// gives them. Most runs take single precision: the minor coordinate floor(a
// + s k + 1/2), a a whole number, is a + floor(s k + 1/2), and in the runs
// of n < 512 steps s k + 1/2 + 2^-12 in single precision has the same floor.
// Its roundings, and that of s, each err by at most 2^-23 of |s k| <= n or
// of 1/2 (whatever the rounding mode), so by less than 2^-12 in all; a value
// that is not whole lies at least 1 / 2n from one, more than twice that. At
// a tie, a whole s k + 1/2, single precision then gives the tie itself, and
// so does the double expression when s is at least d / n, each of its
// steps rounding no lower than the exact value; a tie can come only when n
// has more factors of two than d, and the other runs take the double
// expression. The offset is then one multiply-add of 16-bit pairs, (minor -
// a, k) by (minor stride, signed major stride), which wraps from the offset
// of pixel 0 as the exact one does; a pitch past 16 bits takes the double
// expression throughout.
class RunOffsets {
public:
    explicit RunOffsets(int pitch) : pitch_(pitch), shortPitch_(pitch <= 32767)
    {
        auto pair = [](int minor, int major) { return int((uint32_t(minor) & 0xFFFFu) | uint32_t(major) << 16); };
        strideTable_[0][0] = pair(2, pitch);
        strideTable_[0][1] = pair(2, -pitch);
        strideTable_[1][0] = pair(pitch, 2);
        strideTable_[1][1] = pair(pitch, -2);
    }

    __attribute__((always_inline)) void Start(const SpanArgs& a)
    {
        a_ = &a;
        const int n = a.steps, d = a.minorDelta;
        // Without branches, whose outcomes no predictor could follow from
        // one run to the next; d = 0 has no tie.
        single_ = shortPitch_ & (n < 512) &
                  ((__builtin_ctz(unsigned(n)) <= __builtin_ctz(unsigned(d) | 1u << 30)) | RoundedUp(a.s, d, n));
        slope_ = _mm256_set1_ps(float(a.s));
        strides_ = _mm256_set1_epi32(strideTable_[a.majorX][a.sgn < 0]);
        const int minor = int(a.a);
        const int x = SelectInt(a.majorX, a.m0, minor), y = SelectInt(a.majorX, minor, a.m0);
        base_ = _mm256_set1_epi32(int(uint32_t(x) * 2u + uint32_t(y) * uint32_t(pitch_)));
    }

    __attribute__((always_inline)) __m256i Of(int k, __m256i kc) const
    {
        if (__builtin_expect(!single_, 0)) return Exact(k, kc);
        const __m256 t = _mm256_add_ps(_mm256_mul_ps(slope_, _mm256_cvtepi32_ps(kc)), _mm256_set1_ps(0.5f + 0x1p-12f));
        const __m256i pairs = _mm256_blend_epi16(_mm256_cvttps_epi32(_mm256_floor_ps(t)), _mm256_slli_epi32(kc, 16), 0xAA);
        return _mm256_add_epi32(base_, _mm256_madd_epi16(pairs, strides_));
    }

private:
    // The double expression, four lanes at a time; the offsets follow in
    // integers, exactly (every one is below 2^31).
    __m256i Exact(int k, __m256i kc) const
    {
        const SpanArgs& a = *a_;
        const __m256d last = _mm256_set1_pd(double(a.k1)), ma = _mm256_set1_pd(a.a), ms = _mm256_set1_pd(a.s);
        const __m256d kd = _mm256_add_pd(_mm256_set1_pd(double(k)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
        const __m256d ks0 = _mm256_min_pd(kd, last), ks1 = _mm256_min_pd(_mm256_add_pd(kd, _mm256_set1_pd(4.0)), last);
        const __m256d half = _mm256_set1_pd(0.5);
        const __m128i mn0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(ma, _mm256_mul_pd(ms, ks0)), half));
        const __m128i mn1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(ma, _mm256_mul_pd(ms, ks1)), half));
        const __m256i major = _mm256_add_epi32(_mm256_set1_epi32(a.m0), _mm256_sign_epi32(kc, _mm256_set1_epi32(a.sgn)));
        const __m256i minorStride = _mm256_set1_epi32(a.majorX ? pitch_ : 2), majorStride = _mm256_set1_epi32(a.majorX ? 2 : pitch_);
        return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set_m128i(mn1, mn0), minorStride), _mm256_mullo_epi32(major, majorStride));
    }

    int pitch_;
    bool shortPitch_;
    int strideTable_[2][2]; // [major axis x][going back]
    const SpanArgs* a_ = nullptr;
    bool single_ = false;
    __m256 slope_;
    __m256i strides_, base_;
};

// Eight 32-bit lanes of 16-bit values as eight 16-bit lanes, in order.
inline __m128i Narrow16(__m256i v)
{
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// The 16-bit pixels at base + off of eight lanes, read four bytes each (a
// surface's slack covers the two past its last pixel) as 32-bit lanes.
inline __m256i Gather16(const uint8_t* base, __m256i off)
{
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), off, 1), _mm256_set1_epi32(0xFFFF));
}

// Spans of one colour times a 565 texture onto a 565 target whose depth
// surface has the target's pitch (the world's texture and lightmap passes),
// drawn in order: GroupSpanLanes' groups with every value computed as
// there, lane by lane the same operations, eight lanes to a register. The
// pixel offsets are RunOffsets'; depth, target and texels are gathered; a
// group hidden whole stops at its depth test. The colour key, the colour
// work and the stores are GroupSpanLanes' own. Every span's colour steps
// are 0 (the caller keeps the moving colours for GroupSpanLanes). The
// state's constants are set up once for all the spans, which are usually a
// fan's edges.
template <int Depth, int Blend>
void WideTextured(const FastState& state, const SpanArgs* spans, int count)
{
    // The state is read in place: what the loop needs of it is in locals
    // below, so the stores cannot make it read them again.
    const FastState& f = state;
    const bool depthTest = Depth == kDepthTestWrite || f.depthTest;
    const int pitch = int(f.pitch);
    RunOffsets offsets(pitch);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f);
    const __m256 texW = _mm256_set1_ps(float(f.texW)), texH = _mm256_set1_ps(float(f.texH));
    const __m256i texPitch = _mm256_set1_epi32(int(f.texPitch));
    uint8_t* const target = f.target;
    uint8_t* const depth = f.depth;
    const uint8_t* const tex = f.tex;
    const int clamp = f.clamp;
    const __m256i limitW = _mm256_set1_epi32(clamp ? f.texW - 1 : f.maskW), limitH = _mm256_set1_epi32(clamp ? f.texH - 1 : f.maskH);

    for (int e = 0; e < count; ++e) {
        const SpanArgs& a = spans[e];
        const int end = a.k1 + 1;
        // Steep runs touch a new row at every pixel, which the hardware
        // prefetchers do not follow: in a run long enough, each group
        // fetches the pixels kPrefetch rows on, as GroupSpanLanes does.
        // One branch on both conditions, nearly always false: a branch on
        // the major axis alone would go either way from one run to the next.
        const bool fetch = (unsigned(!a.majorX) & unsigned(end - a.k0 > kGroup + kPrefetch)) != 0;
        ptrdiff_t ahead = 0;
        if (__builtin_expect(fetch, 0)) ahead = SteepAhead(a, pitch, 2);
        Attr p = a.p;
        const __m256i k1 = _mm256_set1_epi32(a.k1), ends = _mm256_set1_epi32(end);
        offsets.Start(a);
        const __m128 d = _mm_loadu_ps(&a.dz);

        struct Tested {
            __m256i off, zq, zold, fail;
            __m256 t0, t1, t2, t3;
            int n;
        };
        // The offsets and depth test of the group at k; whether it has a
        // pixel to draw.
        auto test = [&](Tested& g, int k) __attribute__((always_inline)) {
            g.n = end - k < kGroup ? end - k : kGroup;
            const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(k), iota);
            const __m256i kc = _mm256_min_epi32(lanes, k1);
            g.off = offsets.Of(k, kc);
            // Depth, rhw, u w and v w stepped as GroupPixels steps them,
            // then turned into one register of eight lanes each.
            const __m128 v0 = _mm_loadu_ps(&p.z), v1 = _mm_add_ps(v0, d), v2 = _mm_add_ps(v1, d), v3 = _mm_add_ps(v2, d);
            const __m128 v4 = _mm_add_ps(v3, d), v5 = _mm_add_ps(v4, d), v6 = _mm_add_ps(v5, d), v7 = _mm_add_ps(v6, d);
            _mm_storeu_ps(&p.z, _mm_add_ps(v7, d));
            const __m256 A = _mm256_set_m128(v4, v0), B = _mm256_set_m128(v5, v1);
            const __m256 C = _mm256_set_m128(v6, v2), D = _mm256_set_m128(v7, v3);
            g.t0 = _mm256_unpacklo_ps(A, B);
            g.t1 = _mm256_unpacklo_ps(C, D);
            g.t2 = _mm256_unpackhi_ps(A, B);
            g.t3 = _mm256_unpackhi_ps(C, D);
            const __m256 z = _mm256_shuffle_ps(g.t0, g.t1, 0x44);
            const __m256 zc = _mm256_min_ps(_mm256_max_ps(z, zero), one);
            g.zq = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(zc, _mm256_set1_ps(65535.f)), _mm256_set1_ps(0.5f)));
            if (fetch && k + kGroup + kPrefetch <= end) {
                alignas(32) int32_t at[kGroup];
                _mm256_store_si256(reinterpret_cast<__m256i*>(at), g.off);
                for (int i = 0; i < kGroup; ++i) {
                    __builtin_prefetch(target + at[i] + ahead, 1);
                    __builtin_prefetch(depth + at[i] + ahead, 1);
                }
            }
            g.fail = g.zold = _mm256_setzero_si256();
            if (depthTest) {
                g.zold = Gather16(depth, g.off);
                g.fail = _mm256_cmpgt_epi32(g.zq, g.zold);
            }
            // Drawn unless every lane of the run failed.
            return !_mm256_testc_si256(g.fail, _mm256_cmpgt_epi32(ends, lanes));
        };
        // What the colour work of the span's groups shares.
        struct Colours {
            __m128i r, g, b, al;
            float w0;
            bool constW, white, opaque, texelsOut;
        };
        auto colours = [&]() __attribute__((always_inline)) {
            Colours c;
            // ColourOf's clamps four lanes at once: r, g, b, a.
            const __m128i k255 = _mm_set1_epi32(255);
            const __m128i flat = _mm_min_epi32(_mm_max_epi32(_mm_cvttps_epi32(_mm_loadu_ps(&a.p.r)), _mm_setzero_si128()), k255);
            const int full = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(flat, k255)));
            c.constW = a.drhw == 0.f;
            c.w0 = c.constW ? InverseRhw(a.p.rhw) : 0.f;
            c.white = (full & 7) == 7;
            c.opaque = (full & 8) != 0;
            c.texelsOut = TexelsGoOut<2, false, Blend>(c.white, c.opaque);
            const __m128i flat16 = _mm_packs_epi32(flat, flat);
            c.r = _mm_broadcastw_epi16(flat16);
            c.g = _mm_broadcastw_epi16(_mm_srli_si128(flat16, 2));
            c.b = _mm_broadcastw_epi16(_mm_srli_si128(flat16, 4));
            c.al = Blend == kBlendAlpha ? _mm_broadcastw_epi16(_mm_srli_si128(flat16, 6)) : _mm_setzero_si128();
            return c;
        };
        // The colour work and stores of a tested group.
        auto finish = [&](const Tested& g, const Colours& c) __attribute__((always_inline)) {
            const __m256 rhw = _mm256_shuffle_ps(g.t0, g.t1, 0xEE);
            const __m256 uw = _mm256_shuffle_ps(g.t2, g.t3, 0x44), vw = _mm256_shuffle_ps(g.t2, g.t3, 0xEE);
            const __m256 w = c.constW ? _mm256_set1_ps(c.w0)
                                      : _mm256_and_ps(_mm256_div_ps(one, rhw), _mm256_cmp_ps(rhw, zero, _CMP_NEQ_UQ));
            const __m256 u = _mm256_mul_ps(uw, w), v = _mm256_mul_ps(vw, w);
            const __m256i tx = WrapFast8(_mm256_mul_ps(u, texW), clamp, limitW);
            const __m256i ty = WrapFast8(_mm256_mul_ps(v, texH), clamp, limitH);
            const __m256i toff = _mm256_add_epi32(_mm256_mullo_epi32(ty, texPitch), _mm256_slli_epi32(tx, 1));
            const __m128i texels = Narrow16(Gather16(tex, toff));
            const __m128i fail16 = _mm_packs_epi32(_mm256_castsi256_si128(g.fail), _mm256_extracti128_si256(g.fail, 1));
            alignas(32) int32_t off[kGroup];
            _mm256_store_si256(reinterpret_cast<__m256i*>(off), g.off);
            asm("" : "+m"(off)); // loaded, not extracted: see GroupFinish's stores
            // Copied out, so that the stores cannot change them and each
            // is loaded once for both its pixel and its depth.
            int32_t o[kGroup];
            std::memcpy(o, off, sizeof o);
            auto pp = [&](int l) { return target + o[l]; };
            auto zp = [&](int l) { return depth + o[l]; };
            GroupFinish<2, Depth, kColourTexture565, false, Blend, kGroup>(
                f, a, p, c.texelsOut, c.white, c.opaque, texels, fail16, Narrow16(g.zq), Narrow16(g.zold), c.r, c.g, c.b, c.al,
                pp, zp, [&] { return Narrow16(Gather16(target, g.off)); }, g.n);
        };

        // A run of one group, as half of them are, straight through.
        if (end - a.k0 <= kGroup) {
            Tested g;
            if (test(g, a.k0)) finish(g, colours());
            continue;
        }
        // Longer runs take up to kBatch groups at a time: first the depth
        // tests of them all, so that their reads are in flight together and
        // a group hidden whole is known before the next one's colour work,
        // then the colour work of the groups with a pixel to draw. The
        // groups of a span never share a pixel.
        constexpr int kBatch = 4;
        for (int k = a.k0; k < end;) {
            Tested t[kBatch];
            int batch = 0;
            unsigned drawn = 0;
            for (; batch < kBatch && k < end; ++batch, k += kGroup) drawn |= unsigned(test(t[batch], k)) << batch;
            // Half the spans of a frame are hidden whole: what only the
            // colour work reads is found once a group has a pixel to draw.
            if (!drawn) continue;
            const Colours c = colours();
            for (int i = 0; i < batch; ++i)
                if (drawn & (1u << i)) finish(t[i], c);
        }
    }
}
#endif

} // namespace

namespace zvraster {

SpanFn WideBatchSpan(int bpp, bool alpha)
{
#if defined(__AVX2__)
    if (bpp == 2) return alpha ? BatchSpanAny<2, true, 8> : BatchSpanAny<2, false, 8>;
    return alpha ? BatchSpanAny<4, true, 8> : BatchSpanAny<4, false, 8>;
#else
    (void)bpp;
    (void)alpha;
    return nullptr;
#endif
}

DepthSpanFn WideDepthSpan()
{
#if defined(__AVX2__)
    return DepthSpan565;
#else
    return nullptr;
#endif
}

TexturedSpansFn WideTexturedSpans(int depth, int blend)
{
#if defined(__AVX2__)
    const bool both = depth == kDepthTestWrite;
    switch (blend) {
    case kBlendNone: return both ? WideTextured<kDepthTestWrite, kBlendNone> : WideTextured<kDepthOther, kBlendNone>;
    case kBlendAlpha: return both ? WideTextured<kDepthTestWrite, kBlendAlpha> : WideTextured<kDepthOther, kBlendAlpha>;
    case kBlendModulate: return both ? WideTextured<kDepthTestWrite, kBlendModulate> : WideTextured<kDepthOther, kBlendModulate>;
    case kBlendAdd: return both ? WideTextured<kDepthTestWrite, kBlendAdd> : WideTextured<kDepthOther, kBlendAdd>;
    default: return nullptr;
    }
#else
    (void)depth;
    (void)blend;
    return nullptr;
#endif
}

} // namespace zvraster
