// Wireframe fans under solid-renderer states. Each edge is clipped in double
// precision first, so stepping never leaves the target by more than a pixel
// and no coordinate can overflow; the remaining bounds test per pixel is a
// pair of compares.
#include "Platform/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/DisplayInternal.h"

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

bool Finite(const PlatRasterVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v);
}

} // namespace

int Plat_RasterDrawFan(const PlatRasterState* state, const PlatRasterVertex* verts, int count)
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
    Liner liner(*state);
    if (count == 2) {
        liner.Edge(verts[0], verts[1], false);
        return PLAT_DISPLAY_OK;
    }
    for (int i = 0; i < count; ++i) liner.Edge(verts[i], verts[(i + 1) % count], false);
    // Inner diagonals: both end pixels already belong to the outline.
    for (int i = 2; i < count - 1; ++i) liner.Edge(verts[0], verts[i], true);
    return PLAT_DISPLAY_OK;
}

int Plat_RasterClearDepth(PlatSurface depth, uint16_t value)
{
    if (!depth || depth->kind != PlatPixel_Depth16) return PLAT_DISPLAY_INVALID;
    return Plat_SurfaceFill(depth, value);
}
