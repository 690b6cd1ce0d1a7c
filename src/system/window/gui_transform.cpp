/*
 * Works out how GUI coordinates map to the window and back. The setters change just the stored
 * settings; GUI_BuildTransform combines them with the application surface, its rectangle in the
 * window and the back buffer's size, returns the view matrix and cull rectangle, and rewrites the
 * window-to-GUI matrix. Window_ToGuiPoint uses that stored matrix, so a new setting reaches the
 * mouse's GUI position at the next build.
 */
#include "system/window/gui_transform.h"

#include <cmath>
#include <cstdint>

#include "system/window/app_surface.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

GuiTransform g_GuiTransform;

// A width or height of 0 would make the GUI scale infinite: it counts as automatic, as a negative
// one does.
int32_t GuiSide(int32_t setting, int32_t appSide, int32_t backSide) {
    // A setting of 640 wins outright; 0 or -1 takes the application surface's side, or the back
    // buffer's when there is no surface.
    if (setting > 0) return setting;
    return AppSurface_State().id != kNoApplicationSurface ? appSide : backSide;
}

// The scales are divided by later, so 0, infinity and NaN all become 1.
float UsableScale(float scale) { return scale == 0.0f || !std::isfinite(scale) ? 1.0f : scale; }

// Whole pixels; a scale that throws an edge past the integers keeps it at their end.
int32_t CullEdge(double value) {
    // The negated tests also catch NaN, which ends up at INT32_MIN. Casting a value outside the
    // integer range would be undefined.
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

GuiTransform& Gui_Transform() { return g_GuiTransform; }

void GuiTransform_Reset() { g_GuiTransform = GuiTransform{}; }

void GuiTransform_ResetSettings() {
    GuiTransformSettings& s = g_GuiTransform.settings;
    s = GuiTransformSettings{};
    // The struct's own default offset is -1, which would count as a real offset, so the marker for
    // none is set explicitly.
    s.offsetX = kGuiNoOffset;
    s.offsetY = kGuiNoOffset;
}

void Gui_SetSize(int32_t width, int32_t height) {
    GuiTransformSettings& s = g_GuiTransform.settings;
    s.width = width;
    s.height = height;
    s.maximise = false;
    s.offsetX = kGuiNoOffset;
    s.offsetY = kGuiNoOffset;
    s.scaleX = 1.0f;
    s.scaleY = 1.0f;
}

void Gui_SetMaximise(int32_t count, const float values[4]) {
    GuiTransformSettings& s = g_GuiTransform.settings;
    s.maximise = true;
    s.offsetX = kGuiNoOffset;
    s.offsetY = kGuiNoOffset;
    s.scaleX = 1.0f;
    s.scaleY = 1.0f;
    s.width = -1;
    s.height = -1;
    // Applies to exactly two values; with three or four, a pair of -1 is stored as scales.
    if (count == 2 && values[0] == -1.0f && values[1] == -1.0f) return;
    // The order matches the script's arguments, and targets past the count keep the values set
    // above.
    float* targets[4] = {&s.scaleX, &s.scaleY, &s.offsetX, &s.offsetY};
    for (int32_t i = 0; i < count && i < 4; ++i) *targets[i] = values[i];
}

int32_t Gui_GetWidth() {
    const int32_t width = g_GuiTransform.settings.width;
    return width >= 0 ? width : AppSurface_State().width;
}

int32_t Gui_GetHeight() {
    const int32_t height = g_GuiTransform.settings.height;
    return height >= 0 ? height : AppSurface_State().height;
}

GuiBuild GUI_BuildTransform() {
    const GuiTransformSettings& s = g_GuiTransform.settings;
    const AppSurfaceState& app = AppSurface_State();
    int32_t backW = 0, backH = 0;
    Window_GetBackBufferSize(&backW, &backH);
    const float w = static_cast<float>(backW);
    const float h = static_cast<float>(backH);
    GuiBuild b{};
    if (s.maximise) {
        // View space has its origin at the window's centre. For a back buffer 1280 wide, no offset
        // gives -640, the left edge, and an offset of 100 gives -540.
        b.offsetX = -std::floor(w * 0.5f) + (s.offsetX != kGuiNoOffset ? s.offsetX : 0.0f);
        b.offsetY = -std::floor(h * 0.5f) + (s.offsetY != kGuiNoOffset ? s.offsetY : 0.0f);
        b.scaleX = UsableScale(s.scaleX);
        b.scaleY = UsableScale(s.scaleY);
    } else {
        const float gw = static_cast<float>(GuiSide(s.width, app.width, backW));
        const float gh = static_cast<float>(GuiSide(s.height, app.height, backH));
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
        const float rw = static_cast<float>(right - left);
        const float rh = static_cast<float>(bottom - top);
        // A picture 1280 wide showing a GUI 640 wide gives a scale of 2 and an offset of -640.
        b.scaleX = UsableScale(rw / gw);
        b.scaleY = UsableScale(rh / gh);
        b.offsetX = -rw * 0.5f;
        b.offsetY = -rh * 0.5f;
    }
    b.view = kMatrixIdentity;
    for (int i = 0; i < 4; ++i) {
        b.view.m[4 * i + 0] *= b.scaleX;
        b.view.m[4 * i + 1] *= b.scaleY;
    }
    // Added after the scaling, so the offsets stay in window pixels.
    b.view.m[12] += b.offsetX;
    b.view.m[13] += b.offsetY;
    b.view.m[14] += 16000.0f;

    Matrix44& inverse = g_GuiTransform.windowToGui;
    inverse = kMatrixIdentity;
    inverse.m[0] = 1.0f / b.scaleX;
    inverse.m[5] = 1.0f / b.scaleY;
    // Undoes the view: take off half the window and the offset, then divide by the scale. With
    // width 1280, scale 2 and offset -640 this term is 0, and window pixel 200 becomes GUI 100.
    inverse.m[12] = -(w * 0.5f + b.offsetX) / b.scaleX;
    inverse.m[13] = -(h * 0.5f + b.offsetY) / b.scaleY;
    inverse.m[14] = -1.0f;

    // The window's edges taken back into GUI space, rounded outwards so that partly covered pixels
    // stay inside. The same numbers give 0 on the left and 640 on the right.
    b.cull[0] = static_cast<float>(CullEdge(std::floor((-w * 0.5f - b.offsetX) / b.scaleX)));
    b.cull[1] = static_cast<float>(CullEdge(std::floor((-h * 0.5f - b.offsetY) / b.scaleY)));
    b.cull[2] = static_cast<float>(CullEdge(std::ceil((w * 0.5f - b.offsetX) / b.scaleX)));
    b.cull[3] = static_cast<float>(CullEdge(std::ceil((h * 0.5f - b.offsetY) / b.scaleY)));
    return b;
}

void Window_ToGuiPoint(float x, float y, float* gx, float* gy) {
    const float* m = g_GuiTransform.windowToGui.m;
    *gx = x * m[0] + y * m[4] + m[12];
    *gy = x * m[1] + y * m[5] + m[13];
}
