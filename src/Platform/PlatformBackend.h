#pragma once
// The operations a backend gives the platform's shared code, one table per
// facility, gathered in one record that PlatformCore.cpp chooses once (at
// Plat_Init or the first call that needs it) and keeps until Plat_Shutdown.
// Shared code calls through these tables and never asks which backend runs;
// nothing outside src/Platform includes this header.
//
// A new backend starts from the headless one: copy WindowHeadless.cpp,
// ClockHeadless.cpp, JoystickHeadless.cpp, DisplayHeadless.cpp,
// DialogHeadless.cpp and SystemHeadless.cpp, fill in each operation with the
// new system's calls, and add the backend's record to the table in
// PlatformCore.cpp. Every operation must be filled in; the headless files show
// the least each one must do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Platform.h"

struct PlatWindowRec;
struct PlatSurfaceRec;
struct PlatDisplayMode;
struct PlatJoyCaps;
struct PlatJoyInfo;
struct PlatDialogModelRec;
typedef struct PlatWindowRec* PlatWindow;

// The main window, its events and the cursor. The shared code keeps the
// window record (PlatWindowRec) and the message queue; a backend only moves
// the native window and turns its events into PlatInput_* calls.
struct PlatWindowOps {
    // Makes the native window of rec (title, client size and windowed size
    // already filled in). Returns 0 when it cannot.
    int (*create)(PlatWindowRec* rec);
    void (*destroy)(PlatWindowRec* rec);
    // rec->shown and rec->minimized are already updated; wasShown is whether
    // the window was shown and not minimised before.
    void (*show)(PlatWindowRec* rec, int wasShown);
    void (*setTitle)(PlatWindowRec* rec);
    // The shared code stores the new size in rec afterwards.
    void (*setClientSize)(PlatWindowRec* rec, int width, int height);
    // Sets rec->fullscreen, rec->width and rec->height.
    void (*setFullscreen)(PlatWindowRec* rec, int fullscreen);
    // Moves the client area's top-left corner to (x, y); sets rec->x and
    // rec->y and queues WM_MOVE when the window moved.
    void (*setPosition)(PlatWindowRec* rec, int x, int y);
    // Where the client area's top-left corner is in the cursor's screen
    // coordinates (rec->x and rec->y refreshed where the display knows
    // better). Headless reports 0, 0: its cursor lives in client space.
    void (*clientOrigin)(PlatWindowRec* rec, int* x, int* y);
    void (*desktopSize)(int* width, int* height);
    // Turns the backend's pending events into messages; rec is the main
    // window or null.
    void (*pump)(PlatWindowRec* rec);
    // Waits until an event may have arrived or timeoutMs has passed.
    void (*wait)(uint32_t timeoutMs);
    // One frame of the main loop: scripted input of that frame, if any.
    // bounded: ZORVANE_FRAMES will end the loop; without it a backend with no
    // window to close says once how the program stops.
    void (*frame)(uint32_t frame, int bounded);
    // Refreshes a second of the display the window is on (0: unknown).
    int (*refreshHz)(PlatWindowRec* main);
    // Cursor in screen coordinates; getCursor returns 0 when the backend
    // cannot tell (the shared code then answers from the last motion).
    int (*getCursor)(int* x, int* y);
    int (*setCursor)(PlatWindowRec* main, int x, int y);
    void (*showCursor)(int visible);
    // main may be null when clip is 0.
    void (*clipCursor)(PlatWindowRec* main, int clip);
    void (*capture)(int capture);
};

// Time. The performance counter and the millisecond ticks count from the
// platform's start; the headless clock is virtual and moves only when read
// or slept, so runs repeat exactly.
struct PlatClockOps {
    // Microseconds of the performance counter; a read may move a virtual
    // clock on.
    int64_t (*counterUs)(void);
    // Microseconds since the platform started; advance 0 for a look that
    // must not move a virtual clock (message time stamps).
    int64_t (*elapsedUs)(int advance);
    void (*sleepMs)(uint32_t milliseconds);
    // Unix seconds and the microseconds within the second.
    void (*wallClock)(int64_t* seconds, int64_t* micros);
    // 1 when local time is the host's zone; 0 keeps local time in UTC.
    int localZone;
    // Moves a virtual clock on (tests); a real clock ignores it.
    void (*advanceUs)(int64_t microseconds);
    // Plat_Shutdown: the elapsed count starts again at the next Plat_Init.
    void (*reset)(void);
};

