// Wireframe fans under solid-renderer states. Each edge is clipped in double
// precision first, so stepping never leaves the target by more than a pixel
// and no coordinate can overflow. Edges are then drawn by a loop specialised
// for the fan's states (FastLiner) or, for coordinates too large for its
// integer stepping, by the per-pixel path (Liner) that it reproduces exactly.
#include "Platform/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Platform/DisplayInternal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline uint32_t ReadRaw(const PlatSurfaceRec* s, int x, int y)
{
    const uint8_t* row = s->pixels + size_t(y) * s->pitch;
    return s->bytesPerPixel == 2 ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
}

inline int WrapCoord(float t, int size, int clamp)
{
    int i = int(std::floor(t * float(size)));
    if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    i %= size;
    return i < 0 ? i + size : i;
}

// Attributes carried along an edge, interpolated linearly in screen space;
// u and v travel divided by w so texturing is perspective-correct.
struct Attr {
    double x, y;
    float z, rhw, uw, vw;
    float r, g, b, a, fog;
};

Attr ToAttr(const PlatRasterVertex& v)
{
    return {v.x, v.y, v.z, v.rhw, v.u * v.rhw, v.v * v.rhw,
            float((v.diffuse >> 16) & 255), float((v.diffuse >> 8) & 255), float(v.diffuse & 255),
            float(v.diffuse >> 24), float(v.specular >> 24)};
}

Attr Lerp(const Attr& a, const Attr& b, double t)
{
    const float f = float(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
            a.z + (b.z - a.z) * f, a.rhw + (b.rhw - a.rhw) * f, a.uw + (b.uw - a.uw) * f, a.vw + (b.vw - a.vw) * f,
            a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f,
            a.fog + (b.fog - a.fog) * f};
}

// Liang-Barsky against [lo, hi] on one axis; narrows [t0, t1].
bool ClipAxis(double p0, double d, double lo, double hi, double& t0, double& t1)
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
    int64_t k0, k1;
    double steps;
    bool majorX; // |dx| >= |dy|: x is the axis stepped one pixel at a time
    Attr p;
    float dz, drhw, duw, dvw, dr, dg, db, da, dfog;
};

bool SetupEdge(const PlatSurfaceRec* target, const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst,
               EdgeSetup& e)
{
    const Attr a = ToAttr(va), b = ToAttr(vb);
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
            const float zc = p.z < 0.f ? 0.f : (p.z > 1.f ? 1.f : p.z);
            zq = uint16_t(zc * 65535.f + 0.5f);
            zp = reinterpret_cast<uint16_t*>(depth_->pixels + size_t(y) * depth_->pitch) + x;
            if (st_.depthTest && zq > *zp) return;
        }
        Rgba c = {Clamp255(int(p.r)), Clamp255(int(p.g)), Clamp255(int(p.b)), Clamp255(int(p.a))};
        if (tex_) {
            const float w = p.rhw != 0.f ? 1.f / p.rhw : 0.f;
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
    const int i = int(v);
    return double(i) > v ? i - 1 : i;
}

