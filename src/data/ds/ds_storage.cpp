/*
 * Manages the raw value arrays behind the structures, keeping reference ownership exact while
 * slots are added, copied, released or moved.
 */
#include "data/ds/ds_storage.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"

bool DsValues_Resize(RValue** items, int32_t oldCapacity, int32_t newCapacity) {
    if (newCapacity <= 0) {
        MemoryManager_Free(*items);
        *items = nullptr;
        return true;
    }
    auto* grown = static_cast<RValue*>(MEMORY_REALLOC(*items, static_cast<size_t>(newCapacity) * sizeof(RValue)));
    // `*items` still points at the old block here, so the caller keeps its array.
    if (grown == nullptr) return false;
    for (int32_t i = oldCapacity < 0 ? 0 : oldCapacity; i < newCapacity; ++i) DsValue_InitZero(&grown[i]);
    *items = grown;
    return true;
}

bool DsValues_CopyBlock(const RValue* source, int32_t count, RValue** copy) {
    *copy = nullptr;
    if (!DsValues_Resize(copy, 0, count)) return false;
    // The new slots already hold the number 0, giving each assignment a valid old value to
    // replace.
    for (int32_t i = 0; i < count; ++i) RValue_Assign(&(*copy)[i], &source[i]);
    return true;
}

void DsValues_Release(RValue* items, int32_t count) {
    for (int32_t i = 0; i < count; ++i) RValue_SetUndefined(&items[i]);
}

void DsValue_MoveOut(RValue* destination, RValue* slot) {
    // Without this test, a self-move would release the value before copying it.
    if (destination == slot) return;
    RValue_SetUndefined(destination);
    std::memcpy(destination, slot, sizeof(RValue));
    RValue_InitUndefined(slot);
}
