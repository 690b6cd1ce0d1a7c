// Element reads and writes of script arrays: growth on write, copy-on-write by owner token, native
// properties met in a slot, and the out-of-range record.
#include <cstdarg>
#include <cstddef>

#include "foundation/memory/memory_manager.h"
#include "script/calls/access_state.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/native_property.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// The container for the write barrier of an array made or cloned inside a variable's slot.
CVObjectBase* VariableContainer() { return g_Access.VariableAccessObject != nullptr ? g_Access.VariableAccessObject : GlobalObject; }

// The value becomes a new empty array (count 1, no owner); its flags word, which may hold a
// member's attributes, is kept.
RefDynamicArrayOfRValue* MakeArray(RValue* value, CVObjectBase* container) {
    // The old payload must be released before its pointer is overwritten.
    if (RValue_HoldsReference(value->kind)) RValue_Free(value);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    value->arr = array;
    value->kind = KIND_ARRAY;
    GC_WriteBarrier(container, array);
    return array;
}

// Replaces the value's shared array by a copy for the current owner.
RefDynamicArrayOfRValue* CloneInPlace(RValue* value, CVObjectBase* container) {
    // No release of the old array is needed here: the clone call takes over the count this value
    // held on it.
    RefDynamicArrayOfRValue* clone = RefDynamicArray_Clone(value->arr, g_Access.CurrentArrayOwner);
    value->arr = clone;
    GC_WriteBarrier(container, clone);
    return clone;
}

// Index of the value within the array's own storage, or -1 if it lies elsewhere. Callers take it
// before a resize, which may move the items.
ptrdiff_t OffsetInside(const RefDynamicArrayOfRValue* array, const RValue* value) {
    if (array->m_items == nullptr || value < array->m_items || value >= array->m_items + array->m_length) return -1;
    return value - array->m_items;
}

// Grows the storage so that `index` exists; false when it cannot.
bool GrowTo(RefDynamicArrayOfRValue* array, int32_t index) {
    // Negative indices also pass here, so callers have to reject them separately.
    if (index < array->m_length) return true;
    // Tested before index + 1 is formed, which would overflow for the largest 32-bit index.
    if (index >= kArrayMostElements) return false;
    return RefDynamicArray_Resize(array, index + 1);
}

// Shared failure exit of the element read: records the index and the current length, 0 for a null
// array, and returns false for the caller to pass on.
bool OutOfRange(RValue* result, int32_t index, const RefDynamicArrayOfRValue* array) {
    g_Access.ArrayIndexError = ArrayIndexErrorRecord{1, index, array != nullptr ? array->m_length : 0};
    // Releases what the result held before its kind is changed; a failed read thus leaves a
    // number, not undefined.
    RValue_SetUndefined(result);
    result->kind = KIND_NUMBER;
    return false;
}

// The read of one slot: a native property's getter, or a copy.
void ReadSlot(RValue* result, const RValue* slot, CVObjectBase* self, int32_t index) {
    if (RValue_IsNativeProperty(slot)) {
        NativeProperty_Get(result, slot->obj, self, index);
    } else {
        RValue_Assign(result, slot);
    }
}

// The write into one slot: a native property's setter, or release and copy.
void WriteSlot(RValue* slot, const RValue* source, CVObjectBase* self, int32_t index) {
    if (RValue_IsNativeProperty(slot)) {
        NativeProperty_Set(slot->obj, source, self, index);
        return;
    }
    // Storing a slot into itself must stop here, as the release below would destroy the value
    // about to be copied.
    if (source == slot) return;
    RValue_SetUndefined(slot);
    RValue_Assign(slot, source);
}

// Immutability, growth (finding a source inside the array again after the storage moves), the
// out-of-range record and the slot write. An index no array can reach (the last 32-bit one) is
// recorded as a negative one is, so that the write fails where the caller reports, not silently.
void StoreElement(RefDynamicArrayOfRValue* array, const RValue* source, CVObjectBase* self, int32_t index) {
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) ReportRuntimeError("Unable to write to immutable array");
    if (index >= array->m_length) {
        // With length 3, source at item 1 and index 5, the array grows to 6 items and source is
        // then pointed at item 1 of the new storage.
        ptrdiff_t inside = OffsetInside(array, source);
        if (!GrowTo(array, index)) {
            g_Access.ArrayIndexError = ArrayIndexErrorRecord{1, index, array->m_length};
            return;
        }
        if (inside >= 0) source = &array->m_items[inside];
    }
    // A negative index is below the length, so it skipped the growth branch and is caught here
    // before it can address memory.
    if (index < 0) {
        g_Access.ArrayIndexError = ArrayIndexErrorRecord{1, index, array->m_length};
        return;
    }
    // The array stays on the root stack during the write, which may call a native property's
    // setter.
    GCRootScope root(array);
    WriteSlot(&array->m_items[index], source, self, index);
}

} // namespace

