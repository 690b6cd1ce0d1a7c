/*
 * Recognises taps, double taps, drags, flicks, pinches and rotations from held touches and queues
 * their events. Gesture_Process runs one pass: it clears the last pass's events, samples the
 * touches, updates the recognisers, dispatches what they queued, removes the finished ones and
 * then starts new ones for unclaimed touches and for pairs. A one-finger gesture passes from
 * recogniser to recogniser, each spawning the next and then ending, while the two-finger ones work
 * from touch records. All of them live in one shared state, where a recogniser's state of -1 marks
 * it for removal.
 */
#include "system/input/gestures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/run_settings.h"
#include "objects/events/event_types.h"
#include "objects/events/object_event_lists.h"
#include "system/input/key_state.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"

namespace {

GestureState g_gestures;

constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

bool TouchHeld(int32_t touch) { return IO_ButtonDown(1, touch); }

void DisplayDpi(float* x, float* y) {
    double dx = 96.0, dy = 96.0;
    Window_GetDisplayDpi(&dx, &dy);
    *x = static_cast<float>(dx);
    *y = static_cast<float>(dy);
}

TouchRecord* FindTouchRecord(int32_t id) {
    for (auto& record : Gestures().touches)
        if (record->id == id) return record.get();
    return nullptr;
}

// A recogniser that takes over from another gets a new id, so the tap and the later drag of one
// touch report different "gesture" values.
void Append(std::unique_ptr<CGesture> gesture, int64_t now) {
    gesture->id = Gestures().nextGestureId++;
    gesture->stateTime = now;
    gesture->lastUpdate = now;
    Gestures().gestures.push_back(std::move(gesture));
}

// Changes of angle across the 0/360 direction are small steps.
float WrapAngle(float d) {
    // A turn from 350 to 10 degrees comes in as -340 and leaves as +20. One correction is enough,
    // because both angles lie between 0 and 2 pi.
    if (d > kPi) return d - kTwoPi;
    if (d < -kPi) return d + kTwoPi;
    return d;
}

// Measured from the +y direction towards +x, 0 to 2 pi; false for a vector of length 0.
bool AngleOf(float dx, float dy, float* angle) {
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a length that is not a number is turned away too.
    if (!(length > 0.0f)) return false;
    // The clamp keeps a rounding error from pushing the quotient outside what acos accepts. As
    // acos covers just half a circle, a negative dx is mirrored: (1, 0) gives pi / 2 and (-1, 0)
    // gives 3 pi / 2.
    const float a = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    *angle = dx < 0.0f ? kTwoPi - a : a;
    return true;
}

void AddRoomGuiRaw(int32_t map, const char* const* room, const char* const* raw, const char* const* gui, int32_t view,
                   float x, float y) {
    int32_t rx = 0, ry = 0;
    Gesture_WindowToRoom(view, static_cast<int32_t>(x), static_cast<int32_t>(y), &rx, &ry);
    float gx = 0, gy = 0;
    Window_ToGuiPoint(x, y, &gx, &gy);
    if (room != nullptr) {
        DsMap_TryAddReal(map, room[0], rx);
        DsMap_TryAddReal(map, room[1], ry);
    }
    if (raw != nullptr) {
        DsMap_TryAddReal(map, raw[0], x);
        DsMap_TryAddReal(map, raw[1], y);
    }
    if (gui != nullptr) {
        DsMap_TryAddReal(map, gui[0], gx);
        DsMap_TryAddReal(map, gui[1], gy);
    }
}

// One-finger recognisers ------------------------------------------------------------------------

class CGestureDoubleTap;

// Base of the one-finger recognisers. It follows a device number rather than a touch record,
// because a tap recogniser has to outlive the release and meet the second press, which gets a new
// record. While it lives it claims the device, which keeps Gesture_Process from starting an
// unknown recogniser for that second press.
class CSingleFingerGesture : public CGesture {
public:
    bool UsesTouch(int32_t t) const override { return t == touch; }
    bool UsesTouchRecord(int32_t) const override { return false; }
    int32_t FingerCount() const override { return 1; }

    // Follows the device while its button is held.
    void Follow(int64_t) {
        // After a release the position and the last step stay as they were; the drag needs that
        // step to work out its speed at the end.
        if (!TouchHeld(touch)) return;
        prevX = x;
        prevY = y;
        x = IO_GetDeviceRawX(touch);
        y = IO_GetDeviceRawY(touch);
        dx = x - prevX;
        dy = y - prevY;
        // The first view found is kept, so a finger that moves into another view still converts
        // through the one it started in. With -1 the search is repeated on the next held update.
        if (view == -1) view = Gesture_ViewAt(x, y);
    }

