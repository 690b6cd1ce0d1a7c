/*
 * Keeps at most one timer period in force and ties the sleep margin to it.
 */
#include "foundation/run/scheduler_resolution.h"

#include <algorithm>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "platform/timer/timer_period.h"

namespace {

bool g_inForce = false;
uint32_t g_period = 0;
int32_t g_savedMargin = 0;

} // namespace

void SetSchedulerResolution(int32_t milliseconds) {
    // The old period goes first, so the margin saved further down is the one that held without a
    // period.
    if (g_inForce) {
        TimerPeriod_End(g_period);
        OutputConsole->Output("Unsetting previous scheduler resolution of %d\n", static_cast<int32_t>(g_period));
        g_inForce = false;
        Timing_SetSleepMargin(g_savedMargin);
    }
    if (milliseconds <= 0) return;
    TimerCaps caps = TimerPeriod_GetCaps();
    uint32_t period = std::max(caps.minimumPeriod, std::min(static_cast<uint32_t>(milliseconds), caps.maximumPeriod));
    // On refusal no period is in force and the margin stays as it was.
    if (!TimerPeriod_Begin(period)) return;
    g_inForce = true;
    g_period = period;
    OutputConsole->Output("Setting scheduler resolution to %d\n", static_cast<int32_t>(period));
    g_savedMargin = Timing_GetSleepMargin();
    // The margin is only ever lowered: 10 with period 1 becomes 1, while 1 with period 15 stays 1.
    Timing_SetSleepMargin(std::min(g_savedMargin, static_cast<int32_t>(period)));
}

int32_t GetSchedulerResolution() { return g_inForce ? static_cast<int32_t>(g_period) : -1; }
