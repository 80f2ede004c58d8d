// The SDL half of the display: adapters and modes from SDL, and presenting
// the back buffer through a streaming texture scaled into the main window.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Platform/DisplayInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {

SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
SDL_Window* g_window = nullptr;
int g_ownRenderer = 0; // a renderer the window already had is left to its owner
int g_textureWidth = 0, g_textureHeight = 0;
Uint32 g_textureFormat = 0;
int g_logicalWidth = 0, g_logicalHeight = 0;
int g_presented = 0; // the texture holds a frame that was shown
int g_rendererWaits = 0; // the renderer's present waits for the retrace itself

// Clears the window and draws the texture letterboxed into it, unshown.
void RenderFrame(void)
{
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
}

int VideoUp(void) { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void DropTexture(void)
{
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
    g_textureWidth = g_textureHeight = 0;
    g_presented = 0;
}

int AdapterCount(void)
{
    if (!VideoUp()) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

int AdapterName(int adapter, char* out, int size)
{
    if (!VideoUp() || !out || size <= 0) return 0;
    const char* name = SDL_GetDisplayName(adapter);
    SDL_strlcpy(out, name ? name : "Display", size_t(size));
    return 1;
}

// The display's own sizes, without repeats.
int ListedSizes(int adapter, int* widths, int* heights, int capacity)
{
    if (!VideoUp()) return 0;
    const int n = SDL_GetNumDisplayModes(adapter);
    int stored = 0;
    for (int i = 0; i < n && stored < capacity; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(adapter, i, &m) != 0) continue;
        int seen = 0;
        for (int k = 0; k < stored && !seen; ++k) seen = widths[k] == m.w && heights[k] == m.h;
        if (seen) continue;
        widths[stored] = m.w;
        heights[stored] = m.h;
        ++stored;
    }
    return stored;
}

int DesktopMode(int adapter, PlatDisplayMode* out)
{
    SDL_DisplayMode m;
    if (!VideoUp() || SDL_GetDesktopDisplayMode(adapter, &m) != 0) return 0;
    const int bits = SDL_BITSPERPIXEL(m.format);
    *out = {m.w, m.h, bits <= 16 ? 16 : 32};
    return 1;
}

// Full screen scales the mode into a desktop-sized window, so every common
// size up to the desktop's works, also where the display lists no mode but
// its own (Xvfb, Wayland, remote desktops).
int ModeSizes(int adapter, int* widths, int* heights, int capacity)
{
    int n = ListedSizes(adapter, widths, heights, capacity);
    PlatDisplayMode desktop;
    if (n <= 0 || !DesktopMode(adapter, &desktop)) return n;
    for (int i = 0; i < kPlatCommonModeCount && n < capacity; ++i) {
        const int w = kPlatCommonModes[i][0], h = kPlatCommonModes[i][1];
        if (w > desktop.width || h > desktop.height) continue;
        int seen = 0;
        for (int k = 0; k < n && !seen; ++k) seen = widths[k] == w && heights[k] == h;
        if (seen) continue;
        widths[n] = w;
        heights[n] = h;
        ++n;
    }
    return n;
}

int Open(void* nativeWindow, PlatWindow window, int width, int height, int bits, int fullscreen)
{
    (void)bits;
    if (!VideoUp() || !nativeWindow) return 0;
    SDL_Window* w = static_cast<SDL_Window*>(nativeWindow);
    // A window kept full screen since the last mode (Close) stays so for a
    // full-screen mode, which then only scales another picture into it; a
    // windowed mode leaves it first.
    if (!fullscreen && window && window->fullscreenHeld) Plat_WindowSetFullscreen(window, 0);
    // Shown first: SDL puts a hidden window in full screen only once it is
    // shown. The renderer comes before full screen: making one can make SDL
    // create the native window anew, at the last place the display
    // reported, which undoes a move SDL has made since (a full-screen window
    // would come back at the windowed window's corner). The renderer follows
    // the size changes of full screen itself.
    Plat_WindowShow(window, 1);
    int placedX = 0, placedY = 0;
    Plat_WindowGetPosition(window, &placedX, &placedY);
    if (!g_renderer || g_window != w) {
        DropTexture();
        if (g_renderer && g_ownRenderer) SDL_DestroyRenderer(g_renderer);
        g_renderer = SDL_GetRenderer(w);
        g_ownRenderer = 0;
        if (!g_renderer) {
            g_renderer = SDL_CreateRenderer(w, -1, 0);
            g_ownRenderer = g_renderer != nullptr;
        }
        g_window = w;
    }
    if (!g_renderer) return 0;
    int nowX = 0, nowY = 0;
    Plat_WindowGetPosition(window, &nowX, &nowY);
    if (nowX != placedX || nowY != placedY) Plat_WindowSetPosition(window, placedX, placedY);
    if (fullscreen && !Plat_WindowSetFullscreen(window, 1)) return 0;
    // A renderer that can wait for the retrace does; for one that cannot,
    // presenting sleeps until the next refresh is due.
    SDL_RendererInfo info {};
    SDL_RenderSetVSync(g_renderer, PlatPace_RefreshIntervalUs() > 0 ? 1 : 0);
    g_rendererWaits = SDL_GetRendererInfo(g_renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    // The logical size letterboxes the mode into the window, aspect kept;
    // the window's client coordinates become the picture's.
    SDL_RenderSetLogicalSize(g_renderer, width, height);
    PlatWindow_SetPicture(window, width, height);
    g_logicalWidth = width;
    g_logicalHeight = height;
    return 1;
}

void Close(PlatWindow window, int wasFullscreen)
{
    DropTexture();
    if (g_renderer && g_ownRenderer) SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
    g_ownRenderer = 0;
    g_window = nullptr;
    g_logicalWidth = g_logicalHeight = 0;
    PlatWindow_SetPicture(window, 0, 0);
    if (wasFullscreen && window) PlatWindow_HoldFullscreen(window);
}

int Present(const PlatSurfaceRec* back)
{
    if (!g_renderer || !back) return 0;
    const Uint32 format = back->kind == PlatPixel_565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    if (!g_texture || g_textureWidth != back->width || g_textureHeight != back->height || g_textureFormat != format) {
        DropTexture();
        g_texture = SDL_CreateTexture(g_renderer, format, SDL_TEXTUREACCESS_STREAMING, back->width, back->height);
        if (!g_texture) return 0;
        g_textureWidth = back->width;
        g_textureHeight = back->height;
        g_textureFormat = format;
    }
    if (SDL_UpdateTexture(g_texture, nullptr, back->pixels, back->pitch) != 0) return 0;
    RenderFrame();
    SDL_RenderPresent(g_renderer);
    g_presented = 1;
    if (const int64_t interval = PlatPace_RefreshIntervalUs()) {
        if (g_rendererWaits)
            PlatPace_Presented(interval);
        else
            PlatPace_Wait(interval);
    }
    return 1;
}

int ReadFront(uint32_t* pixels, int capacity, int* width, int* height)
{
    if (!g_renderer || !g_presented || !pixels) return 0;
    // What the window shows after a present is the renderer's to keep, not
    // readable on every driver; the same draw into the hidden buffer is.
    RenderFrame();
    // The whole output, bars included: the logical size limits reading to
    // the letterboxed viewport, so it is lifted for the read.
    SDL_RenderSetLogicalSize(g_renderer, 0, 0);
    int w = 0, h = 0;
    int ok = SDL_GetRendererOutputSize(g_renderer, &w, &h) == 0 && w > 0 && h > 0 && int64_t(w) * h <= capacity;
    if (ok) ok = SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) == 0;
    SDL_RenderSetLogicalSize(g_renderer, g_logicalWidth, g_logicalHeight);
    if (!ok) return 0;
    constexpr uint32_t kRgb = 0xFFFFFFu; // the read is ARGB; callers get 0xRRGGBB
    for (int64_t i = 0, n = int64_t(w) * h; i < n; ++i) pixels[i] &= kRgb;
    *width = w;
    *height = h;
    return 1;
}
} // namespace

const PlatDisplayOps kPlatDisplaySdl = {AdapterCount, AdapterName, ModeSizes, DesktopMode,
                                        Open, Close, Present, ReadFront};
