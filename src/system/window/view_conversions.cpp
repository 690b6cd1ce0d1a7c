/*
 * Turns window points into room positions and room positions into application-surface pixels. A
 * window point loses the letterbox bar, is scaled to the surface, loses its port's corner and then
 * goes through the camera's inverse matrix in the new package format, or through the mapping's
 * rectangle and angle otherwise. The walk over the slots from the top down serves both the general
 * conversion and the search for the view under a point. Mappings, window sizes and cameras are
 * read afresh on each call.
 */
#include "system/window/view_conversions.h"

#include <cmath>
#include <numbers>

#include "foundation/run/run_settings.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "system/input/key_state.h"
#include "system/window/app_surface.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

// A conversion's result as a pixel or room unit: fractions dropped, values no int32 holds
// limited to the ends of its range, and NaN 0, so that odd matrices never reach undefined
// conversions.
int32_t Truncate(double value) {
    // NaN fails both comparisons below and would otherwise reach the cast. Both limits are exact
    // as doubles, so what passes them fits; the cast drops toward zero, -3.7 giving -3.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundNearest(double value) { return Truncate(std::nearbyint(value)); }

const ViewMapping* UsedSlot(int32_t slot) {
    if (slot < 0 || slot >= kViewMappingSlots) return nullptr;
    const ViewMapping& m = Window_ViewMappings().slots[slot];
    return m.used ? &m : nullptr;
}

// The scale from window pixels to application-surface pixels on each axis, with the letterbox
// bar to take off first; false while the client area has nothing left beside the bars.
struct WindowScale {
    int32_t offsetX = 0, offsetY = 0;
    float clientW = 0, clientH = 0; // without the bars
};

bool GetWindowScale(WindowScale* scale) {
    Window_LetterboxOffsets(&scale->offsetX, &scale->offsetY);
    // The bar is taken off twice because there is one on each side: a client width of 1000 with an
    // offset of 100 leaves 800.
    scale->clientW = static_cast<float>(Window_GetClientWidth() - 2 * scale->offsetX);
    scale->clientH = static_cast<float>(Window_GetClientHeight() - 2 * scale->offsetY);
    return scale->clientW != 0.0f && scale->clientH != 0.0f;
}

// The window point in application-surface pixels, before the port's own place is taken off.
float SurfaceX(const WindowScale& s, int32_t x) {
    // With a surface 400 wide, 800 client pixels between the bars, an offset of 100 and a port
    // scale of 1, window x 300 gives 0.5 * 200 = 100.
    return static_cast<float>(AppSurface_State().width) / s.clientW / Window_ViewMappings().portScaleX *
           static_cast<float>(x - s.offsetX);
}
float SurfaceY(const WindowScale& s, int32_t y) {
    return static_cast<float>(AppSurface_State().height) / s.clientH / Window_ViewMappings().portScaleY *
           static_cast<float>(y - s.offsetY);
}

CCamera* CameraOf(const ViewMapping& m) {
    CCamera* camera = g_Rooms.cameras.GetCamera(m.cameraId);
    // The matrices are rebuilt before a caller reads them, as a dirty camera still holds those of
    // its earlier state.
    if (camera != nullptr && camera->IsDirty()) camera->BuildMatrices();
    return camera;
}

void ConvertThroughView(const ViewMapping& m, const WindowScale& s, int32_t x, int32_t y, int32_t* outX,
                        int32_t* outY) {
    // Each term is truncated before the subtraction, so both are whole pixels: 100.7 less 20.9
    // gives 100 - 20 = 80, where truncating the difference would give 79.
    const int32_t px = Truncate(SurfaceX(s, x)) - Truncate(m.portX);
    const int32_t py = Truncate(SurfaceY(s, y)) - Truncate(m.portY);
    if (RunSettings_NewPackageFormat()) {
        const CCamera* camera = CameraOf(m);
        if (camera == nullptr) {
            *outX = px;
            *outY = py;
            return;
        }
        // The matrix is read with its translation in elements 12 and 13; the point is taken at
        // depth 0 and there is no divide by w. Adding 0.5 before truncating makes 12.6 come out as
        // 13.
        const float* inv = camera->GetInvViewProjMat().m;
        // Port pixels become the range -1 to 1: in a port 640 wide, 160 gives -0.5 and 320 gives
        // 0. Both callers rule out a port side of 0 before this divide.
        const float nx = static_cast<float>(px) / m.portW * 2.0f - 1.0f;
        const float ny = static_cast<float>(py) / m.portH * 2.0f - 1.0f;
        *outX = Truncate(inv[0] * nx + inv[4] * ny + inv[12] + 0.5f);
        *outY = Truncate(inv[1] * nx + inv[5] * ny + inv[13] + 0.5f);
        return;
    }
    // The share of the port becomes the same share of the room rectangle: pixel 160 of a port 640
    // wide that shows 320 units gives 80.
    const float dx = static_cast<float>(px) * m.worldW / m.portW;
    const float dy = static_cast<float>(py) * m.worldH / m.portH;
    if (std::fabs(m.angle) < 0.0001f) {
        *outX = RoundNearest(m.worldX + dx);
        *outY = RoundNearest(m.worldY + dy);
        return;
    }
    // The turn is about the rectangle's centre, which is taken off first and added back after. The
    // angle is negated to undo the turn in Window_RoomToDevice: at 90 degrees an offset of (10, 0)
    // becomes (0, 10) here, and (10, 0) again there.
    const double a = -static_cast<double>(m.angle) * std::numbers::pi / 180.0;
    const double hx = static_cast<double>(dx) - m.worldW / 2.0;
    const double hy = static_cast<double>(dy) - m.worldH / 2.0;
    *outX = RoundNearest(std::cos(a) * hx + std::sin(a) * hy + m.worldX + m.worldW / 2.0);
    *outY = RoundNearest(-std::sin(a) * hx + std::cos(a) * hy + m.worldY + m.worldH / 2.0);
}

// A view the window point may resolve through: it draws into the application surface, and for
// the room's own slots the room shows it.
bool Qualifies(const CRoom& room, int32_t slot) {
    const ViewMapping& m = Window_ViewMappings().slots[slot];
    if (!m.used) return false;
    if (slot >= ROOM_VIEW_COUNT) return m.surfaceId == -1;
    // The room's own view is asked, not the mapping's stored surface, so a view hidden after its
    // mapping was set stops resolving at once.
    const CRoomView& view = room.m_views[slot];
    return view.visible && view.surfaceId == -1;
}

bool AnyQualifies(const CRoom& room) {
    for (int32_t slot = 0; slot < kViewMappingSlots; ++slot)
        if (Qualifies(room, slot)) return true;
    return false;
}

// Whether the view of a slot holds the window point, given what the point converted to.
bool Holds(const ViewMapping& m, const WindowScale& s, int32_t x, int32_t y, int32_t roomX, int32_t roomY) {
    // The new format tests the surface pixel against the port, the old one the converted position
    // against the room rectangle. Both leave out the far edge: a port at 0 and 320 wide holds 319
    // but not 320, which a neighbour can take.
    if (RunSettings_NewPackageFormat()) {
        const float sx = static_cast<float>(Truncate(SurfaceX(s, x)));
        const float sy = static_cast<float>(Truncate(SurfaceY(s, y)));
        return m.portX <= sx && sx < m.portX + m.portW && m.portY <= sy && sy < m.portY + m.portH;
    }
    const float rx = static_cast<float>(roomX), ry = static_cast<float>(roomY);
    return m.worldX <= rx && rx < m.worldX + m.worldW && m.worldY <= ry && ry < m.worldY + m.worldH;
}

// The walk from the top slot down: the slot of the first view that holds the point, or -1; the
// outputs hold the last conversion made.
int32_t WalkViews(const CRoom& room, const WindowScale& s, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    for (int32_t slot = kViewMappingSlots - 1; slot >= 0; --slot) {
        if (!Qualifies(room, slot)) continue;
        const ViewMapping& m = Window_ViewMappings().slots[slot];
        // A port without a side is passed over before the conversion divides by it, and leaves the
        // outputs as they were.
        if (m.portW == 0.0f || m.portH == 0.0f) continue;
        ConvertThroughView(m, s, x, y, outX, outY);
        if (Holds(m, s, x, y, *outX, *outY)) return slot;
    }
    return -1;
}

} // namespace

