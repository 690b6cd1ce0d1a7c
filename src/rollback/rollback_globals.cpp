#include "rollback/rollback_globals.h"

namespace {

RollbackGlobals g_rollbackGlobals;

} // namespace

RollbackGlobals& Rollback_Globals() { return g_rollbackGlobals; }

void Rollback_ResetGlobals() { g_rollbackGlobals = RollbackGlobals{}; }
