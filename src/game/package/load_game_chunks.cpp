#include "foundation/text/console.h"
#include "game/lifecycle.h"
#include "game/package/chunk_readers.h"
#include "game/package/package_loader.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/package/chunk_tag.h"
#include "script/package/chunk_walk.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/package/variable_chunk.h"

namespace {

// What the walk makes (the global object, its container, whatever the chunk readers build) lives
// as long as the game: it is made in the oldest generation, which only full collections sweep,
// and the generation of new objects goes back to the youngest however the walk ends.
class OldestGenerationWhileLoading {
public:
    OldestGenerationWhileLoading() { GC_SetAllocGeneration(GC_GENERATION_COUNT - 1); }
    ~OldestGenerationWhileLoading() { GC_SetAllocGeneration(0); }
    OldestGenerationWhileLoading(const OldestGenerationWhileLoading&) = delete;
    OldestGenerationWhileLoading& operator=(const OldestGenerationWhileLoading&) = delete;
};

// The object of the game's global variables and the container that keeps engine-held objects
// alive, made before any code can run and kept for the whole game. The global object is a root of
// every collection of the oldest generation.
void MakeGlobalObject() {
    if (GlobalObject == nullptr) {
        CVObjectBase* global = CreateObjectOfKind(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET,
                                                  OBJECT_KIND_STRUCT, false);
        Run_SetGlobalObject(global);
        if (GC_GetGlobalRootContainer() == nullptr) GC_SetGlobalRootContainer(new GCObjectContainer());
        global->SetMemberObject("ObjectContainer", GC_GetGlobalRootContainer(), 0);
    }
    GCGeneration_Add(GC_GetGeneration(GC_GENERATION_COUNT - 1), GlobalObject);
}

} // namespace

bool LoadGameChunks(uint8_t* image, uint32_t size) {
    DebugConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    // The tables that the chunks fill start empty (each subsystem's row says how).
    Lifecycle_PackageLoading();
    if (image == nullptr) return false;
    Package_RememberImage(image, size);
    if (!Package_CheckContainer(image, size)) return false;
    const OldestGenerationWhileLoading oldest;
    MakeGlobalObject();
    // From here on the collector thread may take over the freeing; it runs until the package goes
    // (the lifecycle table stops it).
    if (GC_IsEnabled()) GC_StartThread();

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
