#include "foundation/run/timing.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "platform/timer/timer_wait.h"

namespace {

constexpr int64_t kMaxSleep = 3'000'000;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The counter is CLOCK_MONOTONIC in nanoseconds. Should it be missing, the clock falls back to
// a millisecond tick count (CLOCK_REALTIME), as on machines without a performance counter.
std::atomic<int32_t> g_sleepMargin{TIMING_DEFAULT_SLEEP_MARGIN};
std::atomic<MessagePump> g_pump{nullptr};
// The spin that ends a precise wait, in microseconds: what the kernel's wake-ups were seen to need
// at start-up, with room to spare; -1 until measured, when the sleep margin alone bounds it.
std::atomic<int64_t> g_wakeMargin{-1};
constexpr int32_t kWakeSamples = 16;
// Room to spare above the lateness measured: the spin costs the main thread a core for about this
// long each frame.
constexpr int64_t kWakeMarginPad = 50;

// Through the timer layer, so that a test's clock drives the engine's.
bool ReadCounter(int64_t* counter) {
    timespec probe;
    if (clock_gettime(CLOCK_MONOTONIC, &probe) != 0) return false;
    *counter = TimerWait_Now();
    return true;
}

int64_t TickCount() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct Clock {
    int64_t frequency; // counter ticks per second; 0 on the tick-count fallback
    int64_t start;
};

Clock StartClock() {
    int64_t counter;
    if (ReadCounter(&counter)) return {kNanosecondsPerSecond, counter};
    return {0, TickCount() * 1000};
}

// Started by whichever call comes first (start-up, or any code that reads the clock before it),
// once for the whole run.
const Clock& TheClock() {
    static const Clock clock = StartClock();
    return clock;
}

// Starts the clock as the program loads, so that its origin is the program's start.
const bool g_startedAtLoad = (TheClock(), true);

} // namespace

void Timing_Init() {
    (void)g_startedAtLoad;
    TheClock();
}

int64_t Timing_CounterToMicroseconds(int64_t counterDelta, int64_t frequency) {
    // Whole seconds and the remainder apart: the product of the delta and 1,000,000 would pass
    // 64 bits after a few hours of a nanosecond counter.
    return counterDelta / frequency * 1'000'000 + counterDelta % frequency * 1'000'000 / frequency;
}

int64_t Timing_Time() {
    const Clock& clock = TheClock();
    if (clock.frequency != 0) {
        const int64_t counter = TimerWait_Now();
        return Timing_CounterToMicroseconds(counter - clock.start, clock.frequency);
    }
    return TickCount() * 1000 - clock.start;
}

int64_t Timing_StartCounter() { return TheClock().start; }
int64_t Timing_CounterFrequency() { return TheClock().frequency; }

void Timing_SetSleepMargin(int32_t milliseconds) { g_sleepMargin.store(milliseconds, std::memory_order_relaxed); }
int32_t Timing_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }
void Timing_SetMessagePump(MessagePump pump) { g_pump.store(pump, std::memory_order_relaxed); }

void Timing_MeasureWakeMargin() {
    TimerWait_TightenSlack();
    const int64_t lateness = TimerWait_MeasureWakeLateness(kWakeSamples) / 1000;
    g_wakeMargin.store(lateness + kWakeMarginPad, std::memory_order_relaxed);
}

void Timing_SetWakeMargin(int64_t microseconds) { g_wakeMargin.store(microseconds, std::memory_order_relaxed); }
int64_t Timing_GetWakeMargin() { return g_wakeMargin.load(std::memory_order_relaxed); }

int64_t Timing_SpinMargin() {
    const int64_t sleepMargin = int64_t(std::max(0, Timing_GetSleepMargin())) * 1000;
    const int64_t measured = g_wakeMargin.load(std::memory_order_relaxed);
    return measured < 0 ? sleepMargin : std::min(sleepMargin, measured);
}

SleepPlan Timing_PlanSleep(int64_t microseconds, bool precise, int64_t spinMargin) {
    if (microseconds <= 0) return {0, false};
    microseconds = std::min(microseconds, kMaxSleep);
    if (!precise) return {microseconds, false};
    return {std::max<int64_t>(microseconds - spinMargin, 0), true};
}

void Timing_Sleep(int64_t microseconds, bool precise) {
    SleepPlan plan = Timing_PlanSleep(microseconds, precise, Timing_SpinMargin());
    const int64_t start = TimerWait_Now();
    if (!plan.spin) {
        if (plan.kernelMicroseconds > 0) TimerWait_Until(start + plan.kernelMicroseconds * 1000);
        return;
    }
    const int64_t end = start + std::min(microseconds, kMaxSleep) * 1000;
    if (plan.kernelMicroseconds > 0) TimerWait_Until(start + plan.kernelMicroseconds * 1000);
    // Pump at least once; stop at the due time, or if the clock ever ran backwards.
    for (;;) {
        if (MessagePump pump = g_pump.load(std::memory_order_relaxed)) pump();
        const int64_t now = TimerWait_Now();
        if (now >= end || now < start) break;
    }
}
