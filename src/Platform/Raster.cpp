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

// AVX2 is asked of the CPU once; the answer cannot change while we run.
bool WideLoops()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
#else
    static const bool has = false;
#endif
    return has && gWideWanted.load(std::memory_order_relaxed);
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

class FastLiner {
public:
    explicit FastLiner(const PlatRasterState& s) : ref_(s), target_(s.target)
    {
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
        textured_ = tex != nullptr;
        tex565_ = tex && tex->kind == PlatPixel_565;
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
        usesZ_ = depth != kDepthNone;
        usesFog_ = s.fogEnable != 0;
        attrsRead_ = _mm_castsi128_ps(_mm_setr_epi32(usesZ_ ? -1 : 0, textured_ ? -1 : 0, textured_ ? -1 : 0, textured_ ? -1 : 0));
        base_ = SpanIndex(t->bytesPerPixel, depth, kColourFlat, s.fogEnable != 0, blend);
        if (depth == kDepthNone && !tex && !s.fogEnable && (blend == kBlendNone || blend == kBlendAlpha)) {
            const bool two = t->bytesPerPixel == 2, alpha = blend == kBlendAlpha;
            if (WideLoops()) batch_ = zvraster::WideBatchSpan(t->bytesPerPixel, alpha);
            if (!batch_)
                batch_ = alpha ? (two ? BatchSpanAny<2, true, 4> : BatchSpanAny<4, true, 4>)
                               : (two ? BatchSpanAny<2, false, 4> : BatchSpanAny<4, false, 4>);
        }
        // Vertex colour under depth test and write alone, on a 565 target.
        if (depth == kDepthTestWrite && !tex && !s.fogEnable && blend == kBlendNone && t->bytesPerPixel == 2 && WideLoops())
            depthBatch_ = zvraster::WideDepthSpan();
        // A 565 texture of one colour under depth: the world's passes.
        if (depth != kDepthNone && tex565_ && !s.fogEnable && t->bytesPerPixel == 2 && s.depth->pitch == t->pitch &&
            blend != kBlendOther && (f_.clamp || (f_.maskW >= 0 && f_.maskH >= 0)) && WideLoops())
            texturedBatch_ = zvraster::WideTexturedSpan(depth, blend);
    }

    // The edges of a fan as DrawFanWith draws them, each end prepared once
    // for all the edges that meet it.
    void Fan(const PlatRasterVertex* verts, int count)
    {
        if (count > kFanEnds) {
            for (int i = 0; i < count; ++i) Edge(verts[i], verts[i + 1 < count ? i + 1 : 0], false);
            for (int i = 2; i < count - 1; ++i) Edge(verts[0], verts[i], true);
            return;
        }
        End ends[kFanEnds];
        for (int i = 0; i < count; ++i) ends[i] = Prepare(verts[i]);
        auto edge = [&](int a, int b, bool skipFirst) {
            if (ends[a].inside && ends[b].inside) EdgeInside(ends[a], ends[b], skipFirst);
            else EdgeAnywhere(verts[a], verts[b], skipFirst);
        };
        if (count == 2) return edge(0, 1, false);
        for (int i = 0; i < count; ++i) edge(i, i + 1 < count ? i + 1 : 0, false);
        for (int i = 2; i < count - 1; ++i) edge(0, i, true);
    }

    void Edge(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst)
    {
        const End a = Prepare(va), b = Prepare(vb);
        if (a.inside && b.inside) EdgeInside(a, b, skipFirst);
        else EdgeAnywhere(va, vb, skipFirst);
    }

private:
    static constexpr int kFanEnds = 64;

    // An end of an edge as EdgeInside reads it: where it rounds to and
    // whether that lies in the target, and what the state interpolates.
    struct End {
        __m128 attrs;  // z, rhw, u rhw, v rhw
        __m128 colour; // b, g, r, a of the diffuse colour
        uint32_t diffuse;
        float fog;
        int x, y;
        bool inside;
    };

