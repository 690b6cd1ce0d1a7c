#pragma once

#include <cstdint>

class CInstance;

// What the room draw keeps between its passes. The drawing code culls against `cullRect`; every
// draw pass writes the rectangle it is given back into it.
struct RoomDrawState {
    float cullRect[4] = {0, 0, 0, 0};  // left, top, right, bottom in world space
    bool inGuiPass = false;            // the GUI events are running
    void* viewTargetTexture = nullptr; // device texture of the surface the current view draws into
    int64_t clearMicroseconds = 0;     // time spent clearing views and resetting the target
    CInstance* drawInstance = nullptr; // the instance whose Draw event is running, for draw_self and sprites
};

RoomDrawState& RoomDraw_State();
void RoomDraw_ResetState();

// Records the rectangle a pass culls against and marks the graphics floor's culling data stale.
void RoomDraw_SetCullRect(const float rect[4]);
