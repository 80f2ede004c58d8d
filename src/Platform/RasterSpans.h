#pragma once
// The rasteriser's specialised edge loops, shared by the units that
// compile their instantiations (RasterSpans0-5.cpp, a sixth of the table
// each, so the build spreads them over its cores) and by Raster.cpp, which
// draws with them. Everything here has internal linkage: each unit keeps
// the copies it uses. Only the table slices are shared by name.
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

namespace {

inline uint32_t Encode(PlatPixelKind kind, int r, int g, int b)
{
    if (kind == PlatPixel_565) return uint32_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return uint32_t((r << 16) | (g << 8) | b);
}

inline int Factor(int blend, const Rgba& src, const Rgba& dst, int channel)
{
    switch (blend) {
    case PlatBlend_Zero: return 0;
    case PlatBlend_One: return 255;
    case PlatBlend_SrcAlpha: return src.a;
    case PlatBlend_InvSrcAlpha: return 255 - src.a;
    case PlatBlend_DestColour: return channel == 0 ? dst.r : channel == 1 ? dst.g : dst.b;
    default: return 255;
    }
}


inline uint32_t ReadRaw(const PlatSurfaceRec* s, int x, int y)
{
    const uint8_t* row = s->pixels + size_t(y) * s->pitch;
    return s->bytesPerPixel == 2 ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
}

inline int WrapCoord(float t, int size, int clamp)
{
    int i = TruncToInt(std::floor(t * float(size)));
    if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    i %= size;
    return i < 0 ? i + size : i;
}

// A depth as the 16-bit depth surface holds it (0 for no number).
inline uint16_t QuantiseDepth(float z)
{
    const float zc = z < 0.f ? 0.f : (z > 1.f ? 1.f : z);
    return uint16_t(TruncToInt(zc * 65535.f + 0.5f));
}

inline Attr ToAttr(const PlatRasterVertex& v)
{
    return {v.x, v.y, v.z, v.rhw, v.u * v.rhw, v.v * v.rhw,
            float((v.diffuse >> 16) & 255), float((v.diffuse >> 8) & 255), float(v.diffuse & 255),
            float(v.diffuse >> 24), float(v.specular >> 24)};
}

// The colour a pixel takes from its attributes (and a span whose colour
// does not move from its first pixel's).
inline Rgba ColourOf(const Attr& p) { return {Clamp255(int(p.r)), Clamp255(int(p.g)), Clamp255(int(p.b)), Clamp255(int(p.a))}; }

// 1 / rhw as every path takes it (0 for an rhw of 0).
inline float InverseRhw(float rhw) { return rhw != 0.f ? 1.f / rhw : 0.f; }

inline Attr Lerp(const Attr& a, const Attr& b, double t)
{
    const float f = float(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
            a.z + (b.z - a.z) * f, a.rhw + (b.rhw - a.rhw) * f, a.uw + (b.uw - a.uw) * f, a.vw + (b.vw - a.vw) * f,
            a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f,
            a.fog + (b.fog - a.fog) * f};
}

// Liang-Barsky against [lo, hi] on one axis; narrows [t0, t1].
inline bool ClipAxis(double p0, double d, double lo, double hi, double& t0, double& t1)
{
    if (d == 0.0) return p0 >= lo && p0 <= hi;
    // Both ends inside: the quotients below would give a <= 0 and b >= 1,
    // leaving [t0, t1] as it is. The bounds keep p0 + d exact.
    if (std::fabs(p0) <= 1073741824.0 && std::fabs(d) <= 2147483648.0 && p0 >= lo && p0 <= hi && p0 + d >= lo &&
        p0 + d <= hi)
        return true;
    double a = (lo - p0) / d, b = (hi - p0) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

// An edge clipped and ready to step: pixel k (k0 <= k <= k1) lies at
// (floor(ax + sx k + 0.5), floor(ay + sy k + 0.5)) and carries p advanced k - k0
// times by the deltas. Both the per-pixel path and the specialised loops start
// from this one setup, so they agree on every pixel's position and attributes.
struct EdgeSetup {
    double ax, ay, sx, sy;
    double dx, dy; // whole pixels: the rounded ends' difference
    int64_t k0, k1;
    double steps;
    bool majorX; // |dx| >= |dy|: x is the axis stepped one pixel at a time
    Attr p;
    float dz, drhw, duw, dvw, dr, dg, db, da, dfog;
};

// Ends farther out than kFarCoord are first moved along the edge to the box
// kGuardCoord around the origin, which holds every target: without that, an
// edge of float ends (up to 3.4e38) has step counts no integer holds, and
// even where one does, billions of steps outside the target before the clip
// of SetupEdge bounds them. Nearer ends are left alone, so what every
// ordinary edge draws does not change; at such distances a float end is
// itself uncertain by far more than the pixel the move may shift it by.
constexpr double kFarCoord = 1073741824.0;  // 2^30
constexpr double kGuardCoord = 16777216.0;   // 2^24

inline bool Far(const Attr& v) { return std::fabs(v.x) > kFarCoord || std::fabs(v.y) > kFarCoord; }

// Whether a -> b meets the guard box, and where it leaves it going from a:
// the parameter t1 (1 when b is inside).
inline bool MeetsGuard(const Attr& a, const Attr& b, double& t1)
{
    double t0 = 0.0;
    t1 = 1.0;
    return ClipAxis(a.x, b.x - a.x, -kGuardCoord, kGuardCoord, t0, t1) &&
           ClipAxis(a.y, b.y - a.y, -kGuardCoord, kGuardCoord, t0, t1);
}

// The end `to` moved back along the edge from `from` to where the edge
// leaves the guard box; false when it misses the box. The parameter is
// measured from `from`, which the caller keeps near, so that its rounding
// is relative to the distance moved and not to the far end's magnitude.
inline bool PullIn(const Attr& from, Attr& to)
{
    double t1;
    if (!MeetsGuard(from, to, t1)) return false;
    if (t1 < 1.0) {
        to = Lerp(from, to, t1);
        to.x = std::clamp(to.x, -kGuardCoord, kGuardCoord);
        to.y = std::clamp(to.y, -kGuardCoord, kGuardCoord);
    }
    return true;
}

// Moves the ends of a -> b that lie outside the guard box onto it; false
// when the edge misses the box. With both ends far, the edge is halved
// (each half's midpoint rounded relative to its own size) until a midpoint
// comes near, keeping the half that meets the box: it lies wholly on one
// side of a midpoint outside the box. That takes at most about a hundred
// halvings from the largest float.
inline bool BringNear(Attr& a, Attr& b)
{
    for (int i = 0; i < 160 && Far(a) && Far(b); ++i) {
        const Attr m = Lerp(a, b, 0.5);
        if (!Far(m)) {
            Attr towardA = a, towardB = b;
            if (!PullIn(m, towardA) || !PullIn(m, towardB)) return false;
            a = towardA;
            b = towardB;
            return true;
        }
        double t1;
        if (MeetsGuard(a, m, t1)) b = m;
        else if (MeetsGuard(m, b, t1)) a = m;
        else return false;
    }
    if (Far(a) && Far(b)) return false;
    if (Far(a)) return PullIn(b, a) && PullIn(a, b);
    return PullIn(a, b) && PullIn(b, a);
}

inline bool SetupEdge(const PlatSurfaceRec* target, const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst,
               EdgeSetup& e)
{
    Attr a = ToAttr(va), b = ToAttr(vb);
    if ((Far(a) || Far(b)) && !BringNear(a, b)) return false;
    const double ax = std::floor(a.x + 0.5), ay = std::floor(a.y + 0.5);
    const double bx = std::floor(b.x + 0.5), by = std::floor(b.y + 0.5);
    const double dx = bx - ax, dy = by - ay;
    const double steps = std::max(std::fabs(dx), std::fabs(dy));
    if (steps == 0.0) return false;
    // Visible parameter range, with a pixel of margin for rounding.
    double t0 = 0.0, t1 = 1.0;
    if (!ClipAxis(ax, dx, -1.0, double(target->width), t0, t1)) return false;
    if (!ClipAxis(ay, dy, -1.0, double(target->height), t0, t1)) return false;
    int64_t k0 = int64_t(std::floor(t0 * steps));
    int64_t k1 = int64_t(std::ceil(t1 * steps));
    const int64_t n = int64_t(steps);
    if (k0 < (skipFirst ? 1 : 0)) k0 = skipFirst ? 1 : 0;
    if (k1 > n - 1) k1 = n - 1;
    if (k1 < k0) return false;

    const double inv = 1.0 / steps;
    e.ax = ax;
    e.ay = ay;
    e.sx = dx * inv;
    e.sy = dy * inv;
    e.dx = dx;
    e.dy = dy;
    e.k0 = k0;
    e.k1 = k1;
    e.steps = steps;
    e.majorX = std::fabs(dx) >= std::fabs(dy);
    const Attr start = Lerp(a, b, double(k0) * inv);
    const Attr stepEnd = Lerp(a, b, double(k0 + 1) * inv);
    e.p = start;
    e.dz = stepEnd.z - start.z;
    e.drhw = stepEnd.rhw - start.rhw;
    e.duw = stepEnd.uw - start.uw;
    e.dvw = stepEnd.vw - start.vw;
    e.dr = stepEnd.r - start.r;
    e.dg = stepEnd.g - start.g;
    e.db = stepEnd.b - start.b;
    e.da = stepEnd.a - start.a;
    e.dfog = stepEnd.fog - start.fog;
    return true;
}

// The per-pixel path: every state decided at every pixel. It serves any edge
// the specialised loops cannot reproduce exactly (coordinates beyond
// kFastCoordLimit) and is the reference the specialised loops are tested
// against.
class Liner {
public:
    explicit Liner(const PlatRasterState& s)
        : st_(s), target_(s.target), depth_(s.depth), tex_(s.texOp == PlatTexOp_Modulate ? s.texture : nullptr)
    {
        fogR_ = int((s.fogColour >> 16) & 255);
        fogG_ = int((s.fogColour >> 8) & 255);
        fogB_ = int(s.fogColour & 255);
    }

    // Pixels 0 .. n-1 of the edge a->b, where pixel n is b's; skipFirst
    // also leaves out a's pixel.
    void Edge(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst)
    {
        EdgeSetup e;
        if (SetupEdge(target_, va, vb, skipFirst, e)) Step(e);
    }

    void Step(const EdgeSetup& e)
    {
        Attr p = e.p;
        for (int64_t k = e.k0; k <= e.k1; ++k) {
            const int x = int(std::floor(e.ax + e.sx * double(k) + 0.5));
            const int y = int(std::floor(e.ay + e.sy * double(k) + 0.5));
            if (unsigned(x) < unsigned(target_->width) && unsigned(y) < unsigned(target_->height)) Plot(x, y, p);
            p.z += e.dz;
            p.rhw += e.drhw;
            p.uw += e.duw;
            p.vw += e.dvw;
            p.r += e.dr;
            p.g += e.dg;
            p.b += e.db;
            p.a += e.da;
            p.fog += e.dfog;
        }
    }

private:
    void Plot(int x, int y, const Attr& p)
    {
        uint16_t* zp = nullptr;
        uint16_t zq = 0;
        if (depth_) {
            zq = QuantiseDepth(p.z);
            zp = reinterpret_cast<uint16_t*>(depth_->pixels + size_t(y) * depth_->pitch) + x;
            if (st_.depthTest && zq > *zp) return;
        }
        Rgba c = ColourOf(p);
        if (tex_) {
            const float w = InverseRhw(p.rhw);
            const int tx = WrapCoord(p.uw * w, tex_->width, st_.clamp);
            const int ty = WrapCoord(p.vw * w, tex_->height, st_.clamp);
            const uint32_t raw = ReadRaw(tex_, tx, ty);
            if (st_.colourKeyEnable && raw == st_.colourKey) return;
            const Rgba t = Decode(tex_->kind, raw);
            c = {t.r * c.r / 255, t.g * c.g / 255, t.b * c.b / 255, t.a * c.a / 255};
        }
        if (st_.fogEnable) {
            const int f = Clamp255(int(p.fog));
            c.r = (c.r * f + fogR_ * (255 - f)) / 255;
            c.g = (c.g * f + fogG_ * (255 - f)) / 255;
            c.b = (c.b * f + fogB_ * (255 - f)) / 255;
        }
        uint8_t* row = target_->pixels + size_t(y) * target_->pitch;
        if (st_.blendEnable) {
            const Rgba d = Decode(target_->kind, ReadRaw(target_, x, y));
            const int sf[3] = {Factor(st_.srcBlend, c, d, 0), Factor(st_.srcBlend, c, d, 1), Factor(st_.srcBlend, c, d, 2)};
            const int df[3] = {Factor(st_.dstBlend, c, d, 0), Factor(st_.dstBlend, c, d, 1), Factor(st_.dstBlend, c, d, 2)};
            c.r = Clamp255((c.r * sf[0] + d.r * df[0]) / 255);
            c.g = Clamp255((c.g * sf[1] + d.g * df[1]) / 255);
            c.b = Clamp255((c.b * sf[2] + d.b * df[2]) / 255);
        }
        const uint32_t out = Encode(target_->kind, c.r, c.g, c.b);
        if (target_->bytesPerPixel == 2) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(out);
        else reinterpret_cast<uint32_t*>(row)[x] = out;
        if (zp && st_.depthWrite) *zp = zq;
    }

    const PlatRasterState& st_;
    const PlatSurfaceRec* target_;
    const PlatSurfaceRec* depth_;
    const PlatSurfaceRec* tex_;
    int fogR_, fogG_, fogB_;
};

// ---------------------------------------------------------------------------
// Specialised edge loops. The state of a fan is fixed, so every decision the
// per-pixel path takes at each pixel (target format, depth mode, colour
// source, fog, blend equation) is taken once per edge by picking one of the
// instantiations of FastSpan. Pixels are the same as Liner's bit for bit:
// the setup is shared, the attributes advance by the same float additions in
// the same order, and every quantity that reaches a pixel is computed by the
// same expression. What goes is work that cannot change a result: the
// per-pixel bounds test (the visible run is found once), the major axis in
// floating point, additions of attributes the state never reads, 1 / rhw
// along edges of constant rhw, and the modulo of power-of-two textures.

// Rounded end points within this of the origin (and edges no longer) step
// their major axis as an integer: the step s of that axis is then within an
// ulp of +-1, so floor(a + s k + 0.5) is exactly a +- k at every pixel.
constexpr double kFastCoordLimit = 16777216.0;

// floor for |v| < 2^31, where int() truncates towards zero.
inline int FloorToInt(double v)
{
    const int i = TruncToInt(v);
    return double(i) > v ? i - 1 : i;
}

// int(std::floor(v)) as the per-pixel path computes it, including the
// integer-indefinite result of conversions out of range (INT_MIN).
inline int FloorToIntF(float v)
{
    const int i = TruncToInt(v);
    return (float(i) > v && i != INT32_MIN) ? i - 1 : i;
}

// WrapCoord with the modulo replaced by a mask when the size is a power of
// two (mask = size - 1; -1 otherwise). Two's complement makes i & mask the
// non-negative remainder that WrapCoord reaches through % and + size.
inline int WrapFast(float t, int size, int clamp, int mask)
{
    int i = FloorToIntF(t * float(size));
    if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    if (mask >= 0) return i & mask;
    i %= size;
    return i < 0 ? i + size : i;
}

enum FastDepth { kDepthNone, kDepthTestWrite, kDepthOther, kDepthModes };
// kColourTexture565: textured, the texture known to be 565, so that its
// texels decode without asking the kind at every pixel.
enum FastColour { kColourFlat, kColourGouraud, kColourTextured, kColourTexture565, kColourModes };

constexpr bool Textured(int colour) { return colour == kColourTextured || colour == kColourTexture565; }
enum FastBlend { kBlendNone, kBlendAlpha, kBlendModulate, kBlendAdd, kBlendOther, kBlendModes };

// The state of a fan flattened for the loops. Each span copies it to a local
// so that pixel stores, which may alias ints, do not force reloads.
// One pixel from its quantised depth zq, its colour c before texturing and
// fog (vertex colour or flat), texel coordinates tx, ty and fog factor fa,
// each computed by the per-pixel path's own expression.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
__attribute__((always_inline)) inline void PlotCore(const FastState& f, uint8_t* pixel, uint16_t* zp, uint16_t zq, Rgba c,
                                                    int tx, int ty, int fa)
{
    if constexpr (Depth != kDepthNone)
        if ((Depth == kDepthTestWrite || f.depthTest) && zq > *zp) return;
    if constexpr (Textured(Colour)) {
        const uint8_t* trow = f.tex + size_t(ty) * f.texPitch;
        const uint32_t raw = f.texBpp == 2 ? reinterpret_cast<const uint16_t*>(trow)[tx]
                                           : reinterpret_cast<const uint32_t*>(trow)[tx];
        if (f.keyEnable && raw == f.key) return;
        const Rgba t = Decode(Colour == kColourTexture565 ? PlatPixel_565 : f.texKind, raw);
        c = {t.r * c.r / 255, t.g * c.g / 255, t.b * c.b / 255, t.a * c.a / 255};
    }
    if constexpr (Fog) {
        c.r = (c.r * fa + f.fogR * (255 - fa)) / 255;
        c.g = (c.g * fa + f.fogG * (255 - fa)) / 255;
        c.b = (c.b * fa + f.fogB * (255 - fa)) / 255;
    }
    constexpr PlatPixelKind kind = Bpp == 2 ? PlatPixel_565 : PlatPixel_XRGB8888;
    if constexpr (Blend != kBlendNone) {
        uint32_t raw;
        if constexpr (Bpp == 2) {
            uint16_t v;
            std::memcpy(&v, pixel, 2);
            raw = v;
        } else {
            std::memcpy(&raw, pixel, 4);
        }
        const Rgba d = Decode(kind, raw);
        if constexpr (Blend == kBlendAlpha) {
            const int ia = 255 - c.a;
            c.r = Clamp255((c.r * c.a + d.r * ia) / 255);
            c.g = Clamp255((c.g * c.a + d.g * ia) / 255);
            c.b = Clamp255((c.b * c.a + d.b * ia) / 255);
        } else if constexpr (Blend == kBlendModulate) {
            c.r = Clamp255(c.r * d.r / 255);
            c.g = Clamp255(c.g * d.g / 255);
            c.b = Clamp255(c.b * d.b / 255);
        } else if constexpr (Blend == kBlendAdd) {
            // (c 255 + d 255) / 255 is c + d exactly.
            c.r = Clamp255(c.r + d.r);
            c.g = Clamp255(c.g + d.g);
            c.b = Clamp255(c.b + d.b);
        } else {
            const int sf[3] = {Factor(f.srcBlend, c, d, 0), Factor(f.srcBlend, c, d, 1), Factor(f.srcBlend, c, d, 2)};
            const int df[3] = {Factor(f.dstBlend, c, d, 0), Factor(f.dstBlend, c, d, 1), Factor(f.dstBlend, c, d, 2)};
            c.r = Clamp255((c.r * sf[0] + d.r * df[0]) / 255);
            c.g = Clamp255((c.g * sf[1] + d.g * df[1]) / 255);
            c.b = Clamp255((c.b * sf[2] + d.b * df[2]) / 255);
        }
    }
    const uint32_t out = Encode(kind, c.r, c.g, c.b);
    if constexpr (Bpp == 2) {
        const uint16_t v = uint16_t(out);
        std::memcpy(pixel, &v, 2);
    } else {
        std::memcpy(pixel, &out, 4);
    }
    if constexpr (Depth != kDepthNone)
        if (Depth == kDepthTestWrite || f.depthWrite) *zp = zq;
    (void)zp;
    (void)zq;
    (void)tx;
    (void)ty;
    (void)fa;
}

template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
__attribute__((always_inline)) inline void PlotFast(const FastState& f, int x, int y, const Attr& p, const Rgba& flat, bool constW,
                                                    float w0)
{
    uint16_t zq = 0;
    if constexpr (Depth != kDepthNone) zq = QuantiseDepth(p.z);
    Rgba c = flat;
    if constexpr (Colour != kColourFlat) c = ColourOf(p);
    int tx = 0, ty = 0;
    if constexpr (Textured(Colour)) {
        const float w = constW ? w0 : InverseRhw(p.rhw);
        tx = WrapFast(p.uw * w, f.texW, f.clamp, f.maskW);
        ty = WrapFast(p.vw * w, f.texH, f.clamp, f.maskH);
    }
    int fa = 0;
    if constexpr (Fog) fa = Clamp255(int(p.fog));
    uint16_t* zp = nullptr;
    if constexpr (Depth != kDepthNone) zp = reinterpret_cast<uint16_t*>(f.depth + size_t(y) * f.depthPitch) + x;
    PlotCore<Bpp, Depth, Colour, Fog, Blend>(f, f.target + size_t(y) * f.pitch + size_t(x) * Bpp, zp, zq, c, tx, ty, fa);
}

// What every span loop starts from: its own copy of the state, so that
// pixel stores, which may alias ints, do not force reloads; the attributes
// at its first pixel; the colour of a flat span; and 1 / rhw for a span
// whose rhw does not move (its step is zero, so neither does 1 / rhw).
struct SpanStart {
    FastState f;
    Attr p;
    Rgba flat;
    bool constW;
    float w0;
};

// A flat colour of white leaves texels as they are, and one of alpha 255
// (with no texture, or a 565 one, whose alpha is 255) is opaque.
inline bool IsWhite(const Rgba& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// Whether white texels with nothing after them but an opaque alpha blend
// (or none) reach a 565 target as they were: a 565 value widened to 8 bits
// and narrowed again is itself.
template <int Bpp, bool Fog, int Blend>
inline bool TexelsGoOut(bool white, bool opaque)
{
    return Bpp == 2 && !Fog && white && (Blend == kBlendNone || (Blend == kBlendAlpha && opaque));
}

__attribute__((always_inline)) inline SpanStart StartSpan(const FastState& state, const SpanArgs& a)
{
    return {state, a.p, ColourOf(a.p), a.drhw == 0.f, InverseRhw(a.p.rhw)};
}

// The span with the minor coordinate of every pixel evaluated as the
// per-pixel path does, for runs whose steps MinorRuns cannot trust, and
// (Ahead false: nothing fetched ahead) for runs too short for the row
// stepping's setup to pay.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend, bool Ahead = true>
void FastSpanFloor(const FastState& state, const SpanArgs& a)
{
    auto [f, p, flat, constW, w0] = StartSpan(state, a);
    const bool majorX = a.majorX;
    const int m0 = a.m0, sgn = a.sgn;
    const double ma = a.a, ms = a.s;
    for (int k = a.k0; k <= a.k1; ++k) {
        const int mj = m0 + sgn * k;
        const int mn = FloorToInt(ma + ms * double(k) + 0.5);
        const int x = majorX ? mj : mn, y = majorX ? mn : mj;
        // Steep edges touch a new row, often a new page, at every pixel,
        // which the hardware prefetchers do not follow; fetch the pixel
        // kPrefetch steps ahead (still inside the run, so inside the target).
        if (Ahead && k + kPrefetch <= a.k1) {
            const int kp = k + kPrefetch;
            const int pj = m0 + sgn * kp;
            const int pn = FloorToInt(ma + ms * double(kp) + 0.5);
            const int px = majorX ? pj : pn, py = majorX ? pn : pj;
            __builtin_prefetch(f.target + size_t(py) * f.pitch + size_t(px) * Bpp, 1);
            if constexpr (Depth != kDepthNone) __builtin_prefetch(f.depth + size_t(py) * f.depthPitch + size_t(px) * 2, 1);
        }
        PlotFast<Bpp, Depth, Colour, Fog, Blend>(f, x, y, p, flat, constW, w0);
        // Only the attributes this state reads; the others cannot reach a pixel.
        if constexpr (Depth != kDepthNone) p.z += a.dz;
        if constexpr (Textured(Colour)) {
            p.rhw += a.drhw;
            p.uw += a.duw;
            p.vw += a.dvw;
        }
        if constexpr (Colour != kColourFlat) {
            p.r += a.dr;
            p.g += a.dg;
            p.b += a.db;
            p.a += a.da;
        }
        if constexpr (Fog) p.fog += a.dfog;
    }
}


#if defined(__SSE2__)
// WrapFast of four lanes, t the coordinates already scaled by the size: the
// truncating conversion gives the same integer-indefinite value out of range
// as the scalar one, so FloorToIntF's correction carries over lane by lane.
// Sizes that are not powers of two, when repeating, go through WrapFast
// itself a lane at a time, from the unscaled coordinates.
// The lanes come back in a register, for the texel offsets to follow
// without a trip through memory.
inline __m128i WrapFast4(__m128 t, int size, int clamp, int mask, __m128 unscaled)
{
    __m128i i = _mm_cvttps_epi32(t);
    const __m128i indefinite = _mm_set1_epi32(INT32_MIN);
    const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t));
    i = _mm_add_epi32(i, _mm_andnot_si128(_mm_cmpeq_epi32(i, indefinite), above));
    if (clamp) {
        const __m128i zero = _mm_setzero_si128(), last = _mm_set1_epi32(size - 1);
        i = _mm_andnot_si128(_mm_cmplt_epi32(i, zero), i);
        const __m128i over = _mm_cmpgt_epi32(i, last);
        return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
    }
    if (mask >= 0) return _mm_and_si128(i, _mm_set1_epi32(mask));
    alignas(16) float from[4];
    alignas(16) int out[4];
    _mm_store_ps(from, unscaled);
    for (int l = 0; l < 4; ++l) out[l] = WrapFast(from[l], size, 0, -1);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
}

inline void WrapFast4(__m128 t, int size, int clamp, int mask, int* out, const float* unscaled)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), WrapFast4(t, size, clamp, mask, _mm_loadu_ps(unscaled)));
}
#endif