// Reads a value or one element of it, or with forWrite returns a pointer to the element's slot for
// a nested write. False comes only from OutOfRange. With grow, a write may lengthen the array and
// replace a shared one by a copy; without it, the index must already exist.
bool RValue_GetElement(RValue* result, RValue* container, CVObjectBase* self, int32_t index, bool forWrite,
                       bool grow) {
    bool holdsArray = RValue_Kind(container) == KIND_ARRAY;
    bool wholeValue = index == ARRAY_INDEX_NONE;
    if (holdsArray && wholeValue) {
        if (container->arr != nullptr) RefDynamicArray_SetDefaultOwner(container->arr);
        RValue_Assign(result, container);
        return true;
    }
    // An indexed write turns a non-array into an array. An indexed read is an error, except on a
    // native property, whose getter receives the index further down.
    if (!holdsArray && !wholeValue) {
        if (forWrite) {
            MakeArray(container, VariableContainer());
            holdsArray = true;
        } else if (!RValue_IsNativeProperty(container)) {
            ReportRuntimeError("trying to index a variable which is not an array");
        }
    }

    if (holdsArray) {
        RefDynamicArrayOfRValue* array = container->arr;
        if (array != nullptr) RefDynamicArray_SetDefaultOwner(array);
        if (index < 0 || array == nullptr) return OutOfRange(result, index, array);
        if (forWrite && grow) {
            if (index >= array->m_length && !GrowTo(array, index)) return OutOfRange(result, index, array);
            // An array owned by another token is replaced by a copy in the container, so the write
            // does not show through other values sharing it.
            if (g_Access.ArrayCopyOnWrite && array->m_owner != g_Access.CurrentArrayOwner)
                array = CloneInPlace(container, VariableContainer());
        }
        if (index >= array->m_length) return OutOfRange(result, index, array);
        // The address is taken only after growth and cloning, since either can change which
        // storage holds the element.
        RValue* slot = &array->m_items[index];
        if (forWrite) {
            // For a[2][3] = x, the slot of index 2 must hold an array before index 3 can be
            // applied. The outer array is the barrier's container because it holds the new one.
            if (RValue_Kind(slot) != KIND_ARRAY) MakeArray(slot, array);
            RValue_SetUndefined(result);
            // A borrowed address, good only until the array's storage is resized or released.
            result->ptr = slot;
            result->kind = KIND_PTR;
            // Records which array the slot belongs to, which the bare pointer cannot tell; a plain
            // element read clears it again.
            g_Access.ElementSlotArray = array;
            ScriptPointer_NoteSlot(array, slot);
            return true;
        }
        ReadSlot(result, slot, self, index);
        g_Access.ElementSlotArray = nullptr;
        return true;
    }
    ReadSlot(result, container, self, index);
    return true;
}

// Stores a whole value or one element. A target that is not an array becomes one when an index is
// given, and a shared array is cloned first where copy-on-write applies.
void RValue_SetElement(RValue* target, const RValue* source, CVObjectBase* self, int32_t index) {
    bool holdsArray = RValue_Kind(target) == KIND_ARRAY;
    // A native property in the target takes the write itself, with or without an index, so its
    // setter runs and the property is not replaced.
    if ((!holdsArray && index == ARRAY_INDEX_NONE) || RValue_IsNativeProperty(target)) {
        WriteSlot(target, source, self, index);
        return;
    }
    if (holdsArray && index == ARRAY_INDEX_NONE) {
        if (RValue_Kind(source) == KIND_ARRAY && source->arr != nullptr) RefDynamicArray_SetDefaultOwner(source->arr);
        RValue_Assign(target, source);
        return;
    }
    if (!holdsArray || target->arr == nullptr) MakeArray(target, GC_GetTopRoot());
    RefDynamicArrayOfRValue* array = target->arr;
    if (RefDynamicArray_CopyOnWriteApplies(array)) {
        CVObjectBase* top = GC_GetTopRoot();
        // With an empty root stack, the global object serves as the barrier's container.
        array = CloneInPlace(target, top != nullptr ? top : GlobalObject);
    }
    RefDynamicArray_SetDefaultOwner(array);
    StoreElement(array, source, self, index);
}

