// The specialised edge loops of Plat_RasterDrawFan against the per-pixel
// path: random fans under random states, on both target formats, must leave
// identical colour and depth pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "Platform/Display.h"
#include "Platform/Platform.h"
#include "Platform/Raster.h"

namespace {

class RasterFastPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
        display_ = Plat_DisplayOpen(0, nullptr);
        ASSERT_NE(display_, nullptr);
    }

    void TearDown() override
    {
        for (PlatSurface s : surfaces_) Plat_SurfaceDestroy(s);
        if (display_) Plat_DisplayClose(display_);
        Plat_Shutdown();
    }

    // Render targets, as the driver makes its back and depth buffers.
    PlatSurface Make(int w, int h, PlatPixelKind kind, uint32_t flags = PLAT_SURFACE_TARGET)
    {
        PlatSurface s = Plat_SurfaceCreate(display_, w, h, kind, flags, nullptr);
        if (s) surfaces_.push_back(s);
        return s;
    }

    static std::vector<uint8_t> Bytes(PlatSurface s)
    {
        PlatSurfaceDesc d;
        Plat_SurfaceGetDesc(s, &d);
        void* p = nullptr;
        int pitch = 0;
        Plat_SurfaceLock(s, &p, &pitch);
        std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(pitch) * d.height);
        Plat_SurfaceUnlock(s);
        return out;
    }

    static void Randomise(PlatSurface s, std::mt19937& rng)
    {
        PlatSurfaceDesc d;
        Plat_SurfaceGetDesc(s, &d);
        void* p = nullptr;
        int pitch = 0;
        Plat_SurfaceLock(s, &p, &pitch);
        uint8_t* b = static_cast<uint8_t*>(p);
        for (size_t i = 0; i < size_t(pitch) * d.height; ++i) b[i] = uint8_t(rng());
        Plat_SurfaceUnlock(s);
    }

    static void CopyInto(PlatSurface s, const std::vector<uint8_t>& bytes)
    {
        void* p = nullptr;
        int pitch = 0;
        Plat_SurfaceLock(s, &p, &pitch);
        std::memcpy(p, bytes.data(), bytes.size());
        Plat_SurfaceUnlock(s);
    }

    // fast and ref alike, with random pixels.
    static void SameStart(PlatSurface fast, PlatSurface ref, std::mt19937& rng)
    {
        Randomise(fast, rng);
        CopyInto(ref, Bytes(fast));
    }

    // The states the batch loops take: no depth, texture or fog; alpha
    // blending on or off.
    static PlatRasterState BatchState(int blend)
    {
        PlatRasterState s = {};
        s.blendEnable = blend;
        s.srcBlend = PlatBlend_SrcAlpha;
        s.dstBlend = PlatBlend_InvSrcAlpha;
        return s;
    }

    // A pass's states as the world's and meshes' passes set them.
    struct PassState {
        int texture, blend, src, dst, depthTest, depthWrite, fog, clamp;
    };
    // The world's two passes: the texture alpha blended, then the lightmap
    // multiplying the target, both depth tested and written.
    static constexpr PassState kTexturePass = {1, 1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, 1, 1, 0, 0};
    static constexpr PassState kLightmapPass = {1, 1, PlatBlend_DestColour, PlatBlend_Zero, 1, 1, 0, 1};
    static PlatRasterState StateOf(const PassState& st, PlatSurface texture, uint32_t fogColour)
    {
        PlatRasterState s = {};
        s.texOp = st.texture ? PlatTexOp_Modulate : PlatTexOp_Diffuse;
        s.texture = texture;
        s.clamp = st.clamp;
        s.blendEnable = st.blend;
        s.srcBlend = st.src;
        s.dstBlend = st.dst;
        s.depthTest = st.depthTest;
        s.depthWrite = st.depthWrite;
        s.fogEnable = st.fog;
        s.fogColour = fogColour;
        return s;
    }

    // A fan of count ends through the specialised loops into fast (and
    // fastZ) and through the per-pixel path into ref (and refZ).
    static void DrawFanBoth(PlatRasterState s, PlatSurface fast, PlatSurface ref, PlatSurface fastZ, PlatSurface refZ,
                            const PlatRasterVertex* v, int count)
    {
        s.target = fast;
        s.depth = fastZ;
        ASSERT_EQ(Plat_RasterDrawFan(&s, v, count), PLAT_DISPLAY_OK);
        s.target = ref;
        s.depth = refZ;
        ASSERT_EQ(Plat_RasterDrawFanPerPixel(&s, v, count), PLAT_DISPLAY_OK);
    }

    // One edge a->b, as DrawFanBoth draws it.
    static void DrawBoth(const PlatRasterState& s, PlatSurface fast, PlatSurface ref, const PlatRasterVertex& a,
                         const PlatRasterVertex& b, PlatSurface fastZ = nullptr, PlatSurface refZ = nullptr)
    {
        const PlatRasterVertex v[2] = {a, b};
        DrawFanBoth(s, fast, ref, fastZ, refZ, v, 2);
    }

    static PlatRasterVertex At(float x, float y, uint32_t colour) { return {x, y, 0.5f, 1.f, colour, 0xFF000000u, 0, 0}; }

    PlatDisplay display_ = nullptr;
    std::vector<PlatSurface> surfaces_;
};

// Both widths of loop: eight pixels a step where the CPU has AVX2 (the
// default), four otherwise; the default comes back at the end of a test.
struct WideLoopsRestored {
    ~WideLoopsRestored() { Plat_RasterSetWideLoops(1); }
};

TEST_F(RasterFastPathTest, RandomStatesMatchThePerPixelPath)
{
    constexpr int kW = 61, kH = 47; // odd sizes: no power-of-two shortcuts in the target
    std::mt19937 rng(1234);
    const PlatPixelKind texKinds[] = {PlatPixel_565, PlatPixel_555, PlatPixel_1555, PlatPixel_4444, PlatPixel_XRGB8888};
    const int texSides[][2] = {{8, 8}, {16, 4}, {5, 7}, {1, 1}};
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    auto coord = [&](int size) {
        const unsigned pick = rng() % 16;
        if (pick == 0) return (unit(rng) - 0.5f) * 1e9f; // beyond the integer stepping
        if (pick == 1) return -0.6f + float(rng() % 3) * 0.1f; // along the border, just outside
        if (pick == 2) return float(size) - 0.4f;
        return (unit(rng) * 1.6f - 0.3f) * float(size);
    };
    for (int targetKind = 0; targetKind < 2; ++targetKind) {
        const PlatPixelKind kind = targetKind ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        ASSERT_TRUE(fast && ref && fastZ && refZ);
        for (int round = 0; round < 1500; ++round) {
            const PlatPixelKind tk = texKinds[rng() % 5];
            const int* side = texSides[rng() % 4];
            PlatSurface tex = Make(side[0], side[1], tk);
            ASSERT_NE(tex, nullptr);
            Randomise(tex, rng);
            Randomise(fast, rng);
            Randomise(fastZ, rng);
            CopyInto(ref, Bytes(fast));
            CopyInto(refZ, Bytes(fastZ));

            PlatRasterState s = {};
            s.texOp = int(rng() % 2);
            s.texture = tex;
            s.clamp = int(rng() % 2);
            s.blendEnable = int(rng() % 3 != 0);
            const int pairs[][2] = {{PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha},
                                    {PlatBlend_DestColour, PlatBlend_Zero},
                                    {PlatBlend_One, PlatBlend_One},
                                    {int(rng() % 5), int(rng() % 5)}};
            const int* pair = pairs[rng() % 4];
            s.srcBlend = pair[0];
            s.dstBlend = pair[1];
            const bool withDepth = rng() % 4 != 0;
            s.depthTest = int(rng() % 3 != 0);
            s.depthWrite = int(rng() % 3 != 0);
            s.fogEnable = int(rng() % 2);
            s.fogColour = rng() & 0xFFFFFFu;
            s.colourKeyEnable = int(rng() % 2);
            const int count = 2 + int(rng() % 5);
            std::vector<PlatRasterVertex> v(static_cast<size_t>(count));
            const bool flat = rng() % 2 == 0, constRhw = rng() % 2 == 0;
            const uint32_t flatColour = rng();
            for (PlatRasterVertex& p : v) {
                p.x = coord(kW);
                p.y = coord(kH);
                p.z = unit(rng) * 1.2f - 0.1f;
                p.rhw = constRhw ? 0.5f : (rng() % 8 == 0 ? 0.f : 0.05f + unit(rng));
                p.diffuse = flat ? flatColour : uint32_t(rng());
                p.specular = rng() % 2 ? 0xFF000000u : uint32_t(rng());
                p.u = (unit(rng) - 0.3f) * 4.f;
                p.v = (unit(rng) - 0.3f) * 4.f;
            }
            if (s.colourKeyEnable) {
                // A key that occurs: the first texel.
                const std::vector<uint8_t> texels = Bytes(tex);
                s.colourKey = tk == PlatPixel_XRGB8888 ? uint32_t(texels[0] | texels[1] << 8 | texels[2] << 16 | texels[3] << 24)
                                                       : uint32_t(texels[0] | texels[1] << 8);
            }

            s.target = fast;
            s.depth = withDepth ? fastZ : nullptr;
            ASSERT_EQ(Plat_RasterDrawFan(&s, v.data(), count), PLAT_DISPLAY_OK);
            s.target = ref;
            s.depth = withDepth ? refZ : nullptr;
            ASSERT_EQ(Plat_RasterDrawFanPerPixel(&s, v.data(), count), PLAT_DISPLAY_OK);
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "colour, round " << round << " target kind " << kind;
            ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, round " << round << " target kind " << kind;

            surfaces_.pop_back();
            Plat_SurfaceDestroy(tex);
        }
    }
}

