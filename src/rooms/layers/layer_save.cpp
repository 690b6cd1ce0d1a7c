/*
 * Writes a layer with its background, tilemap, sprite and tile elements to a game save and builds
 * it again from one. Each kind of record has a single field list, a template run by the writer, by
 * the reader and by the count of smallest bytes, so the three cannot drift apart. Loading reads
 * the layer's settings into a SavedLayer, makes the layer from its pool, puts it in the room and
 * then links the elements group by group. The elements become live only in a later pass,
 * Layer_InitRestoredElements, which has to follow the load.
 */
#include "rooms/layers/layer_save.h"

#include <iterator>
#include <string>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/saves/save_fields.h"
#include "objects/saves/save_record.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"

namespace {

// A layer's script or effect value as the record keeps it: -1 for an object (a method) or, for the
// effect value, undefined; else the value as an integer.
int32_t ScriptNumber(const RValue* value, bool undefinedIsNone) {
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_OBJECT || (undefinedIsNone && kind == KIND_UNDEFINED)) return -1;
    // A real loses its fraction, so 7.9 is kept as 7, and a 64-bit integer is narrowed to 32 bits.
    // A kind not listed gives -1, which Layer_ScriptIsSet reads as no script.
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: return static_cast<int32_t>(value->real);
    case KIND_INT32: return value->i32;
    case KIND_INT64: return static_cast<int32_t>(value->i64);
    default: return -1;
    }
}

// The field lists of the saved groups: each layer's backgrounds, tilemaps, sprites and tiles.
template <typename Walk, typename Settings>
void BackgroundElementFields(Walk& walk, Settings& s) {
    // The order of these calls is the layout of the record. Adding, dropping or moving one changes
    // writing and reading together, but a save made with the former list no longer lines up.
    walk.Nonzero(s.visible);
    walk.Nonzero(s.foreground);
    walk.S32(s.spriteIndex);
    walk.Nonzero(s.htiled);
    walk.Nonzero(s.vtiled);
    walk.F32(s.xscale);
    walk.F32(s.yscale);
    walk.Nonzero(s.stretch);
    walk.S32(s.blend);
    walk.F32(s.alpha);
    walk.F32(s.imageIndex);
    walk.F32(s.imageSpeed);
    walk.S32(s.speedType);
}

// The name is the layer's own, as in the package's rooms: it is written, and read as nothing.
template <typename Walk, typename Tilemap>
void TilemapElementFields(Walk& walk, Tilemap& t) {
    walk.S32(t.m_tileSetIndex);
    walk.UnownedText(t.m_name);
    walk.F32(t.m_x);
    walk.F32(t.m_y);
    // Width and height must come before the grid: on reading, the Grid call below takes its size
    // from the two values just read.
    walk.S32(t.m_width);
    walk.S32(t.m_height);
    walk.F32(t.m_animationClock);
    walk.Grid(t.m_cells, t.m_width, t.m_height);
    walk.U32(t.m_mask);
}

template <typename Walk, typename Sprite>
void SpriteElementFields(Walk& walk, Sprite& s) {
    // The image index, the sequence position and the sequence direction are not listed.
    // ReadElement sets the first two to 0, and the direction keeps the 1 that the pool gives it.
    walk.S32(s.m_spriteIndex);
    walk.F32(s.m_imageSpeed);
    walk.S32(s.m_speedType);
    walk.F32(s.m_xscale);
    walk.F32(s.m_yscale);
    walk.F32(s.m_angle);
    walk.U32(s.m_colour);
    walk.F32(s.m_alpha);
    walk.F32(s.m_x);
    walk.F32(s.m_y);
}

template <typename Walk, typename Tile>
void TileElementFields(Walk& walk, Tile& t) {
    // No name or id is listed: a restored tile gets a fresh id in Layer_LoadFromBuffer, as do the
    // elements of the other groups.
    walk.Nonzero(t.m_visible);
    walk.S32(t.m_index);
    walk.F32(t.m_x);
    walk.F32(t.m_y);
    walk.S32(t.m_width);
    walk.S32(t.m_height);
    walk.F32(t.m_xscale);
    walk.F32(t.m_yscale);
    walk.F32(t.m_spare);
    walk.U32(t.m_colour);
    walk.F32(t.m_alpha);
    walk.S32(t.m_left);
    walk.S32(t.m_top);
}

// A layer's own settings as the record keeps them; the layer is made only once they read whole.
struct SavedLayer {
    int32_t id;
    std::string name;
    int32_t depth;
    float x;
    float y;
    float hspeed;
    float vspeed;
    bool visible;
    bool dynamic;
    // The three script values are held as the integers ScriptNumber gives, so a method does not
    // survive a save and comes back as -1.
    int32_t beginScript;
    int32_t endScript;
    int32_t fxValue;
    int32_t shader;
};

