// SDL backend of the joystick: SDL joysticks read the way WinMM reports
// them. Each slot of joyGetNumDevs is one SDL device index, opened on first
// use and reopened when it was unplugged. A device kind of its own (SDL's
// game controllers, for instance) adds an open and a read for its Device
// and leaves the shared half untouched.
#include <SDL.h>

#include "Platform/Encoding.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
// SDL axes run -32768..32767; WinMM's 0..65535.
constexpr int kSdlAxisOffset = 32768;
// Hundredths of a degree clockwise from up, as WinMM's point of view.
constexpr uint32_t kPovUp = 0, kPovRightUp = 4500, kPovRight = 9000, kPovRightDown = 13500, kPovDown = 18000,
                   kPovLeftDown = 22500, kPovLeft = 27000, kPovLeftUp = 31500;

struct Device {
    SDL_Joystick* joystick;
};

struct JoyState {
    int up;
    Device devices[kPlatJoyMaxSticks];
};
JoyState g_joy;

bool Ready()
{
    if (!g_joy.up) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return false;
        g_joy.up = 1;
    }
    SDL_JoystickUpdate();
    return true;
}

void Close(Device& d)
{
    if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d = Device {};
}

Device* Open(int index)
{
    if (!Ready() || index >= SDL_NumJoysticks())
        return nullptr;
    Device& d = g_joy.devices[index];
    if (d.joystick && !SDL_JoystickGetAttached(d.joystick))
        Close(d);
    if (!d.joystick)
        d.joystick = SDL_JoystickOpen(index);
    return d.joystick ? &d : nullptr;
}

uint32_t AxisValue(SDL_Joystick* stick, int axis)
{
    if (axis >= SDL_JoystickNumAxes(stick))
        return kPlatJoyAxisCentre;
    return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(stick, axis)) + kSdlAxisOffset) & kPlatJoyAxisMax;
}

uint32_t HatToPov(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return kPovUp;
    case SDL_HAT_RIGHTUP: return kPovRightUp;
    case SDL_HAT_RIGHT: return kPovRight;
    case SDL_HAT_RIGHTDOWN: return kPovRightDown;
    case SDL_HAT_DOWN: return kPovDown;
    case SDL_HAT_LEFTDOWN: return kPovLeftDown;
    case SDL_HAT_LEFT: return kPovLeft;
    case SDL_HAT_LEFTUP: return kPovLeftUp;
    default: return kPlatJoyPovCentered;
    }
}

uint32_t Clamped(int value, int most)
{
    return value < 0 ? 0 : (value > most ? static_cast<uint32_t>(most) : static_cast<uint32_t>(value));
}

int Count(void)
{
    return Ready() ? SDL_NumJoysticks() : 0;
}

int Caps(int index, PlatJoyCaps* out)
{
    const Device* d = Open(index);
    if (!d)
        return 0;
    SDL_Joystick* stick = d->joystick;
    const char* name = SDL_JoystickName(stick);
    Plat_Utf8ToCp1252(name ? name : "", out->name, sizeof out->name);
    const int axes = SDL_JoystickNumAxes(stick);
    out->numButtons = Clamped(SDL_JoystickNumButtons(stick), kPlatJoyMaxButtons);
    out->numAxes = Clamped(axes, kPlatJoyMaxAxes);
    out->hasZ = axes > 2;
    out->hasR = axes > 3;
    return 1;
}

int Read(int index, PlatJoyInfo* out)
{
    const Device* d = Open(index);
    if (!d)
        return 0;
    SDL_Joystick* stick = d->joystick;
    uint32_t* const axes[kPlatJoyMaxAxes] = {&out->x, &out->y, &out->z, &out->r, &out->u, &out->v};
    for (int a = 0; a < kPlatJoyMaxAxes; ++a)
        *axes[a] = AxisValue(stick, a);
    const int buttons = SDL_JoystickNumButtons(stick);
    for (int b = 0; b < buttons && b < kPlatJoyMaxButtons; ++b)
        if (SDL_JoystickGetButton(stick, b))
            out->buttons |= 1u << b;
    if (SDL_JoystickNumHats(stick) > 0)
        out->pov = HatToPov(SDL_JoystickGetHat(stick, 0));
    return 1;
}

void Shutdown(void)
{
    for (Device& d : g_joy.devices)
        Close(d);
    if (g_joy.up)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joy = JoyState {};
}
} // namespace

const PlatJoyOps kPlatJoySdl = {Count, Caps, Read, Shutdown};
