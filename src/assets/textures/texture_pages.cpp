/*
 * Turns the package's TXTR chunk into textures and ties the TPAG records to them. TXTR_Load checks
 * the chunk, has KeepPageEntries collect pointers to the records, makes one texture per entry and
 * then overwrites the page index in the records with a texture id, inside the package image
 * itself. One state object holds the results, and the getters read from it by index. The TPAG body
 * must already be in g_Package when TXTR_Load runs, and the state must be cleared before another
 * package is read.
 */
#include "assets/textures/texture_pages.h"

#include <cstdio>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/text/console.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"

namespace {

constexpr uint32_t kTxtrEntryBytes = 16;
constexpr uint32_t kTxtrScalable = 0x1;

// What reading TXTR made: the texture of each page, in chunk order, and the TPAG entries.
struct TexturePagesState {
    // Position i belongs to TXTR entry i, so a page index from the package serves directly as a
    // subscript.
    std::vector<int32_t> pageIds;
    std::vector<TPageEntry*> entries;
    bool read = false;
};

TexturePagesState g_pages;

// The TPAG list kept by the loader: its count and every entry must lie in the chunk and the package.
bool KeepPageEntries() {
    g_pages.entries.clear();
    uint8_t* body = g_Package.tpagBody;
    // A package without TPAG still loads, with an empty entry list.
    if (body == nullptr) return true;
    const uint32_t length = g_Package.tpagLength;
    if (!Chunk_CheckSize("TPAG", length, 4, "its entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    // Worked out in 64 bits: a count of 0x40000000 would wrap to 4 in 32 bits and pass. Three
    // entries need 4 + 4 * 3 = 16 bytes.
    if (!Chunk_CheckSize("TPAG", length, 4 + 4ull * count, "its list of entry offsets")) return false;
    g_pages.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        if (offset == 0) {
            // A null holds the place, so later entries keep their chunk index.
            g_pages.entries.push_back(nullptr);
            continue;
        }
        char what[64];
        std::snprintf(what, sizeof(what), "TPAG entry %u", i);
        if (!Package_CheckRange(offset, sizeof(TPageEntry), what)) return false;
        // Points into the image rather than copying, so the ids TXTR_Load writes later land in the
        // package's own record.
        g_pages.entries.push_back(reinterpret_cast<TPageEntry*>(g_PackageImage.base + offset));
    }
    return true;
}

// A "RAW " page is used in place by the device: its pixels must all be there.
bool CheckRawPage(uint32_t index, const uint8_t* page, uint32_t size) {
    // The fields at offsets 4, 8 and 12 may be read only once the header is known to be there.
    if (size < kRawPageHeaderBytes) {
        Game_ReportLoadError("Damaged game package: the RAW page of TXTR entry %u holds %u bytes, fewer than its "
                             "header\n",
                             index, size);
        return false;
    }
    const uint64_t width = Package_ReadU32(page + 4);
    const uint64_t height = Package_ReadU32(page + 8);
    // A 256 x 256 page needs 131072 bytes after its header at 2 bytes a pixel, 262144 at 4.
    const uint64_t pixelBytes = Package_ReadU32(page + 12) == kRawPageFormat16 ? 2 : 4;
    const uint64_t needed = kRawPageHeaderBytes + width * height * pixelBytes;
    if (needed <= size) return true;
    Game_ReportLoadError("Damaged game package: the RAW page of TXTR entry %u is %llu x %llu pixels, which need "
                         "%llu bytes, but it holds %u\n",
                         index, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                         static_cast<unsigned long long>(needed), size);
    return false;
}

void FreePages() {
    // The textures go first, since the ids are lost with the state. The entries need no delete:
    // they lie in the package image.
    for (int32_t id : g_pages.pageIds) Texture_Free(id);
    g_pages = TexturePagesState{};
}

} // namespace

bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // A second page list would number its pages over the first and map the entries again.
    if (g_pages.read) {
        Game_ReportLoadError("Damaged game package: it holds a second TXTR chunk\n");
        return false;
    }
    // Set before the checks, so even after a failed load another TXTR chunk is refused until the
    // state is cleared.
    g_pages.read = true;
    if (!Chunk_CheckSize("TXTR", length, 4, "its entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    if (!Chunk_CheckSize("TXTR", length, 4 + 4ull * count, "its list of entry offsets")) return false;
    // Everything is checked before the first texture is made, so a damaged chunk makes none.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        char what[64];
        std::snprintf(what, sizeof(what), "TXTR entry %u", i);
        if (!Package_CheckRange(offset, kTxtrEntryBytes, what)) return false;
        const uint8_t* entry = g_PackageImage.base + offset;
        const uint32_t dataSize = Package_ReadU32(entry + 8);
        const uint32_t dataOffset = Package_ReadU32(entry + 12);
        // An entry without a page is accepted; the second loop still makes an id for it, which
        // keeps the numbering in step.
        if (dataOffset == 0) continue;
        std::snprintf(what, sizeof(what), "the page of TXTR entry %u", i);
        if (!Package_CheckRange(dataOffset, dataSize, what)) return false;
        const uint8_t* page = g_PackageImage.base + dataOffset;
        if (dataSize >= 4 && Package_ReadU32(page) == PAGE_IMAGE_RAW && !CheckRawPage(i, page, dataSize)) return false;
    }
    // Comes before the first texture is made, so a damaged TPAG leaves none behind either.
    if (!KeepPageEntries()) return false;

    g_pages.pageIds.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Read without checks, because the first loop has covered every offset used here.
        const uint8_t* entry = g_PackageImage.base + Package_ReadU32(body + 4 + 4 * i);
        const uint32_t flags = Package_ReadU32(entry);
        const uint32_t mipLevels = Package_ReadU32(entry + 4);
        const uint32_t dataSize = Package_ReadU32(entry + 8);
        const uint32_t dataOffset = Package_ReadU32(entry + 12);
        const uint8_t* page = dataOffset != 0 ? g_PackageImage.base + dataOffset : nullptr;
        const int32_t id = Texture_CreateFromPage(page, page != nullptr ? dataSize : 0, (flags & kTxtrScalable) != 0);
        g_pages.pageIds.push_back(id);
        CDeviceTexture* device = Texture_GetDevice(id);
        if (mipLevels != 0 && device != nullptr) {
            device->flags |= DEVICE_TEXTURE_MIPS_WANTED;
            device->mipLevels = static_cast<int32_t>(mipLevels);
        }
    }
    const int32_t pageCount = static_cast<int32_t>(count);
    for (TPageEntry* entry : g_pages.entries) {
        if (entry == nullptr) continue;
        const int32_t page = entry->texture;
        if (page >= 0 && page < pageCount) {
            // With pageIds {5, 6, 7}, an entry naming page 2 now holds 7.
            entry->texture = static_cast<int16_t>(g_pages.pageIds[page]);
        } else {
            // The entry keeps its out-of-range value and the load goes on.
            OutputConsole->Output("what!!!!\n");
        }
    }
    TextureGroups_MapPageIds();
    return true;
}

int32_t TexturePages_Id(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_pages.pageIds.size()) ? g_pages.pageIds[index] : -1;
}

int32_t TexturePages_Count() { return static_cast<int32_t>(g_pages.pageIds.size()); }

TPageEntry* TPageEntries_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_pages.entries.size()) ? g_pages.entries[index] : nullptr;
}

int32_t TPageEntries_Count() { return static_cast<int32_t>(g_pages.entries.size()); }

void TexturePages_Reset() { FreePages(); }

void TexturePages_Free() { FreePages(); }