    End Prepare(const PlatRasterVertex& v) const
    {
        End e;
        // Finite ends (DrawFanWith checks them) within this bound round
        // through an int; the target bounds them far more tightly.
        constexpr float kNear = 1048576.f;
        e.inside = std::fabs(v.x) < kNear && std::fabs(v.y) < kNear;
        e.x = e.inside ? FloorToInt(double(v.x) + 0.5) : 0;
        e.y = e.inside ? FloorToInt(double(v.y) + 0.5) : 0;
        e.inside = e.inside && unsigned(e.x) < unsigned(f_.width) && unsigned(e.y) < unsigned(f_.height);
        e.attrs = _mm_mul_ps(_mm_setr_ps(v.z, v.rhw, v.u, v.v), _mm_setr_ps(1.f, 1.f, v.rhw, v.rhw));
        const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v.diffuse)), _mm_setzero_si128());
        e.colour = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, _mm_setzero_si128()));
        e.diffuse = v.diffuse;
        e.fog = float(v.specular >> 24);
        return e;
    }

    // Any edge, clipped in double precision; the per-pixel path's stepping
    // for one too far out for the integer stepping.
    void EdgeAnywhere(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst)
    {
        EdgeSetup e;
        if (!SetupEdge(target_, va, vb, skipFirst, e)) return;
        if (!(std::fabs(e.ax) <= kFastCoordLimit && std::fabs(e.ay) <= kFastCoordLimit && e.steps <= kFastCoordLimit)) {
            ref_.Step(e);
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
        Draw(a);
    }

    void Draw(const SpanArgs& a) const
    {
        if (batch_ && ColourStepsUsable(a.p, a.dr, a.dg, a.db, a.da)) {
            batch_(f_, a);
            return;
        }
        // Short runs stay with the pixel-by-pixel spans, as for every other
        // state; the depth loop declines what it cannot take.
        if (depthBatch_ && a.k1 - a.k0 >= kShortRun && depthBatch_(f_, a)) return;
        if (texturedBatch_ && texturedBatch_(f_, a)) return;
        int colour = tex565_ ? kColourTexture565 : kColourTextured;
        if (!textured_) colour = a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f ? kColourFlat : kColourGouraud;
        const size_t at = size_t(base_ + colour * 2 * kBlendModes);
        if (a.k1 - a.k0 < kShortRun) kShortSpans[at](f_, a);
        else kSpans[at](f_, a);
    }

    // An edge whose rounded ends both lie in the target, set up as
    // SetupEdge and EdgeAnywhere set it up (the same expressions for
    // everything that reaches a pixel) without what cannot change it there:
    // every pixel between the ends lies in the target too, so the clip keeps
    // the whole edge and no pixel needs testing; no end is far; the
    // attributes the state never reads are not interpolated.
    void EdgeInside(const End& ea, const End& eb, bool skipFirst) const
    {
        const int ax = ea.x, ay = ea.y, bx = eb.x, by = eb.y;
        const int dx = bx - ax, dy = by - ay;
        const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const int steps = adx > ady ? adx : ady;
        const int k0 = skipFirst ? 1 : 0, k1 = steps - 1;
        if (k1 < k0) return; // one pixel's edge, or its only pixel left out: nothing to draw
        const double inv = kInverse(steps);
        SpanArgs s;
        s.k0 = k0;
        s.k1 = k1;
        s.majorX = adx >= ady;
        s.m0 = s.majorX ? ax : ay;
        s.sgn = (s.majorX ? dx : dy) < 0 ? -1 : 1;
        s.a = double(s.majorX ? ay : ax);
        s.s = double(s.majorX ? dy : dx) * inv;
        s.minorDelta = s.majorX ? dy : dx;
        s.steps = steps;
        // Lerp's interpolation at k0 and k0 + 1 of what the state reads,
        // four attributes a lane each: the same operations, rounded alike.
        const float f0 = float(double(k0) * inv), f1 = float(double(k0 + 1) * inv);
        const __m128 f0v = _mm_set1_ps(f0), f1v = _mm_set1_ps(f1);
        auto lerp4 = [f0v, f1v](__m128 from, __m128 to, __m128& start, __m128& step) {
            const __m128 d = _mm_sub_ps(to, from);
            start = _mm_add_ps(from, _mm_mul_ps(d, f0v));
            step = _mm_sub_ps(_mm_add_ps(from, _mm_mul_ps(d, f1v)), start);
        };
        // Each four attributes are stored whole, as the spans load them: a
        // load across several smaller stores would wait for them to retire.
        s.p = {};
        s.dfog = 0.f;
        __m128 start = _mm_setzero_ps(), step = _mm_setzero_ps();
        if (usesZ_ || textured_) {
            lerp4(ea.attrs, eb.attrs, start, step);
            start = _mm_and_ps(start, attrsRead_);
            step = _mm_and_ps(step, attrsRead_);
        }
        _mm_storeu_ps(&s.p.z, start);
        _mm_storeu_ps(&s.dz, step);
        if (ea.diffuse == eb.diffuse) {
            // One colour: each lerp gives the channel itself and a step of 0.
            start = ea.colour;
            step = _mm_setzero_ps();
        } else {
            lerp4(ea.colour, eb.colour, start, step);
        }
        // b, g, r, a to r, g, b, a.
        _mm_storeu_ps(&s.p.r, _mm_shuffle_ps(start, start, _MM_SHUFFLE(3, 0, 1, 2)));
        _mm_storeu_ps(&s.dr, _mm_shuffle_ps(step, step, _MM_SHUFFLE(3, 0, 1, 2)));
        if (usesFog_) {
            const float from = ea.fog, d = eb.fog - from;
            s.p.fog = from + d * f0;
            s.dfog = (from + d * f1) - s.p.fog;
        }
        Draw(s);
    }

    bool Inside(const SpanArgs& a, int k) const
    {
        const int mj = a.m0 + a.sgn * k;
        const int mn = FloorToInt(a.a + a.s * double(k) + 0.5);
        const int x = a.majorX ? mj : mn, y = a.majorX ? mn : mj;
        return unsigned(x) < unsigned(f_.width) && unsigned(y) < unsigned(f_.height);
    }

    Liner ref_;
    const PlatSurfaceRec* target_;
    FastState f_;
    bool textured_ = false, tex565_ = false, usesZ_ = false, usesFog_ = false;
    __m128 attrsRead_ = _mm_setzero_ps(); // all ones in the lanes of z, rhw, u w, v w the state reads
    int base_ = 0;
    SpanFn batch_ = nullptr;
    zvraster::DepthSpanFn depthBatch_ = nullptr;
    zvraster::DepthSpanFn texturedBatch_ = nullptr;
};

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


