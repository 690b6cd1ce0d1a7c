/*
 * Looks up the name in each 12-byte entry and patches the chain of its uses with the function
 * index found. The header's newCodeLayout flag picks the body's layout, so the header chunk must
 * be read first; the first entry that fails ends the read.
 */
#include "game/package/function_chunk.h"

#include "game/package/gen8_header.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_locals.h"
#include "script/package/occurrence_chain.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

constexpr uint32_t kEntryBytes = 12;

// Where the chain starts, when the name is used at all.
uint32_t FirstUse(const uint8_t* countAndFirst) {
    return Package_ReadU32(countAndFirst) != 0 ? Package_ReadU32(countAndFirst + 4) : 0;
}

bool ResolveEntry(const uint8_t* entry, const ChainForm& form) {
    const char* name;
    if (!Package_CheckText(Package_ReadU32(entry), "a function's name", &name)) return false;
    int32_t index;
    if (!Function_Find(name, &index)) return Package_FailName("function", name, FirstUse(entry + 4));
    // The entry holds the count at 4 and the offset at 8; the call takes them the other way round.
    return Chain_Patch(form, name, Package_ReadU32(entry + 8), Package_ReadU32(entry + 4),
                       static_cast<uint32_t>(index));
}

} // namespace

bool FUNC_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!g_GameHeader.newCodeLayout) {
        if (!Package_CheckWholeEntries("FUNC", length, kEntryBytes)) return false;
        for (uint32_t at = 0; at < length; at += kEntryBytes) {
            if (!ResolveEntry(body + at, kOldFunctionChain)) return false;
        }
        return true;
    }
    if (!Chunk_CheckSize("FUNC", length, 4, "the function count")) return false;
    uint32_t count = Package_ReadU32(body);
    // Summed in 64 bits: from a count of 357913941 on, a 32-bit sum would wrap and pass the check.
    uint64_t tableEnd = 4 + static_cast<uint64_t>(kEntryBytes) * count;
    if (!Chunk_CheckSize("FUNC", length, tableEnd, "its function entries")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ResolveEntry(body + 4 + kEntryBytes * i, kFunctionChain)) return false;
    }
    // The check above keeps tableEnd within length, so the subtraction cannot wrap.
    return CodeLocals_Load(body + tableEnd, length - static_cast<uint32_t>(tableEnd));
}
