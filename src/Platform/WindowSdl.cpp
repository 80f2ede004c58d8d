// SDL2 backend of the window, the events and the cursor: SDL events become
// the Win32 messages of Window.h through Input.cpp, keys by position through
// the table of KeysSdl.cpp. Also the start of SDL's video, which refuses a
// display that SDL could only stand in for.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(ZV_HAVE_X11)
#include <X11/Xatom.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Encoding.h"
#include "Platform/PlatformBackend.h"
#include "Platform/SdlInternal.h"
#include "Platform/System.h"
#include "Platform/Window.h"

namespace {
constexpr int kVkLControl = 0xA2;
constexpr int kVkCapital = 0x14;
constexpr Uint32 kWaitPollMs = 2; // how often an idle wait looks for events
// Tries at starting SDL's video before a display counts as unreachable.
constexpr int kVideoAttempts = 5;
// A wait longer than this is a wait without end (INFINITE and its kin).
constexpr uint32_t kWaitForever = 0x7FFFFFFFu;
// WM_DISPLAYCHANGE's wParam: the desktop's bits a pixel.
constexpr uintptr_t kDisplayChangeBits = 32;

int g_videoUp = 0;
int g_reportedX = 0, g_reportedY = 0; // the position the last WM_MOVE carried
int g_windowedX = 0, g_windowedY = 0; // where full screen returns the window to
int g_borderlessFull = 0;             // full screen as a borderless window (no window manager)
// The frame the window was centred with: a window manager tells the frame's
// size only some time after it maps the window, so a window centred before
// that (hidden, or just shown) is centred again once its frame is known.
int g_centredFrame[4] = {0, 0, 0, 0}; // top, left, bottom, right
// The frame is looked for at every pump until then (SDL ticks): a manager
// that draws no frame never tells one.
uint32_t g_recentreUntil = 0;
constexpr uint32_t kFrameWaitMs = 3000;

// Mouse look: while the cursor is clipped to the window and hidden, the
// pointer is SDL's relative mouse mode (X11 and Wayland alike); the cursor
// the program reads and sets is then a position of our own, moved by the
// mouse's motion, in screen coordinates.
struct RelativeMouse {
    int clipped = 0;
    int visible = 1;
    int on = 0;
    double x = 0, y = 0;
};
RelativeMouse g_mouse;

SDL_Window* Native(PlatWindowRec* rec)
{
    return PlatSdl_Native(rec);
}

intptr_t PackPoint(int x, int y)
{
    return PlatQueue_PackPoint(x, y);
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

void PlaceCentred(PlatWindowRec* rec, SDL_Window* window, int width, int height);

// A centred window whose frame the window manager has now given (or
// changed) moves to the place that centres it with that frame.
void RecentreOnNewFrame(PlatWindowRec* rec)
{
    SDL_Window* window = Native(rec);
    if (!window || rec->fullscreen || g_borderlessFull)
        return;
    int frame[4] = {0, 0, 0, 0};
    if (SDL_GetWindowBordersSize(window, &frame[0], &frame[1], &frame[2], &frame[3]) != 0)
        return;
    if (std::memcmp(frame, g_centredFrame, sizeof frame) == 0)
        return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    PlaceCentred(rec, window, width, height);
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

namespace {
// Relative mode on while the cursor is clipped and hidden, off otherwise;
// the position of our own starts where the pointer was.
void UpdateRelativeMouse(void)
{
    const int want = g_mouse.clipped && !g_mouse.visible;
    if (want == g_mouse.on || !g_videoUp)
        return;
    if (want) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        g_mouse.x = x;
        g_mouse.y = y;
        if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            return;
        int dx = 0, dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy); // what moved before counts for nothing
    } else {
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    g_mouse.on = want;
}

// The mouse's motion in relative mode moves the position of our own by as
// many picture pixels as the mouse reports, as the system's cursor moves on
// a display whose mode is the picture's.
void MoveRelativeMouse(PlatWindowRec* rec, int dx, int dy)
{
    const PlatPictureFit fit = PlatWindow_PictureFit(rec);
    g_mouse.x += dx * fit.scale;
    g_mouse.y += dy * fit.scale;
}
} // namespace

namespace {
// SDL's drivers that show nothing: with no display that answers SDL falls
// back to them, and the program would run invisibly.
bool ShowsNothing(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool NamedByUser(const char* driver)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && driver && SDL_strcasecmp(asked, driver) == 0;
}

std::string NoDisplayReason(const char* sdlError)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why;
    if (x11 && *x11)
        why = std::string("la pantalla DISPLAY=") + x11 + " no responde";
    else if (wayland && *wayland)
        why = std::string("la pantalla WAYLAND_DISPLAY=") + wayland + " no responde";
    else
        why = "no hay pantalla (DISPLAY y WAYLAND_DISPLAY sin valor)";
    if (sdlError && *sdlError)
        why += std::string(" (") + sdlError + ")";
    char cp1252[512];
    Plat_Utf8ToCp1252(why.c_str(), cp1252, sizeof cp1252);
    return cp1252;
}
} // namespace

namespace {
// One try at SDL's video with the driver given (null: SDL's own order).
// Returns 1 when it came up on a driver that shows something.
int TryDriver(const char* driver, std::string* error)
{
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    SDL_ClearError();
    const int up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (driver)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!up) {
        *error = SDL_GetError();
        return 0;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    if (!ShowsNothing(current) || NamedByUser(current))
        return 1;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error->clear();
    return 0;
}
} // namespace

int PlatSdl_StartVideo(std::string* why)
{
    if (g_videoUp)
        return 1;
    // The program owns its window's lifetime: closing it must arrive as
    // WM_CLOSE, not end the event loop on its own.
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
    // Signals are the platform's own (PlatformCore.cpp): they post the quit
    // message, not SDL's quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string error;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_strcasecmp(asked, "wayland") != 0 || PlatWayland_Probe(&error))
            g_videoUp = TryDriver(nullptr, &error);
    } else {
        // The display the environment names, by its own driver: SDL's
        // order would try the others too and end on one that shows nothing.
        // A display server that is busy can drop a new connection now and
        // then; a dead one refuses every attempt at once, so a few more cost
        // nothing.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        for (int attempt = 0; attempt < kVideoAttempts && !g_videoUp && x11 && *x11; ++attempt)
            g_videoUp = TryDriver("x11", &error);
        if (!g_videoUp && wayland && *wayland && PlatWayland_Probe(&error))
            g_videoUp = TryDriver("wayland", &error);
    }
    if (!g_videoUp && why)
        *why = NoDisplayReason(error.c_str());
    return g_videoUp;
}

