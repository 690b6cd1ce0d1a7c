// A room resource's layers, built from the layer list of its ROOM record. Names, texts and tilemap
// cells are used in place in the package; every offset, count and size is checked before it is
// followed.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_chunk_bounds.h"
#include "rooms/rooms_state.h"
#include "script/package/load_error.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// The word at offset 8 of a layer record. CheckLayer and BuildElements both switch on it, and the
// two switches must agree: a payload that BuildElements reads for a kind has to be covered by the
// check for the same kind. A value outside this list passes the check and builds a layer with no
// elements.
enum LayerKind : int32_t {
    LAYER_KIND_BACKGROUND = 1,
    LAYER_KIND_INSTANCES = 2,
    LAYER_KIND_ASSETS = 3,
    LAYER_KIND_TILEMAP = 4,
    LAYER_KIND_EFFECT = 6,
};

// The first word of a 12-byte effect entry; the name offset and the value offset follow it at 4
// and 8. It decides how AppendValues reads the value's text.
enum EffectEntryType : uint32_t { EFFECT_FLOAT = 0, EFFECT_COLOUR = 1, EFFECT_SAMPLER = 2 };

// Sizes of the fixed parts of the records, used both to check bounds and to step through them. The
// effect entries start right after the 48-byte head, and the data of the layer's kind follows the
// last entry.
constexpr uint32_t kLayerHeadBytes = 48;
constexpr uint32_t kEffectEntryBytes = 12;
constexpr uint32_t kBackgroundDataBytes = 40;
constexpr uint32_t kTileRecordBytes = 48;
constexpr uint32_t kAssetRecordBytes = 44;

// Offsets are 64-bit here so that sums such as list + 4 + 4ull * i keep their full width until
// they are added to the base. Nothing is checked at this level; callers pass offsets that a Holds
// call has already covered.
const uint8_t* At(uint64_t offset) { return g_PackageImage.base + offset; }
uint32_t U32(uint64_t offset) { return Package_ReadU32(At(offset)); }
int32_t I32(uint64_t offset) { return static_cast<int32_t>(U32(offset)); }
float F32(uint64_t offset) { return Package_ReadF32(At(offset)); }
const char* TextAt(uint32_t offset) { return reinterpret_cast<const char*>(PackageOffset_ToPointer(offset)); }

// What the checks of one layer name in their messages.
struct LayerContext {
    const RoomChunkBounds& bounds;
    uint32_t index; // the layer's place in the list
    // Scratch space for Field. The returned pointer aims into it, so a second call replaces the
    // text of the first.
    char field[128];

    const char* Field(const char* what) {
        std::snprintf(field, sizeof field, "%s of layer %u", what, index);
        return field;
    }
    bool Holds(uint64_t offset, uint64_t size, const char* what) { return bounds.Holds(offset, size, Field(what)); }
    bool Text(uint32_t offset, const char* what) {
        const char* text;
        return bounds.Text(offset, Field(what), &text);
    }
};

// Reports the value and returns true when it is below zero. Callers run it before casting a count
// to unsigned, where -1 would turn into 4294967295.
bool Negative(LayerContext& c, int32_t value, const char* what) {
    if (value >= 0) return false;
    Game_ReportLoadError("Damaged game package: %s of room %d in the ROOM chunk is %d\n", c.Field(what),
                         c.bounds.room, value);
    return true;
}

// A pointer list of records of one size: the list and every record.
bool CheckRecordList(LayerContext& c, uint32_t list, uint32_t recordBytes, const char* what, uint32_t* count) {
    *count = 0;
    // A null list is valid and counts as empty; ForEachRecord treats it the same way.
    if (list == 0) return true;
    // The count word has to be inside the chunk before it can be read to learn how long the list
    // is.
    if (!c.Holds(list, 4, what)) return false;
    const uint32_t n = U32(list);
    // Count and offsets together: three records need 4 + 12 = 16 bytes. The 4ull keeps the product
    // in 64 bits; in 32 bits a count of 0x40000000 would multiply to 0 and pass as an empty list.
    if (!c.Holds(list, 4 + 4ull * n, what)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!c.Holds(U32(list + 4 + 4ull * i), recordBytes, what)) return false;
    *count = n;
    return true;
}

