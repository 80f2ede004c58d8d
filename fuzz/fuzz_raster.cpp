// The rasteriser's fans under any state and any vertices (NaN, infinite,
// huge, on and off the target): the specialised loops must draw exactly the
// pixels of the per-pixel path, with the eight-lane loops or the four-lane
// ones, and neither may touch memory outside its surfaces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Display.h"
#include "Platform/Platform.h"
#include "Platform/Raster.h"

namespace {

// Deals the input out as typed values. Past the end each read gives zero bytes instead of failing,
// so a short input still describes a whole state and a whole last fan.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The first byte read ends up highest: 01 02 03 04 gives 0x01020304.
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
        return w;
    }
    // Takes the four bytes as the float's bit pattern, which is how NaN, infinities and huge
    // values reach the vertices.
    float Raw()
    {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // A value in [lo, hi] from 16 bits.
    float Span(float lo, float hi)
    {
        const int high = Byte(); // the two reads in order: the operands of | are not
        const int v = high << 8 | Byte();
        return lo + (hi - lo) * float(v) / 65535.f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

PlatDisplay Display()
{
    // Set up once, on the first call, and kept for later inputs; the backend is chosen before
    // Plat_Init. A null display is kept as well, and then every input returns at once.
    static PlatDisplay d = [] {
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        return Plat_DisplayOpen(0, nullptr);
    }();
    return d;
}

// Owns one platform surface; copying is deleted so that the handle is destroyed once. Creation may
// leave s null, so it has to be checked before Get, Set or Fill.
struct Surface {
    PlatSurface s = nullptr;
    Surface(int w, int h, PlatPixelKind kind, uint32_t flags) { s = Plat_SurfaceCreate(Display(), w, h, kind, flags, nullptr); }
    ~Surface()
    {
        if (s) Plat_SurfaceDestroy(s);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Copies pitch times height bytes, so anything a row holds beyond its visible pixels is
    // compared too.
    std::vector<uint8_t> Get() const
    {
        PlatSurfaceDesc d;
        Plat_SurfaceGetDesc(s, &d);
        void* p = nullptr;
        int pitch = 0;
        Plat_SurfaceLock(s, &p, &pitch);
        std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(pitch) * size_t(d.height));
        Plat_SurfaceUnlock(s);
        return out;
    }
    // Copies as many bytes as it is given without comparing them with the surface's size, so they
    // must come from a surface of the same size and kind.
    void Set(const std::vector<uint8_t>& bytes) const
    {
        void* p = nullptr;
        int pitch = 0;
        Plat_SurfaceLock(s, &p, &pitch);
        std::memcpy(p, bytes.data(), bytes.size());
        Plat_SurfaceUnlock(s);
    }
    // Every byte from a small generator seeded by the input.
    void Fill(uint32_t seed) const
    {
        std::vector<uint8_t> bytes = Get();
        for (uint8_t& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            b = uint8_t(seed >> 24);
        }
        Set(bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Display()) return 0;
    Bytes in(data, size);
    const uint8_t flags = in.Byte(), more = in.Byte();
    // Mostly small targets; some wide or tall enough for runs of over a
    // thousand pixels, and still small enough to draw fast.
    const bool broad = (more & 0x60) == 0x40, tall = (more & 0x60) == 0x60;
    // A broad target is at most 1 + 255 * 5 = 1276 wide and 24 high, a tall one at most 24 wide
    // and 1021 high, and the others stay within 80 by 60.
    const int w = broad ? 1 + in.Byte() * 5 : 1 + in.Byte() % (tall ? 24 : 80);
    const int h = tall ? 1 + in.Byte() * 4 : 1 + in.Byte() % (broad ? 24 : 60);
    const PlatPixelKind kind = flags & 1 ? PlatPixel_XRGB8888 : PlatPixel_565;
    const bool depth = flags & 2, textured = flags & 16;
    static const PlatPixelKind kTextureKinds[] = {PlatPixel_565, PlatPixel_555, PlatPixel_1555, PlatPixel_4444,
                                                  PlatPixel_XRGB8888};
    const PlatPixelKind texKind = kTextureKinds[(more >> 2) % 5];
    const int tw = 1 + in.Byte() % 64, th = 1 + in.Byte() % 64;
    PlatRasterState s = {};
    s.texOp = textured ? PlatTexOp_Modulate : PlatTexOp_Diffuse;
    s.clamp = (flags >> 5) & 1;
    s.blendEnable = (flags >> 6) & 1;
    s.srcBlend = in.Byte() % 5;
    s.dstBlend = in.Byte() % 5;
    s.depthTest = (flags >> 2) & 1;
    s.depthWrite = (flags >> 3) & 1;
    s.fogEnable = (flags >> 7) & 1;
    s.fogColour = in.Word() & 0xFFFFFF;
    s.colourKeyEnable = more & 1;
    // The top bit of more lets the key use all 32 bits; otherwise it stays within 16.
    s.colourKey = in.Word() & (more & 0x80 ? 0xFFFFFFFFu : 0xFFFFu);
    Plat_RasterSetWideLoops((more >> 1) & 1);

    // Two matching pairs of colour and depth: one for the specialised loops, one for the per-pixel
    // path.
    Surface fast(w, h, kind, PLAT_SURFACE_TARGET), ref(w, h, kind, PLAT_SURFACE_TARGET);
    Surface fastZ(w, h, PlatPixel_Depth16, PLAT_SURFACE_TARGET), refZ(w, h, PlatPixel_Depth16, PLAT_SURFACE_TARGET);
    Surface texture(tw, th, texKind, 0);
    if (!fast.s || !ref.s || !fastZ.s || !refZ.s || !texture.s) return 0;
    const uint32_t seed = in.Word();
    fast.Fill(seed);
    // Both pairs must start from identical bytes, or the final comparison would report differences
    // that no drawing made.
    ref.Set(fast.Get());
    fastZ.Fill(seed ^ 0x9E3779B9u);
    refZ.Set(fastZ.Get());
    texture.Fill(seed + 1);
    s.texture = textured ? texture.s : nullptr;

    std::vector<PlatRasterVertex> verts;
    while (in.More()) {
        const uint8_t c = in.Byte();
        // With the top bit set a fan has 1 to 64 vertices, otherwise 1 to 9, so counts too small
        // for a triangle occur as well. For example, 0x85 gives 6.
        const int count = c & 0x80 ? 1 + (c & 0x3F) : 1 + c % 9;
        verts.clear();
        for (int i = 0; i < count; ++i) {
            // Each of the low seven bits picks, for one field, between unrestricted bits and a
            // tamer value, so a single wild field can appear among ordinary ones.
            const uint8_t mode = in.Byte();
            PlatRasterVertex v;
            v.x = mode & 1 ? in.Raw() : in.Span(-6.f, float(w) + 6.f);
            v.y = mode & 2 ? in.Raw() : in.Span(-6.f, float(h) + 6.f);
            v.z = mode & 4 ? in.Raw() : in.Span(-0.1f, 1.1f);
            v.rhw = mode & 8 ? in.Raw() : in.Span(0.f, 2.f);
            // The tamer colour is an opaque grey: a byte of 0x80 gives 0xFF808080.
            v.diffuse = mode & 16 ? in.Word() : 0xFF000000u | in.Byte() * 0x010101u;
            v.specular = in.Word();
            v.u = mode & 32 ? in.Raw() : in.Span(-3.f, 3.f);
            v.v = mode & 64 ? in.Raw() : in.Span(-3.f, 3.f);
            verts.push_back(v);
        }
        // Only the target and depth surfaces change between the two draws; the vertices and the
        // rest of the state are shared.
        s.target = fast.s;
        s.depth = depth ? fastZ.s : nullptr;
        const int a = Plat_RasterDrawFan(&s, verts.data(), count);
        s.target = ref.s;
        s.depth = depth ? refZ.s : nullptr;
        const int b = Plat_RasterDrawFanPerPixel(&s, verts.data(), count);
        // The two paths must agree on their return value as well as on the pixels.
        if (a != b) __builtin_trap();
    }
    // Compared once after the last fan, so later fans blend and depth-test against what earlier
    // ones left.
    if (fast.Get() != ref.Get() || fastZ.Get() != refZ.Get()) __builtin_trap();
    // The loop choice is not part of s, so it is set back to wide explicitly.
    Plat_RasterSetWideLoops(1);
    return 0;
}