template <typename Walk, typename Layer>
void SavedLayerFields(Walk& walk, Layer& l) {
    // m_fxActive and m_fxRequested are not in this list, so a restored layer starts from the 1
    // that ResetLayer gives both.
    walk.S32(l.id);
    walk.Text(l.name);
    walk.S32(l.depth);
    walk.F32(l.x);
    walk.F32(l.y);
    walk.F32(l.hspeed);
    walk.F32(l.vspeed);
    walk.Flag(l.visible);
    walk.Flag(l.dynamic);
    walk.S32(l.beginScript);
    walk.S32(l.endScript);
    walk.S32(l.fxValue);
    walk.S32(l.shader);
}

// The groups in the order they are saved.
constexpr uint32_t kSavedGroups[] = {LAYER_ELEMENT_BACKGROUND, LAYER_ELEMENT_TILEMAP, LAYER_ELEMENT_SPRITE,
                                     LAYER_ELEMENT_TILE};

// A background element without settings is not saved.
bool Saved(const CLayerElementBase* e, uint32_t type) {
    // Both the counting and the writing pass of Layer_SaveToBuffer use this test, so the count
    // written always matches the elements behind it.
    return e->m_type == type &&
           (type != LAYER_ELEMENT_BACKGROUND || static_cast<const CLayerBackgroundElement*>(e)->m_settings != nullptr);
}

// Call it only for elements that pass Saved: the background case dereferences m_settings without a
// check.
void WriteElement(SaveFieldWriter& walk, const CLayerElementBase* e) {
    switch (e->m_type) {
    case LAYER_ELEMENT_BACKGROUND:
        return BackgroundElementFields(walk, *static_cast<const CLayerBackgroundElement*>(e)->m_settings);
    case LAYER_ELEMENT_TILEMAP: return TilemapElementFields(walk, *static_cast<const CLayerTilemapElement*>(e));
    case LAYER_ELEMENT_SPRITE: return SpriteElementFields(walk, *static_cast<const CLayerSpriteElement*>(e));
    case LAYER_ELEMENT_TILE: return TileElementFields(walk, *static_cast<const CLayerTileElement*>(e));
    default: return;
    }
}

// A new element of a saved group, read; null (and the record failed) when it was damaged.
CLayerElementBase* ReadElement(SaveFieldReader& walk, SaveReader& in, uint32_t type, const CLayer* layer) {
    CLayerElementBase* made = nullptr;
    switch (type) {
    case LAYER_ELEMENT_BACKGROUND: {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        // The element owns this block; Layer_FreeElementRecord frees it together with the record.
        e->m_settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
        BackgroundElementFields(walk, *e->m_settings);
        // The pointer is shared with the layer, not copied, so the element must not free it and
        // must not outlive the layer's name.
        e->m_name = layer->m_name;
        made = e;
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        TilemapElementFields(walk, *e);
        // Set after the fields are read, since the name in the record is passed over.
        e->m_name = layer->m_name;
        made = e;
        break;
    }
    case LAYER_ELEMENT_SPRITE: {
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        SpriteElementFields(walk, *e);
        // Neither value is in the record, so a restored sprite starts at frame 0 with its sequence
        // head at 0.
        e->m_imageIndex = 0.0f;
        e->m_sequencePosition = 0.0f;
        made = e;
        break;
    }
    case LAYER_ELEMENT_TILE: {
        CLayerTileElement* e = Layer_NewTileElement();
        TileElementFields(walk, *e);
        made = e;
        break;
    }
    default:
        return nullptr;
    }
    // The reader's state is tested once, after all the fields. On damage the half-read element
    // goes back to its pool, and its settings or own cells are freed on the way. It is not yet
    // linked to the layer, so nothing else points at it.
    if (in.Ok()) return made;
    Layer_FreeElementRecord(made);
    return nullptr;
}

// The least one element of the group can take up, passed to in.Count with each group. It is worked
// out from the field lists, so it follows any change to them.
int32_t SmallestElementBytes(uint32_t type) {
    switch (type) {
    case LAYER_ELEMENT_BACKGROUND: return SaveFields_SmallestBytes<LayerBackgroundSettings>(BackgroundElementFields);
    case LAYER_ELEMENT_TILEMAP: return SaveFields_SmallestBytes<CLayerTilemapElement>(TilemapElementFields);
    case LAYER_ELEMENT_SPRITE: return SaveFields_SmallestBytes<CLayerSpriteElement>(SpriteElementFields);
    case LAYER_ELEMENT_TILE: return SaveFields_SmallestBytes<CLayerTileElement>(TileElementFields);
    default: return 0;
    }
}

} // namespace

