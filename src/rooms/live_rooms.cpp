/*
 * Frees the live rooms and the records of carried instances, leaving no current room behind.
 */
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/gc/object_container.h"

// Without `letGo` the records go but the instances stay global roots, so the collector still keeps
// them.
void Room_ClearCarried(bool letGo) {
    for (CarriedInstance& c : g_Rooms.live.carried) {
        MemoryManager_Free(c.layerName);
        if (letGo && c.instance != nullptr) GC_RemoveGlobalRoot(c.instance);
    }
    g_Rooms.live.carried.clear();
}

void Room_FreeLiveRooms() {
    for (CRoom*& room : g_Rooms.live.rooms) {
        delete room;
        room = nullptr;
    }
    g_Rooms.live.rooms.clear();
    g_Rooms.live.currentIndex = -1;
    g_Rooms.live.gameStartOwed = false;
    Room_ClearCarried(true);
    CurrentRoom = nullptr;
}
