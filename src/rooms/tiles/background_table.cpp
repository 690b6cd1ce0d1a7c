// The background table and the BGND chunk's reader.
#include "rooms/tiles/background_table.h"

#include <cstdio>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

constexpr uint32_t kPageEntryBytes = 22;
constexpr int32_t kTileSetVersion = 2;

BackgroundTable& Table() { return g_Rooms.backgrounds; }

// Reads record i at `offset`, every offset and count checked first; false (reported) on damage.
bool ReadRecord(const uint8_t* body, uint32_t length, uint32_t offset, uint32_t i, CBackground* background,
                const char** name) {
    char what[96];
    std::snprintf(what, sizeof what, "background record %u", i);
    // Only the 24 plain bytes are required at first, enough for the fields up to the version at
    // offset 20. The full 64 are checked once the record proves to be a tile set.
    const uint8_t* record = Chunk_CheckRecord("BGND", body, length, offset, BACKGROUND_PLAIN_RECORD_BYTES, what);
    if (record == nullptr) return false;
    std::snprintf(what, sizeof what, "the name of BGND record %u", i);
    if (!Package_CheckText(Package_ReadU32(record), what, name)) return false;
    const uint8_t* entry = nullptr;
    // An offset of 0 means no page entry: `entry` stays null and the background keeps a size of 0
    // by 0.
    if (const uint32_t entryOffset = Package_ReadU32(record + 16); entryOffset != 0) {
        std::snprintf(what, sizeof what, "the page entry of BGND record %u", i);
        // This offset counts from the start of the package, not of the chunk, so it is checked
        // against the whole image.
        if (!Package_CheckRange(entryOffset, kPageEntryBytes, what)) return false;
        entry = g_PackageImage.base + entryOffset;
    }
    const bool tileSet =
        g_GameHeader.newerFormat && static_cast<int32_t>(Package_ReadU32(record + 20)) >= kTileSetVersion;
    if (tileSet) {
        std::snprintf(what, sizeof what, "tile set of background record %u", i);
        if (Chunk_CheckRecord("BGND", body, length, offset, BACKGROUND_RECORD_BYTES, what) == nullptr) return false;
        const int32_t frames = static_cast<int32_t>(Package_ReadU32(record + 44));
        const int32_t tiles = static_cast<int32_t>(Package_ReadU32(record + 48));
        // Refused before the casts below, which would turn -1 into a huge unsigned number.
        if (frames < 0 || tiles < 0) {
            Game_ReportLoadError("Damaged game package: BGND record %u counts %d tiles of %d frames\n", i, tiles, frames);
            return false;
        }
        // The id table's size in 64 bits: two i32 counts never wrap into a small table.
        const uint64_t ids = static_cast<uint64_t>(tiles) * static_cast<uint64_t>(frames);
        std::snprintf(what, sizeof what, "tile ids of background record %u", i);
        // The byte size fits too: even two counts of 2147483647, multiplied together and by 4,
        // stay below 2 to the 64th.
        if (Chunk_CheckRecord("BGND", body, length, static_cast<uint64_t>(offset) + BACKGROUND_RECORD_BYTES, ids * 4,
                              what) == nullptr)
            return false;
    }
    // LoadFromChunk checks no bounds itself, so it runs only after every range it relies on has
    // passed.
    background->LoadFromChunk(record, entry, tileSet);
    return true;
}

} // namespace

// Null both for an index outside the table and for an empty slot; the other lookups here build on
// that.
CBackground* Background_Find(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    return Table().backgrounds[static_cast<size_t>(index)];
}

bool Background_Exists(int32_t index) { return Background_Find(index) != nullptr; }

// The existence test also guards the name: a filled slot has one, since Background_Load stores at
// least an empty string.
const char* Background_GetName(int32_t index) {
    return Background_Exists(index) ? Table().names[static_cast<size_t>(index)] : "<undefined>";
}

// Empty slots are skipped before strcmp because their names are null. With duplicate names the
// lowest index wins.
int32_t Background_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Background_Count(); ++i)
        if (Background_Exists(i) && std::strcmp(Table().names[static_cast<size_t>(i)], name) == 0) return i;
    return -1;
}

int32_t Background_Count() { return static_cast<int32_t>(Table().backgrounds.size()); }

// Both lists are emptied after their contents are freed, so a repeated call finds nothing left to
// free.
void Background_Free() {
    for (CBackground* background : Table().backgrounds) delete background;
    for (char* name : Table().names) MemoryManager_Free(name);
    Table().backgrounds.clear();
    Table().names.clear();
}

void Background_Init() { Background_Free(); }

bool Background_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // The old table goes before the first check, so a failed load leaves an empty table, not the
    // previous one.
    Background_Free();
    if (!Chunk_CheckSize("BGND", length, 4, "its slot count")) return false;
    const uint32_t count = Package_ReadU32(body);
    // Worked out in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32 bits and pass.
    if (!Chunk_CheckSize("BGND", length, 4 + 4ull * count, "its list of record offsets")) return false;
    // Both lists get their full size at once, so a background's index is its slot in the chunk
    // even when earlier slots are empty.
    Table().backgrounds.assign(count, nullptr);
    Table().names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset == 0) continue;
        auto* background = new CBackground();
        const char* name = nullptr;
        if (!ReadRecord(body, length, offset, i, background, &name)) {
            // This background is not in the table yet, so Background_Free would miss it; the ones
            // loaded before it go with the table.
            delete background;
            Background_Free();
            return false;
        }
        Table().backgrounds[i] = background;
        // The table owns a copy of the name, which Background_Free releases.
        Table().names[i] = String_Duplicate(name != nullptr ? name : "");
    }
    return true;
}
