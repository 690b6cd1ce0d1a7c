// The room's layer list, the lookups by id and name, and element linking.
#include <strings.h>

#include <algorithm>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "script/gc/object_container.h"
#include "script/package/package_image.h"

namespace {


// Puts the layer before `before` (at the tail for null).
void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before) {
    // Only the links, the ends and the count change here. The id map is left alone, so a layer
    // that merely moves keeps its entry, and a new one must be entered by the caller.
    layer->m_next = before;
    // In an empty list both `before` and the old tail are null, so the layer becomes head and tail
    // at once.
    layer->m_previous = before != nullptr ? before->m_previous : room->m_layersLast;
    if (layer->m_previous != nullptr)
        layer->m_previous->m_next = layer;
    else
        room->m_layersFirst = layer;
    if (before != nullptr)
        before->m_previous = layer;
    else
        room->m_layersLast = layer;
    ++room->m_layerCount;
}

// An element with no instance attached counts as not active, just like one whose instance is
// deactivated.
bool IsActiveInstanceElement(const CLayerElementBase* element) {
    if (element->m_type != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(element)->m_instance;
    return instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0;
}

// Ignores case. A null name equals nothing, not even another null, so unnamed dynamic layers are
// never found by name.
bool NamesEqual(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// Merges the dynamic layer into `target` at the same depth: its elements follow target's.
void Merge(CRoom* room, CLayer* layer, CLayer* target) {
    // Elements and instances must name the target before this layer goes. The room's element maps
    // need no change, as they lead to the element records, which stay where they are.
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
        e->m_layer = target;
        if (e->m_type == LAYER_ELEMENT_INSTANCE) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
            if (instance != nullptr) instance->m_layerId = target->m_id;
        }
    }
    LayerElementList& from = layer->m_elements;
    LayerElementList& to = target->m_elements;
    // The whole chain is joined on in one step, so counts are added up rather than going through
    // LayerList_Append for each element.
    if (from.first != nullptr) {
        from.first->m_previous = to.last;
        if (to.last != nullptr)
            to.last->m_next = from.first;
        else
            to.first = from.first;
        to.last = from.last;
        to.count += from.count;
        to.animated += from.animated;
        ++to.changes;
    }
    // The elements are the target's now: a walk over this layer has none left to visit.
    for (LayerElementPlace* place = from.places; place != nullptr; place = place->outer) place->next = nullptr;
    // Emptied so that nothing reaches the moved elements through this layer. The places stay
    // linked, because walks in progress still own them, and the change count goes on rising
    // instead of starting again.
    from = LayerElementList{nullptr, nullptr, 0, 0, from.changes + 1, from.places};
    // Joining can leave active instances behind the target's deactivated ones: A, d followed by B
    // gives A, d, B, which this turns into A, B, d.
    Layer_MoveDeactivatedToTail(target);
    // Last, because it may free the layer.
    Layer_Retire(room, layer);
}

} // namespace

// Layers are linked through m_next and m_previous, head lowest depth.
void Layer_Unlink(CRoom* room, CLayer* layer) {
    // Takes the layer out of the list only; its id stays in m_layerIds, so Layer_SetDepth can link
    // it again elsewhere.
    if (layer->m_previous != nullptr)
        layer->m_previous->m_next = layer->m_next;
    else
        room->m_layersFirst = layer->m_next;
    if (layer->m_next != nullptr)
        layer->m_next->m_previous = layer->m_previous;
    else
        room->m_layersLast = layer->m_previous;
    // A caller that needs the old neighbours must read them before the call.
    layer->m_next = layer->m_previous = nullptr;
    --room->m_layerCount;
}

// Removes a layer from the room for good, even while layer walks are under way. The walks are
// corrected first, since they need m_previous, which Layer_Unlink clears.
void Layer_Retire(CRoom* room, CLayer* layer) {
    for (LayerWalkPlace* place = room->m_layerWalks; place != nullptr; place = place->outer) {
        // A walk standing on this layer loses it and is told to go on with the previous one, as
        // walks run from the tail towards the head.
        if (place->layer == layer) {
            place->layer = nullptr;
            // If that next layer is retired too, before the walk moves on, the second branch steps
            // back once more. With layers A, B, C and a walk on C, retiring C sets next to B, and
            // retiring B then sets it to A.
            place->next = layer->m_previous;
        } else if (place->layer == nullptr && place->next == layer) {
            place->next = layer->m_previous;
        }
    }
    Layer_Unlink(room, layer);
    room->m_layerIds.Delete(layer->m_id);
    // With nobody holding it, the record is freed at once and must not be read again.
    if (layer->m_held == 0) {
        Layer_FreeLayerRecord(layer);
        return;
    }
    // Scripts reach it no more; the walk drawing it frees it as it leaves.
    layer->m_retired = 1;
    // The proxy outlives this link, so its pointer is cleared before the global root is dropped;
    // the collector may then reclaim it once nothing else refers to it.
    if (layer->m_proxy != nullptr) {
        layer->m_proxy->m_layer = nullptr;
        GC_RemoveGlobalRoot(layer->m_proxy);
        layer->m_proxy = nullptr;
    }
}

