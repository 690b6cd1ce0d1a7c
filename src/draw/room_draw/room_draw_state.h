#pragma once

#include <cstdint>

#include "foundation/matrix.h"

// A 2-D camera state the camera cache keeps: the six matrices and the view rectangle they were
// built for, with the frame it was last used in (-1: empty).
struct CachedCameraView {
    Matrix44 projection, view, viewProjection, inverseProjection, inverseView, inverseViewProjection;
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    int64_t stamp = -1;
};

constexpr int32_t kCameraViewCacheSize = 16;

struct CameraViewCache {
    CachedCameraView entries[kCameraViewCacheSize];
    int64_t hits = 0;
    int64_t misses = 0;
};

// What the room draw keeps between its passes. The drawing code culls against `cullRect`; every
// draw pass writes the rectangle it is given back into it.
struct RoomDrawState {
    float cullRect[4] = {0, 0, 0, 0};  // left, top, right, bottom in world space
    bool inGuiPass = false;            // the GUI events are running
    void* viewTargetTexture = nullptr; // device texture of the surface the current view draws into
    int64_t clearMicroseconds = 0;     // time spent clearing views and resetting the target
    CameraViewCache cameraCache;
};

RoomDrawState& RoomDraw_State();
void RoomDraw_ResetState();

// Records the rectangle a pass culls against and marks the graphics floor's culling data stale.
void RoomDraw_SetCullRect(const float rect[4]);
