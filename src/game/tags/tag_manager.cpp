/*
 * Keeps the tags of each asset and answers questions about them. Names are interned: g_names maps
 * a text to one shared pointer, so the lists in g_assets can be searched by comparing pointers
 * instead of text. Load fills both maps from the TAGS chunk, using the package's strings in place,
 * while names added later are copied and remembered in g_copies. Functions that take names pass
 * them through InternedCopy before touching a list. The package image must therefore outlive the
 * maps, and Tags_FreeAll drops all three containers together.
 */
#include "game/tags/tag_manager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/asset_names.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

using NameSet = CProbeHashMap<const char*, const char*, StringKeyTraits>;
using AssetMap = CProbeHashMap<int32_t, AssetTagList*, IntKeyTraits>;

// Given to the asset map as its routine for freeing values. The names that the list points to are
// not freed, because they belong to the package or to g_copies.
void FreeList(int32_t*, AssetTagList** list) {
    MemoryManager_Free((*list)->names);
    MemoryManager_Free(*list);
}

NameSet* g_names = nullptr;
// The key holds the asset's kind in its top 8 bits and its index in the low 24: 0x03000005 is
// index 5 of kind 3.
AssetMap* g_assets = nullptr;
// The names the manager copied (those of the package are used in place).
std::vector<char*>* g_copies = nullptr;

void MakeMaps() {
    Tags_FreeAll();
    g_names = new NameSet(128);
    g_assets = new AssetMap(128, FreeList);
    g_copies = new std::vector<char*>();
}

void EnsureMaps() {
    // One test is enough, since the three containers are created and dropped together.
    if (g_names == nullptr) MakeMaps();
}

AssetTagList* FindList(int32_t index, int32_t kind) {
    // Looking up does not create the maps, so a query before any tag exists simply finds nothing.
    if (g_assets == nullptr) return nullptr;
    AssetTagList** list = g_assets->FindValue(AssetKey(index, kind));
    return list != nullptr ? *list : nullptr;
}

AssetTagList* NewList(int32_t capacity) {
    auto* list = static_cast<AssetTagList*>(MEMORY_ALLOC_ZERO(sizeof(AssetTagList)));
    list->capacity = capacity;
    // The block has room for at least one pointer even for an empty list, while capacity keeps the
    // requested 0, so the first addition still reallocates.
    list->names = static_cast<const char**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(capacity > 0 ? capacity : 1) * sizeof(char*)));
    return list;
}

// Compares pointers, not text: the name must have come from Tags_InternNames, or an equal text at
// another address is missed.
int32_t Position(const AssetTagList* list, const char* name) {
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->names[i] == name) return i;
    }
    return -1;
}

// Interned copies of the caller's names, in a block of the memory manager.
const char** InternedCopy(const char** names, int32_t count, bool add, int32_t* kept) {
    // Interning rewrites and shortens the array it is given, so it works on a copy and the
    // caller's array stays as it was. The caller frees the block.
    auto* copy = static_cast<const char**>(MEMORY_ALLOC(static_cast<size_t>(count > 0 ? count : 1) * sizeof(char*)));
    for (int32_t i = 0; i < count; ++i) copy[i] = names[i];
    *kept = Tags_InternNames(copy, count, add);
    return copy;
}

// Grows an array of ints by doubling, from room for 256.
template <typename T>
void Append(T** array, int32_t* count, int32_t* capacity, T item) {
    // Doubles when full: the 257th item takes the capacity from 256 to 512.
    if (*count == *capacity) {
        *capacity = *capacity == 0 ? 256 : *capacity * 2;
        *array = static_cast<T*>(MEMORY_REALLOC(*array, static_cast<size_t>(*capacity) * sizeof(T)));
    }
    (*array)[(*count)++] = item;
}

// Whether the asset's list holds one of the (interned) names.
bool CarriesAny(const AssetTagList* list, const char* const* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (Position(list, names[i]) >= 0) return true;
    }
    return false;
}

