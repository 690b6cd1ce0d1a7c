/*
 * Frees the slots that the memory manager allocated and nulls every slot.
 */
#include "foundation/arrays.h"

void ArrayMemory_FreeOwned(void** slots, int32_t count) {
    if (slots == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        if (MemoryManager_IsAllocated(slots[i])) MemoryManager_Free(slots[i]);
        slots[i] = nullptr;
    }
}
