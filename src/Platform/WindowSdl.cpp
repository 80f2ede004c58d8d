// SDL2 backend of the window, the events and the cursor: SDL events become
// the Win32 messages of Window.h through Input.cpp, keys by position through
// the table of Keys.cpp.
#include <SDL.h>

#include <cstring>

#include "Platform/Encoding.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"
#include "Platform/Window.h"

namespace {
constexpr int kWheelNotch = 120;
constexpr Uint32 kWaitPollMs = 2; // how often an idle wait looks for events

int g_videoUp = 0;
int g_reportedX = 0, g_reportedY = 0; // the position the last WM_MOVE carried
int g_windowedX = 0, g_windowedY = 0; // where full screen returns the window to

SDL_Window* Native(PlatWindowRec* rec)
{
    return rec ? static_cast<SDL_Window*>(rec->native) : nullptr;
}

intptr_t PackPoint(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// SDL reports no move to a position it set itself, and a move the program
// asked for can also come back from the display: one WM_MOVE per new place.
void ReportMove(PlatWindowRec* rec, int x, int y)
{
    if (x == g_reportedX && y == g_reportedY)
        return;
    g_reportedX = x;
    g_reportedY = y;
    PlatQueue_Post(rec, PLAT_WM_MOVE, 0, PackPoint(x, y));
}

void HandleWindowEvent(const SDL_WindowEvent& e, PlatWindowRec* rec)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        PlatInput_Focus(1);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PlatInput_Focus(0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        rec->x = e.data1;
        rec->y = e.data2;
        ReportMove(rec, e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        rec->width = e.data1;
        rec->height = e.data2;
        PlatQueue_Post(rec, PLAT_WM_SIZE, 0, PackPoint(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PlatQueue_Post(rec, PLAT_WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
}

int MouseButtonIndex(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}
} // namespace

int PlatSdl_TryVideo(void)
{
    if (g_videoUp)
        return 1;
    // The program owns its window's lifetime: closing it must arrive as
    // WM_CLOSE, not end the event loop on its own.
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 0;
    g_videoUp = 1;
    return 1;
}

void PlatSdl_Shutdown(void)
{
    if (!g_videoUp)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoUp = 0;
}

int PlatSdl_WindowCreate(PlatWindowRec* rec)
{
    if (!PlatSdl_TryVideo())
        return 0;
    SDL_Window* window = SDL_CreateWindow(PlatText_ToUtf8(rec->title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, rec->width, rec->height,
                                          SDL_WINDOW_HIDDEN);
    if (!window)
        return 0;
    rec->native = window;
    SDL_GetWindowPosition(window, &rec->x, &rec->y);
    g_reportedX = rec->x;
    g_reportedY = rec->y;
    SDL_StartTextInput();
    return 1;
}

void PlatSdl_WindowDestroy(PlatWindowRec* rec)
{
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowGrab(window, SDL_FALSE);
        SDL_DestroyWindow(window);
    }
    rec->native = nullptr;
}

void PlatSdl_WindowShow(PlatWindowRec* rec, int show)
{
    if (SDL_Window* window = Native(rec)) {
        if (show) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
        } else {
            SDL_HideWindow(window);
        }
    }
}

void PlatSdl_WindowSetTitle(PlatWindowRec* rec)
{
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowTitle(window, PlatText_ToUtf8(rec->title).c_str());
    }
}

void PlatSdl_WindowSetClientSize(PlatWindowRec* rec, int width, int height)
{
    if (SDL_Window* window = Native(rec))
        SDL_SetWindowSize(window, width, height);
}

void PlatSdl_WindowSetFullscreen(PlatWindowRec* rec, int fullscreen)
{
    SDL_Window* window = Native(rec);
    if (!window)
        return;
    // A borderless window over the whole display, placed and sized here:
    // SDL's desktop full screen leaves the sizing to the window manager, and
    // without one (Xvfb, a bare X server) the window keeps its size while SDL
    // reports the desktop's, so the frame lands in a corner.
    if (fullscreen) {
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0)
            return;
        SDL_GetWindowPosition(window, &g_windowedX, &g_windowedY);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    } else {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, rec->windowedWidth, rec->windowedHeight);
        SDL_SetWindowPosition(window, g_windowedX, g_windowedY);
    }
    rec->fullscreen = fullscreen;
    SDL_GetWindowSize(window, &rec->width, &rec->height);
    SDL_GetWindowPosition(window, &rec->x, &rec->y);
    ReportMove(rec, rec->x, rec->y);
}

void PlatSdl_WindowUpdatePosition(PlatWindowRec* rec)
{
    SDL_Window* window = Native(rec);
    if (!window)
        return;
    SDL_GetWindowPosition(window, &rec->x, &rec->y);
}

void PlatSdl_WindowSetPosition(PlatWindowRec* rec, int x, int y)
{
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowPosition(window, x, y);
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
        ReportMove(rec, rec->x, rec->y);
    }
}

