#include "foundation/console.h"
#include "game/package/chunk_readers.h"
#include "game/package/chunk_tag.h"
#include "game/package/chunk_walk.h"
#include "game/package/package_image.h"
#include "game/package/package_loader.h"
#include "script/scripts.h"

bool LoadGameChunks(uint8_t* image, uint32_t size) {
    DebugConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    // The tables that the chunks fill start empty.
    Script_Init();
    if (image == nullptr) return false;
    Package_RememberImage(image, size);
    if (!Package_CheckContainer(image, size)) return false;

    bool result = true;
    uint32_t offset = 8;
    PackageChunk chunk;
    while (Package_NextChunk(image, size, &offset, &chunk)) {
        ChunkTagText name = ChunkTag_Text(chunk.tag);
        DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", name.text, chunk.length,
                             static_cast<double>(static_cast<float>(chunk.length) * (1.0f / 1048576.0f)));
        if (chunk.length == 0) continue;
        ChunkReader reader = ChunkReader_Find(chunk.tag);
        if (reader == nullptr) {
            OutputConsole->Output("unknown Chunk %s:%d\n", name.text, static_cast<int32_t>(chunk.tag));
            result = false;
            continue;
        }
        if (!reader(chunk.body, chunk.length, image)) result = false;
    }
    return result;
}

bool LoadGameData() {
    DebugConsole->Output("LoadGameData()\n");
    return LoadGameChunks(g_PackageImage.base, g_PackageImage.size);
}
