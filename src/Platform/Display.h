#pragma once
// Display surfaces: the adapter and its modes, a back buffer shown in the
// main window (or nowhere, headless), a video-memory budget, and surfaces
// that can be locked, filled, blitted with a colour key and lost.
//
// The display never changes the desktop's own mode: full screen is the main
// window at desktop size with the chosen mode scaled into it, aspect kept.
// Headless (a null window, or a window of the headless backend) keeps the
// same surfaces in memory and shows nothing, so the driver library can be
// driven by a test without the program.
//
// "Video" surfaces count against the display's video-memory budget and are
// lost together when the display is lost (Plat_DisplayForceLost, or the SDL
// renderer dropping its textures); their contents are undefined after
// Plat_DisplayRestoreAll (they come back zeroed). System surfaces are never
// lost. One thread uses a display; nothing is locked.
#include <cstddef>
#include <cstdint>

#include "Platform/Window.h"

enum PlatPixelKind : int {
    PlatPixel_None = 0,
    PlatPixel_565 = 1,
    PlatPixel_555 = 2,
    PlatPixel_1555 = 3,
    PlatPixel_4444 = 4,
    PlatPixel_XRGB8888 = 5,
    PlatPixel_Depth16 = 6, // depth values, 0 near .. 0xFFFF far
};

struct PlatPixelLayout {
    int bitsPerPixel;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};
// Returns 0 for PlatPixel_None and unknown kinds.
int Plat_PixelLayout(PlatPixelKind kind, PlatPixelLayout* out);

enum PlatDisplayResult : int {
    PLAT_DISPLAY_OK = 0,
    PLAT_DISPLAY_LOST = 1,               // surface memory is gone: restore, then carry on
    PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY = 2,
    PLAT_DISPLAY_OUT_OF_MEMORY = 3,
    PLAT_DISPLAY_INVALID = 4,            // bad argument or mismatched surfaces
    PLAT_DISPLAY_UNSUPPORTED = 5,        // e.g. a full-screen mode the adapter lacks
    PLAT_DISPLAY_FAILED = 6,
};

constexpr size_t kPlatAdapterNameSize = 256;

struct PlatAdapterInfo {
    char name[kPlatAdapterNameSize];
    int primary; // 1 = the primary display
};

struct PlatDisplayMode {
    int width, height, bitsPerPixel;
};

int Plat_DisplayAdapterCount(void);
int Plat_DisplayAdapterInfo(int adapter, PlatAdapterInfo* out);
// Full-screen modes of an adapter. Because full screen is scaled, every size
// is offered at 16 and at 32 bits a pixel.
int Plat_DisplayModeCount(int adapter);
int Plat_DisplayModeAt(int adapter, int index, PlatDisplayMode* out);
int Plat_DisplayDesktopMode(int adapter, PlatDisplayMode* out);

// Headless settings, read when a display is opened (tests). Zero fields keep
// the defaults: desktop 1920 x 1080 at 32 bits, window 640 x 480, 64 MB.
struct PlatHeadlessDisplayConfig {
    int desktopWidth, desktopHeight, desktopBits;
    int windowWidth, windowHeight; // client size when there is no window
    int64_t videoMemory;           // budget in bytes, both backends
};
void Plat_DisplayConfigureHeadless(const PlatHeadlessDisplayConfig* config); // null: defaults

typedef struct PlatDisplayRec* PlatDisplay;
typedef struct PlatSurfaceRec* PlatSurface;

// Opens an adapter for a window; at most one display is open at a time.
// A null window gives the headless display. Returns null on failure.
PlatDisplay Plat_DisplayOpen(int adapter, PlatWindow window);
// Destroys the surfaces still alive, restores the mode (Plat_DisplayRestoreMode) and closes.
void Plat_DisplayClose(PlatDisplay display);
// The open display, or null.
PlatDisplay Plat_DisplayCurrent(void);

// Windowed (fullscreen 0): width and height are the client size. Full
// screen: the size must be one of the adapter's modes. bits is 16 or 32.
int Plat_DisplaySetMode(PlatDisplay display, int width, int height, int bits, int fullscreen);
// Returns to the window as it was before Plat_DisplaySetMode. A full-screen
// window stays full screen until the next mode or window size: a
// full-screen mode keeps it, a windowed mode or Plat_WindowSetClientSize
// puts the window back at the size and place it had.
int Plat_DisplayRestoreMode(PlatDisplay display);
int Plat_DisplayClientSize(PlatDisplay display, int* width, int* height);
int Plat_DisplayClientOrigin(PlatDisplay display, int* x, int* y);
int64_t Plat_DisplayVideoMemoryFree(PlatDisplay display);

// Marks every video surface lost (tests; the SDL backend on a device reset).
void Plat_DisplayForceLost(PlatDisplay display);
int Plat_DisplayIsLost(PlatDisplay display);
int Plat_DisplayRestoreAll(PlatDisplay display);

// Shows the back buffer: SDL uploads it to a texture and renders it scaled
// to the window, aspect kept; headless counts the frame.
int Plat_DisplayPresent(PlatDisplay display, PlatSurface backBuffer);
// Reads back the window's client area as the last present left it (the mode
// scaled in, the bars black) as 0xRRGGBB values row by row; width and height
// receive the client size, and pixels must hold capacity values. The SDL
// backend draws the last frame once more without showing it and reads that
// back from the renderer, a full read of the window: tests and screenshots.
// Headless: PLAT_DISPLAY_UNSUPPORTED (nothing is shown).
int Plat_DisplayReadFront(PlatDisplay display, uint32_t* pixels, int capacity, int* width, int* height);

enum : uint32_t {
    PLAT_SURFACE_VIDEO = 0x1,  // counts against the budget and can be lost
    PLAT_SURFACE_TARGET = 0x2, // drawn into by the rasteriser: rows may be padded (see Plat_SurfaceCreate)
};

struct PlatSurfaceDesc {
    int width, height;
    int pitch; // bytes from one row to the next
    PlatPixelKind kind;
    uint32_t flags;
};

struct PlatRect {
    int left, top, right, bottom; // right and bottom exclusive
};

// result (may be null) receives a PlatDisplayResult; null on failure.
PlatSurface Plat_SurfaceCreate(PlatDisplay display, int width, int height, PlatPixelKind kind,
                               uint32_t flags, int* result);
void Plat_SurfaceDestroy(PlatSurface surface);
int Plat_SurfaceGetDesc(PlatSurface surface, PlatSurfaceDesc* out);
// Locks are not nested; the address stays valid until the unlock.
int Plat_SurfaceLock(PlatSurface surface, void** pixels, int* pitch);
int Plat_SurfaceUnlock(PlatSurface surface);
int Plat_SurfaceIsLost(PlatSurface surface);
// Fills every pixel with a raw value of the surface's kind.
int Plat_SurfaceFill(PlatSurface surface, uint32_t value);
// Copies the source rectangle (null: all of it) of a surface of the same kind
// to (x, y); parts outside either surface are cut off. With colourKeyed,
// source pixels equal to key are skipped.
int Plat_SurfaceBlit(PlatSurface dest, int x, int y, PlatSurface source, const PlatRect* sourceRect,
                     int colourKeyed, uint32_t key);

// Surfaces alive in the process (tests: nothing is left after a failed start).
int Plat_DisplayLiveSurfaceCount(void);
int Plat_DisplayIsOpen(void);
