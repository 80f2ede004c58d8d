#pragma once
// Shared by the tests that run the SDL backend on a real display (an X
// server such as Xvfb, or Wayland). They skip where there is none; where the
// environment asks for SDL (ZORVANE_PLATFORM=sdl, as the xvfb-run entries
// do), a display that cannot be opened is a failure, not a skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/Window.h"

class SdlDisplayGuard {
public:
    // Returns "" when SDL may start on the display, else why the test skips.
    std::string Enter()
    {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!(x11 && *x11) && !(wayland && *wayland)) return "no display (DISPLAY and WAYLAND_DISPLAY unset)";
        // The CTest environment of every test names SDL's dummy driver; these
        // tests want the real one.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
            if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) {
                savedDriver_ = driver;
                unsetenv("SDL_VIDEODRIVER");
            }
        }
        return "";
    }
    void Leave()
    {
        if (!savedDriver_.empty()) setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
        savedDriver_.clear();
    }
    static bool Required()
    {
        const char* p = std::getenv("ZORVANE_PLATFORM");
        return p && std::strcmp(p, "sdl") == 0;
    }
    // Enters, then restarts the platform on the SDL backend. Returns "" when
    // it runs; else why not, with *fail set when that is a failure rather
    // than a skip.
    std::string StartSdl(bool* fail)
    {
        *fail = false;
        const std::string why = Enter();
        if (!why.empty()) return why;
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Sdl);
        if (Plat_Init()) return "";
        *fail = Required();
        return *fail ? std::string("SDL video does not start on the display: ") + Plat_InitError()
                     : std::string("SDL video does not start on this display");
    }

private:
    std::string savedDriver_;
};

// Pumps the real event queue into messages until pred accepts what has
// arrived so far. The timeout is only a guard against a display that never
// delivers: a busy machine may take seconds.
inline bool SdlWaitMessages(std::vector<PlatMsg>* got, const std::function<bool(const std::vector<PlatMsg>&)>& pred,
                            int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        PlatMsg m {};
        while (Plat_PeekMessage(&m, 1)) got->push_back(m);
        if (pred(*got)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Plat_WaitMessage(20);
    }
}

inline bool SdlHasMessage(const std::vector<PlatMsg>& got, uint32_t message)
{
    for (const PlatMsg& m : got)
        if (m.message == message) return true;
    return false;
}

// Shows the window and waits until the display has mapped it (its first
// WM_PAINT) and given it the focus (WM_SETFOCUS, the last message of the
// activation), so that what showing set off is over before a test's own
// events. The pointer is put outside the window first, so that no entering
// motion follows.
inline bool SdlShowAndWait(PlatWindow window, std::vector<PlatMsg>* got)
{
    int dw = 0, dh = 0;
    Plat_GetDesktopSize(&dw, &dh);
    Plat_SetCursorPos(dw - 1, dh - 1);
    Plat_WindowShow(window, 1);
    return SdlWaitMessages(got, [](const std::vector<PlatMsg>& g) {
        return SdlHasMessage(g, PLAT_WM_SETFOCUS) && SdlHasMessage(g, PLAT_WM_PAINT);
    });
}
