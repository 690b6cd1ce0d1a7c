// Instances on layers: every instance of a room in the layer model sits on one layer through one
// instance element, and its on-layer flag and layer id mirror that element.
#include <cmath>
#include <initializer_list>

#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/values/number_truncation.h"

namespace {

// Looks the element up in the room's instance map and copies the pointer out of the map slot. The
// result can be an element whose m_instance is still null, so callers that care must test for that
// as well.
CLayerInstanceElement* ElementOf(CRoom* room, int32_t instanceId) {
    CLayerInstanceElement** found = LayerInstanceMap_Find(room, instanceId);
    return found != nullptr ? *found : nullptr;
}

// The dynamic layer at the instance's depth (truncated toward zero), made when there is none;
// named layers at that depth are never used.
CLayer* DynamicLayerFor(CRoom* room, CInstance* instance) {
    // Compared as whole numbers: an instance at 100.7 looks for a dynamic layer at 100, and one at
    // -0.5 looks at 0.
    const auto depth = TruncateToInt32(instance->i_depth);
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // Layers are linked with the lowest depth first, so the first deeper one ends the search.
        if (layer->m_depth > depth) break;
        if (layer->m_depth == depth && layer->m_dynamic != 0) return layer;
    }
    return Layer_CreateAtDepth(room, depth);
}

void PlaceOnLayer(CRoom* room, CInstance* instance) {
    // A layer id already set on the instance wins over its depth. With -1, or an id this room has
    // no layer for, the depth decides.
    CLayer* layer = instance->m_layerId != -1 ? Layer_FindById(room, instance->m_layerId) : nullptr;
    if (layer == nullptr) layer = DynamicLayerFor(room, instance);
    Layer_AddInstance(room, layer, instance);
}

// Takes the element out of the layer and back to its pool, leaving the instance as it is.
void DropElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
    // The lookups must forget the element before its record is freed, and the unlinking needs its
    // links and type intact, so the free comes last.
    room->m_elementIds.Delete(element->m_id);
    room->m_instanceElements.Delete(element->m_instanceId);
    LayerList_Unlink(&layer->m_elements, element);
    // Layer_FindElement answers from this cache without asking the id map, so a pointer left here
    // would hand out a freed record.
    if (room->m_elementCache == element) room->m_elementCache = nullptr;
    Layer_FreeElementRecord(element);
}

} // namespace

// Gives the instance its element, or attaches it to one already waiting under its id. Flag, layer
// id and depth are then set from the layer, and an instance already flagged as on a layer is
// ignored.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr) return;
    // An element points at its instance: only one the room holds, and so keeps alive, gets one.
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 || !room->Holds(instance)) return;
    CLayerInstanceElement* element = ElementOf(room, instance->i_id);
    const bool reused = element != nullptr;
    if (reused) {
        // An element that has an instance is already in use, so the call changes nothing. One
        // without is filled in and keeps its element id.
        if (element->m_instance != nullptr) {
            OutputConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->i_id);
            return;
        }
    } else {
        element = Layer_NewInstanceElement();
        element->m_id = Layer_NewElementId();
        element->m_instanceId = instance->i_id;
    }
    element->m_instance = instance;
    instance->m_instanceFlags |= INSTANCE_ON_LAYER;
    instance->m_layerId = layer->m_id;
    // The instance takes the layer's depth, which drops any fraction: one at 100.7 put on a
    // dynamic layer at 100 now has depth 100.
    instance->i_depth = static_cast<float>(layer->m_depth);
    element->m_initialised = 1;
    // Only a new element needs linking, which also enters it in both id maps. A reused one is
    // linked already and moves only when its instance is deactivated, because deactivated
    // instances belong at the tail.
    if (!reused) {
        Layer_LinkElement(room, layer, element, (instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0);
    } else if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0 && element->m_layer != nullptr) {
        LayerList_Unlink(&element->m_layer->m_elements, element);
        LayerList_Append(&element->m_layer->m_elements, element);
    }
}

// These tests repeat those in Layer_AddInstance, but they have to come first: PlaceOnLayer may
// create a dynamic layer before the instance is turned away, and that layer would stay behind
// empty.
void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
    if (!RunSettings_NewPackageFormat() || room == nullptr || instance == nullptr) return;
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 || !room->Holds(instance)) return;
    PlaceOnLayer(room, instance);
}

// Frees the element, then clears the instance's flag and layer id. The layer passed in may be gone
// on return, so callers must not use it afterwards without looking it up again.
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr) return;
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0) return;
    CLayerInstanceElement* element = ElementOf(room, instance->i_id);
    if (element == nullptr || element->m_layer == nullptr) return;
    // A layer that does not match the element's own is reported and nothing is changed, since
    // unlinking from the wrong list would spoil its ends and counts.
    if (element->m_layer != layer) {
        OutputConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id,
                              layer->m_id);
        return;
    }
    DropElement(room, layer, element);
    instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
    instance->m_layerId = -1;
    // The count covers elements of every type, so a dynamic layer still holding something else
    // stays. Layers that are not dynamic stay even when empty.
    if (layer->m_dynamic != 0 && layer->m_elements.count == 0) Layer_Destroy(room, layer->m_id);
}

