// Wireframe fans under solid-renderer states. Each edge is clipped in double
// precision first, so stepping never leaves the target by more than a pixel
// and no coordinate can overflow. Edges are then drawn by a loop specialised
// for the fan's states (FastLiner) or, for coordinates too large for its
// integer stepping, by the per-pixel path (Liner) that it reproduces exactly.
#include "Platform/Raster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Platform/DisplayInternal.h"
#include "Platform/RasterBatch.h"
#include "Platform/RasterSpans.h"

namespace {
using zvraster::SpanFn;

std::atomic<bool> gWideWanted{true};

// Whether the eight-lane loops may run, given Plat_RasterSetWideLoops's
// setting. AVX2 is asked of the CPU once; the answer cannot change while we
// run.
bool WideLoops(bool wanted)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
#else
    static const bool has = false;
#endif
    return has && wanted;
}

struct SpanTables {
    std::array<SpanFn, kSpanCount> spans {}, shortSpans {};
    SpanTables()
    {
        using namespace zvraster;
        for (void (*fill)(SpanFn*, SpanFn*) : {FillSpans0, FillSpans1, FillSpans2, FillSpans3, FillSpans4, FillSpans5})
            fill(spans.data(), shortSpans.data());
    }
};
const SpanTables kSpanTables;
const std::array<SpanFn, kSpanCount>& kSpans = kSpanTables.spans;
// Runs of at most kShortRun pixels under the states without an eight-lane
// loop go pixel by pixel, each minor coordinate evaluated as the per-pixel
// path does: cheaper than the row stepping's divisions and the groups'
// setup for so few pixels. (The eight-lane states take one loop at any
// length, in both tables.)
const std::array<SpanFn, kSpanCount>& kShortSpans = kSpanTables.shortSpans;
constexpr int kShortRun = 16;

// 1 / n for the step counts of most edges inside the target, so that their
// setup does not wait for a division: the same quotient, rounded once by
// the same rule.
struct Inverses {
    static constexpr int kCount = 1024;
    std::array<double, kCount> of {};
    Inverses()
    {
        for (int n = 1; n < kCount; ++n) of[size_t(n)] = 1.0 / double(n);
    }
    double operator()(int n) const { return n < kCount ? of[size_t(n)] : 1.0 / double(n); }
};
const Inverses kInverse;

// Whether x, y, z, rhw, u and v of every vertex are finite: a float is
// infinite or NaN when its exponent bits are all ones, which is tested on
// the vertex's two halves at once (x y z rhw, then diffuse specular u v
// with the colours masked out).
static_assert(sizeof(PlatRasterVertex) == 32 && offsetof(PlatRasterVertex, diffuse) == 16 &&
                  offsetof(PlatRasterVertex, u) == 24 && offsetof(PlatRasterVertex, v) == 28,
              "the vertex is two halves of four 32-bit fields");
bool AllFinite(const PlatRasterVertex* verts, int count)
{
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i uvExponent = _mm_setr_epi32(0, 0, 0x7F800000, 0x7F800000);
    __m128i bad = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const __m128i* half = reinterpret_cast<const __m128i*>(&verts[i]);
        const __m128i front = _mm_loadu_si128(half), back = _mm_loadu_si128(half + 1);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(front, exponent), exponent));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(back, uvExponent), exponent));
    }
    return _mm_movemask_epi8(bad) == 0;
}

// The edges of a fan of count ends in the order both paths draw them: the
// outline, i to i + 1 and the last back to the first, then the inner
// diagonals from the first end, which leave out their first pixel (both of
// their ends belong to the outline). edge(a, b, diagonal) takes diagonal as
// a std::bool_constant; two ends are one edge, and a quad's five edges are
// written out, as nearly every fan of a world is one.
template <typename EdgeFn>
__attribute__((always_inline)) inline void EachFanEdge(int count, EdgeFn&& edge)
{
    constexpr std::false_type outline;
    constexpr std::true_type diagonal;
    if (count == 2) return edge(0, 1, outline);
    if (count == 4) {
        edge(0, 1, outline);
        edge(1, 2, outline);
        edge(2, 3, outline);
        edge(3, 0, outline);
        return edge(0, 2, diagonal);
    }
    for (int i = 0; i + 1 < count; ++i) edge(i, i + 1, outline);
    edge(count - 1, 0, outline);
    for (int i = 2; i < count - 1; ++i) edge(0, i, diagonal);
}

