// What other subsystems reach the pools through: list lookup for the list-producing built-ins,
// the slot arrays for the collector, the debugger and the grid producers, live counts for the
// resource report, and index allocation for the JSON reader and CSV loading.
#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_pools.h"

CDS_List* DS_GetList(int32_t index) {
    auto* list = static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), index));
    if (list == nullptr) DS_ReportBadIndex();
    return list;
}

namespace {

void** SlotsOf(int32_t kind, int32_t* count) {
    DsPool* pool = DsPool_Get(kind);
    *count = pool->count;
    return pool->slots;
}

int32_t CountOf(int32_t kind, int32_t* slots) {
    const DsPool* pool = DsPool_Get(kind);
    *slots = pool->count;
    return DsPool_CountLive(pool);
}

} // namespace

void** DS_GetGridPool(int32_t* count) { return SlotsOf(DS_KIND_GRID, count); }
void** DS_GetPriorityPool(int32_t* count) { return SlotsOf(DS_KIND_PRIORITY, count); }
void** DS_GetQueuePool(int32_t* count) { return SlotsOf(DS_KIND_QUEUE, count); }
void** DS_GetStackPool(int32_t* count) { return SlotsOf(DS_KIND_STACK, count); }

int32_t DS_CountLists(int32_t* slots) { return CountOf(DS_KIND_LIST, slots); }
int32_t DS_CountMaps(int32_t* slots) { return CountOf(DS_KIND_MAP, slots); }
int32_t DS_CountQueues(int32_t* slots) { return CountOf(DS_KIND_QUEUE, slots); }
int32_t DS_CountGrids(int32_t* slots) { return CountOf(DS_KIND_GRID, slots); }
int32_t DS_CountPriorities(int32_t* slots) { return CountOf(DS_KIND_PRIORITY, slots); }
int32_t DS_CountStacks(int32_t* slots) { return CountOf(DS_KIND_STACK, slots); }

int32_t DS_CreateGrid(int32_t width, int32_t height) {
    DsPool* pool = DsPool_Get(DS_KIND_GRID);
    int32_t index = DsPool_AllocIndex(pool);
    if (index >= 0) pool->slots[index] = new CDS_Grid(width, height);
    return index;
}
