/*
 * Reads a clock and waits for deadlines through two replaceable function pointers, which start out
 * as the CLOCK_MONOTONIC wrappers. The lateness measurement uses the same public calls, so a test
 * clock drives it too.
 */
#include "platform/timer/timer_wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

#include <sys/prctl.h>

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
    // A deadline of 1'500'000'000 splits into 1 s and 500'000'000 ns.
    at.tv_nsec = static_cast<long>(deadline % kNanosecondsPerSecond);
    // The deadline is absolute, so a wait cut short by a signal restarts with the same value.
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
    std::vector<int64_t> lateness;
    for (int32_t i = 0; i < samples; ++i) {
        const int64_t deadline = TimerWait_Now() + kSampleWait;
        TimerWait_Until(deadline);
        lateness.push_back(std::max<int64_t>(0, TimerWait_Now() - deadline));
    }
    if (lateness.empty()) return 0;
    std::sort(lateness.begin(), lateness.end());
    // With 16 samples, 16 / 8 = 2 are passed over and the sorted index 13 is answered.
    const size_t passedOver = lateness.size() > 8 ? lateness.size() / 8 : 0;
    return lateness[lateness.size() - 1 - passedOver];
}

// The value is 1 ns because 0 would restore the default slack.
void TimerWait_TightenSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void TimerWait_SetTestForm(const TimerWaitForm* form) {
    // A form with one function missing counts as none, so a test clock is never paired with the
    // kernel's wait.
    const bool given = form != nullptr && form->now != nullptr && form->until != nullptr;
    g_now.store(given ? form->now : KernelNow, std::memory_order_relaxed);
    g_until.store(given ? form->until : KernelWaitUntil, std::memory_order_relaxed);
}