    int32_t BuildEventMap(int32_t px, int32_t py, int32_t ppx, int32_t ppy) const {
        const DsMutexGuard lock;
        const int32_t map = CreateDsMap(0);
        int32_t rx = 0, ry = 0, rpx = 0, rpy = 0, rsx = 0, rsy = 0;
        Gesture_WindowToRoom(view, px, py, &rx, &ry);
        // The points are converted one by one and subtracted afterwards, so the room and GUI
        // differences are in their own units rather than in window pixels.
        Gesture_WindowToRoom(view, ppx, ppy, &rpx, &rpy);
        Gesture_WindowToRoom(view, startX, startY, &rsx, &rsy);
        float gx = 0, gy = 0, gpx = 0, gpy = 0, gsx = 0, gsy = 0;
        Window_ToGuiPoint(static_cast<float>(px), static_cast<float>(py), &gx, &gy);
        Window_ToGuiPoint(static_cast<float>(ppx), static_cast<float>(ppy), &gpx, &gpy);
        Window_ToGuiPoint(static_cast<float>(startX), static_cast<float>(startY), &gsx, &gsy);
        DsMap_TryAddReal(map, "gesture", id);
        DsMap_TryAddReal(map, "touch", touch);
        DsMap_TryAddReal(map, "posX", rx);
        DsMap_TryAddReal(map, "posY", ry);
        DsMap_TryAddReal(map, "rawposX", px);
        DsMap_TryAddReal(map, "rawposY", py);
        DsMap_TryAddReal(map, "guiposX", gx);
        DsMap_TryAddReal(map, "guiposY", gy);
        DsMap_TryAddReal(map, "diffX", rx - rpx);
        DsMap_TryAddReal(map, "diffY", ry - rpy);
        DsMap_TryAddReal(map, "rawdiffX", px - ppx);
        DsMap_TryAddReal(map, "rawdiffY", py - ppy);
        DsMap_TryAddReal(map, "guidiffX", gx - gpx);
        DsMap_TryAddReal(map, "guidiffY", gy - gpy);
        DsMap_TryAddReal(map, "rawstartposX", startX);
        DsMap_TryAddReal(map, "rawstartposY", startY);
        DsMap_TryAddReal(map, "guistartposX", gsx);
        DsMap_TryAddReal(map, "guistartposY", gsy);
        DsMap_TryAddReal(map, "viewstartposX", rsx);
        DsMap_TryAddReal(map, "viewstartposY", rsy);
        return map;
    }

    // A tap or double-tap event at a point, to the instances under it with the event.
    void QueueAt(int32_t eventKind, int32_t px, int32_t py, int32_t ppx, int32_t ppy, const char* extra = nullptr,
                 double extraValue = 0.0) {
        const int32_t map = BuildEventMap(px, py, ppx, ppy);
        if (extra != nullptr) DsMap_TryAddReal(map, extra, extraValue);
        // The list is filled anew for each event, from the instances under the point that have
        // this kind of event.
        Gesture_CollectInstances(eventKind, static_cast<float>(px), static_cast<float>(py), instanceIds, false);
        Gesture_QueueEvent(eventKind, map, instanceIds);
    }
    void QueueTap(int32_t count) { QueueAt(GESTURE_TAP, x, y, prevX, prevY, "tapcount", count); }

    // Starts a recogniser of the same touch at a position.
    template <typename Next>
    void Spawn(int64_t now, int32_t atX, int32_t atY, int32_t fromX, int32_t fromY) const {
        // The new recogniser goes to the end of the list, so the running pass still reaches it. It
        // looks its view up afresh.
        auto next = std::make_unique<Next>();
        next->touch = touch;
        next->x = atX;
        next->y = atY;
        next->startX = fromX;
        next->startY = fromY;
        Append(std::move(next), now);
    }

    // A held touch that stayed still long enough or moved too far in a frame.
    bool LeftTheTapWindow(int64_t now) const {
        // The distance is that of the last step and not the way from the start, so a slow slide
        // made of small steps leaves the window by time alone.
        const GestureSettings& s = Gestures().settings;
        return now - stateTime > s.dragTime ||
               Gesture_DistanceInches(static_cast<float>(dx), static_cast<float>(dy)) > s.dragDistance;
    }

