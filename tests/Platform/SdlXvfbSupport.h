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

private:
    std::string savedDriver_;
};

// Pumps the real event queue into messages until pred accepts what has
// arrived so far, or the display has had two seconds to deliver it.
inline bool SdlWaitMessages(std::vector<PlatMsg>* got, const std::function<bool(const std::vector<PlatMsg>&)>& pred,
                            int timeoutMs = 2000)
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

// Lets the display finish what showing the window set off (map, expose,
// focus, the pointer entering) so that a test sees only its own events.
inline void SdlSettle(std::vector<PlatMsg>* got)
{
    size_t seen = got->size();
    for (int quiet = 0, round = 0; quiet < 5 && round < 50; ++round) {
        SdlWaitMessages(got, [](const std::vector<PlatMsg>&) { return false; }, 40);
        quiet = got->size() == seen ? quiet + 1 : 0;
        seen = got->size();
    }
}