// Checks a layer record whole before anything of it is built.
bool CheckLayer(LayerContext& c, uint32_t record) {
    // Every later read of the head, up to the parameter count at offset 44, depends on this check.
    if (!c.Holds(record, kLayerHeadBytes, "the record")) return false;
    if (!c.Text(U32(record), "the name") || !c.Text(U32(record + 40), "the effect type")) return false;
    const int32_t params = I32(record + 44);
    if (Negative(c, params, "the effect parameter count")) return false;
    // The end of the effect entries and the start of the kind's own data. With two parameters it
    // is record + 48 + 24, so record + 72. BuildElements computes the same offset again.
    const uint64_t data = record + kLayerHeadBytes + static_cast<uint64_t>(kEffectEntryBytes) * static_cast<uint32_t>(params);
    // Covers the head and the whole entry array in one range, so the loop below can read each
    // entry without a bounds check of its own.
    if (!c.Holds(record, data - record, "the effect parameters")) return false;
    for (int32_t i = 0; i < params; ++i) {
        const uint64_t entry = record + kLayerHeadBytes + static_cast<uint64_t>(kEffectEntryBytes) * static_cast<uint32_t>(i);
        if (!c.Text(U32(entry + 4), "an effect parameter's name") || !c.Text(U32(entry + 8), "an effect parameter's value"))
            return false;
    }
    uint32_t count;
    switch (I32(record + 8)) {
    case LAYER_KIND_BACKGROUND:
        // The 40 bytes are ten words, and BuildElements reads the last of them at data + 36.
        return c.Holds(data, kBackgroundDataBytes, "the background");
    case LAYER_KIND_INSTANCES: {
        if (!c.Holds(data, 4, "the instance count")) return false;
        const int32_t n = I32(data);
        // The sign is tested first, since the cast to unsigned relies on it. Five ids need 4 + 20
        // = 24 bytes.
        return !Negative(c, n, "the instance count") &&
               c.Holds(data, 4 + 4ull * static_cast<uint32_t>(n), "the instance ids");
    }
    case LAYER_KIND_ASSETS:
        // Three words: the offsets of the tile, sprite and sequence lists, in that order.
        if (!c.Holds(data, 12, "the asset lists")) return false;
        if (!CheckRecordList(c, U32(data), kTileRecordBytes, "the tile list", &count) ||
            !CheckRecordList(c, U32(data + 4), kAssetRecordBytes, "the sprite list", &count) ||
            !CheckRecordList(c, U32(data + 8), kAssetRecordBytes, "the sequence list", &count))
            return false;
        // Sprite and sequence records begin with a name offset, so their texts are checked too.
        // Tile records carry no name and are left out. This reads the lists again and so must come
        // after CheckRecordList has accepted them.
        for (uint32_t list : {U32(data + 4), U32(data + 8)}) {
            // A null list has no count word to read, hence the test before U32.
            const uint32_t n = list != 0 ? U32(list) : 0;
            for (uint32_t i = 0; i < n; ++i)
                if (!c.Text(U32(U32(list + 4 + 4ull * i)), "an asset's name")) return false;
        }
        return true;
    case LAYER_KIND_TILEMAP: {
        // Tile set index, width and height. A negative index is not an error here: BuildElements
        // then makes no tilemap element.
        if (!c.Holds(data, 12, "the tilemap")) return false;
        const int32_t width = I32(data + 4);
        const int32_t height = I32(data + 8);
        if (Negative(c, width, "the tilemap width") || Negative(c, height, "the tilemap height")) return false;
        // Cells in 64 bits: two i32 sizes never wrap into a small array.
        const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // The byte count fits as well: the largest sizes give (2^31 - 1)^2 cells, and four times
        // that is still just below 2^64. An empty map asks for zero bytes.
        if (!c.Holds(data + 12, cells * 4, "the tilemap cells")) return false;
        // The cells are read in place as words.
        if ((reinterpret_cast<uintptr_t>(g_PackageImage.base) + data + 12) % alignof(uint32_t) == 0) return true;
        // The test is made on the address in memory, so the image's base counts as well as the
        // offset; the message gives the offset.
        Game_ReportLoadError("Damaged game package: %s of room %d in the ROOM chunk (at offset %" PRIu64
                             ") do not start on a 4-byte boundary\n",
                             c.Field("the tilemap cells"), c.bounds.room, data + 12);
        return false;
    }
    // Effect layers and unknown kinds have no further data that BuildElements would read.
    default:
        return true;
    }
}

