/*
 * Points a camera at a room rectangle, reusing finished matrices for 2-D cameras.
 * Camera_SetViewArea sends 3-D cameras down a separate path that leaves the cache alone. For the
 * others it looks the rectangle up: a hit copies the stored view into the camera, a miss builds it
 * there and then stores it. The frame counter stamps entries on both routes, which decides what is
 * replaced later.
 */
#include "draw/room_draw/camera_view.h"

#include <cmath>

#include "draw/room_draw/room_draw_state.h"
#include "graphics/state/view.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "system/window/room_draw_values.h"

namespace {

constexpr double kCacheTolerance = 1e-5;

// The bound is inclusive. A NaN on either side compares false, so such a rectangle is rebuilt on
// each call.
bool Near(float stored, float wanted) { return static_cast<double>(std::fabs(stored - wanted)) <= kCacheTolerance; }

CachedCameraView* FindCached(CameraViewCache& cache, float x, float y, float w, float h, float angle) {
    for (CachedCameraView& e : cache.entries) {
        if (e.stamp == -1) continue;
        if (Near(e.height, h) && Near(e.width, w) && Near(e.x, x) && Near(e.y, y) && Near(e.angle, angle)) return &e;
    }
    return nullptr;
}

// The first empty entry, else the least recently used of those stamped no later than now.
CachedCameraView* EntryToReplace(CameraViewCache& cache, int64_t now) {
    CachedCameraView* oldest = nullptr;
    for (CachedCameraView& e : cache.entries) {
        if (e.stamp == -1) return &e;
        // With stamps 7, 3 and 9 at frame 8, the entry stamped 3 is replaced. If every entry is
        // stamped later than now, the result is null and the new view goes unstored.
        if (e.stamp > now) continue;
        if (oldest == nullptr || e.stamp < oldest->stamp) oldest = &e;
    }
    return oldest;
}

// Must cover the same fields as CopyToCamera, or a hit would leave part of the camera's previous
// view in place.
void CopyFromCamera(CachedCameraView* e, const CCamera& c) {
    e->projection = c.m_projection;
    e->view = c.m_view;
    e->viewProjection = c.m_viewProjection;
    e->inverseProjection = c.m_inverseProjection;
    e->inverseView = c.m_inverseView;
    e->inverseViewProjection = c.m_inverseViewProjection;
    e->x = c.m_viewX;
    e->y = c.m_viewY;
    e->width = c.m_viewWidth;
    e->height = c.m_viewHeight;
    e->angle = c.m_angle;
}

void CopyToCamera(const CachedCameraView& e, CCamera* c) {
    c->m_projection = e.projection;
    c->m_view = e.view;
    c->m_viewProjection = e.viewProjection;
    c->m_inverseProjection = e.inverseProjection;
    c->m_inverseView = e.inverseView;
    c->m_inverseViewProjection = e.inverseViewProjection;
    c->m_viewX = e.x;
    c->m_viewY = e.y;
    c->m_viewWidth = e.width;
    c->m_viewHeight = e.height;
    c->m_angle = e.angle;
}

void SetPerspectiveArea(float x, float y, float w, float h, float angle, CCamera* camera) {
    const float a = -angle * 0.017453292f;
    // The eye stands w away from the plane z = 0, and the frustum is 1 wide and h / w high at
    // distance 1. A 640 by 480 area gives 1 by 0.75, which at distance 640 spans the rectangle
    // exactly.
    const Vector3 eye{x + w / 2, y + h / 2, -w}, at{x + w / 2, y + h / 2, 0.0f}, up{std::sin(a), std::cos(a), 0.0f};
    Matrix44 view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // A zero width leaves the identity, as the camera's own perspective build does.
    if (w != 0.0f)
        Matrix_Perspective(&projection, w / w, -(h / w), 1.0f, 32000.0f);
    else
        projection = kMatrixIdentity;
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->Apply();
    GR_SetViewArea(x, y, w, h, angle);
    GR_SetCullRect(x, y, w, h, angle);
}

} // namespace

void Camera_SetViewArea(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (camera == nullptr) return;
    if (!camera->Is2D()) {
        SetPerspectiveArea(x, y, w, h, angle, camera);
        return;
    }
    CameraViewCache& cache = RoomDraw_State().cameraCache;
    const int64_t now = RoomDraw_Values().frameCounter;
    if (CachedCameraView* hit = FindCached(cache, x, y, w, h, angle)) {
        ++cache.hits;
        hit->stamp = now;
        // The camera receives the stored rectangle, which may differ from the requested one by the
        // tolerance.
        CopyToCamera(*hit, camera);
        camera->Apply();
        return;
    }
    ++cache.misses;
    camera->m_viewX = x;
    camera->m_viewY = y;
    camera->m_viewWidth = w;
    camera->m_viewHeight = h;
    camera->m_angle = angle;
    // Only the centre is passed, so the size and angle have to be in the camera before this call.
    camera->BuildOrthographic(x + w * 0.5f, y + h * 0.5f);
    camera->Apply();
    if (CachedCameraView* slot = EntryToReplace(cache, now)) {
        slot->stamp = now;
        CopyFromCamera(slot, *camera);
    }
}

CCamera* Camera_SetDefaultViewArea(float x, float y, float w, float h, float angle) {
    CCameraManager& cameras = g_Rooms.cameras;
    // Without a default camera this call does nothing, and SetActive still supplies the answer.
    Camera_SetViewArea(x, y, w, h, angle, cameras.GetCamera(cameras.m_defaultCamera));
    return cameras.SetActive(cameras.m_defaultCamera);
}
