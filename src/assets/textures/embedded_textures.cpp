/*
 * Serves images from a directory held in memory, by index, as raw bytes or as texture records.
 * EmbeddedTextures_Init has to run first; until then the count is 0 and lookups find nothing. Only
 * the pointer to the directory is kept, so its bytes must outlive the textures made from them.
 * GR_Texture_Free asks EmbeddedTextures_Contains before it deletes a page, which keeps these
 * images from being freed.
 */
#include "assets/textures/embedded_textures.h"

#include <cstring>

#include "assets/textures/device_texture.h"
#include "assets/textures/embedded_textures_data.h"
#include "assets/textures/texture_table.h"

namespace {

// The directory being served and where its images end.
struct EmbeddedTextureState {
    const uint8_t* directory = nullptr;
    uint32_t byteSize = 0;
    int32_t count = 0;
    uint32_t end = 0; // the end of the last image, from the directory's start
};

EmbeddedTextureState g_builtInImages;

// Copies the bytes because an address inside the directory need not be aligned for a u32.
uint32_t DirectoryU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Entry `index`'s size and offset, when it lies inside the directory.
bool EntryOf(int32_t index, uint32_t* size, uint32_t* offset) {
    if (g_builtInImages.directory == nullptr || index < 0 || index >= g_builtInImages.count) return false;
    // Pairs start after the 4-byte count: entry 2 has its size at byte 20 and its offset at byte
    // 24.
    const uint8_t* pair = g_builtInImages.directory + 4 + static_cast<size_t>(index) * 8;
    *size = DirectoryU32(pair);
    *offset = DirectoryU32(pair + 4);
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, an offset of
    // 90 and a size of 20, the test is 20 <= 10 and the entry is refused.
    return *offset <= g_builtInImages.byteSize && *size <= g_builtInImages.byteSize - *offset;
}

} // namespace

void EmbeddedTextures_Init(const uint8_t* directory, uint32_t byteSize) {
    g_builtInImages = EmbeddedTextureState{};
    if (directory == nullptr || byteSize < 4) return;
    g_builtInImages.directory = directory;
    g_builtInImages.byteSize = byteSize;
    const uint32_t count = DirectoryU32(directory);
    // Limits the count to the pairs that fit: 100 bytes hold (100 - 4) / 8 = 12, so a stated count
    // of 50 becomes 12.
    g_builtInImages.count = static_cast<int32_t>(count <= (byteSize - 4) / 8 ? count : (byteSize - 4) / 8);
    for (int32_t i = 0; i < g_builtInImages.count; ++i) {
        uint32_t size = 0, offset = 0;
        // EntryOf reads the directory, size and count set above, so they must be in place before
        // this loop. An entry it accepts ends within `byteSize`, so the sum cannot overflow.
        if (EntryOf(i, &size, &offset) && offset + size > g_builtInImages.end) g_builtInImages.end = offset + size;
    }
}

void EmbeddedTextures_InitProgram() { EmbeddedTextures_Init(kEmbeddedTextureDirectory, kEmbeddedTextureDirectorySize); }

int32_t EmbeddedTextures_Count() { return g_builtInImages.count; }

CDeviceTexture* EmbeddedTexture_Create(int32_t index) {
    uint32_t size = 0, offset = 0;
    if (!EntryOf(index, &size, &offset)) return nullptr;
    PageImageInfo info;
    return GR_Texture_CreateFromImage(g_builtInImages.directory + offset, size, &info, true);
}

int32_t EmbeddedTexture_CreateId(int32_t index) {
    CDeviceTexture* device = EmbeddedTexture_Create(index);
    return device == nullptr ? -1 : Texture_AddDevice(device, true);
}

bool EmbeddedTextures_Contains(const void* pointer) {
    if (g_builtInImages.directory == nullptr || pointer == nullptr) return false;
    const auto* at = static_cast<const uint8_t*>(pointer);
    // The range begins at the directory itself, so its count and pairs are inside too. With no
    // usable entry `end` is 0 and the range is empty.
    return at >= g_builtInImages.directory && at < g_builtInImages.directory + g_builtInImages.end;
}

const uint8_t* EmbeddedTextures_GetData(int32_t index) {
    uint32_t size = 0, offset = 0;
    return EntryOf(index, &size, &offset) ? g_builtInImages.directory + offset : nullptr;
}

uint32_t EmbeddedTextures_GetSize(int32_t index) {
    uint32_t size = 0, offset = 0;
    return EntryOf(index, &size, &offset) ? size : 0;
}