template <typename Drawer>
int DrawFanWith(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
{
    if (!state || !state->target || (count > 0 && !verts)) return PLAT_DISPLAY_INVALID;
    const PlatSurfaceRec* t = state->target;
    if (t->kind != PlatPixel_565 && t->kind != PlatPixel_XRGB8888) return PLAT_DISPLAY_INVALID;
    const PlatSurfaceRec* d = state->depth;
    if (d && (d->kind != PlatPixel_Depth16 || d->width != t->width || d->height != t->height)) return PLAT_DISPLAY_INVALID;
    const PlatSurfaceRec* tex = state->texOp == PlatTexOp_Modulate ? state->texture : nullptr;
    if (tex && (tex->kind == PlatPixel_Depth16 || tex->kind == PlatPixel_None)) return PLAT_DISPLAY_INVALID;
    if (t->lost || (d && d->lost) || (tex && tex->lost)) return PLAT_DISPLAY_LOST;
    if (count < 2) return PLAT_DISPLAY_OK;
    if (!AllFinite(verts, count)) return PLAT_DISPLAY_OK;
    Drawer liner(*state);
    if constexpr (std::is_same_v<Drawer, FastLiner>) {
        liner.Fan(verts, count);
        return PLAT_DISPLAY_OK;
    }
    if (count == 2) {
        liner.Edge(verts[0], verts[1], false);
        return PLAT_DISPLAY_OK;
    }
    for (int i = 0; i < count; ++i) liner.Edge(verts[i], verts[i + 1 < count ? i + 1 : 0], false);
    // Inner diagonals: both end pixels already belong to the outline.
    for (int i = 2; i < count - 1; ++i) liner.Edge(verts[0], verts[i], true);
    return PLAT_DISPLAY_OK;
}

} // namespace

int Plat_RasterDrawFan(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
{
    return DrawFanWith<FastLiner>(state, verts, count);
}

int Plat_RasterDrawFanPerPixel(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
{
    return DrawFanWith<Liner>(state, verts, count);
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
