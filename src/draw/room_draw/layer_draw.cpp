#include "draw/room_draw/layer_draw.h"

#include "draw/room_draw/room_draw_state.h"

// Layer drawing comes in its own step; until then each pass only records its rectangle.
void Room_DrawLayers(const float cull[4]) { RoomDraw_SetCullRect(cull); }

void Room_DrawLayerEvent(const float cull[4], int, int) { RoomDraw_SetCullRect(cull); }

bool Room_DrawLayerEventWithClear(const float cull[4], int, int, bool) {
    RoomDraw_SetCullRect(cull);
    return false;
}

void Room_DrawInstancesByDepth(const float cull[4]) { RoomDraw_SetCullRect(cull); }

void Room_DrawInstancesAndParticles(const float cull[4]) { RoomDraw_SetCullRect(cull); }