class FastLiner {
public:
    // Flattens s, which must stay as it is while the liner draws: a
    // StateStatus of PLAT_DISPLAY_OK, its surfaces unchanged. wide: whether
    // the eight-lane loops may run.
    void Build(const PlatRasterState& s, bool wide)
    {
        state_ = &s;
        const PlatSurfaceRec* t = s.target;
        f_ = {};
        f_.target = t->pixels;
        f_.pitch = size_t(t->pitch);
        f_.width = t->width;
        f_.height = t->height;
        int depth = kDepthNone;
        if (s.depth && (s.depthTest || s.depthWrite)) {
            f_.depth = s.depth->pixels;
            f_.depthPitch = size_t(s.depth->pitch);
            f_.depthTest = s.depthTest;
            f_.depthWrite = s.depthWrite;
            depth = s.depthTest && s.depthWrite ? kDepthTestWrite : kDepthOther;
        }
        const PlatSurfaceRec* tex = s.texOp == PlatTexOp_Modulate ? s.texture : nullptr;
        if (tex) {
            f_.tex = tex->pixels;
            f_.texPitch = size_t(tex->pitch);
            f_.texW = tex->width;
            f_.texH = tex->height;
            f_.texBpp = tex->bytesPerPixel;
            f_.texKind = tex->kind;
            f_.clamp = s.clamp;
            f_.maskW = (tex->width & (tex->width - 1)) == 0 ? tex->width - 1 : -1;
            f_.maskH = (tex->height & (tex->height - 1)) == 0 ? tex->height - 1 : -1;
            f_.keyEnable = s.colourKeyEnable;
            f_.key = s.colourKey;
        }
        f_.fogR = int((s.fogColour >> 16) & 255);
        f_.fogG = int((s.fogColour >> 8) & 255);
        f_.fogB = int(s.fogColour & 255);
        f_.srcBlend = s.srcBlend;
        f_.dstBlend = s.dstBlend;
        int blend = kBlendNone;
        if (s.blendEnable) {
            if (s.srcBlend == PlatBlend_SrcAlpha && s.dstBlend == PlatBlend_InvSrcAlpha) blend = kBlendAlpha;
            else if (s.srcBlend == PlatBlend_DestColour && s.dstBlend == PlatBlend_Zero) blend = kBlendModulate;
            else if (s.srcBlend == PlatBlend_One && s.dstBlend == PlatBlend_One) blend = kBlendAdd;
            else blend = kBlendOther;
        }
        const bool usesZ = depth != kDepthNone, textured = tex != nullptr;
        attrsRead_ = _mm_castsi128_ps(_mm_setr_epi32(usesZ ? -1 : 0, textured ? -1 : 0, textured ? -1 : 0, textured ? -1 : 0));
        // unsigned(x) < unsigned(width) as a signed comparison of both
        // biased by 2^31, for x and y in one instruction.
        limits_ = _mm_setr_epi32(int(unsigned(t->width) ^ 0x80000000u), int(unsigned(t->height) ^ 0x80000000u), 0, 0);
        // The span of each run, chosen here once for all the fan's edges:
        // by its length, and, without a texture, by whether the vertex
        // colour changes along it.
        const int base = SpanIndex(t->bytesPerPixel, depth, kColourFlat, s.fogEnable != 0, blend);
        for (int moves = 0; moves < 2; ++moves) {
            int colour = moves ? kColourGouraud : kColourFlat;
            if (tex) colour = tex->kind == PlatPixel_565 ? kColourTexture565 : kColourTextured;
            const size_t at = size_t(base + colour * 2 * kBlendModes);
            spans_[0][moves] = kShortSpans[at];
            spans_[1][moves] = kSpans[at];
        }
        batch_ = nullptr;
        depthBatch_ = nullptr;
        if (depth == kDepthNone && !tex && !s.fogEnable && (blend == kBlendNone || blend == kBlendAlpha)) {
            const bool two = t->bytesPerPixel == 2, alpha = blend == kBlendAlpha;
            if (wide) batch_ = zvraster::WideBatchSpan(t->bytesPerPixel, alpha);
            if (!batch_)
                batch_ = alpha ? (two ? BatchSpanAny<2, true, 4> : BatchSpanAny<4, true, 4>)
                               : (two ? BatchSpanAny<2, false, 4> : BatchSpanAny<4, false, 4>);
        }
        // Vertex colour under depth test and write alone, on a 565 target.
        if (depth == kDepthTestWrite && !tex && !s.fogEnable && blend == kBlendNone && t->bytesPerPixel == 2 && wide)
            depthBatch_ = zvraster::WideDepthSpan();
        // A 565 texture of one colour under depth: the world's passes.
        texturedBatch_ = nullptr;
        if (depth != kDepthNone && tex && tex->kind == PlatPixel_565 && !s.fogEnable && t->bytesPerPixel == 2 &&
            s.depth->pitch == t->pitch && blend != kBlendOther && (f_.clamp || (f_.maskW >= 0 && f_.maskH >= 0)) && wide)
            texturedBatch_ = zvraster::WideTexturedSpans(depth, blend);
        // The batch loop's states have no depth, texture or fog, the depth
        // loop's no texture or fog, the textured one no fog.
        const bool fog = s.fogEnable != 0;
        if (batch_) fan_ = &FastLiner::FanWith<false, kAttrsNone, kPathBatch>;
        else if (depthBatch_) fan_ = &FastLiner::FanWith<false, kAttrsSome, kPathDepth>;
        else if (texturedBatch_) fan_ = &FastLiner::FanWith<false, kAttrsAll, kPathTexturedBatch>;
        else if (tex) fan_ = usesZ ? FanByFog<kAttrsAll, kPathTexture>(fog) : FanByFog<kAttrsSome, kPathTexture>(fog);
        else fan_ = usesZ ? FanByFog<kAttrsSome, kPathColour>(fog) : FanByFog<kAttrsNone, kPathColour>(fog);
    }