// Long edges under the states the batch loops take (no depth, texture or
// fog; blending off or alpha), against the per-pixel path: lengths around
// the loops' steps (none, one, odd, groups of four and eight, and beyond),
// every direction, ends clipped far outside, colours that run through
// several binades, reach 0 and 255, stay flat, or step by exactly half the
// float spacing of their values (the rounding ties), and alpha at 0, 255 and
// between.
TEST_F(RasterFastPathTest, BatchLoopsMatchThePerPixelPathOnLongEdges)
{
    constexpr int kW = 701, kH = 509;
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const float lengths[] = {0, 0.4f, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 129, 600};
    struct Colours {
        uint32_t c0, c1;
    };
    const Colours colours[] = {
        {0xFFFF8040u, 0xFF4080FFu}, // Gouraud, opaque
        {0xA0FF8040u, 0x604080FFu}, // Gouraud, translucent
        {0x80FFFFFFu, 0x80000000u}, // through every binade down to 0
        {0x00102030u, 0xFF302010u}, // alpha from 0 to 255
        {0x7F7F7F7Fu, 0x7F7F7F7Fu}, // flat
        {0xFF0101FFu, 0xFF0000FEu}, // small steps near 0 and 255
    };
    WideLoopsRestored restore;
    for (int run = 0; run < 4; ++run) {
        Plat_RasterSetWideLoops(run / 2);
        const int targetKind = run % 2;
        const PlatPixelKind kind = targetKind ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        ASSERT_TRUE(fast && ref);
        for (int blend = 0; blend < 2; ++blend) {
            SameStart(fast, ref, rng);
            const PlatRasterState s = BatchState(blend);
            int edges = 0;
            auto draw = [&](PlatRasterVertex a, PlatRasterVertex b) {
                DrawBoth(s, fast, ref, a, b);
                ++edges;
            };
            for (const float length : lengths)
                for (const Colours& c : colours)
                    for (int dir = 0; dir < 8; ++dir) {
                        // Near-horizontal and steep, both ways; exactly
                        // horizontal, vertical and diagonal.
                        const float slope = dir < 4 ? unit(rng) * 0.3f - 0.15f : (dir == 4 ? 0.f : 1.f);
                        const float sign = dir % 2 ? -1.f : 1.f;
                        const bool steep = dir == 2 || dir == 3 || dir == 5;
                        const float dx = (steep ? slope : 1.f) * sign, dy = (steep ? 1.f : slope) * sign;
                        const float cx = 20 + unit(rng) * (kW - 40), cy = 20 + unit(rng) * (kH - 40);
                        const PlatRasterVertex a = {cx, cy, 0.5f, 1.f, c.c0, 0xFF000000u, 0, 0};
                        const PlatRasterVertex b = {cx + dx * length, cy + dy * length, 0.5f, 1.f, c.c1, 0xFF000000u, 0, 0};
                        draw(a, b);
                    }
            // Ends far outside: the visible part starts deep into the edge.
            for (const Colours& c : colours) {
                draw({-90000.f, 100.3f, 0.5f, 1.f, c.c0, 0xFF000000u, 0, 0},
                     {float(kW) + 500.f, 160.7f, 0.5f, 1.f, c.c1, 0xFF000000u, 0, 0});
                draw({350.2f, float(kH) + 70000.f, 0.5f, 1.f, c.c0, 0xFF000000u, 0, 0},
                     {300.9f, -800.f, 0.5f, 1.f, c.c1, 0xFF000000u, 0, 0});
            }
            // 200 down to 199 over 2^17 pixels: each step is half the
            // float spacing of values in 128..256, so every sum is a tie.
            draw({-131072.f + 600.f, 50.f, 0.5f, 1.f, 0xFFC8C8C8u, 0xFF000000u, 0, 0},
                 {600.f, 50.f, 0.5f, 1.f, 0xFFC7C7C7u, 0xFF000000u, 0, 0});
            draw({600.f, 52.f, 0.5f, 1.f, 0x80C7C7C7u, 0xFF000000u, 0, 0},
                 {-131072.f + 600.f, 52.f, 0.5f, 1.f, 0x80C8C8C8u, 0xFF000000u, 0, 0});
            ASSERT_EQ(Bytes(fast), Bytes(ref))
                << "target kind " << kind << " blend " << blend << " wide " << run / 2 << " after " << edges;
        }
    }
}

// Where the row (or, on steep edges, the column) steps: whole-pixel ends
// put many steps exactly halfway between two pixels, where the per-pixel
// path's rounding decides; runs per row of one pixel, just under, at and
// just over a group of four or eight, and hundreds; edges long enough and
// far enough out that their steps are checked pixel by pixel. Under the
// batch loops' states, and with depth test and write (the grouped loops),
// depth rising along each edge so that later edges fail where they cross.
TEST_F(RasterFastPathTest, RowStepsMatchThePerPixelPath)
{
    constexpr int kW = 640, kH = 480;
    WideLoopsRestored restore;
    const int majors[] = {600, 599, 64, 17, 16, 15, 9, 8, 7, 2, 1};
    for (int run = 0; run < 4; ++run) {
        Plat_RasterSetWideLoops(run / 2);
        const PlatPixelKind kind = run % 2 ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        ASSERT_TRUE(fast && ref && fastZ && refZ);
        std::mt19937 rng(5);
        for (int mode = 0; mode < 3; ++mode) {
            SameStart(fast, ref, rng);
            const bool depth = mode == 2;
            PlatRasterState s = BatchState(mode == 1);
            s.depthTest = s.depthWrite = depth;
            ASSERT_EQ(Plat_RasterClearDepth(fastZ, 0xFFFF), PLAT_DISPLAY_OK);
            ASSERT_EQ(Plat_RasterClearDepth(refZ, 0xFFFF), PLAT_DISPLAY_OK);
            const int blend = mode == 1;
            auto draw = [&](float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1) {
                PlatRasterVertex a = At(x0, y0, c0), b = At(x1, y1, c1);
                a.z = 0.2f + float(rng() % 100) * 0.005f;
                b.z = 0.9f - float(rng() % 100) * 0.005f;
                DrawBoth(s, fast, ref, a, b, depth ? fastZ : nullptr, depth ? refZ : nullptr);
            };
            for (const int major : majors) {
                const int minors[] = {1, 2, 3, major / 8, major / 7, major / 2, major - 1, major};
                for (const int minor : minors)
                    for (int dir = 0; dir < 8; ++dir) {
                        const float a = float(major) * (dir & 1 ? -1.f : 1.f), b = float(minor) * (dir & 2 ? -1.f : 1.f);
                        const bool steep = dir & 4;
                        const float x0 = 20.f + float(rng() % 600), y0 = 20.f + float(rng() % 440);
                        const uint32_t c0 = blend && rng() % 2 ? 0x80FF8040u : 0xFFFF8040u;
                        draw(x0, y0, x0 + (steep ? b : a), y0 + (steep ? a : b), c0, 0xFF4080FFu);
                    }
            }
            // Whole-pixel edges of every slope, where halfway steps are
            // common and the rounding of the quotient decides them.
            for (int i = 0; i < 400; ++i) {
                const int major = 1 + int(rng() % 620), minor = int(rng() % unsigned(major + 1));
                const float x0 = float(rng() % kW), y0 = float(rng() % kH);
                const float sx = rng() % 2 ? 1.f : -1.f, sy = rng() % 2 ? 1.f : -1.f;
                if (rng() % 2) draw(x0, y0, x0 + sx * float(major), y0 + sy * float(minor), 0xFFFF8040u, 0xFF4080FFu);
                else draw(x0, y0, x0 + sx * float(minor), y0 + sy * float(major), 0xFFFF8040u, 0xFF4080FFu);
            }
            // Over 2^21 pixels long, or starting that far out.
            draw(-2097152.f, 100.f, 600.f, 131.f, 0xFFFF8040u, 0xFF4080FFu);
            draw(300.f, -2097152.f, 317.f, 470.f, 0xFFFF8040u, 0xFF4080FFu);
            draw(-3000000.f, -3000000.f + 200.f, 630.f, 200.f + 630.f, 0xFFFF8040u, 0xFF4080FFu);
            draw(5000000.f, 40.f, 10.f, 43.f, 0xFF102030u, 0xFF302010u);
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "target kind " << kind << " mode " << mode << " wide " << run / 2;
            ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, target kind " << kind << " mode " << mode << " wide " << run / 2;
        }
    }
}

