/*
 * Answers period requests from two file-wide values that TimerPeriod_SetTestForm replaces; the
 * milliseconds passed in are ignored.
 */
#include "platform/timer/timer_period.h"

namespace {

constexpr TimerCaps kLinuxCaps{1, 1000000};

TimerCaps g_caps = kLinuxCaps;
bool g_beginFails = false;

} // namespace

TimerCaps TimerPeriod_GetCaps() { return g_caps; }

bool TimerPeriod_Begin(uint32_t /*milliseconds*/) { return !g_beginFails; }

void TimerPeriod_End(uint32_t /*milliseconds*/) {}

void TimerPeriod_SetTestForm(const TimerCaps* caps, bool beginFails) {
    g_caps = caps != nullptr ? *caps : kLinuxCaps;
    g_beginFails = beginFails;
}
