/*
 * Keeps one debug-symbol file in memory and answers lookups into it by code index or instance
 * number. Reading frees the previous file, sets the base and size that the bounds checks measure
 * against, then walks the chunks, which leave pointers into the file's own bytes in g_debug.
 * Record and source tables are checked while reading, so their lookups follow offsets directly;
 * instance names are checked at each lookup instead. A refusal drops the whole file, after which
 * the lookups return null.
 */
#include "script/package/debug_symbols.h"

#include "script/debug/debug_info.h"

#include <cstring>

#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/debug/debug_info.h"
#include "script/package/chunk_tag.h"
#include "script/package/chunk_walk.h"
#include "script/package/package_bytes.h"

namespace {

// The table pointers below point into the block at `base` and are not copies, so they are valid
// just as long as that block and are reset together with it.
struct DebugSymbolFile {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    bool owned = false;
    // DBGI
    const uint8_t* recordMap = nullptr; // n i32
    uint32_t recordMapCount = 0;
    const uint8_t* recordOffsets = nullptr; // m u32
    uint32_t recordCount = 0;
    // SCPT: the offsets by code index
    const uint8_t* sources = nullptr;
    uint32_t sourceCount = 0;
    // Separate from sourceCount, since an SCPT table whose count is 0 still sets it.
    bool hasSources = false;
    // INST
    const uint8_t* instances = nullptr;
    // The count as stored, not compared with the chunk's length; DebugSymbols_InstanceName checks
    // the entry it reads.
    uint32_t instanceCount = 0;
};

DebugSymbolFile g_debug;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Returns false in every case, so a failed check can report and fail in one return statement.
bool Refuse(const char* what, uint32_t value) {
    ErrorConsole->Output("The debug-symbol file is damaged (%s: %u); it is ignored\n", what, value);
    return false;
}

// Subtracts instead of adding, so a huge `bytes` cannot wrap the sum. In a file of 100 bytes,
// offset 96 with 4 bytes passes and with 5 fails.
bool InFile(uint64_t offset, uint64_t bytes) { return offset <= g_debug.size && bytes <= g_debug.size - offset; }

// The offset test must come first: past the end, the length given to memchr would wrap around.
bool HasText(uint32_t offset) {
    return offset < g_debug.size && std::memchr(g_debug.base + offset, 0, g_debug.size - offset) != nullptr;
}

// The second count sits after the map, so its place depends on n: with n = 3 it is at byte 16 and
// the offsets start at byte 20; m = 2 then needs 28 bytes. The products are 64-bit because 4 * n
// can exceed 32 bits.
bool ReadRecords(const uint8_t* body, uint32_t length) {
    if (length < 4) return Refuse("DBGI is too short for its count", length);
    uint32_t n = Package_ReadU32(body);
    uint64_t at = 4 + 4ull * n;
    if (at + 4 > length) return Refuse("DBGI is too short for its record map", n);
    uint32_t m = Package_ReadU32(body + at);
    if (at + 4 + 4ull * m > length) return Refuse("DBGI is too short for its record offsets", m);
    const uint8_t* offsets = body + at + 4;
    for (uint32_t i = 0; i < m; ++i) {
        uint32_t record = Package_ReadU32(offsets + 4 * i);
        if (record == 0) continue;
        // The first test must pass before the second reads the record's word count from the file.
        if (!InFile(record, 4) || !InFile(record + 4ull, 4ull * Package_ReadU32(g_debug.base + record))) {
            return Refuse("a debug record lies outside the file", record);
        }
    }
    // Stored after every record has passed, because DebugInfo_ForCode does not check the offsets
    // again.
    g_debug.recordMap = body + 4;
    g_debug.recordMapCount = n;
    g_debug.recordOffsets = offsets;
    g_debug.recordCount = m;
    return true;
}

// Follows both steps of each entry, table to slot and slot to text, and accepts a 0 at either one.
// DebugSymbols_SourceText relies on this and repeats only the index and zero tests.
bool ReadSources(const uint8_t* body, uint32_t length) {
    if (length < 4) return Refuse("SCPT is too short for its count", length);
    uint32_t count = Package_ReadU32(body);
    if (4 + 4ull * count > length) return Refuse("SCPT is too short for its table", count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = Package_ReadU32(body + 4 + 4 * i);
        if (slot == 0) continue;
        if (!InFile(slot, 4)) return Refuse("a source slot lies outside the file", slot);
        uint32_t text = Package_ReadU32(g_debug.base + slot);
        if (text != 0 && !HasText(text)) return Refuse("a source text does not end inside the file", text);
    }
    g_debug.sources = body + 4;
    g_debug.sourceCount = count;
    g_debug.hasSources = true;
    return true;
}

bool ReadChunks() {
    // The first chunk follows the container's 4-byte tag and 4-byte length.
    uint32_t offset = 8;
    PackageChunk chunk;
    while (Package_NextChunk(g_debug.base, g_debug.size, &offset, &chunk)) {
        DebugConsole->Output("Process Chunk: %s   %d\n", ChunkTag_Text(chunk.tag).text, static_cast<int32_t>(chunk.length));
        // An empty chunk counts as absent: its tables stay null, where the readers would refuse it
        // as too short for a count.
        if (chunk.length == 0) continue;
        switch (chunk.tag) {
        case ChunkTag("DBGI"):
            if (!ReadRecords(chunk.body, chunk.length)) return false;
            break;
        case ChunkTag("SCPT"):
            if (!ReadSources(chunk.body, chunk.length)) return false;
            break;
        case ChunkTag("INST"):
            if (chunk.length < 4) return Refuse("INST is too short for its count", chunk.length);
            g_debug.instanceCount = Package_ReadU32(chunk.body);
            g_debug.instances = chunk.body + 4;
            break;
        default:
            break;
        }
    }
    // Chunks must fill the file exactly, as the package's do.
    if (offset != g_debug.size) return Refuse("a chunk runs past the end of the file", offset);
    return true;
}

} // namespace

