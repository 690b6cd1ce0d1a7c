// Element initialisation and release, element and layer removal, element moves and edits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/calls/instance_selector.h"
#include "script/package/package_image.h"

namespace {

// The room remembers one element in m_elementCache. This has to run before an element's record
// returns to its pool, or the room would keep pointing at a record that may be reused.
void ForgetCached(CRoom* room, const CLayerElementBase* element) {
    if (room->m_elementCache == element) room->m_elementCache = nullptr;
}

// Clears the instance's side of the link; the element's m_instance is left to the caller.
void Detach(CInstance* instance) {
    instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
    instance->m_layerId = -1;
}

// The instance an element stands for: the one attached to it, else, in the current room only, the
// instance of its id. The id of an element in another room names no instance of that room (the
// id map is the current room's), and destroying the current room's instance of that id would take
// an instance from a room the layer is not in.
CInstance* InstanceOf(CRoom* room, CLayerInstanceElement* element) {
    if (element->m_instance != nullptr) return element->m_instance;
    return room == Room_Current() ? Instance_FindById(element->m_instanceId) : nullptr;
}

// The instance is destroyed with its Destroy and CleanUp events (in the current room, where events
// run) and taken out of the room at once, so that nothing finds it on the layer's way out. A
// destruction that a rollback session defers leaves it in place.
void DestroyInstance(CRoom* room, CInstance* instance) {
    // Accepts null, so Layer_RemoveElement can pass its result on without a test.
    if (instance == nullptr || (instance->m_instanceFlags & INSTANCE_NOT_DESTROYABLE) != 0) return;
    if (room == Room_Current())
        DestroyInstances(nullptr, nullptr, instance->i_id, true, false);
    else
        instance->m_instanceFlags |= INSTANCE_DESTROYED;
    // The flag is read again because the call above may have left the instance undestroyed.
    if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0)
        room->RemoveInstance(instance, true);
}

// The list is an int32 count followed directly by pointers. With 8-byte pointers, entry 2 starts
// at 4 + 16 = 20, which is not a multiple of 8, so the pointer is read with memcpy.
uint8_t* TileRecordAt(const uint8_t* tileList, int32_t i) {
    uint8_t* record;
    std::memcpy(&record, tileList + sizeof(int32_t) + static_cast<size_t>(i) * sizeof(uint8_t*), sizeof(record));
    return record;
}

void InitOldTileBatch(CLayerOldTilemapElement* batch) {
    if (batch->m_tileList == nullptr) return;
    int32_t count;
    std::memcpy(&count, batch->m_tileList, sizeof(count));
    batch->m_tileCount = count;
    OldTileBlock* block = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // A new block starts at every 32nd tile: 33 tiles fill one block and put a single tile in
        // a second. Index 0 also lands here, so block is set before its first use.
        if (i % 32 == 0) {
            OldTileBlock* next = Layer_NewTileBlock();
            next->previous = batch->m_blocksLast;
            if (batch->m_blocksLast != nullptr)
                batch->m_blocksLast->next = next;
            else
                batch->m_blocksFirst = next;
            batch->m_blocksLast = next;
            ++batch->m_blockCount;
            block = next;
        }
        std::memcpy(block->tiles[block->used].bytes, TileRecordAt(batch->m_tileList, i), sizeof(OldTileRecord));
        ++block->used;
    }
}

void ReleaseOldTileBatch(CLayerOldTilemapElement* batch) {
    OldTileBlock* block = batch->m_blocksFirst;
    while (block != nullptr) {
        OldTileBlock* next = block->next;
        Layer_FreeTileBlock(block);
        block = next;
    }
    // Leaves the batch empty, so a second call does nothing. Layer_RemoveElement relies on this,
    // as its Layer_ReleaseElement call may already have come here.
    batch->m_blocksFirst = batch->m_blocksLast = nullptr;
    batch->m_blockCount = 0;
}

// Finds the other instance element of the room that holds the instance and returns it to its pool.
void TakeFromOtherElement(CRoom* room, CInstance* instance, CLayerElementBase* keep) {
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // The search is limited to the layer that the instance says it is on.
        if (layer->m_id != instance->m_layerId) continue;
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
            if (e == keep || e->m_type != LAYER_ELEMENT_INSTANCE) continue;
            if (static_cast<CLayerInstanceElement*>(e)->m_instance != instance) continue;
            LayerList_Unlink(&layer->m_elements, e);
            room->m_elementIds.Delete(e->m_id);
            ForgetCached(room, e);
            Layer_FreeElementRecord(e);
            // The walk must end here: e has been freed, and its m_next can no longer be read.
            return;
        }
        return;
    }
}

} // namespace

