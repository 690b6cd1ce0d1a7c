/*
 * Reads the TGIN chunk into texture groups and finds them by index, name or texture. Each group
 * owns one array of texture numbers, while its name and its other lists stay in the package image,
 * so the groups must not outlive that image. The page part of the array holds page numbers after
 * loading and gets texture ids from TextureGroups_MapPageIds, so a search by texture id is only
 * right for pages after that call. The arrays are raw memory that TextureGroups_Free deletes.
 */
#include "assets/textures/texture_groups.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_pages.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// Six u32 offsets: the name, then the page, sprite, skeleton sprite, font and tileset lists.
constexpr uint32_t kGroupRecordBytes = 24;
constexpr uint32_t kNewestVersion = 1;

struct TextureGroupsState {
    std::vector<TextureGroup> groups;
};

TextureGroupsState g_groups;

// A list of a group: a u32 count and that many u32 values, all in the package; offset 0 is an
// empty list.
bool ReadList(uint32_t group, uint32_t offset, const char* list, uint32_t* count, const uint8_t** values) {
    *count = 0;
    *values = nullptr;
    if (offset == 0) return true;
    char what[96];
    std::snprintf(what, sizeof(what), "the %s list of TGIN group %u", list, group);
    // The count itself must lie in the package before it can be read and used to check the values
    // after it.
    if (!Package_CheckRange(offset, 4, what)) return false;
    const uint32_t n = Package_ReadU32(g_PackageImage.base + offset);
    // 64-bit arithmetic keeps a huge count from wrapping: 0x40000000 values times 4 would be 0 in
    // 32 bits.
    if (!Package_CheckRange(offset + 4ull, 4ull * n, what)) return false;
    *count = n;
    *values = g_PackageImage.base + offset + 4;
    return true;
}

} // namespace

