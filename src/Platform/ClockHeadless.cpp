// Headless backend of the clock: a virtual count of microseconds that only
// reads, sleeps and Plat_ClockAdvanceUs move, so a test replays the same
// times on every run. It never goes back, not even across Plat_Shutdown.
#include "Platform/Clock.h"
#include "Platform/PlatformBackend.h"

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerMilli = 1000;
// The wall clock starts at 2024-01-01 12:00:00 (a Monday), as UTC and as
// local time alike, so reports and file times repeat.
constexpr int64_t kStartUnixS = 1704110400LL;

int64_t g_virtualUs = 0;

int64_t CounterUs(void)
{
    g_virtualUs += kHeadlessReadStepUs;
    return g_virtualUs;
}

int64_t ElapsedUs(int advance)
{
    if (advance)
        g_virtualUs += kHeadlessReadStepUs;
    return g_virtualUs;
}

void SleepMs(uint32_t milliseconds)
{
    g_virtualUs += static_cast<int64_t>(milliseconds) * kMicrosPerMilli;
}

void WallClock(int64_t* seconds, int64_t* micros)
{
    *seconds = kStartUnixS + g_virtualUs / kMicrosPerSecond;
    *micros = g_virtualUs % kMicrosPerSecond;
}

void AdvanceUs(int64_t microseconds)
{
    g_virtualUs += microseconds;
}

void Reset(void) {}
} // namespace

const PlatClockOps kPlatClockHeadless = {CounterUs, ElapsedUs, SleepMs, WallClock, 0, AdvanceUs, Reset};
