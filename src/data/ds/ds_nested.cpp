#include "data/ds/ds_nested.h"

#include "data/ds/ds_kind.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_pools.h"
#include "script/value_converters.h"

namespace {

uint32_t g_stampCounter = 1;
uint32_t g_walkStamp = 0;
int32_t g_walkDepth = 0;

} // namespace

uint32_t DsNestedWalk::Begin() {
    if (g_walkDepth++ == 0) {
        // Structures start with stamp 0, so the counter never hands that one out.
        if (++g_stampCounter == 0) ++g_stampCounter;
        g_walkStamp = g_stampCounter;
    }
    return g_walkStamp;
}

DsNestedWalk::DsNestedWalk(CDS_Map* holder) { holder->m_visit = Begin(); }
DsNestedWalk::DsNestedWalk(CDS_List* holder) { holder->m_visit = Begin(); }
DsNestedWalk::~DsNestedWalk() { --g_walkDepth; }

void DsNested_DestroySlot(int32_t kind, int32_t index) {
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
    pool->slots[index] = nullptr;
}

void DsNested_DestroyMarked(const RValue* value) {
    if (!DsValue_IsMarked(value)) return;
    int32_t index = RValue_ToInt32(value);
    int32_t kind = (value->kind & RVALUE_MARK_NESTED_MAP) != 0 ? DS_KIND_MAP : DS_KIND_LIST;
    DsPool* pool = DsPool_Get(kind);
    if (index < 0 || index >= pool->count || pool->slots[index] == nullptr) return;
    uint32_t visit = kind == DS_KIND_MAP ? static_cast<CDS_Map*>(pool->slots[index])->m_visit
                                         : static_cast<CDS_List*>(pool->slots[index])->m_visit;
    if (visit != g_walkStamp) DsNested_DestroySlot(kind, index);
}
