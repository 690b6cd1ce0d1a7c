#include "data/ds/native_entry_points.h"

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "script/values/ref_string.h"

namespace {

// The key is copied into a string of its own; the map keeps its own copies of both.
bool AddToLiveMap(int32_t index, const char* key, const RValue* value) {
    if (key == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return false;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    const bool added = map->Add(&keyValue, value);
    RValue_SetUndefined(&keyValue);
    return added;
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
    RValue integer = RValue_Number(0);
    integer.i64 = value;
    integer.kind = KIND_INT64;
    return AddToLiveMap(map, key, &integer);
}
