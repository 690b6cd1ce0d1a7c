#include "data/ds/ds_pools.h"

#include <atomic>
#include <cmath>

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_nested.h"
#include "foundation/memory/memory_manager.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kPoolGrowth = 16;

DsPool g_pools[DS_KIND_LAST] = {};
Mutex* g_dsMutex = nullptr;
constexpr double kStartPrecision = 1e-08;
std::atomic<double> g_precision{kStartPrecision};

} // namespace

DsPool* DsPool_Get(int32_t kind) {
    if (kind < DS_KIND_FIRST || kind > DS_KIND_LAST) return nullptr;
    return &g_pools[kind - 1];
}

int32_t DsPool_AllocIndex(DsPool* pool) {
    // The index handed out stays free until its structure is stored, so the search starts at it
    // next time rather than behind it.
    for (int32_t i = pool->firstFree; i < pool->count; ++i) {
        if (pool->slots[i] != nullptr) continue;
        pool->firstFree = i;
        return i;
    }
    pool->firstFree = pool->count;
    if (pool->count == pool->capacity) {
        // Doubling: structures made by the thousand (an event map per network message) would
        // otherwise copy the whole array once every sixteen.
        int32_t capacity = pool->count < kPoolGrowth ? kPoolGrowth : pool->count * 2;
        auto* grown = static_cast<void**>(MEMORY_REALLOC(pool->slots, static_cast<size_t>(capacity) * sizeof(void*)));
        if (grown == nullptr) return -1;
        for (int32_t i = pool->count; i < capacity; ++i) grown[i] = nullptr;
        pool->slots = grown;
        pool->capacity = capacity;
    }
    return pool->count++;
}

void DsPool_Clear(DsPool* pool, int32_t index) {
    if (index < 0 || index >= pool->capacity) return;
    pool->slots[index] = nullptr;
    if (index < pool->firstFree) pool->firstFree = index;
}

void* DsPool_At(const DsPool* pool, int32_t index) {
    if (index < 0 || index >= pool->capacity) return nullptr;
    return pool->slots[index];
}

void* DsPool_Live(const DsPool* pool, int32_t index) {
    return index >= 0 && index < pool->count ? pool->slots[index] : nullptr;
}

int32_t DsPool_CountLive(const DsPool* pool) {
    int32_t live = 0;
    for (int32_t i = 0; i < pool->count; ++i)
        if (pool->slots[i] != nullptr) ++live;
    return live;
}

Mutex* DsMutex_Get() { return Mutex_GetLazy(&g_dsMutex, "DsMutex"); }
void DsMutex_Lock() { Mutex_Lock(DsMutex_Get()); }
void DsMutex_Unlock() { Mutex_Unlock(DsMutex_Get()); }

double DS_GetPrecision() { return g_precision.load(std::memory_order_relaxed); }
void DS_SetPrecision(double precision) { g_precision.store(std::fabs(precision), std::memory_order_relaxed); }
void DS_ResetPrecision() { DS_SetPrecision(kStartPrecision); }

CDS_Map* DS_GetMap(int32_t index) {
    DsMutexGuard lock;
    return static_cast<CDS_Map*>(DsPool_At(DsPool_Get(DS_KIND_MAP), index));
}

namespace {

template <typename Structure>
int32_t AddToPool(int32_t kind, Structure* structure) {
    DsMutexGuard lock;
    DsPool* pool = DsPool_Get(kind);
    const int32_t index = DsPool_AllocIndex(pool);
    if (index < 0) {
        delete structure;
        return -1;
    }
    pool->slots[index] = structure;
    return index;
}

} // namespace

int32_t DS_AddMap(CDS_Map* map) { return AddToPool(DS_KIND_MAP, map); }
int32_t DS_AddList(CDS_List* list) { return AddToPool(DS_KIND_LIST, list); }

void DS_ReportBadIndex() { ReportRuntimeError("Data structure with index does not exist."); }

namespace {

void DestroyByIndex(int32_t kind, int32_t index) {
    DsMutexGuard lock;
    DsPool* pool = DsPool_Get(kind);
    if (index < 0 || index >= pool->count) {
        DS_ReportBadIndex();
        return;
    }
    // The walk stamps the structure first, so a nested value that names it again (directly or
    // through other structures) does not free it a second time.
    if (pool->slots[index] != nullptr) DsNested_DestroySlot(kind, index);
}

} // namespace

void DS_DestroyMap(int32_t index) { DestroyByIndex(DS_KIND_MAP, index); }
void DS_DestroyList(int32_t index) { DestroyByIndex(DS_KIND_LIST, index); }
