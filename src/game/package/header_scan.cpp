#include "foundation/text/console.h"
#include "foundation/run/game_settings.h"
#include "game/package/gen8_header.h"
#include "game/package/listed_chunks.h"
#include "game/package/package_loader.h"
#include "game/registrars/init_vtl_functions.h"
#include "script/package/chunk_tag.h"
#include "script/package/chunk_walk.h"
#include "script/package/code_table.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/package/string_table.h"
#include "script/package/variable_chunk.h"

namespace {

// The code entries are checked and the variables resolved once every chunk has been seen: both
// need the header version, and the variable chains must lie inside CODE, wherever these chunks
// stand in the file.
bool ResolveAfterScan() {
    if (!CODE_CheckEntries()) return false;
    return VARI_Resolve(g_Package.variBody, g_Package.variLength) != VariResult::Damaged;
}

} // namespace

bool GetHeaderInformation(uint8_t* image, uint32_t size) {
    Package_RememberImage(image, size);
    PackageData_Reset();
    GameHeader_Reset();
    if (!Package_CheckContainer(image, size)) return false;

    bool registered = false;
    uint32_t offset = 8;
    PackageChunk chunk;
    while (Package_NextChunk(image, size, &offset, &chunk)) {
        if (chunk.length == 0) continue;
        bool ok = true;
        switch (chunk.tag) {
        case ChunkTag("CODE"):
            DebugConsole->Output("Code_Load()\n");
            ok = CODE_Scan(chunk.body, chunk.length);
            break;
        case ChunkTag("STRG"):
            DebugConsole->Output("ID_STRG\n");
            ok = STRG_Scan(chunk.body, chunk.length);
            break;
        case ChunkTag("VARI"):
            DebugConsole->Output("VARI_Load()\n");
            ok = VARI_Scan(chunk.body, chunk.length);
            break;
        case ChunkTag("GEN7"):
        case ChunkTag("GEN8"):
        case ChunkTag("GENL"):
            DebugConsole->Output("Get Header Information\n");
            ok = Gen8_ReadForStartup(chunk.body, chunk.length);
            g_Package.formatMarker = 800;
            // The built-in indexes follow registration order, so the families register once
            // per scan, however many header chunks the package has.
            if (ok && !registered) {
                // The registration reads "hiscore.dat" from the save area, which the game's name
                // and save-area option place.
                GameSettings_SetGameName(g_GameHeader.gameName.c_str());
                GameSettings_SetRoamingSaveArea(g_GameHeader.roamingSaveArea);
                DebugConsole->Output("InitVTLFunctions\n");
                InitVTLFunctions();
                registered = true;
            }
            break;
        default:
            break;
        }
        if (!ok) return false;
    }
    return ResolveAfterScan();
}
