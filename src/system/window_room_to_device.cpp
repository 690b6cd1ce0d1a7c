/*
 * Rounds both coordinates, by default with ties to even: 2.5 gives 2.
 */
#include "system/window_room_to_device.h"

#include <cmath>

void Window_RoomToDevice(int32_t, float x, float y, int32_t* outX, int32_t* outY) {
    *outX = static_cast<int32_t>(std::nearbyint(x));
    *outY = static_cast<int32_t>(std::nearbyint(y));
}