    int32_t touch = 0;
    int32_t view = -1;
    int32_t x = 0, y = 0;
    int32_t prevX = 0, prevY = 0;
    int32_t startX = 0, startY = 0;
    int32_t dx = 0, dy = 0;
};

// A drag starts with state 0, runs with 1 and ends with -1. Its instances are chosen at the start
// point and kept, so an object goes on hearing of the drag after the finger has left it.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag() { kind = GESTURE_KIND_DRAG; }
    void Update(int64_t now) override {
        Follow(now);
        if (state == 0) {
            const int32_t map = BuildEventMap(startX, startY, startX, startY);
            const auto sx = static_cast<float>(startX), sy = static_cast<float>(startY);
            Gesture_CollectInstances(GESTURE_DRAG_START, sx, sy, instanceIds, false);
            // One list serves all events of the drag: an instance that has just a drag end event
            // must be found now too. Dispatch passes over the instances without the event at hand.
            for (int32_t k : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                Gesture_CollectInstances(k, sx, sy, instanceIds, true);
            Gesture_QueueEvent(GESTURE_DRAG_START, map, instanceIds);
            state = 1;
            // Leaving here even when the finger is already up puts the start event a pass before
            // the end event.
            return;
        }
        if (TouchHeld(touch)) {
            // A finger that rests queues nothing, though the drag goes on.
            if (x != prevX || y != prevY) Gesture_QueueEvent(GESTURE_DRAGGING, BuildEventMap(x, y, prevX, prevY), instanceIds);
            return;
        }
        // The last held step is divided by the time since the previous update: 48 pixels at 96 dpi
        // are 0.5 inches, and over a difference of 20000, which is 0.02 here, the speed is 25.
        // With no time passed it stays 0, so there is no flick.
        const double dt = static_cast<double>(now - lastUpdate) / 1e6;
        float speed = 0.0f;
        if (dt != 0.0)
            speed = Gesture_DistanceInches(static_cast<float>((x - prevX) / dt), static_cast<float>((y - prevY) / dt));
        const bool flick = speed > Gestures().settings.flickSpeed;
        const int32_t map = BuildEventMap(x, y, prevX, prevY);
        DsMap_TryAddReal(map, "isflick", flick ? 1.0 : 0.0);
        Gesture_QueueEvent(GESTURE_DRAG_END, map, instanceIds);
        if (flick) {
            // The flick also reaches instances under the point of release, added to those of the
            // start. It is queued after the drag end.
            Gesture_CollectInstances(GESTURE_FLICK, static_cast<float>(x), static_cast<float>(y), instanceIds, true);
            Gesture_QueueEvent(GESTURE_FLICK, BuildEventMap(x, y, prevX, prevY), instanceIds);
        }
        state = -1;
    }
};

// Starts when a first press has been let go. The tap count setting picks between reporting each
// tap at once with a running count and holding a single tap back until it is known whether a
// second press follows.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap() { kind = GESTURE_KIND_TAP; }
    void Update(int64_t now) override {
        Follow(now);
        if (Gestures().settings.tapCount)
            Counting(now);
        else
            Single(now);
    }
    int32_t tapCount = 0;

private:
    // Measured from where the first press began, so later taps in a row are held to that same
    // spot.
    bool SecondPressNear() const {
        return Gesture_DistanceInches(static_cast<float>(x - startX), static_cast<float>(y - startY)) <
               Gestures().settings.doubleTapDistance;
    }
    void Counting(int64_t now);
    // Without tap counting a tap waits to see whether a double tap follows.
    void Single(int64_t now);
};

// Runs from the second press on: letting go in time makes the double tap, while holding or moving
// ends it. Its own Update replaces the tap's, so neither Counting nor Single runs for it.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap() { kind = GESTURE_KIND_DOUBLE_TAP; }
    void Update(int64_t now) override {
        Follow(now);
        if (TouchHeld(touch)) {
            if (!LeftTheTapWindow(now)) return;
            // Without counting, Single kept the first tap back, so it is reported here and the
            // drag begins. With counting, that tap has been reported already and the tap
            // recogniser starts the drag itself; doing it here too would make two. The tap still
            // comes before the drag start, since the new drag queues nothing until it is updated.
            if (!Gestures().settings.tapCount) {
                Spawn<CGestureDrag>(now, startX, startY, startX, startY);
                QueueAt(GESTURE_TAP, startX, startY, prevX, prevY, "tapcount", 1.0);
            }
            state = -1;
            return;
        }
        QueueAt(GESTURE_DOUBLE_TAP, x, y, prevX, prevY);
        state = -1;
    }
};

void CGestureTap::Counting(int64_t now) {
    const bool held = TouchHeld(touch);
    switch (state) {
    case 0:
        tapCount = 1;
        QueueTap(tapCount);
        stateTime = now;
        state = 1;
        break;
    case 1:
        // The time runs from the latest tap. When it is over the recogniser ends without an event,
        // as its taps have already been reported.
        if (now - stateTime > Gestures().settings.doubleTapTime) {
            state = -1;
        } else if (held) {
            if (SecondPressNear()) {
                state = 2;
                stateTime = now;
                // Just the second press starts a double tap. Three quick taps therefore give
                // tapcount 1, then tapcount 2 followed by the double tap, then tapcount 3.
                if (tapCount == 1) Spawn<CGestureDoubleTap>(now, x, y, x, y);
            } else {
                // The press is too far off to continue this series. With this recogniser gone, the
                // touch is free at the end of the pass and can begin as an unknown one.
                state = -1;
            }
        }
        break;
    case 2:
        if (held) {
            if (LeftTheTapWindow(now)) {
                Spawn<CGestureDrag>(now, startX, startY, startX, startY);
                state = -1;
            }
        } else {
            ++tapCount;
            QueueTap(tapCount);
            stateTime = now;
            state = 1;
        }
        break;
    default: break;
    }
}

