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
// The spin that ends a precise wait, in microseconds: how late the kernel's wake-ups have lately
// come; -1 until measured, when the sleep margin alone bounds it.
std::atomic<int64_t> g_wakeMargin{-1};
constexpr int32_t kWakeSamples = 16;

// The lateness of the precise waits' own recent wake-ups (microseconds), whose median is the spin
// margin once start-up has measured one. Every microsecond of margin is a microsecond of a core
// spent each frame reading the clock, so the margin is what a wake-up typically needs, not what the
// worst did: a wait woken later than the margin starts its frame that much late, one woken earlier
// spins the difference. The median follows a change of the machine's load within a few frames and
// passes over the single wake-ups that the load delays by milliseconds. Written by the precise
// form's thread alone (the main thread).
struct RecentWakeLateness {
    int64_t samples[kWakeSamples] = {};
    int32_t count = 0;
    int32_t next = 0;
};
RecentWakeLateness g_recentLateness;

void ForgetRecentLateness() { g_recentLateness = RecentWakeLateness{}; }

void NoteWakeLateness(int64_t microseconds) {
    RecentWakeLateness& recent = g_recentLateness;
    recent.samples[recent.next] = std::max<int64_t>(0, microseconds);
    recent.next = (recent.next + 1) % kWakeSamples;
    recent.count = std::min(recent.count + 1, kWakeSamples);
    int64_t sorted[kWakeSamples];
    std::copy(recent.samples, recent.samples + recent.count, sorted);
    std::nth_element(sorted, sorted + recent.count / 2, sorted + recent.count);
    g_wakeMargin.store(sorted[recent.count / 2], std::memory_order_relaxed);
}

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
    ForgetRecentLateness();
    g_wakeMargin.store(TimerWait_MeasureWakeLateness(kWakeSamples) / 1000, std::memory_order_relaxed);
}

void Timing_SetWakeMargin(int64_t microseconds) {
    ForgetRecentLateness();
    g_wakeMargin.store(microseconds, std::memory_order_relaxed);
}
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

void Timing_SleepUntil(int64_t time) {
    const Clock& clock = TheClock();
    const int64_t now = Timing_Time();
    const int64_t target = std::min(time, now + kMaxSleep);
    if (target <= now) return;
    if (clock.frequency != kNanosecondsPerSecond) {
        Timing_Sleep(target - now, false);
        return;
    }
    // A clock microsecond is a thousand of the counter's nanoseconds from its start.
    TimerWait_Until(clock.start + target * 1000);
}

void Timing_Sleep(int64_t microseconds, bool precise) {
    SleepPlan plan = Timing_PlanSleep(microseconds, precise, Timing_SpinMargin());
    const int64_t start = TimerWait_Now();
    if (!plan.spin) {
        if (plan.kernelMicroseconds > 0) TimerWait_Until(start + plan.kernelMicroseconds * 1000);
        return;
    }
    const int64_t end = start + std::min(microseconds, kMaxSleep) * 1000;
    if (plan.kernelMicroseconds > 0) {
        const int64_t deadline = start + plan.kernelMicroseconds * 1000;
        TimerWait_Until(deadline);
        if (g_wakeMargin.load(std::memory_order_relaxed) >= 0) NoteWakeLateness((TimerWait_Now() - deadline) / 1000);
    }
    // Pump at least once; stop at the due time, or if the clock ever ran backwards.
    for (;;) {
        if (MessagePump pump = g_pump.load(std::memory_order_relaxed)) pump();
        const int64_t now = TimerWait_Now();
        if (now >= end || now < start) break;
    }
}