bool TextureGroups_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // The old groups go before any check, so a load that fails leaves no groups at all.
    TextureGroups_Free();
    if (!Chunk_CheckSize("TGIN", length, 8, "its version and group count")) return false;
    const uint32_t version = Package_ReadU32(body);
    // Versions 0 and 1 are read the same way; the version is not used after this test.
    if (version > kNewestVersion) {
        Game_ReportLoadError("Damaged game package: the TGIN chunk has version %u; versions 0 and 1 are known\n",
                             version);
        return false;
    }
    const uint32_t count = Package_ReadU32(body + 4);
    // Also bounds the reserve and the loop below by the chunk's length.
    if (!Chunk_CheckSize("TGIN", length, 8 + 4ull * count, "its list of group offsets")) return false;
    std::vector<TextureGroup> groups;
    groups.reserve(count);
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        const uint32_t offset = Package_ReadU32(body + 8 + 4 * i);
        char what[64];
        std::snprintf(what, sizeof(what), "TGIN group %u", i);
        if (!Package_CheckRange(offset, kGroupRecordBytes, what)) {
            // Leaves the loop instead of returning, because the groups already built own arrays
            // that the end of the function has to free.
            ok = false;
            break;
        }
        const uint8_t* record = g_PackageImage.base + offset;
        std::snprintf(what, sizeof(what), "the name of TGIN group %u", i);
        TextureGroup group{};
        uint32_t pages = 0, sprites = 0, skeletons = 0, fonts = 0, tilesets = 0;
        const uint8_t* pageList = nullptr;
        // Stops at the first part that fails. The group's array is allocated only after this, so a
        // group that fails here has nothing to free.
        ok = Package_CheckText(Package_ReadU32(record), what, &group.name) &&
             ReadList(i, Package_ReadU32(record + 4), "page", &pages, &pageList) &&
             ReadList(i, Package_ReadU32(record + 8), "sprite", &sprites, &group.sprites) &&
             ReadList(i, Package_ReadU32(record + 12), "skeleton sprite", &skeletons, &group.skeletons) &&
             ReadList(i, Package_ReadU32(record + 16), "font", &fonts, &group.fonts) &&
             ReadList(i, Package_ReadU32(record + 20), "tileset", &tilesets, &group.tilesets);
        if (!ok) break;
        // The skeleton sprites (read before the groups) add their atlas pages after the page list.
        std::vector<int32_t> atlasPages;
        for (uint32_t k = 0; k < skeletons; ++k) {
            const CSprite* sprite = Sprite_Data(static_cast<int32_t>(Package_ReadU32(group.skeletons + 4 * k)));
            const CSkeletonSprite* skeleton = sprite != nullptr ? sprite->m_skeleton : nullptr;
            // A sprite index without data, or a sprite without a skeleton, adds no pages and does
            // not fail the load.
            if (skeleton == nullptr) continue;
            for (int32_t n = 0; n < skeleton->GetAtlasPageCount(); ++n) atlasPages.push_back(skeleton->GetAtlasTexture(n));
        }
        group.pageListCount = static_cast<int32_t>(pages);
        // With 3 listed pages and 2 atlas pages, `textureCount` is 5 and `pageListCount` 3, and
        // the atlas pages take slots 3 and 4.
        group.textureCount = static_cast<int32_t>(pages + atlasPages.size());
        group.spriteCount = static_cast<int32_t>(sprites);
        group.skeletonCount = static_cast<int32_t>(skeletons);
        group.fontCount = static_cast<int32_t>(fonts);
        group.tilesetCount = static_cast<int32_t>(tilesets);
        // Allocates at least one element, so `textures` is not null even for an empty group.
        group.textures = new int32_t[group.textureCount > 0 ? group.textureCount : 1]();
        for (uint32_t p = 0; p < pages; ++p) group.textures[p] = static_cast<int32_t>(Package_ReadU32(pageList + 4 * p));
        for (size_t a = 0; a < atlasPages.size(); ++a) group.textures[pages + a] = atlasPages[a];
        groups.push_back(group);
    }
    // Moved in even after a failure, so that TextureGroups_Free can reach and delete the arrays of
    // the groups built so far.
    g_groups.groups = std::move(groups);
    if (!ok) TextureGroups_Free();
    return ok;
}

int32_t TextureGroups_Count() { return static_cast<int32_t>(g_groups.groups.size()); }

TextureGroup* TextureGroup_Get(int32_t index) {
    // The pointer leads into the vector and ends with the next load or free.
    return index >= 0 && index < TextureGroups_Count() ? &g_groups.groups[index] : nullptr;
}

TextureGroup* TextureGroup_FindByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (TextureGroup& group : g_groups.groups)
        if (group.name != nullptr && std::strcmp(group.name, name) == 0) return &group;
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t textureId) {
    for (TextureGroup& group : g_groups.groups)
        for (int32_t i = 0; i < group.textureCount; ++i)
            if (group.textures[i] == textureId) return &group;
    return nullptr;
}

// Run this once for each load, when the pages have their ids. A second run would take ids for page
// numbers: if page 4 became id 7, it would be replaced by the id of page 7. The atlas entries
// after `pageListCount` are left alone.
void TextureGroups_MapPageIds() {
    const int32_t pages = TexturePages_Count();
    for (TextureGroup& group : g_groups.groups)
        for (int32_t i = 0; i < group.pageListCount; ++i) {
            const uint32_t page = static_cast<uint32_t>(group.textures[i]);
            // As an unsigned value a negative entry is larger than the page count, so this one
            // test skips both kinds of bad number and leaves them as they were.
            if (page < static_cast<uint32_t>(pages)) group.textures[i] = TexturePages_Id(static_cast<int32_t>(page));
        }
}

void TextureGroups_Free() {
    // The arrays must go before the vector is cleared, since it holds the only pointers to them.
    for (TextureGroup& group : g_groups.groups) delete[] group.textures;
    g_groups.groups.clear();
    g_groups.groups.shrink_to_fit();
}
