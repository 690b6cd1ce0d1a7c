#pragma once

#include "rooms/camera_manager.h"
#include "rooms/layer_pools.h"
#include "rooms/room_table.h"

// The rooms subsystem's state: the room table, the layer pools and counters, the cameras.
struct RoomsState {
    RoomTables tables;
    LayerState layers;
    CCameraManager cameras;
};

extern RoomsState& g_Rooms;
