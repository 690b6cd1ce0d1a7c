/*
 * Turns one layer of a room into a flat save record and back. The record is a fixed header
 * followed by four groups, backgrounds, tilemaps, sprites and tiles, each a count and then its
 * elements. Nothing in it labels a field, so every Write function and its Read counterpart must
 * keep the same order and widths. Damage shows in the reader's Ok state, which the load tests
 * before it makes the layer and before it links each element. Layer_InitRestoredElements is a
 * separate pass over a whole room, for layers that are already loaded.
 */
#include "rooms/layer_save.h"

#include <cstring>

#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"
#include "objects/save_record.h"
#include "rooms/layer_scripts.h"
#include "rooms/layers.h"
#include "rooms/room.h"

namespace {

// A layer's script or effect value as the record keeps it: -1 for an object (a method) or, for the
// effect value, undefined; else the value as an integer.
int32_t ScriptNumber(const RValue* value, bool undefinedIsNone) {
    // A method has no number to save, so it becomes -1. Numbers lose their fraction, so 12.9 is
    // saved as 12, and kinds without a case of their own also give -1.
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_OBJECT || (undefinedIsNone && kind == KIND_UNDEFINED)) return -1;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: return static_cast<int32_t>(value->real);
    case KIND_INT32: return value->i32;
    case KIND_INT64: return static_cast<int32_t>(value->i64);
    default: return -1;
    }
}

// The smallest saved element of each group, so that a count the bytes cannot hold is refused
// before anything is made.
constexpr int32_t kBackgroundBytes = 13 * 4;
// Leaves the cells out, since a tilemap of zero width or height has none.
constexpr int32_t kTilemapBytes = 4 + 1 + 6 * 4 + 4;
// Ten fields of four bytes, 40 in all, as WriteSprite puts them.
constexpr int32_t kSpriteBytes = 10 * 4;
// Thirteen fields of four bytes make 52, so 100 remaining bytes can hold one tile and a count of 2
// is too large. A field added to WriteTile has to be added here and in ReadTiles too.
constexpr int32_t kTileBytes = 13 * 4;

void WriteBackground(SaveWriter& out, const LayerBackgroundSettings& s) {
    // Flags take a full four bytes like the other fields, which is what makes the record 13 times
    // 4 bytes long.
    out.S32(s.visible);
    out.S32(s.foreground);
    out.S32(s.spriteIndex);
    out.S32(s.htiled);
    out.S32(s.vtiled);
    out.F32(s.xscale);
    out.F32(s.yscale);
    out.S32(s.stretch);
    // The blend colour travels as a signed number with the same bits; ReadBackgrounds casts it
    // back.
    out.S32(static_cast<int32_t>(s.blend));
    out.F32(s.alpha);
    out.F32(s.imageIndex);
    out.F32(s.imageSpeed);
    out.S32(s.speedType);
}

void WriteTilemap(SaveWriter& out, const CLayerTilemapElement& t) {
    out.S32(t.m_tileSetIndex);
    out.String(t.m_name);
    out.F32(t.m_x);
    out.F32(t.m_y);
    out.S32(t.m_width);
    out.S32(t.m_height);
    out.F32(t.m_animationClock);
    // The product is taken in 64 bits because two valid 32-bit sides can exceed 32 bits: 70000 by
    // 70000 is 4,900,000,000 cells. A negative side counts as 0.
    const int64_t cells = int64_t{t.m_width > 0 ? t.m_width : 0} * (t.m_height > 0 ? t.m_height : 0);
    // The reader works out the number of cells from width and height alone, so a tilemap without a
    // cell block still writes its zeros. A 3 by 2 map takes 6 values, or 24 bytes, either way.
    for (int64_t i = 0; i < cells; ++i) out.U32(t.m_cells != nullptr ? t.m_cells[i] : 0);
    out.U32(t.m_mask);
}

void WriteSprite(SaveWriter& out, const CLayerSpriteElement& s) {
    // The image index and sequence position are not part of the record; ReadSprites starts both at
    // 0.
    out.S32(s.m_spriteIndex);
    out.F32(s.m_imageSpeed);
    out.S32(s.m_speedType);
    out.F32(s.m_xscale);
    out.F32(s.m_yscale);
    out.F32(s.m_angle);
    out.U32(s.m_colour);
    out.F32(s.m_alpha);
    out.F32(s.m_x);
    out.F32(s.m_y);
}

void WriteTile(SaveWriter& out, const CLayerTileElement& t) {
    out.S32(t.m_visible);
    out.S32(t.m_index);
    out.F32(t.m_x);
    out.F32(t.m_y);
    out.S32(t.m_width);
    out.S32(t.m_height);
    out.F32(t.m_xscale);
    out.F32(t.m_yscale);
    out.F32(t.m_spare);
    out.U32(t.m_colour);
    out.F32(t.m_alpha);
    out.S32(t.m_left);
    out.S32(t.m_top);
}

