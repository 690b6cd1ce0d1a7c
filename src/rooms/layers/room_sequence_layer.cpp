/*
 * Turns a room's sequence indexes into elements on one new layer, asking the objects' hooks which
 * indexes are loaded; while no lookup is installed, none counts as loaded.
 */
#include "rooms/layers/room_sequence_layer.h"

#include <algorithm>

#include "objects/objects_hooks.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/rooms_state.h"

namespace {

// The sequence table is the sequences', above this floor: it answers through the objects' hooks.
bool SequenceLoaded(int32_t index) {
    const SequenceAssetLookups* lookups = ObjectsHooks_Get().sequences;
    return lookups != nullptr && lookups->sequenceLoaded != nullptr && lookups->sequenceLoaded(index);
}

} // namespace

void Room_AddSequenceLayer(CRoom* room, const int32_t* indexes, int32_t count) {
    if (room == nullptr || indexes == nullptr || count <= 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence");
    if (layer == nullptr) return;
    // The max keeps a higher recorded id: with 40 recorded and a new layer id of 12, 40 is passed
    // on.
    Layer_SetMaxDataLayerId(std::max(g_Rooms.layers.maxDataLayerId, layer->m_id));
    for (int32_t i = 0; i < count; ++i) {
        if (!SequenceLoaded(indexes[i])) continue;
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_sequenceIndex = indexes[i];
        element->m_instanceId = -1;
        element->m_x = element->m_y = 0;
        // The last argument links the element without initialising it.
        Layer_AddElement(room, layer, element, false);
    }
}
