// Joysticks: SDL joysticks read the way WinMM reports them, or the one
// simulated headless gamepad that the input script and tests move.
#include <SDL.h>

#include <cstring>

#include "Platform/Encoding.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
constexpr int kMaxButtons = 32;
constexpr int kMaxAxes = 6;
constexpr int kMaxSticks = 16; // joyGetNumDevs reports 16 slots at most
constexpr uint32_t kAxisCentre = 32767;

struct Simulated {
    int present;
    uint32_t buttons;
    uint32_t axes[kMaxAxes];
};
Simulated g_sim;

int g_sdlJoyUp = 0;
SDL_Joystick* g_open[kMaxSticks];

void ResetSimulatedAxes()
{
    for (uint32_t& a : g_sim.axes)
        a = kAxisCentre;
}

bool SdlJoystickReady()
{
    if (!g_sdlJoyUp) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return false;
        g_sdlJoyUp = 1;
    }
    SDL_JoystickUpdate();
    return true;
}

SDL_Joystick* OpenSdl(int index)
{
    if (index < 0 || index >= kMaxSticks || !SdlJoystickReady() || index >= SDL_NumJoysticks())
        return nullptr;
    if (g_open[index] && !SDL_JoystickGetAttached(g_open[index])) {
        SDL_JoystickClose(g_open[index]);
        g_open[index] = nullptr;
    }
    if (!g_open[index])
        g_open[index] = SDL_JoystickOpen(index);
    return g_open[index];
}

uint32_t AxisValue(SDL_Joystick* stick, int axis)
{
    if (axis >= SDL_JoystickNumAxes(stick))
        return kAxisCentre;
    return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(stick, axis)) + 32768) & 0xFFFFu;
}

uint32_t HatToPov(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPlatJoyPovCentered;
    }
}

uint32_t CountBits(uint32_t v)
{
    uint32_t n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}
} // namespace

void PlatJoy_SetButton(int button, int down)
{
    if (button < 1 || button > kMaxButtons)
        return;
    g_sim.present = 1;
    const uint32_t bit = 1u << (button - 1);
    g_sim.buttons = down ? (g_sim.buttons | bit) : (g_sim.buttons & ~bit);
}

void PlatJoy_SetAxis(int axis, uint32_t value)
{
    if (axis < 0 || axis >= kMaxAxes)
        return;
    g_sim.present = 1;
    g_sim.axes[axis] = value > 65535 ? 65535 : value;
}

void PlatJoy_Reset(void)
{
    g_sim = Simulated {};
    ResetSimulatedAxes();
}

void PlatJoy_ShutdownSdl(void)
{
    for (SDL_Joystick*& stick : g_open) {
        if (stick)
            SDL_JoystickClose(stick);
        stick = nullptr;
    }
    if (g_sdlJoyUp)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_sdlJoyUp = 0;
}

void Plat_JoystickSimulate(int present)
{
    PlatJoy_Reset();
    g_sim.present = present ? 1 : 0;
}

int Plat_JoystickCount(void)
{
    if (PlatCore_IsHeadless())
        return g_sim.present ? 1 : 0;
    if (!SdlJoystickReady())
        return 0;
    const int n = SDL_NumJoysticks();
    return n < 0 ? 0 : (n > kMaxSticks ? kMaxSticks : n);
}

int Plat_JoystickGetCaps(int index, PlatJoyCaps* out)
{
    if (!out)
        return 0;
    *out = PlatJoyCaps {};
    if (PlatCore_IsHeadless()) {
        if (index != 0 || !g_sim.present)
            return 0;
        PlatText_Copy(out->name, sizeof out->name, "Gamepad");
        out->numButtons = kMaxButtons;
        out->numAxes = kMaxAxes;
        out->hasZ = out->hasR = 1;
        return 1;
    }
    SDL_Joystick* stick = OpenSdl(index);
    if (!stick)
        return 0;
    const char* name = SDL_JoystickName(stick);
    Plat_Utf8ToCp1252(name ? name : "", out->name, sizeof out->name);
    const int buttons = SDL_JoystickNumButtons(stick);
    const int axes = SDL_JoystickNumAxes(stick);
    out->numButtons = buttons < 0 ? 0 : (buttons > kMaxButtons ? kMaxButtons : static_cast<uint32_t>(buttons));
    out->numAxes = axes < 0 ? 0 : (axes > kMaxAxes ? kMaxAxes : static_cast<uint32_t>(axes));
    out->hasZ = axes > 2;
    out->hasR = axes > 3;
    return 1;
}

int Plat_JoystickRead(int index, PlatJoyInfo* out)
{
    if (!out)
        return 0;
    *out = PlatJoyInfo {};
    out->pov = kPlatJoyPovCentered;
    uint32_t axes[kMaxAxes];
    if (PlatCore_IsHeadless()) {
        if (index != 0 || !g_sim.present)
            return 0;
        std::memcpy(axes, g_sim.axes, sizeof axes);
        out->buttons = g_sim.buttons;
    } else {
        SDL_Joystick* stick = OpenSdl(index);
        if (!stick)
            return 0;
        for (int a = 0; a < kMaxAxes; ++a)
            axes[a] = AxisValue(stick, a);
        const int buttons = SDL_JoystickNumButtons(stick);
        for (int b = 0; b < buttons && b < kMaxButtons; ++b)
            if (SDL_JoystickGetButton(stick, b))
                out->buttons |= 1u << b;
        if (SDL_JoystickNumHats(stick) > 0)
            out->pov = HatToPov(SDL_JoystickGetHat(stick, 0));
    }
    out->x = axes[0];
    out->y = axes[1];
    out->z = axes[2];
    out->r = axes[3];
    out->u = axes[4];
    out->v = axes[5];
    out->buttonNumber = CountBits(out->buttons);
    return 1;
}
