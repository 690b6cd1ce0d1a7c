#include "rooms/rooms_state.h"

RoomsState g_Rooms;