void CGestureTap::Single(int64_t now) {
    // The wait starts at the spawn, which is when the first press was let go. Once it is over the
    // tap stands alone and is reported.
    if (now - stateTime > Gestures().settings.doubleTapTime) {
        QueueTap(1);
        state = -1;
    } else if (TouchHeld(touch)) {
        // A near press hands over without an event, so a completed double tap sends no tap before
        // it in this mode. A far one settles the first tap, and the new press is taken up afresh
        // at the end of the pass.
        if (SecondPressNear())
            Spawn<CGestureDoubleTap>(now, x, y, x, y);
        else
            QueueTap(1);
        state = -1;
    }
}

// The first stage of a press. It is made at the end of one pass and first updated in the next,
// then waits: a release within the tap window makes it a tap, leaving the window makes it a drag
// from the start point.
class CGestureUnknown : public CSingleFingerGesture {
public:
    void Update(int64_t now) override {
        Follow(now);
        if (TouchHeld(touch)) {
            if (!LeftTheTapWindow(now)) return;
            Spawn<CGestureDrag>(now, startX, startY, startX, startY);
        } else {
            Spawn<CGestureTap>(now, x, y, startX, startY);
        }
        state = -1;
    }
};

// Two-finger recognisers ------------------------------------------------------------------------

class CTwoFingerGesture : public CGesture {
public:
    bool UsesTouch(int32_t t) const override {
        const TouchRecord* a = FindTouchRecord(touchRecord1);
        const TouchRecord* b = FindTouchRecord(touchRecord2);
        return (a != nullptr && a->touch == t) || (b != nullptr && b->touch == t);
    }
    bool UsesTouchRecord(int32_t r) const override { return r == touchRecord1 || r == touchRecord2; }
    int32_t FingerCount() const override { return 2; }

    // Both records and their latest samples; false when the gesture has ended.
    bool Fingers(const TouchRecord** a, const TouchRecord** b) const {
        *a = FindTouchRecord(touchRecord1);
        *b = FindTouchRecord(touchRecord2);
        // A record stays for one pass after its finger lifts, so the released flag has to be
        // tested as well as the record's presence.
        return *a != nullptr && *b != nullptr && (*a)->Latest() != nullptr && (*b)->Latest() != nullptr &&
               !(*a)->released && !(*b)->released;
    }

    // A two-finger gesture starts at its fingers' midpoint: the instances under it for each of the
    // gesture's kinds (the first kind's list first) and the view there. False, with the gesture over,
    // when a finger has no sample to start from.
    bool StartAtMidpoint(const TouchRecord* a, const TouchRecord* b, std::initializer_list<int32_t> kinds, float* x,
                         float* y) {
        // The fingers can lift between detection and this first update, in the next pass. If a
        // record or sample is missing, the gesture ends without having sent a start.
        if (a == nullptr || b == nullptr || a->Latest() == nullptr || b->Latest() == nullptr) {
            state = -1;
            return false;
        }
        const TouchSample &la = *a->Latest(), &lb = *b->Latest();
        *x = (static_cast<float>(la.x) + static_cast<float>(lb.x)) / 2.0f;
        *y = (static_cast<float>(la.y) + static_cast<float>(lb.y)) / 2.0f;
        // The first kind empties the list and the later ones add to it without repeats, so one
        // list serves all events of the gesture.
        bool append = false;
        for (int32_t k : kinds) {
            Gesture_CollectInstances(k, *x, *y, instanceIds, append);
            append = true;
        }
        view = Gesture_ViewAt(static_cast<int32_t>(*x), static_cast<int32_t>(*y));
        return true;
    }

