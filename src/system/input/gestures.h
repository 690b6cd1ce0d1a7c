#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Touch gestures. Mouse devices 0 to 9 are touches 0 to 9, a finger being down while the device's
// button 1 is held. Once a frame `Gesture_Process` keeps a short history of every pressed touch,
// advances the recognisers (tap, double tap, drag, pinch, rotate), which queue gesture events,
// dispatches those and starts recognisers for new touches and pairs of touches. Distances are in
// inches of the display, times in microseconds.

// The thresholds that scripts change through the gesture_* built-ins.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f; // inches a second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f; // degrees
    float pinchAngleAway = 45.0f;
    float pinchOppositeAngle = 45.0f; // no built-in changes it
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f; // degrees
    bool tapCount = true;
};

struct TouchSample {
    int64_t time;
    int32_t x, y; // window pixels
    float xInches, yInches;
};

constexpr int32_t kTouchSamples = 64; // a ring: at most 63 samples kept

// One pressed touch, from the frame its button goes down to the frame after it goes up.
struct TouchRecord {
    int32_t touch = 0; // device
    int32_t id = 0;
    TouchSample startSample{};
    TouchSample samples[kTouchSamples]{};
    int32_t head = 0; // next write; empty when equal to tail
    int32_t tail = 0;
    bool released = false;
    int64_t releaseTime = -1;

    void AddSample(int64_t now, int32_t x, int32_t y);
    int32_t Count() const { return (head - tail + kTouchSamples) % kTouchSamples; }
    // The newest sample and the one before it; null when the ring holds too few.
    const TouchSample* Latest() const;
    const TouchSample* Previous() const;
};

// A queued gesture event: its kind, its map (-1 until made) and the instances it goes to, as the
// recogniser's list stood when it was queued.
struct GestureEventRecord {
    int32_t kind = 0;
    int32_t map = -1;
    std::vector<int32_t> instanceIds;
};

class CGesture;

// The touch gestures' one record. `Gesture_Reset` puts it back as each pass starts, when the
// package goes and at shut-down.
struct GestureState {
    GestureSettings settings;
    std::vector<std::unique_ptr<TouchRecord>> touches; // oldest first
    std::vector<std::unique_ptr<CGesture>> gestures;   // oldest first
    std::vector<GestureEventRecord> events;            // in the order queued
    int32_t nextTouchId = 0;
    int32_t nextGestureId = 0;
    // How many gesture subtypes some object has; -1 until the first call counts them.
    int32_t eventObjects = -1;
};

GestureState& Gestures();
// Destroys the queued events' maps, deletes every recogniser and touch record, and puts the
// settings and counters back.
void Gesture_Reset();
void Gesture_Shutdown();

// One frame of touch tracking and recognition at `now` (microseconds). Runs only for packages of
// the newer format and only when some object has a gesture event.
void Gesture_Process(int64_t now);
// The length in inches of a vector of window pixels, over the display's DPI.
float Gesture_DistanceInches(float dx, float dy);

// The touch histories' update (each frame, before the recognisers).
void Touch_Update(int64_t now);

// Recogniser kinds.
enum GestureKind : int32_t {
    GESTURE_UNKNOWN = 0,
    GESTURE_KIND_TAP = 1,
    GESTURE_KIND_DOUBLE_TAP = 2,
    GESTURE_KIND_DRAG = 3,
    GESTURE_KIND_PINCH = 4,
    GESTURE_KIND_ROTATE = 5,
};

class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool UsesTouch(int32_t touch) const = 0;
    virtual bool UsesTouchRecord(int32_t record) const = 0;
    virtual int32_t FingerCount() const = 0;

    int32_t id = 0;
    int32_t kind = GESTURE_UNKNOWN;
    std::vector<int32_t> instanceIds; // where its events go
    int32_t state = 0;                // 0 new, 1 and 2 running, -1 finished
    int64_t stateTime = 0;
    int64_t lastUpdate = 0;
};

// Events ---------------------------------------------------------------------------------------

// The instances under a window point whose object has the local gesture event of `eventKind`, in
// the order of the event's object list and each object's instance list, into `list` (emptied
// first unless appending; appending skips ids the list held already).
void Gesture_CollectInstances(int32_t eventKind, float windowX, float windowY, std::vector<int32_t>& list,
                              bool append);
// Queues an event of that kind with its map, sent to the given instances.
void Gesture_QueueEvent(int32_t eventKind, int32_t map, const std::vector<int32_t>& instances);
// Runs every queued event: the local event on its instances, then the global one on every instance
// that has it; event_data holds the event's map meanwhile.
void Gesture_DispatchEvents();
// Destroys every queued event's map (under "DsMutex") and empties the queue.
void Gesture_ClearEvents();

// Window points in the room through a view slot (-1: the topmost view under the point), and the
// view slot under a window point (-1 for none).
void Gesture_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
int32_t Gesture_ViewAt(int32_t x, int32_t y);
