// Headless backend of the display: one adapter with the common mode sizes
// and the desktop of the headless settings, nothing to present into. The
// settings (Plat_DisplayConfigureHeadless) are also the one definition of
// the headless desktop that the window layer reports.
#include <cstring>

#include "Platform/DisplayInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"

namespace {
constexpr int kDefaultDesktopWidth = 1920;
constexpr int kDefaultDesktopHeight = 1080;
constexpr int kDefaultDesktopBits = 32;
constexpr int kDefaultWindowWidth = 640;
constexpr int kDefaultWindowHeight = 480;
constexpr int64_t kDefaultVideoMemory = 64ll * 1024 * 1024;

PlatHeadlessDisplayConfig g_config = {};

// The settings with every zero or unusable field at its default.
PlatHeadlessDisplayConfig Effective()
{
    PlatHeadlessDisplayConfig c = g_config;
    if (c.desktopWidth <= 0 || c.desktopHeight <= 0) {
        c.desktopWidth = kDefaultDesktopWidth;
        c.desktopHeight = kDefaultDesktopHeight;
    }
    if (c.desktopBits != 16 && c.desktopBits != 32) c.desktopBits = kDefaultDesktopBits;
    if (c.windowWidth <= 0 || c.windowHeight <= 0) {
        c.windowWidth = kDefaultWindowWidth;
        c.windowHeight = kDefaultWindowHeight;
    }
    if (c.videoMemory <= 0) c.videoMemory = kDefaultVideoMemory;
    return c;
}

int AdapterCount(void) { return 1; }

int AdapterName(int, char* out, int size)
{
    PlatText_Copy(out, size_t(size), "Headless display");
    return 1;
}

int ModeSizes(int adapter, int* widths, int* heights, int capacity)
{
    if (adapter != 0) return 0;
    int n = 0;
    for (int i = 0; i < kPlatCommonModeCount && n < capacity; ++i, ++n) {
        widths[n] = kPlatCommonModes[i][0];
        heights[n] = kPlatCommonModes[i][1];
    }
    return n;
}

int DesktopMode(int, PlatDisplayMode* out)
{
    const PlatHeadlessDisplayConfig c = Effective();
    *out = {c.desktopWidth, c.desktopHeight, c.desktopBits};
    return 1;
}

// A headless window has no native handle, so the shared code never opens,
// presents into or reads back a headless display.
int Open(void*, PlatWindow, int, int, int, int) { return 0; }
void Close(PlatWindow, int) {}
int Present(const PlatSurfaceRec*) { return 0; }
int ReadFront(uint32_t*, int, int*, int*) { return 0; }
} // namespace

const PlatDisplayOps kPlatDisplayHeadless = {AdapterCount, AdapterName, ModeSizes, DesktopMode,
                                             Open, Close, Present, ReadFront};

void Plat_DisplayConfigureHeadless(const PlatHeadlessDisplayConfig* config)
{
    g_config = config ? *config : PlatHeadlessDisplayConfig{};
}

void PlatHeadless_DesktopMode(int* width, int* height, int* bits)
{
    const PlatHeadlessDisplayConfig c = Effective();
    *width = c.desktopWidth;
    *height = c.desktopHeight;
    *bits = c.desktopBits;
}

void PlatHeadless_WindowSize(int* width, int* height)
{
    const PlatHeadlessDisplayConfig c = Effective();
    *width = c.windowWidth;
    *height = c.windowHeight;
}

int64_t PlatHeadless_VideoMemory(void)
{
    return Effective().videoMemory;
}
