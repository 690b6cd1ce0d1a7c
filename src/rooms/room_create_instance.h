#pragma once

#include <cstdint>

class CInstance;
class CLayer;
class CRoom;

// New instances of a running room: each takes the next instance id, joins the room's active list
// by depth, the id map and a layer. No event runs here; the command layer runs them.

// The instance at that depth (a dynamic layer of that depth in the layer model). A managed object
// refused while the rollback session holds its managed-object lock is reported after the instance
// is made ("Unable to create managed object during draw or destroy event and before the rollback
// start event."). Null for a null room.
CInstance* Room_CreateInstanceAtDepth(CRoom* room, float x, float y, int32_t depth, int32_t objectIndex);
// The instance on that layer, at the layer's depth; null for a null room or layer.
CInstance* Room_CreateInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex);