// int(std::floor(v)) as the per-pixel path computes it, including the
// integer-indefinite result of conversions out of range (INT_MIN).
inline int FloorToIntF(float v)
{
    const int i = int(v);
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
enum FastColour { kColourFlat, kColourGouraud, kColourTextured, kColourModes };
enum FastBlend { kBlendNone, kBlendAlpha, kBlendModulate, kBlendAdd, kBlendOther, kBlendModes };

// The state of a fan flattened for the loops. Each span copies it to a local
// so that pixel stores, which may alias ints, do not force reloads.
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

template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
inline void PlotFast(const FastState& f, int x, int y, const Attr& p, const Rgba& flat, bool constW, float w0)
{
    uint16_t* zp = nullptr;
    uint16_t zq = 0;
    if constexpr (Depth != kDepthNone) {
        const float zc = p.z < 0.f ? 0.f : (p.z > 1.f ? 1.f : p.z);
        zq = uint16_t(zc * 65535.f + 0.5f);
        zp = reinterpret_cast<uint16_t*>(f.depth + size_t(y) * f.depthPitch) + x;
        if ((Depth == kDepthTestWrite || f.depthTest) && zq > *zp) return;
    }
    Rgba c = flat;
    if constexpr (Colour != kColourFlat) c = {Clamp255(int(p.r)), Clamp255(int(p.g)), Clamp255(int(p.b)), Clamp255(int(p.a))};
    if constexpr (Colour == kColourTextured) {
        const float w = constW ? w0 : (p.rhw != 0.f ? 1.f / p.rhw : 0.f);
        const int tx = WrapFast(p.uw * w, f.texW, f.clamp, f.maskW);
        const int ty = WrapFast(p.vw * w, f.texH, f.clamp, f.maskH);
        const uint8_t* trow = f.tex + size_t(ty) * f.texPitch;
        const uint32_t raw = f.texBpp == 2 ? reinterpret_cast<const uint16_t*>(trow)[tx]
                                           : reinterpret_cast<const uint32_t*>(trow)[tx];
        if (f.keyEnable && raw == f.key) return;
        const Rgba t = Decode(f.texKind, raw);
        c = {t.r * c.r / 255, t.g * c.g / 255, t.b * c.b / 255, t.a * c.a / 255};
    }
    if constexpr (Fog) {
        const int fa = Clamp255(int(p.fog));
        c.r = (c.r * fa + f.fogR * (255 - fa)) / 255;
        c.g = (c.g * fa + f.fogG * (255 - fa)) / 255;
        c.b = (c.b * fa + f.fogB * (255 - fa)) / 255;
    }
    constexpr PlatPixelKind kind = Bpp == 2 ? PlatPixel_565 : PlatPixel_XRGB8888;
    uint8_t* row = f.target + size_t(y) * f.pitch;
    if constexpr (Blend != kBlendNone) {
        const uint32_t raw = Bpp == 2 ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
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
    if constexpr (Bpp == 2) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(out);
    else reinterpret_cast<uint32_t*>(row)[x] = out;
    if constexpr (Depth != kDepthNone)
        if (Depth == kDepthTestWrite || f.depthWrite) *zp = zq;
}

constexpr int kPrefetch = 16;

template <int Bpp, int Depth, int Colour, bool Fog, int Blend>
void FastSpan(const FastState& state, const SpanArgs& a)
{
    const FastState f = state;
    Attr p = a.p;
    const Rgba flat = {Clamp255(int(p.r)), Clamp255(int(p.g)), Clamp255(int(p.b)), Clamp255(int(p.a))};
    // rhw does not move when its step is zero, so neither does 1 / rhw.
    const bool constW = a.drhw == 0.f;
    const float w0 = p.rhw != 0.f ? 1.f / p.rhw : 0.f;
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
        if (k + kPrefetch <= a.k1) {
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
        if constexpr (Colour == kColourTextured) {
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

    // The next n colours.
    void Next(uint32_t* out, int n)
    {
        int i = 0;
        while (i < n) {
            int64_t run = n - i;
            for (const ChannelSteps& c : ch_)
                run = c.left < run ? c.left : run;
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
                for (ChannelSteps& c : ch_) {
                    c.X += 4 * groups * c.r;
                    c.left -= 4 * groups;
                    c.taken += 4 * groups;
                }
                i += 4 * groups;
                continue;
            }
#endif
            out[i++] = One();
        }
    }

private:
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

// Near-horizontal: the pixels of one row lie side by side, so four pixels
// whose last one is still on the current row (the minor coordinate only
// moves one way) are drawn as one group; the pixels around a step of the
// row are drawn one by one.
template <int Bpp, bool Alpha, bool Flat>
void BatchRunsX(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    int mn = MinorAt(a, double(k));
    uint8_t* row = f.target + size_t(mn) * f.pitch;
    const ptrdiff_t pitch = ptrdiff_t(f.pitch);
    int x = a.m0 + a.sgn * int(k);
    const int sgn = a.sgn;
    const bool left = sgn < 0;
    uint32_t batch[kBatch];
    while (k < end) {
        const int n = int(end - k < kBatch ? end - k : kBatch);
        if constexpr (!Flat) colours.Next(batch, n);
        int i = 0;
#if defined(__SSE2__)
        const __m128i flat4 = _mm_set1_epi32(int(flat));
#endif
        while (i < n) {
#if defined(__SSE2__)
            if (n - i >= 4 && MinorAt(a, double(k + 3)) == mn) {
                __m128i c;
                if constexpr (Flat) c = flat4;
                else c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch + i));
                uint8_t* q = row + ptrdiff_t(left ? x - 3 : x) * Bpp;
                if (Group4<Bpp, Alpha>(q, c, left)) {
                    x += 4 * sgn;
                    k += 4;
                    i += 4;
                    continue;
                }
                for (int j = 0; j < 4; ++j, x += sgn)
                    PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x) * Bpp, Flat ? flat : batch[i + j]);
                k += 4;
                i += 4;
                continue;
            }
#endif
            const int now = MinorAt(a, double(k));
            row += ptrdiff_t(now - mn) * pitch;
            mn = now;
            PlotBatch<Bpp, Alpha>(row + ptrdiff_t(x) * Bpp, Flat ? flat : batch[i]);
            x += sgn;
            ++k;
            ++i;
        }
    }
}

