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

// The number after a marker's name, read as strtol reads it (white space, a sign, digits; the
// largest magnitude when it overflows), without the C library: line lookups also run inside a
// crash handler.
int64_t MarkerNumber(const char* at) {
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const int digit = *at - '0';
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// One start of a line: the code-point index of the newline before it, its number and the file
// the newest "#line" marker named (not ended by a zero byte; null before any marker).
struct LineStartSeen {
    int32_t position;
    int32_t line;
    const char* fileName;
    size_t fileNameLength;
};

// Walks the text's line starts in order, the first line's included; answers the text's length in
// code points, where the table's closing entry stands. A "#line NAME N" marker right after a
// newline makes the current line N - 1 and the file NAME.
template <class Visit>
int32_t WalkLineStarts(const char* source, Visit visit) {
    visit(LineStartSeen{0, 1, nullptr, 0});
    int32_t line = 1;
    const char* file = nullptr;
    size_t fileLength = 0;
    int32_t index = 0;
    for (const char* cursor = source; *cursor != '\0'; ++index) {
        if (Utf8_GetChar(&cursor) != '\n') continue;
        if (*cursor != '\0' && std::strncmp(cursor + 1, "#line ", 6) == 0) {
            file = cursor + 7;
            const char* end = file;
            while (*end != '\0' && !IsWhite(*end)) ++end;
            fileLength = static_cast<size_t>(end - file);
            line = static_cast<int32_t>(MarkerNumber(end)) - 1;
        }
        visit(LineStartSeen{index, line + 1, file, fileLength});
        ++line;
    }
    return index;
}

LineTable* BuildTable(const char* source) {
    int32_t newlines = 0;
    for (const char* cursor = source; *cursor != '\0';)
        if (Utf8_GetChar(&cursor) == '\n') ++newlines;
    auto* table = new LineTable;
    table->starts = static_cast<LineStart*>(MEMORY_ALLOC_ZERO(sizeof(LineStart) * static_cast<size_t>(newlines + 2)));
    int32_t count = 0;
    const int32_t end = WalkLineStarts(source, [&](const LineStartSeen& seen) {
        char* named = nullptr;
        if (seen.fileName != nullptr) {
            named = static_cast<char*>(MEMORY_ALLOC(seen.fileNameLength + 1));
            std::memcpy(named, seen.fileName, seen.fileNameLength);
            named[seen.fileNameLength] = '\0';
        }
        table->starts[count++] = {seen.position, seen.line, named};
    });
    // The closing entry bounds the text: its line is that of the last start.
    table->starts[count] = {end, table->starts[count - 1].line, nullptr};
    ++count;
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

int32_t DebugInfo_GetLineInPlace(const DebugInfoEntry* entry, const char* source) {
    if (entry == nullptr || source == nullptr) return -1;
    const int32_t position = entry->sourcePosition;
    // The same answer as the table's search: the line of the last start before the position.
    int32_t line = 0;
    bool first = true;
    const int32_t end = WalkLineStarts(source, [&](const LineStartSeen& seen) {
        if (first || seen.position < position) line = seen.line;
        first = false;
    });
    if (position < 0 || position > end) return -1;
    return line;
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