// In an empty list last is null, which LayerList_InsertAfter takes as the head, so the element
// still lands correctly.
void LayerList_Append(LayerElementList* list, CLayerElementBase* element) {
    LayerList_InsertAfter(list, list->last, element);
}

void LayerList_Prepend(LayerElementList* list, CLayerElementBase* element) {
    LayerList_InsertAfter(list, nullptr, element);
}

// A null `after` means the head. The element must not be in a list already, because its links are
// overwritten, and its m_layer is left for the caller to set.
void LayerList_InsertAfter(LayerElementList* list, CLayerElementBase* after, CLayerElementBase* element) {
    element->m_previous = after;
    // Both neighbours are settled before either is changed: putting B after A in A, C first points
    // B at C, then C and A at B.
    element->m_next = after != nullptr ? after->m_next : list->first;
    if (element->m_next != nullptr)
        element->m_next->m_previous = element;
    else
        list->last = element;
    if (after != nullptr)
        after->m_next = element;
    else
        list->first = element;
    ++list->count;
    ++list->changes;
    if (LayerElement_IsAnimated(element->m_type)) ++list->animated;
}

// The element must belong to this very list, since the ends and counts corrected are those of the
// list passed in.
void LayerList_Unlink(LayerElementList* list, CLayerElementBase* element) {
    // Walks in progress remember the element they visit next. Those about to visit this one are
    // moved on to its successor, which must happen before its links are cleared.
    for (LayerElementPlace* place = list->places; place != nullptr; place = place->outer)
        if (place->next == element) place->next = element->m_next;
    if (element->m_previous != nullptr)
        element->m_previous->m_next = element->m_next;
    else
        list->first = element->m_next;
    if (element->m_next != nullptr)
        element->m_next->m_previous = element->m_previous;
    else
        list->last = element->m_previous;
    element->m_next = element->m_previous = nullptr;
    --list->count;
    ++list->changes;
    // Judged by type, as on insertion, so an element's type must not change while it is linked or
    // the count would drift.
    if (LayerElement_IsAnimated(element->m_type)) --list->animated;
}

// Gives back what the layer record owns and resets the fields. Elements are not freed here; the
// list just forgets them, so they must have been dealt with before.
void CLayer::Release() {
    // A name may point into the loaded game data, which the layer does not own; only a separate
    // copy is freed.
    if (m_name != nullptr && !GameData_Contains(m_name)) MemoryManager_Free(const_cast<char*>(m_name));
    m_name = nullptr;
    LayerEffectInfo_Free(m_effectInfo);
    m_effectInfo = nullptr;
    RValue_SetUndefined(&m_beginScript);
    RValue_SetUndefined(&m_endScript);
    RValue_SetUndefined(&m_fxValue);
    // The proxy may still be held by a script, so it must stop pointing at this layer before the
    // record goes.
    if (m_proxy != nullptr) {
        m_proxy->m_layer = nullptr;
        GC_RemoveGlobalRoot(m_proxy);
        m_proxy = nullptr;
    }
    m_elements = LayerElementList{nullptr, nullptr, 0, 0, m_elements.changes + 1, nullptr};
    m_elementOrder.Free();
}

// A target room that is set but cannot be found counts as not set, and the current room is used.
CRoom* Layer_GetTargetRoom() {
    if (g_Rooms.layers.targetRoom != -1) {
        if (CRoom* room = Room_Find(g_Rooms.layers.targetRoom)) return room;
    }
    return Room_Current();
}

CLayer* Layer_FindById(CRoom* room, int32_t layerId) {
    if (room == nullptr) return nullptr;
    CLayer** layer = room->m_layerIds.FindValue(layerId);
    return layer != nullptr ? *layer : nullptr;
}

// With several layers of the same name, the one nearest the head of the list, and so of lowest
// depth, is returned.
CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next)
        if (NamesEqual(layer->m_name, name)) return layer;
    return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
    if (room == nullptr) return nullptr;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // Relies on the list being sorted by depth, lowest first.
        if (layer->m_depth > depth) break;
        if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic != 0)) return layer;
    }
    return nullptr;
}

