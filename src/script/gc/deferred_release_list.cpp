/*
 * Gathers the releases that freeing an object leaves behind and carries them out later in a fixed
 * order. The add functions append to growing arrays, or link a member slot into a chain. Releasing
 * walks the values backwards, returns their slots to the pool as one chain, and reports when none
 * is left; only then may the arrays and blocks go. Nothing here locks, so callers must not use one
 * list from two threads at once.
 */
#include "script/gc/deferred_release_list.h"

#include <utility>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/value_slot_pool.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

void DeferredRelease_AddValue(DeferredReleaseList* list, RValue* value, bool memberSlot) {
    // Both arrays share one capacity, so each grows from a copy of it and the field changes only
    // once both have room.
    int32_t capacity = list->capacity;
    if (!GC_GrowDoubling(&list->values, &capacity, list->count)) return;
    int32_t flagsCapacity = list->capacity;
    if (!GC_GrowDoubling(&list->returnFlags, &flagsCapacity, list->count)) return;
    list->capacity = capacity;
    list->values[list->count] = value;
    list->returnFlags[list->count] = memberSlot ? 1 : 0;
    ++list->count;
}

void DeferredRelease_AddSlot(DeferredReleaseList* list, RValue* slot) {
    // The link overwrites the start of the slot, so whatever value it held must have been released
    // or read before this.
    RValueSlot_Next(slot) = list->slotHead;
    list->slotHead = slot;
    if (list->slotTail == nullptr) list->slotTail = slot;
    ++list->slotCount;
}

void DeferredRelease_AddArray(DeferredReleaseList* list, RefDynamicArrayOfRValue* array) {
    if (!GC_GrowDoubling(&list->arrays, &list->arrayCapacity, list->arrayCount)) return;
    list->arrays[list->arrayCount++] = array;
}

void DeferredRelease_AddBlock(DeferredReleaseList* list, void* block) {
    if (!GC_GrowDoubling(&list->blocks, &list->blockCapacity, list->blockCount)) return;
    list->blocks[list->blockCount++] = block;
}

void DeferredRelease_Process(DeferredReleaseList* list) { DeferredRelease_ProcessSome(list, INT32_MAX); }

bool DeferredRelease_ReleaseValues(DeferredReleaseList* list, int32_t limit) {
    // With 10 values and a limit of 4, stop is 6: entries 9 to 6 are released and 0 to 5 wait,
    // needing no shifting.
    int32_t stop = limit < list->count ? list->count - limit : 0;
    for (int32_t i = list->count - 1; i >= stop; --i) {
        RValue* value = list->values[i];
        switch (RValue_Kind(value)) {
        case KIND_ARRAY:
            if (value->arr != nullptr) RefDynamicArray_DropRef(value->arr);
            break;
        case KIND_STRING:
            if (value->str != nullptr) RefString_Release(value->str);
            break;
        default:
            ErrorConsole->Output("Invalid rval found in decref list\n");
            break;
        }
        // The reference is gone, so the slot must not keep the old pointer; this also has to come
        // before the slot is linked into the chain below.
        RValue_InitUnset(value);
        if (list->returnFlags[i] == 1) DeferredRelease_AddSlot(list, value);
    }
    list->count = stop;
    // The chain also holds slots added directly through DeferredRelease_AddSlot, not just those of
    // the values released above.
    RValueSlot_Pool()->ReleaseChain(list->slotHead, list->slotTail, list->slotCount);
    list->slotHead = nullptr;
    list->slotTail = nullptr;
    list->slotCount = 0;
    return stop == 0;
}

void DeferredRelease_DeleteArrays(DeferredReleaseList* list) {
    for (int32_t i = list->arrayCount - 1; i >= 0; --i) {
        if (list->arrays[i] == nullptr) {
            ErrorConsole->Output("NULL array found in free list\n");
            continue;
        }
        delete list->arrays[i];
    }
    for (int32_t i = 0; i < list->blockCount; ++i) MemoryManager_Free(list->blocks[i]);
    // Only the counts go back to zero; the pointer storage stays for the next batch.
    list->arrayCount = 0;
    list->blockCount = 0;
}

void DeferredRelease_MoveArrays(DeferredReleaseList* from, DeferredReleaseList* to) {
    // Into an empty list the blocks of pointers change places: copying a hundred thousand
    // pointers into room touched for the first time took milliseconds.
    if (to->arrayCount == 0 && to->blockCount == 0) {
        // Each capacity travels with its storage, and the source is left with the target's empty
        // storage to fill again.
        std::swap(from->arrays, to->arrays);
        std::swap(from->arrayCapacity, to->arrayCapacity);
        std::swap(from->arrayCount, to->arrayCount);
        std::swap(from->blocks, to->blocks);
        std::swap(from->blockCapacity, to->blockCapacity);
        std::swap(from->blockCount, to->blockCount);
        return;
    }
    for (int32_t i = 0; i < from->arrayCount; ++i) DeferredRelease_AddArray(to, from->arrays[i]);
    for (int32_t i = 0; i < from->blockCount; ++i) DeferredRelease_AddBlock(to, from->blocks[i]);
    from->arrayCount = 0;
    from->blockCount = 0;
}

bool DeferredRelease_ProcessSome(DeferredReleaseList* list, int32_t limit) {
    if (!DeferredRelease_ReleaseValues(list, limit)) return false;
    DeferredRelease_DeleteArrays(list);
    return true;
}

void DeferredRelease_Free(DeferredReleaseList* list) {
    // This must come first, as the storage freed below holds the only record of what is still to
    // be released.
    DeferredRelease_Process(list);
    MemoryManager_Free(list->values);
    MemoryManager_Free(list->returnFlags);
    MemoryManager_Free(list->arrays);
    MemoryManager_Free(list->blocks);
    *list = DeferredReleaseList{};
}