    // The edges of a fan as the per-pixel path draws them. Nothing is
    // drawn when an end is not finite (see AllFinite).
    void Fan(const PlatRasterVertex* verts, int count) const { (this->*fan_)(verts, count); }

private:
    static constexpr int kFanEnds = 64;

    // How an edge inside the target reaches its pixels: the batch loop, the
    // depth loop for long runs, the textured loop for runs of one colour,
    // or the spans of the table (by whether the vertex colour moves, or
    // textured).
    enum EdgePath { kPathBatch, kPathDepth, kPathTexturedBatch, kPathColour, kPathTexture };
    // Which of z, rhw, u w and v w the state reads: none, some (z alone, or
    // all but z; attrsRead_ masks the others), or all four.
    enum EdgeAttrs { kAttrsNone, kAttrsSome, kAttrsAll };

    using FanFn = void (FastLiner::*)(const PlatRasterVertex*, int) const;
    template <int Attrs, int Path>
    static FanFn FanByFog(bool fog)
    {
        return fog ? &FastLiner::FanWith<true, Attrs, Path> : &FastLiner::FanWith<false, Attrs, Path>;
    }

    // Fan for a state with fog or not, reading the attributes and taking
    // the path given: each end prepared once for all the edges that meet
    // it, and what the state leaves out taken out of the edges' code.
    template <bool Fog, int Attrs, int Path>
    void FanWith(const PlatRasterVertex* verts, int count) const
    {
        if (count > kFanEnds) {
            if (!AllFinite(verts, count)) return;
            return EachFanEdge(count, [&](int a, int b, auto diagonal) { Edge<Fog, Attrs, Path>(verts[a], verts[b], diagonal); });
        }
        End ends[kFanEnds];
        __m128i bad = _mm_setzero_si128();
        uint64_t inside = 0;
        for (int i = 0; i < count; ++i) inside |= uint64_t(Prepare<Fog>(verts[i], ends[i], bad)) << i;
        if (_mm_movemask_epi8(bad) != 0) return;
        if (inside == (uint64_t(2) << (count - 1)) - 1) {
            // Every end in the target, as in nearly every fan of a frame.
            if constexpr (Path == kPathTexturedBatch) return TexturedFanInside<Fog, Attrs>(ends, count);
            return EachFanEdge(count, [&](int a, int b, auto diagonal) {
                EdgeInside<decltype(diagonal)::value, Fog, Attrs, Path>(ends[a], ends[b]);
            });
        }
        EachFanEdge(count, [&](int a, int b, auto diagonal) {
            if (inside >> a & inside >> b & 1) EdgeInside<decltype(diagonal)::value, Fog, Attrs, Path>(ends[a], ends[b]);
            else EdgeAnywhere(verts[a], verts[b], diagonal);
        });
    }

