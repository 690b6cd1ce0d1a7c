#pragma once

#include <cstdint>

#include "foundation/containers/order_copy.h"
#include "script/values/value.h"

class CInstance;
class CRoom;

// The kinds of layer element.
enum LayerElementType : uint32_t {
    LAYER_ELEMENT_UNDEFINED = 0,
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_OLD_TILEMAP = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE_SYSTEM = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};
constexpr int32_t LAYER_ELEMENT_KIND_COUNT = 9;

class CLayer;
class Layer_GCProxy;

// Parameter value kinds of a layer effect.
enum LayerEffectParamType : uint32_t {
    LAYER_EFFECT_PARAM_FLOAT = 1,
    LAYER_EFFECT_PARAM_INT = 2,
    LAYER_EFFECT_PARAM_BOOL = 3,
    LAYER_EFFECT_PARAM_TEXT = 4,
};

struct LayerEffectParam {
    char* name;
    uint32_t type;
    int32_t count;
    void* values; // 4 bytes a value (float, int), 1 byte (bool), or a char* per value (text), each owned
};

// A layer's effect as the room data describes it; owned by its layer.
struct LayerEffectInfo {
    char* typeName;
    int32_t paramCount;
    LayerEffectParam* params;
    uint8_t affectsSingleLayer; // a filter on an ordinary layer, not an effect layer
};

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* source);
void LayerEffectInfo_Free(LayerEffectInfo* info);

// The head every element kind starts with.
struct CLayerElementBase {
    uint32_t m_type;
    int32_t m_id;
    uint8_t m_initialised;
    const char* m_name; // not owned: the layer's name or a text in the package
    CLayer* m_layer;
    CLayerElementBase* m_next;
    CLayerElementBase* m_previous;
};

struct LayerBackgroundSettings {
    uint8_t visible;
    uint8_t foreground;
    int32_t spriteIndex;
    uint8_t htiled;
    uint8_t vtiled;
    float xscale;
    float yscale;
    uint8_t stretch;
    uint32_t blend;
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t speedType; // 1: frames per game frame, otherwise frames per second
};

struct CLayerBackgroundElement : CLayerElementBase {
    LayerBackgroundSettings* m_settings;
};

struct CLayerInstanceElement : CLayerElementBase {
    int32_t m_instanceId;
    CInstance* m_instance; // null while not attached
};

// Room for 32 legacy tile records of an old tile batch.
struct OldTileRecord {
    uint8_t bytes[48];
};
struct OldTileBlock {
    OldTileRecord tiles[32];
    int32_t used;
    OldTileBlock* next;
    OldTileBlock* previous;
};

struct CLayerOldTilemapElement : CLayerElementBase {
    uint8_t* m_tileList; // i32 count, then per tile a pointer to its 48-byte record
    int32_t m_tileCount;
    OldTileBlock* m_blocksFirst;
    OldTileBlock* m_blocksLast;
    int32_t m_blockCount;
};

struct CLayerSpriteElement : CLayerElementBase {
    int32_t m_spriteIndex;
    float m_sequencePosition;
    float m_sequenceDirection;
    float m_imageIndex;
    float m_imageSpeed;
    int32_t m_speedType;
    float m_xscale;
    float m_yscale;
    float m_angle;
    uint32_t m_colour;
    float m_alpha;
    float m_x;
    float m_y;
};

struct CLayerTilemapElement : CLayerElementBase {
    int32_t m_tileSetIndex;
    float m_x;
    float m_y;
    int32_t m_width;  // cells
    int32_t m_height; // cells
    float m_animationClock;
    uint32_t* m_cells; // width x height words, row after row; may lie in the package
    uint32_t m_mask;
};

struct CLayerParticleSystemElement : CLayerElementBase {
    int32_t m_systemId;
};

struct CLayerTileElement : CLayerElementBase {
    uint8_t m_visible;
    int32_t m_index;
    float m_x;
    float m_y;
    int32_t m_width;
    int32_t m_height;
    float m_xscale;
    float m_yscale;
    float m_spare;
    uint32_t m_colour;
    float m_alpha;
    int32_t m_left;
    int32_t m_top;
};

