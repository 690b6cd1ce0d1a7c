/*
 * Resizing and freeing shared by the array templates, which pass their slots as untyped blocks.
 */
#include "foundation/containers/arrays.h"

bool Array_Resize(void** block, int64_t count, size_t elementBytes) {
    if (count <= 0) {
        MemoryManager_Free(*block);
        *block = nullptr;
        return true;
    }
    void* resized = MEMORY_REALLOC(*block, static_cast<size_t>(count) * elementBytes);
    // The caller's pointer is replaced only after success, so a failed resize loses no elements.
    if (resized == nullptr) return false;
    *block = resized;
    return true;
}

void ArrayMemory_FreeOwned(void** slots, int32_t count) {
    if (slots == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        if (MemoryManager_IsAllocated(slots[i])) MemoryManager_Free(slots[i]);
        slots[i] = nullptr;
    }
}