// A background without settings is not counted, because Layer_SaveToBuffer skips it when writing.
// The two tests must agree, or the count would promise an element that never follows.
int32_t CountOf(const CLayer* layer, uint32_t type) {
    int32_t count = 0;
    for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_type == type && (type != LAYER_ELEMENT_BACKGROUND ||
                                  static_cast<const CLayerBackgroundElement*>(e)->m_settings != nullptr))
            ++count;
    return count;
}

// Links a read element into the layer, or gives it back when its record was damaged.
void Keep(SaveReader& in, CRoom* room, CLayer* layer, CLayerElementBase* element) {
    // Called once all fields of the element are read, so one test covers them all. A damaged
    // element is not yet in any list and has to be freed here.
    if (!in.Ok()) {
        Layer_FreeElementRecord(element);
        return;
    }
    // Element ids are not in the record, so each restored element gets a new one; the layer itself
    // keeps its saved id.
    element->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, element, false);
}

void ReadBackgrounds(SaveReader& in, CRoom* room, CLayer* layer) {
    const int32_t count = in.Count(kBackgroundBytes);
    // Testing Ok on each pass stops the loop at the first damaged element. Those read before it
    // stay linked in the layer.
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        // The settings are a separate block that must exist before the fields are read into it; an
        // element without one would be left out of the next save.
        e->m_settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
        LayerBackgroundSettings& s = *e->m_settings;
        s.visible = in.S32() != 0;
        s.foreground = in.S32() != 0;
        s.spriteIndex = in.S32();
        s.htiled = in.S32() != 0;
        s.vtiled = in.S32() != 0;
        s.xscale = in.F32();
        s.yscale = in.F32();
        s.stretch = in.S32() != 0;
        s.blend = static_cast<uint32_t>(in.S32());
        s.alpha = in.F32();
        s.imageIndex = in.F32();
        s.imageSpeed = in.F32();
        s.speedType = in.S32();
        e->m_name = layer->m_name;
        Keep(in, room, layer, e);
    }
}

void ReadTilemaps(SaveReader& in, CRoom* room, CLayer* layer) {
    const int32_t count = in.Count(kTilemapBytes);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        e->m_tileSetIndex = in.S32();
        // The saved name must still be read, or the position fields after it would be taken from
        // the wrong bytes.
        in.String(); // the layer's own name stands for it, as in the package's rooms
        e->m_name = layer->m_name;
        e->m_x = in.F32();
        e->m_y = in.F32();
        e->m_width = in.S32();
        e->m_height = in.S32();
        e->m_animationClock = in.F32();
        const int64_t cells = int64_t{e->m_width} * e->m_height;
        // A cell takes four bytes, so the grid may have at most a quarter of the budget: with 400,
        // 10 by 10 passes and 11 by 10 fails. The sides are tested for sign separately, since -2
        // by -3 would give a harmless-looking 6. This has to come before the allocation, whose
        // size is taken from the record.
        if (in.Ok() && (e->m_width < 0 || e->m_height < 0 || cells > in.Budget() / 4)) in.Fail();
        if (in.Ok() && cells > 0) {
            e->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(cells) * sizeof(uint32_t)));
            for (int64_t c = 0; c < cells; ++c) e->m_cells[c] = in.U32();
        }
        // Also reached after a refused grid; Keep then frees the element.
        e->m_mask = in.U32();
        Keep(in, room, layer, e);
    }
}

void ReadSprites(SaveReader& in, CRoom* room, CLayer* layer) {
    const int32_t count = in.Count(kSpriteBytes);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        e->m_spriteIndex = in.S32();
        e->m_imageSpeed = in.F32();
        e->m_speedType = in.S32();
        e->m_xscale = in.F32();
        e->m_yscale = in.F32();
        e->m_angle = in.F32();
        e->m_colour = in.U32();
        e->m_alpha = in.F32();
        e->m_x = in.F32();
        e->m_y = in.F32();
        e->m_imageIndex = 0.0f;
        e->m_sequencePosition = 0.0f;
        Keep(in, room, layer, e);
    }
}

void ReadTiles(SaveReader& in, CRoom* room, CLayer* layer) {
    const int32_t count = in.Count(kTileBytes);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        CLayerTileElement* e = Layer_NewTileElement();
        e->m_visible = in.S32() != 0;
        e->m_index = in.S32();
        e->m_x = in.F32();
        e->m_y = in.F32();
        e->m_width = in.S32();
        e->m_height = in.S32();
        e->m_xscale = in.F32();
        e->m_yscale = in.F32();
        e->m_spare = in.F32();
        e->m_colour = in.U32();
        e->m_alpha = in.F32();
        e->m_left = in.S32();
        e->m_top = in.S32();
        Keep(in, room, layer, e);
    }
}

} // namespace