// Depth-tested edges without texture, fog or blending on a 565 target,
// which the eight-pixel loops draw with a depth loop of their own, against
// the per-pixel path: depth that runs through several binades, stays put,
// moves by less than its float spacing, climbs into a binade by steps of one
// and a half spacings (rounding ties), crosses 0 or leaves 0..1; Gouraud
// colours through their binades and flat ones; every direction, rows of a
// group and more both ways, ends far outside. Over a random depth buffer,
// each edge drawn again at its own depth in another colour (equal depths
// pass) and once more a little farther (they fail where it was drawn); a
// depth surface of another pitch than the target's too.
TEST_F(RasterFastPathTest, DepthTestedEdgesMatchThePerPixelPath)
{
    constexpr int kW = 700, kH = 500;
    struct Depths {
        float z0, z1;
    };
    const float below = 0.5f - 100.f * std::ldexp(1.f, -25), above = below + 3.f * std::ldexp(1.f, -17);
    const Depths depths[] = {
        {0.1f, 0.9f},     {0.95f, 0.05f}, {0.5f, 0.5f},  {0.3f, 0.3000001f}, {below, above}, {above, below},
        {-0.2f, 0.4f},    {0.3f, -0.3f},  {1.4f, 0.6f},  {-0.5f, -0.1f},     {0.f, 1.f},     {1e30f, -1e30f},
    };
    struct Colours {
        uint32_t c0, c1;
    };
    const Colours colours[] = {{0xFFFF8040u, 0xC04080FFu}, {0x80FFFFFFu, 0x80000000u}, {0x7F7F7F7Fu, 0x7F7F7F7Fu}};
    std::mt19937 rng(808);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    WideLoopsRestored restore;
    for (int run = 0; run < 4; ++run) {
        Plat_RasterSetWideLoops(run % 2 == 0);
        const uint32_t depthFlags = run < 2 ? uint32_t(PLAT_SURFACE_TARGET) : 0u;
        PlatSurface fast = Make(kW, kH, PlatPixel_565), ref = Make(kW, kH, PlatPixel_565);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16, depthFlags), refZ = Make(kW, kH, PlatPixel_Depth16, depthFlags);
        ASSERT_TRUE(fast && ref && fastZ && refZ);
        SameStart(fast, ref, rng);
        SameStart(fastZ, refZ, rng);
        PlatRasterState s = {};
        s.depthTest = s.depthWrite = 1;
        auto draw = [&](float x0, float y0, float x1, float y1, const Depths& z, const Colours& c) {
            PlatRasterVertex a = {x0, y0, z.z0, 1.f, c.c0, 0xFF000000u, 0, 0};
            PlatRasterVertex b = {x1, y1, z.z1, 1.f, c.c1, 0xFF000000u, 0, 0};
            DrawBoth(s, fast, ref, a, b, fastZ, refZ);
            a.diffuse ^= 0x00FFFFFFu;
            b.diffuse ^= 0x00FFFFFFu;
            DrawBoth(s, fast, ref, a, b, fastZ, refZ);
            a.z += 0.01f;
            b.z += 0.01f;
            a.diffuse = b.diffuse = 0xFF00FF00u;
            DrawBoth(s, fast, ref, a, b, fastZ, refZ);
        };
        for (const Depths& z : depths)
            for (const Colours& c : colours)
                for (int dir = 0; dir < 10; ++dir) {
                    // Exactly horizontal (whole rows of groups), near it (a
                    // group over two rows, over three or four), diagonal and
                    // steep, both ways; whole-pixel ends of a power-of-two
                    // length, so that the depth steps exactly.
                    const float slopes[] = {0.0625f, 0.4f, 0.7f, 4.f + unit(rng)};
                    const float slope = dir < 2 ? 0.f : slopes[dir / 2 - 1];
                    const float sign = dir % 2 ? -1.f : 1.f;
                    const float length = dir < 2 ? 256.f : 16.f + unit(rng) * 600.f;
                    const float dx = sign * length / std::sqrt(1.f + slope * slope), dy = dx * slope;
                    const float x0 = dir < 2 ? float(int(unit(rng) * (kW - 300)) + (dir ? 280 : 10)) : unit(rng) * kW;
                    const float y0 = dir < 2 ? float(int(unit(rng) * kH)) : unit(rng) * kH;
                    draw(x0, y0, dir < 2 ? x0 + sign * length : x0 + dx, y0 + dy, z, c);
                }
        for (const Depths& z : depths) {
            draw(-90000.f, 100.3f, float(kW) + 500.f, 160.7f, z, colours[0]);
            draw(350.2f, float(kH) + 70000.f, 300.9f, -800.f, z, colours[1]);
        }
        ASSERT_EQ(Bytes(fast), Bytes(ref)) << "wide " << (run % 2 == 0) << " depth flags " << depthFlags;
        ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, wide " << (run % 2 == 0) << " depth flags " << depthFlags;
        // A depth buffer that holds the edges' own depth everywhere: each of
        // their pixels passes, and no other pixel may change with them.
        constexpr uint16_t kHeld = 0x8000;
        ASSERT_EQ(Plat_RasterClearDepth(fastZ, kHeld), PLAT_DISPLAY_OK);
        ASSERT_EQ(Plat_RasterClearDepth(refZ, kHeld), PLAT_DISPLAY_OK);
        const float held = float(kHeld) / 65535.f;
        for (int e = 0; e < 40; ++e) {
            const float x0 = 20.f + unit(rng) * (kW - 40), y0 = 20.f + unit(rng) * (kH - 40);
            const float dx = (unit(rng) - 0.5f) * 600.f, dy = dx * (unit(rng) - 0.5f);
            DrawBoth(s, fast, ref, {x0, y0, held, 1.f, 0xFF10E060u, 0xFF000000u, 0, 0},
                     {x0 + dx, y0 + dy, held, 1.f, 0xFFE01060u, 0xFF000000u, 0, 0}, fastZ, refZ);
        }
        ASSERT_EQ(Bytes(fast), Bytes(ref)) << "held depth, wide " << (run % 2 == 0) << " depth flags " << depthFlags;
    }
}

