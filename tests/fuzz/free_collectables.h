#pragma once

#include <cstdint>

#include "script/gc/collector.h"
#include "script/values/ref_array.h"

// No collector runs in a fuzz target, so what the readers made is freed after each input. The
// arrays form trees once every owner is gone, so each array's elements are dropped first (strings
// released, other arrays not touched) and then every array, and every container when asked, is
// freed in any order.
inline void Fuzz_FreeCollectables(bool containersToo) {
    for (int32_t slot = 0; slot < GC_GetTableCapacity(); ++slot) {
        CVObjectBase* object = GC_GetTableObject(slot);
        if (object == nullptr || object->m_kind != OBJECT_KIND_ARRAY) continue;
        auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
        for (int32_t i = 0; i < array->m_length; ++i) {
            if (RValue_Kind(&array->m_items[i]) == KIND_STRING)
                RValue_SetUndefined(&array->m_items[i]);
            else
                RValue_InitUndefined(&array->m_items[i]);
        }
    }
    for (int32_t slot = 0; slot < GC_GetTableCapacity(); ++slot) {
        CVObjectBase* object = GC_GetTableObject(slot);
        if (object == nullptr) continue;
        if (object->m_kind == OBJECT_KIND_ARRAY || (containersToo && object->m_kind == OBJECT_KIND_CONTAINER))
            GC_FreeObject(object, false);
    }
}