void Window_DeviceToRoomForView(int32_t slot, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    const ViewMapping* m = UsedSlot(slot);
    if (m == nullptr || m->portW == 0.0f || m->portH == 0.0f) return;
    WindowScale scale;
    if (!GetWindowScale(&scale)) return;
    ConvertThroughView(*m, scale, x, y, outX, outY);
}

void Window_RoomToDevice(int32_t slot, float x, float y, int32_t* outX, int32_t* outY) {
    *outX = RoundNearest(x);
    *outY = RoundNearest(y);
    // The rounded position written above is the answer for the early returns that follow.
    const ViewMapping* m = UsedSlot(slot);
    if (m == nullptr || m->worldW == 0.0f || m->worldH == 0.0f) return;
    if (RunSettings_NewPackageFormat()) {
        const CCamera* camera = CameraOf(*m);
        if (camera == nullptr) return;
        // This reverses the mapping to -1 to 1: after the divide by w, -0.5 becomes 0.25 of the
        // port, which is pixel 160 of one 640 wide at 0.
        const float* vp = camera->GetViewProjMat().m;
        const float w = vp[3] * x + vp[7] * y + vp[15];
        // A point on the camera's plane of eyes has no place on the screen.
        if (w == 0.0f) return;
        *outX = Truncate(((vp[0] * x + vp[4] * y + vp[12]) / w * 0.5f + 0.5f) * m->portW + m->portX);
        *outY = Truncate(((vp[1] * x + vp[5] * y + vp[13]) / w * 0.5f + 0.5f) * m->portH + m->portY);
        return;
    }
    const float dx = (x - m->worldX) * m->portW / m->worldW;
    const float dy = (y - m->worldY) * m->portH / m->worldH;
    if (std::fabs(m->angle) < 0.01f) {
        *outX = RoundNearest(m->portX + dx);
        *outY = RoundNearest(m->portY + dy);
        return;
    }
    // The angle keeps its sign here, and the turn is about the port's centre, after scaling to
    // port units.
    const double a = static_cast<double>(m->angle) * std::numbers::pi / 180.0;
    const double hx = static_cast<double>(dx) - m->portW / 2.0;
    const double hy = static_cast<double>(dy) - m->portH / 2.0;
    *outX = RoundNearest(std::cos(a) * hx + std::sin(a) * hy + m->portX + m->portW / 2.0);
    *outY = RoundNearest(-std::sin(a) * hx + std::cos(a) * hy + m->portY + m->portH / 2.0);
}

