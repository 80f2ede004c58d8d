// The display's list of surfaces: whatever order surfaces are destroyed in,
// the ones left are the ones a lost display marks and restores, their video
// memory comes back, and closing the display destroys exactly the rest.
#include "Platform/Display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(PlatformDisplaySurfaces, DestroyInAnyOrderKeepsTheRestListed)
{
    struct Case {
        const char* what;
        std::vector<int> destroyed;  // indices of the six surfaces, in order
    };
    const Case cases[] = {
        {"newest first", {5, 4}},
        {"oldest first", {0, 1}},
        {"from the middle", {2, 3}},
        {"alternate", {1, 3, 5}},
        {"all but one", {0, 2, 4, 5, 1}},
        {"all", {3, 0, 5, 1, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plat_DisplayConfigureHeadless(nullptr);
        PlatDisplay d = Plat_DisplayOpen(0, nullptr);
        ASSERT_NE(d, nullptr);
        const int live = Plat_DisplayLiveSurfaceCount();
        const int64_t free = Plat_DisplayVideoMemoryFree(d);
        std::vector<PlatSurface> s;
        for (int i = 0; i < 6; ++i)
            s.push_back(Plat_SurfaceCreate(d, 8 + i, 4, PlatPixel_565, PLAT_SURFACE_VIDEO, nullptr));
        for (PlatSurface x : s)
            ASSERT_NE(x, nullptr);
        std::vector<bool> gone(s.size(), false);
        for (int i : c.destroyed) {
            Plat_SurfaceDestroy(s[i]);
            gone[i] = true;
        }
        const int left = 6 - int(c.destroyed.size());
        EXPECT_EQ(Plat_DisplayLiveSurfaceCount(), live + left);
        Plat_DisplayForceLost(d);
        for (size_t i = 0; i < s.size(); ++i) {
            if (!gone[i]) {
                EXPECT_EQ(Plat_SurfaceIsLost(s[i]), 1) << i;
            }
        }
        EXPECT_EQ(Plat_DisplayRestoreAll(d), PLAT_DISPLAY_OK);
        for (size_t i = 0; i < s.size(); ++i) {
            if (!gone[i]) {
                EXPECT_EQ(Plat_SurfaceIsLost(s[i]), 0) << i;
            }
        }
        // A surface made after the removals joins the list as well.
        PlatSurface late = Plat_SurfaceCreate(d, 3, 3, PlatPixel_565, PLAT_SURFACE_VIDEO, nullptr);
        ASSERT_NE(late, nullptr);
        Plat_DisplayForceLost(d);
        EXPECT_EQ(Plat_SurfaceIsLost(late), 1);
        Plat_DisplayRestoreAll(d);
        Plat_DisplayClose(d);
        EXPECT_EQ(Plat_DisplayLiveSurfaceCount(), live);
        PlatDisplay again = Plat_DisplayOpen(0, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Plat_DisplayVideoMemoryFree(again), free);
        Plat_DisplayClose(again);
    }
}

// A fill sets every pixel of every row to the value (16-bit surfaces take
// its low half) and leaves the bytes past a row's end alone: one repeated
// byte or not, odd widths, render targets whose rows are padded.
TEST(PlatformDisplaySurfaces, FillSetsEveryPixelAndNothingPastTheRows)
{
    struct Case {
        PlatPixelKind kind;
        int width;
        uint32_t value, pixel;
    };
    const Case cases[] = {
        {PlatPixel_Depth16, 37, 0xFFFFu, 0xFFFFu}, {PlatPixel_565, 37, 0x1234u, 0x1234u},
        {PlatPixel_565, 64, 0xABCD0000u, 0u},     {PlatPixel_565, 5, 0x7F7Fu, 0x7F7Fu},
        {PlatPixel_XRGB8888, 37, 0x00102030u, 0x00102030u}, {PlatPixel_XRGB8888, 3, 0u, 0u},
        {PlatPixel_XRGB8888, 640, 0x5A5A5A5Au, 0x5A5A5A5Au},
    };
    Plat_DisplayConfigureHeadless(nullptr);
    PlatDisplay d = Plat_DisplayOpen(0, nullptr);
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " width " << c.width << " value " << c.value);
        constexpr int kHeight = 9;
        PlatSurface s = Plat_SurfaceCreate(d, c.width, kHeight, c.kind, PLAT_SURFACE_TARGET, nullptr);
        ASSERT_NE(s, nullptr);
        void* p = nullptr;
        int pitch = 0;
        ASSERT_EQ(Plat_SurfaceLock(s, &p, &pitch), PLAT_DISPLAY_OK);
        std::memset(p, 0xA5, size_t(pitch) * kHeight);
        Plat_SurfaceUnlock(s);
        ASSERT_EQ(Plat_SurfaceFill(s, c.value), PLAT_DISPLAY_OK);
        ASSERT_EQ(Plat_SurfaceLock(s, &p, &pitch), PLAT_DISPLAY_OK);
        const int bpp = c.kind == PlatPixel_XRGB8888 ? 4 : 2;
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(p) + size_t(y) * pitch;
            for (int x = 0; x < c.width; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, row + size_t(x) * bpp, size_t(bpp));
                ASSERT_EQ(v, c.pixel) << "x " << x << " y " << y;
            }
            for (int b = c.width * bpp; b < pitch; ++b) ASSERT_EQ(row[b], 0xA5) << "padding byte " << b << " y " << y;
        }
        Plat_SurfaceUnlock(s);
        Plat_SurfaceDestroy(s);
    }
    Plat_DisplayClose(d);
}

} // namespace
