/*
 * Parses the block of local names into two heap arrays: the records, and one flat array of name
 * pointers that the records point into. A load first drops the old table, and a failed load drops
 * the partly built one, so the lookups that follow find either a complete table or an empty one.
 * The two arrays belong together and are freed together.
 */
#include "script/calls/code_locals.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

CodeLocalsRecord* g_records = nullptr;
int32_t g_recordCount = 0;
// Every record's local names, one after another (each record's `localNames` points into it).
const char** g_names = nullptr;

bool Damaged(uint32_t entry, const char* what) {
    Game_ReportLoadError("Error on load\nDamaged game package: the code-locals table of the FUNC chunk ends inside "
                         "%s of code entry %u\n",
                         what, entry);
    return false;
}

bool ReadRecords(const uint8_t* block, uint32_t length) {
    // The caller has made sure of these 4 bytes, so `length - 4` below cannot wrap. A length of 20
    // allows at most (20 - 4) / 8 = 2 entries.
    uint32_t entries = Package_ReadU32(block);
    // Every record needs at least its 8 bytes of counts, so the count is bounded by the block.
    if (entries > (length - 4) / 8) return Damaged(entries, "the count");
    g_records = static_cast<CodeLocalsRecord*>(MEMORY_ALLOC_ZERO(sizeof(CodeLocalsRecord) * (entries > 0 ? entries : 1)));
    // (Each local's name takes 8 bytes of the block past the count: room for as many as it can hold.)
    g_names = static_cast<const char**>(MEMORY_ALLOC(sizeof(const char*) * ((length - 4) / 8 + 1)));
    // The array is never grown while reading: moving it would leave the `localNames` of earlier
    // records dangling.
    const char** names = g_names;
    // Each advance is checked against the bytes left, so `at` never passes `length` and `length -
    // at` cannot wrap.
    uint64_t at = 4;
    for (uint32_t e = 0; e < entries; ++e) {
        if (length - at < 8) return Damaged(e, "the counts");
        uint32_t locals = Package_ReadU32(block + at);
        const char* name;
        if (!Package_CheckText(Package_ReadU32(block + at + 4), "a code entry's name in FUNC", &name)) return false;
        at += 8;
        // Dividing the bytes left avoids multiplying an unchecked count, which could overflow.
        // With 20 bytes left, 2 pairs pass and 3 fail.
        if (locals > (length - at) / 8) return Damaged(e, "the local names");
        // The record counts before its names are read; if one of them is bad, CodeLocals_Load
        // frees the whole table.
        CodeLocalsRecord& record = g_records[g_recordCount++];
        record.name = name;
        record.localNames = locals > 0 ? names : nullptr;
        for (uint32_t i = 0; i < locals; ++i, at += 8) {
            const char* local;
            if (!Package_CheckText(Package_ReadU32(block + at + 4), "a local variable's name in FUNC", &local)) {
                return false;
            }
            *names++ = local;
            record.localCount = static_cast<int32_t>(i + 1);
        }
    }
    return true;
}

} // namespace

bool CodeLocals_Load(const uint8_t* block, uint32_t length) {
    CodeLocals_Free();
    if (length == 0) return true;
    if (length < 4) return Damaged(0, "the count");
    if (ReadRecords(block, length)) return true;
    CodeLocals_Free();
    return false;
}

int32_t CodeLocals_Count() { return g_recordCount; }

const CodeLocalsRecord* CodeLocals_Get(int32_t index) {
    return index >= 0 && index < g_recordCount ? &g_records[index] : nullptr;
}

const CodeLocalsRecord* CodeLocals_Find(const char* codeName) {
    if (codeName == nullptr) return nullptr;
    for (int32_t i = 0; i < g_recordCount; ++i) {
        // A record's name may be null, which strcmp cannot take. Among records of the same name
        // the first one wins.
        if (g_records[i].name != nullptr && std::strcmp(g_records[i].name, codeName) == 0) return &g_records[i];
    }
    return nullptr;
}

void CodeLocals_Free() {
    MemoryManager_Free(g_records);
    MemoryManager_Free(static_cast<void*>(g_names));
    g_records = nullptr;
    g_names = nullptr;
    g_recordCount = 0;
}
