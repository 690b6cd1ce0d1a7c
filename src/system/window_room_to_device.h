#pragma once

#include <cstdint>

// A room position as pixels of the application surface through the mapping of view slot `slot`.
// Until views map the room, every slot leaves the position where it is, rounded to the nearest
// pixel.
void Window_RoomToDevice(int32_t slot, float x, float y, int32_t* outX, int32_t* outY);
