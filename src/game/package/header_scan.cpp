#include "foundation/console.h"
#include "game/package/chunk_tag.h"
#include "game/package/chunk_walk.h"
#include "game/package/code_table.h"
#include "game/package/gen8_header.h"
#include "game/package/listed_chunks.h"
#include "game/package/package_data.h"
#include "game/package/package_image.h"
#include "game/package/package_loader.h"
#include "game/package/string_table.h"

bool GetHeaderInformation(uint8_t* image, uint32_t size) {
    Package_RememberImage(image, size);
    PackageData_Reset();
    GameHeader_Reset();
    if (!Package_CheckContainer(image, size)) return false;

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
            break;
        default:
            break;
        }
        if (!ok) return false;
    }
    return true;
}
