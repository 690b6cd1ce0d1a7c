/*
 * Gives access to the current room's views by number. ViewOf turns a number into a record, or null
 * without a room, and each getter or setter then reads or writes one field through it, with
 * View_Round making whole numbers of the written values.
 */
#include "rooms/views/views.h"

#include <cmath>

#include "rooms/room.h"
#include "script/values/number_truncation.h"

namespace {

CRoomView* ViewOf(int32_t view) {
    if (Room_Current() == nullptr) return nullptr;
    return &Room_Current()->m_views[View_Index(view)];
}

int32_t* PortField(CRoomView* v, ViewPort which) {
    switch (which) {
    case ViewPort::X:
        return &v->portX;
    case ViewPort::Y:
        return &v->portY;
    case ViewPort::Width:
        return &v->portWidth;
    case ViewPort::Height:
        // Height leaves the switch for the final return, so each path yields a pointer. The caller
        // must have ruled out a null v.
        break;
    }
    return &v->portHeight;
}

} // namespace

// 7 stays 7, while 8 and -1 both become 0.
int32_t View_Index(int32_t view) { return view >= 0 && view < ROOM_VIEW_COUNT ? view : 0; }

// nearbyint rounds in the default mode, to nearest with halves to even.
int32_t View_Round(double value) { return TruncateToInt32(std::nearbyint(value)); }

int32_t View_GetCamera(int32_t view) {
    const CRoomView* v = ViewOf(view);
    return v != nullptr ? v->cameraId : 0;
}

void View_SetCamera(int32_t view, double camera) {
    if (CRoomView* v = ViewOf(view)) v->cameraId = View_Round(camera);
}

int32_t View_GetVisible(int32_t view) {
    const CRoomView* v = ViewOf(view);
    return v != nullptr ? (v->visible ? 1 : 0) : -1;
}

void View_SetVisible(int32_t view, double visible) {
    // Rounding comes first: 0.5 goes to 0 and hides the view, 0.6 goes to 1 and shows it. NaN
    // hides it too.
    if (CRoomView* v = ViewOf(view)) v->visible = View_Round(visible) > 0.5;
}

int32_t View_GetPort(int32_t view, ViewPort which) {
    CRoomView* v = ViewOf(view);
    return v != nullptr ? *PortField(v, which) : -1;
}

void View_SetPort(int32_t view, ViewPort which, double value) {
    if (CRoomView* v = ViewOf(view)) *PortField(v, which) = View_Round(value);
}

int32_t View_GetSurface(int32_t view) {
    const CRoomView* v = ViewOf(view);
    return v != nullptr ? v->surfaceId : -1;
}

void View_SetSurface(int32_t view, double surface) {
    if (CRoomView* v = ViewOf(view)) v->surfaceId = View_Round(surface);
}
