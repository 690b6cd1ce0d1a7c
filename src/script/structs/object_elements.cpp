// Element access of "Arguments" and "Array" objects: their elements live in an element store, a
// plain object held in member 1 whose inline values are the elements and whose inline count is
// the element count.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/object_model.h"
#include "script/values/ref_string.h"

namespace {

constexpr int32_t kElementStoreId = 1;

bool HasClass(const CVObjectBase* object, const char* className) {
    // Classes are compared by text, and an object without a class name matches none.
    return object->m_className != nullptr && std::strcmp(object->m_className, className) == 0;
}

// A name made only of decimal digits; the empty name only where `emptyIsIndex` says so. Indexes
// past the 32-bit range give false (no store can reach them).
bool ParseIndex(const char* name, bool emptyIsIndex, uint32_t* index) {
    if (name[0] == '\0') {
        *index = 0;
        // The index is set to 0 in either case; the answer tells the caller whether to use it.
        return emptyIsIndex;
    }
    uint64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit keeps the 64-bit value from overflowing, however long the name
        // is. "2147483647" is accepted and "2147483648" refused; "007" gives 7, and "-1" or "1.5"
        // fails on its first character that is not a digit.
        if (value > 0x7FFFFFFFu) return false;
    }
    *index = static_cast<uint32_t>(value);
    return true;
}

// The element store of an "Array" object, made on first write when it has none.
CVObjectBase* StoreForWrite(CVObjectBase* object) {
    if (CVObjectBase* store = JS_ElementStore(object)) return store;
    GCRootScope root(object);
    // The store starts without elements; the write that follows sizes it through `SetElement`.
    CVObjectBase* store = CreateObjectOfKind(0, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    RValue value;
    value.obj = store;
    value.flags = 0;
    value.kind = KIND_OBJECT;
    RValue_Assign(object->GetSlot(kElementStoreId), &value);
    return store;
}

void StoreElement(CVObjectBase* store, uint32_t index, const RValue* value) {
    GCRootScope root(store);
    store->SetElement(static_cast<int32_t>(index), value);
}

// The member name a key stands for: a text's own text, a number's digits.
const char* KeyName(const RValue* key, char* buffer, size_t size) {
    switch (RValue_Kind(key)) {
    case KIND_STRING:
        return RValue_GetText(key);
    case KIND_NUMBER:
    case KIND_BOOL:
        // Whole numbers print without a fraction, so 3.0 names "3" while 2.5 names "2.5". The
        // limit keeps the cast inside the 64-bit range and inside the range where a double holds
        // whole numbers exactly.
        if (std::isfinite(key->real) && key->real == std::trunc(key->real) && std::fabs(key->real) < 9.0e15) {
            std::snprintf(buffer, size, "%" PRId64, static_cast<int64_t>(key->real));
        } else {
            std::snprintf(buffer, size, "%.17g", key->real);
        }
        return buffer;
    case KIND_INT32:
    case KIND_REF:
        std::snprintf(buffer, size, "%d", key->i32);
        return buffer;
    case KIND_INT64:
        std::snprintf(buffer, size, "%" PRId64, key->i64);
        return buffer;
    default:
        return nullptr;
    }
}

} // namespace

// Grows the array if needed, fills the gap, then assigns. With capacity 4, count 2 and index 5,
// the capacity becomes 6, slots 2 to 4 become undefined, slot 5 takes the value and the count ends
// at 6. A negative index or a failed allocation returns false with the array unchanged.
bool CVObjectBase::SetElement(int32_t index, const RValue* value) {
    if (index < 0) return false;
    const auto wanted = static_cast<uint32_t>(index);
    if (wanted >= m_inlineCapacity || m_inlineValues == nullptr) {
        // Growing by half spares a reallocation on each append, and a far index overrides it: from
        // capacity 10, index 10 gives 15 and index 20 gives 21.
        uint32_t capacity = m_inlineCapacity + m_inlineCapacity / 2;
        if (capacity < wanted + 1) capacity = wanted + 1;
        auto* grown = static_cast<RValue*>(MEMORY_REALLOC(m_inlineValues, sizeof(RValue) * capacity));
        if (grown == nullptr) return false;
        // When there is no array yet, no slot has been initialised whatever the capacity says, so
        // the loop starts at 0.
        const uint32_t from = m_inlineValues == nullptr ? 0 : m_inlineCapacity;
        // Fresh memory holds no valid values, and the gap loop below reads the kind of these
        // slots.
        for (uint32_t i = from; i < capacity; ++i) RValue_InitUnset(&grown[i]);
        m_inlineValues = grown;
        m_inlineCapacity = capacity;
    }
    if (wanted >= m_inlineCount) {
        // Only unset slots in the gap are filled; one that already holds a value keeps it.
        for (uint32_t i = m_inlineCount; i < wanted; ++i)
            if (RValue_Kind(&m_inlineValues[i]) == KIND_UNSET) RValue_InitUndefined(&m_inlineValues[i]);
        m_inlineCount = wanted + 1;
    }
    RValue* slot = &m_inlineValues[wanted];
    RValue_Assign(slot, value);
    // Set after the assignment, so an element ends up configurable and writable whatever flags the
    // value carried.
    slot->flags = ATTR_CONFIGURABLE | ATTR_WRITABLE;
    return true;
}