// Pixels handled a group at a time by FastSpan.
constexpr int kGroup = 8;

#if defined(__SSE2__)
// The states whose colour work GroupSpan does eight lanes at a time: the
// vertex colour alone or times a 565 texture, fog or not, no blending or the
// alpha, modulate and additive equations.
template <int Colour, int Blend>
constexpr bool kGroupColour = Colour != kColourTextured && Blend != kBlendOther;

// x / 255 for x below 65536, as (x 0x8081) >> 23 in the high half.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7); }

// Channels of eight 565 values, widened to 8 bits as Decode does.
inline void Decode565x8(__m128i v, __m128i& r, __m128i& g, __m128i& b)
{
    const __m128i r5 = _mm_srli_epi16(v, 11), g6 = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
    const __m128i b5 = _mm_and_si128(v, _mm_set1_epi16(31));
    r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
}


// f(lane) for the lanes 0 .. kGroup - 1 in order, each lane a constant.
template <typename F, int... I>
__attribute__((always_inline)) inline void EachLaneOf(F&& f, std::integer_sequence<int, I...>)
{
    (f(std::integral_constant<int, I>{}), ...);
}

template <int L = kGroup, typename F>
__attribute__((always_inline)) inline void EachLane(F&& f)
{
    EachLaneOf(f, std::make_integer_sequence<int, L>{});
}

