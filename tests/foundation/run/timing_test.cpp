#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

#include "foundation/run/timing.h"
#include "platform/timer/timer_wait.h"
#include "support/fake_timer.h"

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
        int64_t margin; // microseconds
        SleepPlan plan;
    };
    const Case cases[] = {
        {0, false, 10'000, {0, false}},
        {0, true, 10'000, {0, false}},
        {-5, true, 10'000, {0, false}},
        {5'000'000, false, 10'000, {3'000'000, false}}, // capped at 3 s
        {1'500, false, 10'000, {1'500, false}},
        {8'000, true, 10'000, {0, true}},          // below the margin: all spin
        {25'000, true, 10'000, {15'000, true}},     // 15 ms on the kernel, the rest spun
        {25'999, true, 10'000, {15'999, true}},     // to the microsecond: the deadline is absolute
        {16'666, true, 160, {16'506, true}},        // a frame with a measured margin
        {5'000'000, true, 10'000, {2'990'000, true}},
        {25'000, true, 0, {25'000, true}},
        {25'000, true, 30'000, {0, true}},
    };
    for (const Case& c : cases) {
        SleepPlan plan = Timing_PlanSleep(c.microseconds, c.precise, c.margin);
        EXPECT_EQ(plan.kernelMicroseconds, c.plan.kernelMicroseconds) << c.microseconds << " " << c.precise;
        EXPECT_EQ(plan.spin, c.plan.spin) << c.microseconds << " " << c.precise;
    }
}

// Puts the measured and the sleep margins back as the test found them.
class MarginsKept {
public:
    MarginsKept() : m_wake(Timing_GetWakeMargin()), m_sleep(Timing_GetSleepMargin()) {}
    ~MarginsKept() {
        Timing_SetWakeMargin(m_wake);
        Timing_SetSleepMargin(m_sleep);
    }
    MarginsKept(const MarginsKept&) = delete;
    MarginsKept& operator=(const MarginsKept&) = delete;

private:
    int64_t m_wake;
    int32_t m_sleep;
};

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

// A wait for a clock time is one kernel wait for that very time, however far off (up to the cap of
// three seconds), and none for a time already passed.
TEST(Timing, SleepUntilWaitsOnceForTheClockTime) {
    FakeTimer clock(30'000, 1'000);
    const struct {
        int64_t ahead; // microseconds from now
        int64_t asked; // microseconds from now the kernel is asked for; -1: no wait
    } cases[] = {{16'666, 16'666}, {5, 5}, {0, -1}, {-100, -1}, {10'000'000, 3'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        clock.waits.clear();
        const int64_t now = Timing_Time();
        Timing_SleepUntil(now + c.ahead);
        if (c.asked < 0) {
            EXPECT_TRUE(clock.waits.empty());
            continue;
        }
        ASSERT_EQ(clock.waits.size(), 1u);
        // The call reads the clock once more before it asks; the cap counts from that reading.
        const int64_t asked = c.ahead == c.asked ? now + c.asked : now + 1 + c.asked;
        EXPECT_EQ(clock.waits[0].deadline, asked * 1000 + Timing_StartCounter());
        EXPECT_GE(clock.now, clock.waits[0].deadline + clock.lateness) << "ends when the kernel wakes it, no spin";
        EXPECT_LE(clock.now, clock.waits[0].deadline + clock.lateness + clock.readStep);
    }
}

TEST(Timing, PreciseSleepWaitsOnTheKernelForAllButTheMeasuredMargin) {
    const MarginsKept kept;
    FakeTimer clock(30'000, 2'000); // a wait ends 30 us late; a reading moves the clock 2 us

    Timing_SetWakeMargin(-1);
    Timing_SetSleepMargin(1);
    EXPECT_EQ(Timing_SpinMargin(), 1'000) << "unmeasured: the sleep margin bounds the spin";
    Timing_MeasureWakeMargin();
    // Lateness 30 us, plus the reading that saw it.
    EXPECT_EQ(Timing_GetWakeMargin(), 32);
    EXPECT_EQ(Timing_SpinMargin(), 32);
    Timing_SetSleepMargin(0);
    EXPECT_EQ(Timing_SpinMargin(), 0) << "never above the sleep margin";
    Timing_SetSleepMargin(1);

    struct Case {
        int64_t microseconds;
        bool precise;
        int64_t kernelWait; // microseconds from the call to the deadline given to the kernel; -1: no wait
    };
    const Case cases[] = {
        {16'666, true, 16'666 - 32},
        {20, true, -1},      // within the margin: spun alone
        {20'000, false, 20'000},
        {0, true, -1},
    };
    for (const Case& c : cases) {
        clock.waits.clear();
        const int64_t start = clock.now;
        Timing_Sleep(c.microseconds, c.precise);
        if (c.kernelWait < 0) {
            EXPECT_TRUE(clock.waits.empty()) << c.microseconds;
        } else {
            ASSERT_EQ(clock.waits.size(), 1u) << c.microseconds;
            // The call's own reading of the clock comes before the deadline is set.
            EXPECT_EQ(clock.waits[0].deadline - start, c.kernelWait * 1000 + clock.readStep) << c.microseconds;
        }
        if (c.microseconds > 0) {
            const int64_t due = start + clock.readStep + c.microseconds * 1000;
            EXPECT_GE(clock.now, due) << c.microseconds;
            // Ended by the spin within a reading of the due time, or by the kernel's lateness.
            EXPECT_LE(clock.now, due + std::max(clock.readStep, c.precise ? 0 : clock.lateness)) << c.microseconds;
        }
    }
}

// Once measured, the spin margin is the median lateness of the precise sleeps' own last 16
// wake-ups: it follows the machine's load within eight sleeps, passes over a single wake-up the
// load delays by milliseconds, and each sleep waits on the kernel for all of its time but the
// margin in force, then spins only what the wake-up left of it.
TEST(Timing, TheSpinMarginFollowsTheMedianOfTheRecentWakeUps) {
    const MarginsKept kept;
    FakeTimer clock(40'000, 1'000);
    Timing_SetSleepMargin(1);
    Timing_SetWakeMargin(-1);
    Timing_Sleep(16'666, true);
    EXPECT_EQ(Timing_SpinMargin(), 1'000) << "unmeasured: the sleeps do not set the margin";
    Timing_MeasureWakeMargin();
    ASSERT_EQ(Timing_SpinMargin(), 41);

    struct Phase {
        int64_t lateness; // microseconds each kernel wait of the phase ends late
        int32_t sleeps;
        int64_t marginAfter; // the lateness plus the reading that saw it
    };
    const Phase phases[] = {
        {40, 16, 41},   {300, 7, 41},   {300, 1, 301}, // the load rose: half the samples move it
        {5'000, 1, 301},                                 // one wake-up delayed by the load
        {20, 8, 301},   {20, 1, 21},                     // the load fell
        {0, 9, 1},
    };
    constexpr int64_t kPeriod = 16'666;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(testing::Message() << phase.lateness << " us late");
        clock.lateness = phase.lateness * 1000;
        for (int32_t i = 0; i < phase.sleeps; ++i) {
            const int64_t margin = Timing_SpinMargin();
            clock.waits.clear();
            const int64_t start = clock.now;
            Timing_Sleep(kPeriod, true);
            ASSERT_EQ(clock.waits.size(), 1u);
            EXPECT_EQ(clock.waits[0].deadline - start, (kPeriod - margin) * 1000 + clock.readStep) << i;
            const int64_t due = start + clock.readStep + kPeriod * 1000;
            const int64_t woke = clock.waits[0].deadline + clock.lateness;
            EXPECT_GE(clock.now, due) << i;
            // A wake-up later than the margin ends the sleep with the reading that sees it; an
            // earlier one spins to the due time and no further.
            EXPECT_LE(clock.now, std::max(due, woke) + 2 * clock.readStep) << i;
        }
        EXPECT_EQ(Timing_SpinMargin(), phase.marginAfter);
    }
    Timing_SetSleepMargin(0);
    EXPECT_EQ(Timing_SpinMargin(), 0) << "never above the sleep margin";
}

// A few wake-ups delayed by the machine's load are passed over (up to an eighth of the samples),
// so that they do not set every later frame's spin; more than that are the machine's own lateness.
TEST(Timing, WakeLatenessPassesOverTheLatestEighth) {
    struct Case {
        int32_t samples;
        int32_t delayed; // of them, these wake 5 ms late; the rest 20 us
        int64_t measured; // microseconds, the reading after the wait included
    };
    const Case cases[] = {
        {16, 0, 20}, {16, 1, 20}, {16, 2, 20}, {16, 3, 5'000}, {8, 1, 5'000}, {1, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.delayed << " delayed");
        FakeTimer clock(0, 1'000);
        clock.latenessInTurn.assign(static_cast<size_t>(c.samples), 20'000);
        // The delayed ones come first, where start-up's own work would delay them.
        for (int32_t i = 0; i < c.delayed; ++i) clock.latenessInTurn[static_cast<size_t>(i)] = 5'000'000;
        EXPECT_EQ(TimerWait_MeasureWakeLateness(c.samples), c.measured * 1000 + clock.readStep);
        EXPECT_EQ(clock.waits.size(), static_cast<size_t>(c.samples));
    }
    FakeTimer clock(0, 1'000);
    EXPECT_EQ(TimerWait_MeasureWakeLateness(0), 0) << "nothing measured";
}

TEST(Timing, WakeLatenessIsMeasuredOnTheRealClock) {
    const int64_t lateness = TimerWait_MeasureWakeLateness(3);
    EXPECT_GE(lateness, 0);
    EXPECT_LT(lateness, 1'000'000'000) << "a wake-up a second late is no measurement";
    const int64_t before = TimerWait_Now();
    TimerWait_Until(before - 1); // passed: returns at once
    TimerWait_Until(before + 100'000);
    EXPECT_GE(TimerWait_Now(), before + 100'000);
}

} // namespace
