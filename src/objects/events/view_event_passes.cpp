/*
 * Finds which instances lie outside, or across the edge of, the room's visible views and runs the
 * matching events for them. The area of each visible view is worked out first, from its camera in
 * the newer package format or from the view's own fields in the older one. Two passes follow,
 * outside then boundary, and each walks the event's object list once per visible view. Both test
 * the instance's bounding box against the upright rectangle, then against the four edges if the
 * view is turned.
 */
#include "objects/events/view_event_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/sprites/sprite_table.h"
#include "foundation/run/run_settings.h"
#include "objects/collision/bounding_box.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_pass_walk.h"
#include "objects/events/event_types.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"

namespace {

// A view's area: the axis-aligned integer rectangle around it and, for a turned view, its four
// corners with the edges between them (the rectangle alone when `turned` is false).
struct ViewArea {
    float left = 0, top = 0, right = 0, bottom = 0;
    float cx[4] = {}, cy[4] = {};
    // Edge `l` runs from corner `l` to the next one, and edge 3 closes the loop back to corner 0.
    float ex[4] = {}, ey[4] = {};
    bool turned = false;
};

struct Point {
    float x, y;
};

// The rectangle is cut toward zero (10.7 becomes 10, -10.7 becomes -10) while the corners keep
// their fractions. `FinishEdges` must follow before the edges are used.
void AreaFromCorners(ViewArea* area, const float xs[4], const float ys[4]) {
    float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 0; i < 4; ++i) {
        area->cx[i] = xs[i];
        area->cy[i] = ys[i];
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    area->left = std::trunc(minX);
    area->top = std::trunc(minY);
    area->right = std::trunc(maxX);
    area->bottom = std::trunc(maxY);
}

void FinishEdges(ViewArea* area) {
    for (int l = 0; l < 4; ++l) {
        area->ex[l] = area->cx[(l + 1) % 4] - area->cx[l];
        area->ey[l] = area->cy[(l + 1) % 4] - area->cy[l];
    }
}

ViewArea CameraArea(int32_t cameraId) {
    ViewArea area;
    CCamera* camera = g_Rooms.cameras.GetCamera(cameraId);
    // An unknown camera gives an unturned area of zero size at the origin.
    if (camera == nullptr) return area;
    // The matrix read below must match the camera's present settings, so a pending change is
    // worked in first.
    if (camera->IsDirty()) camera->Update();
    const float* m = camera->GetInvViewProjMat().m;
    // The four corners of clip space, taken back to room space by the inverse matrix. Depth is
    // taken as 0 and there is no division by w.
    const float clipX[4] = {-1, 1, 1, -1}, clipY[4] = {1, 1, -1, -1};
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = clipX[i] * m[0] + clipY[i] * m[4] + m[12];
        ys[i] = clipX[i] * m[1] + clipY[i] * m[5] + m[13];
    }
    AreaFromCorners(&area, xs, ys);
    // Set for every camera found, even one without rotation, so its edges are always tested as
    // well.
    area.turned = true;
    FinishEdges(&area);
    return area;
}

ViewArea LegacyArea(const CRoomView& view) {
    ViewArea area;
    const float x = view.viewX, y = view.viewY, w = view.viewWidth, h = view.viewHeight;
    if (view.angle <= 0.0001f) {
        // Rounds to the nearest whole number, by default with halves going to the even one: 2.5
        // gives 2 and 3.5 gives 4. The turned case below truncates instead.
        area.left = std::nearbyint(x);
        area.top = std::nearbyint(y);
        area.right = std::nearbyint(x + w);
        area.bottom = std::nearbyint(y + h);
        const float xs[4] = {area.left, area.right, area.right, area.left};
        const float ys[4] = {area.top, area.top, area.bottom, area.bottom};
        for (int i = 0; i < 4; ++i) {
            area.cx[i] = xs[i];
            area.cy[i] = ys[i];
        }
        FinishEdges(&area);
        return area;
    }
    // Degrees to radians, with the sign reversed; the corners then turn about the view's centre. A
    // 200 by 100 view at (0, 0) turned by 90 degrees has its centre at (100, 50) and covers about
    // x 50 to 150 and y -50 to 150.
    const float u = -view.angle * 0.017453292f;
    const float c = std::cos(u), s = std::sin(u);
    const float hw = w * 0.5f, hh = h * 0.5f, mx = x + hw, my = y + hh;
    // Before turning, the order is bottom-left, bottom-right, top-right, top-left. `Cross` needs
    // this order to come out positive outside the view; reversing it would swap inside and
    // outside.
    const float xs[4] = {mx - hw * c + hh * s, mx + hw * c + hh * s, mx + hw * c - hh * s, mx - hw * c - hh * s};
    const float ys[4] = {my + hw * s + hh * c, my - hw * s + hh * c, my - hw * s - hh * c, my + hw * s - hh * c};
    AreaFromCorners(&area, xs, ys);
    area.turned = true;
    FinishEdges(&area);
    return area;
}