// Eight values of an attribute as the per-pixel path steps it, the same
// float additions in the same order, gathered in registers: lanes written
// to memory one by one and read back whole would wait for every store.
struct Floats8 {
    __m128 lo, hi;
};

__attribute__((always_inline)) inline Floats8 Steps8(float& x, float d)
{
    const float x0 = x, x1 = x0 + d, x2 = x1 + d, x3 = x2 + d, x4 = x3 + d, x5 = x4 + d, x6 = x5 + d, x7 = x6 + d;
    x = x7 + d;
    return {_mm_setr_ps(x0, x1, x2, x3), _mm_setr_ps(x4, x5, x6, x7)};
}

// The first L (4 or 8) of them; with four, the high half repeats the low.
template <int L>
__attribute__((always_inline)) inline Floats8 Steps(float& x, float d)
{
    if constexpr (L == kGroup) return Steps8(x, d);
    const float x0 = x, x1 = x0 + d, x2 = x1 + d, x3 = x2 + d;
    x = x3 + d;
    const __m128 lo = _mm_setr_ps(x0, x1, x2, x3);
    return {lo, lo};
}

// Clamp255(int(v)) of eight lanes, as 16-bit lanes: the truncating
// conversion, then the saturating pack and the clamp (the integer-indefinite
// value of an out-of-range lane goes to 0, as in Clamp255).
inline __m128i Clamped8(const Floats8& v)
{
    const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(v.lo), _mm_cvttps_epi32(v.hi));
    return _mm_min_epi16(_mm_max_epi16(words, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// QuantiseDepth of eight lanes: the clamp as its own (z is finite, and -0
// and 0 quantise alike), values 0..65535 biased by 32768 to pack with signed
// saturation.
template <int L = kGroup>
inline __m128i Quantised8(const Floats8& z)
{
    auto four = [](__m128 v) {
        const __m128 zc = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));
        const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.f)), _mm_set1_ps(0.5f)));
        return _mm_sub_epi32(q, _mm_set1_epi32(32768));
    };
    const __m128i lo = four(z.lo);
    return _mm_xor_si128(_mm_packs_epi32(lo, L == kGroup ? four(z.hi) : lo), _mm_set1_epi16(short(0x8000)));
}

