// Keyboard and mouse state and the Win32 messages both backends make of
// their input, so that SDL events and the headless script give the window
// procedure the same key data, button bits and focus sequence.
#include <cstring>

#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
enum : int {
    kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05, kVkXButton2 = 0x06,
    kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D,
    kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B,
    kVkF10 = 0x79,
    kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5,
};
constexpr int kKeyCount = 256;
// Mouse buttons as PlatInput_MouseButton numbers them; 3 and 4 are the
// extra buttons, which WM_XBUTTON* tell apart in wParam's high word (1, 2).
constexpr int kMouseButtons = 5;
constexpr int kFirstExtraButton = 3;
constexpr int kHighWord = 16;
constexpr int kWheelMost = 32767, kWheelLeast = -32768;

uint8_t g_held[kKeyCount];
uint8_t g_pressed[kKeyCount];
// Each fresh press flips a key's toggle, as Windows keeps it for Caps Lock
// and the other lock keys; a backend that knows the real lock state sets it.
uint8_t g_toggled[kKeyCount];
int g_cursorX = 0, g_cursorY = 0;

bool ValidKey(int vk)
{
    return vk > 0 && vk < kKeyCount - 1;
}

int GenericOf(int vk)
{
    switch (vk) {
    case kVkLShift: case kVkRShift: return kVkShift;
    case kVkLControl: case kVkRControl: return kVkControl;
    case kVkLMenu: case kVkRMenu: return kVkMenu;
    default: return vk;
    }
}

// Left and right codes are what the backends report; a generic code (from
// the script or Plat_SendKey) stands for the left key.
int SpecificOf(int vk)
{
    switch (vk) {
    case kVkShift: return kVkLShift;
    case kVkControl: return kVkLControl;
    case kVkMenu: return kVkLMenu;
    default: return vk;
    }
}

void SetHeld(int vk, int down)
{
    g_held[vk] = down ? 1 : 0;
    if (down)
        g_pressed[vk] = 1;
}

void UpdateGeneric(int generic, int left, int right, int down)
{
    g_held[generic] = (g_held[left] || g_held[right]) ? 1 : 0;
    if (down)
        g_pressed[generic] = 1;
}

uintptr_t MouseKeyBits()
{
    uintptr_t bits = 0;
    if (g_held[kVkLButton]) bits |= PLAT_MK_LBUTTON;
    if (g_held[kVkRButton]) bits |= PLAT_MK_RBUTTON;
    if (g_held[kVkMButton]) bits |= PLAT_MK_MBUTTON;
    if (g_held[kVkXButton1]) bits |= PLAT_MK_XBUTTON1;
    if (g_held[kVkXButton2]) bits |= PLAT_MK_XBUTTON2;
    if (g_held[kVkShift]) bits |= PLAT_MK_SHIFT;
    if (g_held[kVkControl]) bits |= PLAT_MK_CONTROL;
    return bits;
}

intptr_t PointParam(int x, int y)
{
    return PlatQueue_PackPoint(x, y);
}
} // namespace

void PlatInput_Reset(void)
{
    std::memset(g_held, 0, sizeof g_held);
    std::memset(g_pressed, 0, sizeof g_pressed);
    std::memset(g_toggled, 0, sizeof g_toggled);
    g_cursorX = g_cursorY = 0;
}

void PlatInput_Key(int virtualKey, int down)
{
    if (!ValidKey(virtualKey))
        return;
    const int specific = SpecificOf(virtualKey);
    const int generic = GenericOf(specific);
    const int wasDown = g_held[specific];
    if (!down && !wasDown)
        return; // a release without a press (focus came back mid-press)
    if (down && !wasDown)
        g_toggled[specific] ^= 1;
    SetHeld(specific, down);
    if (generic != specific) {
        if (generic == kVkShift) UpdateGeneric(kVkShift, kVkLShift, kVkRShift, down);
        if (generic == kVkControl) UpdateGeneric(kVkControl, kVkLControl, kVkRControl, down);
        if (generic == kVkMenu) UpdateGeneric(kVkMenu, kVkLMenu, kVkRMenu, down);
    }

    const uint32_t scan = PlatKeys_ScanOf(specific);
    uint32_t data = 1; // repeat count: one message per event, as Windows posts them
    data |= (scan & PLAT_KEYDATA_SCAN_MASK) << PLAT_KEYDATA_SCAN_SHIFT;
    if ((scan & kPlatScanPrefixMask) == kPlatScanExtended)
        data |= PLAT_KEYDATA_EXTENDED;
    const bool ctrl = g_held[kVkControl] != 0;
    // Alt as a modifier: held now, or (for its own release) held until now.
    const bool altContext = generic == kVkMenu ? (down != 0) : (g_held[kVkMenu] != 0);
    bool sys = false;
    if (!ctrl && (altContext || generic == kVkMenu))
        sys = true;
    if (generic == kVkF10 && !ctrl)
        sys = true;
    if (altContext && !ctrl)
        data |= PLAT_KEYDATA_ALT;
    if (wasDown || !down)
        data |= PLAT_KEYDATA_PREVIOUS;
    if (!down)
        data |= PLAT_KEYDATA_RELEASED;

    uint32_t message;
    if (down)
        message = sys ? PLAT_WM_SYSKEYDOWN : PLAT_WM_KEYDOWN;
    else
        message = sys ? PLAT_WM_SYSKEYUP : PLAT_WM_KEYUP;
    PlatQueue_Post(Plat_MainWindow(), message, static_cast<uintptr_t>(generic), static_cast<intptr_t>(data));

    // The characters TranslateMessage makes of the control keys; printable
    // characters come from text input (SDL) or "char" lines (script).
    if (down && !sys && !ctrl) {
        switch (generic) {
        case kVkBack: case kVkTab: case kVkReturn: case kVkEscape:
            PlatQueue_Post(Plat_MainWindow(), PLAT_WM_CHAR, static_cast<uintptr_t>(generic), static_cast<intptr_t>(data));
            break;
        default:
            break;
        }
    }
}

