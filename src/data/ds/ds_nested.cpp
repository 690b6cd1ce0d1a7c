#include "data/ds/ds_nested.h"

#include "data/ds/ds_conversions.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_pools.h"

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

void DsNested_DestroyMarked(const RValue* value) {
    if (!DsValue_IsMarked(value)) return;
    int32_t index = DsValue_ToInt32(value);
    if ((value->kind & RVALUE_MARK_NESTED_MAP) != 0) {
        DsPool* pool = DsPool_Get(DS_KIND_MAP);
        if (index < 0 || index >= pool->count) return;
        auto* map = static_cast<CDS_Map*>(pool->slots[index]);
        if (map == nullptr || map->m_visit == g_walkStamp) return;
        {
            DsNestedWalk walk(map);
            map->Free();
        }
        delete map;
        pool->slots[index] = nullptr;
        return;
    }
    DsPool* pool = DsPool_Get(DS_KIND_LIST);
    if (index < 0 || index >= pool->count) return;
    auto* list = static_cast<CDS_List*>(pool->slots[index]);
    if (list == nullptr || list->m_visit == g_walkStamp) return;
    {
        DsNestedWalk walk(list);
        list->Clear();
    }
    delete list;
    pool->slots[index] = nullptr;
}