// The effect description: parameters kept in the order their names first appear; sampler
// entries naming image files are left out.
bool Kept(uint64_t entry) {
    // BuildEffectInfo calls this in both of its passes, and the parameter array is sized by the
    // first, so the answer must depend on nothing but the package bytes.
    const uint32_t value = U32(entry + 8);
    // An entry without a value text is dropped; this also keeps TextAt from being asked for offset
    // 0.
    if (value == 0) return false;
    // The entry's type is not consulted: a text of any type that contains one of the two endings,
    // anywhere and in lower case, drops the entry.
    const char* text = TextAt(value);
    return std::strstr(text, ".png") == nullptr && std::strstr(text, ".jpg") == nullptr;
}

// Adds one entry's values to the end of a parameter's array. The parameter's type fixes the
// storage, char pointers or floats, and the entry's type fixes how the text is read.
// BuildEffectInfo has already skipped entries that would mix the two storages.
void AppendValues(LayerEffectParam* param, uint32_t type, const char* text) {
    if (param->type == LAYER_EFFECT_PARAM_TEXT) {
        // The array grows by one pointer per entry, starting from the null left by the zeroed
        // allocation. The parameter owns both the array and the duplicated text;
        // LayerEffectInfo_Free releases them.
        auto** values = static_cast<char**>(MEMORY_REALLOC(param->values, static_cast<size_t>(param->count + 1) * sizeof(char*)));
        values[param->count++] = String_Duplicate(text);
        param->values = values;
        return;
    }
    // Colours and plain numbers share the float storage, so a parameter with one colour entry and
    // one number entry ends with a count of 5.
    const int32_t added = type == EFFECT_COLOUR ? 4 : 1;
    auto* values = static_cast<float*>(MEMORY_REALLOC(param->values, static_cast<size_t>(param->count + added) * sizeof(float)));
    float* out = values + param->count;
    if (type == EFFECT_COLOUR) {
        // "#AABBGGRR" as one hexadecimal number, its bytes lowest first; a text that is not of that
        // form gives four zeros.
        uint32_t bits = 0;
        if (text[0] == '#') {
            char hex[16];
            // The buffer takes the prefix and at most 13 further characters; a longer text is cut.
            // If no hexadecimal digit follows the '#', strtoull gives 0 and the colour becomes
            // four zeros.
            std::snprintf(hex, sizeof hex, "0x%s", text + 1);
            bits = static_cast<uint32_t>(std::strtoull(hex, nullptr, 16));
        }
        // For "#FF8000FF" the bytes from the lowest up are FF, 00, 80, FF, which gives 1.0, 0.0,
        // about 0.502 and 1.0.
        for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((bits >> (8 * i)) & 0xFF) / 255.0f;
    } else {
        // A text that does not start with a number gives 0.
        out[0] = static_cast<float>(std::strtod(text, nullptr));
    }
    param->count += added;
    param->values = values;
}