void PlatInput_Char(unsigned char code)
{
    if (code == 0)
        return;
    PlatQueue_Post(Plat_MainWindow(), PLAT_WM_CHAR, code, 1);
}

void PlatInput_MouseMove(int x, int y)
{
    g_cursorX = x;
    g_cursorY = y;
    PlatQueue_Post(Plat_MainWindow(), PLAT_WM_MOUSEMOVE, MouseKeyBits(), PointParam(x, y));
}

void PlatInput_MouseButton(int button, int down, int x, int y)
{
    static const int kVk[kMouseButtons] = {kVkLButton, kVkRButton, kVkMButton, kVkXButton1, kVkXButton2};
    static const uint32_t kDown[kMouseButtons] = {PLAT_WM_LBUTTONDOWN, PLAT_WM_RBUTTONDOWN, PLAT_WM_MBUTTONDOWN,
                                                  PLAT_WM_XBUTTONDOWN, PLAT_WM_XBUTTONDOWN};
    static const uint32_t kUp[kMouseButtons] = {PLAT_WM_LBUTTONUP, PLAT_WM_RBUTTONUP, PLAT_WM_MBUTTONUP,
                                                PLAT_WM_XBUTTONUP, PLAT_WM_XBUTTONUP};
    if (button < 0 || button >= kMouseButtons)
        return;
    g_cursorX = x;
    g_cursorY = y;
    SetHeld(kVk[button], down);
    uintptr_t w = MouseKeyBits();
    if (button >= kFirstExtraButton)
        w |= static_cast<uintptr_t>(button - kFirstExtraButton + 1) << kHighWord;
    PlatQueue_Post(Plat_MainWindow(), down ? kDown[button] : kUp[button], w, PointParam(x, y));
}

void PlatInput_Wheel(int delta)
{
    if (delta > kWheelMost) delta = kWheelMost;
    if (delta < kWheelLeast) delta = kWheelLeast;
    const uintptr_t w = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << kHighWord) | MouseKeyBits();
    int x = g_cursorX, y = g_cursorY;
    if (PlatWindow main = Plat_MainWindow())
        Plat_ClientToScreen(main, &x, &y);
    PlatQueue_Post(Plat_MainWindow(), PLAT_WM_MOUSEWHEEL, w, PointParam(x, y));
}

void PlatInput_Focus(int active)
{
    PlatWindow main = Plat_MainWindow();
    if (main) {
        if ((main->active != 0) == (active != 0))
            return;
        main->active = active ? 1 : 0;
    }
    // The order Windows sends them in when the program gains or loses the
    // foreground.
    if (active) {
        PlatQueue_Post(main, PLAT_WM_ACTIVATEAPP, 1, 0);
        PlatQueue_Post(main, PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
        PlatQueue_Post(main, PLAT_WM_SETFOCUS, 0, 0);
    } else {
        PlatQueue_Post(main, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, 0);
        PlatQueue_Post(main, PLAT_WM_ACTIVATEAPP, 0, 0);
        PlatQueue_Post(main, PLAT_WM_KILLFOCUS, 0, 0);
    }
}

void PlatInput_SetCursorClient(int x, int y)
{
    g_cursorX = x;
    g_cursorY = y;
}

void PlatInput_GetCursorClient(int* x, int* y)
{
    *x = g_cursorX;
    *y = g_cursorY;
}

int16_t Plat_GetAsyncKeyState(int virtualKey)
{
    if (!ValidKey(virtualKey))
        return 0;
    uint16_t state = g_held[virtualKey] ? kPlatKeyHeld : 0;
    if (g_pressed[virtualKey])
        state |= kPlatKeyPressed;
    g_pressed[virtualKey] = 0;
    return static_cast<int16_t>(state);
}

int Plat_IsKeyDown(int virtualKey)
{
    return ValidKey(virtualKey) && g_held[virtualKey];
}

int Plat_IsKeyToggled(int virtualKey)
{
    return ValidKey(virtualKey) && g_toggled[SpecificOf(virtualKey)];
}

void PlatInput_SetToggled(int virtualKey, int on)
{
    if (ValidKey(virtualKey))
        g_toggled[SpecificOf(virtualKey)] = on ? 1 : 0;
}

void Plat_SendKey(int virtualKey, int down)
{
    PlatInput_Key(virtualKey, down);
}
