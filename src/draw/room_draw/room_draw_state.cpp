/*
 * Keeps the single state record the draw passes share; recording a cull rectangle also invalidates
 * the graphics side's data derived from the old one.
 */
#include "draw/room_draw/room_draw_state.h"

#include "graphics/state/view.h"
#include "objects/instances/draw_instance.h"

namespace {
RoomDrawState g_RoomDraw;
}

RoomDrawState& RoomDraw_State() { return g_RoomDraw; }

void RoomDraw_ResetState() {
    g_RoomDraw = RoomDrawState{};
    DrawInstance_Reset();
}

void RoomDraw_SetCullRect(const float rect[4]) {
    for (int i = 0; i < 4; ++i) g_RoomDraw.cullRect[i] = rect[i];
    GR_InvalidateCullRect();
}
