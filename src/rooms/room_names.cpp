#include "rooms/room_names.h"

const char* Room_GetName(int32_t) { return "<undefined>"; }
int32_t Room_CurrentIndex() { return -1; }