    // The map common to pinches and rotations; `names` are the midpoint's keys (room, raw, GUI),
    // `values` the two numbers under "relative..." and "absolute...".
    int32_t BuildMap(const char* const names[6], float midX, float midY, const char* relativeKey, double relative,
                     const char* absoluteKey, double absolute) const {
        const DsMutexGuard lock;
        const int32_t map = CreateDsMap(0);
        DsMap_TryAddReal(map, "gesture", id);
        const TouchRecord* records[2] = {FindTouchRecord(touchRecord1), FindTouchRecord(touchRecord2)};
        // In the pass in which a finger lifts its record still exists, so an end event carries the
        // finger's number and last position. The -1 is for a record already deleted.
        DsMap_TryAddReal(map, "touch1", records[0] != nullptr ? records[0]->touch : -1);
        DsMap_TryAddReal(map, "touch2", records[1] != nullptr ? records[1]->touch : -1);
        static const char* const kKeys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                                {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
        for (int32_t f = 0; f < 2; ++f) {
            const TouchSample* latest = records[f] != nullptr ? records[f]->Latest() : nullptr;
            if (latest == nullptr) {
                // Zeros keep the same set of keys in the map whether or not a finger has a sample.
                for (const char* key : kKeys[f]) DsMap_TryAddReal(map, key, 0.0);
                continue;
            }
            AddRoomGuiRaw(map, &kKeys[f][0], &kKeys[f][2], &kKeys[f][4], view, static_cast<float>(latest->x),
                          static_cast<float>(latest->y));
        }
        AddRoomGuiRaw(map, &names[0], &names[2], &names[4], view, midX, midY);
        DsMap_TryAddReal(map, relativeKey, relative);
        DsMap_TryAddReal(map, absoluteKey, absolute);
        return map;
    }

    int32_t touchRecord1 = -1;
    int32_t touchRecord2 = -1;
    int32_t view = -1;
};

constexpr const char* kMidpointKeys[6] = {"midpointX",    "midpointY",    "rawmidpointX",
                                          "rawmidpointY", "guimidpointX", "guimidpointY"};
constexpr const char* kPivotKeys[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

float InchDistance(const TouchSample& a, const TouchSample& b) {
    const float dx = b.xInches - a.xInches, dy = b.yInches - a.yInches;
    return std::sqrt(dx * dx + dy * dy);
}

// A pinch keeps the midpoint, view and instances of its start, however far the fingers travel. Its
// end event reports both scales as 1 and not the last ones measured.
class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch() { kind = GESTURE_KIND_PINCH; }
    void Update(int64_t) override {
        const TouchRecord *a = nullptr, *b = nullptr;
        // Worked out before the state is looked at, because this call is also what fills in the
        // two records used by the start.
        const bool running = Fingers(&a, &b);
        if (state == 0) {
            if (!StartAtMidpoint(a, b, {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END},
                                 &midX, &midY))
                return;
            startDistance = prevDistance = InchDistance(*a->Latest(), *b->Latest());
            Queue(GESTURE_PINCH_START, 1.0, 1.0);
            state = 1;
            return;
        }
        if (!running) {
            Queue(GESTURE_PINCH_END, 1.0, 1.0);
            state = -1;
            return;
        }
        const TouchSample *pa = a->Previous(), *pb = b->Previous();
        // Movement shows only between two samples, so both fingers need a second one first.
        if (pa == nullptr || pb == nullptr) return;
        const TouchSample &la = *a->Latest(), &lb = *b->Latest();
        if (la.x == pa->x && la.y == pa->y && lb.x == pb->x && lb.y == pb->y) return;
        const float d = InchDistance(la, lb);
        if (!(prevDistance > 0.0f)) return;
        // Relative compares with the last change, absolute with the start: fingers 2 inches apart
        // at first, 2.5 before and 3 now give 1.2 and 1.5, a pinch out.
        const float relative = d / prevDistance;
        const float absolute = startDistance > 0.0f ? d / startDistance : 1.0f;
        prevDistance = d;
        // Fingers that move side by side keep a ratio of exactly 1 and queue nothing.
        if (relative > 1.0f)
            Queue(GESTURE_PINCH_OUT, relative, absolute);
        else if (relative < 1.0f)
            Queue(GESTURE_PINCH_IN, relative, absolute);
    }
    float midX = 0, midY = 0;
    float startDistance = 0, prevDistance = 0;

private:
    void Queue(int32_t eventKind, double relative, double absolute) {
        const int32_t map = BuildMap(kMidpointKeys, midX, midY, "relativescale", relative, "absolutescale", absolute);
        Gesture_QueueEvent(eventKind, map, instanceIds);
    }
};

// Follows the direction of the line from the first finger to the second. The pivot is the midpoint
// at the start and does not move with the fingers. Angles are kept in radians and reported in
// degrees.
class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate() { kind = GESTURE_KIND_ROTATE; }
    void Update(int64_t) override {
        const TouchRecord *a = nullptr, *b = nullptr;
        const bool running = Fingers(&a, &b);
        if (state == 0) {
            if (!StartAtMidpoint(a, b, {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END}, &pivotX, &pivotY))
                return;
            const TouchSample &la = *a->Latest(), &lb = *b->Latest();
            float angle = 0;
            if (AngleOf(lb.xInches - la.xInches, lb.yInches - la.yInches, &angle)) prevAngle = angle;
            Queue(GESTURE_ROTATE_START, 0.0, 0.0);
            state = 1;
            return;
        }
        if (!running) {
            Queue(GESTURE_ROTATE_END, 0.0, totalAngle * kRadiansToDegrees);
            state = -1;
            return;
        }
        const TouchSample &la = *a->Latest(), &lb = *b->Latest();
        float angle = 0;
        if (!AngleOf(lb.xInches - la.xInches, lb.yInches - la.yInches, &angle) || angle == prevAngle) return;
        const float d = WrapAngle(angle - prevAngle);
        // Summing the steps lets the total pass a full circle: two turns report 720, which the
        // difference from a start angle could not show. It takes each step for the shorter way
        // round, so a turn of more than half a circle between updates counts in the other
        // direction.
        totalAngle += d;
        prevAngle = angle;
        Queue(GESTURE_ROTATING, d * kRadiansToDegrees, totalAngle * kRadiansToDegrees);
    }
    float pivotX = 0, pivotY = 0;
    float prevAngle = 0, totalAngle = 0;

private:
    void Queue(int32_t eventKind, double relative, double absolute) {
        const int32_t map = BuildMap(kPivotKeys, pivotX, pivotY, "relativeangle", relative, "absoluteangle", absolute);
        Gesture_QueueEvent(eventKind, map, instanceIds);
    }
};

