/*
 * Puts a simulated clock behind the timer layer through two plain functions, which find their
 * FakeTimer by one global pointer, so one instance may live at a time.
 */
#include "support/fake_timer.h"

#include <algorithm>

#include "platform/timer/timer_wait.h"

namespace {

FakeTimer* g_timer = nullptr;

int64_t FakeNow() { return g_timer->now += g_timer->readStep; }

void FakeUntil(int64_t deadline) {
    const std::vector<int64_t>& inTurn = g_timer->latenessInTurn;
    // Earlier waits pick the entry: with three values, the fifth wait takes index 4 % 3 = 1.
    const int64_t lateness = inTurn.empty() ? g_timer->lateness : inTurn[g_timer->waits.size() % inTurn.size()];
    g_timer->waits.push_back({g_timer->now, deadline});
    // Time does not run back: at 100, a deadline of 80 with lateness 5 leaves 100.
    g_timer->now = std::max(g_timer->now, deadline + lateness);
}

} // namespace

FakeTimer::FakeTimer(int64_t lateness, int64_t readStep) : lateness(lateness), readStep(readStep) {
    // Read before the form is installed, as FakeNow would answer from this object.
    now = TimerWait_Now();
    g_timer = this;
    const TimerWaitForm form{FakeNow, FakeUntil};
    TimerWait_SetTestForm(&form);
}

FakeTimer::~FakeTimer() {
    TimerWait_SetTestForm(nullptr);
    g_timer = nullptr;
}
