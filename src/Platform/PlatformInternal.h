#pragma once
// Shared state and hooks between the platform's own source files; nothing
// outside src/Platform includes this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/Window.h"

struct PlatWindowRec {
    char title[256]; // Windows-1252
    int width, height;   // client size
    int x, y;            // client origin on the desktop
    int shown;
    int minimized;       // shown, but as an icon (Plat_WindowShow)
    int active;
    int fullscreen;
    // Full screen kept after the display's mode ended, for the mode that
    // comes next: a full-screen one keeps it, a windowed mode or a window
    // size leaves it (PlatWindow_HoldFullscreen).
    int fullscreenHeld;
    int windowedWidth, windowedHeight; // size to return to from full screen
    // The picture the display shows in the client area, scaled to fit with
    // its aspect kept (0: none, the client area is the picture). The
    // program's client coordinates are the picture's.
    int pictureWidth, pictureHeight;
    void* native;        // the backend's own window (SDL_Window*); null headless
    PlatWndProc proc;    // Plat_DispatchMessage's target; null: Plat_DefWindowProc
};

// The picture's place in the client area, as the display letterboxes it:
// a client (picture) point is at offset + point * scale of the window's
// own pixels. Scale 1 and offset 0 when no picture is set.
struct PlatPictureFit {
    double scale;
    double offsetX, offsetY;
};
PlatPictureFit PlatWindow_PictureFit(const PlatWindowRec* rec);
// Set by the display when it starts or stops showing a picture of that size.
void PlatWindow_SetPicture(PlatWindowRec* rec, int width, int height);
// A full-screen window whose mode ends stays full screen until the next
// mode or window size says otherwise: the driver's reload ends a mode and
// sets the next one at once, and leaving full screen to enter it again
// between the two is a flash on X11 and, on Wayland, a window left out of
// full screen: a compositor applies the windowed state only with the next
// frame, none comes while the renderer is gone, so it takes the new request
// for full screen as the state the window already has and never answers it.
void PlatWindow_HoldFullscreen(PlatWindowRec* rec);

// Text helpers shared by the platform's files (Encoding.cpp); the library
// sits below Base, so it keeps these few of its own.
// Copies text (null meaning "") into out, cut to size - 1 bytes and always
// terminated; does nothing for a null out or a size of 0.
void PlatText_Copy(char* out, size_t size, const char* text);
// Windows-1252 text as UTF-8, never cut (null meaning "").
std::string PlatText_ToUtf8(const char* cp1252);
// Lower case of a Windows-1252 letter (the accented ones included); any
// other byte is returned as it is.
unsigned char PlatText_Fold(unsigned char c);
// Equal without regard to Windows-1252 case; the lengths need no terminator.
bool PlatText_SameNoCase(const char* a, size_t aLength, const char* b, size_t bLength);

// The backend's tables are in PlatformBackend.h.

// The whole of a small text file of the kernel's (/proc, /sys) in one open
// and as few reads as it takes, without the C library's buffer and its stat;
// false when it cannot be opened.
bool PlatSys_ReadText(const char* path, std::string* text);
// The first line of such a file, its line end and trailing blanks cut; false
// when it cannot be opened or that line is empty.
bool PlatSys_ReadFirstLine(const char* path, std::string* line);

// SIGINT or SIGTERM arrived since Plat_Init (PlatformCore.cpp). Take clears
// it: the message pump posts the quit message once.
int PlatCore_SignalPending(void);
int PlatCore_TakeSignal(void);

// Message queue.
int PlatQueue_Post(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PlatQueue_Clear(void);
// A point as the low and high words of a message's lParam.
intptr_t PlatQueue_PackPoint(int x, int y);

// Keyboard and mouse state shared by both backends.
void PlatInput_Reset(void);
// Updates the key state and queues the key message with Win32 key data.
// Modifier keys are given by their left/right codes (VK_LSHIFT...); the
// message carries the generic code (VK_SHIFT) as Windows does. An auto-repeat
// is a second down while held: it carries the previous-state bit.
void PlatInput_Key(int virtualKey, int down);
// The toggle of a lock key as the system reports it.
void PlatInput_SetToggled(int virtualKey, int on);
void PlatInput_Char(unsigned char code);
// Mouse position in client coordinates and the button events.
void PlatInput_MouseMove(int x, int y);
// button: 0 left, 1 right, 2 middle, 3 and 4 the extra buttons.
void PlatInput_MouseButton(int button, int down, int x, int y);
void PlatInput_Wheel(int delta);
void PlatInput_Focus(int active);
void PlatInput_SetCursorClient(int x, int y);
void PlatInput_GetCursorClient(int* x, int* y);

// The simulated headless gamepad (JoystickHeadless.cpp). axis: 0 x, 1 y,
// 2 z, 3 r, 4 u, 5 v.
void PlatJoy_SetButton(int button, int down);
void PlatJoy_SetAxis(int axis, uint32_t value);
void PlatJoy_Reset(void);

// Key table (Keys.cpp).
// Scan code with 0xE000 added for extended keys; 0 when the key has none.
uint32_t PlatKeys_ScanOf(int virtualKey);

// Headless input script (InputScript.cpp): queues the events of one frame.
void PlatScript_RunFrame(uint32_t frame);
void PlatScript_Reset(void);
void PlatScript_LoadFromEnv(void);

// Dialog answers and started programs (headless records).
void PlatDialog_LoadFromEnv(void);
void PlatSystem_ResetRecords(void);
// Records a program the headless backend does not start (SystemLinux.cpp).
void PlatSystem_Record(const std::vector<std::string>& args, int show);
// Starts a program from UTF-8 arguments with posix_spawnp; a hidden one
// (show 0) with its standard streams on the null device. 1 or 0.
int PlatSystem_Spawn(const std::vector<std::string>& args, int show);

// Clock.
// Milliseconds like Plat_GetTickCount, without moving the headless clock
// (message time stamps must not change the times a test sees).
uint32_t PlatClock_PeekTicks(void);
// Frame pacing (FramePacer.cpp), in real time. Wait holds the caller until
// intervalUs after the previous paced frame; Presented notes a frame that
// presenting itself held (a renderer that waits for the retrace). TakeFrame
// says whether this frame was held already, and forgets it.
void PlatPace_Wait(int64_t intervalUs);
void PlatPace_Presented(int64_t intervalUs);
int PlatPace_TakeFrame(void);
void PlatPace_Reset(void);
// The time between two refreshes of the main window's display, or 0 when
// pacing is off (Window.cpp).
int64_t PlatPace_RefreshIntervalUs(void);

// ZORVANE_FRAMES and the frame counter (Window.cpp).
void PlatFrames_LoadFromEnv(void);
void PlatFrames_Reset(void);

// The headless display's desktop (DisplayHeadless.cpp): the one definition
// that the window layer and the display both report.
void PlatHeadless_DesktopMode(int* width, int* height, int* bits);