// An unknown version is kept apart from damage because Tags_ChunkReader lets the former pass.
enum class LoadResult { LOADED, UNKNOWN_VERSION, DAMAGED };

LoadResult Load(uint8_t* body, uint32_t length) {
    // Drops the tags of any earlier package first, so nothing from it mixes with this one.
    MakeMaps();
    if (!Chunk_CheckSize("TAGS", length, 8, "its version and tag count")) return LoadResult::DAMAGED;
    uint32_t version = Package_ReadU32(body);
    if (version != 1) {
        ErrorConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
        return LoadResult::UNKNOWN_VERSION;
    }
    uint32_t tagCount = Package_ReadU32(body + 4);
    // Computed in 64 bits so that a huge count cannot wrap past the size check. With 3 tags the
    // asset count stands at 8 + 12 = 20 and the record offsets start at 24; with 2 assets the
    // chunk needs 32 bytes.
    uint64_t assetsAt = 8 + 4ull * tagCount;
    if (!Chunk_CheckSize("TAGS", length, assetsAt + 4, "its tag names")) return LoadResult::DAMAGED;
    uint32_t assetCount = Package_ReadU32(body + assetsAt);
    if (!Chunk_CheckSize("TAGS", length, assetsAt + 4 + 4ull * assetCount, "its asset list")) return LoadResult::DAMAGED;
    for (uint32_t i = 0; i < tagCount; ++i) {
        const char* name;
        if (!Package_CheckText(Package_ReadU32(body + 8 + 4ull * i), "a tag name", &name)) return LoadResult::DAMAGED;
        // The text in the package serves as both key and shared pointer, so no copy is made.
        if (name != nullptr) g_names->Insert(name, name);
    }
    const uint8_t* image = g_PackageImage.base;
    for (uint32_t i = 0; i < assetCount; ++i) {
        // The offset is relative to the package image, not to the chunk. A record holds the asset
        // key, the number of tags, then one text offset for each tag.
        uint32_t at = Package_ReadU32(body + assetsAt + 4 + 4ull * i);
        if (!Package_CheckRange(at, 8, "an asset's tag record")) return LoadResult::DAMAGED;
        const uint8_t* record = image + at;
        uint32_t k = Package_ReadU32(record + 4);
        if (!Package_CheckRange(at + 8ull, 4ull * k, "an asset's tag list")) return LoadResult::DAMAGED;
        AssetTagList* list = NewList(static_cast<int32_t>(k));
        for (uint32_t t = 0; t < k; ++t) {
            const char* name;
            if (!Package_CheckText(Package_ReadU32(record + 8 + 4ull * t), "an asset's tag", &name)) {
                // The list is not in the map yet, so nothing else would free it.
                FreeList(nullptr, &list);
                return LoadResult::DAMAGED;
            }
            // Swaps the record's own text pointer for the shared one, which is what Position
            // compares with.
            const char** interned = name != nullptr ? g_names->FindValue(name) : nullptr;
            list->names[list->count++] = interned != nullptr ? *interned : name;
        }
        g_assets->Insert(static_cast<int32_t>(Package_ReadU32(record)), list);
    }
    return LoadResult::LOADED;
}

} // namespace

bool Tags_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    LoadResult result = Load(body, length);
    // A damaged chunk leaves no half-read tags behind.
    if (result != LoadResult::LOADED) MakeMaps();
    return result == LoadResult::LOADED;
}

// Differs from Tags_Load only in its answer: an unknown version counts as read, leaving the game
// without tags, and only a damaged chunk is a failure.
bool Tags_ChunkReader(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    LoadResult result = Load(body, length);
    if (result != LoadResult::LOADED) MakeMaps();
    return result != LoadResult::DAMAGED;
}