template <int I>
inline __m128i Insert16(__m128i v, const void* p)
{
    uint16_t x;
    std::memcpy(&x, p, 2);
    return _mm_insert_epi16(v, int(x), I);
}

// The 16-bit values at at(0) .. at(7) as eight lanes, inserted as two
// independent chains of four (lanes 0-3 and 4-7, joined at the end) rather
// than one of eight, each insert waiting for the one before.
template <int L = kGroup, typename At>
__attribute__((always_inline)) inline __m128i Gather16x8(At&& at)
{
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    if constexpr (L < kGroup) {
        // Four lanes: the first half alone, in two chains of two.
        lo = Insert16<0>(lo, at(0));
        hi = Insert16<2>(hi, at(2));
        lo = Insert16<1>(lo, at(1));
        hi = Insert16<3>(hi, at(3));
        return _mm_or_si128(lo, hi);
    }
    lo = Insert16<0>(lo, at(0));
    hi = Insert16<4>(hi, at(4));
    lo = Insert16<1>(lo, at(1));
    hi = Insert16<5>(hi, at(5));
    lo = Insert16<2>(lo, at(2));
    hi = Insert16<6>(hi, at(6));
    lo = Insert16<3>(lo, at(3));
    hi = Insert16<7>(hi, at(7));
    return _mm_or_si128(lo, hi);
}

inline __m128i Load32x4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d)
{
    uint32_t x[4];
    std::memcpy(&x[0], a, 4);
    std::memcpy(&x[1], b, 4);
    std::memcpy(&x[2], c, 4);
    std::memcpy(&x[3], d, 4);
    const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(x[0])), _mm_cvtsi32_si128(int(x[1])));
    const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(x[2])), _mm_cvtsi32_si128(int(x[3])));
    return _mm_unpacklo_epi64(ab, cd);
}

