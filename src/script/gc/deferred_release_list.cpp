#include "script/gc/deferred_release_list.h"

#include "foundation/memory_manager.h"
#include "script/gc/value_slot_pool.h"

namespace {

template <typename T>
bool GrowDoubling(T** items, int32_t* capacity, int32_t count) {
    if (count < *capacity) return true;
    int32_t grown = *capacity == 0 ? 1 : *capacity * 2;
    auto* block = static_cast<T*>(MEMORY_REALLOC(*items, static_cast<size_t>(grown) * sizeof(T)));
    if (block == nullptr) return false;
    *items = block;
    *capacity = grown;
    return true;
}

} // namespace

void DeferredRelease_AddValue(DeferredReleaseList* list, RValue* value, bool memberSlot) {
    int32_t capacity = list->capacity;
    if (!GrowDoubling(&list->values, &capacity, list->count)) return;
    int32_t flagsCapacity = list->capacity;
    if (!GrowDoubling(&list->returnFlags, &flagsCapacity, list->count)) return;
    list->capacity = capacity;
    list->values[list->count] = value;
    list->returnFlags[list->count] = memberSlot ? 1 : 0;
    ++list->count;
}

void DeferredRelease_AddSlot(DeferredReleaseList* list, RValue* slot) {
    RValueSlot_Next(slot) = list->slotHead;
    list->slotHead = slot;
    if (list->slotTail == nullptr) list->slotTail = slot;
    ++list->slotCount;
}

void DeferredRelease_AddArray(DeferredReleaseList* list, RefDynamicArrayOfRValue* array) {
    if (!GrowDoubling(&list->arrays, &list->arrayCapacity, list->arrayCount)) return;
    list->arrays[list->arrayCount++] = array;
}
