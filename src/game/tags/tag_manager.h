#pragma once

#include <cstdint>

// Asset tags: games label their assets with text tags and ask at run time which assets carry a
// tag. The manager keeps the set of known tag names and, per tagged asset, its list of tags. Tag
// names are interned: a list holds the manager's own pointer for each name, so tags compare by
// pointer. The TAGS chunk fills both at load, with the package's own texts.
//
// An asset is named by its index and kind (the asset kinds of asset_get_type: 0 object, 1 sprite,
// 2 sound, 3 room, 4 background, 5 path, 6 script, 7 font, 8 timeline, 9 tileset, 10 shader,
// 11 sequence, 12 animation curve), kept as the key kind << 24 | (index & 0xFFFFFF).

inline int32_t AssetKey(int32_t index, int32_t kind) {
    return static_cast<int32_t>((static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

struct AssetTagList {
    int32_t count;
    int32_t capacity;
    const char** names;
};

// Reads a TAGS body: u32 version (1), u32 tag name count t, t text offsets, u32 asset record count
// a, a offsets of asset records {i32 asset key, u32 tag count k, k text offsets}. Both maps are
// made anew. A version other than 1 prints "unknown TAGS_VERSION:%d expected:%d\n" on the error
// console, leaves the maps empty and answers false; so does a damaged body (reported).
bool Tags_Load(uint8_t* body, uint32_t length, uint8_t* image);
// The walk's reader: an unknown version does not fail the load, damage does.
bool Tags_ChunkReader(uint8_t* body, uint32_t length, uint8_t* image);

// Replaces each name by the manager's copy; with `add`, an unknown non-empty name is copied into
// the set; other names are dropped. The kept names move to the front; answers how many.
int32_t Tags_InternNames(const char** names, int32_t count, bool add);

// Adds the names the asset does not carry yet; true when its list grew. False for a negative index.
bool Tags_AddToAsset(int32_t index, int32_t kind, const char** names, int32_t count);
// Whether the asset carries every name (`all`) or at least one. A name no asset was ever tagged
// with fails `all`; an asset without tags carries nothing; no names at all answer `all`.
bool Tags_AssetHasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all);
// The asset's list, or null.
const AssetTagList* Tags_GetAssetTags(int32_t index, int32_t kind);
// Empties the asset's list; false for a negative index or an asset without a list.
bool Tags_ClearAsset(int32_t index, int32_t kind);
// Removes the names from the asset's list, each by moving the list's last entry into its place;
// true when one was removed.
bool Tags_RemoveFromAsset(int32_t index, int32_t kind, const char** names, int32_t count);

// The indexes of the assets of `kind` (-1: any kind) that carry one of the names, each once, in
// the map's slot order. A new array of the memory manager (free it), or null when no name is
// known; its length in `outCount`.
int32_t* Tags_GetAssetIds(const char** names, int32_t count, int32_t kind, int32_t* outCount);
// The same for every kind, as asset names (assets without a name are passed over). The array is
// new; the texts are not.
const char** Tags_GetAssetNames(const char** names, int32_t count, int32_t* outCount);

// The asset's tags joined with "," into `out` (at most `outBytes` - 1 bytes).
void Tags_JoinNames(const AssetTagList* list, char* out, uint32_t outBytes);
// Prints every tag name and every tagged asset on the output console.
void Tags_Dump();
// Frees both maps and every copied name.
void Tags_FreeAll();
