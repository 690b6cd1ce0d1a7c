#include "rooms/room_names.h"

#include "rooms/room.h"
#include "rooms/room_table.h"

int32_t Room_CurrentIndex() {
    if (CurrentRoom == nullptr) return -1;
    // A live room is a room of the table or a copy kept under the same index.
    for (int32_t i = 0; i < Room_Count(); ++i)
        if (Room_Find(i) == CurrentRoom) return i;
    return -1;
}
