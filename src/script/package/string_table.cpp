/*
 * Validates the string table in one pass, then answers lookups straight from the image. Offsets
 * are measured against the remembered image, so that must be set before the scan. Lookups rely on
 * the scan and test just the index and the zero offset.
 */
#include "script/package/string_table.h"

#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"

bool STRG_Scan(uint8_t* body, uint32_t length) {
    if (!Chunk_CheckSize("STRG", length, 4, "the string count")) return false;
    uint32_t count = Package_ReadU32(body);
    if (!Chunk_CheckSize("STRG", length, 4 + 4ull * count, "its table of string offsets")) return false;
    // Checked once here, so that every later lookup can use the text as it stands.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = Package_ReadU32(body + 4 + 4 * i);
        if (record == 0) continue;
        if (!Package_CheckRange(record, 4, "a string record's length")) return false;
        uint32_t bytes = Package_ReadU32(g_PackageImage.base + record);
        // The extra byte is the NUL: a record at 100 with 5 bytes of text needs 104 to 109. The
        // sums are 64-bit, so a length of 0xFFFFFFFF cannot wrap to 0 and pass.
        if (!Package_CheckRange(record + 4ull, bytes + 1ull, "a string record's text")) return false;
        if (g_PackageImage.base[record + 4ull + bytes] != 0) {
            Game_ReportLoadError("Damaged game package: string %u (offset %u, %u bytes) does not end with a NUL\n",
                                 i, record, bytes);
            return false;
        }
    }
    // Published after the last record passes, so a failed scan leaves the previous table fields as
    // they were.
    g_Package.stringOffsets = body + 4;
    g_Package.stringCount = count;
    return true;
}

const char* Strings_Get(uint32_t index) {
    if (index >= g_Package.stringCount) return nullptr;
    uint32_t record = Package_ReadU32(g_Package.stringOffsets + 4 * index);
    if (record == 0) return nullptr;
    return reinterpret_cast<const char*>(g_PackageImage.base + record + 4);
}

uint32_t Strings_Count() { return g_Package.stringCount; }
