#include "rollback/rollback_globals.h"

#include "script/gc/object_container.h"

namespace {

RollbackGlobals g_rollbackGlobals;

} // namespace

RollbackGlobals& Rollback_Globals() { return g_rollbackGlobals; }

void Rollback_ResetGlobals() {
    if (g_rollbackGlobals.eventParam != nullptr) GC_RemoveGlobalRoot(g_rollbackGlobals.eventParam);
    g_rollbackGlobals = RollbackGlobals{};
}
