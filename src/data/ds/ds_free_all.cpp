/*
 * Empties all six pools under one lock, then resets the shared settings. Maps and lists go first,
 * through their own destroy routines, because they can own nested structures; the other four kinds
 * are deleted directly.
 */
#include "data/ds/ds_free_all.h"

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"

namespace {

template <typename T> void DeleteAll(int32_t kind) {
    DsPool* pool = DsPool_Get(kind);
    for (int32_t i = 0; i < pool->count; ++i) {
        // The slots are untyped, so T must be the class this pool holds for the right destructor
        // to run; deleting a null slot does nothing.
        delete static_cast<T*>(pool->slots[i]);
        DsPool_Clear(pool, i);
    }
}

} // namespace

void DS_FreeAll() {
    DsMutexGuard lock;
    for (int32_t i = 0; i < DsPool_Get(DS_KIND_MAP)->count; ++i) DS_DestroyMap(i);
    for (int32_t i = 0; i < DsPool_Get(DS_KIND_LIST)->count; ++i) DS_DestroyList(i);
    DeleteAll<CDS_Stack>(DS_KIND_STACK);
    DeleteAll<CDS_Queue>(DS_KIND_QUEUE);
    DeleteAll<CDS_Grid>(DS_KIND_GRID);
    DeleteAll<CDS_Priority>(DS_KIND_PRIORITY);
    // The next game compares with the starting precision, as the first one did.
    DS_ResetPrecision();
    DsState_Reset();
}
