#include "draw/room_draw/room_draw.h"

void Room_Draw() {}
