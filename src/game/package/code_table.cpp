/*
 * Checks the package's code table and prepares the bytecode it points at. CODE_Scan records where
 * the table lies, CODE_CheckEntries validates the non-empty entries and then sets codeChecked, and
 * CODE_Load goes through each distinct bytecode, rewriting old instructions in place and checking
 * the result. They must run in that order, because CODE_EntryBytecode refuses to answer until
 * codeChecked is set and then follows the offsets without checking them again. The state they
 * share lives in g_Package, whose table pointer leads into the package image.
 */
#include "game/package/code_table.h"

#include <algorithm>
#include <vector>

#include "game/load_error.h"
#include "game/package/gen8_header.h"
#include "game/package/package_bounds.h"
#include "game/package/package_bytes.h"
#include "game/package/package_data.h"
#include "game/package/package_image.h"
#include "script/vm/bytecode_check.h"
#include "script/vm/old_numbering.h"

namespace {

constexpr uint32_t kEntryBytes = 20;
constexpr uint32_t kOldEntryBytes = 8;
constexpr uint32_t kBytecodeField = 12; // the newer entry's bytecode offset counts from this field

bool CheckTable(uint32_t length, uint32_t count) {
    // The 64-bit product keeps a huge count from wrapping: 0x40000000 entries times 4 would be 0
    // in 32 bits and pass.
    return Chunk_CheckSize("CODE", length, 4 + 4ull * count, "its table of code entries");
}

// Gives an offset from the image base, where 0 marks an empty entry. The index must be below
// codeCount, as it is not checked here.
uint32_t EntryOffset(uint32_t index) { return Package_ReadU32(g_Package.codeOffsets + 4 * index); }

bool EntryFault(uint32_t index, const char* what, uint64_t value) {
    Game_ReportLoadError("Error on load\nDamaged game package: code entry %u has %s (%llu)\n", index, what,
                         static_cast<unsigned long long>(value));
    return false;
}

bool CheckEntry(uint32_t index, uint32_t entry, bool newLayout) {
    if (!Package_CheckRange(entry, newLayout ? kEntryBytes : kOldEntryBytes, "a code entry")) return false;
    const uint8_t* e = g_PackageImage.base + entry;
    const char* name;
    if (!Package_CheckText(Package_ReadU32(e), "a code entry's name", &name)) return false;
    uint32_t length = Package_ReadU32(e + 4);
    if (!newLayout) return Package_CheckRange(entry + 8ull, length, "a code entry's bytecode");
    // The field is signed, so bytecode may lie before its entry: an entry at 1000 holding -212
    // gives 1000 + 12 - 212 = 800. The 64-bit sum lets a negative result be seen before the cast
    // to unsigned.
    int64_t bytecode = static_cast<int64_t>(entry) + kBytecodeField + static_cast<int32_t>(Package_ReadU32(e + 12));
    if (bytecode < 0) return EntryFault(index, "its bytecode before the start of the package", bytecode);
    if (!Package_CheckRange(static_cast<uint64_t>(bytecode), length, "a code entry's bytecode")) return false;
    uint32_t start = Package_ReadU32(e + 16);
    // A start equal to the length is accepted: with 40 bytes, 0, 4 and 40 pass, while 42 and 44
    // fail.
    if (start > length || start % 4 != 0) return EntryFault(index, "a start offset outside its bytecode", start);
    return true;
}

struct Bytecode {
    uint32_t offset; // in the image
    uint32_t length;
    uint32_t entry;  // the first code entry that uses it, for messages
};

// Each distinct bytecode once, in image order: nested functions share their owner's. Entries
// that share a bytecode share its pre-decoded arrays, so they must agree on its length; false
// (reported) when two do not.
bool DistinctBytecodes(std::vector<Bytecode>* distinct) {
    std::vector<Bytecode> found;
    distinct->clear();
    found.reserve(g_Package.codeCount);
    for (uint32_t i = 0; i < g_Package.codeCount; ++i) {
        uint8_t* code;
        uint32_t length;
        if (!CODE_EntryBytecode(i, &code, &length) || length == 0) continue;
        found.push_back(Bytecode{static_cast<uint32_t>(code - g_PackageImage.base), length, i});
    }
    // Stability keeps entries with the same offset in index order, so the first of a run, the one
    // kept for messages, has the lowest index. Entries 0 and 2 at offset 800 and entry 1 at 500
    // yield 500 from entry 1, then 800 from entry 0.
    std::stable_sort(found.begin(), found.end(), [](const Bytecode& a, const Bytecode& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].offset == found[i - 1].offset) {
            if (found[i].length == distinct->back().length) continue;
            Game_ReportLoadError("Error on load\nDamaged game package: code entries %u and %u share their bytecode "
                                 "but give it different lengths (%u and %u bytes)\n",
                                 distinct->back().entry, found[i].entry, distinct->back().length, found[i].length);
            return false;
        }
        distinct->push_back(found[i]);
    }
    return true;
}