int PlatSdl_Start(std::string* why)
{
    return PlatSdl_StartVideo(why);
}

void PlatSdl_Stop(void)
{
    if (!g_videoUp)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoUp = 0;
}

namespace {
int Create(PlatWindowRec* rec)
{
    if (!PlatSdl_StartVideo(nullptr))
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

void Destroy(PlatWindowRec* rec)
{
    g_mouse.clipped = 0;
    UpdateRelativeMouse();
    g_mouse = RelativeMouse {};
    g_borderlessFull = 0;
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowGrab(window, SDL_FALSE);
        SDL_DestroyWindow(window);
    }
    rec->native = nullptr;
}

void Show(PlatWindowRec* rec, int)
{
    if (SDL_Window* window = Native(rec)) {
        if (rec->shown && rec->minimized) {
            SDL_MinimizeWindow(window);
        } else if (rec->shown) {
            SDL_ShowWindow(window);
            // Only an icon is restored: restoring a full-screen or maximised
            // window would change its size.
            if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(window);
            SDL_RaiseWindow(window);
        } else {
            SDL_HideWindow(window);
        }
    }
}

void SetTitle(PlatWindowRec* rec)
{
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowTitle(window, PlatText_ToUtf8(rec->title).c_str());
    }
}

int DisplayOf(SDL_Window* window)
{
    const int display = SDL_GetWindowDisplayIndex(window);
    return display < 0 ? 0 : display;
}

// The client area's top-left corner that centres a client of this size on
// the usable part of the window's display, frame included, and keeps the
// frame's top-left corner on it when the window is larger.
void CentredOrigin(SDL_Window* window, int width, int height, int* x, int* y)
{
    const int display = DisplayOf(window);
    SDL_Rect area {};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0) {
        *x = *y = 0;
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    g_centredFrame[0] = top;
    g_centredFrame[1] = left;
    g_centredFrame[2] = bottom;
    g_centredFrame[3] = right;
    const int outerW = width + left + right, outerH = height + top + bottom;
    const int frameX = area.x + (outerW < area.w ? (area.w - outerW) / 2 : 0);
    const int frameY = area.y + (outerH < area.h ? (area.h - outerH) / 2 : 0);
    *x = frameX + left;
    *y = frameY + top;
}

void PlaceCentred(PlatWindowRec* rec, SDL_Window* window, int width, int height)
{
    g_recentreUntil = SDL_GetTicks() + kFrameWaitMs;
    int x = 0, y = 0;
    CentredOrigin(window, width, height, &x, &y);
    SDL_SetWindowPosition(window, x, y);
    SDL_GetWindowPosition(window, &rec->x, &rec->y);
    ReportMove(rec, rec->x, rec->y);
}

