// The display's list of surfaces: whatever order surfaces are destroyed in,
// the ones left are the ones a lost display marks and restores, their video
// memory comes back, and closing the display destroys exactly the rest.
#include "Platform/Display.h"

#include <gtest/gtest.h>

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

} // namespace
