/*
 * Sets the GUI pass's viewport, projection and view in that order, ending with the transform step
 * that a settings change can also run alone. Both notification functions do nothing outside the
 * GUI pass.
 */
#include "draw/room_draw/gui_view.h"

#include "draw/room_draw/room_draw_state.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "system/window/gui_transform.h"

void GUI_UpdateTransform() {
    const GuiBuild build = GUI_BuildTransform();
    GR_SetMatrixAndInvalidate(kMatrixView, &build.view);
    RoomDraw_SetCullRect(build.cull);
}

void GUI_SetupView() {
    const int32_t w = GR_GetBackbufferWidth();
    const int32_t h = GR_GetBackbufferHeight();
    GR_SetViewport(0, 0, w, h);
    Matrix44 projection;
    const float flip = static_cast<float>(GraphicsState_Get().view.yFlip);
    // The height is negated after the flip: a yFlip of 1 and 720 rows give -720.
    Matrix_Ortho(&projection, static_cast<float>(w), -(flip * static_cast<float>(h)), 1.0f, 32000.0f);
    GR_SetMatrixAndInvalidate(kMatrixProjection, &projection);
    GUI_UpdateTransform();
}

void GUI_SettingsChanged() {
    if (RoomDraw_State().inGuiPass) GUI_UpdateTransform();
}

void GUI_StackBottomReached() {
    if (RoomDraw_State().inGuiPass) GUI_SetupView();
}
