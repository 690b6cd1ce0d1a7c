/*
 * Owns code objects through a growable array of pointers, where an entry's position is the index
 * given to the caller. Entries are only appended and all leave together in Code_FreeTable, so an
 * index keeps its meaning until then, even when growth moves the array. The argument-relative flag
 * and the allocation wrappers stand apart from the table.
 */
#include "script/calls/code_table.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/calls/code_entry.h"
#include "script/package/package_data.h"

uint8_t ArgumentRelative = 0;

namespace {

CCode** g_codes = nullptr;
int32_t g_codeCount = 0;
int32_t g_codeCapacity = 0;

} // namespace

int32_t Code_Add(int32_t codeId, uint8_t type) {
    if (g_codeCapacity < g_codeCount + 1) {
        // Grows by half, rounded up: 1 gives 2 and 10 gives 15. The 64-bit type keeps the
        // multiplication from overflowing.
        int64_t capacity = (static_cast<int64_t>(g_codeCapacity) * 3 + 1) / 2;
        if (capacity == 0) capacity = g_Package.codeCount;
        // A package without code still gets its null entries.
        if (capacity < g_codeCount + 1) capacity = g_codeCount + 1;
        auto* grown = static_cast<CCode**>(MEMORY_REALLOC(g_codes, static_cast<size_t>(capacity) * sizeof(CCode*)));
        if (grown == nullptr) return 0;
        // Only the new tail is cleared; the slots before it keep their entries.
        std::memset(grown + g_codeCapacity, 0, static_cast<size_t>(capacity - g_codeCapacity) * sizeof(CCode*));
        g_codes = grown;
        g_codeCapacity = static_cast<int32_t>(capacity);
    }
    // A null entry still takes up a position, so an id of -1 also gets an index of its own.
    g_codes[g_codeCount] = g_Package.codePresent && codeId != -1 ? new CCode(codeId, type) : nullptr;
    return g_codeCount++;
}

CCode* Code_GetByIndex(int32_t index) { return index >= 0 && index < g_codeCount ? g_codes[index] : nullptr; }

int32_t Code_Count() { return g_codeCount; }
int32_t Code_Capacity() { return g_codeCapacity; }

void Code_FreeTable() {
    // Deleting an entry also takes it off the global CCode list; deleting a null one does nothing.
    for (int32_t i = 0; i < g_codeCount; ++i) delete g_codes[i];
    MemoryManager_Free(g_codes);
    g_codes = nullptr;
    g_codeCount = 0;
    g_codeCapacity = 0;
}

const char* CCode_GetSourceText(const CCode* code) { return code != nullptr ? code->m_sourceText : nullptr; }

bool ArgumentRelative_Get() { return ArgumentRelative != 0; }
void ArgumentRelative_Set(int32_t value) { ArgumentRelative = value == 1 ? 1 : 0; }

void* Code_Alloc(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
void* Code_Realloc(void* block, size_t size) { return MEMORY_REALLOC(block, size); }
void Code_Free(void* block) { MemoryManager_Free(block); }
