// Backend choice, start and end of the platform layer.
#include "Platform/Platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/DialogInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Signal.h"
#include "Platform/Window.h"

namespace {
int HeadlessStart(std::string*)
{
    return 1;
}

void HeadlessStop(void) {}

const PlatBackendOps kHeadless = {
    PlatBackend_Headless, "headless", HeadlessStart, HeadlessStop, &kPlatWindowHeadless, &kPlatClockHeadless,
    &kPlatJoyHeadless, &kPlatDisplayHeadless, &kPlatDialogHeadless, &kPlatSystemHeadless, "dummy",
};

const PlatBackendOps kSdl = {
    PlatBackend_Sdl, "sdl", PlatSdl_Start, PlatSdl_Stop, &kPlatWindowSdl, &kPlatClockSdl,
    &kPlatJoySdl, &kPlatDisplaySdl, &kPlatDialogSdl, &kPlatSystemSdl, nullptr,
};

struct CoreState {
    const PlatBackendOps* ops = nullptr; // chosen backend, null until first needed
    int forced = -1;                     // Plat_SetBackend
    int initialised = 0;
    int explained = 0;                   // the automatic fallback was announced
    std::string initError;
    int handlersSet = 0;
    struct sigaction oldInt {}, oldTerm {};
};
CoreState g_core;

// The signal that asked the program to end, until the pump takes it.
volatile std::sig_atomic_t g_signal = 0;
PlatSignalHook g_signalHook = nullptr;

void OnSignal(int signo)
{
    g_signal = signo;
}

// Ctrl+C and SIGTERM ask the program to leave through its normal exit; the
// handler only notes it, the next pump posts the quit message. A second
// signal finds the default action back and ends a program that hangs.
void InstallSignalHandlers()
{
    if (g_core.handlersSet)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, &g_core.oldInt);
    sigaction(SIGTERM, &sa, &g_core.oldTerm);
    g_core.handlersSet = 1;
}

void RestoreSignalHandlers()
{
    if (!g_core.handlersSet)
        return;
    sigaction(SIGINT, &g_core.oldInt, nullptr);
    sigaction(SIGTERM, &g_core.oldTerm, nullptr);
    g_core.handlersSet = 0;
}

bool Asked(const char* value)
{
    const char* env = std::getenv("ZORVANE_PLATFORM");
    return env && std::strcmp(env, value) == 0;
}

// Without a choice in the environment: SDL where a display answers, else
// headless, said once on standard error so that a run without a window is
// never mistaken for one with.
const PlatBackendOps* Choose()
{
    if (g_core.forced >= 0)
        return g_core.forced == PlatBackend_Sdl ? &kSdl : &kHeadless;
    if (Asked("headless"))
        return &kHeadless;
    if (Asked("sdl"))
        return &kSdl;
    std::string why;
    if (kSdl.start(&why))
        return &kSdl;
    if (!g_core.explained) {
        std::fprintf(stderr, "Zorvane 3D: %s; se ejecuta sin ventana.\n", why.c_str());
        std::fflush(stderr);
        g_core.explained = 1;
    }
    return &kHeadless;
}
} // namespace

const PlatBackendOps& PlatCore_Ops(void)
{
    if (!g_core.ops)
        g_core.ops = Choose();
    return *g_core.ops;
}

int Plat_Init(void)
{
    if (g_core.initialised)
        return 1;
    const PlatBackendOps& ops = PlatCore_Ops();
    g_core.initError.clear();
    if (!ops.start(&g_core.initError))
        return 0;
    g_signal = 0;
    InstallSignalHandlers();
    PlatFrames_LoadFromEnv();
    PlatDialog_LoadFromEnv();
    PlatJoy_Reset();
    PlatScript_LoadFromEnv();
    g_core.initialised = 1;
    return 1;
}

const char* Plat_InitError(void)
{
    return g_core.initError.c_str();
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
    PlatDlgFont_CloseAll();
    PlatJoy_Reset();
    if (g_core.ops) {
        g_core.ops->joystick->shutdown();
        g_core.ops->stop();
        g_core.ops->clock->reset();
    }
    RestoreSignalHandlers();
    g_signal = 0;
    g_signalHook = nullptr;
    g_core.ops = nullptr;
    g_core.initialised = 0;
}

int PlatCore_SignalPending(void)
{
    return g_signal != 0;
}

int PlatCore_TakeSignal(void)
{
    if (!g_signal)
        return 0;
    g_signal = 0;
    return 1;
}

void Plat_SetSignalHook(PlatSignalHook hook)
{
    g_signalHook = hook;
}

int Plat_PollSignal(void)
{
    if (!PlatCore_TakeSignal())
        return 0;
    Plat_PostQuitMessage(0);
    if (g_signalHook)
        g_signalHook();
    return 1;
}

PlatBackend Plat_GetBackend(void)
{
    return PlatCore_Ops().id;
}

void Plat_SetBackend(PlatBackend backend)
{
    g_core.forced = backend;
    g_core.ops = nullptr;
}
