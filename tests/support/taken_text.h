#pragma once

#include <string>

#include "foundation/memory/memory_manager.h"

// Takes a text the engine handed to its caller (a memory-manager block) and frees it; a null
// text reads as "<null>" so that a test can tell it from an empty one.
inline std::string TakeText(char* text) {
    std::string result = text != nullptr ? text : "<null>";
    MemoryManager_Free(text);
    return result;
}
