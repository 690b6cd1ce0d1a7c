/*
 * Finds, checks and prepares the bytecode that the CODE chunk's entries point at. CODE_Scan
 * records where the offset table lies, CODE_CheckEntries then validates each entry and fixes the
 * layout, and CODE_Load rewrites older bytecode in place and checks the instructions. These steps
 * share their state through `g_Package` and must run in that order. Once the entries are checked,
 * CODE_ReadEntry and CODE_EntryNameAt can be used; they validate an entry again at each read.
 */
#include "script/package/code_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/vm/bytecode/bytecode_check.h"
#include "script/vm/bytecode/old_numbering.h"

namespace {

constexpr uint32_t kEntryBytes = 20;
constexpr uint32_t kOldEntryBytes = 8;
constexpr uint32_t kBytecodeField = 12; // the newer entry's bytecode offset counts from this field

bool CheckTable(uint32_t length, uint32_t count) {
    // The product is taken in 64 bits: a count of 0x40000000 would otherwise multiply to 0 and
    // pass as a tiny table.
    return Chunk_CheckSize("CODE", length, 4 + 4ull * count, "its table of code entries");
}

// An offset of zero marks an entry without content: the walks over the table skip it, and
// ReadEntry refuses it.
uint32_t EntryOffset(uint32_t index) { return Package_ReadU32(g_Package.codeOffsets + 4 * index); }

// Answers false in every case, so that a caller can write `report && EntryFault(...)` and fail
// with or without a message.
bool EntryFault(uint32_t index, const char* what, uint64_t value) {
    Game_ReportLoadError("Error on load\nDamaged game package: code entry %u has %s (%llu)\n", index, what,
                         static_cast<unsigned long long>(value));
    return false;
}

bool InImage(uint64_t offset, uint64_t length, bool report, const char* what) {
    if (report) return Package_CheckRange(offset, length, what);
    uint64_t size = g_PackageImage.size;
    // Comparing against the space left, rather than adding offset and length, cannot overflow. An
    // empty range exactly at the end is accepted.
    return offset <= size && length <= size - offset;
}

bool TextInImage(uint32_t offset, bool report, const char** text) {
    if (report) return Package_CheckText(offset, "a code entry's name", text);
    *text = nullptr;
    // Offset zero means no name, which is valid and leaves the text null.
    if (offset == 0) return true;
    if (offset >= g_PackageImage.size) return false;
    const uint8_t* start = g_PackageImage.base + offset;
    // The terminator must lie inside the image, since callers use the name as a C string.
    if (std::memchr(start, 0, g_PackageImage.size - offset) == nullptr) return false;
    *text = reinterpret_cast<const char*>(start);
    return true;
}

// Reads entry `index` as it stands, checking everything it points at. The scan reports what is
// wrong; later readers check silently, since the chains patched into CODE after the scan could
// have changed an entry of a damaged package.
bool ReadEntry(uint32_t index, bool newLayout, bool report, CodeEntryView* view) {
    uint32_t entry = EntryOffset(index);
    // The fixed fields must be inside the image before any is read: 20 bytes in the newer layout,
    // 8 in the older, whose name offset and length are followed directly by the bytecode.
    if (entry == 0 || !InImage(entry, newLayout ? kEntryBytes : kOldEntryBytes, report, "a code entry")) return false;
    uint8_t* e = g_PackageImage.base + entry;
    *view = CodeEntryView{};
    view->entry = e;
    if (!TextInImage(Package_ReadU32(e), report, &view->name)) return false;
    view->length = Package_ReadU32(e + 4);
    if (!newLayout) {
        // The older layout has no start, locals or argument fields, so those members keep what the
        // reset above gave them.
        view->bytecode = e + kOldEntryBytes;
        return InImage(entry + 8ull, view->length, report, "a code entry's bytecode");
    }
    // The stored offset is signed and relative to its own field. For an entry at 1000 holding
    // -200, the bytecode is at 1000 + 12 - 200 = 812. The 64-bit sum lets a result before the
    // image show up as negative instead of wrapping.
    int64_t bytecode = static_cast<int64_t>(entry) + kBytecodeField + static_cast<int32_t>(Package_ReadU32(e + 12));
    if (bytecode < 0) {
        return report && EntryFault(index, "its bytecode before the start of the package", static_cast<uint64_t>(bytecode));
    }
    if (!InImage(static_cast<uint64_t>(bytecode), view->length, report, "a code entry's bytecode")) return false;
    view->bytecode = g_PackageImage.base + bytecode;
    view->start = Package_ReadU32(e + 16);
    // A start equal to the length passes; beyond that, or off a 4-byte boundary, the entry is
    // refused.
    if (view->start > view->length || view->start % 4 != 0) {
        return report && EntryFault(index, "a start offset outside its bytecode", view->start);
    }
    view->locals = Package_ReadU16(e + 8);
    view->argumentWord = Package_ReadU16(e + 10);
    return true;
}

// A run of bytecode that one or more code entries use, kept as an offset so that runs can be
// sorted and compared.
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
        if (EntryOffset(i) == 0) continue;
        CodeEntryView view;
        if (!ReadEntry(i, g_Package.codeNewLayout, false, &view)) {
            // Changed since the scan checked it: say what is wrong with it now.
            ReadEntry(i, g_Package.codeNewLayout, true, &view);
            return false;
        }
        // Empty bytecode has no instructions to rewrite or check.
        if (view.length == 0) continue;
        found.push_back(Bytecode{static_cast<uint32_t>(view.bytecode - g_PackageImage.base), view.length, i});
    }
    // (Entries list their bytecode in image order as a rule: the sort is needed only where they do not.)
    const auto byOffset = [](const Bytecode& a, const Bytecode& b) { return a.offset < b.offset; };
    // The stable sort keeps entries with equal offsets in table order, so the one kept for
    // messages is the lowest-numbered entry.
    if (!std::is_sorted(found.begin(), found.end(), byOffset)) std::stable_sort(found.begin(), found.end(), byOffset);
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].offset == found[i - 1].offset) {
            // After sorting, sharers are neighbours, and the last run kept has the same offset as
            // this one. Offset and length pairs (256, 40), (256, 40), (384, 16) give two runs; had
            // the second pair been (256, 24), the load would fail.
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

// Records the table's place and size without reading the entries, whose layout CODE_CheckEntries
// takes from the game header.
bool CODE_Scan(uint8_t* body, uint32_t length) {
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
    // Cleared first, so that a failed check leaves CODE_ReadEntry refusing every index. A package
    // without a CODE chunk passes, but its flag stays false too.
    g_Package.codeChecked = false;
    if (!g_Package.codePresent) return true;
    const bool newLayout = g_GameHeader.newCodeLayout;
    for (uint32_t i = 0; i < g_Package.codeCount; ++i) {
        CodeEntryView view;
        if (EntryOffset(i) != 0 && !ReadEntry(i, newLayout, true, &view)) return false;
    }
    g_Package.codeChecked = true;
    // Later readers use this copy, so they parse entries in the same layout that was checked.
    g_Package.codeNewLayout = newLayout;
    return true;
}

bool CODE_ReadEntry(uint32_t index, CodeEntryView* view) {
    // Until the check has passed, the layout is not settled, so nothing may be read.
    if (!g_Package.codeChecked || index >= g_Package.codeCount) return false;
    return ReadEntry(index, g_Package.codeNewLayout, false, view);
}

bool CODE_Load(uint8_t* /*body*/, uint32_t /*length*/, uint8_t* image) {
    // The header scan read this same chunk and checked every entry; the walk only rewrites and
    // checks what those entries point at.
    if (!g_Package.codeChecked) {
        Game_ReportLoadError("Error on load\nDamaged game package: the header scan did not accept the CODE "
                             "chunk\n");
        return false;
    }
    // A repeated call must not reach the loop: older bytecode is renumbered in place, and a second
    // pass would renumber the new codes again.
    if (g_Package.codeLoaded) return true;
    g_Package.codeLoaded = true;
    const bool older = !g_Package.codeNewLayout;
    std::vector<Bytecode> distinct;
    if (!DistinctBytecodes(&distinct)) return false;
    // Going through distinct runs rather than entries matters for the same reason: a nested
    // function shares its owner's bytes, which must be rewritten once.
    for (const Bytecode& b : distinct) {
        uint8_t* code = image + b.offset;
        BytecodeFault fault;
        if (older) {
            uint32_t bad = 0;
            if (!VM_RemapOldBytecode(code, b.length, &bad)) {
                // The remapper gives just the offset where it stopped, which is reported as an
                // instruction running past the end.
                return ReportFault(b, BytecodeFault{BytecodeFault::INSTRUCTION_OVERRUNS, bad, 0});
            }
        }
        // Runs after the remapping, so both layouts are checked in the same numbering.
        if (!VM_CheckBytecode(code, b.length, g_Package.stringCount, &fault)) return ReportFault(b, fault);
    }
    return true;
}

// Names the innermost function covering image offset `at`, by choosing the covering entry with the
// greatest start. With shared bytecode at 1000, 200 bytes long, and starts of 0 and 120, offset
// 1150 belongs to the second entry and 1050 to the first. Null when no entry covers the offset or
// the chosen one has no name.
const char* CODE_EntryNameAt(uint32_t at) {
    const char* found = nullptr;
    uint32_t foundStart = 0;
    for (uint32_t i = 0; i < g_Package.codeCount; ++i) {
        CodeEntryView view;
        if (!CODE_ReadEntry(i, &view)) continue;
        const uint32_t code = static_cast<uint32_t>(view.bytecode - g_PackageImage.base);
        // The first comparison guards the unsigned subtractions after it, which would wrap for an
        // offset before the bytecode.
        if (at < code || at - code >= view.length || at - code < view.start) continue;
        // On equal starts the later entry wins.
        if (found == nullptr || view.start >= foundStart) {
            found = view.name;
            foundStart = view.start;
        }
    }
    return found;
}
