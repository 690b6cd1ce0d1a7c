/*
 * Links pooled data structures to the garbage collector. A structure gets a proxy the first time
 * it takes a value that can hold a collectable object, through a store scope or when values are
 * adopted whole, and the proxy stays rooted until it is detached. Marking the proxy walks the
 * structure with the per-kind visitor and queues what it holds. The full-marking walk uses the
 * same visitor but goes over the pools directly, so it also reaches structures without a proxy.
 */
#include "data/ds/ds_proxy.h"

#include <initializer_list>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"

DS_GCProxy::DS_GCProxy(int32_t dsKind, void* structure)
    : CVObjectBase(0, KIND_UNSET), m_dsKind(dsKind), m_structure(structure) {
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
    GC_AddGlobalRoot(this);
}

DS_GCProxy::~DS_GCProxy() = default;

namespace {

void QueueHeldValue(const RValue* value, void* /*context*/) { GC_MarkValue(value); }

struct MarkSelfContext {
    uint32_t* bitmap;
    int32_t bitCount;
};

void MarkHeldObject(const RValue* value, void* context) {
    uint32_t kind = RValue_Kind(value);
    // The kind is tested before `obj` is used, since only these three kinds are treated as
    // carrying an object.
    if ((kind != KIND_ARRAY && kind != KIND_OBJECT && kind != KIND_ACCESSOR) || value->obj == nullptr) return;
    auto* mark = static_cast<MarkSelfContext*>(context);
    value->obj->MarkSelf(mark->bitmap, mark->bitCount);
}

void VisitValues(const RValue* values, int64_t count, DsHeldValueVisitor visit, void* context) {
    for (int64_t i = 0; i < count; ++i) visit(&values[i], context);
}

} // namespace

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    // Maps and lists are filled by worker threads too: what they hold is read under their lock.
    bool locked = m_dsKind == DS_KIND_MAP || m_dsKind == DS_KIND_LIST;
    // The choice is kept in `locked`, so the unlock still matches the lock if a detach sets the
    // kind to -1 in between.
    if (locked) DsMutex_Lock();
    bool marked = CVObjectBase::Mark(bitmap, bitCount);
    if (marked && m_dsKind != -1) DS_ForEachHeldValue(m_dsKind, m_structure, QueueHeldValue, nullptr);
    if (locked) DsMutex_Unlock();
    return marked;
}

void DS_GCProxy::Free(bool keepMap) {
    // The null list is the only difference from `FreeOnGCThread`; in both, the proxy deletes
    // itself last, so no member may be used afterwards.
    FreeMembers(keepMap, nullptr);
    delete this;
}

void DS_GCProxy::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void DS_GCProxy_Detach(DS_GCProxy** holder) {
    DS_GCProxy* proxy = *holder;
    if (proxy == nullptr) return;
    // With kind -1 and no structure, a proxy that is marked once more before it is freed cannot
    // reach a structure that may already be gone.
    proxy->m_dsKind = -1;
    proxy->m_structure = nullptr;
    GC_RemoveGlobalRoot(proxy);
    *holder = nullptr;
}

DsStoreScope::DsStoreScope(DS_GCProxy** holder, int32_t dsKind, void* structure, bool needed) : m_pushed(needed) {
    if (!needed) return;
    if (*holder == nullptr) *holder = new DS_GCProxy(dsKind, structure);
    GC_PushRoot(*holder);
}

DsStoreScope::~DsStoreScope() {
    // Pops just the top entry, so roots pushed inside the scope must be popped before it ends.
    if (m_pushed) GC_PopRoots(1);
}

void DS_GCProxy_AdoptValues(DS_GCProxy** holder, int32_t dsKind, void* structure, const RValue* values,
                            int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        // For a real followed by two arrays, the real is skipped, the first array creates the
        // proxy if there is none, and both arrays pass the barrier.
        if (!DsValue_NeedsProxy(&values[i])) continue;
        if (*holder == nullptr) *holder = new DS_GCProxy(dsKind, structure);
        GC_WriteBarrier(*holder, values[i].obj);
    }
}

void DS_ForEachHeldValue(int32_t dsKind, const void* structure, DsHeldValueVisitor visit, void* context) {
    if (structure == nullptr) return;
    switch (dsKind) {
    case DS_KIND_MAP: {
        const auto* map = static_cast<const CDS_Map*>(structure);
        for (auto* element = map->FirstElement(); element != nullptr; element = map->NextElement(element)) {
            visit(&element->value->key, context);
            visit(&element->value->value, context);
        }
        return;
    }
    case DS_KIND_LIST: {
        const auto* list = static_cast<const CDS_List*>(structure);
        VisitValues(list->m_items, list->m_length, visit, context);
        return;
    }
    case DS_KIND_STACK: {
        const auto* stack = static_cast<const CDS_Stack*>(structure);
        VisitValues(stack->m_items, stack->m_count, visit, context);
        return;
    }
    case DS_KIND_QUEUE: {
        const auto* queue = static_cast<const CDS_Queue*>(structure);
        // The bound is the allocated slot count, so every slot up to it must hold an initialised
        // value.
        VisitValues(queue->m_items, queue->m_allocated, visit, context);
        return;
    }
    case DS_KIND_GRID: {
        const auto* grid = static_cast<const CDS_Grid*>(structure);
        // The cell count is computed in 64 bits: 50000 by 50000 gives 2500000000, which does not
        // fit in an int32_t.
        if (grid->m_width > 0 && grid->m_height > 0)
            VisitValues(grid->m_cells, int64_t{grid->m_width} * grid->m_height, visit, context);
        return;
    }
    case DS_KIND_PRIORITY: {
        const auto* priority = static_cast<const CDS_Priority*>(structure);
        // Values and priorities are separate arrays of the same capacity, and both can hold
        // objects.
        VisitValues(priority->m_values, priority->m_capacity, visit, context);
        VisitValues(priority->m_priorities, priority->m_capacity, visit, context);
        return;
    }
    default:
        return;
    }
}

void DS_MarkHeldValues(uint32_t* bitmap, int32_t bitCount) {
    DsMutexGuard lock;
    MarkSelfContext context{bitmap, bitCount};
    for (int32_t kind : {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID, DS_KIND_PRIORITY}) {
        const DsPool* pool = DsPool_Get(kind);
        for (int32_t i = 0; i < pool->count; ++i)
            if (pool->slots[i] != nullptr) DS_ForEachHeldValue(kind, pool->slots[i], MarkHeldObject, &context);
    }
}