    // An end of an edge as EdgeInside reads it: where it rounds to, and
    // what the state interpolates.
    struct End {
        __m128 attrs;  // z, rhw, u rhw, v rhw
        __m128 colour; // b, g, r, a of the diffuse colour
        uint32_t diffuse;
        float fog;     // set only under fog
        int x, y;
    };

    template <bool Fog, int Attrs, int Path>
    void Edge(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst) const
    {
        End a, b;
        __m128i bad = _mm_setzero_si128();
        const bool in = Prepare<Fog>(va, a, bad) && Prepare<Fog>(vb, b, bad);
        if (in && skipFirst) EdgeInside<true, Fog, Attrs, Path>(a, b);
        else if (in) EdgeInside<false, Fog, Attrs, Path>(a, b);
        else EdgeAnywhere(va, vb, skipFirst);
    }

    // Fills e from v and returns whether its rounded end lies in the
    // target; adds to bad the lanes AllFinite tests of v.
    template <bool Fog>
    bool Prepare(const PlatRasterVertex& v, End& e, __m128i& bad) const
    {
        const __m128 front = _mm_loadu_ps(&v.x); // x, y, z, rhw
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.diffuse)); // diffuse, specular, u, v
        const __m128i exponent = _mm_set1_epi32(0x7F800000);
        const __m128i uvExponent = _mm_setr_epi32(0, 0, 0x7F800000, 0x7F800000);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(front), exponent), exponent));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(back, uvExponent), exponent));
        // Finite ends within this bound round through an int (the floor of
        // x + 0.5 in double precision, as SetupEdge rounds); the target
        // bounds them far more tightly.
        constexpr float kNear = 1048576.f;
        const __m128 magnitude = _mm_and_ps(front, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
        const int near = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kNear)));
        const __m128d half = _mm_add_pd(_mm_cvtps_pd(front), _mm_set1_pd(0.5));
        const __m128i truncated = _mm_cvttpd_epi32(half);
        const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), half));
        const __m128i xy = _mm_add_epi32(truncated, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&e.x), xy);
        const __m128i biased = _mm_xor_si128(xy, _mm_set1_epi32(int(0x80000000u)));
        const int within = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(biased, limits_)));
        // z, rhw, u, v times 1, 1, rhw, rhw.
        const __m128 zrhwuv = _mm_shuffle_ps(front, _mm_castsi128_ps(back), _MM_SHUFFLE(3, 2, 3, 2));
        e.attrs = _mm_mul_ps(zrhwuv, _mm_shuffle_ps(_mm_set1_ps(1.f), front, _MM_SHUFFLE(3, 3, 0, 0)));
        const __m128i bytes = _mm_unpacklo_epi8(back, _mm_setzero_si128());
        e.colour = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, _mm_setzero_si128()));
        e.diffuse = v.diffuse;
        if constexpr (Fog) e.fog = float(v.specular >> 24);
        return (near & within & 3) == 3;
    }

    // Any edge, clipped in double precision; the per-pixel path's stepping
    // for one too far out for the integer stepping.
    void EdgeAnywhere(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst) const
    {
        EdgeSetup e;
        if (!SetupEdge(state_->target, va, vb, skipFirst, e)) return;
        if (!(std::fabs(e.ax) <= kFastCoordLimit && std::fabs(e.ay) <= kFastCoordLimit && e.steps <= kFastCoordLimit)) {
            Liner(*state_).Step(e);
            return;
        }
        SpanArgs a;
        a.p = e.p;
        a.dz = e.dz;
        a.drhw = e.drhw;
        a.duw = e.duw;
        a.dvw = e.dvw;
        a.dr = e.dr;
        a.dg = e.dg;
        a.db = e.db;
        a.da = e.da;
        a.dfog = e.dfog;
        a.majorX = e.majorX;
        a.m0 = int(e.majorX ? e.ax : e.ay);
        a.sgn = (e.majorX ? e.sx : e.sy) < 0.0 ? -1 : 1;
        a.a = e.majorX ? e.ay : e.ax;
        a.s = e.majorX ? e.sy : e.sx;
        a.minorDelta = int(e.majorX ? e.dy : e.dx);
        a.steps = int(e.steps);
        int k0 = int(e.k0), k1 = int(e.k1);
        // x and y are each monotonic in k, so the pixels inside the target
        // form one run; the clip leaves at most a pixel's margin at either
        // end except for edges that run along a border just outside it.
        while (k0 <= k1 && !Inside(a, k0)) {
            a.p.z += a.dz;
            a.p.rhw += a.drhw;
            a.p.uw += a.duw;
            a.p.vw += a.dvw;
            a.p.r += a.dr;
            a.p.g += a.dg;
            a.p.b += a.db;
            a.p.a += a.da;
            a.p.fog += a.dfog;
            ++k0;
        }
        while (k1 >= k0 && !Inside(a, k1)) --k1;
        if (k1 < k0) return;
        a.k0 = k0;
        a.k1 = k1;
        if (batch_ && ColourStepsUsable(a.p, a.dr, a.dg, a.db, a.da)) {
            batch_(f_, a);
            return;
        }
        Draw(a, !(a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f));
    }

    // The span tables' loops, or the depth or textured loop, for an edge
    // the batch loop does not take; colourMoves: whether any colour step is
    // not 0.
    void Draw(const SpanArgs& a, bool colourMoves) const
    {
        // Short runs stay with the pixel-by-pixel spans, as for every other
        // state; the depth loop declines what it cannot take.
        const bool isLong = a.k1 - a.k0 >= kShortRun;
        if (depthBatch_ && isLong && depthBatch_(f_, a)) return;
        if (texturedBatch_ && !colourMoves) return texturedBatch_(f_, &a, 1);
        spans_[isLong][colourMoves](f_, a);
    }

    // An edge whose rounded ends both lie in the target, set up as
    // SetupEdge and EdgeAnywhere set it up (the same expressions for
    // everything that reaches a pixel) without what cannot change it there:
    // every pixel between the ends lies in the target too, so the clip keeps
    // the whole edge and no pixel needs testing; no end is far; the
    // attributes the state never reads are not interpolated. Diagonal: the
    // first pixel is left out (k0 = 1). Inlined in the fan's loops, which
    // then keep the liner's fields in registers from edge to edge.
    template <bool Diagonal, bool Fog, int Attrs, int Path>
    __attribute__((always_inline)) void EdgeInside(const End& ea, const End& eb) const
    {
        SpanArgs s;
        const int moves = SetupInside<Diagonal, Fog, Attrs, Path>(ea, eb, s);
        if (moves < 0) return;
        // Colours of bytes and factors in [0, 1] keep every colour start
        // and step far inside what the batch loop takes.
        if constexpr (Path == kPathBatch) {
            batch_(f_, s);
        } else {
            const bool isLong = s.k1 - s.k0 >= kShortRun;
            if constexpr (Path == kPathDepth)
                if (isLong && depthBatch_(f_, s)) return;
            if constexpr (Path == kPathTexturedBatch)
                if (!moves) return texturedBatch_(f_, &s, 1);
            spans_[isLong][moves](f_, s);
        }
    }

    // The edges of a fan whose ends all lie in the target under the
    // textured loop's state: set up in order into a batch that the loop
    // draws at once; an edge whose colour moves is drawn by the spans in its
    // turn, after the edges before it.
    template <bool Fog, int Attrs>
    __attribute__((noinline)) void TexturedFanInside(const End* ends, int count) const
    {
        constexpr int kBatchEdges = 8;
        SpanArgs batch[kBatchEdges];
        int n = 0;
        auto flush = [&] {
            if (n) texturedBatch_(f_, batch, n);
            n = 0;
        };
        EachFanEdge(count, [&](int a, int b, auto diagonal) __attribute__((always_inline)) {
            SpanArgs& s = batch[n];
            const int moves = SetupInside<decltype(diagonal)::value, Fog, Attrs, kPathTexturedBatch>(ends[a], ends[b], s);
            if (moves < 0) return;
            if (moves) {
                flush();
                spans_[s.k1 - s.k0 >= kShortRun][1](f_, s);
                return;
            }
            if (++n == kBatchEdges) flush();
        });
        flush();
    }

    // Sets s up for the edge from ea to eb and returns whether its colour
    // moves (1) or not (0), or -1 when it has no pixel to draw. Under
    // kPathTexture the colour counts as not moving: that path's spans take
    // both.
    template <bool Diagonal, bool Fog, int Attrs, int Path>
    __attribute__((always_inline)) int SetupInside(const End& ea, const End& eb, SpanArgs& s) const
    {
        const int ax = ea.x, ay = ea.y, bx = eb.x, by = eb.y;
        const int dx = bx - ax, dy = by - ay;
        const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const int steps = adx > ady ? adx : ady;
        constexpr int k0 = Diagonal ? 1 : 0;
        const int k1 = steps - 1;
        if (k1 < k0) return -1; // one pixel's edge, or its only pixel left out: nothing to draw
        const double inv = kInverse(steps);
        s.k0 = k0;
        s.k1 = k1;
        const bool majorX = adx >= ady;
        const int minorDelta = SelectInt(majorX, dy, dx);
        s.majorX = majorX;
        s.m0 = SelectInt(majorX, ax, ay);
        s.sgn = (SelectInt(majorX, dx, dy) >> 31) | 1;
        s.a = double(SelectInt(majorX, ay, ax));
        s.minorDelta = minorDelta;
        s.s = double(minorDelta) * inv;
        s.steps = steps;
        // Lerp's interpolation at k0 and k0 + 1 of what the state reads,
        // four attributes a lane each: the same operations, rounded alike.
        // The factors float(k inv) for k = 0, 1, 2: 0, float(inv), and
        // float(inv + inv), inv + inv being 2 inv exactly.
        const float f0 = Diagonal ? float(inv) : 0.f, f1 = Diagonal ? float(inv + inv) : float(inv);
        const __m128 f0v = _mm_set1_ps(f0), f1v = _mm_set1_ps(f1);
        auto lerp4 = [f0v, f1v](__m128 from, __m128 to, __m128& start, __m128& step) {
            const __m128 d = _mm_sub_ps(to, from);
            start = _mm_add_ps(from, _mm_mul_ps(d, f0v));
            step = _mm_sub_ps(_mm_add_ps(from, _mm_mul_ps(d, f1v)), start);
        };
        // Each four attributes are stored whole, as the spans load them: a
        // load across several smaller stores would wait for them to retire.
        s.p.x = 0.0;
        s.p.y = 0.0;
        s.p.fog = 0.f;
        s.dfog = 0.f;
        __m128 start = _mm_setzero_ps(), step = _mm_setzero_ps();
        if constexpr (Attrs != kAttrsNone) lerp4(ea.attrs, eb.attrs, start, step);
        if constexpr (Attrs == kAttrsSome) {
            start = _mm_and_ps(start, attrsRead_);
            step = _mm_and_ps(step, attrsRead_);
        }
        _mm_storeu_ps(&s.p.z, start);
        _mm_storeu_ps(&s.dz, step);
        bool colourMoves = false;
        if (ea.diffuse == eb.diffuse) {
            // One colour: each lerp gives the channel itself and a step of 0.
            start = ea.colour;
            step = _mm_setzero_ps();
        } else {
            lerp4(ea.colour, eb.colour, start, step);
            if constexpr (Path != kPathTexture) colourMoves = _mm_movemask_ps(_mm_cmpneq_ps(step, _mm_setzero_ps())) != 0;
        }
        // b, g, r, a to r, g, b, a.
        _mm_storeu_ps(&s.p.r, _mm_shuffle_ps(start, start, _MM_SHUFFLE(3, 0, 1, 2)));
        _mm_storeu_ps(&s.dr, _mm_shuffle_ps(step, step, _MM_SHUFFLE(3, 0, 1, 2)));
        if constexpr (Fog) {
            const float from = ea.fog, d = eb.fog - from;
            s.p.fog = from + d * f0;
            s.dfog = (from + d * f1) - s.p.fog;
        }
        return colourMoves ? 1 : 0;
    }

    bool Inside(const SpanArgs& a, int k) const
    {
        const int mj = a.m0 + a.sgn * k;
        const int mn = FloorToInt(a.a + a.s * double(k) + 0.5);
        const int x = a.majorX ? mj : mn, y = a.majorX ? mn : mj;
        return unsigned(x) < unsigned(f_.width) && unsigned(y) < unsigned(f_.height);
    }

    // Every member is set by Build; none has an initialiser, so that a
    // liner in thread storage needs no constructor run at first use.
    const PlatRasterState* state_;
    FastState f_;
    __m128 attrsRead_; // all ones in the lanes of z, rhw, u w, v w the state reads
    __m128i limits_;   // width, height, biased by 2^31
    SpanFn spans_[2][2]; // [run longer than kShortRun][colour moves]
    SpanFn batch_;
    zvraster::DepthSpanFn depthBatch_;
    zvraster::TexturedSpansFn texturedBatch_;
    FanFn fan_;
};