// Pair detection ---------------------------------------------------------------------------------

// A pair already has its recogniser of that kind, or one of its touches belongs to another pair.
bool PairTaken(int32_t kind, int32_t a, int32_t b) {
    for (const auto& gesture : Gestures().gestures) {
        const bool usesA = gesture->UsesTouchRecord(a), usesB = gesture->UsesTouchRecord(b);
        if (gesture->kind == kind && usesA && usesB) return true;
        // With fingers 1 and 2 in a pinch, the pair 1 and 3 shares one finger and is refused,
        // while 1 and 2 may still gain a rotation. One-finger recognisers do not count here and
        // can run beside a pair.
        if (gesture->FingerCount() >= 2 && usesA != usesB) return true;
    }
    return false;
}

template <typename Gesture>
void AppendPair(const TouchRecord& a, const TouchRecord& b, int64_t now) {
    auto pair = std::make_unique<Gesture>();
    pair->touchRecord1 = a.id;
    pair->touchRecord2 = b.id;
    Append(std::move(pair), now);
}

// Starts a pinch when a finger has moved far enough from where it touched down, roughly along the
// line between the two. Both records must have a sample, which DetectPairs checks first.
bool PinchStarts(const TouchRecord& a, const TouchRecord& b) {
    const GestureSettings& s = Gestures().settings;
    const TouchSample &la = *a.Latest(), &lb = *b.Latest();
    const float mAx = la.xInches - a.startSample.xInches, mAy = la.yInches - a.startSample.yInches;
    const float mBx = lb.xInches - b.startSample.xInches, mBy = lb.yInches - b.startSample.yInches;
    const float lengthA = std::sqrt(mAx * mAx + mAy * mAy), lengthB = std::sqrt(mBx * mBx + mBy * mBy);
    const float least = s.pinchDistance * s.pinchDistance;
    // One finger past the distance is enough, so a pinch with the other finger resting is found
    // too.
    if (!(lengthA * lengthA > least || lengthB * lengthB > least)) return false;
    float dirX = lb.xInches - la.xInches, dirY = lb.yInches - la.yInches;
    const float apart = std::sqrt(dirX * dirX + dirY * dirY);
    if (apart > 0.0f) {
        dirX /= apart;
        dirY /= apart;
    } else {
        dirX = dirY = 0.0f;
    }
    // Movement below a thousandth of an inch counts as resting, which also keeps the divisions by
    // length away from zero.
    constexpr float kStill = 0.001f;
    const bool movesA = lengthA >= kStill, movesB = lengthB >= kStill;
    const float towards = std::cos(s.pinchAngleTowards / kRadiansToDegrees);
    const float away = std::cos(s.pinchAngleAway / kRadiansToDegrees);
    auto pinching = [&](bool moves, float mx, float my, float length, float ux, float uy) {
        if (!moves) return false;
        // The cosine of the angle between the movement and the line to the other finger. With a
        // setting of 60 degrees the limit is 0.5: 0.8 passes as moving towards the other finger,
        // -0.8 as moving away, and a sideways 0.1 fails.
        const float c = (mx / length) * ux + (my / length) * uy;
        return c > towards || c < -away;
    };
    const bool pinchA = pinching(movesA, mAx, mAy, lengthA, dirX, dirY);
    // The line is reversed for the second finger, so that towards means towards the first.
    const bool pinchB = pinching(movesB, mBx, mBy, lengthB, -dirX, -dirY);
    if (movesA && movesB) {
        // When both move they must also go opposite ways, which rules out two fingers sliding
        // together. With 45 degrees the dot product has to be below -0.707, so the movements
        // differ by more than 135 degrees.
        const float dot = (mAx / lengthA) * (mBx / lengthB) + (mAy / lengthA) * (mBy / lengthB);
        return dot < -std::cos(s.pinchOppositeAngle / kRadiansToDegrees) && (pinchA || pinchB);
    }
    return pinchA || pinchB;
}