// A window resized to a new mode opens centred on its display, as the
// program's mode change asks; a full-screen window only takes the size it
// returns to.
void SetClientSize(PlatWindowRec* rec, int width, int height)
{
    SDL_Window* window = Native(rec);
    if (!window)
        return;
    if (rec->fullscreen) {
        SDL_SetWindowSize(window, width, height);
        return;
    }
    SDL_SetWindowSize(window, width, height);
    PlaceCentred(rec, window, width, height);
}

// Whether an X window manager that keeps the EWMH full-screen state runs:
// without one (a bare X server, Xvfb) nobody acts on SDL's request and the
// window would keep its size while SDL reports the desktop's.
bool X11ManagerDoesFullscreen(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11) && defined(ZV_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || fullscreen == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool manager = false;
    if (XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1)
        manager = true;
    if (data)
        XFree(data);
    if (!manager)
        return false;
    // A manager that left its check window behind when it ended names a
    // window that no longer lists the state.
    data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !listed; ++i)
            listed = atoms[i] == fullscreen;
    }
    if (data)
        XFree(data);
    return listed;
#else
    (void)window;
    return true;
#endif
}

// Full screen is SDL's desktop full screen: the window manager's own
// full-screen state on X11 (_NET_WM_STATE_FULLSCREEN, above panels and
// docks), the compositor's on Wayland; the display's mode never changes.
// Only on an X server without a window manager does a borderless window
// sized to the display stand in for it. Leaving puts the window back at the
// size and place it had.
void SetFullscreen(PlatWindowRec* rec, int fullscreen)
{
    SDL_Window* window = Native(rec);
    if (!window)
        return;
    if (fullscreen) {
        SDL_GetWindowPosition(window, &g_windowedX, &g_windowedY);
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool x11 = driver && std::strcmp(driver, "x11") == 0;
        if (!x11 || X11ManagerDoesFullscreen(window)) {
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
                return;
            g_borderlessFull = 0;
        } else {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(DisplayOf(window), &bounds) != 0)
                return;
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            g_borderlessFull = 1;
        }
    } else {
        if (!g_borderlessFull)
            SDL_SetWindowFullscreen(window, 0);
        g_borderlessFull = 0;
        SDL_SetWindowSize(window, rec->windowedWidth, rec->windowedHeight);
        SDL_SetWindowPosition(window, g_windowedX, g_windowedY);
    }
    rec->fullscreen = fullscreen;
    SDL_GetWindowSize(window, &rec->width, &rec->height);
    SDL_GetWindowPosition(window, &rec->x, &rec->y);
    ReportMove(rec, rec->x, rec->y);
}

void ClientOrigin(PlatWindowRec* rec, int* x, int* y)
{
    if (SDL_Window* window = Native(rec))
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
    *x = rec->x;
    *y = rec->y;
}

void SetPosition(PlatWindowRec* rec, int x, int y)
{
    if (SDL_Window* window = Native(rec)) {
        SDL_SetWindowPosition(window, x, y);
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
        ReportMove(rec, rec->x, rec->y);
    }
}

void DesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode {};
    SDL_Window* window = Native(Plat_MainWindow());
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void Pump(PlatWindowRec* rec)
{
    if (!g_videoUp)
        return;
    bool closePosted = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The right Alt is AltGr on the Spanish layout, which Windows
            // reports as Ctrl and Alt held together: keys typed with it
            // stay plain key messages, not system ones.
            const bool altGr = e.key.keysym.scancode == SDL_SCANCODE_RALT;
            const bool down = e.type == SDL_KEYDOWN;
            if (altGr && down)
                PlatInput_Key(kVkLControl, 1);
            if (int vk = PlatKeysSdl_ToVirtualKey(e.key.keysym.scancode))
                PlatInput_Key(vk, down);
            if (altGr && !down)
                PlatInput_Key(kVkLControl, 0);
            // Caps Lock as the system has it, also when it was on before the
            // program started.
            PlatInput_SetToggled(kVkCapital, (e.key.keysym.mod & KMOD_CAPS) != 0);
            break;
        }
        case SDL_TEXTINPUT: {
            char text[sizeof e.text.text];
            Plat_Utf8ToCp1252(e.text.text, text, sizeof text);
            for (const char* p = text; *p; ++p)
                PlatInput_Char(static_cast<unsigned char>(*p));
            break;
        }
        case SDL_MOUSEMOTION:
            if (g_mouse.on) {
                int x = 0, y = 0;
                SDL_GetRelativeMouseState(&x, &y);
                MoveRelativeMouse(rec, x, y);
                x = static_cast<int>(std::lround(g_mouse.x));
                y = static_cast<int>(std::lround(g_mouse.y));
                if (rec && Plat_ScreenToClient(rec, &x, &y))
                    PlatInput_MouseMove(x, y);
            } else {
                PlatInput_MouseMove(e.motion.x, e.motion.y);
            }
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
                PlatInput_Wheel(y * kPlatWheelDelta);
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
            DesktopSize(&w, &h);
            PlatQueue_Post(rec, PLAT_WM_DISPLAYCHANGE, kDisplayChangeBits, PackPoint(w, h));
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
    if (rec && SDL_TICKS_PASSED(g_recentreUntil, SDL_GetTicks()) == SDL_FALSE)
        RecentreOnNewFrame(rec);
}

