// SDL backend of the clock: the host's monotonic and wall clocks. SDL has
// nothing better to offer on Linux, so these are the POSIX clocks, read
// directly so that they work before SDL starts.
#include <cerrno>
#include <ctime>
#include <time.h>

#include "Platform/PlatformBackend.h"

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kNanosPerMicro = 1000;
constexpr long kNanosPerMilli = 1000000L;
constexpr uint32_t kMillisPerSecond = 1000;

int64_t g_startUs = -1; // first elapsed read since the platform started

int64_t MonotonicUs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / kNanosPerMicro;
}

int64_t CounterUs(void)
{
    return MonotonicUs();
}

int64_t ElapsedUs(int)
{
    const int64_t now = MonotonicUs();
    if (g_startUs < 0)
        g_startUs = now;
    return now - g_startUs;
}

void SleepMs(uint32_t milliseconds)
{
    timespec ts {};
    ts.tv_sec = milliseconds / kMillisPerSecond;
    ts.tv_nsec = static_cast<long>(milliseconds % kMillisPerSecond) * kNanosPerMilli;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void WallClock(int64_t* seconds, int64_t* micros)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = ts.tv_sec;
    *micros = ts.tv_nsec / kNanosPerMicro;
}

void AdvanceUs(int64_t) {}

void Reset(void)
{
    g_startUs = -1;
}
} // namespace

const PlatClockOps kPlatClockSdl = {CounterUs, ElapsedUs, SleepMs, WallClock, 1, AdvanceUs, Reset};
