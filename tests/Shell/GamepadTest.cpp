/*
 * These tests drive the gamepad rows from configuration text and file image to key messages. Rows
 * sit in the global GamepadMaps from index 1 up, while row 0's binding field holds the count of
 * used rows. Most tests write rows or simulate buttons, call one Gamepad function, then compare
 * the row, the returned sound name or the messages left in the queue. Simulated buttons come from
 * an input script that advances with Plat_FrameTick, so a tick has to come before the code that
 * reads them. The last two tests replace the headless backend with SDL and put it back when they
 * finish.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Text.h"
#include "Platform/Platform.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Gamepad.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/UiTestSupport.h"

namespace {
// The row table, the capture id and the simulated joystick are process-wide state, so they are
// reset around each test; a row left behind would shift the indices the next test expects.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(GamepadMaps, 0, sizeof GamepadMaps);
        MenuCaptureId = -1;
    }
    void TearDown() override
    {
        std::memset(GamepadMaps, 0, sizeof GamepadMaps);
        MenuCaptureId = -1;
        Plat_JoystickSimulate(0);
    }
    // Row 0's count goes stale when a test writes rows directly, so it is recounted before it is
    // read.
    static int UsedRows()
    {
        Gamepad_CountRows();
        return GamepadMaps[0].binding;
    }
    uitest::UiWorld world;
};

bool SameRow(const GamepadMap& a, const GamepadMap& b)
{
    // A byte comparison also catches a difference in a field that the test does not check by name.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST_F(GamepadTest, ConfigurationValuesMapButtonsToKeys)
{
    struct Case {
        const char* value;
        uint32_t buttons; // 0: maps nothing
        int key;
    };
    // Button n sets bit n - 1, so "1,3" gives 0x5 and 32 gives 0x80000000. In "F5,x,1y,02" only 02
    // counts as a number, which leaves 0x2. An unknown long key name falls back to its first
    // letter, and a value with no button from 1 to 32 adds no row.
    const Case cases[] = {
        {"ESPACIO,1,3", 0x5, 32},
        {"q 2", 0x2, 'Q'},
        {"NUMPAD. , 32", 0x80000000u, 110},
        {"F5,x,1y,02", 0x2, 116},
        {"ESPACIOSUPERLARGO 4", 0x8, 'E'},
        {"Q", 0, 0},
        {"Q,0,33,-1", 0, 0},
        {"", 0, 0},
        {",,,", 0, 0},
    };
    for (const Case& c : cases) {
        // With the table emptied, each accepted value lands in row 1, where the comparison looks
        // for it.
        std::memset(GamepadMaps, 0, sizeof GamepadMaps);
        EXPECT_EQ(Gamepad_AddConfigValue(c.value), c.buttons ? 1 : 0) << c.value;
        if (c.buttons) {
            EXPECT_TRUE(SameRow(GamepadMaps[1], GamepadMap {0, c.buttons, 1, 0, c.key, 0})) << c.value;
        }
    }
}

TEST_F(GamepadTest, TheFileKeepsMenuRowsAndTheConfigurationIsReadAgain)
{
    // The second value ends in a number of 200 digits, which must not cost the row its key or its
    // valid button 5.
    shelltest::WriteFile(world.dir().file("zorvane3d.ini"),
                         "[zorvane3d]\ngamepad_a_tecla_1=ESPACIO,1,3\ngamepad_a_tecla_2=A,5," + std::string(200, '9') +
                             "\ngamepad_a_tecla_4=F1,6\n");
    Gamepad_Load();
    // Key 3 is missing: reading stops there.
    EXPECT_EQ(UsedRows(), 2);
    EXPECT_EQ(GamepadMaps[2].configuredKey, 'A');
    GamepadMaps[3] = GamepadMap {31, 0x3, 1, 1, 0, 0};
    ASSERT_EQ(Gamepad_Save(), 1);
    EXPECT_EQ(shelltest::ReadFile(world.dir().file("Gamepad.dat")).size(), 2428u);

    // Two loads in a row show that configured rows are replaced and not added again: two from the
    // configuration plus the menu's one make 3.
    Gamepad_Load();
    Gamepad_Load();
    EXPECT_EQ(UsedRows(), 3);
    EXPECT_TRUE(SameRow(*Gamepad_FindBinding(31), GamepadMap {31, 0x3, 1, 1, 0, 0}));
}

TEST_F(GamepadTest, BadRowsAreDroppedAndAWrongSizeTakesNone)
{
    uint8_t image[kGamepadFileSize];
    GamepadMaps[1] = GamepadMap {31, 0x1, 1, 1, 0, 0};
    GamepadMaps[2] = GamepadMap {70, 0x1, 1, 1, 0, 0};  // no such binding
    GamepadMaps[3] = GamepadMap {32, 0x1, 2, 2, 0, 0};  // used is not 0 or 1
    GamepadMaps[4] = GamepadMap {33, 0x1, 1, 999, 0, 0}; // key past 255
    GamepadMaps[5] = GamepadMap {34, 0x1, 1, 39, 0, 0};
    // A wrong count in the image is not believed: after loading, row 0 holds the 2 rows that
    // passed.
    GamepadMaps[0].binding = 77;
    Gamepad_MakeFileImage(image);
    EXPECT_EQ(Gamepad_ApplyFileImage(image, sizeof image), 2);
    EXPECT_EQ(GamepadMaps[0].binding, 2);
    EXPECT_EQ(GamepadMaps[2].used, 0);
    // Dropping bad rows does not close the gaps, so the good row 5 keeps its index.
    EXPECT_EQ(GamepadMaps[5].binding, 34);
    // One byte short is enough to refuse the image, and the table ends up empty instead of keeping
    // its earlier rows.
    EXPECT_EQ(Gamepad_ApplyFileImage(image, sizeof image - 1), 0);
    EXPECT_EQ(UsedRows(), 0);
}

TEST_F(GamepadTest, EscapeInACaptureAssignsTheHeldButtonsOrClearsThemWithCapsLock)
{
    Plat_JoystickSimulate(1);
    // With no button held there is nothing to assign: the capture gives no sound and writes no
    // file.
    MenuCaptureId = 33;
    EXPECT_EQ(Gamepad_AssignCaptured(), nullptr);
    EXPECT_FALSE(shelltest::FileExists(world.dir().file("Gamepad.dat")));

    Plat_JoystickSimulate(1);
    ASSERT_EQ(Plat_InputScriptLoadText("0 joybutton 2 1\n0 joybutton 4 1\n"), 2);
    // The script's frame 0 events take effect at this tick; buttons 2 and 4 then read as 0x2 | 0x8
    // = 0xA.
    Plat_FrameTick();
    EXPECT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");
    EXPECT_TRUE(SameRow(GamepadMaps[1], GamepadMap {33, 0xA, 1, 37, 0, 0}));
    EXPECT_EQ(shelltest::ReadFile(world.dir().file("Gamepad.dat")).size(), 2428u);

    // 0x14 is the virtual key code of Caps Lock.
    Plat_SendKey(0x14, 1);
    EXPECT_STREQ(Gamepad_AssignCaptured(), "borrar_boton_gamepad.wav");
    EXPECT_EQ(UsedRows(), 0);
    Plat_SendKey(0x14, 0);

    // Every row is taken by configured mappings, so the capture, with its buttons still held,
    // finds no free row and must leave the table unchanged.
    for (int i = 1; i <= kGamepadRows; ++i)
        GamepadMaps[i] = GamepadMap {0, 0x1, 1, 0, 'A', 0};
    EXPECT_EQ(Gamepad_AssignCaptured(), nullptr);
    EXPECT_EQ(UsedRows(), 100);
    EXPECT_EQ(Gamepad_FindBinding(33), nullptr);
}

// Caps Lock switched on (pressed and let go) clears as holding it does;
// switched off again, the held buttons are assigned once more.
TEST_F(GamepadTest, CapsLockSwitchedOnClearsTheBindingsButtons)
{
    Plat_JoystickSimulate(1);
    MenuCaptureId = 33;
    ASSERT_EQ(Plat_InputScriptLoadText("0 joybutton 2 1\n"), 1);
    Plat_FrameTick();
    ASSERT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");

    Plat_SendKey(0x14, 1);
    Plat_SendKey(0x14, 0);
    EXPECT_STREQ(Gamepad_AssignCaptured(), "borrar_boton_gamepad.wav");
    EXPECT_EQ(Gamepad_FindBinding(33), nullptr);
    // While Caps Lock stays on the result alternates: a binding that has buttons loses them, and
    // one that has none gets the held buttons.
    EXPECT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");
    EXPECT_STREQ(Gamepad_AssignCaptured(), "borrar_boton_gamepad.wav");

    Plat_SendKey(0x14, 1);
    Plat_SendKey(0x14, 0);
    EXPECT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");
    EXPECT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");
    EXPECT_NE(Gamepad_FindBinding(33), nullptr);
}

TEST_F(GamepadTest, HeldButtonsPressTheirKeysAndReleaseThem)
{
    // Row 1 needs buttons 1 and 3 together and names its key directly; row 2 needs button 2 and
    // comes out as 'K' through KeyRemap[1].
    GamepadMaps[1] = GamepadMap {0, 0x5, 1, 0, 32, 0};
    GamepadMaps[2] = GamepadMap {31, 0x2, 1, 1, 0, 0};
    KeyRemap[1] = 'K';
    Plat_JoystickSimulate(1);
    ASSERT_EQ(Plat_InputScriptLoadText("0 joybutton 1 1\n1 joybutton 3 1\n1 joybutton 2 1\n2 joybutton 1 0\n"), 4);
    std::string events;
    for (int frame = 0; frame < 3; ++frame) {
        Plat_FrameTick();
        Gamepad_SendKeys();
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1))
            if (m.message == PLAT_WM_KEYDOWN || m.message == PLAT_WM_KEYUP)
                events += std::string(m.message == PLAT_WM_KEYDOWN ? "+" : "-") + static_cast<char>(m.wParam);
    }
    // Frame 0 holds only button 1, half of the pair, and sends nothing. Frame 1 completes both
    // rows: space and K go down. Frame 2 lets go of button 1, which releases space, while K stays
    // held and is not sent again.
    EXPECT_EQ(events, "+ +K- ");
}

// A pad seen through SDL's game-controller support: a virtual controller
// attached to SDL, with the SDL backend on SDL's dummy video driver.
TEST(GamepadSdl, AVirtualControllerIsReadMappedAndBoundFromTheControlsPage)
{
    shelltest::ScratchDir dir;
    Plat_Shutdown();
    // The driver is chosen from the environment when SDL's video starts, so it must be set before
    // Plat_Init.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Plat_SetBackend(PlatBackend_Sdl);
    if (!Plat_Init())
        GTEST_SKIP() << "SDL does not start here";
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    Keys_ResetDefaults();
    ASSERT_EQ(Plat_SdlTestAttachGamepad(), 1);
    EXPECT_EQ(Plat_JoystickCount(), 1);
    PlatJoyCaps caps {};
    ASSERT_EQ(Plat_JoystickGetCaps(0, &caps), 1);
    EXPECT_GE(caps.numButtons, 15u);

    // A and X held; D-pad up also shows as the point of view.
    ASSERT_EQ(Plat_SdlTestGamepadButton(1, 1), 1);
    ASSERT_EQ(Plat_SdlTestGamepadButton(3, 1), 1);
    ASSERT_EQ(Plat_SdlTestGamepadButton(12, 1), 1);
    PlatJoyInfo info {};
    ASSERT_EQ(Plat_JoystickRead(0, &info), 1);
    // Buttons are numbered from 1 here too: 1 and 3 give 0x5, and D-pad up, number 12, gives bit
    // 11. A point of view of 0 means up, and buttonNumber counts the three held buttons.
    EXPECT_EQ(info.buttons, 0x5u | (1u << 11));
    EXPECT_EQ(info.pov, 0u);
    EXPECT_EQ(info.buttonNumber, 3u);
    // The capture takes whatever is held, so the D-pad is let go first to leave just 1 and 3 for
    // the binding.
    Plat_SdlTestGamepadButton(12, 0);

    MenuCaptureId = 53;
    EXPECT_STREQ(Gamepad_AssignCaptured(), "nuevo_boton_gamepad.wav");
    MenuCaptureId = -1;
    EXPECT_EQ(shelltest::ReadFile(dir.file("Gamepad.dat")).size(), 2428u);
    char text[kKeyTextSize];
    Keys_KeyText(Keys_GetKeyData(53), text, sizeof text);
    EXPECT_STREQ(text, "ESPACIO (1 3)");
    // Loading again shows that the binding comes back from the saved file.
    Gamepad_Load();
    ASSERT_NE(Gamepad_FindBinding(53), nullptr);
    EXPECT_EQ(Gamepad_FindBinding(53)->buttons, 0x5u);

    // Held, the pair presses the binding's key; let go, it is released.
    Gamepad_ResetKeyState();
    EXPECT_EQ(Gamepad_SendKeys(), 1);
    EXPECT_TRUE(Plat_IsKeyDown(' '));
    // Button 1 is still down, but a mapping needs all its buttons, so losing one releases the key.
    Plat_SdlTestGamepadButton(3, 0);
    EXPECT_EQ(Gamepad_SendKeys(), 1);
    EXPECT_FALSE(Plat_IsKeyDown(' '));

    Plat_SdlTestDetachGamepad();
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
}

// The game turns with the joystick's Z axis, taken as centred when the pad
// is first read: the right stick and the triggers (right minus left) must
// rest at that centre and deflect it both ways.
TEST(GamepadSdl, TheRightStickAndTheTriggersTurnBothWaysAroundTheCentredZAxis)
{
    Plat_Shutdown();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Plat_SetBackend(PlatBackend_Sdl);
    if (!Plat_Init())
        GTEST_SKIP() << "SDL does not start here";
    ASSERT_EQ(Plat_SdlTestAttachGamepad(), 1);
    enum { kRightX = 2, kRightY = 3, kLeftTrigger = 4, kRightTrigger = 5 };
    // A virtual pad's axes are raw: a trigger at rest is the low end.
    constexpr int kReleased = -32768, kPulled = 32767;
    // Both triggers go to their low end before the first reading; left at the middle of the raw
    // range they would count as half pulled.
    Plat_SdlTestGamepadAxis(kLeftTrigger, kReleased);
    Plat_SdlTestGamepadAxis(kRightTrigger, kReleased);
    auto z = [] {
        PlatJoyInfo info {};
        EXPECT_EQ(Plat_JoystickRead(0, &info), 1);
        // The signed value lets an offset below the centre come out negative.
        return static_cast<int>(info.z);
    };
    const int centre = z();
    EXPECT_NEAR(centre, static_cast<int>(kPlatJoyAxisCentre), 1) << "at rest the turning axis is centred";
    constexpr int kPastDeadZone = 20000;
    struct Case {
        int axis, value;
        int sign; // which way Z leaves the centre
    };
    const Case cases[] = {
        {kRightX, -32768, -1}, {kRightX, 32767, +1}, {kLeftTrigger, kPulled, -1}, {kRightTrigger, kPulled, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        ASSERT_EQ(Plat_SdlTestGamepadAxis(c.axis, c.value), 1);
        const int offset = z() - centre;
        // Multiplying by the expected sign checks direction and size at once: an offset of -30000
        // with sign -1 becomes 30000 and passes, while the same offset with sign +1 fails.
        EXPECT_GT(offset * c.sign, kPastDeadZone);
        // A stick rests at 0 but a trigger at its low end, so each goes back to its own rest
        // before the next case.
        Plat_SdlTestGamepadAxis(c.axis, c.axis == kRightX ? 0 : kReleased);
        EXPECT_NEAR(z(), centre, 1);
    }
    // Both triggers pulled cancel out.
    Plat_SdlTestGamepadAxis(kLeftTrigger, kPulled);
    Plat_SdlTestGamepadAxis(kRightTrigger, kPulled);
    EXPECT_NEAR(z(), centre, 1);
    // The right stick's y is the pitch axis R.
    Plat_SdlTestGamepadAxis(kRightY, 32767);
    PlatJoyInfo info {};
    ASSERT_EQ(Plat_JoystickRead(0, &info), 1);
    EXPECT_GT(static_cast<int>(info.r) - static_cast<int>(kPlatJoyAxisCentre), kPastDeadZone);
    Plat_SdlTestDetachGamepad();
    Plat_Shutdown();
    Plat_SetBackend(PlatBackend_Headless);
}
