#pragma once

#include "draw/room_draw/room_draw_state.h"
#include "graphics/device/surfaces.h"
#include "system/window/app_surface.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

// The room draw's tests: the surfaces (the application surface among them), the view mappings and
// the room draw's own records put back at their start, as a test that drew rooms ends.
inline void RoomDrawRecords_Reset() {
    Surface_FreeAll();
    Surfaces_Reset();
    AppSurface_Reset();
    Window_ResetViewMappings();
    RoomDraw_ResetState();
    RoomDrawValues_Reset();
}