void Window_DeviceToRoom(int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    WindowScale scale;
    if (!GetWindowScale(&scale)) return;
    const CRoom* room = Room_Current();
    // Once a view qualifies, the walk's outputs stand even when it finds no holder; the plain
    // scaling below is for rooms where no view does.
    if (room != nullptr && AnyQualifies(*room)) {
        WalkViews(*room, scale, x, y, outX, outY);
        return;
    }
    // Without a room the factor stays 1. A room 2000 wide in 1000 client pixels gives 2, so 150
    // past the bar becomes 300.
    float sx = 1.0f, sy = 1.0f;
    if (room != nullptr) {
        sx = static_cast<float>(room->m_width) / scale.clientW;
        sy = static_cast<float>(room->m_height) / scale.clientH;
    }
    *outX = Truncate(static_cast<float>(x - scale.offsetX) * sx);
    *outY = Truncate(static_cast<float>(y - scale.offsetY) * sy);
}

int32_t Window_ViewAtPoint(int32_t x, int32_t y) {
    const CRoom* room = Room_Current();
    WindowScale scale;
    if (room == nullptr || !GetWindowScale(&scale)) return -1;
    // The walk needs somewhere to put its conversions, since the old format's hit test reads them;
    // only the slot is kept.
    int32_t roomX = 0, roomY = 0;
    return WalkViews(*room, scale, x, y, &roomX, &roomY);
}

int32_t Window_GetViewMouseX(int32_t slot) {
    // Presetting the outputs with the raw position makes it the answer when the slot converts
    // nothing.
    int32_t x = IO_GetDeviceRawX(0), y = IO_GetDeviceRawY(0);
    Window_DeviceToRoomForView(slot, IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), &x, &y);
    return x;
}

int32_t Window_GetViewMouseY(int32_t slot) {
    int32_t x = IO_GetDeviceRawX(0), y = IO_GetDeviceRawY(0);
    Window_DeviceToRoomForView(slot, IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), &x, &y);
    return y;
}

int32_t Window_GetMouseX() { return IO_GetDeviceRawX(0); }
int32_t Window_GetMouseY() { return IO_GetDeviceRawY(0); }
