#pragma once

#include <cstdint>
#include <vector>

class CRoom;

// The room resources of the package, indexed by room index (an empty slot is null), with their
// names, and the id counter that legacy tiles draw from (instances draw from the instances' own).
struct RoomTables {
    std::vector<CRoom*> rooms;
    std::vector<char*> names;
    int32_t lastTileId = 0;
    // Rooms that room_assign took out of the table: a live copy of one may still point at its
    // record, so they go with the table.
    std::vector<CRoom*> replaced;
};


CRoom* Room_Find(int32_t index);    // null outside the table or for an empty slot
bool Room_Exists(int32_t index);
int32_t Room_Count();               // slots, empty ones included
int32_t Room_CountRooms();          // rooms
int32_t Room_FindByName(const char* name); // first room of that name (bytes compared), -1 none

// The room order of the package header. `Room_Next` and `Room_Previous` answer -1 when the order
// has fewer than 2 rooms, for the last (first) room of the order, and for a room not in it.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t index);
int32_t Room_Previous(int32_t index);

// Rooms made at run time, named "__newroom" and their index, at the end of the table (outside the
// room order). `Room_Add`: an empty room with a record of its own. `Room_Duplicate`: a copy of a
// room with its own copies of its placed instances and tiles and clones of its view cameras; -1
// when the index names no room. `Room_Assign`: the room at `index` becomes such a copy of the room
// at `source`, keeping its name; false when either names no room. Running rooms are not touched: a
// change shows when the room next starts.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);

// Before a package is read: every room goes and the tile counter starts again (the header chunk
// sets it).
void Room_ResetTables();
// When the package goes: every room and name.
void Room_FreeAll();

// The counters: the next placed instance or tile gets the last id + 1. The instance counter is the
// instances' own (Instance_SetLastId).
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastInstanceId();
int32_t Room_GetLastTileId();

// The start-up step after the objects: the templates are complete once their chunk is read, so it
// always succeeds; the instance id counter goes above every id the rooms place.
bool Room_Prepare();

// Room_GetName and Room_CurrentIndex: rooms/room_names.h.

// The ROOM chunk's reader: a count, then that many record offsets (0: an empty slot).
bool Room_Load(uint8_t* body, uint32_t length, uint8_t* image);