// PLAT_DISPLAY_OK when a state's surfaces can be drawn on, else what drawing
// returns.
int StateStatus(const PlatRasterState& state)
{
    const PlatSurfaceRec* t = state.target;
    if (t->kind != PlatPixel_565 && t->kind != PlatPixel_XRGB8888) return PLAT_DISPLAY_INVALID;
    const PlatSurfaceRec* d = state.depth;
    if (d && (d->kind != PlatPixel_Depth16 || d->width != t->width || d->height != t->height)) return PLAT_DISPLAY_INVALID;
    const PlatSurfaceRec* tex = state.texOp == PlatTexOp_Modulate ? state.texture : nullptr;
    if (tex && (tex->kind == PlatPixel_Depth16 || tex->kind == PlatPixel_None)) return PLAT_DISPLAY_INVALID;
    if (t->lost || (d && d->lost) || (tex && tex->lost)) return PLAT_DISPLAY_LOST;
    return PLAT_DISPLAY_OK;
}

// The fields of a surface that StateStatus and FastLiner::Build read, from
// width to lost and the pixels, kept as 16-byte lanes to compare whole. The
// record's flags and lock count come along in the range; a change of either
// only builds the state again.
static_assert(offsetof(PlatSurfaceRec, lost) == offsetof(PlatSurfaceRec, width) + 28 && sizeof(PlatSurfaceRec::lost) == 4,
              "width to lost are eight 32-bit fields in a row");
