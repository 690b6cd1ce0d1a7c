/*
 * Reads the EMBI chunk into a table of names and page entries, and looks images up by index or
 * name. The table points into the package image and must not be used after that image goes. A load
 * frees the old table first and fills a local vector, which replaces the table only when every
 * image has passed its checks, so a failed load leaves it empty. Pointers returned by the lookups
 * lead into the table and end with the next load or free.
 */
#include "assets/textures/embedded_images.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/textures/tpage_entry.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

constexpr uint32_t kEmbiVersion = 1;

struct EmbeddedImagesState {
    std::vector<EmbeddedImage> images;
};

EmbeddedImagesState g_embedded;

} // namespace

bool EmbeddedImages_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    EmbeddedImages_Free();
    if (!Chunk_CheckSize("EMBI", length, 8, "its version and image count")) return false;
    const uint32_t version = Package_ReadU32(body);
    if (version != kEmbiVersion) {
        Game_ReportLoadError("Damaged game package: the EMBI chunk has version %u; version 1 is known\n", version);
        return false;
    }
    const uint32_t count = Package_ReadU32(body + 4);
    // The sum is made in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits.
    // Passing this check also bounds the reserve and the loop below by the chunk's length.
    if (!Chunk_CheckSize("EMBI", length, 8 + 8ull * count, "its list of images")) return false;
    std::vector<EmbeddedImage> images;
    images.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Pairs follow the 8 header bytes: image 2 has its name offset at byte 24 and its entry
        // offset at byte 28.
        const uint8_t* pair = body + 8 + 8 * i;
        EmbeddedImage image{};
        char what[64];
        std::snprintf(what, sizeof(what), "the name of EMBI image %u", i);
        if (!Package_CheckText(Package_ReadU32(pair), what, &image.name)) return false;
        const uint32_t entry = Package_ReadU32(pair + 4);
        // Offset 0 is allowed and leaves `entry` null, so users of the table have to test it.
        if (entry != 0) {
            std::snprintf(what, sizeof(what), "the page entry of EMBI image %u", i);
            if (!Package_CheckRange(entry, sizeof(TPageEntry), what)) return false;
            image.entry = reinterpret_cast<TPageEntry*>(g_PackageImage.base + entry);
        }
        images.push_back(image);
    }
    g_embedded.images = std::move(images);
    return true;
}

int32_t EmbeddedImages_Count() { return static_cast<int32_t>(g_embedded.images.size()); }

EmbeddedImage* EmbeddedImage_Get(int32_t index) {
    return index >= 0 && index < EmbeddedImages_Count() ? &g_embedded.images[index] : nullptr;
}

EmbeddedImage* EmbeddedImage_Find(const char* name, bool bySubstring) {
    if (name == nullptr) return nullptr;
    for (EmbeddedImage& image : g_embedded.images) {
        if (image.name == nullptr) continue;
        if (bySubstring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) return &image;
    }
    return nullptr;
}

void EmbeddedImages_Free() {
    g_embedded.images.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back too.
    g_embedded.images.shrink_to_fit();
}