// Attaches an element to what it stands for, once. If that fails, it returns before the flag at
// the end is set, so a later call tries again.
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    if (element == nullptr || element->m_initialised != 0) return;
    switch (element->m_type) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = e->m_instanceId >= 0 ? Instance_FindById(e->m_instanceId) : nullptr;
        // The instance may not exist yet; the element stays uninitialised until a call finds it.
        if (instance == nullptr) return;
        // Has to run before m_layerId is overwritten below, because the search for the old element
        // goes by the old layer id. Without it two elements would hold the same instance.
        if (room != nullptr && (instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 && instance->m_layerId != -1)
            TakeFromOtherElement(room, instance, element);
        e->m_instance = instance;
        instance->m_instanceFlags |= INSTANCE_ON_LAYER;
        // The layer the element is linked to comes first, then the one passed in; -1 means no
        // layer.
        instance->m_layerId = element->m_layer != nullptr ? element->m_layer->m_id : (layer != nullptr ? layer->m_id : -1);
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        InitOldTileBatch(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE: {
        // The sequence instance is the sequences' own; the room keeps the element's id.
        auto* e = static_cast<CLayerSequenceElement*>(element);
        const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback;
        if (playback != nullptr) {
            const int32_t instance = playback->createInstance(e);
            if (instance < 0) {
                OutputConsole->Output("Couldn't create new sequence instance for layer element\n");
                // Leaves before the room records the id and before the flag is set, so a failed
                // creation leaves nothing to undo.
                return;
            }
            e->m_instanceId = instance;
        }
        // Done even without a playback, and before the instance's event runs, so the event finds
        // the element's id in the room.
        if (room != nullptr) room->AddSequenceElementId(element->m_id);
        if (playback != nullptr) playback->runInstanceEvent(e->m_instanceId, 0, 0);
        break;
    }
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
    case LAYER_ELEMENT_PARTICLE_SYSTEM:
    case LAYER_ELEMENT_TILE:
        break;
    default:
        return;
    }
    element->m_initialised = 1;
}

// Undoes Layer_InitElement and clears the flag, so the element can be initialised again. It stays
// linked in its layer; taking it out is the work of Layer_RemoveElement.
void Layer_ReleaseElement(CRoom* room, CLayerElementBase* element) {
    if (element == nullptr || element->m_initialised == 0) return;
    switch (element->m_type) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (e->m_instanceId >= 0) {
            if (CInstance* instance = Instance_FindById(e->m_instanceId)) Detach(instance);
        }
        e->m_instance = nullptr;
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        ReleaseOldTileBatch(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE: {
        if (room != nullptr) room->RemoveSequenceElementId(element->m_id);
        auto* e = static_cast<CLayerSequenceElement*>(element);
        if (const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback) {
            playback->releaseInstance(e->m_instanceId);
            e->m_instanceId = -1;
        }
        break;
    }
    default:
        break;
    }
    element->m_initialised = 0;
}

// Takes an element out of the room for good: its id and cache entry first, then what it is
// attached to, then its place in the layer, and last its record. The order matters, since each
// step still reads fields of the element.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    if (element->m_type == LAYER_ELEMENT_UNDEFINED || element->m_type >= LAYER_ELEMENT_KIND_COUNT) return;
    room->m_elementIds.Delete(element->m_id);
    ForgetCached(room, element);
    CInstance* doomed = nullptr;
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        // Looked up now because Layer_ReleaseElement sets m_instance to null and the record is
        // freed before the destruction.
        if (destroyInstance && e->m_instanceId != SELECTOR_UNSET) doomed = InstanceOf(room, e);
    }
    Layer_ReleaseElement(room, element);
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        room->m_instanceElements.Delete(e->m_instanceId);
        // Still set only when the element was not initialised, as the release above then returned
        // early and did not detach the instance.
        if (e->m_instance != nullptr) Detach(e->m_instance);
    } else if (element->m_type == LAYER_ELEMENT_OLD_TILEMAP) {
        // Likewise for a batch whose blocks exist although it was not initialised; otherwise they
        // were freed above and this does nothing.
        ReleaseOldTileBatch(static_cast<CLayerOldTilemapElement*>(element));
    }
    LayerList_Unlink(&layer->m_elements, element);
    element->m_layer = nullptr;
    Layer_FreeElementRecord(element);
    // Last, so that whatever the destruction reaches finds the element gone.
    DestroyInstance(room, doomed);
}

