/*
 * Draws one frame of the current room. Room_Draw readies the application surface, then runs
 * pre-draw, the views or the whole room, post-draw, the copy to the window, the GUI events and the
 * cursor, in that order. DrawViews and DrawWholeRoom each set a viewport and a world area, read
 * back the resulting cull rectangle and pass it to Room_DrawView. The steps share the port scale,
 * the render target and the draw state, so a step that changes one for itself has to put it back
 * before the next step reads it.
 */
#include "draw/room_draw/room_draw.h"

#include <cstdint>

#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "draw/primitives/primitives.h"
#include "draw/room_draw/app_surface_window.h"
#include "draw/room_draw/camera_view.h"
#include "draw/room_draw/gui_view.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/room_draw/room_views.h"
#include "draw/room_draw/tile_elements_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "foundation/profiler.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "objects/events/event_types.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/errors/runtime_error.h"
#include "system/input/key_state.h"
#include "system/window/app_surface.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

namespace {

// The window colour is kept opaque; its getter gives scripts the low 24 bits only, and a clear with
// those would leave the window's pixels transparent.
uint32_t WindowClearColour() { return Window_GetColour() | 0xFF000000u; }

// Target pixels per port unit on each axis. Room_UpdateViews derives it from the application
// surface's size: a surface 1920 wide over ports spanning 960 gives x = 2.
struct PortScale {
    float x, y;
};

PortScale GetPortScale() { return {Window_ViewMappings().portScaleX, Window_ViewMappings().portScaleY}; }

void SetPortScale(PortScale scale) {
    Window_ViewMappings().portScaleX = scale.x;
    Window_ViewMappings().portScaleY = scale.y;
}

// The rectangle the last view set culls against, as the draw passes take it.
void CurrentCullRect(float out[4]) {
    // The update has to come before the read, because setting a view or recording another
    // rectangle leaves the old culling data stale.
    GR_UpdateCullRect();
    GR_GetCullWorld(out);
}

void SetWholeArea(float x, float y, float w, float h) {
    if (RunSettings_NewPackageFormat())
        Camera_SetDefaultViewArea(x, y, w, h, 0.0f);
    else
        GR_SetView2D(x, y, w, h, 0.0f);
}

// Created at the first frame that wants it, made again whenever its id names no surface, resized
// only here, freed at the first frame after it was switched off.
void UpkeepApplicationSurface() {
    // inUse still holds last frame's answer until the end of this function, so enabled without
    // inUse means the surface has just been switched on and takes its remembered size.
    AppSurfaceState& app = AppSurface_State();
    if (app.enabled) {
        if (!app.inUse) {
            app.width = app.rememberedWidth;
            app.height = app.rememberedHeight;
        }
        // Without a usable size, each axis falls back by itself to the requested window size, then
        // to the back buffer's.
        if (app.width <= 0 || app.height <= 0) {
            app.width = Window_GetRequestedWidth() > 0 ? Window_GetRequestedWidth() : GR_GetBackbufferWidth();
            app.height = Window_GetRequestedHeight() > 0 ? Window_GetRequestedHeight() : GR_GetBackbufferHeight();
        }
        if (app.id < 0 || !Surface_Exists(app.id)) {
            const int32_t width = app.width, height = app.height;
            app.id = Surface_Create(width, height, -1);
            app.width = width;
            app.height = height;
            WindowState& window = Window_State();
            window.requestedWidth = width;
            window.requestedHeight = height;
        }
        // Runs after the creation step, so a resize requested while there was no surface still
        // takes effect in the same frame: the surface is made at the old size, then resized.
        if (app.resizePending) {
            app.resizePending = false;
            Surface_Resize(app.id, app.resizeWidth, app.resizeHeight);
            app.width = app.resizeWidth;
            app.height = app.resizeHeight;
        }
    } else {
        // With the surface off, the recorded size follows the back buffer, so the port scale
        // Room_UpdateViews computes from it fits the target that is really drawn to.
        app.width = GR_GetBackbufferWidth();
        app.height = GR_GetBackbufferHeight();
        if (Surface_Exists(app.id)) Surface_Free(app.id, true);
        app.id = kNoApplicationSurface;
    }
    app.inUse = app.enabled;
}

// Views draw in index order, so where two ports overlap on one target the higher index ends up on
// top. The window colour is cleared once before the loop, not per view, or each view would wipe
// out those before it.
void DrawViews(CRoom& room, bool newFormat) {
    RoomDrawState& state = RoomDraw_State();
    if (room.m_clearWindow) Draw_Clear(WindowClearColour());
    CCameraManager& cameras = g_Rooms.cameras;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        RoomDraw_Values().viewCurrent = i;
        const CRoomView& view = room.m_views[i];
        if (!view.visible) continue;
        // Put back at the end of the pass, so a change made while this view draws does not carry
        // over to the next view's port.
        const PortScale saved = GetPortScale();
        state.viewTargetTexture = nullptr;
        int32_t viewport[4];
        // A view with its own surface fills that surface from corner to corner: its port and the
        // port scale play no part. The flush comes before the target changes so that vertices
        // already batched go to the target they were meant for.
        if (view.surfaceId != -1 && Surface_Exists(view.surfaceId)) {
            GR_FlushBatch();
            if (newFormat) cameras.SetActive(view.cameraId);
            Surface_SetTarget(0, view.surfaceId);
            state.viewTargetTexture = Texture_GetDevice(Surface_GetTexture(view.surfaceId));
            viewport[0] = 0;
            viewport[1] = 0;
            viewport[2] = Surface_GetWidth(view.surfaceId);
            viewport[3] = Surface_GetHeight(view.surfaceId);
        } else {
            // Port units become target pixels, with fractions cut off: portX 321 at scale 1.5 is
            // 481.5 and gives 481.
            viewport[0] = static_cast<int32_t>(static_cast<float>(view.portX) * saved.x);
            viewport[1] = static_cast<int32_t>(static_cast<float>(view.portY) * saved.y);
            viewport[2] = static_cast<int32_t>(static_cast<float>(view.portWidth) * saved.x);
            viewport[3] = static_cast<int32_t>(static_cast<float>(view.portHeight) * saved.y);
        }
        GR_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        if (newFormat) {
            // The begin script runs before Apply, so what it changes on the camera can still count
            // in this view's picture.
            if (CCamera* camera = cameras.SetActive(view.cameraId)) {
                camera->RunBeginScript();
                camera->Apply();
            }
        } else {
            GR_SetView2D(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
        }
        float cull[4];
        CurrentCullRect(cull);
        Room_DrawView(cull);
        if (newFormat) {
            // The camera is looked up again rather than kept from before the draw, since the
            // events in between may have selected another one or removed it. Setting -1 afterwards
            // leaves no camera active between views.
            if (CCamera* camera = cameras.SetActive(view.cameraId)) camera->RunEndScript();
            cameras.SetActive(-1);
        }
        if (state.viewTargetTexture != nullptr) {
            state.viewTargetTexture = nullptr;
            Surface_ResetTarget();
        }
        SetPortScale(saved);
    }
    GR_FlushBatch();
}

// Stretches the room over the entire target, each axis on its own: a 1000 by 500 room on a 1280 by
// 720 surface is scaled 1.28 across and 1.44 down.
void DrawWholeRoom(const CRoom& room) {
    RoomDraw_Values().viewCurrent = 0;
    GR_FlushBatch();
    const AppSurfaceState& app = AppSurface_State();
    const bool haveSurface = app.id != kNoApplicationSurface;
    GR_SetViewport(0, 0, haveSurface ? app.width : GR_GetBackbufferWidth(),
                   haveSurface ? app.height : GR_GetBackbufferHeight());
    SetWholeArea(0.0f, 0.0f, static_cast<float>(room.m_width), static_cast<float>(room.m_height));
    float cull[4];
    CurrentCullRect(cull);
    Room_DrawView(cull);
}

void DrawGui() {
    RoomDrawState& state = RoomDraw_State();
    state.inGuiPass = true;
    GUI_SetupView();
    // The rectangle is copied because each event pass writes the shared one. With the copy, all
    // three GUI events cull against what was current right after GUI_SetupView.
    const float* cull = state.cullRect;
    float rect[4] = {cull[0], cull[1], cull[2], cull[3]};
    Room_DrawLayerEvent(rect, EVENT_DRAW, DRAW_GUI_BEGIN);
    Room_DrawLayerEvent(rect, EVENT_DRAW, DRAW_GUI);
    Room_DrawLayerEvent(rect, EVENT_DRAW, DRAW_GUI_END);
    state.inGuiPass = false;
}

void DrawCursor(int32_t w, int32_t h) {
    CSprite* sprite = Sprite_Data(RoomDraw_Values().cursorSprite);
    if (sprite == nullptr) return;
    // Moves the origin to the middle of the back buffer: at a width of 1280 the shift is -640, so
    // a cursor at device x 640 lands on 0.
    Matrix44 view = kMatrixIdentity;
    view.m[12] = -static_cast<float>(w) * 0.5f;
    view.m[13] = -static_cast<float>(h) * 0.5f;
    view.m[14] = 16000.0f;
    GR_SetMatrixAndInvalidate(kMatrixView, &view);
    // The position is in device pixels while the cull rectangle belongs to the GUI view, so
    // testing one against the other could drop a visible cursor. The earlier setting is put back
    // for later sprites.
    const bool bypass = GR_GetSpriteCullBypass();
    GR_SetSpriteCullBypass(true);
    Sprite_Draw(sprite, static_cast<float>(RoomDraw_Values().cursorFrame), static_cast<float>(IO_GetDeviceRawX(0)),
                static_cast<float>(IO_GetDeviceRawY(0)), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    GR_SetSpriteCullBypass(bypass);
}

} // namespace

void Room_DrawView(const float cull[4]) {
    KESTLE_PROFILE_SCOPE(PROFILE_DRAW_THE_ROOM);
    RoomDrawState& state = RoomDraw_State();
    RoomDraw_SetCullRect(cull);
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    // Without m_showColour only depth and stencil are cleared, and the colours already on the
    // target stay. With it, the top byte is forced to full: 0x00FF8000 clears as 0xFFFF8000.
    if (room->m_clearDisplayBuffer || room->m_showColour) {
        const int64_t start = Timing_Time();
        const uint32_t colour = room->m_showColour ? (room->m_colour & 0xFFFFFFu) | 0xFF000000u : 0u;
        GR_Clear(colour, 1.0f, 0, kClearDepth | kClearStencil | (room->m_showColour ? kClearColour : 0u));
        state.clearMicroseconds += Timing_Time() - start;
    }
    Room_DrawLayerEvent(cull, EVENT_DRAW, DRAW_BEGIN);
    if (room->m_layerCount > 0) {
        Room_DrawLayers(cull);
    } else {
        // The legacy background slots draw at the far and near depths around the instances.
        GR_SetDrawDepth(12000.0f);
        // The instance merge caps its depths at 11000, so these backgrounds at 12000 stay behind
        // it. The merge also leaves the depth of the last thing it drew, which is why the depth is
        // set anew before the foreground slots.
        Room_DrawLegacyBackgrounds(cull, false);
        Room_DrawInstancesByDepth(cull);
        GR_SetDrawDepth(-12000.0f);
        Room_DrawLegacyBackgrounds(cull, true);
    }
    Room_DrawLayerEvent(cull, EVENT_DRAW, DRAW_END);
}

void Room_Draw() {
    KESTLE_PROFILE_SCOPE(PROFILE_DRAW_ROOM);
    RoomDrawState& state = RoomDraw_State();
    AppSurfaceState& app = AppSurface_State();
    const bool newFormat = RunSettings_NewPackageFormat();
    const int32_t w = GR_GetBackbufferWidth();
    const int32_t h = GR_GetBackbufferHeight();
    const float window[4] = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};