CVObjectBase* JS_ElementStore(CVObjectBase* object) {
    const RValue* slot = Object_OwnSlot(object, kElementStoreId);
    // The slot may hold an object value with a null pointer, so null is the one answer callers
    // test for a missing store.
    if (slot == nullptr || RValue_Kind(slot) != KIND_OBJECT) return nullptr;
    return slot->obj;
}

void JS_ArgumentsGetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    uint32_t index;
    CVObjectBase* store = JS_ElementStore(object);
    // The empty name counts as index 0 here. `index` is set only once the name has parsed, so the
    // comparison with the count must come after it. An index past the elements falls through to
    // the ordinary members.
    if (store != nullptr && ParseIndex(name, true, &index) && index < store->m_inlineCount &&
        store->m_inlineValues != nullptr) {
        // Borrowed, like every own-member answer: the caller copies what it keeps.
        *out = store->m_inlineValues[index];
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

void JS_ArgumentsPut(CVObjectBase* object, const RValue* value, const char* name) {
    uint32_t index;
    CVObjectBase* store = JS_ElementStore(object);
    if (store == nullptr || !ParseIndex(name, true, &index)) {
        // Defining a property takes a writable descriptor, so a local copy stands in for the const
        // value.
        RValue desc = *value;
        JS_DefineOwnProperty(object, name, &desc, false);
        return;
    }
    GCRootScope root(store);
    if (index < store->m_inlineCount && store->m_inlineValues != nullptr) {
        RValue_Assign(&store->m_inlineValues[index], value);
        return;
    }
    // Past the elements the store grows, so that nothing is written outside its inline array.
    if (store->SetElement(static_cast<int32_t>(index), value)) store->m_inlineValues[index].flags = value->flags;
}

void JS_ArrayGetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    uint32_t index;
    // Unlike for "Arguments" objects, the empty name is an ordinary member here.
    if (!HasClass(object, "Array") || !ParseIndex(name, false, &index)) {
        JS_DefaultGetOwnProperty(object, out, name);
        return;
    }
    CVObjectBase* store = JS_ElementStore(object);
    if (store != nullptr && index < store->m_inlineCount && store->m_inlineValues != nullptr) {
        *out = store->m_inlineValues[index];
        return;
    }
    // An index past the elements reads as undefined and does not fall back to the ordinary
    // members.
    RValue_InitUndefined(out);
}

int32_t JS_ArrayDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag) {
    uint32_t index;
    if (!HasClass(object, "Array") || !ParseIndex(name, false, &index))
        return JS_DefaultDefineOwnProperty(object, name, value, throwFlag);
    // The attributes in `value` have no effect on an element, and `throwFlag` matters only on the
    // default path above.
    StoreElement(StoreForWrite(object), index, value);
    return 1;
}

void JS_ArrayPut(CVObjectBase* object, const RValue* value, const char* name) {
    uint32_t index;
    if (!HasClass(object, "Array") || !ParseIndex(name, false, &index)) {
        RValue desc = *value;
        JS_DefineOwnProperty(object, name, &desc, false);
        return;
    }
    StoreElement(StoreForWrite(object), index, value);
}