// Edges longer than the loops take colours for at once (a thousand pixels
// and more), across wide and tall targets: rows, columns and colour
// stepping go on unbroken from one batch to the next.
TEST_F(RasterFastPathTest, EdgesLongerThanABatchMatchThePerPixelPath)
{
    WideLoopsRestored restore;
    std::mt19937 rng(9);
    for (int run = 0; run < 8; ++run) {
        Plat_RasterSetWideLoops(run / 4);
        const PlatPixelKind kind = run % 2 ? PlatPixel_XRGB8888 : PlatPixel_565;
        const bool tall = (run / 2) % 2 != 0;
        const int w = tall ? 37 : 2600, h = tall ? 2600 : 37;
        PlatSurface fast = Make(w, h, kind), ref = Make(w, h, kind);
        ASSERT_TRUE(fast && ref);
        SameStart(fast, ref, rng);
        const PlatRasterState s = BatchState(1);
        const uint32_t colours[][2] = {{0xFFFF8040u, 0xFF4080FFu}, {0xFF00FF00u, 0x10FF00FFu}, {0x80FFFFFFu, 0x80000000u}};
        for (const auto& c : colours)
            for (int i = 0; i < 6; ++i) {
                const float along0 = -40.f + float(rng() % 300), along1 = 2640.f - float(rng() % 300);
                const float across0 = float(rng() % 37), across1 = float(rng() % 37);
                const bool back = i % 2 != 0;
                const float from = back ? along1 : along0, to = back ? along0 : along1;
                DrawBoth(s, fast, ref, tall ? At(across0, from, c[0]) : At(from, across0, c[0]),
                         tall ? At(across1, to, c[1]) : At(to, across1, c[1]));
            }
        ASSERT_EQ(Bytes(fast), Bytes(ref)) << "target kind " << kind << " tall " << tall << " wide " << run / 4;
    }
}

// Colour stepping over random colour pairs and lengths: each channel's
// closed form ends where its value leaves a binade, wherever along the edge
// that falls, and the next one starts from the float step the per-pixel path
// takes there. Edges of every direction on a wide target, both loop widths.
TEST_F(RasterFastPathTest, RandomColourPairsMatchThePerPixelPath)
{
    constexpr int kW = 1700, kH = 64;
    WideLoopsRestored restore;
    for (int run = 0; run < 4; ++run) {
        Plat_RasterSetWideLoops(run / 2);
        const PlatPixelKind kind = run % 2 ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        ASSERT_TRUE(fast && ref);
        std::mt19937 rng(31 + run);
        for (int blend = 0; blend < 2; ++blend) {
            SameStart(fast, ref, rng);
            const PlatRasterState s = BatchState(blend);
            for (int i = 0; i < 600; ++i) {
                // Opaque throughout for most edges, the state most edges
                // are drawn in; any alpha for the rest.
                const uint32_t alpha = i % 4 ? 0xFF000000u : 0;
                const uint32_t c0 = uint32_t(rng()) | alpha, c1 = uint32_t(rng()) | alpha;
                const float length = 1.f + float(rng() % 1600);
                const float x0 = float(rng() % kW), y0 = float(rng() % kH);
                const float sx = rng() % 2 ? 1.f : -1.f, slope = float(int(rng() % 9) - 4) / 64.f;
                const bool steep = i % 5 == 0;
                const float x1 = steep ? x0 + slope * length : x0 + sx * length;
                const float y1 = steep ? y0 + sx * length : y0 + slope * length;
                DrawBoth(s, fast, ref, At(x0, y0, c0), At(x1, y1, c1));
            }
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "target kind " << kind << " blend " << blend << " wide " << run / 2;
        }
    }
}

// Opaque colours that turn translucent within a few pixels: alpha falling
// from 255 so fast that its first step leaves the binade, so the edge starts
// unblended pixel by pixel and the batch loop takes it over mid-run, on
// near-horizontal edges both ways; and opaque edges whose colours change
// binade right at a row's start.
TEST_F(RasterFastPathTest, OpaqueEdgesTurningTranslucentMatchThePerPixelPath)
{
    constexpr int kW = 300, kH = 120;
    WideLoopsRestored restore;
    for (int wide = 0; wide < 2; ++wide) {
        Plat_RasterSetWideLoops(wide);
        PlatSurface fast = Make(kW, kH, PlatPixel_XRGB8888), ref = Make(kW, kH, PlatPixel_XRGB8888);
        ASSERT_TRUE(fast && ref);
        std::mt19937 rng(12);
        SameStart(fast, ref, rng);
        const PlatRasterState s = BatchState(1);
        for (int length = 2; length <= 40; ++length)
            for (const float sign : {1.f, -1.f}) {
                const float x0 = 150.f - sign * float(length) * 0.5f, y0 = 10.f + float(length) * 2.5f;
                const float x1 = x0 + sign * float(length), y1 = y0 + float(length % 5);
                DrawBoth(s, fast, ref, At(x0, y0, 0xFFFF8040u), At(x1, y1, 0x004080FFu));
                DrawBoth(s, fast, ref, At(x0, y0 + 1.f, 0xFF7F8040u), At(x1, y1 + 1.f, 0xFF8180C0u));
            }
        ASSERT_EQ(Bytes(fast), Bytes(ref)) << "wide " << wide;
    }
}

// Long edges under the states world and mesh polygons are drawn in:
// texture (powers of two and not, repeating and clamped, colour keyed),
// depth test and write (and each alone), fog, and the blend equations the
// driver uses, on both target formats, with perspective (rhw varying) and
// without, one vertex colour or many, every direction and length: the spans
// that step the minor coordinate in integers and compute texel coordinates
// and depth a group at a time against the per-pixel path.
TEST_F(RasterFastPathTest, TexturedDepthAndFogSpansMatchThePerPixelPath)
{
    constexpr int kW = 421, kH = 307;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const int texSides[][2] = {{64, 64}, {16, 8}, {12, 20}, {1, 1}};
    const int blends[][3] = {{0, PlatBlend_One, PlatBlend_Zero},
                             {1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha},
                             {1, PlatBlend_DestColour, PlatBlend_Zero},
                             {1, PlatBlend_One, PlatBlend_One},
                             {1, PlatBlend_InvSrcAlpha, PlatBlend_DestColour}};
    const int depthModes[][2] = {{1, 1}, {1, 0}, {0, 1}};
    for (int targetKind = 0; targetKind < 2; ++targetKind) {
        const PlatPixelKind kind = targetKind ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        ASSERT_TRUE(fast && ref && fastZ && refZ);
        for (int round = 0; round < 160; ++round) {
            const int* side = texSides[round % 4];
            PlatSurface tex = Make(side[0], side[1], round % 3 ? PlatPixel_565 : PlatPixel_XRGB8888);
            ASSERT_NE(tex, nullptr);
            Randomise(tex, rng);
            SameStart(fast, ref, rng);
            SameStart(fastZ, refZ, rng);
            PlatRasterState s = {};
            s.texOp = round % 5 ? PlatTexOp_Modulate : PlatTexOp_Diffuse;
            s.texture = tex;
            s.clamp = (round / 4) % 2;
            const int* blend = blends[(round / 8) % 5];
            s.blendEnable = blend[0];
            s.srcBlend = blend[1];
            s.dstBlend = blend[2];
            const int* depth = depthModes[round % 3];
            s.depthTest = depth[0];
            s.depthWrite = depth[1];
            s.fogEnable = (round / 2) % 2;
            s.fogColour = rng() & 0xFFFFFFu;
            s.colourKeyEnable = round % 7 == 0;
            if (s.colourKeyEnable) {
                const std::vector<uint8_t> texels = Bytes(tex);
                s.colourKey = round % 3 ? uint32_t(texels[0] | texels[1] << 8)
                                        : uint32_t(texels[0] | texels[1] << 8 | texels[2] << 16 | texels[3] << 24);
            }
            const bool perspective = round % 2 == 0;
            // Every fourth round one vertex colour throughout, as a lightmap
            // pass draws its white.
            const bool oneColour = round % 4 == 1;
            const uint32_t roundColour = rng() | (round % 8 == 1 ? 0xFF000000u : 0u);
            for (int e = 0; e < 24; ++e) {
                const float length = e % 6 == 0 ? float(rng() % 9) : 5.f + unit(rng) * 500.f;
                const float angle = unit(rng) * 6.2831853f;
                const float cx = unit(rng) * kW, cy = unit(rng) * kH;
                const float dx = std::cos(angle) * length * 0.5f, dy = std::sin(angle) * length * 0.5f;
                // Exactly horizontal, vertical or diagonal now and then.
                const float ex = e % 8 == 1 ? 0.f : dx, ey = e % 8 == 2 ? 0.f : (e % 8 == 3 ? ex : dy);
                PlatRasterVertex v[2];
                for (int i = 0; i < 2; ++i) {
                    const float sign = i ? 1.f : -1.f;
                    const float rhw = perspective ? 0.05f + unit(rng) : 0.5f;
                    const uint32_t diffuse = oneColour ? roundColour : uint32_t(rng());
                    v[i] = {cx + sign * ex, cy + sign * ey, unit(rng) * 1.2f - 0.1f, rhw, diffuse,
                            uint32_t(rng()), (unit(rng) - 0.3f) * 6.f, (unit(rng) - 0.3f) * 6.f};
                }
                DrawFanBoth(s, fast, ref, fastZ, refZ, v, 2);
            }
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "colour, round " << round << " target kind " << kind;
            ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, round " << round << " target kind " << kind;
            surfaces_.pop_back();
            Plat_SurfaceDestroy(tex);
        }
    }
}