void PlatSdl_DesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode {};
    SDL_Window* window = Native(Plat_MainWindow());
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void PlatSdl_Pump(void)
{
    if (!g_videoUp)
        return;
    PlatWindowRec* rec = Plat_MainWindow();
    bool closePosted = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (int vk = PlatKeys_FromSdlScancode(e.key.keysym.scancode))
                PlatInput_Key(vk, e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT: {
            char text[sizeof e.text.text];
            Plat_Utf8ToCp1252(e.text.text, text, sizeof text);
            for (const char* p = text; *p; ++p)
                PlatInput_Char(static_cast<unsigned char>(*p));
            break;
        }
        case SDL_MOUSEMOTION:
            PlatInput_MouseMove(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = MouseButtonIndex(e.button.button);
            if (button >= 0)
                PlatInput_MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            break;
        }
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                y = -y;
            if (y)
                PlatInput_Wheel(y * kWheelNotch);
            break;
        }
        case SDL_WINDOWEVENT:
            if (!rec || SDL_GetWindowFromID(e.window.windowID) != Native(rec))
                break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                PlatQueue_Post(rec, PLAT_WM_CLOSE, 0, 0);
                closePosted = true;
            } else {
                HandleWindowEvent(e.window, rec);
            }
            break;
#if SDL_VERSION_ATLEAST(2, 0, 9)
        case SDL_DISPLAYEVENT: {
            int w = 0, h = 0;
            PlatSdl_DesktopSize(&w, &h);
            PlatQueue_Post(rec, PLAT_WM_DISPLAYCHANGE, 32, PackPoint(w, h));
            break;
        }
#endif
        case SDL_QUIT:
            // The session or a signal asks the program to end: what a click
            // on the close button asks, once.
            if (!closePosted)
                PlatQueue_Post(rec, PLAT_WM_CLOSE, 0, 0);
            closePosted = true;
            break;
        default:
            break;
        }
    }
}

void PlatSdl_Wait(uint32_t timeoutMs)
{
    if (!g_videoUp)
        return;
    // Polled, not SDL_WaitEventTimeout: SDL keeps the window it last slept on
    // to wake that wait, and an event added after the window is gone (a
    // hidden window destroyed at shutdown) goes to a dead X window, which
    // Xlib treats as fatal when the display closes. A wait is the program
    // idling, so a few milliseconds of latency cost nothing.
    const bool forever = timeoutMs > 0x7FFFFFFFu;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return;
        const Uint32 waited = SDL_GetTicks() - start;
        if (!forever && waited >= timeoutMs)
            return;
        const Uint32 left = forever ? kWaitPollMs : timeoutMs - waited;
        SDL_Delay(left < kWaitPollMs ? left : kWaitPollMs);
    }
}

int PlatSdl_GetCursorPos(int* x, int* y)
{
    if (!g_videoUp)
        return 0;
    PlatWindowRec* rec = Plat_MainWindow();
    SDL_Window* window = Native(rec);
    // The display's own answer where it gives one: SDL's window-relative
    // state is only as new as the last pumped motion, so a position just set
    // (or held back by the clip) would read back stale. Wayland tells no
    // client where the pointer is outside its events.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool global = !driver || std::strcmp(driver, "wayland") != 0;
    if (!global && window && SDL_GetMouseFocus() == window) {
        SDL_GetMouseState(x, y);
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
        *x += rec->x;
        *y += rec->y;
        return 1;
    }
    SDL_GetGlobalMouseState(x, y);
    return 1;
}