// Walks back through both histories, pairing samples by time, and sums the turns of the line
// between the fingers over the rotate time.
bool RotateStarts(const TouchRecord& a, const TouchRecord& b, int64_t now) {
    const GestureSettings& s = Gestures().settings;
    const int64_t since = now - s.rotateTime;
    // The head is the next slot to be written, so the newest sample lies one before it. Adding the
    // size first keeps the remainder from going negative at slot 0.
    int32_t ia = (a.head - 1 + kTouchSamples) % kTouchSamples, ib = (b.head - 1 + kTouchSamples) % kTouchSamples;
    int32_t leftA = a.Count(), leftB = b.Count();
    bool reached = false, havePrevious = false;
    float previous = 0.0f, sum = 0.0f;
    while (leftA > 0 && leftB > 0) {
        const TouchSample &sa = a.samples[ia], &sb = b.samples[ib];
        float angle = 0.0f;
        // Where the fingers coincide there is no direction; the sample is passed over and the next
        // turn is measured from the last known angle.
        if (AngleOf(sb.xInches - sa.xInches, sb.yInches - sa.yInches, &angle)) {
            if (havePrevious) {
                const float next = sum + WrapAngle(angle - previous);
                // Ends the walk when a turn would carry the sum across zero. From 0.1, a turn of
                // -0.05 goes on with 0.05, but one of -0.15 stops and leaves 0.1.
                if ((sum > 0.0f && next < 0.0f) || (sum < 0.0f && next > 0.0f)) break;
                sum = next;
            }
            previous = angle;
            havePrevious = true;
        }
        // The history has to reach back over the whole rotate time, so fresh touches cannot start
        // a rotation, nor can a walk that broke off above before getting this far.
        if (std::min(sa.time, sb.time) <= since) reached = true;
        if (sa.time < since && sb.time < since) break;
        // The newer sample steps back and equal times step both: at times 50 and 40 the first
        // finger alone moves on. Samples taken in one pass share their time, so the two normally
        // walk together.
        const bool stepA = sa.time >= sb.time, stepB = sb.time >= sa.time;
        if (stepA) {
            ia = (ia - 1 + kTouchSamples) % kTouchSamples;
            --leftA;
        }
        if (stepB) {
            ib = (ib - 1 + kTouchSamples) % kTouchSamples;
            --leftB;
        }
    }
    // The walk goes backwards in time, so the sum has the opposite sign to the real turn; its size
    // is all that counts here.
    return reached && std::fabs(sum) > s.rotateAngle / kRadiansToDegrees;
}

void DetectPairs(int64_t now, bool rotate) {
    auto& touches = Gestures().touches;
    for (size_t i = 0; i < touches.size(); ++i) {
        // Starting at i + 1 meets each pair once. A pair added here is seen by the PairTaken calls
        // that follow, so a third finger cannot join one of its touches in the same pass.
        for (size_t j = i + 1; j < touches.size(); ++j) {
            const TouchRecord& a = *touches[i];
            const TouchRecord& b = *touches[j];
            // PinchStarts reads the latest samples without a check of its own and relies on this
            // line.
            if (a.released || b.released || a.Latest() == nullptr || b.Latest() == nullptr) continue;
            if (!rotate) {
                if (!PairTaken(GESTURE_KIND_PINCH, a.id, b.id) && PinchStarts(a, b)) AppendPair<CGesturePinch>(a, b, now);
            } else if (!PairTaken(GESTURE_KIND_ROTATE, a.id, b.id) && RotateStarts(a, b, now)) {
                AppendPair<CGestureRotate>(a, b, now);
            }
        }
    }
}

bool AnyGestureEvents() {
    for (int32_t kind = 0; kind < GESTURE_KIND_COUNT; ++kind) {
        // A global event is enough to turn recognition on, even if no object has the plain one.
        for (int32_t subtype : {kind, GESTURE_GLOBAL + kind}) {
            int32_t count = 0;
            if (Object_EventList(EVENT_GESTURE, subtype, &count) != nullptr && count > 0) return true;
        }
    }
    return false;
}

} // namespace

GestureState& Gestures() { return g_gestures; }

