/*
 * Holds the one rollback record the game side shares, and on reset releases the collector roots
 * its fields hold before overwriting the pointers needed to remove them.
 */
#include "rollback/rollback_globals.h"

#include <memory>
#include <utility>

#include "script/gc/object_container.h"

namespace {

RollbackGlobals g_rollbackGlobals;

} // namespace

RollbackGlobals& Rollback_Globals() { return g_rollbackGlobals; }

void Rollback_ForgetListenerError() {
    // Moving the error out empties the field, so a second call finds null and does not remove the
    // root twice.
    std::unique_ptr<CVVTLException> error = std::move(g_rollbackGlobals.listenerError);
    if (error == nullptr) return;
    const RValue& value = error->Value();
    if (RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr) GC_RemoveGlobalRoot(value.obj);
}

void Rollback_ResetGlobals() {
    Rollback_ForgetListenerError();
    if (g_rollbackGlobals.eventParam != nullptr) GC_RemoveGlobalRoot(g_rollbackGlobals.eventParam);
    g_rollbackGlobals = RollbackGlobals{};
}
