// Clock of both backends. The SDL backend reads the host's monotonic and
// wall clocks; the headless backend keeps a virtual count of microseconds
// that only reads, sleeps and Plat_ClockAdvanceUs move, so a test replays
// the same times on every run.
#include "Platform/Clock.h"

#include <cerrno>
#include <ctime>
#include <time.h>

#include "Platform/PlatformInternal.h"

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
// 1601-01-01 to 1970-01-01 in seconds, the offset of a Windows file time.
constexpr int64_t kFileTimeEpochOffsetS = 11644473600LL;
// The headless wall clock starts at 2024-01-01 12:00:00 (a Monday), as UTC
// and as local time alike, so reports and file times repeat.
constexpr int64_t kHeadlessStartUnixS = 1704110400LL;

int64_t g_virtualUs = 0;
int64_t g_realStartUs = -1;

int64_t MonotonicUs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

int64_t RealElapsedUs()
{
    const int64_t now = MonotonicUs();
    if (g_realStartUs < 0)
        g_realStartUs = now;
    return now - g_realStartUs;
}

void FillSystemTime(const tm& t, int milliseconds, PlatSystemTime* out)
{
    out->year = static_cast<uint16_t>(t.tm_year + 1900);
    out->month = static_cast<uint16_t>(t.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    out->day = static_cast<uint16_t>(t.tm_mday);
    out->hour = static_cast<uint16_t>(t.tm_hour);
    out->minute = static_cast<uint16_t>(t.tm_min);
    out->second = static_cast<uint16_t>(t.tm_sec);
    out->milliseconds = static_cast<uint16_t>(milliseconds);
}

// Wall-clock instant as Unix seconds and microseconds within the second.
void WallClock(int64_t* seconds, int64_t* micros)
{
    if (PlatCore_IsHeadless()) {
        *seconds = kHeadlessStartUnixS + g_virtualUs / kMicrosPerSecond;
        *micros = g_virtualUs % kMicrosPerSecond;
        return;
    }
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = ts.tv_sec;
    *micros = ts.tv_nsec / 1000;
}
} // namespace

void PlatClock_Reset(void)
{
    g_realStartUs = -1;
}

uint32_t PlatClock_PeekTicks(void)
{
    const int64_t us = PlatCore_IsHeadless() ? g_virtualUs : RealElapsedUs();
    return static_cast<uint32_t>(static_cast<uint64_t>(us / 1000));
}

int64_t Plat_QueryPerformanceCounter(void)
{
    if (PlatCore_IsHeadless()) {
        g_virtualUs += kHeadlessReadStepUs;
        return g_virtualUs;
    }
    return MonotonicUs();
}

int64_t Plat_QueryPerformanceFrequency(void)
{
    return kMicrosPerSecond;
}

uint32_t Plat_GetTickCount(void)
{
    if (PlatCore_IsHeadless())
        g_virtualUs += kHeadlessReadStepUs;
    return PlatClock_PeekTicks();
}

void Plat_Sleep(uint32_t milliseconds)
{
    if (PlatCore_IsHeadless()) {
        g_virtualUs += static_cast<int64_t>(milliseconds) * 1000;
        return;
    }
    timespec ts {};
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace {
// Local time is the host's zone; the headless clock keeps UTC for both.
void WallTime(bool local, PlatSystemTime* out)
{
    if (!out)
        return;
    int64_t s = 0, us = 0;
    WallClock(&s, &us);
    const time_t t = static_cast<time_t>(s);
    tm parts {};
    if (local)
        localtime_r(&t, &parts);
    else
        gmtime_r(&t, &parts);
    FillSystemTime(parts, static_cast<int>(us / 1000), out);
}
} // namespace

void Plat_GetLocalTime(PlatSystemTime* out)
{
    WallTime(!PlatCore_IsHeadless(), out);
}

void Plat_GetSystemTime(PlatSystemTime* out)
{
    WallTime(false, out);
}

uint64_t Plat_GetSystemTimeAsFileTime(void)
{
    int64_t s = 0, us = 0;
    WallClock(&s, &us);
    return static_cast<uint64_t>(s + kFileTimeEpochOffsetS) * 10000000ULL + static_cast<uint64_t>(us) * 10ULL;
}

void Plat_ClockAdvanceUs(int64_t microseconds)
{
    if (PlatCore_IsHeadless() && microseconds > 0)
        g_virtualUs += microseconds;
}
