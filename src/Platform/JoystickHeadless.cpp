// Headless backend of the joystick: one simulated gamepad, present once the
// input script moves it ("joybutton", "joyaxis") or a test asks for it.
#include <cstring>

#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
// Keeps one pad's state in g_sim, which the PlatJoy setters and Plat_JoystickSimulate write and
// which Caps and Read copy out through the kPlatJoyHeadless table. Both readers answer 0 for an
// index other than 0 or while the pad is not present. Nothing is polled: a value stays until it is
// set again or reset.
struct Simulated {
    int present;
    uint32_t buttons;
    uint32_t axes[kPlatJoyMaxAxes];
};
Simulated g_sim;

int Count(void)
{
    return g_sim.present ? 1 : 0;
}

int Caps(int index, PlatJoyCaps* out)
{
    if (index != 0 || !g_sim.present)
        return 0;
    PlatText_Copy(out->name, sizeof out->name, "Gamepad");
    out->numButtons = kPlatJoyMaxButtons;
    out->numAxes = kPlatJoyMaxAxes;
    out->hasZ = out->hasR = 1;
    return 1;
}

int Read(int index, PlatJoyInfo* out)
{
    if (index != 0 || !g_sim.present)
        return 0;
    out->x = g_sim.axes[0];
    out->y = g_sim.axes[1];
    out->z = g_sim.axes[2];
    out->r = g_sim.axes[3];
    out->u = g_sim.axes[4];
    out->v = g_sim.axes[5];
    out->buttons = g_sim.buttons;
    return 1;
}

void Shutdown(void) {}
} // namespace

const PlatJoyOps kPlatJoyHeadless = {Count, Caps, Read, Shutdown};

void PlatJoy_SetButton(int button, int down)
{
    if (button < 1 || button > kPlatJoyMaxButtons)
        return;
    g_sim.present = 1;
    // Buttons count from 1 and bits from 0: button 3 is 1u << 2, the value 4. The other buttons
    // keep their state.
    const uint32_t bit = 1u << (button - 1);
    g_sim.buttons = down ? (g_sim.buttons | bit) : (g_sim.buttons & ~bit);
}

void PlatJoy_SetAxis(int axis, uint32_t value)
{
    if (axis < 0 || axis >= kPlatJoyMaxAxes)
        return;
    g_sim.present = 1;
    g_sim.axes[axis] = value > kPlatJoyAxisMax ? kPlatJoyAxisMax : value;
}

void PlatJoy_Reset(void)
{
    g_sim = Simulated {};
    // Clearing leaves the axes at 0, which is not their rest position.
    for (uint32_t& a : g_sim.axes)
        a = kPlatJoyAxisCentre;
}

void Plat_JoystickSimulate(int present)
{
    // The reset also clears present, so it has to come first.
    PlatJoy_Reset();
    g_sim.present = present ? 1 : 0;
}