// Replaces known names by their shared pointers and packs them at the front of the array,
// returning how many remain. Null names drop out; unknown ones do too unless add is set. With only
// "a" known and add false, {"x", null, "a"} becomes {"a", ...} with a result of 1.
int32_t Tags_InternNames(const char** names, int32_t count, bool add) {
    EnsureMaps();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        if (name == nullptr) continue;
        if (const char** interned = g_names->FindValue(name)) {
            // kept never exceeds i, so this cannot overwrite a name that is still to be read.
            names[kept++] = *interned;
        } else if (add && name[0] != '\0') {
            char* copy = String_Duplicate(name);
            // The map holds the pointer only; g_copies is what lets Tags_FreeAll release the text.
            g_copies->push_back(copy);
            g_names->Insert(copy, copy);
            names[kept++] = copy;
        }
    }
    return kept;
}

bool Tags_AddToAsset(int32_t index, int32_t kind, const char** names, int32_t count) {
    if (index < 0) return false;
    EnsureMaps();
    AssetTagList* list = FindList(index, kind);
    if (list == nullptr) {
        list = NewList(0);
        g_assets->Insert(AssetKey(index, kind), list);
    }
    int32_t kept = 0;
    const char** interned = InternedCopy(names, count, true, &kept);
    // Makes room as if each name were new, before duplicates are known. With 2 tags held and 3
    // names kept the capacity becomes 5, even if one is a duplicate and the count ends at 4.
    if (list->count + kept > list->capacity) {
        list->capacity = list->count + kept;
        list->names = static_cast<const char**>(MEMORY_REALLOC(list->names, static_cast<size_t>(list->capacity) * sizeof(char*)));
    }
    int32_t before = list->count;
    for (int32_t i = 0; i < kept; ++i) {
        // The search covers the names just appended, so a tag repeated within one call is stored
        // once.
        if (Position(list, interned[i]) < 0) list->names[list->count++] = interned[i];
    }
    MemoryManager_Free(interned);
    return list->count > before;
}

bool Tags_AssetHasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all) {
    const AssetTagList* list = FindList(index, kind);
    if (list == nullptr) return false;
    int32_t kept = 0;
    const char** interned = InternedCopy(names, count, false, &kept);
    bool result;
    if (all) {
        // A name that no asset has ever used is dropped by interning, so kept falls short of count
        // and the answer is no without a search. With a count of 0, an asset that has a list
        // answers yes.
        result = kept == count;
        for (int32_t i = 0; result && i < kept; ++i) result = Position(list, interned[i]) >= 0;
    } else {
        result = CarriesAny(list, interned, kept);
    }
    MemoryManager_Free(interned);
    return result;
}

const AssetTagList* Tags_GetAssetTags(int32_t index, int32_t kind) { return FindList(index, kind); }

bool Tags_ClearAsset(int32_t index, int32_t kind) {
    if (index < 0) return false;
    AssetTagList* list = FindList(index, kind);
    if (list == nullptr) return false;
    // The list stays in the map with its capacity, ready for later additions.
    list->count = 0;
    return true;
}

bool Tags_RemoveFromAsset(int32_t index, int32_t kind, const char** names, int32_t count) {
    if (index < 0) return false;
    AssetTagList* list = FindList(index, kind);
    if (list == nullptr) return false;
    int32_t kept = 0;
    const char** interned = InternedCopy(names, count, false, &kept);
    bool removed = false;
    for (int32_t i = 0; i < kept; ++i) {
        int32_t at = Position(list, interned[i]);
        if (at < 0) continue;
        // Fills the gap with the last tag instead of shifting the rest: removing a from a, b, c
        // leaves c, b. The list stays in the map even when it becomes empty.
        list->names[at] = list->names[--list->count];
        removed = true;
    }
    MemoryManager_Free(interned);
    return removed;
}

