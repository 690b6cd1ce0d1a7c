/*
 * Stores the run-time check flag, then passes it to the grid accessors and, where hooked, the
 * vertex writers.
 */
#include "data/ds/runtime_checks.h"

#include "data/data_hooks.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_state.h"

void SetRuntimeChecks(bool on) {
    g_DsState.runtimeChecks = on;
    DS_SelectGridAccessors(on);
    if (const VertexBufferAccess* vertexBuffers = DataHooks_Get().vertexBuffers) vertexBuffers->setCheckedWriters(on);
}
