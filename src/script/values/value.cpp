/*
 * Does the out-of-line work behind the inline value operations: taking and releasing references,
 * naming and hashing values, and setting an answer before an error is reported. RValue_Assign
 * frees old reference content, writes kind and flags, then has RValue_CopyRef fill in the payload.
 * Strings and arrays are counted here, while objects get only the write barrier.
 */
#include "script/values/value.h"

#include <cstdarg>

#include "foundation/text/crc32.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

// The switch reads the source's kind; kinds without a reference leave the destination payload
// untouched, and RValue_Assign copies those itself.
void RValue_CopyRef(RValue* destination, const RValue* source) {
    switch (RValue_Kind(source)) {
    case KIND_STRING:
        destination->str = source->str;
        if (source->str != nullptr) RefString_AddRef(source->str);
        break;
    case KIND_ARRAY:
        destination->arr = source->arr;
        if (source->arr != nullptr) {
            RefDynamicArray_AddRef(source->arr);
            RefDynamicArray_SetDefaultOwner(source->arr);
            GC_WriteBarrier(GC_GetTopRoot(), source->arr);
        }
        break;
    case KIND_OBJECT:
        destination->obj = source->obj;
        if (source->obj != nullptr) GC_WriteBarrier(GC_GetTopRoot(), source->obj);
        break;
    default:
        break;
    }
}

void RValue_Free(RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_STRING:
        if (value->str != nullptr) RefString_Release(value->str);
        value->str = nullptr;
        break;
    case KIND_ARRAY:
        // The count decides copy-on-write, and lets a large array's items go once no value holds
        // it; arrays are freed by the collector alone.
        if (value->arr != nullptr) {
            RefDynamicArray_Release(value->arr);
            RefDynamicArray_SetDefaultOwner(value->arr);
        }
        // The array pointer stays set, unlike a string's, so the caller must overwrite the value
        // before freeing it again, as RValue_SetUndefined does.
        break;
    case KIND_PTR:
        // KIND_PTR is not a reference kind, so the inline setters skip RValue_Free for it; an
        // owned pointee goes only through a direct call.
        if ((value->flags & RVALUE_FLAG_OWNED_POINTER) != 0 && value->ptr != nullptr)
            delete static_cast<CInstanceBase*>(value->ptr);
        break;
    default:
        break;
    }
}

const char* RValue_KindName(const RValue* value) {
    // Indexed by kind, so the order must follow RValueKind from KIND_NUMBER to KIND_REF.
    static const char* const kNames[] = {"number", "string", "array", "ptr",  "vec3",  "undefined", "struct", "int32",
                                         "vec4",   "vec44",  "int64", "accessor", "null", "bool", "iterator", "ref"};
    uint32_t kind = RValue_Kind(value);
    if (kind == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD) return "method";
    if (kind < 16) return kNames[kind];
    return "unknown";
}

uint32_t RValue_Hash(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        // 3.2 and 3.9 both hash to 3, so equal hashes do not mean equal values.
        return static_cast<uint32_t>(TruncateToInt32(value->real));
    case KIND_STRING:
        if (value->str == nullptr || value->str->text == nullptr) return 0;
        return Crc32_Bytes(value->str->text, value->str->length);
    case KIND_ARRAY:
        if (value->arr == nullptr) return 0;
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->m_items));
    case KIND_UNDEFINED:
        return 1;
    case KIND_UNSET:
        ReportRuntimeError("HASH argument is unset");
        break;
    default:
        break;
    }
    // The low 32 bits of the payload; unset also ends here when its report returns.
    return static_cast<uint32_t>(value->i64);
}

bool RValue_IsNativeProperty(const RValue* value) {
    return value->kind == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_PROPERTY;
}

void RValue_SetRealAndReport(RValue* value, double number, const char* format, ...) {
    // The old content is released before the message is formatted, so a "%s" argument must not
    // point into text that only this value holds.
    RValue_SetReal(value, number);
    va_list arguments;
    va_start(arguments, format);
    ReportRuntimeErrorList(format, arguments);
    va_end(arguments);
}

void RValue_SetStringAndReport(RValue* value, const char* text, const char* format, ...) {
    RValue_SetString(value, text);
    va_list arguments;
    va_start(arguments, format);
    ReportRuntimeErrorList(format, arguments);
    va_end(arguments);
}
