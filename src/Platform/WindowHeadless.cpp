// Headless backend of the window: no display, so the window record is the
// whole window. Input comes from the ZORVANE_INPUT script (InputScript.cpp)
// one frame at a time, waiting is the passing of virtual time, and the cursor
// lives in the window's client space. This is the template of a new
// backend's window file: each operation below is the least it must do.
#include <cstdio>

#include "Platform/Clock.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
// The refresh a headless frame loop is held to: it has no display to follow,
// and an unpaced loop would take a whole processor for nothing.
constexpr int kRefreshHz = 60;

int Create(PlatWindowRec*)
{
    return 1;
}

void Destroy(PlatWindowRec*) {}

// Showing a window on Windows activates it; the headless window does the
// same so that the program sees the activation it expects.
void Show(PlatWindowRec* rec, int wasShown)
{
    const int shown = rec->shown && !rec->minimized;
    if (shown && !wasShown && !rec->active)
        PlatInput_Focus(1);
    else if (!shown && wasShown && rec->active)
        PlatInput_Focus(0);
}

void SetTitle(PlatWindowRec*) {}

void SetClientSize(PlatWindowRec*, int, int) {}

void DesktopSize(int* width, int* height)
{
    int bits = 0;
    PlatHeadless_DesktopMode(width, height, &bits);
}

void SetFullscreen(PlatWindowRec* rec, int fullscreen)
{
    rec->fullscreen = fullscreen;
    if (fullscreen) {
        DesktopSize(&rec->width, &rec->height);
    } else {
        rec->width = rec->windowedWidth;
        rec->height = rec->windowedHeight;
    }
}

void SetPosition(PlatWindowRec* rec, int x, int y)
{
    rec->x = x;
    rec->y = y;
    PlatQueue_Post(rec, PLAT_WM_MOVE, 0, PlatQueue_PackPoint(x, y));
}

void ClientOrigin(PlatWindowRec*, int* x, int* y)
{
    *x = 0;
    *y = 0;
}

void Pump(PlatWindowRec*) {}

// Nothing arrives between frames without a script tick.
void Wait(uint32_t timeoutMs)
{
    Plat_Sleep(timeoutMs);
}

// The first frame of a run without a frame count says how it ends: there
// is no window to close.
void Frame(uint32_t frame, int bounded)
{
    PlatScript_RunFrame(frame);
    if (!bounded && frame == 0) {
        std::fputs("Zorvane 3D: sin ventana y sin ZORVANE_FRAMES, el programa sigue hasta Ctrl+C o SIGTERM "
                   "(ZORVANE_FRAMES=N lo termina tras N fotogramas).\n",
                   stderr);
        std::fflush(stderr);
    }
}

int RefreshHz(PlatWindowRec*)
{
    return kRefreshHz;
}

int GetCursor(int*, int*)
{
    return 0;
}

int SetCursor(PlatWindowRec*, int x, int y)
{
    PlatInput_SetCursorClient(x, y);
    return 1;
}

void ShowCursor(int) {}

void ClipCursor(PlatWindowRec*, int) {}

void Capture(int) {}
} // namespace

const PlatWindowOps kPlatWindowHeadless = {
    Create, Destroy, Show, SetTitle, SetClientSize, SetFullscreen, SetPosition, ClientOrigin, DesktopSize,
    Pump, Wait, Frame, RefreshHz, GetCursor, SetCursor, ShowCursor, ClipCursor, Capture,
};