// Returns a block that the caller frees, or null with a count of 0 when none of the names is
// known.
int32_t* Tags_GetAssetIds(const char** names, int32_t count, int32_t kind, int32_t* outCount) {
    *outCount = 0;
    int32_t kept = 0;
    const char** interned = InternedCopy(names, count, false, &kept);
    int32_t* ids = nullptr;
    if (kept > 0) {
        int32_t capacity = 0;
        ids = static_cast<int32_t*>(MEMORY_ALLOC(256 * sizeof(int32_t)));
        capacity = 256;
        // g_assets exists here even if no package was loaded, because interning the names created
        // the maps.
        for (const AssetMap::Entry& entry : *g_assets) {
            // Shifted as unsigned so that a kind of 128 or more does not come out negative.
            int32_t assetKind = static_cast<int32_t>(static_cast<uint32_t>(entry.key) >> 24);
            if (kind != -1 && assetKind != kind) continue;
            // Masking removes the kind, so with kind -1 assets of different kinds can yield the
            // same number.
            if (CarriesAny(entry.value, interned, kept)) Append(&ids, outCount, &capacity, entry.key & 0xFFFFFF);
        }
    }
    MemoryManager_Free(interned);
    return ids;
}

// Like Tags_GetAssetIds without the filter by kind. The caller frees the block but not the names
// in it.
const char** Tags_GetAssetNames(const char** names, int32_t count, int32_t* outCount) {
    *outCount = 0;
    int32_t kept = 0;
    const char** interned = InternedCopy(names, count, false, &kept);
    const char** found = nullptr;
    if (kept > 0) {
        int32_t capacity = 256;
        found = static_cast<const char**>(MEMORY_ALLOC(256 * sizeof(char*)));
        for (const AssetMap::Entry& entry : *g_assets) {
            if (!CarriesAny(entry.value, interned, kept)) continue;
            int32_t assetKind = static_cast<int32_t>(static_cast<uint32_t>(entry.key) >> 24);
            // An asset for which no name is found is left out of the answer.
            if (const char* name = Asset_GetName(entry.key & 0xFFFFFF, assetKind)) {
                Append(&found, outCount, &capacity, name);
            }
        }
    }
    MemoryManager_Free(interned);
    return found;
}

void Tags_JoinNames(const AssetTagList* list, char* out, uint32_t outBytes) {
    if (outBytes == 0) return;
    out[0] = '\0';
    size_t used = 0;
    // Leaves off once only the terminator would fit.
    for (int32_t i = 0; list != nullptr && i < list->count && used + 1 < outBytes; ++i) {
        int written = std::snprintf(out + used, outBytes - used, "%s%s", i > 0 ? "," : "", list->names[i]);
        if (written < 0) break;
        // snprintf returns the length it wanted, so a cut-off name pushes used past outBytes and
        // ends the loop. With 8 bytes, "enemy" and "boss" give "enemy,b": used goes from 5 to 10.
        used += static_cast<size_t>(written);
    }
}

void Tags_Dump() {
    OutputConsole->Output("--- all tag names ----\n");
    if (g_names != nullptr) {
        for (const NameSet::Entry& entry : *g_names) {
            OutputConsole->Output("%x: %s\n", static_cast<unsigned>(entry.hash), entry.value);
        }
    }
    OutputConsole->Output("--- all asset tags ----\n");
    if (g_assets != nullptr) {
        char joined[2048];
        for (const AssetMap::Entry& entry : *g_assets) {
            // Lists longer than the buffer are printed cut off.
            Tags_JoinNames(entry.value, joined, sizeof joined);
            OutputConsole->Output("%x:%s\n", static_cast<unsigned>(entry.key), joined);
        }
    }
}

void Tags_FreeAll() {
    // The maps go before the copied names, as their entries point to those texts.
    delete g_assets;
    delete g_names;
    if (g_copies != nullptr) {
        for (char* copy : *g_copies) MemoryManager_Free(copy);
        delete g_copies;
    }
    // Null pointers make a second call harmless and tell EnsureMaps to build the maps again.
    g_assets = nullptr;
    g_names = nullptr;
    g_copies = nullptr;
}