bool ReportFault(const Bytecode& b, const BytecodeFault& fault) {
    if (fault.kind == BytecodeFault::STRING_INDEX) {
        Game_ReportLoadError("Error on load\nDamaged game package: in code entry %u, the string push at byte %u "
                             "names string %u, but the package has %u strings\n",
                             b.entry, fault.offset, fault.stringIndex, g_Package.stringCount);
    } else {
        Game_ReportLoadError("Damaged game package: in code entry %u, the instruction at byte %u runs past the end "
                             "of its %u bytes of code\n",
                             b.entry, fault.offset, b.length);
    }
    return false;
}

} // namespace

bool CODE_Scan(uint8_t* body, uint32_t length) {
    // The length is checked before the count is read, and the table size before anything is
    // recorded below.
    if (!Chunk_CheckSize("CODE", length, 4, "the entry count")) return false;
    uint32_t count = Package_ReadU32(body);
    if (!CheckTable(length, count)) return false;
    g_Package.codePresent = true;
    g_Package.codeCount = count;
    g_Package.codeOffsets = body + 4;
    g_Package.codeBodyOffset = static_cast<uint32_t>(body - g_PackageImage.base);
    g_Package.codeBodyLength = length;
    return true;
}

bool CODE_CheckEntries() {
    // Cleared first, so a failed check, or a package with no CODE chunk, leaves CODE_EntryBytecode
    // refusing every index.
    g_Package.codeChecked = false;
    if (!g_Package.codePresent) return true;
    const bool newLayout = g_GameHeader.newCodeLayout;
    for (uint32_t i = 0; i < g_Package.codeCount; ++i) {
        uint32_t entry = EntryOffset(i);
        if (entry != 0 && !CheckEntry(i, entry, newLayout)) return false;
    }
    g_Package.codeChecked = true;
    // Kept with the table so that later reads use the layout the entries were checked against.
    g_Package.codeNewLayout = newLayout;
    return true;
}

// Returns false, with both outputs untouched, for an unchecked table, an index past the end or an
// empty entry.
bool CODE_EntryBytecode(uint32_t index, uint8_t** bytecode, uint32_t* length) {
    if (!g_Package.codeChecked || index >= g_Package.codeCount) return false;
    uint32_t entry = EntryOffset(index);
    if (entry == 0) return false;
    uint8_t* e = g_PackageImage.base + entry;
    *length = Package_ReadU32(e + 4);
    *bytecode = g_Package.codeNewLayout ? e + kBytecodeField + static_cast<int32_t>(Package_ReadU32(e + 12))
                                           : e + kOldEntryBytes;
    return true;
}

bool CODE_Load(uint8_t* /*body*/, uint32_t /*length*/, uint8_t* image) {
    // The header scan read this same chunk and checked every entry; the walk only rewrites and
    // checks what those entries point at.
    if (!g_Package.codeChecked) {
        Game_ReportLoadError("Error on load\nDamaged game package: the header scan did not accept the CODE "
                             "chunk\n");
        return false;
    }
    const bool older = !g_Package.codeNewLayout;
    std::vector<Bytecode> distinct;
    if (!DistinctBytecodes(&distinct)) return false;
    for (const Bytecode& b : distinct) {
        uint8_t* code = image + b.offset;
        BytecodeFault fault;
        if (older) {
            uint32_t bad = 0;
            // The remap changes the code in place, so it comes before the check, which then sees
            // the rewritten instructions. Working from the distinct list means shared bytecode is
            // remapped only once.
            if (!VM_RemapOldBytecode(code, b.length, &bad)) {
                return ReportFault(b, BytecodeFault{BytecodeFault::INSTRUCTION_OVERRUNS, bad, 0});
            }
        }
        if (!VM_CheckBytecode(code, b.length, g_Package.stringCount, &fault)) return ReportFault(b, fault);
    }
    return true;
}
