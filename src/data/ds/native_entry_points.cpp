#include "data/ds/native_entry_points.h"

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

// The key is copied into a string of its own; the map keeps its own copies of both.
bool AddToLiveMap(int32_t index, const char* key, const RValue* value) {
    if (key == nullptr || value == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return false;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    const bool added = map->Add(&keyValue, value);
    RValue_SetUndefined(&keyValue);
    return added;
}

CDS_List* LiveList(int32_t index) { return static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), index)); }

RValue Int64Value(int64_t value) {
    RValue integer = RValue_Number(0);
    integer.i64 = value;
    integer.kind = KIND_INT64;
    return integer;
}

} // namespace

bool DsMap_AddReal(int32_t map, const char* key, double value) {
    const RValue real = RValue_Number(value);
    return AddToLiveMap(map, key, &real);
}

bool DsMap_AddString(int32_t map, const char* key, const char* value) {
    RValue text;
    RValue_InitString(&text, value);
    const bool added = AddToLiveMap(map, key, &text);
    RValue_SetUndefined(&text);
    return added;
}

bool DsMap_AddInt64(int32_t map, const char* key, int64_t value) {
    const RValue integer = Int64Value(value);
    return AddToLiveMap(map, key, &integer);
}

void DsMap_AddBool(int32_t map, const char* key, bool value) {
    RValue truth = RValue_Number(static_cast<double>(static_cast<uint8_t>(value)));
    truth.kind = KIND_BOOL;
    AddToLiveMap(map, key, &truth);
}

void DsMap_AddValue(int32_t map, const char* key, const RValue* value) { AddToLiveMap(map, key, value); }

int32_t DsList_Create() {
    DsMutexGuard lock;
    DsPool* pool = DsPool_Get(DS_KIND_LIST);
    const int32_t index = DsPool_AllocIndex(pool);
    if (index >= 0) pool->slots[index] = new CDS_List();
    return index;
}

const char* DsMap_AddList(int32_t map, const char* key, int32_t list) {
    DsMutexGuard lock;
    CDS_Map* target = DS_GetMap(map);
    if (target == nullptr) return kDsNoSuchStructure;
    if (LiveList(list) == nullptr) return "Invalid list index for value";
    if (key == nullptr) return nullptr;
    RValue marked = RValue_Number(list);
    marked.kind = KIND_NUMBER | RVALUE_MARK_NESTED_LIST;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    target->Add(&keyValue, &marked);
    RValue_SetUndefined(&keyValue);
    return nullptr;
}

const char* DsList_AddMap(int32_t list, int32_t map) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    RValue marked = RValue_Number(map);
    marked.kind = KIND_NUMBER | RVALUE_MARK_NESTED_MAP;
    target->Add(&marked);
    return nullptr;
}

const char* DsMap_Clear(int32_t map) {
    DsMutexGuard lock;
    CDS_Map* target = DS_GetMap(map);
    if (target == nullptr) return kDsNoSuchStructure;
    target->Clear();
    return nullptr;
}

const char* DsList_Clear(int32_t list) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    target->Clear();
    return nullptr;
}

const char* DsList_AddInt64(int32_t list, int64_t value) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    const RValue integer = Int64Value(value);
    target->Add(&integer);
    return nullptr;
}

const char* DsMap_DestroyIndex(int32_t map) {
    DsMutexGuard lock;
    const DsPool* pool = DsPool_Get(DS_KIND_MAP);
    if (map < 0 || map >= pool->count) return kDsNoSuchStructure;
    DS_DestroyMap(map);
    return nullptr;
}
