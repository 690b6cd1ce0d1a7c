#include "rooms/room_names.h"

#include "rooms/room.h"
#include "rooms/rooms_state.h"

int32_t Room_CurrentIndex() {
    return CurrentRoom != nullptr ? g_Rooms.live.currentIndex : -1;
}
