#pragma once

#include <cstdint>

// The one value record of the script runtime: every variable, member, element, argument, result
// and stack entry is an `RValue`. Sixteen bytes: an 8-byte payload, a flags word and a kind word
// whose low 24 bits are the kind and whose top byte carries marks that are not part of it.

struct RefString;
class RefDynamicArrayOfRValue;
class CVObjectBase;

enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0xFFFFFF,
};

constexpr uint32_t RVALUE_KIND_MASK = 0xFFFFFF;
// Bits 1, 2 and 6: string, array and object, the kinds that hold a reference. The test is made on
// the low five bits of the whole kind word, so unset, accessors and marked numbers fall outside.
constexpr uint32_t RVALUE_REFERENCE_KINDS = 0x46;
// Marks that data structures put on numbers they store: the number is a nested list or map index.
constexpr uint32_t RVALUE_MARK_NESTED_LIST = 0x40000000;
constexpr uint32_t RVALUE_MARK_NESTED_MAP = 0x80000000;

// Flags word: the attributes of a value that sits in an object's member slot, and ownership of a
// pointer value's pointee.
constexpr uint32_t ATTR_ENUMERABLE = 1;
constexpr uint32_t ATTR_CONFIGURABLE = 2;
constexpr uint32_t ATTR_WRITABLE = 4;
constexpr uint32_t RVALUE_FLAG_OWNED_POINTER = 8;

struct RValue {
    union {
        double real;
        int64_t i64;
        int32_t i32;
        void* ptr;
        RefString* str;
        RefDynamicArrayOfRValue* arr;
        CVObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "values are 16 bytes");

inline uint32_t RValue_Kind(const RValue* value) { return value->kind & RVALUE_KIND_MASK; }
inline bool RValue_HoldsReference(uint32_t kindWord) { return ((RVALUE_REFERENCE_KINDS >> (kindWord & 31u)) & 1u) != 0; }

// Fresh slots start as one of these; neither releases what the value held.
inline void RValue_InitUndefined(RValue* value) {
    value->i64 = 0;
    value->flags = 0;
    value->kind = KIND_UNDEFINED;
}
inline void RValue_InitUnset(RValue* value) {
    value->i64 = 0;
    value->flags = 0;
    value->kind = KIND_UNSET;
}

// A fresh number value, for building argument lists.
inline RValue RValue_Number(double number) {
    RValue value;
    value.real = number;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    return value;
}

// Takes the reference that a copied reference value owns (string count, array count and owner, the
// write barrier against the top of the temporary root stack). Kind and flags are the caller's.
void RValue_CopyRef(RValue* destination, const RValue* source);
// Releases what the value owns; kind and flags stay as they were.
void RValue_Free(RValue* value);

// The assignment of the whole runtime: release, copy kind and flags, copy the payload or take the
// reference. Only the three reference kinds leave this inline path.
inline void RValue_Assign(RValue* destination, const RValue* source) {
    if (destination == source) return;
    if (RValue_HoldsReference(destination->kind)) RValue_Free(destination);
    destination->kind = source->kind;
    destination->flags = source->flags;
    if (RValue_HoldsReference(source->kind)) {
        RValue_CopyRef(destination, source);
    } else {
        destination->i64 = source->i64;
    }
}

// Releases the old content and leaves the value undefined.
inline void RValue_SetUndefined(RValue* value) {
    if (RValue_HoldsReference(value->kind)) RValue_Free(value);
    RValue_InitUndefined(value);
}

// Releases the old content; the value becomes a number, or a bool (stored as the number 0 or 1).
inline void RValue_SetReal(RValue* value, double number) {
    RValue_SetUndefined(value);
    value->real = number;
    value->kind = KIND_NUMBER;
}
inline void RValue_SetBool(RValue* value, bool truth) {
    RValue_SetUndefined(value);
    value->real = truth ? 1.0 : 0.0;
    value->kind = KIND_BOOL;
}
// The same for the integer and pointer kinds (an int32 leaves the payload's high half 0).
inline void RValue_SetInt32(RValue* value, int32_t number) {
    RValue_SetUndefined(value);
    value->i32 = number;
    value->kind = KIND_INT32;
}
inline void RValue_SetInt64(RValue* value, int64_t number) {
    RValue_SetUndefined(value);
    value->i64 = number;
    value->kind = KIND_INT64;
}
inline void RValue_SetPtr(RValue* value, void* pointer) {
    RValue_SetUndefined(value);
    value->ptr = pointer;
    value->kind = KIND_PTR;
}
// Releases the old content; the value holds the object (null allowed), which the collector keeps
// alive through it, or is the null value.
inline void RValue_SetObject(RValue* value, CVObjectBase* object) {
    RValue_SetUndefined(value);
    value->obj = object;
    value->kind = KIND_OBJECT;
}
inline void RValue_SetNull(RValue* value) {
    RValue_SetUndefined(value);
    value->kind = KIND_NULL;
}
// Releases the old content; the value takes over the reference that a new array or string record
// comes with.
inline void RValue_SetArray(RValue* value, RefDynamicArrayOfRValue* array) {
    RValue_SetUndefined(value);
    value->arr = array;
    value->kind = KIND_ARRAY;
}
inline void RValue_SetStringRecord(RValue* value, RefString* record) {
    RValue_SetUndefined(value);
    value->str = record;
    value->kind = KIND_STRING;
}

// A built-in's error exit in one line, `return RValue_SetRealAndReport(result, -1, "...")`: the
// value becomes the answer the built-in goes on with, then the runtime error is reported
// (printf-style). The report returns while errors are being captured, and the built-in then
// returns with that answer; otherwise it raises and the answer is dropped with the call.
void RValue_SetRealAndReport(RValue* value, double number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void RValue_SetStringAndReport(RValue* value, const char* text, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The kind's name as messages quote it: "method" for a struct value holding a function object,
// "unknown" for unset and for kinds past 15. Static text.
const char* RValue_KindName(const RValue* value);
// The value hash offered to native extensions.
uint32_t RValue_Hash(const RValue* value);

// The value holds a native property object (the whole kind word is checked: a marked value is
// never an object).
bool RValue_IsNativeProperty(const RValue* value);
