#include "game/package/code_table.h"

#include "game/load_error.h"
#include "game/package/gen8_header.h"
#include "game/package/package_bounds.h"
#include "game/package/package_bytes.h"
#include "game/package/package_data.h"
#include "game/package/package_image.h"
#include "script/vm/old_numbering.h"

namespace {

bool CheckTable(uint32_t length, uint32_t count) {
    return Chunk_CheckSize("CODE", length, 4 + 4ull * count, "its table of code entries");
}

} // namespace

bool CODE_Scan(uint8_t* body, uint32_t length) {
    if (!Chunk_CheckSize("CODE", length, 4, "the entry count")) return false;
    uint32_t count = Package_ReadU32(body);
    if (!CheckTable(length, count)) return false;
    g_Package.codePresent = true;
    g_Package.codeCount = count;
    g_Package.codeOffsets = body + 4;
    return true;
}

bool CODE_Load(uint8_t* body, uint32_t length, uint8_t* image) {
    if (g_GameHeader.headerVersion >= GEN8_FIRST_NEW_CODE) return true;
    if (!Chunk_CheckSize("CODE", length, 4, "the entry count")) return false;
    uint32_t count = Package_ReadU32(body);
    if (!CheckTable(length, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Package_ReadU32(body + 4 + 4 * i);
        if (entry == 0) continue;
        if (!Package_CheckRange(entry, 8, "a code entry")) return false;
        uint32_t bytes = Package_ReadU32(image + entry + 4);
        if (bytes < 1) continue;
        if (!Package_CheckRange(entry + 8ull, bytes, "a code entry's bytecode")) return false;
        uint32_t bad = 0;
        if (!VM_RemapOldBytecode(image + entry + 8, bytes, &bad)) {
            Game_ReportLoadError("Damaged game package: in code entry %u, the instruction at byte %u runs past the "
                                 "end of its %u bytes of code\n",
                                 i, bad, bytes);
            return false;
        }
    }
    return true;
}
