#include "script/debug/debug_info.h"

#include <cstdlib>
#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/utf8.h"
#include "script/vm/vm_buffer.h"

namespace {

struct LineStart {
    int32_t position; // code point index of the newline that ends the previous line (0 for line 1)
    int32_t line;
    char* fileName;
};

struct LineTable {
    LineStart* starts;
    int32_t count;
};

struct AddressTraits {
    static uint32_t Hash(const char* key) { return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> 8) + 1); }
    static bool Equals(const char* a, const char* b) { return a == b; }
};

void FreeTable(const char**, LineTable** table) {
    for (int32_t i = 0; i < (*table)->count; ++i) MemoryManager_Free((*table)->starts[i].fileName);
    MemoryManager_Free((*table)->starts);
    delete *table;
}

using LineTableMap = CProbeHashMap<const char*, LineTable*, AddressTraits>;
LineTableMap* g_tables = nullptr;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A "#line NAME N" marker at `at`: the current line becomes N - 1 and the file NAME.
void ReadMarker(const char* at, int32_t* line, char** fileName) {
    if (std::strncmp(at, "#line ", 6) != 0) return;
    const char* name = at + 6;
    const char* end = name;
    while (*end != '\0' && !IsWhite(*end)) ++end;
    const size_t length = static_cast<size_t>(end - name);
    *fileName = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(*fileName, name, length);
    (*fileName)[length] = '\0';
    *line = static_cast<int32_t>(std::strtol(end, nullptr, 10)) - 1;
}

LineTable* BuildTable(const char* source) {
    int32_t newlines = 0;
    for (const char* cursor = source; *cursor != '\0';)
        if (Utf8_GetChar(&cursor) == '\n') ++newlines;
    auto* table = new LineTable;
    table->starts = static_cast<LineStart*>(MEMORY_ALLOC_ZERO(sizeof(LineStart) * static_cast<size_t>(newlines + 2)));
    table->starts[0] = {0, 1, nullptr};
    int32_t count = 1;
    int32_t line = 1;
    char* file = nullptr; // the newest marker's name; each entry that carries it owns a copy
    int32_t index = 0;
    for (const char* cursor = source; *cursor != '\0'; ++index) {
        if (Utf8_GetChar(&cursor) != '\n') continue;
        if (*cursor != '\0') {
            char* named = nullptr;
            ReadMarker(cursor + 1, &line, &named);
            if (named != nullptr) {
                MemoryManager_Free(file);
                file = named;
            }
        }
        table->starts[count++] = {index, line + 1, file != nullptr ? String_Duplicate(file) : nullptr};
        ++line;
    }
    MemoryManager_Free(file);
    table->starts[count++] = {index, line, nullptr};
    table->count = count;
    return table;
}

const LineTable* TableOf(const char* source) {
    if (g_tables == nullptr) g_tables = new LineTableMap(128, FreeTable);
    if (LineTable** found = g_tables->FindValue(source)) return *found;
    LineTable* table = BuildTable(source);
    g_tables->Insert(source, table);
    return table;
}

} // namespace

const DebugInfoEntry* DebugInfo_FindEntry(const VMBuffer* debugInfo, int32_t codeOffset) {
    if (debugInfo == nullptr || debugInfo->m_data == nullptr) return nullptr;
    const auto* entries = reinterpret_cast<const DebugInfoEntry*>(debugInfo->m_data);
    const int32_t count = debugInfo->m_size / static_cast<int32_t>(sizeof(DebugInfoEntry));
    const DebugInfoEntry* found = nullptr;
    for (int32_t i = 0; i < count && entries[i].codeOffset <= codeOffset; ++i) found = &entries[i];
    return found;
}

int32_t DebugInfo_GetLine(const DebugInfoEntry* entry, const char* source, char** fileName) {
    if (entry == nullptr || source == nullptr) return -1;
    const LineTable* table = TableOf(source);
    const int32_t position = entry->sourcePosition;
    // A newline belongs to the line it ends: the line of a position is that of the last start
    // before it (line 1 up to and including the first newline); the final entry bounds the text.
    const int32_t last = table->count - 1;
    if (position < 0 || position > table->starts[last].position) return -1;
    int32_t low = 0;
    int32_t high = last - 1;
    while (low < high) {
        const int32_t middle = (low + high + 1) / 2;
        if (table->starts[middle].position < position) low = middle;
        else high = middle - 1;
    }
    const LineStart& start = table->starts[low];
    if (fileName != nullptr && start.fileName != nullptr) *fileName = String_Duplicate(start.fileName);
    return start.line;
}

const char* DebugInfo_GetLineText(const DebugInfoEntry* entry, const char* source) {
    static char line[256];
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    const int32_t total = Utf8_Length(source);
    int32_t walk = entry->sourcePosition;
    if (walk > total) walk = total - 1;
    if (walk < 0) walk = 0;
    const char* cursor = source;
    const char* lineStart = source;
    for (int32_t i = 0; i < walk && *cursor != '\0'; ++i)
        if (Utf8_GetChar(&cursor) == '\n') lineStart = cursor;
    const char* end = lineStart;
    while (*end != '\0' && *end != '\n') {
        const char* next = end;
        Utf8_GetChar(&next);
        if (next - lineStart > 255) break;
        end = next;
    }
    const size_t length = static_cast<size_t>(end - lineStart);
    std::memcpy(line, lineStart, length);
    line[length] = '\0';
    return line;
}

void DebugInfo_ForgetLineTables() {
    delete g_tables;
    g_tables = nullptr;
}
