/*
 * Provides an empty body, so a call draws nothing.
 */
#include "rooms/room_draw.h"

void Room_Draw() {}