void Layer_SaveToBuffer(const CLayer* layer, SaveWriter& out) {
    SaveFieldWriter walk(out);
    // The values are given by position and must follow the order of the members of SavedLayer. A
    // null name is saved as an empty one.
    const SavedLayer saved{layer->m_id,
                           layer->m_name != nullptr ? layer->m_name : "",
                           layer->m_depth,
                           layer->m_x,
                           layer->m_y,
                           layer->m_hspeed,
                           layer->m_vspeed,
                           layer->m_visible != 0,
                           layer->m_dynamic != 0,
                           ScriptNumber(&layer->m_beginScript, false),
                           ScriptNumber(&layer->m_endScript, false),
                           ScriptNumber(&layer->m_fxValue, true),
                           layer->m_shader};
    SavedLayerFields(walk, saved);
    // Each group is its count followed by its elements in list order. A layer holding two sprites,
    // an instance and a tile gives the counts 0, 0, 2 and 1, with the two sprites after the 2; the
    // instance is passed over.
    for (uint32_t type : kSavedGroups) {
        int32_t count = 0;
        for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
            if (Saved(e, type)) ++count;
        out.S32(count);
        for (const CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
            if (Saved(e, type)) WriteElement(walk, e);
    }
}

bool Layer_LoadFromBuffer(CRoom* room, SaveReader& in) {
    SaveFieldReader walk(in);
    SavedLayer saved{};
    SavedLayerFields(walk, saved);
    // Damage found up to here leaves the room untouched, as no layer has been made yet. A null
    // room is refused only after the settings have been read.
    if (!in.Ok() || room == nullptr) return false;

    CLayer* layer = Layer_NewLayerRecord();
    layer->m_id = saved.id;
    // Copied because saved.name ends with this function, while the layer keeps its name.
    layer->m_name = String_Duplicate(saved.name.c_str());
    layer->m_depth = saved.depth;
    layer->m_x = saved.x;
    layer->m_y = saved.y;
    layer->m_hspeed = saved.hspeed;
    layer->m_vspeed = saved.vspeed;
    layer->m_visible = saved.visible ? 1 : 0;
    layer->m_dynamic = saved.dynamic ? 1 : 0;
    // Scripts come back as real numbers. If a setter refuses one, the layer keeps the -1 from its
    // pool record.
    const RValue begin = RValue_Number(saved.beginScript);
    const RValue end = RValue_Number(saved.endScript);
    RValue fx;
    RValue_InitUndefined(&fx);
    // An effect value that was undefined when saved comes back as the integer -1, not as
    // undefined.
    RValue_SetInt32(&fx, saved.fxValue);
    Layer_SetBeginScript(layer, &begin);
    Layer_SetEndScript(layer, &end);
    Layer_SetFxValue(layer, &fx);
    layer->m_shader = saved.shader;
    // In the room at once: whatever follows, the room owns the layer and lets it go with itself.
    Layer_InsertIntoRoom(room, layer);

    // The groups carry no tag, so they must be read in the order Layer_SaveToBuffer wrote them.
    for (uint32_t type : kSavedGroups) {
        const int32_t count = in.Count(SmallestElementBytes(type));
        // Once the reader has failed, the outer loop still visits the later groups, but this test
        // keeps them from making elements.
        for (int32_t i = 0; i < count && in.Ok(); ++i) {
            CLayerElementBase* e = ReadElement(walk, in, type, layer);
            if (e == nullptr) break;
            // Element ids are not in the record, so each element gets a new one before it is
            // linked.
            e->m_id = Layer_NewElementId();
            Layer_LinkElement(room, layer, e, false);
        }
    }
    return in.Ok();
}

int32_t Layer_SmallestSavedBytes() {
    // Each of the four groups has at least its 4-byte count, which adds 16 bytes to the smallest
    // settings.
    return SaveFields_SmallestBytes<SavedLayer>(SavedLayerFields) + 4 * static_cast<int32_t>(std::size(kSavedGroups));
}

void Layer_InitRestoredElements(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // A load that is refused makes nothing: the scratch instance of layer scripts comes with
        // the room that runs them.
        if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_MakeScriptInstance();
        // Elements are picked by type alone, whether or not they came from a save; tiles and the
        // remaining kinds are passed over.
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
            if (e->m_type == LAYER_ELEMENT_BACKGROUND || e->m_type == LAYER_ELEMENT_TILEMAP ||
                e->m_type == LAYER_ELEMENT_SPRITE)
                Layer_InitElement(room, layer, e);
    }
}
