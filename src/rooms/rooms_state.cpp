#include "rooms/rooms_state.h"

#include <new>

namespace {

// Never destroyed: a run that ends with exit() (a fatal error) leaves the tables as they are, so
// that nothing frees them behind the rooms' backs while the process ends.
alignas(RoomsState) unsigned char g_storage[sizeof(RoomsState)];

} // namespace

RoomsState& g_Rooms = *new (g_storage) RoomsState();
