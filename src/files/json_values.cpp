#include "files/json_values.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_pools.h"
#include "script/ref_array.h"
#include "script/ref_string.h"
#include "script/struct_natives.h"
#include "script/value_text.h"

namespace {

json_object* MapToJson(CDS_Map* map) {
    json_object* object = json_object_new_object();
    for (auto* element = map->FirstElement(); element != nullptr; element = map->NextElement(element)) {
        const DsMapEntry* entry = element->value;
        const char* name = RValue_Kind(&entry->key) == KIND_STRING ? RValue_GetText(&entry->key) : nullptr;
        ScopedTextBuffer text(32);
        if (name == nullptr) {
            RValue_ToText(text.Get(), &entry->key);
            name = text->start;
        }
        json_object_object_add(object, name != nullptr ? name : "", ValueToJson(&entry->value));
    }
    return object;
}

json_object* ListToJson(CDS_List* list) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, ValueToJson(list->Get(i)));
    return array;
}

json_object* NestedToJson(const RValue* value) {
    const auto index = static_cast<int32_t>(value->real);
    DsMutexGuard lock;
    if ((value->kind & RVALUE_MARK_NESTED_MAP) != 0) {
        CDS_Map* map = DS_GetMap(index);
        if (map == nullptr || RecursionGuard_Contains(map)) return nullptr;
        RecursionGuardScope converting(map);
        return MapToJson(map);
    }
    CDS_List* list = DS_GetList(index);
    if (list == nullptr || RecursionGuard_Contains(list)) return nullptr;
    RecursionGuardScope converting(list);
    return ListToJson(list);
}

json_object* ArrayToJson(const RValue* value) {
    RefDynamicArrayOfRValue* array = value->arr;
    if (array == nullptr || RecursionGuard_Contains(array)) return nullptr;
    RecursionGuardScope converting(array);
    json_object* out = json_object_new_array();
    for (int32_t i = 0; i < array->m_length; ++i) json_object_array_add(out, ValueToJson(&array->m_items[i]));
    return out;
}

json_object* Int64ToJson(int64_t number) {
    if (number >= -2147483647 && number <= 2147483646) return json_object_new_int64(number);
    const auto real = static_cast<double>(number);
    if (real >= -9223372036854775808.0 && real < 9223372036854775808.0 && static_cast<int64_t>(real) == number)
        return json_object_new_double(real);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, number);
    return json_object_new_string(text);
}

} // namespace

json_object* ValueToJson(const RValue* value) {
    if ((value->kind & (RVALUE_MARK_NESTED_MAP | RVALUE_MARK_NESTED_LIST)) != 0) return NestedToJson(value);
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        return json_object_new_double(value->real);
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case KIND_ARRAY:
        return ArrayToJson(value);
    case KIND_PTR: {
        if (value->ptr == nullptr) return nullptr;
        char text[32];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
    }
    case KIND_OBJECT: {
        CVObjectBase* object = value->obj;
        if (object == nullptr || RecursionGuard_Contains(object)) return nullptr;
        RecursionGuardScope converting(object);
        return Struct_ToJsonObject(object);
    }
    case KIND_INT32:
    case KIND_REF:
        return json_object_new_int(value->i32);
    case KIND_BOOL:
        return json_object_new_boolean(value->real != 0.0 ? 1 : 0);
    case KIND_INT64:
        return Int64ToJson(value->i64);
    default:
        return nullptr;
    }
}
