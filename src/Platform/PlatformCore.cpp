// Backend choice, start and end of the platform layer.
#include "Platform/Platform.h"

#include <cstdlib>
#include <cstring>

#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
int g_backend = -1;  // chosen backend, -1 until first needed
int g_forced = -1;   // Plat_SetBackend
int g_initialised = 0;

int HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int Choose()
{
    if (g_forced >= 0)
        return g_forced;
    const char* env = std::getenv("ZORVANE_PLATFORM");
    if (env && std::strcmp(env, "headless") == 0)
        return PlatBackend_Headless;
    if (env && std::strcmp(env, "sdl") == 0)
        return PlatBackend_Sdl;
    if (HasDisplay() && PlatSdl_TryVideo())
        return PlatBackend_Sdl;
    return PlatBackend_Headless;
}
} // namespace

PlatBackend PlatCore_Backend(void)
{
    if (g_backend < 0)
        g_backend = Choose();
    return static_cast<PlatBackend>(g_backend);
}

int PlatCore_IsHeadless(void)
{
    return PlatCore_Backend() == PlatBackend_Headless;
}

int Plat_Init(void)
{
    if (g_initialised)
        return 1;
    if (PlatCore_Backend() == PlatBackend_Sdl && !PlatSdl_TryVideo())
        return 0;
    PlatFrames_LoadFromEnv();
    PlatDialog_LoadFromEnv();
    PlatJoy_Reset();
    if (PlatCore_IsHeadless())
        PlatScript_LoadFromEnv();
    g_initialised = 1;
    return 1;
}

void Plat_Shutdown(void)
{
    if (PlatWindow main = Plat_MainWindow())
        Plat_WindowDestroy(main);
    PlatQueue_Clear();
    PlatInput_Reset();
    PlatScript_Reset();
    PlatFrames_Reset();
    PlatSystem_ResetRecords();
    PlatJoy_Reset();
    PlatJoy_ShutdownSdl();
    if (g_backend == PlatBackend_Sdl)
        PlatSdl_Shutdown();
    PlatClock_Reset();
    g_backend = -1;
    g_initialised = 0;
}

PlatBackend Plat_GetBackend(void)
{
    return PlatCore_Backend();
}

void Plat_SetBackend(PlatBackend backend)
{
    g_forced = backend;
    g_backend = -1;
}

const char* Plat_GetEnv(const char* name)
{
    return name ? std::getenv(name) : nullptr;
}
