/*
 * Turns window points into room points, finds the instances under them, and queues and delivers
 * gesture events. A queued record holds the event's kind, its data map and instance ids; dispatch
 * runs the instances' own events and then the global variant with that map in force. The queue
 * sits in the shared gesture state. Clearing destroys the maps, so it has to come after dispatch.
 */
#include <algorithm>

#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_pass_walk.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "system/input/gestures.h"
#include "system/input/key_state.h"
#include "system/window/view_conversions.h"

// The room side of a window point follows the mouse's (IO_GetMouseRoomX): the conversion starts
// from the window point itself, so a point no view converts, or a game without a room, answers the
// window point.
void Gesture_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    *roomX = x;
    *roomY = y;
    if (Room_Current() == nullptr) return;
    if (view < 0)
        Window_DeviceToRoom(x, y, roomX, roomY);
    else
        Window_DeviceToRoomForView(view, x, y, roomX, roomY);
}
int32_t Gesture_ViewAt(int32_t x, int32_t y) { return Room_Current() == nullptr ? -1 : Window_ViewAtPoint(x, y); }

void Gesture_CollectInstances(int32_t eventKind, float windowX, float windowY, std::vector<int32_t>& list,
                              bool append) {
    if (!append) list.clear();
    const size_t before = list.size();
    int32_t roomX = 0, roomY = 0;
    Gesture_WindowToRoom(-1, static_cast<int32_t>(windowX), static_cast<int32_t>(windowY), &roomX, &roomY);
    const auto px = static_cast<float>(roomX);
    const auto py = static_cast<float>(roomY);
    EventPass_Run(EVENT_GESTURE, eventKind, [&](CInstance* instance) {
        if (!instance->CollidesWithPoint(px, py, true)) return;
        const int32_t id = instance->i_id;
        // The search covers just the ids that were there before this call. The end of that part is
        // worked out from begin() each time, because push_back may move the list's storage.
        if (append && std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), id) !=
                          list.begin() + static_cast<std::ptrdiff_t>(before))
            return;
        list.push_back(id);
    });
}

void Gesture_QueueEvent(int32_t eventKind, int32_t map, const std::vector<int32_t>& instances) {
    Gestures().events.push_back(GestureEventRecord{eventKind, map, instances});
}

// Instances made by a gesture event's code wait for the next event: each record takes a stamp.
void Gesture_DispatchEvents() {
    std::vector<GestureEventRecord>& events = Gestures().events;
    for (size_t e = 0; e < events.size(); ++e) {
        // Kind, map and ids are copied out, so the event code run below cannot pull them away by
        // changing the queue.
        const int32_t kind = events[e].kind;
        const int32_t map = events[e].map;
        const std::vector<int32_t> ids = events[e].instanceIds;
        const int64_t stamp = Instance_AdvanceEventPass();
        const int32_t outer = g_DsState.eventDataMap;
        g_DsState.eventDataMap = map;
        for (int32_t id : ids) {
            CInstance* instance = Instance_FindById(id);
            // Ids are looked up at the last moment, since an event run earlier in this loop may
            // have destroyed the instance.
            if (instance == nullptr || !Instance_IsLive(instance) || instance->m_creationStamp > stamp) continue;
            if (Instance_FindEvent(instance, EVENT_GESTURE, kind) == nullptr) continue;
            PerformInstanceEvent(instance, instance, EVENT_GESTURE, kind);
        }
        // The global variant ignores the id list: instances with that event get it wherever the
        // gesture took place.
        const int32_t global = GESTURE_GLOBAL + kind;
        EventPass_Walk(EVENT_GESTURE, global, stamp, [&](CInstance* instance, CEvent* event) {
            PerformResolvedEvent(instance, event, EVENT_GESTURE, global);
        });
        // Puts back the map that was in force before, for any event that was running around this
        // dispatch.
        g_DsState.eventDataMap = outer;
    }
}

void Gesture_ClearEvents() {
    std::vector<GestureEventRecord>& events = Gestures().events;
    for (const GestureEventRecord& record : events) {
        if (record.map < 0) continue;
        const DsMutexGuard lock;
        // Event code may already have destroyed the map itself, so its existence is checked under
        // the same lock as the destruction.
        if (DS_GetMap(record.map) != nullptr) DS_DestroyMap(record.map);
    }
    events.clear();
}
