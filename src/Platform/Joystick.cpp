// Joysticks and gamepads as WinMM reports them: the shared half checks the
// arguments, clears the records and counts the held buttons; the devices
// are the backend's (JoystickSdl.cpp, JoystickHeadless.cpp).
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
const PlatJoyOps& Ops()
{
    return *PlatCore_Ops().joystick;
}

uint32_t CountBits(uint32_t v)
{
    uint32_t n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}
} // namespace

int Plat_JoystickCount(void)
{
    const int n = Ops().count();
    return n < 0 ? 0 : (n > kPlatJoyMaxSticks ? kPlatJoyMaxSticks : n);
}

int Plat_JoystickGetCaps(int index, PlatJoyCaps* out)
{
    if (!out)
        return 0;
    *out = PlatJoyCaps {};
    if (index < 0 || index >= kPlatJoyMaxSticks)
        return 0;
    return Ops().caps(index, out);
}

int Plat_JoystickRead(int index, PlatJoyInfo* out)
{
    if (!out)
        return 0;
    *out = PlatJoyInfo {};
    out->x = out->y = out->z = out->r = out->u = out->v = kPlatJoyAxisCentre;
    out->pov = kPlatJoyPovCentered;
    if (index < 0 || index >= kPlatJoyMaxSticks || !Ops().read(index, out))
        return 0;
    out->buttonNumber = CountBits(out->buttons);
    return 1;
}