// What follows the texels of a group (raw, 565, when textured) and its
// depth test (fail, with the quantised depths zq and those read, zold):
// the colour key, the texels times the colour, fog, the blend with the
// target (dest() the group's target pixels, when 565) and the stores.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend, int L, typename Pixel, typename DepthAt, typename DestAt>
__attribute__((always_inline)) inline void GroupFinish(const FastState& f, const SpanArgs& a, Attr& p, bool texelsOut, bool white,
                                                       bool opaque, __m128i texels, __m128i fail, __m128i zq, __m128i zold,
                                                       __m128i r, __m128i g, __m128i b, __m128i al, Pixel&& pp, DepthAt&& zp,
                                                       DestAt&& dest, int n)
{
    const bool depthTest = Depth == kDepthTestWrite || f.depthTest;
    const bool depthWrite = Depth == kDepthTestWrite || f.depthWrite;
    const __m128i k255 = _mm_set1_epi16(255);
    __m128i dold = _mm_setzero_si128();
    if constexpr (Textured(Colour)) {
        const __m128i raw = texels;
        if (f.keyEnable && f.key <= 0xFFFFu) fail = _mm_or_si128(fail, _mm_cmpeq_epi16(raw, _mm_set1_epi16(short(f.key))));
        if (!texelsOut) {
            __m128i tr, tg, tb;
            Decode565x8(raw, tr, tg, tb);
            if (white) {
                // 255 t / 255 is t.
                r = tr;
                g = tg;
                b = tb;
            } else {
                r = Div255(_mm_mullo_epi16(tr, r));
                g = Div255(_mm_mullo_epi16(tg, g));
                b = Div255(_mm_mullo_epi16(tb, b));
            }
        }
        // A 565 texel's alpha is 255: 255 a / 255 is a.
    }
    if constexpr (Fog) {
        const __m128i fa = Clamped8(Steps<L>(p.fog, a.dfog)), ifa = _mm_sub_epi16(k255, fa);
        r = Div255(_mm_add_epi16(_mm_mullo_epi16(r, fa), _mm_mullo_epi16(_mm_set1_epi16(short(f.fogR)), ifa)));
        g = Div255(_mm_add_epi16(_mm_mullo_epi16(g, fa), _mm_mullo_epi16(_mm_set1_epi16(short(f.fogG)), ifa)));
        b = Div255(_mm_add_epi16(_mm_mullo_epi16(b, fa), _mm_mullo_epi16(_mm_set1_epi16(short(f.fogB)), ifa)));
    }
    if constexpr (Blend != kBlendNone) {
        __m128i dr = _mm_setzero_si128(), dg = dr, db = dr;
        // An opaque colour's alpha blend is the colour itself, (c 255 + d 0)
        // / 255 = c: the target is read only for the lanes that keep it.
        const bool keep = Blend == kBlendAlpha && opaque;
        if constexpr (Bpp == 2) {
            dold = dest();
            if (!keep) Decode565x8(dold, dr, dg, db);
        } else if (!keep) {
            const __m128i lo = Load32x4(pp(0), pp(1), pp(2), pp(3));
            __m128i hi = lo;
            if constexpr (L == kGroup) hi = Load32x4(pp(4), pp(5), pp(6), pp(7));
            const __m128i m = _mm_set1_epi32(255);
            dr = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), m), _mm_and_si128(_mm_srli_epi32(hi, 16), m));
            dg = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), m), _mm_and_si128(_mm_srli_epi32(hi, 8), m));
            db = _mm_packs_epi32(_mm_and_si128(lo, m), _mm_and_si128(hi, m));
        }
        if constexpr (Blend == kBlendAlpha) {
            if (!keep) {
                const __m128i ia = _mm_sub_epi16(k255, al);
                r = Div255(_mm_add_epi16(_mm_mullo_epi16(r, al), _mm_mullo_epi16(dr, ia)));
                g = Div255(_mm_add_epi16(_mm_mullo_epi16(g, al), _mm_mullo_epi16(dg, ia)));
                b = Div255(_mm_add_epi16(_mm_mullo_epi16(b, al), _mm_mullo_epi16(db, ia)));
            }
        } else if constexpr (Blend == kBlendModulate) {
            r = Div255(_mm_mullo_epi16(r, dr));
            g = Div255(_mm_mullo_epi16(g, dg));
            b = Div255(_mm_mullo_epi16(b, db));
        } else {
            r = _mm_min_epi16(_mm_add_epi16(r, dr), k255);
            g = _mm_min_epi16(_mm_add_epi16(g, dg), k255);
            b = _mm_min_epi16(_mm_add_epi16(b, db), k255);
        }
    }
    (void)al;
    (void)zold;
    (void)dold;
    // Lanes past the span count as failed.
    const unsigned failed = unsigned(_mm_movemask_epi8(_mm_packs_epi16(fail, fail)) & 0xFF) | (0xFFu << n);
    // The stores, lane by lane with the lane known to the compiler, so
    // that each value comes straight from its register.
    const bool writeDepth = Depth != kDepthNone && depthWrite;
    if constexpr (Bpp == 2) {
        __m128i out = texels;
        if (!texelsOut)
            out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                               _mm_srli_epi16(b, 3));
        // A blended group has read every target pixel, and one that tests
        // depth every depth value: a failed lane can store what it read,
        // which leaves it as it was, so the stores need no branch on the
        // depth test or the key, whose outcome no predictor can follow.
        // Nor on the run's end: the lanes past it point at its last pixel,
        // lane n - 1's, so stored last lane first, lane n - 1 comes after
        // them and leaves that pixel as it would be alone.
        if constexpr (Blend != kBlendNone) {
            if (Depth == kDepthNone || depthTest || !writeDepth) {
                out = _mm_or_si128(_mm_and_si128(fail, dold), _mm_andnot_si128(fail, out));
                if constexpr (Depth != kDepthNone) zq = _mm_or_si128(_mm_and_si128(fail, zold), _mm_andnot_si128(fail, zq));
                (void)n;
                // Each lane is read back from memory rather than extracted:
                // the extracts all run on the one port that the shuffles of
                // the colour work keep busy, the loads on ports of their own.
                // The empty asm keeps the compiler from turning the loads
                // back into extracts.
                alignas(16) uint16_t ov[8], zv[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(ov), out);
                _mm_store_si128(reinterpret_cast<__m128i*>(zv), zq);
                asm("" : "+m"(ov), "+m"(zv));
                EachLane<L>([&](auto lane) {
                    constexpr int i = L - 1 - decltype(lane)::value;
                    std::memcpy(pp(i), &ov[i], 2);
                    if (writeDepth) std::memcpy(zp(i), &zv[i], 2);
                });
                return;
            }
        }
        EachLane<L>([&](auto lane) {
            constexpr int i = decltype(lane)::value;
            if (failed & (1u << i)) return;
            const uint16_t v = uint16_t(_mm_extract_epi16(out, i));
            std::memcpy(pp(i), &v, 2);
            if (writeDepth) {
                const uint16_t z = uint16_t(_mm_extract_epi16(zq, i));
                std::memcpy(zp(i), &z, 2);
            }
        });
    } else {
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
        const __m128i lo = _mm_unpacklo_epi16(gb, r), hi = _mm_unpackhi_epi16(gb, r);
        EachLane<L>([&](auto lane) {
            constexpr int i = decltype(lane)::value;
            if (failed & (1u << i)) return;
            const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(i < 4 ? lo : hi, (i & 3) * 0x55)));
            std::memcpy(pp(i), &v, 4);
            if (writeDepth) {
                const uint16_t z = uint16_t(_mm_extract_epi16(zq, i));
                std::memcpy(zp(i), &z, 2);
            }
        });
    }
}