// Short fans, the edges of a few pixels a far-away world polygon has, and
// edges that end on the target's first or last row or column or half a
// pixel beyond it, under the states the world and mesh passes use and the
// others: every pixel and depth value as the per-pixel path leaves them,
// the inner diagonals (drawn without their first pixel) included.
TEST_F(RasterFastPathTest, ShortAndBorderEdgesMatchThePerPixelPath)
{
    constexpr int kW = 97, kH = 61;
    std::mt19937 rng(36);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const PassState states[] = {
        kTexturePass,
        kLightmapPass,
        {0, 0, PlatBlend_One, PlatBlend_Zero, 1, 1, 0, 0},             // depth alone
        {0, 1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, 0, 0, 0, 0}, // the batch loops
        {1, 1, PlatBlend_One, PlatBlend_One, 1, 0, 1, 0},
        {1, 0, PlatBlend_One, PlatBlend_Zero, 0, 1, 1, 1},
        {0, 1, PlatBlend_InvSrcAlpha, PlatBlend_DestColour, 1, 1, 1, 0},
    };
    // Ends inside, on the first and last pixel centres, and just outside.
    const float edges[] = {0.f, 0.4f, -0.5f, -0.6f};
    auto coord = [&](int size) {
        switch (rng() % 8) {
        case 0: return edges[rng() % 4];
        case 1: return float(size - 1) - edges[rng() % 4];
        default: return 1.f + unit(rng) * float(size - 2);
        }
    };
    for (int targetKind = 0; targetKind < 2; ++targetKind) {
        const PlatPixelKind kind = targetKind ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        PlatSurface tex = Make(64, 64, PlatPixel_565);
        ASSERT_TRUE(fast && ref && fastZ && refZ && tex);
        for (const PassState& st : states) {
            PlatRasterState s = StateOf(st, tex, 0x406080u);
            for (int round = 0; round < 40; ++round) {
                Randomise(tex, rng);
                SameStart(fast, ref, rng);
                SameStart(fastZ, refZ, rng);
                const bool oneColour = round % 3 == 0, perspective = round % 2 == 0;
                const uint32_t roundColour = rng() | (round % 6 == 0 ? 0xFF000000u : 0u);
                for (int fan = 0; fan < 60; ++fan) {
                    const int count = 2 + int(rng() % 4);
                    // Short fans around a centre, or ends anywhere (border ends among them).
                    const bool small = fan % 3 != 0;
                    const float cx = coord(kW), cy = coord(kH), reach = float(1 + rng() % 20);
                    PlatRasterVertex v[5];
                    for (int i = 0; i < count; ++i) {
                        const float x = small ? std::clamp(cx + (unit(rng) - 0.5f) * reach, -0.6f, kW - 0.4f) : coord(kW);
                        const float y = small ? std::clamp(cy + (unit(rng) - 0.5f) * reach, -0.6f, kH - 0.4f) : coord(kH);
                        v[i] = {x, y, unit(rng) * 1.2f - 0.1f, perspective ? 0.05f + unit(rng) : 0.5f,
                                oneColour ? roundColour : uint32_t(rng()), uint32_t(rng()), (unit(rng) - 0.3f) * 3.f,
                                (unit(rng) - 0.3f) * 3.f};
                    }
                    DrawFanBoth(s, fast, ref, fastZ, refZ, v, count);
                }
                ASSERT_EQ(Bytes(fast), Bytes(ref)) << "colour, state " << (&st - states) << " round " << round << " kind " << kind;
                ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, state " << (&st - states) << " round " << round << " kind " << kind;
            }
        }
    }
}

// Fans of many ends inside the target under the world's passes: their
// edges are set up and drawn a batch at a time, so the edges whose colour
// moves, which the spans draw, must still come in their turn. Long steep
// runs among them, ends repeated and edges crossing, so that a later edge
// meets pixels an earlier one wrote, over random depth.
TEST_F(RasterFastPathTest, ManyEndedFansDrawTheirEdgesInOrder)
{
    constexpr int kW = 160, kH = 120;
    std::mt19937 rng(5150);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const PassState states[] = {
        kTexturePass,
        kLightmapPass,
        {1, 0, PlatBlend_One, PlatBlend_Zero, 1, 0, 0, 0},
    };
    PlatSurface fast = Make(kW, kH, PlatPixel_565), ref = Make(kW, kH, PlatPixel_565);
    PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
    PlatSurface tex = Make(32, 32, PlatPixel_565);
    ASSERT_TRUE(fast && ref && fastZ && refZ && tex);
    for (const PassState& st : states) {
        PlatRasterState s = StateOf(st, tex, 0);
        for (int round = 0; round < 30; ++round) {
            Randomise(tex, rng);
            SameStart(fast, ref, rng);
            SameStart(fastZ, refZ, rng);
            for (int fan = 0; fan < 20; ++fan) {
                const int count = 3 + int(rng() % 14);
                PlatRasterVertex v[16];
                const uint32_t colour = round % 2 ? 0xFFFFFFFFu : uint32_t(rng());
                for (int i = 0; i < count; ++i) {
                    // Some ends again, some far apart along a column (long steep runs).
                    if (i > 1 && rng() % 4 == 0) {
                        v[i] = v[rng() % unsigned(i)];
                        continue;
                    }
                    const bool steep = rng() % 3 == 0;
                    const float x = steep && i > 0 ? v[i - 1].x + (unit(rng) - 0.5f) * 6.f : 1.f + unit(rng) * (kW - 2);
                    const float y = 1.f + unit(rng) * (kH - 2);
                    const uint32_t diffuse = rng() % 5 == 0 ? uint32_t(rng()) : colour;
                    v[i] = {std::clamp(x, 0.f, kW - 1.f), y, unit(rng), 0.05f + unit(rng), diffuse, 0xFF000000u,
                            unit(rng) * 3.f, unit(rng) * 3.f};
                }
                DrawFanBoth(s, fast, ref, fastZ, refZ, v, count);
            }
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "colour, state " << (&st - states) << " round " << round;
            ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, state " << (&st - states) << " round " << round;
        }
    }
}

