#include <cstdlib>

#include "Platform/Window.h"
#include "PlatformTestUtil.h"

using PlatformSdlTest = PlatformTest;

// The SDL backend on SDL's dummy video driver: the window and the calls the
// program makes on it work without a display.
TEST_F(PlatformSdlTest, DummyVideoWindowAndQueue)
{
    Plat_Shutdown();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Plat_SetBackend(PlatBackend_Sdl);
    if (!Plat_Init())
        GTEST_SKIP() << "SDL video cannot start here";
    EXPECT_EQ(Plat_GetBackend(), PlatBackend_Sdl);
    PlatWindow w = Plat_WindowCreate(" Zorvane 3D v5.0b (Build 01) \xF1", 570, 440);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Plat_WindowNativeHandle(w), nullptr);
    Plat_WindowShow(w, 1);
    int cw = 0, ch = 0;
    ASSERT_EQ(Plat_WindowGetClientSize(w, &cw, &ch), 1);
    EXPECT_EQ(cw, 570);
    EXPECT_EQ(ch, 440);
    Plat_ClipCursor(w, 1);
    Plat_ClipCursor(w, 0);
    Plat_ShowCursor(0);
    Plat_ShowCursor(1);
    Plat_PostQuitMessage(0);
    PlatMsg m {};
    bool quit = false;
    while (Plat_PeekMessage(&m, 1))
        quit = quit || m.message == PLAT_WM_QUIT;
    EXPECT_TRUE(quit);
    Plat_WindowDestroy(w);
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
}
