/*
 * Gives scripts access to the entries of the room table: size, caption, background colour, views,
 * cameras and instance records. A routine turns its first argument into a room with RoomOf and,
 * where a view is named, narrows that to one view with ViewOf. Both can give null, which is tested
 * before a field is touched. Rooms filled by copying another also pass through KeepViewCameras, so
 * that the cameras of their views outlast a room's end.
 */
#include "rooms/builtins_rooms.h"

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// Null when the index names no room, so a caller has to test the result before using it.
CRoom* RoomOf(const RValue* args) { return Room_Find(ArgGetInt32(args, 0)); }

// One of the room's eight views, by the argument at `i`; null outside 0 to 7.
CRoomView* ViewOf(CRoom* room, const RValue* args, int32_t i) {
    // The view number is read even when the room is null. Both ends of the range are tested
    // because the number indexes m_views directly: 7 gives the last view, while 8 and -1 give
    // null.
    const int32_t view = ArgGetInt32(args, i);
    return room != nullptr && view >= 0 && view < ROOM_VIEW_COUNT ? &room->m_views[view] : nullptr;
}

// The cameras of a room resource's views are its own to keep: they stay when a room ends (clones
// made for a running room's views go with it).
void KeepViewCameras(const CRoom* room) {
    // Callers pass the result of Room_Find straight in, so null is an expected input.
    if (room == nullptr) return;
    for (const CRoomView& view : room->m_views)
        if (CCamera* camera = g_Rooms.cameras.GetCamera(view.cameraId)) camera->m_roomViewClone = false;
}

} // namespace

BUILTIN(F_RoomExists, 1) { RValue_SetReal(result, Room_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_RoomGetName, 1) { RValue_SetString(result, Room_GetName(ArgGetInt32(args, 0))); }

BUILTIN(F_RoomSetWidth, 2) {
    const int32_t width = ArgGetInt32(args, 1);
    if (CRoom* room = RoomOf(args)) room->m_width = width;
}

BUILTIN(F_RoomSetHeight, 2) {
    const int32_t height = ArgGetInt32(args, 1);
    if (CRoom* room = RoomOf(args)) room->m_height = height;
}

BUILTIN(F_RoomSetCaption, 2) {
    const char* caption = ArgGetString(args, 1);
    CRoom* room = RoomOf(args);
    if (room == nullptr) return;
    // The room holds its own copy of the caption, so the old block is freed before the pointer is
    // replaced. A null text leaves the room without a caption.
    MemoryManager_Free(room->m_caption);
    room->m_caption = caption != nullptr ? String_Duplicate(caption) : nullptr;
}

BUILTIN(F_RoomSetPersistent, 2) {
    const bool persistent = ArgGetBool(args, 1);
    if (CRoom* room = RoomOf(args)) room->m_persistent = persistent;
}

BUILTIN(F_RoomSetBackgroundColour, 3) {
    // The cast keeps the bits: -1 from a script is stored as 0xFFFFFFFF.
    const auto colour = static_cast<uint32_t>(ArgGetInt32(args, 1));
    const bool show = ArgGetBool(args, 2);
    CRoom* room = RoomOf(args);
    if (room == nullptr) return;
    room->m_colour = colour;
    room->m_showColour = show;
}

BUILTIN(F_RoomSetViewEnabled, 2) {
    const bool enabled = ArgGetBool(args, 1);
    if (CRoom* room = RoomOf(args)) room->m_viewsEnabled = enabled;
}

BUILTIN(F_RoomSetViewport, 7) {
    CRoomView* view = ViewOf(RoomOf(args), args, 1);
    const bool visible = ArgGetBool(args, 2);
    const int32_t x = ArgGetInt32(args, 3), y = ArgGetInt32(args, 4);
    const int32_t width = ArgGetInt32(args, 5), height = ArgGetInt32(args, 6);
    // Tested only after the last argument is read, so the five fields are set together or not at
    // all.
    if (view == nullptr) return;
    view->visible = visible;
    view->portX = x;
    view->portY = y;
    view->portWidth = width;
    view->portHeight = height;
}

// [visible, port x, port y, port width, port height]; all 0 for a missing room or view.
BUILTIN(F_RoomGetViewport, 2) {
    double values[5] = {};
    if (const CRoomView* view = ViewOf(RoomOf(args), args, 1)) {
        values[0] = view->visible ? 1 : 0;
        values[1] = view->portX;
        values[2] = view->portY;
        values[3] = view->portWidth;
        values[4] = view->portHeight;
    }
    // The array has five entries in either case, so a script can index it without checking its
    // length.
    LayerBuiltin_RealsArray(result, values, 5);
}

BUILTIN(F_RoomGetCamera, 2) {
    const CRoomView* view = ViewOf(RoomOf(args), args, 1);
    RValue_SetReal(result, view != nullptr ? view->cameraId : -1);
}

BUILTIN(F_RoomSetCamera, 3) {
    CRoomView* view = ViewOf(RoomOf(args), args, 1);
    const int32_t camera = ArgGetInt32(args, 2);
    if (view != nullptr) view->cameraId = camera;
}

BUILTIN(F_RoomAdd, 0) { RValue_SetReal(result, Room_Add()); }

BUILTIN(F_RoomDuplicate, 1) {
    const int32_t index = Room_Duplicate(ArgGetInt32(args, 0));
    // Clears the clone mark on the new room's view cameras; an index that finds no room changes
    // nothing.
    KeepViewCameras(Room_Find(index));
    RValue_SetReal(result, index);
}

BUILTIN(F_RoomAssign, 2) {
    const int32_t index = ArgGetInt32(args, 0);
    // A refused assignment reports the error and leaves before any camera is touched.
    if (!Room_Assign(index, ArgGetInt32(args, 1))) return ReportRuntimeError("Error assigning a room.");
    KeepViewCameras(Room_Find(index));
}

BUILTIN(F_RoomInstanceAdd, 4) {
    CRoom* room = RoomOf(args);
    const double x = ArgGetReal(args, 1), y = ArgGetReal(args, 2);
    const int32_t object = ArgGetInt32(args, 3);
    RValue_SetReal(result, room != nullptr ? room->AddInstanceRecord(x, y, object) : -1);
}

// Looks the room up and changes nothing: there is nothing a game could clear.
BUILTIN(F_RoomInstanceClear, 1) { RoomOf(args); }
