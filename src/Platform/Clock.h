#pragma once
// Performance counter, millisecond ticks, wall-clock time and sleep.
//
// Headless: a virtual clock that starts at a fixed instant and moves on only
// when it is read (kHeadlessReadStepUs per read of the counter or the ticks)
// or slept, so a wait never stalls a test and runs repeat exactly.
#include <cstdint>

constexpr int64_t kHeadlessReadStepUs = 1000;

int64_t Plat_QueryPerformanceCounter(void);
int64_t Plat_QueryPerformanceFrequency(void);
// Milliseconds since the platform started (wraps like the 32-bit original).
uint32_t Plat_GetTickCount(void);
void Plat_Sleep(uint32_t milliseconds);

// Windows SYSTEMTIME layout and meaning (month 1-12, day of week 0 = Sunday).
struct PlatSystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
void Plat_GetLocalTime(PlatSystemTime* out);
void Plat_GetSystemTime(PlatSystemTime* out); // UTC
// 100-ns intervals since 1601-01-01 UTC, as a Windows file time.
uint64_t Plat_GetSystemTimeAsFileTime(void);

// Headless only: moves the virtual clock on (tests); ignored by SDL.
void Plat_ClockAdvanceUs(int64_t microseconds);