// Works in two passes over the entries: the first counts the distinct names to size the array, the
// second fills it. Entries named A, B, A give two parameters, and the third entry's values are
// added to the first. The caller has run CheckLayer, so the count is not negative and the entries
// lie within the chunk.
LayerEffectInfo* BuildEffectInfo(uint32_t record) {
    const int32_t entries = I32(record + 44);
    const uint64_t first = record + kLayerHeadBytes;
    // Parameters by distinct name offset; one that reappears after another name joins its first
    // appearance, so that the array is never overrun.
    int32_t count = 0;
    for (int32_t i = 0; i < entries; ++i) {
        const uint64_t entry = first + kEffectEntryBytes * static_cast<uint64_t>(i);
        if (!Kept(entry)) continue;
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) {
            const uint64_t earlier = first + kEffectEntryBytes * static_cast<uint64_t>(j);
            // An earlier entry counts only if it is itself kept. Otherwise a name whose first
            // entry was dropped would look seen, would not be counted, and the second pass would
            // need a slot that was not allocated.
            seen = Kept(earlier) && U32(earlier + 4) == U32(entry + 4);
        }
        if (!seen) ++count;
    }
    auto* info = static_cast<LayerEffectInfo*>(MEMORY_ALLOC_ZERO(sizeof(LayerEffectInfo)));
    info->typeName = String_Duplicate(TextAt(U32(record + 40)));
    // The default; BuildElements clears it afterwards for a layer of the effect kind.
    info->affectsSingleLayer = 1;
    info->params = count > 0 ? static_cast<LayerEffectParam*>(MEMORY_ALLOC_ZERO(sizeof(LayerEffectParam) * static_cast<size_t>(count))) : nullptr;
    // Runs parallel to the parameter array: the position of a name offset here is the index of its
    // parameter. Names are compared by offset, not by their text.
    std::vector<uint32_t> names;
    for (int32_t i = 0; i < entries; ++i) {
        const uint64_t entry = first + kEffectEntryBytes * static_cast<uint64_t>(i);
        if (!Kept(entry)) continue;
        const uint32_t name = U32(entry + 4);
        const uint32_t type = U32(entry);
        auto known = std::find(names.begin(), names.end(), name);
        LayerEffectParam* param;
        if (known == names.end()) {
            // The size before the push is the index of the first free slot.
            param = &info->params[names.size()];
            names.push_back(name);
            param->name = name != 0 ? String_Duplicate(TextAt(name)) : nullptr;
            // The first entry of a name settles the storage type. That entry always matches the
            // type it sets, so each parameter receives at least one entry's values.
            param->type = type == EFFECT_SAMPLER ? LAYER_EFFECT_PARAM_TEXT : LAYER_EFFECT_PARAM_FLOAT;
        } else {
            param = &info->params[known - names.begin()];
        }
        // An entry whose kind differs from its parameter's cannot join its values.
        if ((param->type == LAYER_EFFECT_PARAM_TEXT) != (type == EFFECT_SAMPLER)) continue;
        AppendValues(param, type, TextAt(U32(entry + 8)));
    }
    // Equal to the count of the first pass, since both passes apply Kept and compare the same
    // offsets.
    info->paramCount = static_cast<int32_t>(names.size());
    return info;
}

// Splits a colour word with Alpha: 0x80336699 gives the blend 0x336699 here and 128 / 255, about
// 0.502, there.
uint32_t Blend(uint32_t colour) { return colour & 0xFFFFFF; }
float Alpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// Where a record keeps the placement that tile, sprite and sequence elements share: the position
// as whole numbers, the scales and the colour word (blend in its low three bytes, alpha above).
struct PlacementOffsets {
    uint32_t x;
    uint32_t y;
    uint32_t xscale;
    uint32_t yscale;
    uint32_t colour;
};
// A tile record keeps its index, source position and size in bytes 8 to 27, between the position
// and the scales. The colour word at 44 ends the 48-byte record.
constexpr PlacementOffsets kTilePlacement{0, 4, 36, 40, 44};
// The placement fills bytes 8 to 27, after the name and index; the speed, its kind, the position
// and the angle take the remaining 16 bytes of the 44.
constexpr PlacementOffsets kAssetPlacement{8, 12, 16, 20, 24};

struct Placement {
    float x;
    float y;
    float xscale;
    float yscale;
    uint32_t colour;
    float alpha;
};

// The caller passes the offsets that belong to the record's kind; with the wrong set the reads
// stay plausible but take other fields for the scales and the colour.
Placement ReadPlacement(uint32_t record, const PlacementOffsets& at) {
    const uint32_t colour = U32(record + at.colour);
    return {static_cast<float>(I32(record + at.x)), static_cast<float>(I32(record + at.y)), F32(record + at.xscale),
            F32(record + at.yscale), Blend(colour), Alpha(colour)};
}

