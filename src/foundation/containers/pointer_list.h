#pragma once

#include <cstdint>

// A growable list of distinct pointers (the instance code keeps lists of instance pointers in
// it). The element array comes from the memory manager.
struct PointerList {
    void** elements;
    int32_t capacity;
    int32_t count;
};

// The index of the pointer in the list, adding it at the end when it is not there yet. A full
// list doubles its capacity first (0 becomes 1), whether or not the pointer is already in it.
int32_t PointerList_AddUnique(PointerList* list, void* pointer);
// Frees the element array and empties the list.
void PointerList_Free(PointerList* list);