struct SurfaceFields {
    __m128i fields[2];
    uint8_t* pixels;

    void Take(const PlatSurfaceRec* s)
    {
        if (!s) return;
        const __m128i* at = reinterpret_cast<const __m128i*>(&s->width);
        fields[0] = _mm_loadu_si128(at);
        fields[1] = _mm_loadu_si128(at + 1);
        pixels = s->pixels;
    }
    // Whether s has these fields; null surfaces are the state's to compare.
    bool Same(const PlatSurfaceRec* s) const
    {
        if (!s) return true;
        const __m128i* at = reinterpret_cast<const __m128i*>(&s->width);
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at), fields[0]),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), fields[1]));
        return _mm_movemask_epi8(eq) == 0xFFFF && s->pixels == pixels;
    }
};

// A state's fields up to and with colourKey as 16-byte lanes and the int
// after them: nothing but padding follows.
constexpr size_t kStateBytes = offsetof(PlatRasterState, colourKey) + sizeof(PlatRasterState::colourKey);
static_assert(kStateBytes == 68 && sizeof(PlatRasterState) <= 72, "a state is 68 bytes of fields");
bool SameState(const PlatRasterState& a, const PlatRasterState& b)
{
    const __m128i* pa = reinterpret_cast<const __m128i*>(&a);
    const __m128i* pb = reinterpret_cast<const __m128i*>(&b);
    __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(pa), _mm_loadu_si128(pb));
    for (int i = 1; i < 4; ++i) eq = _mm_and_si128(eq, _mm_cmpeq_epi32(_mm_loadu_si128(pa + i), _mm_loadu_si128(pb + i)));
    return _mm_movemask_epi8(eq) == 0xFFFF && a.colourKey == b.colourKey;
}

