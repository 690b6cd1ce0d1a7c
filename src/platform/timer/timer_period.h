#pragma once

#include <cstdint>

// The system timer's period: how finely the kernel wakes sleeping threads. Linux timers have no
// period to raise, so the device reports 1 ms to 1000 s and beginning or ending a period changes
// nothing; the engine still keeps its bookkeeping (the sleep margin follows the period in force).

struct TimerCaps {
    uint32_t minimumPeriod; // milliseconds
    uint32_t maximumPeriod;
};

TimerCaps TimerPeriod_GetCaps();
// False when the period cannot be set.
bool TimerPeriod_Begin(uint32_t milliseconds);
void TimerPeriod_End(uint32_t milliseconds);

// Test form: the device reports `caps` (null restores the real ones) and, with `beginFails`,
// refuses every period.
void TimerPeriod_SetTestForm(const TimerCaps* caps, bool beginFails);