int PlatSdl_SetCursorPos(PlatWindowRec* rec, int x, int y)
{
    if (!g_videoUp)
        return 0;
    if (SDL_Window* window = Native(rec)) {
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
        SDL_WarpMouseInWindow(window, x - rec->x, y - rec->y);
        return 1;
    }
    return SDL_WarpMouseGlobal(x, y) == 0;
}

void PlatSdl_ShowCursor(int visible)
{
    if (g_videoUp)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void PlatSdl_ClipCursor(PlatWindowRec* rec, int clip)
{
    if (SDL_Window* window = Native(rec)) {
#if SDL_VERSION_ATLEAST(2, 0, 16)
        SDL_SetWindowMouseGrab(window, clip ? SDL_TRUE : SDL_FALSE);
#else
        SDL_SetWindowGrab(window, clip ? SDL_TRUE : SDL_FALSE);
#endif
    }
}

void PlatSdl_Capture(int capture)
{
    if (g_videoUp)
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

int PlatSdl_MessageBox(PlatWindowRec* owner, const char* textUtf8, const char* titleUtf8, uint32_t flags)
{
    SDL_MessageBoxButtonData buttons[2] {};
    int count = 1;
    int closeAnswer = PLAT_IDOK;
    const uint32_t kind = flags & 0xF;
    if (kind == PLAT_MB_YESNO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDYES, "S\xC3\xAD"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDNO, "No"};
        count = 2;
        closeAnswer = PLAT_IDNO;
    } else if (kind == PLAT_MB_OKCANCEL) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDOK, "Aceptar"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDCANCEL, "Cancelar"};
        count = 2;
        closeAnswer = PLAT_IDCANCEL;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDOK, "Aceptar"};
    }
    uint32_t sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    const uint32_t icon = flags & 0xF0;
    if (icon == PLAT_MB_ICONERROR)
        sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if (icon == PLAT_MB_ICONWARNING)
        sdlFlags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data {};
    data.flags = sdlFlags;
    data.window = Native(owner);
    data.title = titleUtf8;
    data.message = textUtf8;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return 0;
    return pressed < 0 ? closeAnswer : pressed;
}

int Plat_WindowNativeTitle(PlatWindow window, char* out, int size)
{
    SDL_Window* native = window == Plat_MainWindow() ? Native(window) : nullptr;
    if (!native || !out || size <= 0)
        return 0;
    SDL_strlcpy(out, SDL_GetWindowTitle(native), static_cast<size_t>(size));
    return 1;
}

int Plat_SdlTestPushEvent(const PlatSdlTestEvent* in)
{
    SDL_Window* window = Native(Plat_MainWindow());
    if (!g_videoUp || !window || !in)
        return 0;
    const Uint32 id = SDL_GetWindowID(window);
    SDL_Event e {};
    switch (in->kind) {
    case PlatSdlTest_KeyDown:
    case PlatSdlTest_KeyUp: {
        const bool down = in->kind == PlatSdlTest_KeyDown;
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = down && in->value ? 1 : 0;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(in->code);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        break;
    }
    case PlatSdlTest_Text:
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        SDL_strlcpy(e.text.text, in->text ? in->text : "", sizeof e.text.text);
        break;
    case PlatSdlTest_MouseMotion:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.state = SDL_GetMouseState(nullptr, nullptr);
        e.motion.x = in->x;
        e.motion.y = in->y;
        break;
    case PlatSdlTest_ButtonDown:
    case PlatSdlTest_ButtonUp:
        e.type = in->kind == PlatSdlTest_ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = static_cast<Uint8>(in->code);
        e.button.state = in->kind == PlatSdlTest_ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = in->x;
        e.button.y = in->y;
        break;
    case PlatSdlTest_Wheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        e.wheel.y = in->value;
        e.wheel.direction = in->code ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        break;
    case PlatSdlTest_FocusGained:
    case PlatSdlTest_FocusLost:
    case PlatSdlTest_Close:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = in->kind == PlatSdlTest_FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                         : in->kind == PlatSdlTest_FocusLost ? SDL_WINDOWEVENT_FOCUS_LOST
                                                              : SDL_WINDOWEVENT_CLOSE;
        break;
    case PlatSdlTest_Quit:
        e.type = SDL_QUIT;
        break;
    default:
        return 0;
    }
    return SDL_PushEvent(&e) == 1;
}