// Removes an element by id. The pointers found first are good only until the sequence's event has
// run, so both are looked up again before the removal.
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamicLayer, bool destroyInstance) {
    CLayer* layer = nullptr;
    CLayerElementBase* element = Layer_FindElement(room, elementId, &layer);
    if (element == nullptr || layer == nullptr) return;
    // A sequence destroyed by a script hears of it before its clean-up.
    const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback;
    if (element->m_type == LAYER_ELEMENT_SEQUENCE && element->m_initialised != 0 && playback != nullptr)
        playback->runInstanceEvent(static_cast<CLayerSequenceElement*>(element)->m_instanceId, 1, 0);
    // The destroy method may have taken the element already.
    element = Layer_FindElement(room, elementId, &layer);
    if (element == nullptr || layer == nullptr) return;
    Layer_RemoveElement(room, layer, element, destroyInstance);
    // A layer goes with its last element only when the caller asks for it and the layer is marked
    // dynamic.
    if (destroyEmptyDynamicLayer && layer->m_dynamic != 0 && layer->m_elements.count == 0)
        Layer_Destroy(room, layer->m_id);
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
    CLayer* layer = Layer_FindById(room, layerId);
    // The flag stops a nested call: destroying the layer's instances runs their events, and one of
    // those may ask for the same layer to be destroyed.
    if (layer == nullptr || layer->m_destroying != 0) return;
    layer->m_destroying = 1;
    while (layer->m_elements.first != nullptr) Layer_RemoveElement(room, layer, layer->m_elements.first, true);
    // Comes after the loop has emptied the layer. The loop takes the first element anew each time,
    // so elements removed by an event do not upset it.
    Layer_Retire(room, layer);
}

// Empties the room of layers and elements without destroying instances: they are detached from
// their layers and stay in the room.
void Layer_ClearRoom(CRoom* room) {
    if (room == nullptr) return;
    while (CLayer* layer = room->m_layersFirst) {
        while (layer->m_elements.first != nullptr) Layer_RemoveElement(room, layer, layer->m_elements.first, false);
        // The list head moves on before the record is freed, because m_next is read from that
        // record.
        room->m_layersFirst = layer->m_next;
        Layer_FreeLayerRecord(layer);
    }
    room->m_layersLast = nullptr;
    room->m_layerCount = 0;
    room->m_layerIds.Clear();
    room->m_elementIds.Clear();
    room->m_instanceElements.Clear();
    room->m_elementCache = nullptr;
}

// Releases what the elements are attached to but leaves layers and elements in place, so
// Layer_InitElement can attach them again.
void Layer_ReleaseRoomElements(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) Layer_ReleaseElement(room, e);
    Layer_FreeScriptInstance();
}

void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target) {
    // An element already on the target is left alone, so it keeps its place in the list.
    if (room == nullptr || element == nullptr || target == nullptr || element->m_layer == target) return;
    if (element->m_layer != nullptr) LayerList_Unlink(&element->m_layer->m_elements, element);
    CInstance* instance = nullptr;
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance != nullptr) {
            // The instance keeps its own note of its layer, and it must follow the element:
            // TakeFromOtherElement searches by it.
            instance->m_layerId = target->m_id;
            instance->m_instanceFlags |= INSTANCE_ON_LAYER;
        }
    }
    Layer_LinkElement(room, target, element, false);
    // After the linking, when both the element and the instance's layer id refer to the new layer.
    if (instance != nullptr) Layer_UpdateInstanceOrder(room, instance);
}

// Gives the tilemap a new cell array that keeps the overlapping top left part; added cells are
// zero. False means that the size asked for is above TILEMAP_MOST_CELLS, and the tilemap is then
// unchanged.
bool Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height) {
    if (tilemap == nullptr || (width == tilemap->m_width && height == tilemap->m_height)) return true;
    // Sizes below 1 become 1, so the new map has at least one cell.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The product of two i32 values, in 64 bits so that no size wraps.
    const int64_t cells = int64_t{width} * int64_t{height};
    if (cells > TILEMAP_MOST_CELLS) return false;
    auto* resized = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(cells) * sizeof(uint32_t)));
    if (resized == nullptr) return true;
    if (tilemap->m_cells != nullptr) {
        // Just the area common to both sizes is copied. From 4 by 3 to 6 by 2 that is two rows of
        // four cells; row 1 moves from index 4 to index 6, which is why the copy goes row by row.
        const int32_t rows = std::min(std::max(tilemap->m_height, 0), height);
        const int32_t columns = std::min(std::max(tilemap->m_width, 0), width);
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(resized + static_cast<size_t>(row) * static_cast<size_t>(width),
                        tilemap->m_cells + static_cast<size_t>(row) * static_cast<size_t>(tilemap->m_width),
                        static_cast<size_t>(columns) * sizeof(uint32_t));
        // Cells used in place in the package do not belong to the tilemap and must not be freed.
        if (!GameData_Contains(tilemap->m_cells)) MemoryManager_Free(tilemap->m_cells);
    }
    // The new array is on the heap, so from here on a later resize frees it. Array and sizes
    // change together, as the sizes are what tells readers where a row starts.
    tilemap->m_cells = resized;
    tilemap->m_width = width;
    tilemap->m_height = height;
    return true;
}

void LayerSprite_SetImageIndex(CLayerSpriteElement* sprite, float index) {
    // Sprites built on sequences track their frames through the head position; without the
    // sprite table that case waits for the sprites.
    if (sprite != nullptr) sprite->m_imageIndex = index;
}
