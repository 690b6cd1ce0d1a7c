#pragma once

#include <cstdint>

// Between the memory manager and its pools only.

// Enters a size-class page in the manager's page table (the caller holds the manager's lock).
void MemoryManager_RegisterPage(uintptr_t first, uintptr_t last, uint32_t elementBytes);
// Stops the program on a corrupt free list; nothing is repaired.
[[noreturn]] void MemoryManager_FatalCorruption(const void* entry, uint32_t elementBytes);