// A template so that tile, sprite and sequence elements can share it: it needs only the six
// members by name.
template <typename Element>
void Place(Element* e, const Placement& p) {
    e->m_x = p.x;
    e->m_y = p.y;
    e->m_xscale = p.xscale;
    e->m_yscale = p.yscale;
    e->m_colour = p.colour;
    e->m_alpha = p.alpha;
}

// A sprite record and a sequence record have one layout: the asset's name and index, the
// placement, a speed and its kind, a position (image index or play head) and an angle.
struct AssetRecord {
    const char* name;
    int32_t index;
    Placement placement;
    float speed;
    int32_t speedType;
    float position;
    float angle;
};

// The name is a pointer into the package, not a copy, and elements keep it as it is.
AssetRecord ReadAssetRecord(uint32_t r) {
    return {TextAt(U32(r)), I32(r + 4), ReadPlacement(r, kAssetPlacement), F32(r + 28), I32(r + 32), F32(r + 36),
            F32(r + 40)};
}

// Each record of a pointer list (none for a null list), in order; the list was checked whole.
template <typename Visit>
void ForEachRecord(uint32_t list, Visit visit) {
    for (uint32_t i = 0, n = list != 0 ? U32(list) : 0; i < n; ++i) visit(U32(list + 4 + 4ull * i));
}

// Gives a newly built element a fresh id and links it to the layer. Layer_CopyRoomLayers links its
// copies itself, because they keep the ids of their sources.
void Link(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    element->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, element, false);
}

// Creates the elements for the layer's kind and links them in the order of the data. It repeats
// none of the checks, so CheckLayer must have accepted the record, and m_name and m_effectInfo
// must already be set on the layer.
void BuildElements(CRoom* room, CLayer* layer, uint32_t record) {
    const uint64_t data = record + kLayerHeadBytes + kEffectEntryBytes * static_cast<uint64_t>(static_cast<uint32_t>(I32(record + 44)));
    switch (I32(record + 8)) {
    case LAYER_KIND_BACKGROUND: {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        e->m_name = layer->m_name;
        auto* s = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
        s->visible = U32(data) != 0;
        s->foreground = U32(data + 4) != 0;
        s->spriteIndex = I32(data + 8);
        s->htiled = U32(data + 12) != 0;
        s->vtiled = U32(data + 16) != 0;
        s->stretch = U32(data + 20) != 0;
        // The record holds no scales for a background, so both start at 1.
        s->xscale = s->yscale = 1.0f;
        // Blend and alpha come from the same word, at data + 24.
        s->blend = Blend(U32(data + 24));
        s->alpha = Alpha(U32(data + 24));
        s->imageIndex = F32(data + 28);
        s->imageSpeed = F32(data + 32);
        s->speedType = I32(data + 36);
        e->m_settings = s;
        Link(room, layer, e);
        break;
    }
    case LAYER_KIND_INSTANCES: {
        const int32_t count = I32(data);
        for (int32_t i = 0; i < count; ++i) {
            // The element gets just the instance's id here. Layer_InitElement later looks the
            // instance up and attaches it.
            CLayerInstanceElement* e = Layer_NewInstanceElement();
            e->m_instanceId = I32(data + 4 + 4ull * static_cast<uint32_t>(i));
            Link(room, layer, e);
        }
        break;
    }
    case LAYER_KIND_ASSETS: {
        // Tiles are linked first, then sprites, then sequences, each list in package order.
        ForEachRecord(U32(data), [&](uint32_t t) {
            CLayerTileElement* e = Layer_NewTileElement();
            e->m_visible = 1;
            e->m_index = I32(t + 8);
            e->m_left = I32(t + 12);
            e->m_top = I32(t + 16);
            e->m_width = I32(t + 20);
            e->m_height = I32(t + 24);
            Place(e, ReadPlacement(t, kTilePlacement));
            Link(room, layer, e);
        });
        ForEachRecord(U32(data + 4), [&](uint32_t r) {
            const AssetRecord a = ReadAssetRecord(r);
            CLayerSpriteElement* e = Layer_NewSpriteElement();
            Place(e, a.placement);
            e->m_name = a.name;
            e->m_spriteIndex = a.index;
            e->m_imageSpeed = a.speed;
            e->m_speedType = a.speedType;
            // The one position value of the record fills both fields; CopyElement keeps them equal
            // in the same way.
            e->m_imageIndex = e->m_sequencePosition = a.position;
            e->m_angle = a.angle;
            Link(room, layer, e);
        });
        ForEachRecord(U32(data + 8), [&](uint32_t r) {
            const AssetRecord a = ReadAssetRecord(r);
            CLayerSequenceElement* e = Layer_NewSequenceElement();
            Place(e, a.placement);
            e->m_name = a.name;
            e->m_sequenceIndex = a.index;
            e->m_speedScale = a.speed;
            e->m_speedType = a.speedType;
            e->m_headPosition = a.position;
            e->m_angle = a.angle;
            Link(room, layer, e);
        });
        break;
    }
    case LAYER_KIND_TILEMAP: {
        // No tile set means no element, though the layer itself is still added to the room.
        if (I32(data) < 0) break;
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        e->m_name = layer->m_name;
        e->m_tileSetIndex = I32(data);
        e->m_width = I32(data + 4);
        e->m_height = I32(data + 8);
        // The cells stay in the package image and do not belong to the element. Code that replaces
        // them has to tell the two cases apart, as Tilemap_Resize does with GameData_Contains
        // before it frees the old array.
        e->m_cells = reinterpret_cast<uint32_t*>(g_PackageImage.base + data + 12);
        Link(room, layer, e);
        break;
    }
    case LAYER_KIND_EFFECT:
        // The info exists only if the record names an effect type, hence the null test.
        // Layer_BuildFromRoomData must have stored it before calling here.
        if (layer->m_effectInfo != nullptr) layer->m_effectInfo->affectsSingleLayer = 0;
        break;
    default:
        break;
    }
}

} // namespace

