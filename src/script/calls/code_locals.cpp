#include "script/calls/code_locals.h"

#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

CodeLocalsRecord* g_records = nullptr;
int32_t g_recordCount = 0;

void FreeRecord(CodeLocalsRecord& record) {
    for (int32_t i = 0; i < record.localCount; ++i) MemoryManager_Free(record.localNames[i]);
    MemoryManager_Free(record.localNames);
    MemoryManager_Free(record.name);
}

bool Damaged(uint32_t entry, const char* what) {
    Game_ReportLoadError("Error on load\nDamaged game package: the code-locals table of the FUNC chunk ends inside "
                         "%s of code entry %u\n",
                         what, entry);
    return false;
}

bool ReadRecords(const uint8_t* block, uint32_t length) {
    uint32_t entries = Package_ReadU32(block);
    // Every record needs at least its 8 bytes of counts, so the count is bounded by the block.
    if (entries > (length - 4) / 8) return Damaged(entries, "the count");
    g_records = static_cast<CodeLocalsRecord*>(MEMORY_ALLOC_ZERO(sizeof(CodeLocalsRecord) * (entries > 0 ? entries : 1)));
    uint64_t at = 4;
    for (uint32_t e = 0; e < entries; ++e) {
        if (length - at < 8) return Damaged(e, "the counts");
        uint32_t locals = Package_ReadU32(block + at);
        const char* name;
        if (!Package_CheckText(Package_ReadU32(block + at + 4), "a code entry's name in FUNC", &name)) return false;
        at += 8;
        if (locals > (length - at) / 8) return Damaged(e, "the local names");
        CodeLocalsRecord& record = g_records[g_recordCount++];
        record.name = String_Duplicate(name);
        record.localNames = static_cast<char**>(MEMORY_ALLOC_ZERO(sizeof(char*) * (locals > 0 ? locals : 1)));
        for (uint32_t i = 0; i < locals; ++i, at += 8) {
            const char* local;
            if (!Package_CheckText(Package_ReadU32(block + at + 4), "a local variable's name in FUNC", &local)) {
                return false;
            }
            record.localNames[i] = String_Duplicate(local);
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
        if (g_records[i].name != nullptr && std::strcmp(g_records[i].name, codeName) == 0) return &g_records[i];
    }
    return nullptr;
}

void CodeLocals_Free() {
    for (int32_t i = 0; i < g_recordCount; ++i) FreeRecord(g_records[i]);
    MemoryManager_Free(g_records);
    g_records = nullptr;
    g_recordCount = 0;
}