// The pixels of one group of n (1..kGroup) under the states kGroupColour
// takes, pp(i) and zp(i) the target and depth pointers of lane i (lanes
// past n repeat the last pixel's): the attributes stepped from p, every
// value the group reads, the arithmetic of PlotCore on eight 16-bit lanes
// (each product and sum below 65536, so every division is Div255's and
// exact), and the pixels that pass the depth test and colour key stored. A
// span never meets a pixel twice, so reading the group before writing it
// reads what PlotCore would.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend, bool FlatColour, int L, typename Pixel, typename DepthAt>
__attribute__((always_inline)) inline void GroupPixels(const FastState& f, const SpanArgs& a, Attr& p, const Rgba& flat,
                                                       bool constW, float w0, bool white, bool opaque, Pixel&& pp,
                                                       DepthAt&& zp, int n)
{
    const bool depthTest = Depth == kDepthTestWrite || f.depthTest;
    const __m128i sign = _mm_set1_epi16(short(0x8000));

    // Textured states step depth, rhw, u w and v w as one vector, a lane
    // each: the same additions in the same order as Steps8's, eight vector
    // additions instead of thirty-two scalar ones and their gathering.
    Floats8 z = {}, rhw = {}, uw = {}, vw = {};
    const bool texelsOut = Textured(Colour) && TexelsGoOut<Bpp, Fog, Blend>(white, opaque);
    __m128i texels = _mm_setzero_si128();
    if constexpr (Textured(Colour)) {
        __m128 v0 = _mm_setr_ps(p.z, p.rhw, p.uw, p.vw);
        const __m128 d = _mm_setr_ps(a.dz, a.drhw, a.duw, a.dvw);
        __m128 v1 = _mm_add_ps(v0, d), v2 = _mm_add_ps(v1, d), v3 = _mm_add_ps(v2, d);
        // The next group's start, stored whole, as that group loads it.
        float* const next = &p.z;
        if constexpr (L == kGroup) {
            __m128 v4 = _mm_add_ps(v3, d), v5 = _mm_add_ps(v4, d), v6 = _mm_add_ps(v5, d), v7 = _mm_add_ps(v6, d);
            _mm_storeu_ps(next, _mm_add_ps(v7, d));
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            _MM_TRANSPOSE4_PS(v4, v5, v6, v7);
            z = {v0, v4};
            rhw = {v1, v5};
            uw = {v2, v6};
            vw = {v3, v7};
        } else {
            _mm_storeu_ps(next, _mm_add_ps(v3, d));
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            z = {v0, v0};
            rhw = {v1, v1};
            uw = {v2, v2};
            vw = {v3, v3};
        }
    } else if constexpr (Depth != kDepthNone) {
        z = Steps<L>(p.z, a.dz);
    }
    __m128i fail = _mm_setzero_si128(), zq = _mm_setzero_si128(), zold = _mm_setzero_si128();
    if constexpr (Depth != kDepthNone) {
        zq = Quantised8<L>(z);
        if (depthTest) {
            zold = Gather16x8<L>(zp);
            fail = _mm_cmpgt_epi16(_mm_xor_si128(zq, sign), _mm_xor_si128(zold, sign));
            // A group hidden whole draws nothing (in a frame of crossing
            // edges, about half of them): only the attributes still step,
            // by the same additions as below, for the next group.
            if (((_mm_movemask_epi8(_mm_packs_epi16(fail, fail)) | (0xFF << n)) & 0xFF) == 0xFF) {
                if constexpr (Colour != kColourFlat && !FlatColour) {
                    Steps<L>(p.r, a.dr);
                    Steps<L>(p.g, a.dg);
                    Steps<L>(p.b, a.db);
                    if constexpr (Blend == kBlendAlpha) Steps<L>(p.a, a.da);
                }
                if constexpr (Fog) Steps<L>(p.fog, a.dfog);
                return;
            }
        }
    }
    // Only the alpha blend reads alpha (a 565 texel's is 255, and 255 a
    // / 255 is a). Channels whose steps are 0 keep their values (the sum
    // with 0 is the value itself, or +0 for -0, which converts alike).
    __m128i r, g, b, al = _mm_setzero_si128();
    if constexpr (Colour == kColourFlat || FlatColour) {
        r = _mm_set1_epi16(short(flat.r));
        g = _mm_set1_epi16(short(flat.g));
        b = _mm_set1_epi16(short(flat.b));
        if constexpr (Blend == kBlendAlpha) al = _mm_set1_epi16(short(flat.a));
    } else {
        r = Clamped8(Steps<L>(p.r, a.dr));
        g = Clamped8(Steps<L>(p.g, a.dg));
        b = Clamped8(Steps<L>(p.b, a.db));
        if constexpr (Blend == kBlendAlpha) al = Clamped8(Steps<L>(p.a, a.da));
    }
    if constexpr (Textured(Colour)) {
        __m128i tx[2] = {}, ty[2] = {};
        auto coords = [&](__m128 r4, __m128 uw4, __m128 vw4, int half) {
            const __m128 w = constW ? _mm_set1_ps(w0)
                                    : _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.f), r4), _mm_cmpneq_ps(r4, _mm_setzero_ps()));
            const __m128 u = _mm_mul_ps(uw4, w), v = _mm_mul_ps(vw4, w);
            tx[half] = WrapFast4(_mm_mul_ps(u, _mm_set1_ps(float(f.texW))), f.texW, f.clamp, f.maskW, u);
            ty[half] = WrapFast4(_mm_mul_ps(v, _mm_set1_ps(float(f.texH))), f.texH, f.clamp, f.maskH, v);
        };
        coords(rhw.lo, uw.lo, vw.lo, 0);
        if constexpr (L == kGroup) coords(rhw.hi, uw.hi, vw.hi, 1);
        const uint8_t* tex = f.tex;
        const size_t texPitch = f.texPitch;
        // Texel offsets ty pitch + tx 2 (below 2^31, as every surface is) by
        // one multiply-add of 16-bit pairs where the pitch fits one (tx and
        // ty lie in the texture, below 2^14).
        alignas(16) int32_t toff[kGroup];
        if (texPitch <= 32767) {
            const __m128i scale = _mm_set1_epi32(int(2u | uint32_t(texPitch) << 16));
            _mm_store_si128(reinterpret_cast<__m128i*>(toff), _mm_madd_epi16(_mm_or_si128(tx[0], _mm_slli_epi32(ty[0], 16)), scale));
            if constexpr (L == kGroup)
                _mm_store_si128(reinterpret_cast<__m128i*>(toff + 4), _mm_madd_epi16(_mm_or_si128(tx[1], _mm_slli_epi32(ty[1], 16)), scale));
        } else {
            alignas(16) int xs[kGroup], ys[kGroup];
            for (int h = 0; h < L / 4; ++h) {
                _mm_store_si128(reinterpret_cast<__m128i*>(xs + 4 * h), tx[h]);
                _mm_store_si128(reinterpret_cast<__m128i*>(ys + 4 * h), ty[h]);
            }
            for (int i = 0; i < L; ++i) toff[i] = int32_t(size_t(ys[i]) * texPitch + size_t(xs[i]) * 2);
        }
        auto texel = [&](int i) { return tex + toff[i]; };
        texels = Gather16x8<L>(texel);
    }
    GroupFinish<Bpp, Depth, Colour, Fog, Blend, L>(f, a, p, texelsOut, white, opaque, texels, fail, zq, zold, r, g, b, al, pp, zp,
                                                    [&] { return Gather16x8<L>(pp); }, n);
}


