#pragma once

#include <cstdint>

// The room's name, or "<undefined>" for an index that names no room (no room exists until the
// room table is loaded).
const char* Room_GetName(int32_t roomIndex);
// The current room's index, -1 before the first room starts.
int32_t Room_CurrentIndex();
