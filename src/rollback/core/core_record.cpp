/*
 * Holds the core's single process-wide record and resets what must not outlast a pass.
 */
#include "rollback/core/core_record.h"

RollbackCoreRecord g_Rollback;

void Rollback_ResetCoreRecord() {
    g_Rollback.log.sink = nullptr;
    g_Rollback.log.sinkContext = nullptr;
    // With no sink left, the switch alone decides.
    g_Rollback.log.writing = g_Rollback.log.enabled;
    g_Rollback.manualClock = false;
    g_Rollback.manualMilliseconds = 0;
    g_Rollback.timeSyncIterations = 0;
}
