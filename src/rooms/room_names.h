#pragma once

#include <cstdint>

// The room's name from the room table, or "<undefined>" for an index that names no room.
const char* Room_GetName(int32_t roomIndex);
// The index of the room table's room that is the current room; -1 when there is none.
int32_t Room_CurrentIndex();