void Wait(uint32_t timeoutMs)
{
    if (!g_videoUp)
        return;
    // Polled, not SDL_WaitEventTimeout: SDL keeps the window it last slept on
    // to wake that wait, and an event added after the window is gone (a
    // hidden window destroyed at shutdown) goes to a dead X window, which
    // Xlib treats as fatal when the display closes. A wait is the program
    // idling, so a few milliseconds of latency cost nothing.
    const bool forever = timeoutMs > kWaitForever;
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

void Frame(uint32_t, int) {}

int RefreshHz(PlatWindowRec* rec)
{
    SDL_DisplayMode mode {};
    SDL_Window* window = Native(rec);
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (!g_videoUp || SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

int GetCursor(int* x, int* y)
{
    if (!g_videoUp)
        return 0;
    if (g_mouse.on) {
        SDL_PumpEvents();
        int dx = 0, dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy);
        MoveRelativeMouse(Plat_MainWindow(), dx, dy);
        *x = static_cast<int>(std::lround(g_mouse.x));
        *y = static_cast<int>(std::lround(g_mouse.y));
        return 1;
    }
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

int SetCursor(PlatWindowRec* rec, int x, int y)
{
    if (!g_videoUp)
        return 0;
    // In relative mode the pointer stays where SDL holds it: only the
    // position of our own moves, so mouse look warps nothing.
    if (g_mouse.on) {
        g_mouse.x = x;
        g_mouse.y = y;
        return 1;
    }
    // Screen coordinates go to the display as they are: turning them into
    // window coordinates would use SDL's idea of where the window is, which
    // lags behind a move the display has not confirmed yet. Wayland lets a
    // client warp only inside its own window.
    if (SDL_WarpMouseGlobal(x, y) == 0)
        return 1;
    if (SDL_Window* window = Native(rec)) {
        SDL_GetWindowPosition(window, &rec->x, &rec->y);
        SDL_WarpMouseInWindow(window, x - rec->x, y - rec->y);
        return 1;
    }
    return 0;
}

void ShowCursor(int visible)
{
    g_mouse.visible = visible ? 1 : 0;
    UpdateRelativeMouse();
    if (g_videoUp && !g_mouse.on)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void ClipCursor(PlatWindowRec* rec, int clip)
{
    g_mouse.clipped = clip && Native(rec) ? 1 : 0;
    UpdateRelativeMouse();
    if (SDL_Window* window = Native(rec)) {
#if SDL_VERSION_ATLEAST(2, 0, 16)
        SDL_SetWindowMouseGrab(window, clip ? SDL_TRUE : SDL_FALSE);
#else
        SDL_SetWindowGrab(window, clip ? SDL_TRUE : SDL_FALSE);
#endif
    }
}

void Capture(int capture)
{
    if (g_videoUp)
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

} // namespace

const PlatWindowOps kPlatWindowSdl = {
    Create, Destroy, Show, SetTitle, SetClientSize, SetFullscreen, SetPosition, ClientOrigin, DesktopSize,
    Pump, Wait, Frame, RefreshHz, GetCursor, SetCursor, ShowCursor, ClipCursor, Capture,
};

int Plat_WindowNativeTitle(PlatWindow window, char* out, int size)
{
    SDL_Window* native = window == Plat_MainWindow() ? Native(window) : nullptr;
    if (!native || !out || size <= 0)
        return 0;
    SDL_strlcpy(out, SDL_GetWindowTitle(native), static_cast<size_t>(size));
    return 1;
}

int Plat_SdlTestWindowFrame(PlatWindow window, int frame[4])
{
    SDL_Window* native = window ? Native(window) : nullptr;
    if (!native)
        return 0;
    return SDL_GetWindowBordersSize(native, &frame[0], &frame[1], &frame[2], &frame[3]) == 0 ? 1 : 0;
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
