#include "draw/room_draw/layer_draw.h"

#include "assets/sprites/sprite_table.h"
#include "draw/particles/particles.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/room_draw/layer_hooks.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/room_draw/tile_elements_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "draw/sprites/tile_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "objects/events/event_types.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_walk.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"

void Layer_SetDrawDepth(const CLayer* layer) {
    GR_SetDrawDepth(g_Rooms.layers.forceDrawDepth ? g_Rooms.layers.forcedDepth : static_cast<float>(layer->m_depth));
}

namespace {

// False when the rest of the layer's elements are to be left: a deactivated instance's element,
// behind which only deactivated ones stand.
[[gnu::always_inline]] inline bool DrawLayerElement(const float cull[4], CLayer* layer, CLayerElementBase* element) {
    switch (element->m_type) {
    case LAYER_ELEMENT_BACKGROUND:
        Room_DrawBackground(cull, layer, static_cast<CLayerBackgroundElement*>(element));
        break;
    case LAYER_ELEMENT_INSTANCE: {
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance == nullptr) break;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) return false;
        if (Instance_DrawnByDrawPass(instance) && instance->m_objectRecord != nullptr) Room_DrawInstance(instance);
        break;
    }
    case LAYER_ELEMENT_SPRITE: {
        const auto* sprite = static_cast<CLayerSpriteElement*>(element);
        if (!Sprite_Exists(sprite->m_spriteIndex)) break;
        Sprite_Draw(Sprite_Data(sprite->m_spriteIndex), sprite->m_imageIndex, sprite->m_x + layer->m_x,
                    sprite->m_y + layer->m_y, sprite->m_xscale, sprite->m_yscale, sprite->m_angle, sprite->m_colour,
                    sprite->m_alpha);
        break;
    }
    case LAYER_ELEMENT_PARTICLE_SYSTEM:
        ParticleSystem_Draw(static_cast<CLayerParticleSystemElement*>(element)->m_systemId);
        break;
    case LAYER_ELEMENT_OLD_TILEMAP:
        Room_DrawOldTileBatch(cull, layer, static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_TILEMAP:
        Room_DrawTilemap(cull, layer, static_cast<CLayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
        break;
    case LAYER_ELEMENT_TILE:
        Room_DrawTileElement(cull, layer, static_cast<CLayerTileElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        // The sequences stand above this floor and install their drawing.
        if (const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback;
            playback != nullptr && playback->drawElement != nullptr)
            playback->drawElement(cull, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
    return true;
}

} // namespace

void Room_DrawLayers(const float cull[4]) {
    RoomDraw_SetCullRect(cull);
    if (Room_Current() == nullptr) return;
    Layer_WalkFromTop(Room_Current(), [cull](CLayer* layer) {
        if (!layer->m_visible) return;
        Layer_SetDrawDepth(layer);
        if (layer->m_fxActive) Layer_CallEffectMethod(layer, "layer_begin", EVENT_DRAW, 0);
        Layer_ShaderOn(layer->m_shader);
        Layer_RunScript(layer->m_id, &layer->m_beginScript, EVENT_DRAW, 0);
        // The next element is taken first, on the list's places: an element a Draw event removes
        // or moves ends nothing, and one the event takes away ahead is passed over. The elements
        // come from the layer's order copy, their memory and then their instances' asked for ahead.
        LayerElementWalk place(&layer->m_elements);
        OrderCopy_WalkHeld(
            &layer->m_elementOrder, layer->m_elements.changes, layer->m_elements.first, layer->m_elements.count,
            place.Next(), [](CLayerElementBase* element) { return element->m_next; },
            [](const CLayerElementBase* element) {
                if (element == nullptr || element->m_type != LAYER_ELEMENT_INSTANCE) return;
                const CInstance* instance = static_cast<const CLayerInstanceElement*>(element)->m_instance;
                if (instance != nullptr) OrderCopy_Prefetch(&instance->m_instanceFlags);
            },
            [](const CLayerElementBase* element) {
                // Addresses only: the element's memory is not read before it arrives.
                if (element == nullptr) return;
                OrderCopy_Prefetch(element);
                OrderCopy_Prefetch(&static_cast<const CLayerInstanceElement*>(element)->m_instance);
            },
            [&](CLayerElementBase* element) { return DrawLayerElement(cull, layer, element); });
        // A layer its own drawing destroyed runs no end script; what its start selected is put back.
        if (layer->m_retired == 0) Layer_RunScript(layer->m_id, &layer->m_endScript, EVENT_DRAW, 0);
        Layer_ShaderOff(layer->m_shader);
        if (layer->m_fxActive) Layer_CallEffectMethod(layer, "layer_end", EVENT_DRAW, 0);
    });
    GR_FlushBatch();
}
