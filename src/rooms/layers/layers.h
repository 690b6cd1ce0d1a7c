#pragma once

#include <cstdint>

#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"

class CRoom;
class CInstance;
struct RoomChunkBounds;

// The layer operations. Each takes its room explicitly and does nothing (or answers null, -1 or
// false) for a null room, layer or element or an id that names nothing; none raises a script
// error. A room's layers stand in ascending depth, equal depths in the order they joined; the
// draw walks them from the highest depth down.

// Lookups.
CRoom* Layer_GetTargetRoom();
CLayer* Layer_FindById(CRoom* room, int32_t layerId);
CLayer* Layer_FindByName(CRoom* room, const char* name); // without regard to case
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
int32_t Layer_GetDepthById(CRoom* room, int32_t layerId);
CLayer* Layer_GetNth(CRoom* room, int32_t position);
CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layer);
CLayerElementBase* Layer_FindElementInLayer(CLayer* layer, int32_t elementId);
CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name);
CLayerElementBase* Layer_FindRoomElementByName(CRoom* room, const char* name, CLayer** layer);
CLayerInstanceElement** LayerInstanceMap_Find(CRoom* room, int32_t instanceId);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// Creation and linking.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth);
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer);
// Appends at the tail of the room's list (a copy already in depth order).
void Layer_AppendToRoom(CRoom* room, CLayer* layer);
// Takes the layer out of the room's depth-ordered list (it keeps its id and elements).
void Layer_Unlink(CRoom* room, CLayer* layer);
// Takes the layer, its elements gone, out of the room for good: out of the list, its id and its
// proxy forgotten, the walks visiting it moved on; its record freed now, or by the last walk
// drawing it as that walk leaves it (LayerHold).
void Layer_Retire(CRoom* room, CLayer* layer);
int32_t Layer_NewElementId();
// Links an element whose id is set: at the tail with `atTail`; otherwise an instance element at
// the head and any other element right behind the leading run of active instances.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atTail);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool initialise);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool initialise,
                                bool dynamicOnly);

// Changes.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_SetDepthById(CRoom* room, int32_t layerId, int32_t depth, bool merge);
void Layer_SetName(CLayer* layer, const char* name);
void Layer_SetMaxDataLayerId(int32_t id);

// Element life.
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
void Layer_ReleaseElement(CRoom* room, CLayerElementBase* element);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamicLayer, bool destroyInstance);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_ClearRoom(CRoom* room);
void Layer_ReleaseRoomElements(CRoom* room);
void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
// A tilemap holds at most this many cells (a map of 4096 by 4096): a script asks for no more.
constexpr int64_t TILEMAP_MOST_CELLS = int64_t{1} << 24;
// Each side at least 1, the cells kept where both sizes hold them; false, with nothing changed,
// for a size past TILEMAP_MOST_CELLS.
bool Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);
void LayerSprite_SetImageIndex(CLayerSpriteElement* sprite, float index);

// Instances on layers.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_PlaceInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId);
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);
void Layer_UpdateInstanceOrder(CRoom* room, CInstance* instance);
void Layer_MoveDeactivatedToTail(CLayer* layer);
void Layer_InitRoomElements(CRoom* room);

// Builds the room's layers from the layer list at that package offset (0: none). Every offset,
// count and size is checked against the package first: false, with the damage reported, when one
// does not fit.
bool Layer_BuildFromRoomData(CRoom* room, uint32_t listOffset, const RoomChunkBounds& bounds);
// Replaces the destination's layers with copies of the source's, ids and order kept; the elements
// of each layer stand in the reverse of the source's order, none initialised.
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source);
