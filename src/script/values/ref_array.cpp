#include "script/values/ref_array.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/calls/access_state.h"
#include "script/gc/collector.h"
#include "script/gc/deferred_release_list.h"
#include "script/gc/root_stack.h"


void Array_SetCopyOnWrite(bool on) { g_Access.ArrayCopyOnWrite = on; }

namespace {

int64_t StorageBytes(int32_t capacity) { return static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(RValue)); }

} // namespace

// The record -------------------------------------------------------------------------------------

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue()
    : CVObjectBase(0, KIND_UNSET), m_refCount(1), m_arrayFlags(0), m_items(nullptr), m_owner(0), m_length(0), m_capacity(0) {
    GC_EnterNewObject(this, OBJECT_KIND_ARRAY);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    for (int32_t i = 0; i < m_length; ++i) RValue_SetUndefined(&m_items[i]);
    MemoryManager_Free(m_items);
    GC_CountArrayStorage(-StorageBytes(m_capacity));
    m_items = nullptr;
    m_length = 0;
    m_capacity = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    GC_CountTouchedBytes(static_cast<int64_t>(m_capacity) * static_cast<int64_t>(sizeof(RValue)));
    RefDynamicArray_MarkItems(this, 0);
    return true;
}

// Items stored into the array before the later stretches are reached are seen then; items it
// holds no more were queued by the stores that took them elsewhere (the array is marked already,
// so the write barrier queues what goes into it, and a traced container likewise). The rest of
// the array is queued before the stretch's items: a stack of grey entries (the young one) then
// marks the items first, and a long array never has all its items waiting on it at once.
void RefDynamicArray_MarkItems(RefDynamicArrayOfRValue* array, int32_t from) {
    int32_t end = std::min(array->m_length, from + kArrayMarkStretch);
    if (end < array->m_length) GC_PushMarkContinuation(array, end);
    if (end > from) GC_MarkValues(array->m_items + from, end - from);
}

void RefDynamicArrayOfRValue::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void RefDynamicArrayOfRValue::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    if (list == nullptr) {
        delete this;
        return;
    }
    // (An element that holds no reference is left as it is: the length goes to 0, past which
    // nothing reads, and the storage goes with the array.)
    for (int32_t i = 0; i < m_length; ++i) {
        RValue* const item = &m_items[i];
        if (!RValue_HoldsReference(item->kind)) continue;
        if (DeferredRelease_Needed(item)) {
            DeferredRelease_AddValue(list, item, false);
        } else {
            RValue_SetUndefined(item);
        }
    }
    m_length = 0;
    DeferredRelease_AddArray(list, this);
}

RefDynamicArrayOfRValue* RefDynamicArray_Create() { return new RefDynamicArrayOfRValue(); }

void RefDynamicArray_Release(RefDynamicArrayOfRValue* array) {
    if (--array->m_refCount != 0 || array->m_capacity <= kArrayItemsReleasedAtZero) return;
    // (Only the items that hold something are written: the block goes back as it is.)
    for (int32_t i = 0; i < array->m_length; ++i) {
        RValue* item = &array->m_items[i];
        if (!RValue_HoldsReference(item->kind)) continue;
        if (RValue_Kind(item) == KIND_ARRAY) {
            if (item->arr != nullptr) RefDynamicArray_DropRef(item->arr);
        } else {
            RValue_Free(item);
        }
    }
    MemoryManager_Free(array->m_items);
    GC_CountArrayStorage(-StorageBytes(array->m_capacity));
    array->m_items = nullptr;
    array->m_length = 0;
    array->m_capacity = 0;
}

namespace {

// Moves the storage to room for `capacity` elements (at least the length). The new room is left
// as it comes: what the length takes of it is cleared as it does (RefDynamicArray_Resize), and
// nothing reads past the length.
bool Reallocate(RefDynamicArrayOfRValue* array, int32_t capacity) {
    auto* items = static_cast<RValue*>(MEMORY_RESIZE(array->m_items, static_cast<size_t>(capacity) * sizeof(RValue)));
    if (items == nullptr) return false;
    GC_CountArrayStorage(StorageBytes(capacity) - StorageBytes(array->m_capacity));
    array->m_items = items;
    array->m_capacity = capacity;
    return true;
}

} // namespace

bool RefDynamicArray_AllocateItems(RefDynamicArrayOfRValue* array, int32_t length) {
    array->m_items = length > 0 ? static_cast<RValue*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(length) * sizeof(RValue))) : nullptr;
    if (array->m_items != nullptr) GC_CountArrayStorage(StorageBytes(length));
    if (length > 0 && array->m_items == nullptr) {
        array->m_length = array->m_capacity = 0;
        return false;
    }
    array->m_length = array->m_capacity = length;
    return true;
}

bool RefDynamicArray_Resize(RefDynamicArrayOfRValue* array, int32_t length) {
    if (length < 0) return false;
    if (length == array->m_length) return true;
    if (length < array->m_length) {
        for (int32_t i = length; i < array->m_length; ++i) RValue_SetUndefined(&array->m_items[i]);
        array->m_length = length;
        if (length == 0) {
            MemoryManager_Free(array->m_items);
            GC_CountArrayStorage(-StorageBytes(array->m_capacity));
            array->m_items = nullptr;
            array->m_capacity = 0;
        } else if (length <= array->m_capacity / 4) {
            Reallocate(array, length);
        }
        return true;
    }
    if (length > array->m_capacity) {
        const int64_t geometric = static_cast<int64_t>(array->m_capacity) + array->m_capacity / 2;
        const auto capacity = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>({geometric, length, 4}), INT32_MAX));
        // Where the larger block cannot be had, exactly what is asked for may still be.
        if (!Reallocate(array, capacity) && (capacity == length || !Reallocate(array, length))) return false;
    }
    // The room holds what a shrink left behind, or nothing written yet: cleared here, once.
    std::memset(static_cast<void*>(array->m_items + array->m_length), 0,
                static_cast<size_t>(length - array->m_length) * sizeof(RValue));
    array->m_length = length;
    return true;
}

RefDynamicArrayOfRValue* RefDynamicArray_Clone(RefDynamicArrayOfRValue* array, intptr_t owner) {
    if (array == nullptr) return nullptr;
    RefDynamicArrayOfRValue* clone = RefDynamicArray_Create();
    clone->m_owner = owner;
    if (array->m_length > 0) {
        if (!RefDynamicArray_AllocateItems(clone, array->m_length)) {
            RefDynamicArray_DropRef(array);
            return clone;
        }
        GCRootScope root(clone);
        for (int32_t i = 0; i < array->m_length; ++i) RValue_Assign(&clone->m_items[i], &array->m_items[i]);
    }
    RefDynamicArray_DropRef(array);
    return clone;
}
