/*
 * Helpers that move values between script properties and native fields of sequence objects.
 * Getters write a result's payload, flags and kind directly or through the value setters; setter
 * conversions only read the value. Refusals are reported through ReportRuntimeError and then
 * signalled by the return value or by leaving the result untouched, so callers must stop there
 * themselves.
 */
#include "sequences/sequence_property_rules.h"

#include "script/builtins/argument_readers.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"

bool Property_RefuseIndex(int32_t index) {
    if (index == ARRAY_INDEX_NONE) return false;
    ReportRuntimeError("trying to index a property which is not an array");
    return true;
}

int32_t Property_ToInt(const RValue* value) { return RValue_ToInt32(value); }

bool Property_ToFlag(const RValue* value) { return RValue_ToBool(value); }

float Property_ToReal(const RValue* value) {
    return static_cast<float>(RValue_Kind(value) == KIND_NUMBER ? value->real : RValue_ToReal(value));
}

// 4278190335 (0xFF0000FF) is past the int32_t maximum of 2147483647 but fits in 64 bits, and the
// cast keeps all its bits.
uint32_t Property_ToColour(const RValue* value) { return static_cast<uint32_t>(RValue_ToInt64(value)); }

std::string Property_ToText(const RValue* value) {
    const char* text = ArgGetString(value, 0);
    // Building a std::string from a null pointer is undefined, so null becomes the empty text.
    return text != nullptr ? text : "";
}

void MakeObjectArray(RValue* value, CVObjectBase* const* objects, int32_t count) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    value->arr = array;
    value->flags = 0;
    value->kind = KIND_ARRAY;
    // The value already holds the array, so a count of 0 still yields an empty array.
    if (count <= 0 || !RefDynamicArray_Resize(array, count)) return;
    for (int32_t i = 0; i < count; ++i) {
        RValue* item = &array->m_items[i];
        item->obj = objects[i];
        item->flags = 0;
        item->kind = KIND_OBJECT;
        // The fields above are stored raw, so the collector must be told here that the array now
        // refers to this object.
        GC_WriteBarrier(array, objects[i]);
    }
}

void Property_GetList(RValue* result, CVObjectBase* const* objects, int32_t count, int32_t index,
                      const char* rangeFormat) {
    if (index == ARRAY_INDEX_NONE) {
        MakeObjectArray(result, objects, count);
        return;
    }
    // With count 3, indices 0 to 2 pass; 3 is reported as (3, 3) and the result stays as it was.
    if (index < 0 || index >= count) {
        ReportRuntimeError(rangeFormat, index, count);
        return;
    }
    result->obj = objects[index];
    result->flags = 0;
    result->kind = KIND_OBJECT;
}

bool Property_TakeObjectList(const RValue* value, int32_t kind, const char* invalidArray, const char* entryFormat,
                             std::vector<CVObjectBase*>* entries) {
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) return false;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->m_length > 0 && array->m_items == nullptr) {
        ReportRuntimeError("%s", invalidArray);
        return false;
    }
    // Entries are gathered while they are checked: a bad one at position 2 leaves the first two in
    // the vector, so its contents count only when true is returned.
    entries->clear();
    for (int32_t i = 0; i < array->m_length; ++i) {
        const RValue* item = &array->m_items[i];
        if (RValue_Kind(item) != KIND_OBJECT || item->obj == nullptr || item->obj->m_kind != kind) {
            ReportRuntimeError(entryFormat, i);
            return false;
        }
        entries->push_back(item->obj);
    }
    return true;
}

void Property_SetObjectOrNone(RValue* result, CVObjectBase* object) {
    if (object != nullptr)
        RValue_SetObject(result, object);
    else
        RValue_SetReal(result, -1);
}

void Property_SetText(RValue* result, const std::optional<std::string>& text) {
    RValue_SetString(result, text ? text->c_str() : "");
}

const RValue* Property_FixedArray(const RValue* value, int32_t length, const char* message) {
    const RefDynamicArrayOfRValue* array = RValue_Kind(value) == KIND_ARRAY ? value->arr : nullptr;
    // Even a length of 0 needs element storage to pass.
    if (array == nullptr || array->m_items == nullptr || array->m_length != length) {
        ReportRuntimeError("%s", message);
        return nullptr;
    }
    return array->m_items;
}