// Joysticks as WinMM reports them; the shared code clears the records,
// checks the index range and counts the buttons.
struct PlatJoyOps {
    int (*count)(void);
    int (*caps)(int index, PlatJoyCaps* out);
    // Fills the axes, buttons and pov of out; 0 when not attached.
    int (*read)(int index, PlatJoyInfo* out);
    // Plat_Shutdown: closes the devices.
    void (*shutdown)(void);
};

// The display's adapters and presenting; surfaces are the shared code's.
struct PlatDisplayOps {
    int (*adapterCount)(void);
    int (*adapterName)(int adapter, char* out, int size);
    // Distinct sizes of an adapter's modes; returns how many were stored.
    int (*modeSizes)(int adapter, int* widths, int* heights, int capacity);
    int (*desktopMode)(int adapter, PlatDisplayMode* out);
    // Prepares presenting into a native window (full screen: desktop-sized).
    int (*open)(void* nativeWindow, PlatWindow window, int width, int height, int bits, int fullscreen);
    void (*close)(PlatWindow window, int wasFullscreen);
    // Shows the back buffer; with pacing on (PlatPace_RefreshIntervalUs not
    // 0) it returns in step with the display's refresh.
    int (*present)(const PlatSurfaceRec* backBuffer);
    int (*readFront)(uint32_t* pixels, int capacity, int* width, int* height);
};

// Modal dialogs over the model of DialogModel.cpp.
struct PlatDialogOps {
    // Runs the model until a button ends it; the code, or PLAT_DLG_FAILED.
    int (*run)(PlatDialogModelRec* model);
    int (*readPixels)(PlatDialogModelRec* model, uint32_t* pixels, int capacity, int* width, int* height);
    // Queues a key press and release as the keyboard would deliver it.
    int (*postKey)(PlatDialogModelRec* model, int virtualKey);
};

// Message boxes and started programs.
struct PlatSystemOps {
    // Returns the answer, or 0 when no box could be shown (the shared code
    // then prints it on standard error).
    int (*messageBox)(PlatWindowRec* owner, const char* textUtf8, const char* titleUtf8, uint32_t flags);
    // Starts (or records) a program from UTF-8 arguments with a Windows
    // show command (Plat_StartProgramShown); 1 or 0.
    int (*startProgram)(const std::vector<std::string>& args, int show);
};

struct PlatBackendOps {
    PlatBackend id;
    const char* name;
    // Starts what the backend needs before its first window. Returns 0, with
    // the reason in why, when it cannot run here (for SDL: no display that
    // answers). Called again after a failure it must try afresh.
    int (*start)(std::string* why);
    void (*stop)(void);
    const PlatWindowOps* window;
    const PlatClockOps* clock;
    const PlatJoyOps* joystick;
    const PlatDisplayOps* display;
    const PlatDialogOps* dialog;
    const PlatSystemOps* system;
    // The SDL audio driver the sound device opens when SDL_AUDIODRIVER names
    // none: SDL's silent "dummy" headless, null for the system's own choice.
    const char* audioDriver;
};

// The backend in use, chosen on first need.
const PlatBackendOps& PlatCore_Ops(void);

// Each backend's tables (in its own files).
extern const PlatWindowOps kPlatWindowHeadless;
extern const PlatClockOps kPlatClockHeadless;
extern const PlatJoyOps kPlatJoyHeadless;
extern const PlatDisplayOps kPlatDisplayHeadless;
extern const PlatDialogOps kPlatDialogHeadless;
extern const PlatSystemOps kPlatSystemHeadless;

extern const PlatWindowOps kPlatWindowSdl;
extern const PlatClockOps kPlatClockSdl;
extern const PlatJoyOps kPlatJoySdl;
extern const PlatDisplayOps kPlatDisplaySdl;
extern const PlatDialogOps kPlatDialogSdl;
extern const PlatSystemOps kPlatSystemSdl;

int PlatSdl_Start(std::string* why);
void PlatSdl_Stop(void);
