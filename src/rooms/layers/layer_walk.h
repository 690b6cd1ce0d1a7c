#pragma once

#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/room.h"

// The draw walks over the room's layers and their elements run game code (layer scripts, draw
// events, effects) that may destroy, move or merge layers and elements, the ones being visited
// included. A walk holds the layer it visits and stands on the lists' places: a layer destroyed
// meanwhile leaves the room at once but keeps its record until the walk leaves it, and the walk
// goes on at the layer or element that followed what was taken away.

// A hold on a layer while a walk draws it.
class LayerHold {
public:
    explicit LayerHold(CLayer* layer) : m_layer(layer) { ++layer->m_held; }
    ~LayerHold() {
        if (--m_layer->m_held == 0 && m_layer->m_retired != 0) Layer_FreeLayerRecord(m_layer);
    }
    LayerHold(const LayerHold&) = delete;
    LayerHold& operator=(const LayerHold&) = delete;

private:
    CLayer* m_layer;
};

// A walk's place on a layer's element list while it lasts.
class LayerElementWalk {
public:
    explicit LayerElementWalk(LayerElementList* list) : m_list(list), m_place{nullptr, list->places} {
        m_list->places = &m_place;
    }
    // Walks end in the reverse order of their start (a walk within a visit ends inside it).
    ~LayerElementWalk() { m_list->places = m_place.outer; }
    LayerElementWalk(const LayerElementWalk&) = delete;
    LayerElementWalk& operator=(const LayerElementWalk&) = delete;

    CLayerElementBase** Next() { return &m_place.next; }

private:
    LayerElementList* m_list;
    LayerElementPlace m_place;
};

// Visits the room's layers from the highest depth down, each held while `visit(layer)` runs. After
// a visit the walk goes on from the layer's own link as it then stands (a layer the visit moved to
// another depth goes on from there), or, where the visit took the layer out of the room, at the
// layer that stood below it (itself moved on past any layer taken out after).
template <typename Visit>
void Layer_WalkFromTop(CRoom* room, Visit&& visit) {
    struct Place {
        CRoom* room;
        LayerWalkPlace place;
        explicit Place(CRoom* r) : room(r), place{nullptr, nullptr, r->m_layerWalks} { room->m_layerWalks = &place; }
        ~Place() { room->m_layerWalks = place.outer; }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
    } walk(room);
    for (CLayer* layer = room->m_layersLast; layer != nullptr;) {
        CLayer* next;
        {
            const LayerHold hold(layer);
            walk.place.layer = layer;
            visit(layer);
            next = walk.place.layer != nullptr ? layer->m_previous : walk.place.next;
        }
        layer = next;
    }
}
