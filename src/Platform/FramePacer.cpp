// Holding frames to the display's refresh, as a page flip waits for the
// vertical retrace. The pacer sleeps on the host's monotonic clock, never on
// a backend's clock: pacing is about the processor the program shares, and a
// virtual clock must not move for it.
#include <cerrno>
#include <ctime>
#include <time.h>

#include "Platform/PlatformInternal.h"

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kNanosPerMicro = 1000;

struct Pacer {
    int64_t nextUs = -1;    // when the next frame is due; -1 before the first
    int pacedThisFrame = 0; // presenting already held this frame
};
Pacer g_pacer;

int64_t NowUs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / kNanosPerMicro;
}

void SleepUs(int64_t us)
{
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(us / kMicrosPerSecond);
    ts.tv_nsec = static_cast<long>((us % kMicrosPerSecond) * kNanosPerMicro);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
} // namespace

void PlatPace_Wait(int64_t intervalUs)
{
    const int64_t now = NowUs();
    // A frame that came late (or the first one) starts the count afresh
    // rather than letting the next ones run unpaced to catch up.
    if (g_pacer.nextUs < 0 || now >= g_pacer.nextUs + intervalUs) {
        g_pacer.nextUs = now + intervalUs;
    } else {
        if (now < g_pacer.nextUs)
            SleepUs(g_pacer.nextUs - now);
        g_pacer.nextUs += intervalUs;
    }
    g_pacer.pacedThisFrame = 1;
}

void PlatPace_Presented(int64_t intervalUs)
{
    g_pacer.nextUs = NowUs() + intervalUs;
    g_pacer.pacedThisFrame = 1;
}

int PlatPace_TakeFrame(void)
{
    const int paced = g_pacer.pacedThisFrame;
    g_pacer.pacedThisFrame = 0;
    return paced;
}

void PlatPace_Reset(void)
{
    g_pacer = Pacer {};
}