// The last state flattened on this thread, with all that its flattening and
// its check read: the state itself, its surfaces' fields and the setting of
// Plat_RasterSetWideLoops (the CPU's answer cannot change). Callers draw fan
// after fan under one state (the driver sorts its polygons by texture), so
// a fan whose state and surfaces compare equal draws with the liner already
// built, and any change at all, a texture, a pixel pointer or pitch, a
// surface lost or replaced by another at the same address, builds it again.
// Per thread, as callers on several threads each have their own states.
struct FlatCache {
    PlatRasterState state; // the copy the liner refers to
    SurfaceFields target, depth, texture;
    bool wideWanted, valid;
    FastLiner liner;

    bool Holds(const PlatRasterState& s) const
    {
        const PlatSurfaceRec* tex = s.texOp == PlatTexOp_Modulate ? s.texture : nullptr;
        return valid && SameState(s, state) && wideWanted == gWideWanted.load(std::memory_order_relaxed) &&
               target.Same(s.target) && depth.Same(s.depth) && texture.Same(tex);
    }
    // s must have a StateStatus of PLAT_DISPLAY_OK. Out of line, so that a
    // fan under the cached state saves and restores fewer registers.
    __attribute__((noinline)) void Take(const PlatRasterState& s)
    {
        std::memcpy(&state, &s, kStateBytes);
        target.Take(s.target);
        depth.Take(s.depth);
        texture.Take(s.texOp == PlatTexOp_Modulate ? s.texture : nullptr);
        wideWanted = gWideWanted.load(std::memory_order_relaxed);
        liner.Build(state, WideLoops(wideWanted));
        valid = true;
    }
};
static_assert(std::is_trivially_default_constructible_v<FlatCache>, "thread storage without a constructor run");
thread_local FlatCache tFlat;

} // namespace

