#include "data/ds/ds_nested.h"

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "foundation/memory/memory_manager.h"
#include "script/values/value_converters.h"

namespace {

// A structure a walk has stamped and will destroy once the outermost walk ends.
struct PendingDestroy {
    int32_t kind;
    int32_t index;
    const void* structure;
};

struct NestedWalkState {
    uint32_t stampCounter = 1;
    uint32_t walkStamp = 0;
    int32_t depth = 0;
    bool draining = false;
    // Structures are destroyed from this list, not by recursion, so a chain of structures nested
    // thousands deep costs no native stack. The block goes once the list is drained.
    PendingDestroy* pending = nullptr;
    int32_t pendingCount = 0;
    int32_t pendingCapacity = 0;
};

NestedWalkState g_walk;

const void* StructureIn(DsPool* pool, int32_t index) {
    return index >= 0 && index < pool->count ? pool->slots[index] : nullptr;
}

void DestroyNow(int32_t kind, int32_t index) {
    DsPool* pool = DsPool_Get(kind);
    if (kind == DS_KIND_MAP) {
        auto* map = static_cast<CDS_Map*>(pool->slots[index]);
        {
            DsNestedWalk walk(map);
            map->Free();
        }
        delete map;
    } else {
        auto* list = static_cast<CDS_List*>(pool->slots[index]);
        {
            DsNestedWalk walk(list);
            list->Clear();
        }
        delete list;
    }
    DsPool_Clear(pool, index);
}

} // namespace

uint32_t DsNestedWalk::Begin() {
    if (g_walk.depth++ == 0) {
        // Structures start with stamp 0, so the counter never hands that one out.
        if (++g_walk.stampCounter == 0) ++g_walk.stampCounter;
        g_walk.walkStamp = g_walk.stampCounter;
    }
    return g_walk.walkStamp;
}

DsNestedWalk::DsNestedWalk(CDS_Map* holder) { holder->m_visit = Begin(); }
DsNestedWalk::DsNestedWalk(CDS_List* holder) { holder->m_visit = Begin(); }

DsNestedWalk::~DsNestedWalk() {
    // The outermost walk destroys what its walk and the walks it led to found, still under its
    // stamp; the walks of those structures only add to the list.
    if (g_walk.depth == 1 && !g_walk.draining) {
        g_walk.draining = true;
        while (g_walk.pendingCount > 0) {
            const PendingDestroy next = g_walk.pending[--g_walk.pendingCount];
            if (StructureIn(DsPool_Get(next.kind), next.index) == next.structure) DestroyNow(next.kind, next.index);
        }
        MemoryManager_Free(g_walk.pending);
        g_walk.pending = nullptr;
        g_walk.pendingCapacity = 0;
        g_walk.draining = false;
    }
    --g_walk.depth;
}

void DsNested_DestroySlot(int32_t kind, int32_t index) { DestroyNow(kind, index); }

void DsNested_DestroyMarked(const RValue* value) {
    if (!DsValue_IsMarked(value)) return;
    int32_t index = RValue_ToInt32(value);
    int32_t kind = (value->kind & RVALUE_MARK_NESTED_MAP) != 0 ? DS_KIND_MAP : DS_KIND_LIST;
    const void* structure = StructureIn(DsPool_Get(kind), index);
    if (structure == nullptr) return;
    uint32_t* visit = kind == DS_KIND_MAP ? &static_cast<CDS_Map*>(const_cast<void*>(structure))->m_visit
                                          : &static_cast<CDS_List*>(const_cast<void*>(structure))->m_visit;
    if (*visit == g_walk.walkStamp) return;
    if (g_walk.pendingCount == g_walk.pendingCapacity) {
        const int32_t capacity = g_walk.pendingCapacity == 0 ? 16 : g_walk.pendingCapacity * 2;
        auto* grown = static_cast<PendingDestroy*>(
            MEMORY_REALLOC(g_walk.pending, static_cast<size_t>(capacity) * sizeof(PendingDestroy)));
        // A structure the list cannot take is left alive rather than freed twice or half.
        if (grown == nullptr) return;
        g_walk.pending = grown;
        g_walk.pendingCapacity = capacity;
    }
    *visit = g_walk.walkStamp;
    g_walk.pending[g_walk.pendingCount++] = PendingDestroy{kind, index, structure};
}
