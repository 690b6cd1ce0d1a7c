#pragma once

#include <cstdint>

// What the mouse code knows of each view: the room rectangle it shows and the port it shows it in,
// refreshed by the room draw's view update before every draw, and the factor from port units to
// application-surface pixels. Slots 0 to 7 are the room's views; the rest stay free.

constexpr int32_t kViewMappingSlots = 32;

struct ViewMapping {
    bool used = false;
    float worldX = 0, worldY = 0, worldW = 0, worldH = 0;
    float portX = 0, portY = 0, portW = 0, portH = 0;
    float angle = 0;        // degrees
    int32_t surfaceId = -1; // -1: the view draws into the application surface
    int32_t cameraId = -1;
};

struct ViewMappings {
    ViewMapping slots[kViewMappingSlots];
    float portScaleX = 1.0f;
    float portScaleY = 1.0f;
};

ViewMappings& Window_ViewMappings();
// Slots outside 0 to 31 are ignored.
void Window_SetViewMapping(int32_t slot, float portX, float portY, float portW, float portH, float worldX,
                           float worldY, float worldW, float worldH, float angle, int32_t surfaceId, int32_t cameraId);
void Window_ClearViewMapping(int32_t slot);
// Every slot free, the port scale 1 by 1, and the application surface enabled and in use.
void Window_ResetViewMappings();

// Where the application surface's picture starts in the back buffer when it keeps its aspect:
// the bar on one side, 0 on the other; 0, 0 without letterboxing or while either has no size.
void Window_LetterboxOffsets(int32_t* offsetX, int32_t* offsetY);
// The rectangle of the back buffer that shows the application surface (right and bottom
// exclusive).
void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