// The -1 for a layer that is not found is also a possible depth, so callers that must tell them
// apart should use Layer_FindById.
int32_t Layer_GetDepthById(CRoom* room, int32_t layerId) {
    CLayer* layer = Layer_FindById(room, layerId);
    return layer != nullptr ? layer->m_depth : -1;
}

// Counts from zero at the lowest depth: with three layers, 2 gives the last and 3 gives null.
CLayer* Layer_GetNth(CRoom* room, int32_t position) {
    if (room == nullptr || position < 0) return nullptr;
    CLayer* layer = room->m_layersFirst;
    while (layer != nullptr && position-- > 0) layer = layer->m_next;
    return layer;
}

CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layer) {
    if (room == nullptr) return nullptr;
    CLayerElementBase* element = room->m_elementCache;
    // The cache holds the last element found, so repeated calls for one id skip the map. Whoever
    // frees an element must clear it here too, as DropElement does.
    if (element == nullptr || element->m_id != elementId) {
        CLayerElementBase** found = room->m_elementIds.FindValue(elementId);
        if (found == nullptr) return nullptr;
        element = *found;
        room->m_elementCache = element;
    }
    // Written only on success; after a null result the caller's variable is unchanged.
    if (layer != nullptr) *layer = element->m_layer;
    return element;
}

// Searches this layer's list alone, so an element on another layer gives null, whereas
// Layer_FindElement covers the whole room.
CLayerElementBase* Layer_FindElementInLayer(CLayer* layer, int32_t elementId) {
    if (layer == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (e->m_id == elementId) return e;
    return nullptr;
}

CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name) {
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next)
        if (NamesEqual(e->m_name, name)) return e;
    return nullptr;
}

// Goes through the layers from the lowest depth and takes the first match; `layer` is written only
// when there is one.
CLayerElementBase* Layer_FindRoomElementByName(CRoom* room, const char* name, CLayer** layer) {
    if (room == nullptr) return nullptr;
    for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
        if (CLayerElementBase* e = Layer_FindElementByName(l, name)) {
            if (layer != nullptr) *layer = l;
            return e;
        }
    }
    return nullptr;
}

// Returns the address of the map's slot, not the element itself, so a caller has two pointers to
// test.
CLayerInstanceElement** LayerInstanceMap_Find(CRoom* room, int32_t instanceId) {
    if (room == nullptr) return nullptr;
    return room->m_instanceElements.FindValue(instanceId);
}

// Takes the answer from the element, not from the instance's copy of the layer id, and so needs no
// instance at all. Gives -1 when there is no element or it is on no layer.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
    CLayerInstanceElement** element = LayerInstanceMap_Find(room, instanceId);
    if (element == nullptr || *element == nullptr || (*element)->m_layer == nullptr) return -1;
    return (*element)->m_layer->m_id;
}

// Keeps the list sorted, with a new layer behind those of equal depth: among 0, 100, 100, 200
// another 100 goes just before 200.
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    CLayer* before = room->m_layersFirst;
    while (before != nullptr && before->m_depth <= layer->m_depth) before = before->m_next;
    LinkLayerBefore(room, layer, before);
    room->m_layerIds.Insert(layer->m_id, layer);
}

// Does not look at the depth: the caller must add layers in rising order, since the searches that
// stop at the first deeper layer depend on it.
void Layer_AppendToRoom(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    LinkLayerBefore(room, layer, nullptr);
    room->m_layerIds.Insert(layer->m_id, layer);
}

namespace {

CLayer* NewRunTimeLayer(CRoom* room, int32_t depth, const char* name, bool dynamic) {
    CLayer* layer = Layer_NewLayerRecord();
    // New ids start above both the last one given out and the highest data layer id, so they do
    // not clash: with 5 and 40 the next ids are 41 and 42.
    g_Rooms.layers.lastLayerId = 1 + std::max(g_Rooms.layers.lastLayerId, g_Rooms.layers.maxDataLayerId);
    layer->m_id = g_Rooms.layers.lastLayerId;
    layer->m_depth = depth;
    layer->m_dynamic = dynamic ? 1 : 0;
    // The layer gets its own copy, which Release later frees.
    if (name != nullptr) layer->m_name = String_Duplicate(name);
    // Without a room the layer is neither linked nor findable by id, and the caller has the only
    // pointer to it.
    if (room != nullptr) Layer_InsertIntoRoom(room, layer);
    return layer;
}

} // namespace

// Not dynamic, so it stays when its last instance leaves, takes no part in merging and is not
// chosen for an instance by depth alone.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) { return NewRunTimeLayer(room, depth, name, false); }

