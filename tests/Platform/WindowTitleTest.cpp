// The window-title lookup that stands in for a window search: only the
// program's own window is in sight.
#include "Platform/System.h"
#include "Platform/Window.h"
#include "PlatformTestUtil.h"

using PlatformWindowTitleTest = PlatformTest;

TEST_F(PlatformWindowTitleTest, OnlyTheProgramsOwnWindowIsFound)
{
    EXPECT_EQ(Plat_FindWindowTitle("Zorvane 3D \xF1"), 0) << "no window yet";
    PlatWindow w = Plat_WindowCreate("Zorvane 3D \xF1", 320, 200);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Plat_FindWindowTitle("Zorvane 3D \xF1"), 1);
    EXPECT_EQ(Plat_FindWindowTitle("Bloc de notas"), 0);
    EXPECT_EQ(Plat_FindWindowTitle(nullptr), 0);
    Plat_WindowDestroy(w);
}
