/*
 * Keeps the current room and its slot index in step, and at teardown deletes the running rooms,
 * unroots the carried instances and clears the current room last.
 */
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/gc/object_container.h"

void Room_SetCurrent(CRoom* room) {
    RunningRooms& running = g_Rooms.running;
    running.current = room;
    // Stays -1 when the search finds no slot, so the previous room's index cannot linger.
    running.currentIndex = -1;
    if (room == nullptr) return;
    for (size_t i = 0; i < running.rooms.size(); ++i)
        if (running.rooms[i] == room) {
            running.currentIndex = static_cast<int32_t>(i);
            return;
        }
}

void Room_ClearCarried(bool letGo) {
    for (CarriedInstance& c : g_Rooms.running.carried) {
        MemoryManager_Free(c.layerName);
        // Without `letGo` the instances keep their roots; only the layer names and list entries
        // go.
        if (letGo && c.instance != nullptr) GC_RemoveGlobalRoot(c.instance);
    }
    g_Rooms.running.carried.clear();
}

void Room_FreeRunningRooms() {
    for (CRoom*& room : g_Rooms.running.rooms) {
        delete room;
        room = nullptr;
    }
    g_Rooms.running.rooms.clear();
    g_Rooms.running.gameStartOwed = false;
    Room_ClearCarried(true);
    Room_SetCurrent(nullptr);
}