// Goes through the list twice: the first pass checks each record, the second builds. A damaged
// record therefore returns false before any layer has been added to the room. A null room or a
// zero list offset counts as success with nothing to build.
bool Layer_BuildFromRoomData(CRoom* room, uint32_t listOffset, const RoomChunkBounds& bounds) {
    if (room == nullptr || listOffset == 0) return true;
    if (!g_Rooms.layers.poolsReady) Layer_InitPools();
    uint32_t count;
    if (!bounds.HoldsList(listOffset, 4, "the layer list", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        LayerContext c{bounds, i, {}};
        if (!CheckLayer(c, U32(listOffset + 4 + 4ull * i))) return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = U32(listOffset + 4 + 4ull * i);
        CLayer* layer = Layer_NewLayerRecord();
        // Points into the package. Layer_CopyRoomLayers shares such a name and duplicates one that
        // lies elsewhere.
        layer->m_name = TextAt(U32(record));
        layer->m_id = I32(record + 4);
        layer->m_depth = I32(record + 12);
        layer->m_x = F32(record + 16);
        layer->m_y = F32(record + 20);
        layer->m_hspeed = F32(record + 24);
        layer->m_vspeed = F32(record + 28);
        layer->m_visible = U32(record + 32) != 0;
        layer->m_fxActive = layer->m_fxRequested = U32(record + 36) != 0;
        // Must come before BuildElements, which adjusts the info for an effect layer. Without a
        // type offset the layer gets no info, and its parameters, though checked, are not used.
        if (U32(record + 40) != 0) layer->m_effectInfo = BuildEffectInfo(record);
        BuildElements(room, layer, record);
        Layer_InsertIntoRoom(room, layer);
        // Keeps the highest layer id met in package data so far, over all calls.
        g_Rooms.layers.maxDataLayerId = std::max(g_Rooms.layers.maxDataLayerId, layer->m_id);
    }
    return true;
}

// A deep copy: names, texts and value arrays are allocated anew, so source and copy can each go to
// LayerEffectInfo_Free on their own.
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* source) {
    if (source == nullptr) return nullptr;
    auto* info = static_cast<LayerEffectInfo*>(MEMORY_ALLOC_ZERO(sizeof(LayerEffectInfo)));
    info->typeName = source->typeName != nullptr ? String_Duplicate(source->typeName) : nullptr;
    info->affectsSingleLayer = source->affectsSingleLayer;
    info->paramCount = source->paramCount;
    if (source->paramCount > 0)
        info->params = static_cast<LayerEffectParam*>(MEMORY_ALLOC_ZERO(sizeof(LayerEffectParam) * static_cast<size_t>(source->paramCount)));
    for (int32_t i = 0; i < source->paramCount; ++i) {
        const LayerEffectParam& from = source->params[i];
        LayerEffectParam& to = info->params[i];
        to.name = from.name != nullptr ? String_Duplicate(from.name) : nullptr;
        to.type = from.type;
        to.count = from.count;
        // The zeroed allocation has already left values null for an empty parameter.
        if (from.count <= 0) continue;
        if (from.type == LAYER_EFFECT_PARAM_TEXT) {
            auto** values = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * static_cast<size_t>(from.count)));
            for (int32_t k = 0; k < from.count; ++k) {
                const char* text = static_cast<char**>(from.values)[k];
                values[k] = text != nullptr ? String_Duplicate(text) : nullptr;
            }
            to.values = values;
        } else {
            // Flags take one byte each and the other non-text types four: three flags copy 3
            // bytes, three floats 12.
            const size_t bytes = static_cast<size_t>(from.count) * (from.type == LAYER_EFFECT_PARAM_BOOL ? 1 : 4);
            to.values = MEMORY_ALLOC(bytes);
            std::memcpy(to.values, from.values, bytes);
        }
    }
    return info;
}