// A span of any length under the states whose colour work is done eight
// pixels at a time (kGroupColour), each lane's minor coordinate by the
// per-pixel path's own expression: a + s k + 0.5 two lanes at a time
// in double (the same operations in the same order, so the same roundings),
// truncated, which inside the target is the floor. The pixel and depth
// offsets follow in double from those integers, exactly (every product is
// below 2^31). No setup beyond a few constants and the direction is data, so
// a short run costs little more than its groups, and a long one less than
// stepping rows in integers, whose setup divides and whose row steps within
// a group are found one at a time.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend, bool FlatColour>
void GroupSpanLanes(const FastState& state, const SpanArgs& a)
{
    // Named references rather than a structured binding: the group lambda
    // below captures them, which not every compiler allows of a binding.
    SpanStart start = StartSpan(state, a);
    FastState& f = start.f;
    Attr& p = start.p;
    Rgba& flat = start.flat;
    bool& constW = start.constW;
    float& w0 = start.w0;
    const double pitch = double(f.pitch), depthPitch = double(f.depthPitch);
    // off = minor * minorStride + major * majorStride, major = m0 + sgn k.
    const double minorStride = a.majorX ? pitch : double(Bpp), majorStride = a.majorX ? double(Bpp) : pitch;
    const double minorStrideZ = a.majorX ? depthPitch : 2.0, majorStrideZ = a.majorX ? 2.0 : depthPitch;
    const __m128d ma = _mm_set1_pd(a.a), ms = _mm_set1_pd(a.s), half = _mm_set1_pd(0.5);
    const __m128d minorV = _mm_set1_pd(minorStride), minorZV = _mm_set1_pd(minorStrideZ);
    const __m128d majorV = _mm_set1_pd(double(a.sgn) * majorStride), majorZV = _mm_set1_pd(double(a.sgn) * majorStrideZ);
    const __m128d baseV = _mm_set1_pd(double(a.m0) * majorStride), baseZV = _mm_set1_pd(double(a.m0) * majorStrideZ);
    // Depth16 beside a 565 target of the same pitch has the same offsets.
    const bool sameZ = Depth != kDepthNone && Bpp == 2 && f.depthPitch == f.pitch;
    constexpr bool kFlat = Colour == kColourFlat || FlatColour;
    const bool white = kFlat && IsWhite(flat);
    const bool opaque = kFlat && flat.a == 255;
    const int end = a.k1 + 1;
    // Steep edges touch a new row, often a new page, at every pixel, which
    // the hardware prefetchers do not follow: in a run long enough, the
    // pixel kPrefetch rows on, its column near enough, is fetched ahead.
    // Near-horizontal runs are left to the prefetchers.
    const bool fetch = !a.majorX && end - a.k0 > kGroup + kPrefetch;
    ptrdiff_t ahead = 0, aheadZ = 0;
    if (fetch) {
        ahead = SteepAhead(a, ptrdiff_t(f.pitch), Bpp);
        aheadZ = SteepAhead(a, ptrdiff_t(f.depthPitch), 2);
    }
    // Lanes past the run's end take its last pixel, so that every read
    // stays inside the surfaces.
    const __m128d last = _mm_set1_pd(double(a.k1)), two = _mm_set1_pd(2.0);
    __m128d kv = _mm_setr_pd(double(a.k0), double(a.k0 + 1));
    // A group of L lanes (eight, or four for a run's last few pixels, which
    // would leave half of an eight-lane group idle) from pixel k, n of them
    // in the run.
    auto group = [&]<int L>(int k, int n) {
        constexpr int kPairs = L / 2;
        __m128d ks[kPairs], minor[kPairs];
        auto lanes = [&](int pair) {
            ks[pair] = _mm_min_pd(kv, last);
            kv = _mm_add_pd(kv, two);
            minor[pair] = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(ma, _mm_mul_pd(ms, ks[pair])), half)));
        };
        lanes(0);
        lanes(1);
        if constexpr (L == kGroup) {
            lanes(2);
            lanes(3);
        }
        auto offsets = [&](__m128d minorS, __m128d majorS, __m128d baseS, int32_t* out) {
            auto at = [&](int pair) {
                return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(minor[pair], minorS), _mm_add_pd(baseS, _mm_mul_pd(ks[pair], majorS))));
            };
            _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(at(0), at(1)));
            if constexpr (L == kGroup) _mm_store_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpacklo_epi64(at(2), at(3)));
        };
        alignas(16) int32_t off[L], offZ[L];
        offsets(minorV, majorV, baseV, off);
        const int32_t* zoff = off;
        if constexpr (Depth != kDepthNone) {
            if (!sameZ) {
                offsets(minorZV, majorZV, baseZV, offZ);
                zoff = offZ;
            }
        }
        uint8_t* const target = f.target;
        uint8_t* const depth = f.depth;
        auto pp = [&](int i) { return target + off[i]; };
        auto zp = [&](int i) { return depth + zoff[i]; };
        if (L == kGroup && fetch && k + kGroup + kPrefetch <= end)
            for (int i = 0; i < L; ++i) {
                __builtin_prefetch(pp(i) + ahead, 1);
                if constexpr (Depth != kDepthNone) __builtin_prefetch(zp(i) + aheadZ, 1);
            }
        GroupPixels<Bpp, Depth, Colour, Fog, Blend, FlatColour, L>(f, a, p, flat, constW, w0, white, opaque, pp, zp, n);
    };
    int k = a.k0;
    for (; end - k > kGroup / 2; k += kGroup) group.template operator()<kGroup>(k, end - k < kGroup ? end - k : kGroup);
    if (k < end) group.template operator()<kGroup / 2>(k, end - k);
}

template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
void GroupSpan(const FastState& f, const SpanArgs& a)
{
    // A textured span of one vertex colour (a lightmap's white, say) takes
    // it as the flat colour; untextured ones have their own colour mode.
    if constexpr (Textured(Colour))
        if (a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f) return GroupSpanLanes<Bpp, Depth, Colour, Fog, Blend, true>(f, a);
    GroupSpanLanes<Bpp, Depth, Colour, Fog, Blend, false>(f, a);
}
#endif


// A span whose minor coordinate steps in integers (TrustedRows), its
// attributes made a group of kGroup pixels at a time by the same float
// additions as the per-pixel path's, and 1 / rhw, the texel coordinates and
// the depth quantisation of the group computed four lanes at a time: each
// lane is the per-pixel path's expression, and IEEE division,
// multiplication and conversion round alike in a lane and in a scalar, so
// the pixels are the same bit for bit.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
void FastSpanStepped(const FastState& state, const SpanArgs& a, TrustedRows rows)
{
    auto [f, p, flat, constW, w0] = StartSpan(state, a);
    const bool majorX = a.majorX;
    const int64_t end = int64_t(a.k1) + 1;
    // Pixel and depth pointers step along the major axis at every pixel and
    // along the minor one where the rows say.
    const ptrdiff_t pitch = ptrdiff_t(f.pitch), depthPitch = ptrdiff_t(f.depthPitch);
    const ptrdiff_t majorStep = majorX ? a.sgn * Bpp : a.sgn * pitch, minorStep = majorX ? pitch : Bpp;
    const ptrdiff_t majorStepZ = majorX ? a.sgn * 2 : a.sgn * depthPitch, minorStepZ = majorX ? depthPitch : 2;
    const int x0 = majorX ? a.m0 + a.sgn * a.k0 : rows.Minor(), y0 = majorX ? rows.Minor() : a.m0 + a.sgn * a.k0;
    uint8_t* pixel = f.target + ptrdiff_t(y0) * pitch + ptrdiff_t(x0) * Bpp;
    uint16_t* zpix = nullptr;
    if constexpr (Depth != kDepthNone) zpix = reinterpret_cast<uint16_t*>(f.depth + ptrdiff_t(y0) * depthPitch) + x0;
    // Steep edges touch a new row, often a new page, at every pixel, which
    // the hardware prefetchers do not follow: the pixel kPrefetch rows on,
    // its column near enough, is fetched ahead. Near-horizontal runs are
    // left to the prefetchers.
    const ptrdiff_t ahead = majorX ? 0 : SteepAhead(a, pitch, Bpp);
    const ptrdiff_t aheadZ = majorX ? 0 : SteepAhead(a, depthPitch, 2);
    alignas(16) float z[kGroup] = {}, rhw[kGroup] = {}, uw[kGroup] = {}, vw[kGroup] = {};
    alignas(16) float cf[4][kGroup] = {}, fogf[kGroup] = {};
    alignas(16) int tx[kGroup] = {}, ty[kGroup] = {};
    alignas(16) uint16_t zq[kGroup] = {};
    alignas(16) uint8_t cb[4][kGroup] = {}, fogb[kGroup] = {};
    int64_t k = a.k0;
    while (k < end) {
        const int n = int(end - k < kGroup ? end - k : kGroup);
        for (int i = 0; i < n; ++i) {
            if constexpr (Depth != kDepthNone) {
                z[i] = p.z;
                p.z += a.dz;
            }
            if constexpr (Textured(Colour)) {
                rhw[i] = p.rhw;
                uw[i] = p.uw;
                vw[i] = p.vw;
                p.rhw += a.drhw;
                p.uw += a.duw;
                p.vw += a.dvw;
            }
            if constexpr (Colour != kColourFlat) {
                cf[0][i] = p.r;
                cf[1][i] = p.g;
                cf[2][i] = p.b;
                cf[3][i] = p.a;
                p.r += a.dr;
                p.g += a.dg;
                p.b += a.db;
                p.a += a.da;
            }
            if constexpr (Fog) {
                fogf[i] = p.fog;
                p.fog += a.dfog;
            }
        }
#if defined(__SSE2__)
        // Clamp255(int(v)) of eight lanes: the truncating conversion, then
        // the two saturating packs, which clamp to 0..255 as Clamp255 does
        // (the integer-indefinite value of an out-of-range lane included).
        auto bytes8 = [](const float* v, uint8_t* out) {
            const __m128i lo = _mm_cvttps_epi32(_mm_load_ps(v)), hi = _mm_cvttps_epi32(_mm_load_ps(v + 4));
            const __m128i words = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
        };
        if constexpr (Colour != kColourFlat)
            for (int c = 0; c < 4; ++c) bytes8(cf[c], cb[c]);
        if constexpr (Fog) bytes8(fogf, fogb);
        for (int g = 0; g < n; g += 4) {
            if constexpr (Textured(Colour)) {
                __m128 w;
                if (constW) {
                    w = _mm_set1_ps(w0);
                } else {
                    const __m128 r = _mm_load_ps(rhw + g);
                    w = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.f), r), _mm_cmpneq_ps(r, _mm_setzero_ps()));
                }
                alignas(16) float su[4], sv[4];
                const __m128 u = _mm_mul_ps(_mm_load_ps(uw + g), w), v = _mm_mul_ps(_mm_load_ps(vw + g), w);
                _mm_store_ps(su, u);
                _mm_store_ps(sv, v);
                WrapFast4(_mm_mul_ps(u, _mm_set1_ps(float(f.texW))), f.texW, f.clamp, f.maskW, tx + g, su);
                WrapFast4(_mm_mul_ps(v, _mm_set1_ps(float(f.texH))), f.texH, f.clamp, f.maskH, ty + g, sv);
            }
            if constexpr (Depth != kDepthNone) {
                // The clamp as QuantiseDepth's: z is finite, and -0 and 0
                // quantise alike.
                __m128 zc = _mm_min_ps(_mm_max_ps(_mm_load_ps(z + g), _mm_setzero_ps()), _mm_set1_ps(1.f));
                const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.f)), _mm_set1_ps(0.5f)));
                // Values 0..65535: biased by 32768 to pack with signed saturation.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q, bias), _mm_sub_epi32(q, bias)), _mm_set1_epi16(short(0x8000)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(zq + g), packed);
            }
        }
