#pragma once
// Start and end of the platform layer, and the backend in use.
//
// ZORVANE_PLATFORM=sdl|headless chooses the backend; without it, SDL2 when a
// display is available, else headless. The headless backend has no window:
// its clock is virtual, its input and dialog answers are scripted, and its
// message boxes print on standard error.
#include <cstdint>

enum PlatBackend : int {
    PlatBackend_Headless = 0,
    PlatBackend_Sdl = 1,
};

// Chooses and starts the backend; safe to call more than once. Returns 1 or 0
// (0 when SDL is asked for and no display can be opened). Reads
// ZORVANE_FRAMES, ZORVANE_DIALOG and, headless, ZORVANE_INPUT. Functions
// called before it use the backend it would choose.
int Plat_Init(void);
// Destroys the main window and forgets the queue, key state, frame count,
// scripts and records, so that a following Plat_Init starts afresh; the
// headless clock keeps running forward.
void Plat_Shutdown(void);
PlatBackend Plat_GetBackend(void);
// Forces a backend before Plat_Init (tests).
void Plat_SetBackend(PlatBackend backend);

// Value of an environment variable, or null.
const char* Plat_GetEnv(const char* name);
