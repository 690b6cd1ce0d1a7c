#include <gtest/gtest.h>
#include <vector>

#include "foundation/run/timing.h"

namespace {

TEST(Timing, CounterDifferencesConvertWithoutOverflow) {
    constexpr int64_t nano = 1'000'000'000;
    EXPECT_EQ(Timing_CounterToMicroseconds(1'999, nano), 1);
    EXPECT_EQ(Timing_CounterToMicroseconds(-1'999, nano), -1) << "truncated toward zero";
    // Three hours and a year of a nanosecond counter: the product with 1,000,000 would not fit.
    EXPECT_EQ(Timing_CounterToMicroseconds(3 * 3600 * nano + 123'456, nano), 3 * 3600 * 1'000'000LL + 123);
    EXPECT_EQ(Timing_CounterToMicroseconds(365 * 86400 * nano, nano), 365 * 86400 * 1'000'000LL);
    // A 10 MHz counter, and one whose frequency does not divide a million.
    EXPECT_EQ(Timing_CounterToMicroseconds(123'456'789, 10'000'000), 12'345'678);
    EXPECT_EQ(Timing_CounterToMicroseconds(1'000'000'000'000, 3'579'545), 1'000'000'000'000 * 1'000'000 / 3'579'545 + 0);
}

TEST(Timing, ClockRunsOnTheMonotonicCounter) {
    Timing_Init();
    EXPECT_EQ(Timing_CounterFrequency(), 1'000'000'000);
    EXPECT_GT(Timing_StartCounter(), 0);
    int64_t first = Timing_Time();
    int64_t second = Timing_Time();
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
}

TEST(Timing, SleepPlans) {
    struct Case {
        int64_t microseconds;
        bool precise;
        int32_t margin;
        SleepPlan plan;
    };
    const Case cases[] = {
        {0, false, 10, {0, false}},
        {0, true, 10, {0, false}},
        {-5, true, 10, {0, false}},
        {5'000'000, false, 10, {3'000'000, false}}, // capped at 3 s
        {1'500, false, 10, {1'500, false}},
        {8'000, true, 10, {0, true}},          // below the margin: all spin
        {25'000, true, 10, {15'000, true}},     // 15 ms on the kernel, the rest spun
        {25'999, true, 10, {15'000, true}},     // whole milliseconds, truncated
        {5'000'000, true, 10, {2'990'000, true}},
        {25'000, true, 0, {25'000, true}},
        {25'000, true, 30, {0, true}},
    };
    for (const Case& c : cases) {
        SleepPlan plan = Timing_PlanSleep(c.microseconds, c.precise, c.margin);
        EXPECT_EQ(plan.kernelMicroseconds, c.plan.kernelMicroseconds) << c.microseconds << " " << c.precise;
        EXPECT_EQ(plan.spin, c.plan.spin) << c.microseconds << " " << c.precise;
    }
}

int g_pumps = 0;
void CountPump() { ++g_pumps; }

TEST(Timing, PreciseSleepPumpsMessagesAtLeastOnce) {
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    Timing_SetMessagePump(CountPump);
    g_pumps = 0;
    Timing_Sleep(0, true);
    Timing_Sleep(-100, true);
    Timing_Sleep(1, false);
    EXPECT_EQ(g_pumps, 0) << "nothing to wait for, or the coarse form";
    Timing_Sleep(1, true);
    EXPECT_GE(g_pumps, 1);
    Timing_SetMessagePump(nullptr);
    Timing_Sleep(1, true); // no window: spins without pumping
}

} // namespace
