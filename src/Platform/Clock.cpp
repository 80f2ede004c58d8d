// The clock's shared half: Windows time records made from the backend's
// clock (ClockSdl.cpp reads the host's clocks, ClockHeadless.cpp keeps the
// virtual one).
#include "Platform/Clock.h"

#include <ctime>
#include <time.h>

#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerMilli = 1000;
// Windows file times count 100-ns intervals.
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ULL;
constexpr uint64_t kFileTimeUnitsPerMicro = 10ULL;
// 1601-01-01 to 1970-01-01 in seconds, the offset of a Windows file time.
constexpr int64_t kFileTimeEpochOffsetS = 11644473600LL;
constexpr int kTmYearBase = 1900;

// The backend's table is looked up on each call, so no pointer to it is kept here.
const PlatClockOps& Ops()
{
    return *PlatCore_Ops().clock;
}

// tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and 1. Both
// count weekdays from Sunday as 0, so that field is copied as it is.
void FillSystemTime(const tm& t, int milliseconds, PlatSystemTime* out)
{
    out->year = static_cast<uint16_t>(t.tm_year + kTmYearBase);
    out->month = static_cast<uint16_t>(t.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    out->day = static_cast<uint16_t>(t.tm_mday);
    out->hour = static_cast<uint16_t>(t.tm_hour);
    out->minute = static_cast<uint16_t>(t.tm_min);
    out->second = static_cast<uint16_t>(t.tm_sec);
    out->milliseconds = static_cast<uint16_t>(milliseconds);
}

void WallTime(bool local, PlatSystemTime* out)
{
    if (!out)
        return;
    int64_t s = 0, us = 0;
    Ops().wallClock(&s, &us);
    const time_t t = static_cast<time_t>(s);
    tm parts {};
    if (local)
        localtime_r(&t, &parts);
    else
        gmtime_r(&t, &parts);
    // The division drops the remainder, so 999999 microseconds give 999 and the field never
    // reaches 1000.
    FillSystemTime(parts, static_cast<int>(us / kMicrosPerMilli), out);
}

uint32_t Ticks(int advance)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(Ops().elapsedUs(advance) / kMicrosPerMilli));
}
} // namespace

uint32_t PlatClock_PeekTicks(void)
{
    return Ticks(0);
}

int64_t Plat_QueryPerformanceCounter(void)
{
    return Ops().counterUs();
}

int64_t Plat_QueryPerformanceFrequency(void)
{
    // The backends' counters run in microseconds, so this must stay one million for counter
    // differences divided by it to give seconds.
    return kMicrosPerSecond;
}

uint32_t Plat_GetTickCount(void)
{
    return Ticks(1);
}

void Plat_Sleep(uint32_t milliseconds)
{
    Ops().sleepMs(milliseconds);
}

void Plat_GetLocalTime(PlatSystemTime* out)
{
    // A backend whose localZone is 0, as the headless one, reports UTC as local time, so the
    // result doesn't depend on the host's time zone.
    WallTime(Ops().localZone != 0, out);
}

void Plat_GetSystemTime(PlatSystemTime* out)
{
    WallTime(false, out);
}

uint64_t Plat_GetSystemTimeAsFileTime(void)
{
    int64_t s = 0, us = 0;
    Ops().wallClock(&s, &us);
    // The offset is added before scaling: s = 0 and us = 1 give 116444736000000000 + 10.
    return static_cast<uint64_t>(s + kFileTimeEpochOffsetS) * kFileTimeUnitsPerSecond +
           static_cast<uint64_t>(us) * kFileTimeUnitsPerMicro;
}

void Plat_ClockAdvanceUs(int64_t microseconds)
{
    // Zero and negative steps are dropped, which keeps the virtual clock from running backwards.
    if (microseconds > 0)
        Ops().advanceUs(microseconds);
}