struct CLayerSequenceElement : CLayerElementBase {
    int32_t m_sequenceIndex;
    int32_t m_instanceId;
    float m_speedScale;
    int32_t m_speedType;
    float m_xscale;
    float m_yscale;
    float m_angle;
    uint32_t m_colour;
    float m_alpha;
    float m_x;
    float m_y;
    float m_headPosition;
    uint32_t m_scriptChangeMask;
};

// Where a walk over a layer's elements that takes the next element before each visit stands: the
// element it visits next. An element unlinked from the list (removed, moved to another layer, or
// moved within the list) moves the place on to the element after it, so that a visit that takes
// the next element away neither has the walk read it nor ends the walk; one moved further on is
// met again there. A place a walk within a visit joins stands in front of the outer walk's.
struct LayerElementPlace {
    CLayerElementBase* next;
    LayerElementPlace* outer;
};

// An intrusive list of elements.
struct LayerElementList {
    CLayerElementBase* first;
    CLayerElementBase* last;
    int32_t count;
    // Of those, the ones the step animates (backgrounds, sprites and tilemaps): a layer of
    // instances alone is not walked every step for nothing.
    int32_t animated;
    uint64_t changes; // every link and unlink counts one (the draw walk's order copy follows it)
    LayerElementPlace* places; // the walks on the list, the newest first
};
// Whether the step animates an element of that kind (`CRoom::UpdateLayers`).
constexpr bool LayerElement_IsAnimated(uint32_t type) {
    return type == LAYER_ELEMENT_BACKGROUND || type == LAYER_ELEMENT_SPRITE || type == LAYER_ELEMENT_TILEMAP;
}

// One layer of a room.
class CLayer {
public:
    int32_t m_id;
    int32_t m_depth;
    float m_x;
    float m_y;
    float m_hspeed;
    float m_vspeed;
    uint8_t m_visible;
    uint8_t m_destroying;
    uint8_t m_dynamic;
    // The walks drawing the layer now (LayerHold), and whether it was destroyed meanwhile: it has
    // left the room, and the last walk to leave it frees its record.
    uint8_t m_held;
    uint8_t m_retired;
    const char* m_name; // owned unless it lies in the package; null for dynamic layers
    RValue m_beginScript;
    RValue m_endScript;
    uint8_t m_fxActive;
    uint8_t m_fxRequested;
    RValue m_fxValue;
    LayerEffectInfo* m_effectInfo;
    int32_t m_shader;
    LayerElementList m_elements;
    // The elements' order as an array, for the room draw's walk (freed by `Release`).
    OrderCopy<CLayerElementBase*> m_elementOrder;
    CLayer* m_next;
    CLayer* m_previous;
    Layer_GCProxy* m_proxy;

    // Frees what the layer owns (name, effect description) and lets its proxy go (no longer a root,
    // its layer forgotten, so the collector frees it); the element list must be empty.
    void Release();
};

// Where a walk over the room's layers from the highest depth down stands: the layer it visits.
// A layer taken out of the room while the walk visits it (destroyed, merged into another) leaves
// the walk `next`, the layer below it then, which later removals move on in turn; a layer that
// stays is left by its own link as it stands after the visit.
struct LayerWalkPlace {
    CLayer* layer; // null once the visited layer left the room
    CLayer* next;
    LayerWalkPlace* outer;
};

// The element list operations every layer operation shares. An unlink moves the walks standing
// on the element on to the one after it.
void LayerList_Append(LayerElementList* list, CLayerElementBase* element);
void LayerList_Prepend(LayerElementList* list, CLayerElementBase* element);
void LayerList_InsertAfter(LayerElementList* list, CLayerElementBase* after, CLayerElementBase* element);
void LayerList_Unlink(LayerElementList* list, CLayerElementBase* element);