// The eight-lane spans against the per-pixel path, run by run: every
// length from one pixel to past two groups of eight in all eight octants
// (flat, diagonal and between), edges that come in across each side of the
// target, fans of two ends and fans of more ends than are prepared at once,
// under the world's texture and lightmap passes and the other eight-lane
// states, of one colour (white, a channel or the alpha one short of it, or
// any) or a colour per vertex, over a depth buffer of random values so that the lanes of a
// group fail and pass the test at random.
TEST_F(RasterFastPathTest, EightLaneSpansOfEveryOctantAndSideMatchThePerPixelPath)
{
    constexpr int kW = 83, kH = 57;
    std::mt19937 rng(88);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    struct State {
        PassState pass;
        uint32_t colour; // of every end; 0: a colour per end
        bool wideTexture = false;
    };
    const PassState texturePass = kTexturePass;
    const PassState flatAlpha = {0, 1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, 1, 1, 0, 0};
    const State states[] = {
        {texturePass, 0xFFFFFFFFu}, // the world's texture pass
        {texturePass, 0xFEFFFFFFu},
        {texturePass, 0xFFFEFFFFu},
        {texturePass, 0xFFFFFEFFu},
        {texturePass, 0xFFFFFFFEu},
        {texturePass, 0xFF8040C0u},
        // A texture whose rows are too long for the texel offsets' 16-bit pairs.
        {texturePass, 0xFFFFFFFFu, true},
        {kLightmapPass, 0xFFFFFFFFu}, // its lightmap pass, white
        {kLightmapPass, 0xFFFFFEFFu},
        {texturePass, 0},                                              // meshes, lit per vertex
        {flatAlpha, 0xFF4080C0u},
        {flatAlpha, 0xFE4080C0u},
        {{0, 0, PlatBlend_One, PlatBlend_Zero, 1, 1, 0, 0}, 0}, // depth alone
        {{1, 1, PlatBlend_One, PlatBlend_One, 1, 0, 1, 0}, 0},
        {{0, 1, PlatBlend_DestColour, PlatBlend_Zero, 0, 1, 0, 0}, 0xFFFFFFFFu},
    };
    for (int targetKind = 0; targetKind < 2; ++targetKind) {
        const PlatPixelKind kind = targetKind ? PlatPixel_XRGB8888 : PlatPixel_565;
        PlatSurface fast = Make(kW, kH, kind), ref = Make(kW, kH, kind);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        PlatSurface texture = Make(64, 64, PlatPixel_565), lightmap = Make(16, 16, PlatPixel_565);
        PlatSurface wide = Make(16384, 4, PlatPixel_565, 0);
        ASSERT_TRUE(fast && ref && fastZ && refZ && texture && lightmap && wide);
        Randomise(texture, rng);
        Randomise(lightmap, rng);
        Randomise(wide, rng);
        for (const State& st : states) {
            SameStart(fast, ref, rng);
            SameStart(fastZ, refZ, rng);
            PlatRasterState s = StateOf(st.pass, st.wideTexture ? wide : (st.pass.clamp ? lightmap : texture), 0x305070u);
            const uint32_t colour = st.colour;
            auto end = [&](float x, float y) {
                return PlatRasterVertex{x, y, unit(rng), 0.2f + unit(rng), colour ? colour : uint32_t(rng()), uint32_t(rng()),
                                        unit(rng) * 3.f - 1.f, unit(rng) * 3.f - 1.f};
            };
            auto draw = [&](const std::vector<PlatRasterVertex>& v) {
                DrawFanBoth(s, fast, ref, fastZ, refZ, v.data(), int(v.size()));
            };
            for (int length = 1; length <= 20; ++length)
                for (int octant = 0; octant < 8; ++octant)
                    for (const int minor : {0, 1, length / 2, length - 1, length}) {
                        const float major = float(length) * (octant & 1 ? -1.f : 1.f), across = float(minor) * (octant & 2 ? -1.f : 1.f);
                        const bool steep = octant & 4;
                        const float x0 = 21.f + unit(rng) * 40.f, y0 = 21.f + unit(rng) * 14.f;
                        // Ends off the pixel centres, so that they round.
                        const float jx = unit(rng) * 0.8f - 0.4f, jy = unit(rng) * 0.8f - 0.4f;
                        draw({end(x0 + jx, y0 + jy), end(x0 + (steep ? across : major), y0 + (steep ? major : across))});
                    }
            // In across each side, from just beyond it to a few or many pixels inside.
            for (int side = 0; side < 4; ++side)
                for (int i = 0; i < 60; ++i) {
                    const float out = 0.6f + unit(rng) * float(i % 3 == 0 ? 30 : 3), in = 1.f + unit(rng) * 24.f;
                    const float along = 2.f + unit(rng) * float((side < 2 ? kH : kW) - 4), slant = (unit(rng) - 0.5f) * 20.f;
                    const float from = side % 2 ? (side < 2 ? kW : kH) - 1 + out : -out;
                    const float to = side % 2 ? (side < 2 ? kW : kH) - 1 - in : in;
                    if (side < 2) draw({end(from, along), end(to, along + slant)});
                    else draw({end(along, from), end(along + slant, to)});
                }
            // A fan of more ends than are prepared at once, and small ones.
            std::vector<PlatRasterVertex> many;
            for (int i = 0; i < 70; ++i)
                many.push_back(end(41.f + 30.f * std::cos(float(i) * 0.0897f), 28.f + 20.f * std::sin(float(i) * 0.0897f)));
            draw(many);
            for (int i = 0; i < 40; ++i) {
                const float cx = 5.f + unit(rng) * (kW - 10), cy = 5.f + unit(rng) * (kH - 10);
                std::vector<PlatRasterVertex> v;
                for (int k = 0; k < 3 + i % 4; ++k) v.push_back(end(cx + (unit(rng) - 0.5f) * 10.f, cy + (unit(rng) - 0.5f) * 10.f));
                draw(v);
            }
            ASSERT_EQ(Bytes(fast), Bytes(ref)) << "colour, state " << (&st - states) << " kind " << kind;
            ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "depth, state " << (&st - states) << " kind " << kind;
        }
    }
}

// Long edges as the world's texture pass draws them: every slope of 511
// steps, along each axis and back, and the gentlest slopes of 2501 steps,
// whose pixel halfway along lies 1/5002 of a pixel below a row boundary
// (closer than single precision resolves at that length); and short ones on
// a target whose rows are too long for 16-bit offset pairs.
TEST_F(RasterFastPathTest, LongTexturedEdgesMatchThePerPixelPath)
{
    std::mt19937 rng(511);
    PlatSurface texture = Make(64, 64, PlatPixel_565);
    ASSERT_TRUE(texture);
    Randomise(texture, rng);
    const PlatRasterState s = StateOf(kTexturePass, texture, 0);
    auto end = [](int x, int y, float z) { return PlatRasterVertex{float(x), float(y), z, 1.f, 0xFFFFFFFFu, 0, x / 64.f, y / 64.f}; };
    struct Case {
        int w, h, steps, from, to; // minor deltas from..to
        bool steep;
    };
    for (const Case& c : {Case{520, 520, 511, -511, 511, false}, Case{520, 520, 511, -511, 511, true},
                          Case{2520, 24, 2501, -8, 8, false}, Case{24, 2520, 2501, -8, 8, true},
                          Case{16384, 12, 300, -8, 8, false}}) {
        PlatSurface fast = Make(c.w, c.h, PlatPixel_565), ref = Make(c.w, c.h, PlatPixel_565);
        PlatSurface fastZ = Make(c.w, c.h, PlatPixel_Depth16), refZ = Make(c.w, c.h, PlatPixel_Depth16);
        ASSERT_TRUE(fast && ref && fastZ && refZ);
        SameStart(fast, ref, rng);
        SameStart(fastZ, refZ, rng);
        const int mid = (c.steep ? c.w : c.h) / 2;
        for (int d = c.from; d <= c.to; ++d) {
            const float z = float(d - c.from) / float(2 * (c.to - c.from));
            const int a0 = d < 0 ? mid - d / 2 : mid - (d + 1) / 2, a1 = a0 + d;
            for (int back = 0; back < 2; ++back) {
                const int m0 = back ? 4 + c.steps : 4, m1 = back ? 4 : 4 + c.steps;
                const int n0 = back ? a1 : a0, n1 = back ? a0 : a1;
                if (c.steep) DrawBoth(s, fast, ref, end(n0, m0, z), end(n1, m1, z), fastZ, refZ);
                else DrawBoth(s, fast, ref, end(m0, n0, z), end(m1, n1, z), fastZ, refZ);
            }
        }
        ASSERT_EQ(Bytes(fast), Bytes(ref)) << c.steps << (c.steep ? " steep" : "");
        ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << c.steps << (c.steep ? " steep" : "");
    }
}