    // Has to run before Room_UpdateViews, which divides the surface's size by the extent of the
    // ports.
    UpkeepApplicationSurface();

    GR_SetViewport(0, 0, w, h);
    SetWholeArea(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    // Pre-draw works in back buffer pixels, so the scale is 1. It stays so when the room has views
    // disabled, as Room_UpdateViews then returns before setting another.
    SetPortScale({1.0f, 1.0f});

    CRoom* room = Room_Current();
    const bool clearBuffer = room != nullptr && room->m_clearDisplayBuffer;
    const bool cleared = Room_DrawLayerEventWithClear(window, EVENT_DRAW, DRAW_PRE, clearBuffer);
    bool deferredClear = false;
    // Pre-draw did not clear, so it is done here. With an application surface the window's clear
    // can wait until the room is drawn; without one the room draws straight into the back buffer,
    // and a later clear would erase it.
    if (clearBuffer && !cleared) {
        if (app.inUse)
            deferredClear = true;
        else
            Draw_Clear(WindowClearColour());
    }

    // A surface that could not be made (no device, or too large) is not bound, and so not reset
    // either: the room draws into the back buffer that frame, and creation is tried again next.
    const bool boundApp = app.inUse && Surface_Exists(app.id) && Surface_SetTarget(0, app.id);
    Room_UpdateViews();
    state.viewTargetTexture = nullptr;
    if (room != nullptr) {
        if (room->m_viewsEnabled)
            DrawViews(*room, newFormat);
        else
            DrawWholeRoom(*room);
    }

    PortScale saved = GetPortScale();
    if (app.inUse) {
        const int64_t start = Timing_Time();
        // Only a target that was set is reset, which keeps the surface stack balanced for the
        // check below.
        if (boundApp) Surface_ResetTarget();
        state.clearMicroseconds += Timing_Time() - start;
        GR_SetViewport(0, 0, w, h);
        GR_SetView2D(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
        saved = GetPortScale();
        SetPortScale({1.0f, 1.0f});
        // The back buffer is the target again, and nothing of post-draw or the surface copy is on
        // it yet.
        if (deferredClear) Draw_Clear(WindowClearColour());
    }

    Room_DrawLayerEvent(window, EVENT_DRAW, DRAW_POST);

    // A target left set by a script would catch all drawing from here on, so the frame ends before
    // the window copy, the GUI and the cursor.
    if (Surface_StackDepth() != 0) {
        ReportRuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    // Post-draw ran at scale 1 when the surface is in use; this brings back the scale the views
    // had.
    SetPortScale(saved);
    if (newFormat) GR_SetDrawDepth(0.0f);
    if (app.drawToWindow && app.inUse) AppSurface_DrawToWindow(app.id, 0, 0, w, h, Window_State().keepAspect, true);
    DrawGui();
    DrawCursor(w, h);
    RoomDraw_Values().viewCurrent = 0;
}