// Which side of edge `l` the point is on, with 0 on the line itself. For a bottom edge from (0,
// 100) to (200, 100), the point (50, 120) gives 20 * 200 = 4000 and (50, 80) gives -4000.
float Cross(const ViewArea& a, int l, Point p) { return (p.y - a.cy[l]) * a.ex[l] - (p.x - a.cx[l]) * a.ey[l]; }

// Whether every point lies on or beyond one edge line.
bool BeyondSomeEdge(const ViewArea& a, const Point* points, int count) {
    // One edge must have all the points beyond it. Points that are beyond different edges prove
    // nothing, as the box between them can still cross the view.
    for (int l = 0; l < 4; ++l) {
        bool all = true;
        for (int i = 0; i < count && all; ++i) all = Cross(a, l, points[i]) >= 0.0f;
        if (all) return true;
    }
    return false;
}


// The box is left, top, right, bottom. The comparisons are strict, so a box that just touches the
// area does not miss it.
bool BoxMisses(const ViewArea& a, const float* box) {
    return a.left > box[2] || box[0] > a.right || a.top > box[3] || box[1] > a.bottom;
}

void BoxCorners(const float* box, Point out[4]) {
    out[0] = {box[0], box[1]};
    out[1] = {box[2], box[1]};
    out[2] = {box[2], box[3]};
    out[3] = {box[0], box[3]};
}

bool OutsideView(const ViewArea& a, CInstance* instance) {
    if (Instance_HasShape(instance)) {
        // The box must be brought up to date before `i_bbox` is read, or the test would use an
        // earlier position.
        Instance_UpdateBoundingBox(instance);
        const float* box = instance->i_bbox;
        if (BoxMisses(a, box)) return true;
        if (!a.turned) return false;
        // A box can overlap the upright rectangle and still lie in the empty corner beside the
        // turned view; the edge test catches that.
        Point corners[4];
        BoxCorners(box, corners);
        return BeyondSomeEdge(a, corners, 4);
    }
    // Without a shape the position alone decides. A point on the border of an unturned view counts
    // as inside.
    const float x = static_cast<float>(instance->i_x), y = static_cast<float>(instance->i_y);
    if (x < a.left || x > a.right || y < a.top || y > a.bottom) return true;
    if (!a.turned) return false;
    const Point p{x, y};
    return BeyondSomeEdge(a, &p, 1);
}

bool OnViewBoundary(const ViewArea& a, CInstance* instance) {
    if (!Instance_HasShape(instance)) return false;
    Instance_UpdateBoundingBox(instance);
    const float* box = instance->i_bbox;
    if (BoxMisses(a, box)) return false;
    // True unless the box lies strictly inside: with an area from 0 to 100, a box whose right side
    // is exactly 100 is on the boundary.
    if (!a.turned) return !(a.right > box[2] && box[0] > a.left && a.bottom > box[3] && box[1] > a.top);
    Point corners[4];
    BoxCorners(box, corners);
    if (BeyondSomeEdge(a, corners, 4)) return false;
    // The box is known not to be wholly outside, so one corner strictly beyond an edge means that
    // it straddles the view.
    for (int l = 0; l < 4; ++l)
        for (const Point& p : corners)
            if (Cross(a, l, p) > 0.0f) return true;
    return false;
}

} // namespace

void HandleViewEvents() {
    CRoom* room = Room_Current();
    if (room == nullptr || !room->m_viewsEnabled) return;
    ViewArea areas[ROOM_VIEW_COUNT];
    const bool newFormat = RunSettings_NewPackageFormat();
    // The areas are fixed before any event runs, so an event that moves a view does not alter the
    // tests of this call.
    for (int32_t j = 0; j < ROOM_VIEW_COUNT; ++j) {
        const CRoomView& view = room->m_views[j];
        if (!view.visible) continue;
        areas[j] = newFormat ? CameraArea(view.cameraId) : LegacyArea(view);
    }
    // Taken once and shared by the walks of all views, which makes them one pass.
    const int64_t outsideThreshold = Instance_AdvanceEventPass();
    for (int32_t j = 0; j < ROOM_VIEW_COUNT; ++j) {
        if (!room->m_views[j].visible) continue;
        const int32_t subtype = OTHER_OUTSIDE_VIEW_FIRST + j;
        EventPass_Walk(EVENT_OTHER, subtype, outsideThreshold, [&](CInstance* instance, CEvent* event) {
            // An instance gets one event for each visible view it is outside of; for view 2 that
            // is Other 42.
            if (OutsideView(areas[j], instance)) PerformResolvedEvent(instance, event, EVENT_OTHER, subtype);
        });
    }
    // Advanced again after the outside events have run, so the boundary pass has its own
    // threshold.
    const int64_t boundaryThreshold = Instance_AdvanceEventPass();
    for (int32_t j = 0; j < ROOM_VIEW_COUNT; ++j) {
        if (!room->m_views[j].visible) continue;
        const int32_t subtype = OTHER_BOUNDARY_VIEW_FIRST + j;
        EventPass_Walk(EVENT_OTHER, subtype, boundaryThreshold, [&](CInstance* instance, CEvent* event) {
            if (OnViewBoundary(areas[j], instance)) PerformResolvedEvent(instance, event, EVENT_OTHER, subtype);
        });
    }
}
