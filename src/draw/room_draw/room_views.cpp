/*
 * Moves the current room's views each frame and works out how their ports map to the draw target.
 * Room_UpdateViews first updates every visible view, through its camera in the newer format or by
 * following an instance in the older one, and only then publishes the mappings and the port scale,
 * so both reflect this frame's positions. Room_ApplyWindowSize separately derives the render size
 * from the same ports, or from the room when views are off.
 */
#include "draw/room_draw/room_views.h"

#include <algorithm>
#include <cmath>

#include "foundation/run/run_settings.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/view.h"
#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "system/window/app_surface.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

namespace {

// An object index below 100000 follows the object's first live instance; from 100000 up the
// value is an instance id.
CInstance* FollowedInstance(int32_t followed) {
    // An id that is unknown or not live gives null, and FollowLegacy then leaves the view where it
    // is.
    if (followed >= 100000) {
        CInstance* instance = Instance_FindById(followed);
        return instance != nullptr && Instance_IsLive(instance) ? instance : nullptr;
    }
    if (followed < 0) return nullptr;
    CObject* object = Object_Find(followed);
    if (object == nullptr) return nullptr;
    for (auto* node = object->m_ownInstances.First(); node != nullptr; node = node->next)
        if (Instance_IsLive(node->item)) return node->item;
    return nullptr;
}

// One axis of a legacy view following a position: into the border, clamped to the room (a view
// larger than the room starts before it), then at most `speed` from where it was.
float FollowAxis(float start, float size, float border, float position, float roomSize, float speed) {
    float next;
    // The two borders leave no free middle, so the view simply centres on the position.
    if (size <= 2.0f * border)
        next = position - size * 0.5f;
    else if (start > position - border)
        next = position - border;
    else if (position + border > start + size)
        next = position + border - size;
    else
        next = start;
    // The far edge is checked after zero and wins: size 320 in a room of 200 gives -120.
    next = std::max(0.0f, next);
    if (next + size > roomSize) next = roomSize - size;
    // A negative speed means no limit, and 0 holds the view still. The limit comes last, so a view
    // that starts outside the room moves back in gradually instead of jumping.
    if (speed >= 0.0f) {
        if (next < start - speed) next = start - speed;
        if (next > start + speed) next = start + speed;
    }
    return next;
}

void FollowLegacy(CRoomView& view, const CRoom& room) {
    CInstance* instance = FollowedInstance(view.followed);
    if (instance == nullptr) return;
    Instance_UpdateBoundingBox(instance);
    // Following uses whole positions, rounded down also below zero: 10.7 becomes 10 and -0.5
    // becomes -1.
    const float ix = std::floor(static_cast<float>(instance->i_x));
    const float iy = std::floor(static_cast<float>(instance->i_y));
    const float nx = FollowAxis(view.viewX, view.viewWidth, static_cast<float>(view.borderX), ix,
                                static_cast<float>(room.m_width), static_cast<float>(view.speedX));
    const float ny = FollowAxis(view.viewY, view.viewHeight, static_cast<float>(view.borderY), iy,
                                static_cast<float>(room.m_height), static_cast<float>(view.speedY));
    view.viewX = nx;
    view.viewY = ny;
}

} // namespace

void Room_UpdateViews() {
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    // Mappings of an earlier room or frame are dropped; the port scale is left untouched.
    if (!room->m_viewsEnabled) {
        for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) Window_ClearViewMapping(i);
        return;
    }
    const bool newFormat = RunSettings_NewPackageFormat();
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        CRoomView& view = room->m_views[i];
        if (!view.visible) continue;
        if (newFormat) {
            // Set during the update so that code reading the current view sees the one being
            // updated.
            RoomDraw_Values().viewCurrent = i;
            if (view.cameraId != -1)
                if (CCamera* camera = g_Rooms.cameras.GetCamera(view.cameraId)) camera->Update();
            RoomDraw_Values().viewCurrent = 0;
        } else {
            FollowLegacy(view, *room);
        }
    }
    // Starting values beyond ordinary port coordinates, so the first visible port replaces them
    // all.
    float right = -999999.0f, bottom = -999999.0f, left = 999999.0f, top = 999999.0f;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        Window_ClearViewMapping(i);
        const CRoomView& v = room->m_views[i];
        if (!v.visible) continue;
        Window_SetViewMapping(i, static_cast<float>(v.portX), static_cast<float>(v.portY),
                              static_cast<float>(v.portWidth), static_cast<float>(v.portHeight), v.viewX, v.viewY,
                              v.viewWidth, v.viewHeight, v.angle, v.surfaceId, v.cameraId);
        right = std::max(right, static_cast<float>(v.portX + v.portWidth));
        bottom = std::max(bottom, static_cast<float>(v.portY + v.portHeight));
        left = std::min(left, static_cast<float>(v.portX));
        top = std::min(top, static_cast<float>(v.portY));
    }
    // Ports whose union has no width or height leave the scale as it was rather than divide by
    // zero.
    ViewMappings& mappings = Window_ViewMappings();
    const AppSurfaceState& app = AppSurface_State();
    // Ports covering 0 to 640 and 640 to 1280 span 1280; on a surface 1920 wide the scale is 1.5.
    if (right - left != 0.0f) mappings.portScaleX = static_cast<float>(app.width) / (right - left);
    if (bottom - top != 0.0f) mappings.portScaleY = static_cast<float>(app.height) / (bottom - top);
}

void Room_ApplyWindowSize() {
    const CRoom* room = Room_Current();
    if (room == nullptr) return;
    int32_t w = 0, h = 0;
    if (room->m_viewsEnabled) {
        // The size reaches from 0 to the furthest right and bottom edges, not just across the
        // ports: a port at x 100 with width 640 needs 740. It starts at 8 by 8, which is what
        // remains when no view is visible.
        w = 8;
        h = 8;
        for (const CRoomView& v : room->m_views) {
            if (!v.visible) continue;
            w = std::max(w, v.portX + v.portWidth);
            h = std::max(h, v.portY + v.portHeight);
        }
    } else {
        w = room->m_width;
        h = room->m_height;
    }
    w = std::min(w, GR_GetBackbufferWidth());
    h = std::min(h, GR_GetBackbufferHeight());
    if (w != Window_GetRequestedWidth() || h != Window_GetRequestedHeight()) GR_SetRenderSize(w, h);
}
