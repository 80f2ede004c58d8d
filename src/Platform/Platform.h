#pragma once
// Start and end of the platform layer, and the backend in use.
//
// ZORVANE_PLATFORM=sdl|headless chooses the backend; without it, SDL2 when a
// display answers, else headless (said once on standard error). A display
// that SDL can only stand in for with its offscreen or dummy driver does not
// count, unless SDL_VIDEODRIVER names that driver. The headless backend has no
// window: its clock is virtual, its input and dialog answers are scripted,
// and its message boxes print on standard error.
#include <cstdint>

enum PlatBackend : int {
    PlatBackend_Auto = -1, // Plat_SetBackend: back to the environment's choice
    PlatBackend_Headless = 0,
    PlatBackend_Sdl = 1,
};

// Chooses and starts the backend; safe to call more than once. Returns 1 or 0
// (0 when SDL is asked for and no display answers; Plat_InitError then says
// why, in Windows-1252, for a critical-error text). Reads ZORVANE_FRAMES,
// ZORVANE_VSYNC, ZORVANE_DIALOG and, headless, ZORVANE_INPUT. Functions
// called before it use the backend it would choose. From here to
// Plat_Shutdown, SIGINT and SIGTERM post the quit message (at the next
// message pump), so the program leaves through its normal exit; a second
// one ends the process at once.
int Plat_Init(void);
const char* Plat_InitError(void);
// Destroys the main window and forgets the queue, key state, frame count,
// scripts and records, so that a following Plat_Init starts afresh; the
// headless clock keeps running forward.
void Plat_Shutdown(void);
PlatBackend Plat_GetBackend(void);
// Forces a backend before Plat_Init (tests); PlatBackend_Auto forgets it.
void Plat_SetBackend(PlatBackend backend);
