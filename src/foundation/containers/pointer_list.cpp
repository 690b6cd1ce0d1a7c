/*
 * Keeps an array of pointers free of duplicates by a linear search before each append.
 */
#include "foundation/containers/pointer_list.h"

#include "foundation/memory/memory_manager.h"

int32_t PointerList_AddUnique(PointerList* list, void* pointer) {
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity == 0 ? 1 : list->capacity * 2;
        auto* grown = static_cast<void**>(MEMORY_REALLOC(list->elements, static_cast<size_t>(capacity) * sizeof(void*)));
        // A full list that cannot grow answers -1 even for a pointer it already holds, its fields
        // unchanged.
        if (grown == nullptr) return -1;
        list->elements = grown;
        list->capacity = capacity;
    }
    for (int32_t i = 0; i < list->count; ++i)
        if (list->elements[i] == pointer) return i;
    list->elements[list->count] = pointer;
    return list->count++;
}

void PointerList_Free(PointerList* list) {
    MemoryManager_Free(list->elements);
    list->elements = nullptr;
    // With capacity 0 the next add starts again from one slot.
    list->capacity = 0;
    list->count = 0;
}