void Layer_SaveToBuffer(const CLayer* layer, SaveWriter& out) {
    // The id is saved so that the restored layer answers to the same one.
    out.S32(layer->m_id);
    out.String(layer->m_name);
    out.S32(layer->m_depth);
    out.F32(layer->m_x);
    out.F32(layer->m_y);
    out.F32(layer->m_hspeed);
    out.F32(layer->m_vspeed);
    // Written as exactly 0 or 1, because the load takes these two fields with Flag.
    out.S32(layer->m_visible != 0 ? 1 : 0);
    out.S32(layer->m_dynamic != 0 ? 1 : 0);
    out.S32(ScriptNumber(&layer->m_beginScript, false));
    out.S32(ScriptNumber(&layer->m_endScript, false));
    out.S32(ScriptNumber(&layer->m_fxValue, true));
    out.S32(layer->m_shader);

    // Each group walks the whole element list again and picks out its own type. Order within a
    // type is kept in the record, but how the types were interleaved is not, and elements of other
    // types are not written.
    out.S32(CountOf(layer, LAYER_ELEMENT_BACKGROUND));
    for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_type == LAYER_ELEMENT_BACKGROUND && static_cast<const CLayerBackgroundElement*>(e)->m_settings != nullptr)
            WriteBackground(out, *static_cast<const CLayerBackgroundElement*>(e)->m_settings);
    out.S32(CountOf(layer, LAYER_ELEMENT_TILEMAP));
    for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_type == LAYER_ELEMENT_TILEMAP) WriteTilemap(out, *static_cast<const CLayerTilemapElement*>(e));
    out.S32(CountOf(layer, LAYER_ELEMENT_SPRITE));
    for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_type == LAYER_ELEMENT_SPRITE) WriteSprite(out, *static_cast<const CLayerSpriteElement*>(e));
    out.S32(CountOf(layer, LAYER_ELEMENT_TILE));
    for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_type == LAYER_ELEMENT_TILE) WriteTile(out, *static_cast<const CLayerTileElement*>(e));
}

bool Layer_LoadFromBuffer(CRoom* room, SaveReader& in) {
    // The whole header goes into locals first, so a damaged one can be refused without a layer to
    // undo.
    const int32_t id = in.S32();
    const std::string name = in.String();
    const int32_t depth = in.S32();
    const float x = in.F32();
    const float y = in.F32();
    const float hspeed = in.F32();
    const float vspeed = in.F32();
    const bool visible = in.Flag();
    const bool dynamic = in.Flag();
    const int32_t beginScript = in.S32();
    const int32_t endScript = in.S32();
    const int32_t fxValue = in.S32();
    const int32_t shader = in.S32();
    if (!in.Ok() || room == nullptr) return false;

    CLayer* layer = Layer_NewLayerRecord();
    layer->m_id = id;
    // The layer needs its own copy, as the local string ends with this function.
    layer->m_name = String_Duplicate(name.c_str());
    layer->m_depth = depth;
    layer->m_x = x;
    layer->m_y = y;
    layer->m_hspeed = hspeed;
    layer->m_vspeed = vspeed;
    layer->m_visible = visible ? 1 : 0;
    layer->m_dynamic = dynamic ? 1 : 0;
    // The setters take script values, so the saved numbers are wrapped again. A method saved as -1
    // comes back as the number -1.
    const RValue begin = RValue_Number(beginScript);
    const RValue end = RValue_Number(endScript);
    RValue fx;
    RValue_InitUndefined(&fx);
    RValue_SetInt32(&fx, fxValue);
    Layer_SetBeginScript(layer, &begin);
    Layer_SetEndScript(layer, &end);
    Layer_SetFxValue(layer, &fx);
    layer->m_shader = shader;
    // In the room at once: whatever follows, the room owns the layer and lets it go with itself.
    Layer_InsertIntoRoom(room, layer);

    // The order of these four calls is the order of the groups in the record.
    ReadBackgrounds(in, room, layer);
    ReadTilemaps(in, room, layer);
    ReadSprites(in, room, layer);
    ReadTiles(in, room, layer);
    // False here differs from the early return above: the room already holds the layer, with
    // whatever elements were read before the damage.
    return in.Ok();
}

void Layer_InitRestoredElements(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // A load that is refused makes nothing: the scratch instance of layer scripts comes with
        // the room that runs them.
        if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_MakeScriptInstance();
        // Tiles and other element types are passed over and stay as they were linked.
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
            if (e->m_type == LAYER_ELEMENT_BACKGROUND || e->m_type == LAYER_ELEMENT_TILEMAP ||
                e->m_type == LAYER_ELEMENT_SPRITE)
                Layer_InitElement(room, layer, e);
    }
}