void TouchRecord::AddSample(int64_t now, int32_t px, int32_t py) {
    float dpiX = 96.0f, dpiY = 96.0f;
    DisplayDpi(&dpiX, &dpiY);
    // Inches are worked out when the sample is taken, with each axis divided by its own dpi, so
    // later comparisons need no display values.
    samples[head] = TouchSample{now, px, py, static_cast<float>(px) / dpiX, static_cast<float>(py) / dpiY};
    head = (head + 1) % kTouchSamples;
    // When the head catches up with the tail the oldest sample is given up, so the ring holds at
    // most kTouchSamples - 1 of them.
    if (head == tail) tail = (tail + 1) % kTouchSamples;
}

const TouchSample* TouchRecord::Latest() const {
    return Count() >= 1 ? &samples[(head - 1 + kTouchSamples) % kTouchSamples] : nullptr;
}
const TouchSample* TouchRecord::Previous() const {
    return Count() >= 2 ? &samples[(head - 2 + kTouchSamples) % kTouchSamples] : nullptr;
}

// Also used for speeds, as it merely scales a vector: (96, 0) at 96 dpi gives 1.
float Gesture_DistanceInches(float dx, float dy) {
    float dpiX = 96.0f, dpiY = 96.0f;
    DisplayDpi(&dpiX, &dpiY);
    const float ix = dx / dpiX, iy = dy / dpiY;
    return std::sqrt(ix * ix + iy * iy);
}

void Touch_Update(int64_t now) {
    auto& touches = Gestures().touches;
    // Records released in the pass before go first. That gives them one full pass with the
    // released flag set, in which the two-finger gestures send their end events.
    std::erase_if(touches, [](const std::unique_ptr<TouchRecord>& record) { return record->released; });
    for (auto& record : touches) {
        if (TouchHeld(record->touch)) {
            record->AddSample(now, IO_GetDeviceRawX(record->touch), IO_GetDeviceRawY(record->touch));
        } else {
            record->released = true;
            record->releaseTime = now;
        }
    }
    for (int32_t device = 0; device < kMouseDevices; ++device) {
        if (!TouchHeld(device)) continue;
        bool recorded = false;
        for (const auto& record : touches) recorded = recorded || record->touch == device;
        if (recorded) continue;
        auto record = std::make_unique<TouchRecord>();
        record->touch = device;
        record->id = Gestures().nextTouchId++;
        record->AddSample(now, IO_GetDeviceRawX(device), IO_GetDeviceRawY(device));
        // Kept apart from the ring, which drops old samples: PinchStarts measures the movement
        // from this point however long the touch lasts.
        record->startSample = *record->Latest();
        touches.push_back(std::move(record));
    }
}

void Gesture_Process(int64_t now) {
    if (!RunSettings_NewPackageFormat()) return;
    GestureState& state = Gestures();
    // A negative value means the objects have not been searched yet. The answer is kept, so the
    // search does not run in each pass.
    if (state.eventObjects < 0) state.eventObjects = AnyGestureEvents() ? 1 : 0;
    if (state.eventObjects == 0) return;

    // The last pass's maps are destroyed here and not straight after dispatch, so they stay
    // readable until the next pass begins.
    Gesture_ClearEvents();
    Touch_Update(now);
    // Recognisers made during the pass are reached in it: the list is read by index.
    for (size_t i = 0; i < state.gestures.size(); ++i) {
        // The pointer stays good while Update adds recognisers: the vector may move its unique
        // pointers, but not the objects they own.
        CGesture* gesture = state.gestures[i].get();
        gesture->Update(now);
        // Set after Update, because a drag divides its last step by the time since the earlier
        // value.
        gesture->lastUpdate = now;
    }
    Gesture_DispatchEvents();
    // Finished recognisers have to go before the search below, or a touch that is still held would
    // count as used and be left without a recogniser for a pass.
    std::erase_if(state.gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });

    for (int32_t device = 0; device < kMouseDevices; ++device) {
        if (!TouchHeld(device)) continue;
        bool used = false;
        for (const auto& gesture : state.gestures) used = used || gesture->UsesTouch(device);
        if (used) continue;
        auto fresh = std::make_unique<CGestureUnknown>();
        fresh->touch = device;
        fresh->x = fresh->startX = IO_GetDeviceRawX(device);
        fresh->y = fresh->startY = IO_GetDeviceRawY(device);
        Append(std::move(fresh), now);
    }
    // Pairs come after the update loop, so their start events are queued in the next pass. Pinches
    // are looked for first, then rotations, which may take the same two fingers.
    DetectPairs(now, false);
    DetectPairs(now, true);
}

void Gesture_Reset() {
    GestureState& state = Gestures();
    // The events go first, since replacing the state would drop their records and leave the data
    // maps behind.
    Gesture_ClearEvents();
    state = GestureState{};
}

void Gesture_Shutdown() { Gesture_Reset(); }
