#include "rollback/core/rollback_clock.h"

#include "foundation/run/timing.h"
#include "rollback/core/core_record.h"

uint32_t Rollback_Milliseconds() {
    if (g_Rollback.manualClock) return g_Rollback.manualMilliseconds;
    // The engine's clock, so that the session's timers and the frame pacing agree.
    Timing_Init();
    return static_cast<uint32_t>(static_cast<uint64_t>(Timing_Time()) / 1000u);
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