int Plat_RasterDrawFan(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
{
    if (!state || !state->target || (count > 0 && !verts)) return PLAT_DISPLAY_INVALID;
    // The address of the thread's cache, asked of the loader once: as a
    // known address the compiler would ask again after every call that
    // could have changed the thread's storage, at every edge.
    FlatCache* cache = &tFlat;
    asm("" : "+r"(cache));
    FlatCache& flat = *cache;
    if (!flat.Holds(*state)) {
        if (const int status = StateStatus(*state); status != PLAT_DISPLAY_OK) return status;
        flat.Take(*state);
    }
    if (count < 2) return PLAT_DISPLAY_OK;
    flat.liner.Fan(verts, count);
    return PLAT_DISPLAY_OK;
}

int Plat_RasterDrawFanPerPixel(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
{
    if (!state || !state->target || (count > 0 && !verts)) return PLAT_DISPLAY_INVALID;
    if (const int status = StateStatus(*state); status != PLAT_DISPLAY_OK) return status;
    if (count < 2) return PLAT_DISPLAY_OK;
    if (!AllFinite(verts, count)) return PLAT_DISPLAY_OK;
    Liner liner(*state);
    EachFanEdge(count, [&](int a, int b, auto diagonal) { liner.Edge(verts[a], verts[b], diagonal); });
    return PLAT_DISPLAY_OK;
}

int Plat_RasterSetWideLoops(int enable)
{
    return gWideWanted.exchange(enable != 0) ? 1 : 0;
}

int Plat_RasterClearDepth(PlatSurface depth, uint16_t value)
{
    if (!depth || depth->kind != PlatPixel_Depth16) return PLAT_DISPLAY_INVALID;
    return Plat_SurfaceFill(depth, value);
}
