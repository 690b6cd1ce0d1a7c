/*
 * Stores the table of view mappings and works out where the application surface sits in the back
 * buffer. The table is written by slot and read through the shared reference. No letterbox result
 * is stored: each call computes it again from the surface size, the back buffer size and the
 * keep-aspect setting, so a change of any of them shows at the next call.
 */
#include "system/window/view_mappings.h"

#include "system/window/app_surface.h"
#include "system/window/main_window.h"

namespace {

ViewMappings g_ViewMappings;

struct Letterbox {
    bool active = false;
    bool fillsWidth = false; // bars above and below
    float appW = 0, appH = 0, backW = 0, backH = 0;
};

// Letterboxing needs both sizes: a surface or back buffer without one is shown as it is.
Letterbox ComputeLetterbox() {
    Letterbox box;
    const AppSurfaceState& app = AppSurface_State();
    if (!Window_State().keepAspect || !app.inUse) return box;
    int32_t w = 0, h = 0;
    Window_GetBackBufferSize(&w, &h);
    if (app.width <= 0 || app.height <= 0 || w <= 0 || h <= 0) return box;
    box.active = true;
    box.appW = static_cast<float>(app.width);
    box.appH = static_cast<float>(app.height);
    box.backW = static_cast<float>(w);
    box.backH = static_cast<float>(h);
    const float aspect = box.appW / box.appH;
    // A 640 by 480 surface in a 1920 by 1080 back buffer would need 1440 rows to fill the width;
    // 1080 is not more, so the bars go at the sides.
    box.fillsWidth = box.backH > box.backW / aspect;
    return box;
}

} // namespace

ViewMappings& Window_ViewMappings() { return g_ViewMappings; }

void Window_SetViewMapping(int32_t slot, float portX, float portY, float portW, float portH, float worldX,
                           float worldY, float worldW, float worldH, float angle, int32_t surfaceId, int32_t cameraId) {
    if (slot < 0 || slot >= kViewMappingSlots) return;
    ViewMapping& m = g_ViewMappings.slots[slot];
    m.used = true;
    m.portX = portX;
    m.portY = portY;
    m.portW = portW;
    m.portH = portH;
    m.worldX = worldX;
    m.worldY = worldY;
    m.worldW = worldW;
    m.worldH = worldH;
    m.angle = angle;
    m.surfaceId = surfaceId;
    m.cameraId = cameraId;
}

void Window_ClearViewMapping(int32_t slot) {
    if (slot < 0 || slot >= kViewMappingSlots) return;
    // Only the flag is cleared: the old values stay in the slot, so readers must test it first.
    g_ViewMappings.slots[slot].used = false;
}

void Window_ResetViewMappings() {
    g_ViewMappings = ViewMappings{};
    AppSurface_State().enabled = true;
    AppSurface_State().inUse = true;
}

void Window_LetterboxOffsets(int32_t* offsetX, int32_t* offsetY) {
    *offsetX = 0;
    *offsetY = 0;
    const Letterbox box = ComputeLetterbox();
    if (!box.active) return;
    // For that same 640 by 480 surface the picture is 1440 wide, and half of the remaining 480
    // gives an offset of 240.
    const float aspect = box.appW / box.appH;
    if (box.fillsWidth)
        *offsetY = static_cast<int32_t>((box.backH - box.appH / box.appW * box.backW) * 0.5f);
    else
        *offsetX = static_cast<int32_t>((box.backW - aspect * box.backH) * 0.5f);
}

void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    int32_t w = 0, h = 0;
    Window_GetBackBufferSize(&w, &h);
    *left = 0;
    *top = 0;
    *right = w;
    *bottom = h;
    const Letterbox box = ComputeLetterbox();
    if (!box.active) return;
    int32_t offsetX = 0, offsetY = 0;
    Window_LetterboxOffsets(&offsetX, &offsetY);
    // The far edge is the truncated near edge plus the picture's size, 240 + 1440 = 1680 in that
    // example; the other axis keeps the whole back buffer.
    if (box.fillsWidth) {
        *top = offsetY;
        *bottom = static_cast<int32_t>(box.appH / box.appW * box.backW + static_cast<float>(*top));
    } else {
        *left = offsetX;
        *right = static_cast<int32_t>(box.appW / box.appH * box.backH + static_cast<float>(*left));
    }
}
