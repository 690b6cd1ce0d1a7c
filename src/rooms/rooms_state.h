#pragma once

#include <vector>

#include "rooms/layers/layer_pools.h"
#include "rooms/room_table.h"
#include "rooms/views/camera_manager.h"

class CBackground;
class CInstance;
class CRoom;

// A persistent instance on its way from the room being left to the next, with the name of the
// layer it was on (owned; null when it was on no named layer).
struct CarriedInstance {
    CInstance* instance;
    char* layerName;
};

// The rooms of a running game: the live room of the current index and the persistent rooms kept
// asleep, by room index (null where none lives), and the instances carried between two rooms.
struct LiveRooms {
    std::vector<CRoom*> rooms;
    int32_t currentIndex = -1;
    std::vector<CarriedInstance> carried;
    // The first room asked for another before the game's start reached its instances: the
    // persistent ones carried to the next room receive Game Start there.
    bool gameStartOwed = false;
};

// The backgrounds (tile sets) of the package, by index, with their owned names; null where a slot
// is empty.
struct BackgroundTable {
    std::vector<CBackground*> backgrounds;
    std::vector<char*> names;
};

// The rooms subsystem's state: the room table, the layer pools and counters, the cameras, the
// live rooms, the backgrounds.
struct RoomsState {
    RoomTables tables;
    LayerState layers;
    CCameraManager cameras;
    LiveRooms live;
    BackgroundTable backgrounds;
};

// Every live room goes and the carried instances are let go; no current room. The game's end
// and the package's going call it.
void Room_FreeLiveRooms();
// Empties the carry list; with `letGo` the instances still on it stop being collector roots.
void Room_ClearCarried(bool letGo);

extern RoomsState& g_Rooms;
