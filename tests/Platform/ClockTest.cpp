/*
 * Checks the headless clock, a virtual time in microseconds that reads, sleeps and explicit
 * advances move by known amounts, so differences can be compared exactly. Wall clock and file time
 * follow the same time from a fixed start.
 */
#include "Platform/Clock.h"
#include "PlatformTestUtil.h"

using PlatformClockTest = PlatformTest;

TEST_F(PlatformClockTest, HeadlessClockMovesOnlyWhenReadOrSlept)
{
    const int64_t a = Plat_QueryPerformanceCounter();
    const int64_t b = Plat_QueryPerformanceCounter();
    EXPECT_EQ(b - a, kHeadlessReadStepUs);
    EXPECT_EQ(Plat_QueryPerformanceFrequency(), 1000000);

    // Reading the wall clock does not move the virtual time.
    PlatSystemTime t1 {}, t2 {};
    Plat_GetLocalTime(&t1);
    Plat_GetLocalTime(&t2);
    EXPECT_EQ(t1.milliseconds, t2.milliseconds);
    // One step only: the two wall clock reads in between added nothing.
    EXPECT_EQ(Plat_QueryPerformanceCounter() - b, kHeadlessReadStepUs);

    const int64_t beforeSleep = Plat_QueryPerformanceCounter();
    Plat_Sleep(250);
    EXPECT_EQ(Plat_QueryPerformanceCounter() - beforeSleep, 250 * 1000 + kHeadlessReadStepUs);

    const uint32_t ticks = Plat_GetTickCount();
    Plat_ClockAdvanceUs(5000000);
    // 5 s are 5000 ms; the extra one comes from the step of reading the tick count.
    EXPECT_EQ(Plat_GetTickCount() - ticks, 5001u);
}

TEST_F(PlatformClockTest, HeadlessWallClockStartsAtFixedInstant)
{
    PlatSystemTime local {}, utc {};
    Plat_GetLocalTime(&local);
    Plat_GetSystemTime(&utc);
    EXPECT_EQ(local.year, 2024);
    EXPECT_EQ(local.month, 1);
    EXPECT_EQ(local.day, 1);
    EXPECT_EQ(local.dayOfWeek, 1); // Monday
    EXPECT_GE(local.hour, 12);
    EXPECT_EQ(utc.hour, local.hour);

    // 2024-01-01 12:00:00 UTC as a Windows file time, plus what has elapsed.
    const uint64_t start = 133485264000000000ULL;
    const uint64_t ft = Plat_GetSystemTimeAsFileTime();
    EXPECT_GE(ft, start);
    Plat_ClockAdvanceUs(2000000);
    // File times count 100 ns units, so 2 s are 20000000, with no step for the read.
    EXPECT_EQ(Plat_GetSystemTimeAsFileTime() - ft, 20000000ULL);
}