// Frees from the inside out, since the texts are reached through the value arrays and those
// through the parameter array. The strings must be heap copies, which is why BuildEffectInfo
// duplicates the package's texts.
void LayerEffectInfo_Free(LayerEffectInfo* info) {
    if (info == nullptr) return;
    for (int32_t i = 0; i < info->paramCount; ++i) {
        LayerEffectParam& param = info->params[i];
        MemoryManager_Free(param.name);
        if (param.type == LAYER_EFFECT_PARAM_TEXT)
            for (int32_t k = 0; k < param.count; ++k) MemoryManager_Free(static_cast<char**>(param.values)[k]);
        MemoryManager_Free(param.values);
    }
    MemoryManager_Free(info->params);
    MemoryManager_Free(info->typeName);
    MemoryManager_Free(info);
}

namespace {

// A copy of an element in a fresh pool record, keeping its id; null for what is not copied.
CLayerElementBase* CopyElement(const CLayerElementBase* from) {
    switch (from->m_type) {
    case LAYER_ELEMENT_BACKGROUND: {
        const auto* s = static_cast<const CLayerBackgroundElement*>(from);
        // Tested before a pool record is taken, so that a skipped background leaves no unused
        // element behind.
        if (s->m_settings == nullptr) return nullptr;
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        e->m_settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC(sizeof(LayerBackgroundSettings)));
        *e->m_settings = *s->m_settings;
        e->m_name = s->m_name;
        return e;
    }
    case LAYER_ELEMENT_INSTANCE: {
        CLayerInstanceElement* e = Layer_NewInstanceElement();
        e->m_instanceId = static_cast<const CLayerInstanceElement*>(from)->m_instanceId;
        return e;
    }
    case LAYER_ELEMENT_SPRITE: {
        const auto* s = static_cast<const CLayerSpriteElement*>(from);
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        e->m_spriteIndex = s->m_spriteIndex;
        e->m_imageIndex = e->m_sequencePosition = s->m_imageIndex;
        e->m_imageSpeed = s->m_imageSpeed;
        e->m_speedType = s->m_speedType;
        e->m_xscale = s->m_xscale;
        e->m_yscale = s->m_yscale;
        e->m_angle = s->m_angle;
        e->m_colour = s->m_colour;
        e->m_alpha = s->m_alpha;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_name = s->m_name;
        return e;
    }
    case LAYER_ELEMENT_TILEMAP: {
        const auto* s = static_cast<const CLayerTilemapElement*>(from);
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        e->m_tileSetIndex = s->m_tileSetIndex;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_width = s->m_width;
        e->m_height = s->m_height;
        e->m_animationClock = s->m_animationClock;
        e->m_name = s->m_name;
        // Negative sizes count as zero, and the product is formed in 64 bits.
        const uint64_t cells = static_cast<uint64_t>(std::max(s->m_width, 0)) * static_cast<uint64_t>(std::max(s->m_height, 0));
        if (cells > 0 && s->m_cells != nullptr) {
            // The copy gets its own cells even when the source reads them from the package, so an
            // edit in one room does not show in the other.
            e->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC(cells * sizeof(uint32_t)));
            std::memcpy(e->m_cells, s->m_cells, cells * sizeof(uint32_t));
        }
        return e;
    }
    case LAYER_ELEMENT_PARTICLE_SYSTEM: {
        CLayerParticleSystemElement* e = Layer_NewParticleSystemElement();
        e->m_systemId = static_cast<const CLayerParticleSystemElement*>(from)->m_systemId;
        e->m_name = from->m_name;
        return e;
    }
    case LAYER_ELEMENT_TILE: {
        CLayerTileElement* e = Layer_NewTileElement();
        // Saves the base part of the new record, with its type, links and initialised state. The
        // memcpy overwrites it with the source's, which would tie the copy into the source's list;
        // the next line puts it back. The name is part of the base, so it is copied separately.
        CLayerElementBase head = *e;
        std::memcpy(static_cast<void*>(e), from, sizeof(CLayerTileElement));
        static_cast<CLayerElementBase&>(*e) = head;
        e->m_name = from->m_name;
        return e;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        CLayerSequenceElement* e = Layer_NewSequenceElement();
        CLayerElementBase head = *e;
        std::memcpy(static_cast<void*>(e), from, sizeof(CLayerSequenceElement));
        // Same restoration as for tiles: the copy keeps its own links and state and takes just the
        // sequence fields from the source.
        static_cast<CLayerElementBase&>(*e) = head;
        e->m_scriptChangeMask = 0;
        e->m_name = from->m_name;
        return e;
    }
    default:
        // Old tile batches come from no package: nothing builds them to be copied.
        return nullptr;
    }
}

} // namespace

