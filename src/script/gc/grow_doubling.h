#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/memory_manager.h"

// The collector's growable lists double their memory-manager block when an append finds them
// full, starting from `first` entries. False, with the list unchanged, when the manager could not
// provide the block. The room gained is not cleared: every list is written by appends only, so
// its memory is first touched entry by entry rather than all at once inside one step.
template <typename T>
bool GC_GrowDoubling(T** items, int32_t* capacity, int32_t count, int32_t first = 1) {
    if (count < *capacity) return true;
    int32_t grown = *capacity == 0 ? first : *capacity * 2;
    auto* block = static_cast<T*>(MEMORY_RESIZE(*items, static_cast<size_t>(grown) * sizeof(T)));
    if (block == nullptr) return false;
    *items = block;
    *capacity = grown;
    return true;
}