// For "games.v2/game.win" the name starts at 9 and the last dot is at 13, so 13 characters are
// kept and the result is "games.v2/game.cvdebug". The extension's sizeof includes its NUL, which
// ends the new text. The caller frees it.
char* DebugSymbols_PathFor(const char* packagePath) {
    if (packagePath == nullptr || packagePath[0] == '\0') return nullptr;
    size_t length = std::strlen(packagePath);
    size_t nameStart = 0;
    for (size_t i = 0; i < length; ++i) {
        if (IsSeparator(packagePath[i])) nameStart = i + 1;
    }
    size_t keep = length;
    for (size_t i = nameStart; i < length; ++i) {
        if (packagePath[i] == '.') keep = i;
    }
    static const char kExtension[] = ".cvdebug";
    auto* path = static_cast<char*>(MEMORY_ALLOC(keep + sizeof(kExtension)));
    std::memcpy(path, packagePath, keep);
    std::memcpy(path + keep, kExtension, sizeof(kExtension));
    return path;
}

bool LoadDebugChunks(const char* packagePath) {
    char* path = DebugSymbols_PathFor(packagePath);
    if (path == nullptr) return false;
    bool kept = false;
    if (BundleFileExists(path)) {
        int32_t size = 0;
        uint8_t* file = LoadBundleFile(path, &size);
        // Ownership passes with the call, so a refused file needs no freeing here.
        if (file != nullptr) kept = DebugSymbols_Read(file, static_cast<uint32_t>(size), true);
    }
    MemoryManager_Free(path);
    return kept;
}

bool DebugSymbols_Read(uint8_t* file, uint32_t size, bool owned) {
    DebugSymbols_Free();
    // Set before the chunks are walked, because InFile and HasText measure against these fields;
    // `owned` also lets the refusal below free the block.
    g_debug.base = file;
    g_debug.size = size;
    g_debug.owned = owned;
    if (file == nullptr || size < 8 || Package_ReadU32(file + 4) != size - 8 || !ReadChunks()) {
        DebugSymbols_Free();
        return false;
    }
    return true;
}

// Goes through two tables: if the map holds 1 for code index 3, the record is the one at
// recordOffsets[1]. The map is signed, so a negative entry means no record.
const uint8_t* DebugInfo_ForCode(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= g_debug.recordMapCount) return nullptr;
    int32_t record = static_cast<int32_t>(Package_ReadU32(g_debug.recordMap + 4 * index));
    if (record < 0 || static_cast<uint32_t>(record) >= g_debug.recordCount) return nullptr;
    uint32_t offset = Package_ReadU32(g_debug.recordOffsets + 4 * record);
    return offset != 0 ? g_debug.base + offset : nullptr;
}

bool DebugSymbols_HasSources() { return g_debug.hasSources; }

const char* DebugSymbols_SourceText(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= g_debug.sourceCount) return nullptr;
    uint32_t slot = Package_ReadU32(g_debug.sources + 4 * index);
    if (slot == 0) return nullptr;
    uint32_t text = Package_ReadU32(g_debug.base + slot);
    return text != 0 ? reinterpret_cast<const char*>(g_debug.base + text) : nullptr;
}

const uint8_t* DebugSymbols_Instances(uint32_t* count) {
    *count = g_debug.instances != nullptr ? g_debug.instanceCount : 0;
    return g_debug.instances;
}

// Works with the entry's offset from the file's start in 64 bits, so that even a large n from an
// oversized count can be tested by InFile before the entry is read.
const char* DebugSymbols_InstanceName(uint32_t n) {
    if (g_debug.instances == nullptr || n >= g_debug.instanceCount) return nullptr;
    const uint64_t entry = static_cast<uint64_t>(g_debug.instances - g_debug.base) + 4ull * n;
    if (!InFile(entry, 4)) return nullptr;
    const uint32_t offset = Package_ReadU32(g_debug.base + entry);
    if (offset == 0 || !HasText(offset)) return nullptr;
    return reinterpret_cast<const char*>(g_debug.base + offset);
}

const uint8_t* DebugSymbols_File(uint32_t* size) {
    *size = g_debug.base != nullptr ? g_debug.size : 0;
    return g_debug.base;
}

// The end is exclusive: a pointer just past the last byte is outside.
bool DebugSymbols_Contains(const void* pointer) {
    auto* p = static_cast<const uint8_t*>(pointer);
    return g_debug.base != nullptr && p >= g_debug.base && p < g_debug.base + g_debug.size;
}

// Line tables go first, while the texts whose addresses are their keys still exist. The final
// assignment clears `owned` and every table, so a second call frees nothing.
void DebugSymbols_Free() {
    // Line tables are keyed by the addresses of the file's texts.
    DebugInfo_ForgetLineTables();
    if (g_debug.owned) MemoryManager_Free(g_debug.base);
    g_debug = DebugSymbolFile{};
}