// Dynamic and unnamed: such a layer is destroyed when the removal of an instance empties it.
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth) { return NewRunTimeLayer(room, depth, nullptr, true); }

int32_t Layer_NewElementId() { return g_Rooms.layers.nextElementId++; }

// Links the element and enters it in the room's lookups, so m_id, and m_instanceId for an instance
// element, must be set beforehand.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atTail) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    LayerElementList* list = &layer->m_elements;
    if (atTail) {
        LayerList_Append(list, element);
    } else if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        LayerList_Prepend(list, element);
    } else {
        CLayerElementBase* after = nullptr;
        // Other elements go behind the run of active instances at the head. With instances i1, i2
        // and then a sprite, a new element lands between i2 and the sprite.
        for (CLayerElementBase* e = list->first; e != nullptr && IsActiveInstanceElement(e); e = e->m_next) after = e;
        LayerList_InsertAfter(list, after, element);
    }
    element->m_layer = layer;
    room->m_elementIds.Insert(element->m_id, element);
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
        room->m_instanceElements.Insert(instanceElement->m_instanceId, instanceElement);
    }
}

// Gives the element a fresh id, replacing any it had. It is linked before it is initialised, so
// Layer_InitElement finds it already on its layer.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool initialise) {
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, element, false);
    if (initialise) Layer_InitElement(room, layer, element);
    return element->m_id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool initialise,
                                bool dynamicOnly) {
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = Layer_FindAtDepth(room, depth, dynamicOnly);
    // A layer is made only when dynamic ones alone are wanted. Otherwise a depth without a layer
    // gives -1, and the element stays unlinked with the caller.
    if (layer == nullptr && dynamicOnly) layer = Layer_CreateAtDepth(room, depth);
    if (layer == nullptr) return -1;
    return Layer_AddElement(room, layer, element, initialise);
}

// Moves the layer so that the list stays sorted. The i_depth of its instances is not updated, and
// with `merge` the layer may be freed, so the caller must not use its pointer afterwards.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (room == nullptr || layer == nullptr || depth == layer->m_depth) return;
    const int32_t old = layer->m_depth;
    layer->m_depth = depth;
    // Going down, the layer lands ahead of others at its new depth: in 0, 50, 50, 100 the last one
    // set to 50 goes right after 0. No merging happens in this direction.
    if (depth < old) {
        CLayer* below = layer->m_previous;
        while (below != nullptr && below->m_depth >= depth) below = below->m_previous;
        if (below != nullptr && below->m_next == layer) return;
        Layer_Unlink(room, layer);
        // The head is read after unlinking; if the layer was itself the head, reading it earlier
        // would link the layer to itself.
        LinkLayerBefore(room, layer, below != nullptr ? below->m_next : room->m_layersFirst);
        return;
    }
    // Going up, layers of equal depth are passed, so the layer ends behind them.
    for (CLayer* other = layer->m_next; other != nullptr; other = other->m_next) {
        if (other->m_depth > depth) {
            if (layer->m_next == other) return;
            Layer_Unlink(room, layer);
            LinkLayerBefore(room, layer, other);
            return;
        }
        // Two dynamic layers at one depth become one. The layer already there survives with its
        // id, and the id of the moved one is no longer found.
        if (other->m_depth == depth && merge && other->m_dynamic != 0 && layer->m_dynamic != 0) {
            Merge(room, layer, other);
            return;
        }
    }
    // No layer is deeper, so it goes to the tail.
    Layer_Unlink(room, layer);
    LinkLayerBefore(room, layer, nullptr);
}

// An unknown id gives a null layer, which Layer_SetDepth ignores.
void Layer_SetDepthById(CRoom* room, int32_t layerId, int32_t depth, bool merge) {
    Layer_SetDepth(room, Layer_FindById(room, layerId), depth, merge);
}

// The old name is freed before the new one is copied, so `name` must not point into the layer's
// present name. Null leaves the layer unnamed.
void Layer_SetName(CLayer* layer, const char* name) {
    if (layer == nullptr) return;
    if (layer->m_name != nullptr && !GameData_Contains(layer->m_name)) MemoryManager_Free(const_cast<char*>(layer->m_name));
    layer->m_name = name != nullptr ? String_Duplicate(name) : nullptr;
}

// Sets the floor for run-time layer ids. Lowering it later brings no id back, as NewRunTimeLayer
// also counts on from the last id given out.
void Layer_SetMaxDataLayerId(int32_t id) { g_Rooms.layers.maxDataLayerId = id; }
