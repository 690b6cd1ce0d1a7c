#include "game/package/listed_chunks.h"

#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"

namespace {

// The header scan has read the code table: every id must name one of its entries, since the code
// of an id outside it would be run as nothing at all.
bool ReadIdList(const char* chunk, uint8_t* body, uint32_t length, const uint8_t** list, uint32_t* count) {
    if (!Chunk_CheckSize(chunk, length, 4, "the count")) return false;
    uint32_t n = Package_ReadU32(body);
    if (!Chunk_CheckSize(chunk, length, 4 + 4ull * n, "its list of code ids")) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = Package_ReadU32(body + 4 + 4 * i);
        if (id >= g_Package.codeCount) {
            Game_ReportLoadError("Error on load\nDamaged game package: entry %u of the %s chunk names code entry %u, "
                                 "but the code table has %u entries\n",
                                 i, chunk, id, g_Package.codeCount);
            return false;
        }
    }
    *count = n;
    *list = body + 4;
    return true;
}

} // namespace

bool VARI_Scan(uint8_t* body, uint32_t length) {
    g_Package.variBody = body;
    g_Package.variLength = length;
    g_Package.variWords = length / 4;
    return true;
}

bool GLOB_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    return ReadIdList("GLOB", body, length, &g_Package.globList, &g_Package.globCount);
}

bool GMEN_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    return ReadIdList("GMEN", body, length, &g_Package.gmenList, &g_Package.gmenCount);
}

bool TPAG_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    g_Package.tpagBody = body;
    g_Package.tpagLength = length;
    return true;
}
