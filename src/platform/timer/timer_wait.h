#pragma once

#include <cstdint>

// The kernel's monotonic clock and waiting on it until an absolute time, both in nanoseconds of
// CLOCK_MONOTONIC. A wait toward a deadline is not stretched by a signal or by the time it takes to
// start it, as a relative sleep would be.

int64_t TimerWait_Now();
// Returns at or after `deadline` (at once when it has passed).
void TimerWait_Until(int64_t deadline);

// How late the kernel wakes a waiting thread, measured over `samples` short waits, in nanoseconds:
// the lateness that all but the latest eighth of them kept within (the worst, for eight or fewer),
// so that one wake-up delayed by the machine's load does not make every later wait spin its length.
// Start-up takes it for the spin margin of precise waits.
int64_t TimerWait_MeasureWakeLateness(int32_t samples);

// The calling thread's waits end as close after their deadline as the kernel can make them: its
// timer slack (which lets the kernel wake it up to 50 us late, by default, to group wake-ups) is
// made the least there is. For the thread that paces frames.
void TimerWait_TightenSlack();

// Test form: the clock and the wait the layer uses (both null: the kernel's again). Tests drive a
// clock of their own through it and see every wait asked for.
struct TimerWaitForm {
    int64_t (*now)();
    void (*until)(int64_t deadline);
};
void TimerWait_SetTestForm(const TimerWaitForm* form);
