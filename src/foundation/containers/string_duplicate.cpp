/*
 * Measures a text and copies it, terminator included, into one memory-manager block; a failed
 * allocation comes back as null.
 */
#include "foundation/containers/string_duplicate.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"

char* String_Duplicate(const char* text) {
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}