#else
        for (int i = 0; i < n; ++i) {
            if constexpr (Textured(Colour)) {
                const float w = constW ? w0 : InverseRhw(rhw[i]);
                tx[i] = WrapFast(uw[i] * w, f.texW, f.clamp, f.maskW);
                ty[i] = WrapFast(vw[i] * w, f.texH, f.clamp, f.maskH);
            }
            if constexpr (Depth != kDepthNone) zq[i] = QuantiseDepth(z[i]);
            if constexpr (Colour != kColourFlat)
                for (int c = 0; c < 4; ++c) cb[c][i] = uint8_t(Clamp255(int(cf[c][i])));
            if constexpr (Fog) fogb[i] = uint8_t(Clamp255(int(fogf[i])));
        }
#endif
        for (int i = 0; i < n; ++i) {
            if (!majorX && k + kPrefetch < end) {
                __builtin_prefetch(pixel + ahead, 1);
                if constexpr (Depth != kDepthNone) __builtin_prefetch(reinterpret_cast<uint8_t*>(zpix) + aheadZ, 1);
            }
            const Rgba c = Colour == kColourFlat ? flat : Rgba{cb[0][i], cb[1][i], cb[2][i], cb[3][i]};
            PlotCore<Bpp, Depth, Colour, Fog, Blend>(f, pixel, zpix, zq[i], c, tx[i], ty[i], fogb[i]);
            ++k;
            pixel += majorStep;
            if constexpr (Depth != kDepthNone) zpix = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(zpix) + majorStepZ);
            if (k == rows.Next() && k < end) {
                const int moved = rows.Advance();
                pixel += moved * minorStep;
                if constexpr (Depth != kDepthNone)
                    zpix = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(zpix) + moved * minorStepZ);
            }
        }
    }
}

template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
void FastSpan(const FastState& state, const SpanArgs& a)
{
#if defined(__SSE2__)
    if constexpr (kGroupColour<Colour, Blend>) return GroupSpan<Bpp, Depth, Colour, Fog, Blend>(state, a);
#endif
    const MinorRuns runs(a, a.k0, int64_t(a.k1) + 1);
    // A minor coordinate that never moves needs no checking either.
    if (runs.Trusted() || a.minorDelta == 0) FastSpanStepped<Bpp, Depth, Colour, Fog, Blend>(state, a, runs.Rows());
    else FastSpanFloor<Bpp, Depth, Colour, Fog, Blend>(state, a);
}

constexpr int kSpanCount = 2 * kDepthModes * kColourModes * 2 * kBlendModes;

inline int SpanIndex(int bpp, int depth, int colour, bool fog, int blend)
{
    return (((((bpp == 2 ? 0 : 1) * kDepthModes + depth) * kColourModes + colour) * 2 + (fog ? 1 : 0)) * kBlendModes) +
           blend;
}

// The state a span table index stands for (the inverse of the index above).
struct SpanKind {
    int bpp, depth, colour;
    bool fog;
    int blend;
};
constexpr SpanKind SpanKindOf(int i)
{
    return SpanKind {i / (kBlendModes * 2 * kColourModes * kDepthModes) == 0 ? 2 : 4,
                     (i / (kBlendModes * 2 * kColourModes)) % kDepthModes, (i / (kBlendModes * 2)) % kColourModes,
                     (i / kBlendModes) % 2 != 0, i % kBlendModes};
}

template <int I>
void SpanAt(const FastState& f, const SpanArgs& a)
{
    constexpr SpanKind k = SpanKindOf(I);
    FastSpan<k.bpp, k.depth, k.colour, k.fog, k.blend>(f, a);
}

// Runs too short for the row stepping's setup to pay: eight lanes at a time
// where the colour work allows, else pixel by pixel.
template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
void ShortSpan(const FastState& f, const SpanArgs& a)
{
#if defined(__SSE2__)
    if constexpr (kGroupColour<Colour, Blend>) return GroupSpan<Bpp, Depth, Colour, Fog, Blend>(f, a);
#endif
    FastSpanFloor<Bpp, Depth, Colour, Fog, Blend, false>(f, a);
}

template <int I>
void ShortSpanAt(const FastState& f, const SpanArgs& a)
{
    constexpr SpanKind k = SpanKindOf(I);
    ShortSpan<k.bpp, k.depth, k.colour, k.fog, k.blend>(f, a);
}

} // namespace

namespace zvraster {

// The span tables, by SpanIndex: every span, and the same spans for runs
// short enough to go pixel by pixel. Each slice unit fills its part.
constexpr int kSpanSlices = 6;
constexpr int kSpanSliceSize = kSpanCount / kSpanSlices;
static_assert(kSpanSliceSize * kSpanSlices == kSpanCount, "the slices cover the table");

template <int Base, size_t... I>
void FillSpanSlice(SpanFn* spans, SpanFn* shortSpans, std::index_sequence<I...>)
{
    ((spans[Base + int(I)] = &SpanAt<Base + int(I)>), ...);
    ((shortSpans[Base + int(I)] = &ShortSpanAt<Base + int(I)>), ...);
}

template <int Slice>
void FillSpanSlice(SpanFn* spans, SpanFn* shortSpans)
{
    FillSpanSlice<Slice * kSpanSliceSize>(spans, shortSpans, std::make_index_sequence<kSpanSliceSize>());
}

void FillSpans0(SpanFn* spans, SpanFn* shortSpans);
void FillSpans1(SpanFn* spans, SpanFn* shortSpans);
void FillSpans2(SpanFn* spans, SpanFn* shortSpans);
void FillSpans3(SpanFn* spans, SpanFn* shortSpans);
void FillSpans4(SpanFn* spans, SpanFn* shortSpans);
void FillSpans5(SpanFn* spans, SpanFn* shortSpans);

} // namespace zvraster
