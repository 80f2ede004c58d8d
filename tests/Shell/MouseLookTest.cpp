// The mouse look on the headless window, whose screen and client
// coordinates are the same.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Base/Error.h"
#include "Game/GameGlobals.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Shell/WndProc.h"
#include "Shell/ShellTestUtil.h"

namespace {
class MouseLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shelltest::OpenHeadlessWindow();
        ASSERT_NE(window, nullptr);
        GameVars.MouseLookEnabled = 1;
        WndProcVars.CursorClipped = 1;
        // Nine and -1 are results that no case here produces, so a value that the call leaves
        // alone can be told from one it writes.
        GameVars.MouseTurnX = GameVars.MouseTurnY = 9.0f;
        GameVars.MouseX = GameVars.MouseY = -1;
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so the usual values are put back for whatever runs
        // next.
        WndProcVars.CursorClipped = 1;
        GameVars.MouseLookEnabled = 1;
        Plat_Shutdown();
    }
    static void CursorAt(int* x, int* y)
    {
        Plat_GetCursorPos(x, y);
    }
    PlatWindow window = nullptr;
};

// A cursor position, a client size and the clip flag, followed by the expected turns and where the
// cursor must be afterwards.
struct LookCase {
    int x, y, w, h;
    int clipped;
    float turnX, turnY;
    int afterX, afterY;
};

TEST_F(MouseLook, TurnsByTheDistanceFromTheCentreAndRecentresOnlyWhileClipped)
{
    // A pixel is worth 1/350 of a turn unit, and the turn is centre minus cursor: x 670 in a width
    // of 640 gives (320 - 670) / 350 = -1.
    const float k = 1.0f / 350.0f;
    const LookCase cases[] = {
        {320, 240, 640, 480, 1, 0.0f, 0.0f, 320, 240},
        {670, 240, 640, 480, 1, -350.0f * k, 0.0f, 320, 240},
        {0, 0, 640, 480, 1, 320.0f * k, 240.0f * k, 320, 240},
        {320, 590, 640, 480, 1, 0.0f, -350.0f * k, 320, 240},
        // An odd size: the turn uses the exact half, the centre point the
        // integer one.
        {0, 0, 641, 481, 1, 320.5f * k, 240.5f * k, 320, 240},
        {670, 240, 640, 480, 0, -350.0f * k, 0.0f, 670, 240},
        {10, 400, 800, 600, 0, 390.0f * k, -100.0f * k, 10, 400},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " in " << c.w << "x" << c.h << " clipped "
                                        << c.clipped);
        WndProcVars.CursorClipped = c.clipped;
        Plat_SetCursorPos(c.x, c.y);
        Calvid_MouseLook(window, c.w, c.h);
        // The stored position is the one read before any move to the centre.
        EXPECT_EQ(GameVars.MouseX, c.x);
        EXPECT_EQ(GameVars.MouseY, c.y);
        EXPECT_FLOAT_EQ(GameVars.MouseTurnX, c.turnX);
        EXPECT_FLOAT_EQ(GameVars.MouseTurnY, c.turnY);
        int x = 0;
        int y = 0;
        CursorAt(&x, &y);
        // Without clipping the turn is still computed, but the cursor stays where it was put.
        EXPECT_EQ(x, c.afterX);
        EXPECT_EQ(y, c.afterY);
    }
}

TEST_F(MouseLook, WithMouseLookOffOnlyThePositionIsRead)
{
    GameVars.MouseLookEnabled = 0;
    Plat_SetCursorPos(100, 50);
    Calvid_MouseLook(window, 640, 480);
    EXPECT_EQ(GameVars.MouseX, 100);
    EXPECT_EQ(GameVars.MouseY, 50);
    // The turns keep the values from SetUp, and the cursor is not centred although clipping is on.
    EXPECT_EQ(GameVars.MouseTurnX, 9.0f);
    EXPECT_EQ(GameVars.MouseTurnY, 9.0f);
    int x = 0;
    int y = 0;
    CursorAt(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

TEST_F(MouseLook, WithoutTheFocusNothingHappens)
{
    ASSERT_EQ(Plat_InputScriptLoadText("0 focus 0\n"), 1);
    // The script takes the focus away when the frame tick runs, so the tick must come before the
    // call under test.
    Plat_FrameTick();
    Plat_SetCursorPos(100, 50);
    Calvid_MouseLook(window, 640, 480);
    EXPECT_EQ(GameVars.MouseX, -1);
    EXPECT_EQ(GameVars.MouseTurnX, 9.0f);
    int x = 0;
    int y = 0;
    CursorAt(&x, &y);
    // Without the focus the cursor must not be pulled to the centre, 320.
    EXPECT_EQ(x, 100);
}
} // namespace
