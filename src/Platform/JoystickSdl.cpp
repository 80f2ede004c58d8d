// SDL backend of the joystick: SDL joysticks read the way WinMM reports
// them. Each slot of joyGetNumDevs is one SDL device index, opened on first
// use and reopened when it was unplugged. A device SDL knows as a game
// controller is read through its controller mapping, so that every pad
// numbers its buttons and axes alike: buttons in SDL's controller order
// (A = 1, B = 2, X = 3, Y = 4, back, guide, start, the stick presses, the
// shoulders, the four pad directions, ...) and its axes onto a joystick as
// the game reads one: x, y the left stick; z, the turning axis that rests at
// its centre, the right stick's x plus the triggers (right minus left, so
// either turns its own way); r the right stick's y; u the right stick's x
// and v the triggers alone; the pad directions also as the point of view.
// Triggers rest at zero on SDL: read as they are, a trigger taken as its
// axis's centre at rest could turn only one way.
#include <SDL.h>

#include "Platform/Encoding.h"
#include "Platform/Platform.h"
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
    SDL_GameController* controller; // null for a plain joystick
};

struct JoyState {
    int up;
    Device devices[kPlatJoyMaxSticks];
};
JoyState g_joy;

bool Ready()
{
    if (!g_joy.up) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        g_joy.up = 1;
    }
    SDL_GameControllerUpdate();
    SDL_JoystickUpdate();
    return true;
}

void Close(Device& d)
{
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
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
    if (!d.joystick && SDL_IsGameController(index)) {
        d.controller = SDL_GameControllerOpen(index);
        d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
    }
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

uint32_t ControllerAxis(SDL_GameController* pad, SDL_GameControllerAxis axis)
{
    return static_cast<uint32_t>(static_cast<int>(SDL_GameControllerGetAxis(pad, axis)) + kSdlAxisOffset) &
           kPlatJoyAxisMax;
}

uint8_t ControllerHat(SDL_GameController* pad)
{
    uint8_t hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP))
        hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN))
        hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT))
        hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
        hat |= SDL_HAT_RIGHT;
    return hat;
}

// An axis sum in SDL's range, as WinMM reports it.
uint32_t FromSdlRange(int value)
{
    constexpr int kLow = -32768, kHigh = 32767;
    value = value < kLow ? kLow : (value > kHigh ? kHigh : value);
    return static_cast<uint32_t>(value + kSdlAxisOffset);
}

void ReadController(SDL_GameController* pad, PlatJoyInfo* out)
{
    const int triggers = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) -
                         SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const int rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    out->x = ControllerAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    out->y = ControllerAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    out->z = FromSdlRange(rightX + triggers);
    out->r = ControllerAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    out->u = ControllerAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    out->v = FromSdlRange(triggers);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < kPlatJoyMaxButtons; ++b)
        if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)))
            out->buttons |= 1u << b;
    out->pov = HatToPov(ControllerHat(pad));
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
    const char* name = d->controller ? SDL_GameControllerName(d->controller) : SDL_JoystickName(stick);
    Plat_Utf8ToCp1252(name ? name : "", out->name, sizeof out->name);
    const int axes = d->controller ? SDL_CONTROLLER_AXIS_MAX : SDL_JoystickNumAxes(stick);
    out->numButtons =
        Clamped(d->controller ? SDL_CONTROLLER_BUTTON_MAX : SDL_JoystickNumButtons(stick), kPlatJoyMaxButtons);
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
    if (d->controller) {
        ReadController(d->controller, out);
        return 1;
    }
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
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    g_joy = JoyState {};
}
} // namespace

const PlatJoyOps kPlatJoySdl = {Count, Caps, Read, Shutdown};

namespace {
SDL_Joystick* g_testPad = nullptr;
int g_testPadIndex = -1;
} // namespace

int Plat_SdlTestAttachGamepad(void)
{
    if (Plat_GetBackend() != PlatBackend_Sdl || g_testPad || !Ready())
        return 0;
    g_testPadIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
    if (g_testPadIndex < 0)
        return 0;
    g_testPad = SDL_JoystickOpen(g_testPadIndex);
    return g_testPad ? 1 : 0;
}

int Plat_SdlTestGamepadButton(int button, int down)
{
    if (!g_testPad || button < 1 || button > SDL_CONTROLLER_BUTTON_MAX)
        return 0;
    return SDL_JoystickSetVirtualButton(g_testPad, button - 1, down ? 1 : 0) == 0 ? 1 : 0;
}

int Plat_SdlTestGamepadAxis(int axis, int value)
{
    if (!g_testPad || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return 0;
    const Sint16 v = static_cast<Sint16>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
    return SDL_JoystickSetVirtualAxis(g_testPad, axis, v) == 0 ? 1 : 0;
}

void Plat_SdlTestDetachGamepad(void)
{
    if (g_testPad)
        SDL_JoystickClose(g_testPad);
    if (g_testPadIndex >= 0)
        SDL_JoystickDetachVirtual(g_testPadIndex);
    g_testPad = nullptr;
    g_testPadIndex = -1;
}
