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

// The rooms of a running game: the room the game is in and the persistent rooms kept asleep, by
// room index (null where none is), and the instances carried between two rooms.
struct RunningRooms {
    std::vector<CRoom*> rooms;
    // The room the game is in (null before the first room starts, between two rooms and after the
    // game ends) and its slot in `rooms` (-1 when it has none there, as a test's own room has not).
    // Both change only through Room_SetCurrent, so they cannot disagree.
    CRoom* current = nullptr;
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
// running rooms, the backgrounds.
struct RoomsState {
    RoomTables tables;
    LayerState layers;
    CCameraManager cameras;
    RunningRooms running;
    BackgroundTable backgrounds;
};

// Every running room goes and the carried instances are let go; no current room. The game's end
// and the package's going call it.
void Room_FreeRunningRooms();
// Empties the carry list; with `letGo` the instances still on it stop being collector roots.
void Room_ClearCarried(bool letGo);

extern RoomsState& g_Rooms;

// Makes `room` the one the game is in (null: none), with the index of its slot among the running
// rooms.
void Room_SetCurrent(CRoom* room);
// The room the game is in; null before the first room starts and after the game ends.
inline CRoom* Room_Current() { return g_Rooms.running.current; }
