// Feeds arbitrary bytes to the package reader: the header scan and the chunk walk must refuse
// anything damaged without reading outside the image. The image is a block of exactly the
// input's size, so the sanitizer sees a read even one byte past the end.
#include <cstdint>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "game/package/gen8_header.h"
#include "game/package/package_data.h"
#include "game/package/package_image.h"
#include "game/package/package_loader.h"
#include "game/package/string_table.h"

namespace {

struct SilentConsole final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* /*format*/, ...) override {}
};

SilentConsole g_silent;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    DebugConsole = OutputConsole = ErrorConsole = &g_silent;
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(image, data, size);
    auto length = static_cast<uint32_t>(size);

    if (GetHeaderInformation(image, length)) {
        // What the scan kept must be readable as it stands.
        for (uint32_t i = 0; i < Strings_Count(); ++i) {
            if (const char* text = Strings_Get(i)) (void)std::strlen(text);
        }
        if (g_GameHeader.fileName != nullptr) (void)std::strlen(g_GameHeader.fileName);
    }
    // The walk checks the container on its own, scanned or not.
    LoadGameChunks(image, length);

    FreePackageData();
    MemoryManager_Free(image);
    return 0;
}
