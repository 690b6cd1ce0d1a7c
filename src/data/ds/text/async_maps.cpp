/*
 * Builds maps for asynchronous results and adds single pairs to maps that already have an index.
 * CreateDsMap fills its map before DS_AddMap gives it an index, so nobody can find it half filled.
 * The adders wrap their value in an RValue and share TryAdd for the lookup and the add.
 */
#include "data/ds/text/async_maps.h"

#include <cstdarg>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "script/values/ref_string.h"

int32_t CreateDsMap(int32_t count, ...) {
    auto* map = new CDS_Map();
    va_list entries;
    va_start(entries, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(entries, const char*);
        // The argument must be passed as a double: a literal 0 goes through the ellipsis as an
        // int, so callers have to write 0.0.
        double real = va_arg(entries, double);
        const char* text = va_arg(entries, const char*);
        map->AddKeyValue(key, real, text);
    }
    va_end(entries);
    return DS_AddMap(map);
}

namespace {

bool TryAdd(int32_t index, const char* key, const RValue* value) {
    if (key == nullptr) return false;
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return false;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    // Add's answer is not passed on, so a key that was already present still gives true.
    map->Add(&keyValue, value);
    RValue_SetUndefined(&keyValue);
    return true;
}

} // namespace

bool DsMap_TryAddReal(int32_t index, const char* key, double value) {
    RValue real;
    real.real = value;
    real.flags = 0;
    real.kind = KIND_NUMBER;
    return TryAdd(index, key, &real);
}

bool DsMap_TryAddPtr(int32_t index, const char* key, void* value) {
    RValue pointer{};
    RValue_SetPtr(&pointer, value);
    return TryAdd(index, key, &pointer);
}

bool DsMap_TryAddBool(int32_t index, const char* key, bool value) {
    RValue flag;
    flag.real = value ? 1.0 : 0.0;
    flag.flags = 0;
    flag.kind = KIND_BOOL;
    return TryAdd(index, key, &flag);
}

bool DsMap_TryAddString(int32_t index, const char* key, const char* value) {
    RValue text;
    RValue_InitString(&text, value);
    bool added = TryAdd(index, key, &text);
    RValue_SetUndefined(&text);
    return added;
}
