#pragma once

// A copy of a NUL-terminated text in a block of the memory manager, owned by the caller (free it
// with MemoryManager_Free). A null text stays null.
char* String_Duplicate(const char* text);
