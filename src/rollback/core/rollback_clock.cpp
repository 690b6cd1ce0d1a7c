#include "rollback/core/rollback_clock.h"

#include <time.h>

#include "rollback/rollback_state.h"

uint32_t Rollback_Milliseconds() {
    if (g_Rollback.manualClock) return g_Rollback.manualMilliseconds;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

void Rollback_SetManualClock(uint32_t milliseconds) {
    g_Rollback.manualClock = true;
    g_Rollback.manualMilliseconds = milliseconds;
}

void Rollback_AdvanceManualClock(uint32_t milliseconds) {
    g_Rollback.manualMilliseconds += milliseconds;
}

void Rollback_UseSystemClock() {
    g_Rollback.manualClock = false;
}