// Writes in place with no copy-on-write check, unlike RValue_SetElement, so the change shows
// through every value sharing the array. Anything but a non-null array is ignored.
void RefDynamicArray_SetElement(RValue* arrayValue, const RValue* source, CVObjectBase* self, int32_t index) {
    if (RValue_Kind(arrayValue) != KIND_ARRAY || arrayValue->arr == nullptr) return;
    StoreElement(arrayValue->arr, source, self, index);
}

// Returns a slot to write into, creating, cloning or growing the array as needed. On a null return
// the value may already have been turned into an array.
RValue* RValue_GetElementSlot(RValue* value, int32_t index) {
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) MakeArray(value, GC_GetTopRoot());
    RefDynamicArrayOfRValue* array = value->arr;
    if (RefDynamicArray_CopyOnWriteApplies(array)) {
        CVObjectBase* top = GC_GetTopRoot();
        array = CloneInPlace(value, top != nullptr ? top : GlobalObject);
    }
    RefDynamicArray_SetDefaultOwner(array);
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) ReportRuntimeError("Unable to write to immutable array");
    // The sign is tested first because GrowTo accepts negative indices.
    if (index < 0 || !GrowTo(array, index)) return nullptr;
    return &array->m_items[index];
}

// A lookup that never creates, clones or grows: an index outside the array gives null. The pointer
// does not survive a resize.
RValue* RValue_ElementPointer(RValue* value, int32_t index) {
    if (RValue_Kind(value) != KIND_ARRAY) {
        if (RValue_Kind(value) == KIND_UNSET) ReportRuntimeError("ARRAY argument is unset");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = value->arr;
    if (array == nullptr || index < 0 || index >= array->m_length) return nullptr;
    return &array->m_items[index];
}

// The destination is overwritten without a release, so it must not hold a reference on entry.
void RValue_CopyCloningArrays(RValue* destination, const RValue* source) {
    destination->kind = source->kind;
    destination->flags = source->flags;
    switch (RValue_Kind(source)) {
    case KIND_STRING:
        RValue_CopyRef(destination, source);
        break;
    case KIND_ARRAY:
        // The source keeps its own reference: the clone's hand-over of one count is undone.
        destination->arr = RefDynamicArray_Clone(source->arr, g_Access.CurrentArrayOwner);
        if (source->arr != nullptr) RefDynamicArray_AddRef(source->arr);
        break;
    case KIND_INT32:
        // Clears the whole 64-bit payload first, so no stale bits remain beside the 32-bit value.
        destination->i64 = 0;
        destination->i32 = source->i32;
        break;
    default:
        destination->i64 = source->i64;
        break;
    }
}

// The variable arguments must be doubles, as in a call with 2, 1.0, 2.0; an integer literal there
// is undefined behaviour. The result is overwritten without a release.
void CreateArrayOfReals(RValue* result, int32_t count, ...) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    result->arr = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    if (count <= 0) return;
    // The result is already a valid array by now, so a failed allocation still leaves the caller
    // something usable.
    if (!RefDynamicArray_AllocateItems(array, count)) return;
    va_list numbers;
    va_start(numbers, count);
    // Sets only the payload and relies on the allocated items already being of kind number.
    for (int32_t i = 0; i < count; ++i) array->m_items[i].real = va_arg(numbers, double);
    va_end(numbers);
}

void RefDynamicArray_Push(RefDynamicArrayOfRValue* array, const RValue* item) {
    if (array == nullptr || item == nullptr) return;
    // Pushing an array's own item 1 needs its offset, because the resize may move the item before
    // it is copied.
    ptrdiff_t inside = OffsetInside(array, item);
    int32_t index = array->m_length;
    if (!RefDynamicArray_Resize(array, index + 1)) return;
    if (inside >= 0) item = &array->m_items[inside];
    RValue* slot = &array->m_items[index];
    // Puts the new slot into a defined state before the assignment works on it.
    RValue_InitUndefined(slot);
    GCRootScope root(array);
    RValue_Assign(slot, item);
}

// A null array inside the value is caught by RefDynamicArray_Push.
void ArrayPushValue(RValue* arrayValue, const RValue* item) {
    if (arrayValue == nullptr || item == nullptr || RValue_Kind(arrayValue) != KIND_ARRAY) return;
    RefDynamicArray_Push(arrayValue->arr, item);
}