// Finite coordinates of any size: edges whose ends lie 1e19 and more away
// (beyond what a 64-bit integer holds) draw their visible pixels, where
// they cross the target, and come back; the cost is what the target shows,
// not the distance to the ends. Both paths, on their own and against each
// other.
TEST_F(RasterFastPathTest, HugeFiniteCoordinatesDrawTheVisiblePartAndReturn)
{
    constexpr int kW = 160, kH = 120;
    PlatSurface fast = Make(kW, kH, PlatPixel_XRGB8888), ref = Make(kW, kH, PlatPixel_XRGB8888);
    ASSERT_TRUE(fast && ref);
    auto clear = [&] {
        CopyInto(fast, std::vector<uint8_t>(Bytes(fast).size(), 0));
        CopyInto(ref, std::vector<uint8_t>(Bytes(ref).size(), 0));
    };
    auto lit = [&](PlatSurface s) {
        std::vector<std::pair<int, int>> out;
        PlatSurfaceDesc d;
        Plat_SurfaceGetDesc(s, &d);
        const std::vector<uint8_t> b = Bytes(s);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t v;
                std::memcpy(&v, &b[size_t(y) * size_t(d.pitch) + size_t(x) * 4], 4);
                if (v) out.emplace_back(x, y);
            }
        return out;
    };
    const PlatRasterState s = BatchState(0);
    const uint32_t white = 0xFFFFFFFFu;
    struct Line {
        float x0, y0, x1, y1;
        int fromX, fromY, stepX, stepY, pixels; // what it must draw
    };
    const Line lines[] = {
        {-1e19f, 10.f, 50.2f, 10.f, 0, 10, 1, 0, 50},
        {70.f, 3e38f, 70.f, 20.f, 70, 119, 0, -1, 99},
        {-1e19f, -1e19f, 100.f, 100.f, 0, 0, 1, 1, 100},
        {-3e38f, 30.f, 3e38f, 30.f, 0, 30, 1, 0, kW},
        {5e18f, 5.f, 9.3e18f, 5.f, 0, 0, 0, 0, 0},
    };
    for (const Line& l : lines) {
        clear();
        DrawBoth(s, fast, ref, At(l.x0, l.y0, white), At(l.x1, l.y1, white));
        std::vector<std::pair<int, int>> want;
        for (int i = 0; i < l.pixels; ++i) want.emplace_back(l.fromX + i * l.stepX, l.fromY + i * l.stepY);
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(lit(ref), want) << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1;
        EXPECT_EQ(Bytes(fast), Bytes(ref)) << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1;
    }
    // A fan with every far end at once, under a textured, depth-tested state.
    PlatSurface depth = Make(kW, kH, PlatPixel_Depth16), tex = Make(8, 8, PlatPixel_565);
    ASSERT_TRUE(depth && tex);
    PlatRasterState t = {};
    t.target = fast;
    t.depth = depth;
    t.depthTest = t.depthWrite = 1;
    t.texOp = PlatTexOp_Modulate;
    t.texture = tex;
    const PlatRasterVertex fan[] = {At(80.f, 60.f, white), At(1e19f, 20.f, white), At(-3e38f, -3e38f, white),
                                    At(2e20f, 3e38f, white), At(-1e30f, 90.f, white)};
    EXPECT_EQ(Plat_RasterDrawFan(&t, fan, 5), PLAT_DISPLAY_OK);
    EXPECT_EQ(Plat_RasterDrawFanPerPixel(&t, fan, 5), PLAT_DISPLAY_OK);
}

// Finite texture coordinates and depths whose products and differences
// overflow (u rhw past the float range, depths of both signs near it, so
// that the depth along the edge is no number): both paths give the same
// pixels, wrapping and clamping as for coordinates past an int, and depth
// 0 where it is no number.
TEST_F(RasterFastPathTest, OverflowingTextureCoordinatesAndDepthsMatchThePerPixelPath)
{
    constexpr int kW = 40, kH = 30;
    std::mt19937 rng(38);
    PlatSurface tex = Make(8, 4, PlatPixel_565), odd = Make(5, 3, PlatPixel_565);
    ASSERT_TRUE(tex && odd);
    Randomise(tex, rng);
    Randomise(odd, rng);
    struct Ends {
        float u0, v0, z0, u1, v1, z1, rhw;
    };
    const Ends ends[] = {
        {3e38f, -3e38f, 0.5f, -3e38f, 3e38f, 0.5f, 1e5f},  // u rhw and v rhw infinite
        {1e10f, -1e10f, 0.5f, 2e10f, 5e9f, 0.5f, 1.f},     // past an int, finite
        {0.5f, 0.5f, 3e38f, 0.5f, 0.5f, -3e38f, 1.f},      // the depth's difference infinite
        {2.1e9f, -2.2e9f, -3e38f, -2.1e9f, 2.2e9f, 3e38f, 0.25f},
    };
    for (int wide = 0; wide < 2; ++wide) {
        WideLoopsRestored restore;
        Plat_RasterSetWideLoops(wide);
        for (const int clamp : {0, 1})
            for (PlatSurface texture : {tex, odd})
                for (const PassState& pass : {kTexturePass, kLightmapPass}) {
                    PlatSurface fast = Make(kW, kH, PlatPixel_565), ref = Make(kW, kH, PlatPixel_565);
                    PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
                    ASSERT_TRUE(fast && ref && fastZ && refZ);
                    SameStart(fast, ref, rng);
                    SameStart(fastZ, refZ, rng);
                    PlatRasterState s = StateOf(pass, texture, 0);
                    s.clamp = clamp;
                    for (const Ends& e : ends)
                        for (int i = 0; i < 6; ++i) {
                            const float y = 2.f + 4.f * float(i), x1 = 3.f + 6.f * float(i);
                            const PlatRasterVertex a = {1.f, y, e.z0, e.rhw, 0xFFFFFFFFu, 0xFF000000u, e.u0, e.v0};
                            const PlatRasterVertex b = {kW - x1, kH - 1 - y / 2, e.z1, e.rhw, 0xFFFFFFFFu, 0xFF000000u, e.u1, e.v1};
                            DrawBoth(s, fast, ref, a, b, fastZ, refZ);
                        }
                    ASSERT_EQ(Bytes(fast), Bytes(ref)) << "wide " << wide << " clamp " << clamp;
                    ASSERT_EQ(Bytes(fastZ), Bytes(refZ)) << "wide " << wide << " clamp " << clamp;
                }
    }
}

// A fan with any vertex's x, y, z, rhw, u or v infinite or NaN draws
// nothing, on either path; colours whose bits look like a float's infinity
// or NaN are colours like any other and draw.
TEST_F(RasterFastPathTest, FansWithANonFiniteVertexDrawNothing)
{
    constexpr int kW = 32, kH = 24;
    PlatSurface fast = Make(kW, kH, PlatPixel_565), ref = Make(kW, kH, PlatPixel_565);
    PlatSurface tex = Make(4, 4, PlatPixel_565);
    ASSERT_TRUE(fast && ref && tex);
    std::mt19937 rng(77);
    Randomise(tex, rng);
    const PassState pass = {1, 1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, 0, 0, 0, 0};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (int field = 0; field < 8; ++field)
        for (const float bad : {inf, -inf, nan}) {
            std::vector<PlatRasterVertex> v = {{2.f, 2.f, 0.5f, 1.f, 0xFF204080u, 0xFF000000u, 0.f, 0.f},
                                               {28.f, 3.f, 0.5f, 1.f, 0xFF204080u, 0xFF000000u, 1.f, 0.f},
                                               {27.f, 20.f, 0.5f, 1.f, 0xFF204080u, 0xFF000000u, 1.f, 1.f},
                                               {3.f, 21.f, 0.5f, 1.f, 0xFF204080u, 0xFF000000u, 0.f, 1.f}};
            PlatRasterVertex& p = v[size_t(field % 4)];
            float* const coords[] = {&p.x, &p.y, &p.z, &p.rhw, &p.u, &p.v};
            const bool colour = field >= 6;
            if (colour) {
                uint32_t bits;
                std::memcpy(&bits, &bad, 4);
                (field == 6 ? p.diffuse : p.specular) = bits;
            } else {
                *coords[field] = bad;
            }
            SameStart(fast, ref, rng);
            const std::vector<uint8_t> before = Bytes(fast);
            PlatRasterState s = StateOf(pass, tex, 0);
            s.target = fast;
            ASSERT_EQ(Plat_RasterDrawFan(&s, v.data(), 4), PLAT_DISPLAY_OK);
            s.target = ref;
            ASSERT_EQ(Plat_RasterDrawFanPerPixel(&s, v.data(), 4), PLAT_DISPLAY_OK);
            EXPECT_EQ(Bytes(fast), Bytes(ref)) << "field " << field << " value " << bad;
            if (colour) EXPECT_NE(Bytes(fast), before) << "field " << field << " value " << bad;
            else EXPECT_EQ(Bytes(fast), before) << "field " << field << " value " << bad;
        }
}