// Replaces the destination's layers with copies of the source's, keeping layer and element ids.
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source) {
    // Copying a room onto itself must stop here, because the clearing below would remove the
    // layers about to be read.
    if (destination == nullptr || source == nullptr || destination == source) return;
    Layer_ClearRoom(destination);
    destination->ClearFxLayers();
    for (const CLayer* from = source->m_layersFirst; from != nullptr; from = from->m_next) {
        CLayer* layer = Layer_NewLayerRecord();
        layer->m_id = from->m_id;
        layer->m_depth = from->m_depth;
        layer->m_x = from->m_x;
        layer->m_y = from->m_y;
        layer->m_hspeed = from->m_hspeed;
        layer->m_vspeed = from->m_vspeed;
        layer->m_visible = from->m_visible;
        layer->m_fxActive = from->m_fxActive;
        layer->m_fxRequested = from->m_fxRequested;
        layer->m_shader = from->m_shader;
        Layer_StoreScriptValue(layer, &layer->m_beginScript, &from->m_beginScript);
        Layer_StoreScriptValue(layer, &layer->m_endScript, &from->m_endScript);
        Layer_StoreScriptValue(layer, &layer->m_fxValue, &from->m_fxValue);
        // Runs after the scripts are stored, since the two tests look at the new layer.
        if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_MakeScriptInstance();
        layer->m_effectInfo = LayerEffectInfo_Copy(from->m_effectInfo);
        layer->m_name = from->m_name == nullptr || GameData_Contains(from->m_name) ? from->m_name
                                                                                    : String_Duplicate(from->m_name);
        for (const CLayerElementBase* e = from->m_elements.first; e != nullptr; e = e->m_next) {
            CLayerElementBase* copy = CopyElement(e);
            if (copy == nullptr) continue;
            // Overrides the pool record's id before linking, so the copy answers to the same id in
            // the destination room.
            copy->m_id = e->m_id;
            Layer_LinkElement(destination, layer, copy, false);
        }
        // Appending while walking the source from its first layer keeps the layers in the same
        // order.
        Layer_AppendToRoom(destination, layer);
    }
}
