/*
 * Answers the current room's index from the shared rooms state.
 */
#include "rooms/room_names.h"

#include "rooms/room.h"
#include "rooms/rooms_state.h"

int32_t Room_CurrentIndex() {
    return g_Rooms.running.currentIndex;
}