// A fan drawn under the very state record of the fan before it, after what
// the state points to changed in between: a texture or the targets freed
// and made again (the allocator may well hand the freed records back, the
// state's bytes then staying as they were), a depth buffer of the wrong
// size, a lost target, a field of the state changed in place. Each draws,
// or fails, as the per-pixel path does under the state as it now is.
TEST_F(RasterFastPathTest, FansAfterTheirStatesSurfacesChangedDrawWithTheSurfacesAsTheyAre)
{
    constexpr int kW = 40, kH = 30;
    const uint32_t video = PLAT_SURFACE_TARGET | PLAT_SURFACE_VIDEO;
    std::mt19937 rng(31);
    const PlatRasterVertex fan[] = {{3.2f, 2.7f, 0.2f, 1.f, 0xFF2060A0u, 0xFF000000u, 0.1f, 0.2f},
                                    {36.6f, 4.1f, 0.4f, 0.5f, 0xC0A06020u, 0xFF000000u, 1.3f, 0.1f},
                                    {33.9f, 26.4f, 0.7f, 0.25f, 0x80FFFFFFu, 0xFF000000u, 1.2f, 1.4f},
                                    {2.5f, 25.8f, 0.9f, 1.f, 0xFF000000u, 0xFF000000u, 0.3f, 1.1f}};
    struct Change {
        const char* what;
        int result; // of both paths, after the change
    };
    const Change changes[] = {
        {"texture made again, 8888 of 16 by 4", PLAT_DISPLAY_OK},
        {"targets made again, wider", PLAT_DISPLAY_OK},
        {"depth made again, narrower than the target", PLAT_DISPLAY_INVALID},
        {"target lost", PLAT_DISPLAY_LOST},
        {"blending turned off in the state", PLAT_DISPLAY_OK},
    };
    for (int c = 0; c < int(sizeof changes / sizeof changes[0]); ++c) {
        PlatSurface fast = Make(kW, kH, PlatPixel_565, video), ref = Make(kW, kH, PlatPixel_565, video);
        PlatSurface fastZ = Make(kW, kH, PlatPixel_Depth16), refZ = Make(kW, kH, PlatPixel_Depth16);
        PlatSurface tex = Make(8, 8, PlatPixel_565);
        ASSERT_TRUE(fast && ref && fastZ && refZ && tex);
        Randomise(tex, rng);
        auto remake = [&](PlatSurface& s, int w, int h, PlatPixelKind kind, uint32_t flags) {
            surfaces_.erase(std::find(surfaces_.begin(), surfaces_.end(), s));
            Plat_SurfaceDestroy(s);
            s = Make(w, h, kind, flags);
            ASSERT_NE(s, nullptr);
        };
        PlatRasterState fastState = StateOf({1, 1, PlatBlend_SrcAlpha, PlatBlend_InvSrcAlpha, 1, 1, 0, 0}, tex, 0);
        fastState.target = fast;
        fastState.depth = fastZ;
        PlatRasterState refState = fastState;
        refState.target = ref;
        refState.depth = refZ;
        auto drawBoth = [&](int want) {
            EXPECT_EQ(Plat_RasterDrawFan(&fastState, fan, 4), want) << changes[c].what;
            EXPECT_EQ(Plat_RasterDrawFanPerPixel(&refState, fan, 4), want) << changes[c].what;
        };
        SameStart(fast, ref, rng);
        CopyInto(fastZ, std::vector<uint8_t>(Bytes(fastZ).size(), 0xFF));
        CopyInto(refZ, Bytes(fastZ));
        drawBoth(PLAT_DISPLAY_OK);
        switch (c) {
        case 0:
            remake(tex, 16, 4, PlatPixel_XRGB8888, 0);
            Randomise(tex, rng);
            break;
        case 1:
            remake(fast, kW + 13, kH, PlatPixel_565, video);
            remake(fastZ, kW + 13, kH, PlatPixel_Depth16, PLAT_SURFACE_TARGET);
            remake(ref, kW + 13, kH, PlatPixel_565, video);
            remake(refZ, kW + 13, kH, PlatPixel_Depth16, PLAT_SURFACE_TARGET);
            SameStart(fast, ref, rng);
            SameStart(fastZ, refZ, rng);
            break;
        case 2:
            remake(fastZ, kW / 2, kH, PlatPixel_Depth16, PLAT_SURFACE_TARGET);
            remake(refZ, kW / 2, kH, PlatPixel_Depth16, PLAT_SURFACE_TARGET);
            break;
        case 3:
            Plat_DisplayForceLost(display_);
            break;
        case 4:
            fastState.blendEnable = refState.blendEnable = 0;
            break;
        }
        fastState.texture = refState.texture = tex;
        fastState.target = fast;
        fastState.depth = fastZ;
        refState.target = ref;
        refState.depth = refZ;
        drawBoth(changes[c].result);
        if (c == 3) {
            ASSERT_EQ(Plat_DisplayRestoreAll(display_), PLAT_DISPLAY_OK);
            drawBoth(PLAT_DISPLAY_OK);
        }
        EXPECT_EQ(Bytes(fast), Bytes(ref)) << changes[c].what;
        if (changes[c].result == PLAT_DISPLAY_OK) {
            EXPECT_EQ(Bytes(fastZ), Bytes(refZ)) << changes[c].what;
        }
    }
}

// Render targets with rows of a kilobyte and more take an odd number of
// 64-byte lines, so that a column of pixels spreads over every cache set;
// smaller rows, and every other surface (textures report their stride as
// their width), stay packed. The pitch stays a whole number of pixels.
TEST_F(RasterFastPathTest, WideRenderTargetsTakeAnOddNumberOfCacheLines)
{
    struct Case {
        int width;
        PlatPixelKind kind;
        uint32_t flags;
        int pitch;
    };
    const uint32_t target = PLAT_SURFACE_TARGET;
    const Case cases[] = {
        {1280, PlatPixel_XRGB8888, target, 81 * 64}, // 80 lines: one more
        {1280, PlatPixel_565, target, 41 * 64},      // 40 lines: one more
        {1280, PlatPixel_Depth16, target | PLAT_SURFACE_VIDEO, 41 * 64},
        {256, PlatPixel_XRGB8888, target, 17 * 64}, // exactly a kilobyte
        {300, PlatPixel_XRGB8888, target, 19 * 64}, // 18.75 lines: rounded up to an odd count
        {330, PlatPixel_XRGB8888, target, 21 * 64}, // 20.6 lines: 21 already odd
        {255, PlatPixel_XRGB8888, target, 1020},    // under a kilobyte: packed
        {1280, PlatPixel_XRGB8888, 0, 5120},        // not a render target: packed
        {1280, PlatPixel_565, PLAT_SURFACE_VIDEO, 2560},
    };
    for (const Case& c : cases) {
        PlatSurface s = Make(c.width, 3, c.kind, c.flags);
        ASSERT_TRUE(s);
        PlatSurfaceDesc d;
        ASSERT_EQ(Plat_SurfaceGetDesc(s, &d), PLAT_DISPLAY_OK);
        EXPECT_EQ(d.pitch, c.pitch) << c.width << " kind " << c.kind << " flags " << c.flags;
    }
}

} // namespace
