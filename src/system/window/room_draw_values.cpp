/*
 * Holds the one record; a reset overwrites it in place, so references stay valid.
 */
#include "system/window/room_draw_values.h"

namespace {
RoomDrawValues g_RoomDrawValues;
}

RoomDrawValues& RoomDraw_Values() { return g_RoomDrawValues; }

void RoomDrawValues_Reset() { g_RoomDrawValues = RoomDrawValues{}; }