// Works from the id alone and touches no instance: flag and layer id, if the instance still
// exists, stay as they were. Like Layer_RemoveInstance it may destroy the layer.
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId) {
    if (room == nullptr || layer == nullptr || instanceId == -1) return;
    CLayerInstanceElement* element = ElementOf(room, instanceId);
    if (element == nullptr || element->m_layer == nullptr) return;
    if (element->m_layer != layer) {
        OutputConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                              layer->m_id);
        return;
    }
    DropElement(room, layer, element);
    if (layer->m_dynamic != 0 && layer->m_elements.count == 0) Layer_Destroy(room, layer->m_id);
}

void CRoom::RemoveInstanceFromLayer(CInstance* instance) {
    if (instance == nullptr || (instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0) return;
    if (CLayer* layer = Layer_FindById(this, instance->m_layerId)) {
        Layer_RemoveInstance(this, layer, instance);
    } else {
        // No layer in this room has the id, so only the instance's own record of being on one is
        // left to clear.
        instance->m_layerId = -1;
        instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
    }
}

void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || (instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0) return;
    // A sleeping room's instance keeps its layer there, whatever layer of this room has its id.
    if (!room->Holds(instance)) return;
    CLayer* layer = Layer_FindById(room, instance->m_layerId);
    if (layer == nullptr) return;
    const auto depth = TruncateToInt32(instance->i_depth);
    // A change within the same whole depth moves nothing: on a layer at 100, an instance set to
    // 100.9 stays where it is.
    if (depth == layer->m_depth) return;
    const double distance =
        std::fabs(static_cast<double>(instance->i_depth - static_cast<float>(layer->m_depth)));
    // A lone instance that moves a short way takes its dynamic layer along, which saves destroying
    // one layer and making another. From 100 to 119.5 the distance is 19.5 and the layer goes to
    // 119; at 120 it is 20, so the instance is removed and placed anew. The merge allowed here can
    // free the layer, so it is not touched afterwards.
    if (distance < 20.0 && layer->m_dynamic != 0 && layer->m_elements.count == 1) {
        CLayerElementBase* only = layer->m_elements.first;
        if (only->m_type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(only)->m_instance == instance)
            Layer_SetDepth(room, layer, depth, true);
        return;
    }
    // Removal may destroy the emptied layer; the instance then keeps only its cleared flag.
    room->RemoveInstanceFromLayer(instance);
    // The id must be -1 before placing, because PlaceOnLayer would prefer the old layer, if it
    // still exists, to one at the new depth.
    instance->m_layerId = -1;
    Layer_PlaceInstance(room, instance);
}

// Puts the element back in its proper place after the deactivated flag has changed: active
// instances go to the head of the layer's list, deactivated ones to the tail.
void Layer_UpdateInstanceOrder(CRoom* room, CInstance* instance) {
    if (!RunSettings_NewPackageFormat() || room == nullptr || instance == nullptr) return;
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_FindById(room, instance->m_layerId);
    CLayerInstanceElement* element = ElementOf(room, instance->i_id);
    if (layer == nullptr || element == nullptr || element->m_layer == nullptr) return;
    LayerElementList* list = &element->m_layer->m_elements;
    LayerList_Unlink(list, element);
    if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        LayerList_Append(list, element);
    else
        LayerList_Prepend(list, element);
}

// Active instances keep their order, but the deactivated ones come out reversed: A, d1, B, d2
// becomes A, B, d2, d1.
void Layer_MoveDeactivatedToTail(CLayer* layer) {
    if (layer == nullptr) return;
    LayerElementList* list = &layer->m_elements;
    CLayerElementBase* e = list->last;
    // Walk from the old tail to the head; what moves goes behind the old tail and is not met again.
    while (e != nullptr) {
        // Read before the move, since appending rewrites m_previous and the walk would then turn
        // back through the tail.
        CLayerElementBase* previous = e->m_previous;
        if (e->m_type == LAYER_ELEMENT_INSTANCE) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
            if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) {
                LayerList_Unlink(list, e);
                LayerList_Append(list, e);
            }
        }
        e = previous;
    }
}

// Runs in three passes: initialise the elements already on layers, place the instances that still
// have none, then restore the order within each layer.
void Layer_InitRoomElements(CRoom* room) {
    if (!RunSettings_NewPackageFormat() || room == nullptr) return;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        CLayerElementBase* e = layer->m_elements.first;
        while (e != nullptr) {
            // Taken first so that the walk does not rely on the element's links after
            // Layer_InitElement has run.
            CLayerElementBase* next = e->m_next;
            Layer_InitElement(room, layer, e);
            e = next;
        }
    }
    for (RoomInstanceList* list : {&room->m_active, &room->m_inactive}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext)
            if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0) PlaceOnLayer(room, instance);
    }
    // Has to come last, because both earlier passes can change which instances sit on a layer and
    // where.
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) Layer_MoveDeactivatedToTail(layer);
}
