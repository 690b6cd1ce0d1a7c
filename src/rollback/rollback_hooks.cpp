/*
 * Holds the one process-wide hooks record; it keeps only the caller's pointer, so the table must
 * outlive its use.
 */
#include "rollback/rollback_hooks.h"

namespace {

RollbackHooks g_rollbackHooks;

} // namespace

const RollbackHooks& RollbackHooks_Get() { return g_rollbackHooks; }
void RollbackHooks_SetFrameSteps(const RollbackFrameSteps* steps) { g_rollbackHooks.frameSteps = steps; }
void RollbackHooks_Reset() { g_rollbackHooks = RollbackHooks{}; }
