#include "platform/timer/timer_wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
// Long enough that the kernel really parks the thread, short enough that start-up does not notice.
constexpr int64_t kSampleWait = 200'000;

int64_t KernelNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

void KernelWaitUntil(int64_t deadline) {
    timespec at;
    at.tv_sec = static_cast<time_t>(deadline / kNanosecondsPerSecond);
    at.tv_nsec = static_cast<long>(deadline % kNanosecondsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::atomic<int64_t (*)()> g_now{KernelNow};
std::atomic<void (*)(int64_t)> g_until{KernelWaitUntil};

} // namespace

int64_t TimerWait_Now() { return g_now.load(std::memory_order_relaxed)(); }

void TimerWait_Until(int64_t deadline) {
    if (deadline <= TimerWait_Now()) return;
    g_until.load(std::memory_order_relaxed)(deadline);
}

int64_t TimerWait_MeasureWakeLateness(int32_t samples) {
    int64_t worst = 0;
    for (int32_t i = 0; i < samples; ++i) {
        const int64_t deadline = TimerWait_Now() + kSampleWait;
        TimerWait_Until(deadline);
        worst = std::max(worst, TimerWait_Now() - deadline);
    }
    return worst;
}

void TimerWait_SetTestForm(const TimerWaitForm* form) {
    const bool given = form != nullptr && form->now != nullptr && form->until != nullptr;
    g_now.store(given ? form->now : KernelNow, std::memory_order_relaxed);
    g_until.store(given ? form->until : KernelWaitUntil, std::memory_order_relaxed);
}