// Reads own members only, without a walk up the prototype chain. For an array the answer is true
// even when the element does not exist, with `out` undefined; for other objects a missing member
// gives false. `out` is initialised without releasing its old content, and stays untouched when
// the first value holds no object.
bool JS_GetByKey(const RValue* objectValue, const RValue* key, RValue* out) {
    if (RValue_Kind(objectValue) != KIND_OBJECT || objectValue->obj == nullptr) return false;
    CVObjectBase* object = objectValue->obj;
    RValue_InitUndefined(out);
    if (HasClass(object, "Array")) {
        if (RValue_Kind(key) == KIND_UNDEFINED) return true;
        // A real key is cut toward zero, so 2.5 reads element 2, while a write in `JS_SetByKey`
        // with the same key goes to a member named "2.5".
        const int32_t index = RValue_Kind(key) == KIND_NUMBER ? static_cast<int32_t>(key->real) : ArgGetInt32(key, 0);
        CVObjectBase* store = JS_ElementStore(object);
        // A negative index reads nothing rather than the value before the store's first element.
        if (store != nullptr && index >= 0 && static_cast<uint32_t>(index) < store->m_inlineCount &&
            store->m_inlineValues != nullptr) {
            RValue_Assign(out, &store->m_inlineValues[index]);
        }
        return true;
    }
    char buffer[32];
    const char* name = KeyName(key, buffer, sizeof buffer);
    if (name == nullptr) return false;
    const RValue* slot = Object_OwnSlot(object, Variable_FindId(name));
    if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET) return false;
    RValue_Assign(out, slot);
    return true;
}

bool JS_SetByKey(const RValue* objectValue, const RValue* key, const RValue* value) {
    if (RValue_Kind(objectValue) != KIND_OBJECT || objectValue->obj == nullptr) return false;
    CVObjectBase* object = objectValue->obj;
    // Only whole, non-negative reals up to the largest 32-bit signed index take the direct path,
    // so the casts on the way to `SetElement` lose nothing. An int32 key 3 goes through its name
    // "3" instead.
    if (HasClass(object, "Array") && RValue_Kind(key) == KIND_NUMBER && key->real >= 0.0 &&
        key->real == std::trunc(key->real) && key->real <= 0x7FFFFFFF) {
        StoreElement(StoreForWrite(object), static_cast<uint32_t>(key->real), value);
        return true;
    }
    char buffer[32];
    if (const char* name = KeyName(key, buffer, sizeof buffer)) JS_Put(object, value, name, false);
    // True is returned for direct element writes only; the path by name answers false.
    return false;
}

void JS_ArrayLength(RValue* out, CVObjectBase* object) {
    CVObjectBase* store = HasClass(object, "Array") ? JS_ElementStore(object) : nullptr;
    // The length is the element count, not the capacity: a first write at index 9 makes it 10. An
    // array without a store, or an object of another class, gives 0.
    RValue_SetReal(out, store != nullptr ? static_cast<double>(store->m_inlineCount) : 0.0);
}

void JS_ArrayIsArray(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    // The count is tested first because `arguments` need not hold an element when nothing was
    // passed.
    const bool isArray = argumentCount > 0 && RValue_Kind(&arguments[0]) == KIND_OBJECT && arguments[0].obj != nullptr &&
                         HasClass(arguments[0].obj, "Array");
    RValue_SetBool(result, isArray);
}

void JS_ArraySetLength(CVObjectBase* object, const RValue* length) {
    CVObjectBase* store = JS_ElementStore(object);
    if (store == nullptr) return;
    const uint32_t n = ArgGetUInt32(length, 0);
    const uint32_t capacity = store->m_inlineValues != nullptr ? store->m_inlineCapacity : 0;
    if (n < capacity) {
        // Values past the new length are released before the memory that holds them is cut off.
        // With capacity 8 and length 5, slots 5 to 7 are cleared, the count becomes 5 and the
        // array is then resized to 5.
        for (uint32_t i = n; i < capacity; ++i) {
            RValue_SetUndefined(&store->m_inlineValues[i]);
            // Should the resize below fail, the old array stays in use with its old capacity, and
            // these slots then read as unset.
            store->m_inlineValues[i].kind = KIND_UNSET;
        }
        store->m_inlineCount = n;
    }
    if (n == capacity) return;
    // At least one slot is requested, since a reallocation to size zero may free the block; the
    // capacity is still recorded as 0, so the next element write grows the array.
    auto* resized = static_cast<RValue*>(MEMORY_REALLOC(store->m_inlineValues, sizeof(RValue) * (n > 0 ? n : 1)));
    if (resized == nullptr) return;
    // Slots past the old capacity are raw memory and must hold valid values before the array is
    // put in place.
    for (uint32_t i = capacity; i < n; ++i) RValue_InitUndefined(&resized[i]);
    store->m_inlineValues = resized;
    store->m_inlineCapacity = n;
}
