#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/gc/object_container.h"

// The slot arrays of the sequence, instance and curve tables: an object's index is its slot, free
// slots are null and reused lowest-first, the array doubles (from 1) when every slot is taken, and
// a listed object is a root of the collector.

// Stores the object in the first free slot, makes it a root and answers the slot; -1 when no slot
// is free, which a right count rules out.
template <typename T>
int32_t SlotTable_Place(std::vector<T*>* slots, int32_t* count, T* object) {
    if (*count == static_cast<int32_t>(slots->size())) slots->resize(slots->empty() ? 1 : slots->size() * 2, nullptr);
    auto free = std::find(slots->begin(), slots->end(), nullptr);
    if (free == slots->end()) return -1;
    *free = object;
    ++*count;
    GC_AddGlobalRoot(object);
    return static_cast<int32_t>(free - slots->begin());
}

// A new object in the first free slot, its id set to the slot; null only when no slot is free.
template <typename T>
T* SlotTable_Create(std::vector<T*>* slots, int32_t* count) {
    auto* object = new T();
    object->m_id = SlotTable_Place(slots, count, object);
    if (object->m_id >= 0) return object;
    // Unreachable while the count is right: the new object goes as it came.
    delete object;
    return nullptr;
}

// Empties the object's slot, when one holds it, and hands it to the collector; true when it did.
template <typename T>
bool SlotTable_Unlist(std::vector<T*>* slots, int32_t* count, T* object) {
    auto slot = std::find(slots->begin(), slots->end(), object);
    if (object == nullptr || slot == slots->end()) return false;
    *slot = nullptr;
    --*count;
    GC_RemoveGlobalRoot(object);
    return true;
}

// Null below 0, at or above the capacity, or for a free slot.
template <typename T>
T* SlotTable_Get(const std::vector<T*>& slots, int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(slots.size()) ? slots[static_cast<size_t>(index)] : nullptr;
}

// The lowest slot whose object's name equals the text byte for byte; -1 when none.
template <typename T>
int32_t SlotTable_FindName(const std::vector<T*>& slots, const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != nullptr && slots[i]->m_name && std::strcmp(slots[i]->m_name->c_str(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Every object handed to the collector; the array freed.
template <typename T>
void SlotTable_Clear(std::vector<T*>* slots, int32_t* count) {
    for (T* object : *slots)
        if (object != nullptr) GC_RemoveGlobalRoot(object);
    slots->clear();
    slots->shrink_to_fit();
    *count = 0;
}
