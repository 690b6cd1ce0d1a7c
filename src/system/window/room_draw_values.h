#pragma once

#include <cstdint>

// The values of the room draw that the built-in variables, the frame loop and the game save read
// and write: the view being drawn (view_current), the cursor sprite and its animation counter, the
// switch that turns the room's drawing off, and the frame counter. They stand on the window floor
// so that every floor above can read them; `RoomDrawValues_Reset` runs as each pass begins.
struct RoomDrawValues {
    int32_t viewCurrent = 0;   // 0 outside the draw
    int32_t cursorSprite = -1; // -1: no cursor sprite
    int32_t cursorFrame = 0;   // the cursor sprite's image index, one more every frame
    bool drawingEnabled = true;
    int64_t frameCounter = 0;  // counted once per frame body; the camera cache's stamps
};

RoomDrawValues& RoomDraw_Values();
void RoomDrawValues_Reset();