// Steep: a new row at every pixel, its column evaluated at each. The rows
// are touched in an order the hardware prefetchers do not follow, so each
// pixel fetches the row kPrefetch steps ahead (an address hint only: nothing
// is read through it).
template <int Bpp, bool Alpha, bool Flat>
void BatchRunsY(const FastState& f, const SpanArgs& a, ColourSteps& colours, uint32_t flat)
{
    const int64_t end = int64_t(a.k1) + 1;
    int64_t k = a.k0;
    const ptrdiff_t rowStep = a.sgn * ptrdiff_t(f.pitch);
    uint8_t* row = f.target + ptrdiff_t(a.m0 + a.sgn * int(k)) * ptrdiff_t(f.pitch);
    const uintptr_t ahead = uintptr_t(kPrefetch * rowStep);
    double kd = double(k);
    uint32_t batch[kBatch];
    while (k < end) {
        const int n = int(end - k < kBatch ? end - k : kBatch);
        if constexpr (!Flat) colours.Next(batch, n);
        for (int i = 0; i < n; ++i) {
            uint8_t* q = row + ptrdiff_t(MinorAt(a, kd)) * Bpp;
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(q) + ahead), 1);
            PlotBatch<Bpp, Alpha>(q, Flat ? flat : batch[i]);
            row += rowStep;
            kd += 1.0;
        }
        k += n;
    }
}

template <int Bpp, bool Alpha, bool Flat>
void BatchSpan(const FastState& f, const SpanArgs& a)
{
    ColourSteps colours(a.p, a.dr, a.dg, a.db, a.da);
    uint32_t flat = 0;
    if constexpr (Flat) colours.Next(&flat, 1);
    if (a.majorX) BatchRunsX<Bpp, Alpha, Flat>(f, a, colours, flat);
    else BatchRunsY<Bpp, Alpha, Flat>(f, a, colours, flat);
}

template <int Bpp, bool Alpha>
void BatchSpanAny(const FastState& f, const SpanArgs& a)
{
    if (a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f)
        BatchSpan<Bpp, Alpha, true>(f, a);
    else
        BatchSpan<Bpp, Alpha, false>(f, a);
}

using SpanFn = void (*)(const FastState&, const SpanArgs&);

constexpr int kSpanCount = 2 * kDepthModes * kColourModes * 2 * kBlendModes;

inline int SpanIndex(int bpp, int depth, int colour, bool fog, int blend)
{
    return (((((bpp == 2 ? 0 : 1) * kDepthModes + depth) * kColourModes + colour) * 2 + (fog ? 1 : 0)) * kBlendModes) +
           blend;
}

template <int I>
void SpanAt(const FastState& f, const SpanArgs& a)
{
    constexpr int blend = I % kBlendModes;
    constexpr bool fog = (I / kBlendModes) % 2 != 0;
    constexpr int colour = (I / (kBlendModes * 2)) % kColourModes;
    constexpr int depth = (I / (kBlendModes * 2 * kColourModes)) % kDepthModes;
    constexpr int bpp = I / (kBlendModes * 2 * kColourModes * kDepthModes) == 0 ? 2 : 4;
    FastSpan<bpp, depth, colour, fog, blend>(f, a);
}

template <size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeSpans(std::index_sequence<I...>)
{
    return {&SpanAt<int(I)>...};
}

constexpr std::array<SpanFn, kSpanCount> kSpans = MakeSpans(std::make_index_sequence<kSpanCount>());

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
        base_ = SpanIndex(t->bytesPerPixel, depth, kColourFlat, s.fogEnable != 0, blend);
        if (depth == kDepthNone && !tex && !s.fogEnable && (blend == kBlendNone || blend == kBlendAlpha)) {
            const bool two = t->bytesPerPixel == 2;
            batch_ = blend == kBlendAlpha ? (two ? BatchSpanAny<2, true> : BatchSpanAny<4, true>)
                                          : (two ? BatchSpanAny<2, false> : BatchSpanAny<4, false>);
        }
    }

    void Edge(const PlatRasterVertex& va, const PlatRasterVertex& vb, bool skipFirst)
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
        int colour = kColourTextured;
        if (!textured_) colour = a.dr == 0.f && a.dg == 0.f && a.db == 0.f && a.da == 0.f ? kColourFlat : kColourGouraud;
        kSpans[size_t(base_ + colour * 2 * kBlendModes)](f_, a);
    }

private:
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
    bool textured_ = false;
    int base_ = 0;
    SpanFn batch_ = nullptr;
};

bool Finite(const PlatRasterVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v);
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
    for (int i = 0; i < count; ++i)
        if (!Finite(verts[i])) return PLAT_DISPLAY_OK;
    Drawer liner(*state);
    if (count == 2) {
        liner.Edge(verts[0], verts[1], false);
        return PLAT_DISPLAY_OK;
    }
    for (int i = 0; i < count; ++i) liner.Edge(verts[i], verts[(i + 1) % count], false);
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

int Plat_RasterClearDepth(PlatSurface depth, uint16_t value)
{
    if (!depth || depth->kind != PlatPixel_Depth16) return PLAT_DISPLAY_INVALID;
    return Plat_SurfaceFill(depth, value);
}
