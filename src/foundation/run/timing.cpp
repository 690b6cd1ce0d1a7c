#include "foundation/run/timing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kMaxSleep = 3'000'000;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The counter is CLOCK_MONOTONIC in nanoseconds. Should it be missing, the clock falls back to
// a millisecond tick count (CLOCK_REALTIME), as on machines without a performance counter.
std::atomic<int32_t> g_sleepMargin{TIMING_DEFAULT_SLEEP_MARGIN};
std::atomic<MessagePump> g_pump{nullptr};

bool ReadCounter(int64_t* counter) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *counter = int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
}

int64_t TickCount() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void KernelWait(int64_t microseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t nanoseconds = deadline.tv_nsec + microseconds * 1000;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    // An absolute deadline, so that a signal in between does not stretch the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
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
        int64_t counter = clock.start;
        ReadCounter(&counter);
        return Timing_CounterToMicroseconds(counter - clock.start, clock.frequency);
    }
    return TickCount() * 1000 - clock.start;
}

int64_t Timing_StartCounter() { return TheClock().start; }
int64_t Timing_CounterFrequency() { return TheClock().frequency; }

void Timing_SetSleepMargin(int32_t milliseconds) { g_sleepMargin.store(milliseconds, std::memory_order_relaxed); }
int32_t Timing_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }
void Timing_SetMessagePump(MessagePump pump) { g_pump.store(pump, std::memory_order_relaxed); }

SleepPlan Timing_PlanSleep(int64_t microseconds, bool precise, int32_t marginMilliseconds) {
    if (microseconds <= 0) return {0, false};
    microseconds = std::min(microseconds, kMaxSleep);
    if (!precise) return {microseconds, false};
    int64_t coarseMilliseconds = (microseconds - int64_t(marginMilliseconds) * 1000) / 1000;
    return {std::max<int64_t>(coarseMilliseconds, 0) * 1000, true};
}

void Timing_Sleep(int64_t microseconds, bool precise) {
    SleepPlan plan = Timing_PlanSleep(microseconds, precise, Timing_GetSleepMargin());
    if (!plan.spin) {
        if (plan.kernelMicroseconds > 0) KernelWait(plan.kernelMicroseconds);
        return;
    }
    const int64_t start = Timing_Time();
    const int64_t end = start + std::min(microseconds, kMaxSleep);
    if (plan.kernelMicroseconds > 0) KernelWait(plan.kernelMicroseconds);
    // Pump at least once; stop at the due time, or if the clock ever ran backwards.
    for (;;) {
        if (MessagePump pump = g_pump.load(std::memory_order_relaxed)) pump();
        int64_t now = Timing_Time();
        if (now >= end || now < start) break;
    }
}
