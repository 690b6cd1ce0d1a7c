/*
 * Plays written finger positions to the gesture recognisers frame by frame and compares the queued
 * events with the expected ones. WriteTouches puts the fingers into the input snapshot,
 * Gesture_Process turns them into touch records and event records at a given time, and Describe
 * makes each record a short text from its kind and its ds_map. The GestureFrames tests look at
 * those records and maps directly. GestureWorld adds a small package, a room and instances whose
 * event code calls a test builtin, which notes in g_heard who was reached. Frames must be run in
 * rising time, since the recognisers carry state from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "foundation/run/run_settings.h"
#include "objects/events/event_context.h"
#include "objects/events/event_types.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "script/values/ref_string.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"
#include "system/input/gestures.h"
#include "system/input/input_state.h"
#include "system/input/key_state.h"
#include "system/window/app_surface.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

// Indexed by gesture kind, so the order must follow the GESTURE_ constants. An entry left out at
// the end would be a null pointer, which Describe would then try to make a string of.
constexpr const char* kKindNames[GESTURE_KIND_COUNT] = {
    "Tap",        "DoubleTap", "DragStart", "Dragging", "DragEnd",     "Flick",    "PinchStart",
    "PinchIn",    "PinchOut",  "PinchEnd",  "RotateStart", "Rotating", "RotateEnd"};

// A real of a map; NaN when the map or the key is missing.
double MapValue(int32_t index, const char* key) {
    // The lock is held for the whole lookup, until the value has been read out of the entry.
    const DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    // NaN equals nothing, itself included, so an EXPECT_EQ on a missing map or key fails instead
    // of passing by chance.
    if (map == nullptr) return std::nan("");
    RValue k{};
    RValue_InitString(&k, key);
    DsMapEntry* entry = map->Find(&k);
    // The key is cleared only once Find has used it; the entry belongs to the map and can still be
    // read.
    RValue_SetUndefined(&k);
    return entry != nullptr ? entry->value.real : std::nan("");
}

// The kind, with what tells its events apart: the tap count, whether a drag ended in a flick,
// a rotation's step in whole degrees.
std::string Describe(const GestureEventRecord& record) {
    std::string text = kKindNames[record.kind];
    // Rounding makes the text exact to compare: a rotation step of 3.97 degrees reads as "Rotating
    // 4".
    auto add = [&](const char* key) { text += " " + std::to_string(std::lround(MapValue(record.map, key))); };
    if (record.kind == GESTURE_TAP) add("tapcount");
    if (record.kind == GESTURE_DRAG_END) add("isflick");
    if (record.kind == GESTURE_ROTATING) add("relativeangle");
    return text;
}

// One touch: the device that carries it and its position in window pixels.
struct Finger {
    int32_t device;
    int32_t x, y;
};
// Every device's button 1 up, then the fingers down where they are.
void WriteTouches(const std::vector<Finger>& down) {
    PublishedKeyState& p = InputSnapshot_Get().keys;
    // Clearing the devices first is what lifts a finger: one missing from the list counts as
    // released. Its last position stays in the snapshot.
    for (int32_t d = 0; d < kMouseDevices; ++d) p.buttonDown[d * kMouseButtons] = 0;
    for (const Finger& f : down) {
        p.buttonDown[f.device * kMouseButtons] = 1;
        p.deviceX[f.device] = f.x;
        p.deviceY[f.device] = f.y;
    }
}

// One frame at `ms` and the events it queues (of the kinds the case watches).
struct Frame {
    int64_t ms;
    std::vector<Finger> down;
    // In the order they are queued; an empty list demands that the frame brings no watched event.
    std::vector<std::string> events;
};

// The touch state and the gesture record start afresh in a package of the newer format, with the
// count of gesture events taken as found.
class GestureFrames : public ::testing::Test {
protected:
    void SetUp() override {
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Input_Reset();
        Gesture_Reset();
        // This has to follow the reset. With the count still open, processing would count the
        // objects itself, find none and do nothing.
        Gestures().eventObjects = 1;
    }
    void TearDown() override {
        Gesture_Reset();
        Input_Reset();
        RunSettings_SetNewPackageFormat(m_newer);
    }
    static std::vector<std::string> Run(int64_t ms, const std::vector<Finger>& down, uint32_t watch = ~0u) {
        WriteTouches(down);
        // Gesture times are in microseconds.
        Gesture_Process(ms * 1000);
        std::vector<std::string> seen;
        // The queue holds the events of this frame alone. The shift binds tighter than the &, so
        // the test picks the bit of the record's kind. Unwatched events are left out of the result
        // but stay in the queue, which matters to tests that go on to read Gestures().events by
        // position.
        for (const GestureEventRecord& record : Gestures().events)
            if ((watch >> record.kind & 1u) != 0) seen.push_back(Describe(record));
        return seen;
    }
    bool m_newer = false;
};

// One bit for each kind, so kinds must stay below 32. The default mask of ~0u watches them all.
constexpr uint32_t Watch(std::initializer_list<int32_t> kinds) {
    uint32_t mask = 0;
    for (int32_t k : kinds) mask |= 1u << k;
    return mask;
}
// The one-finger kinds are left out, because the same two fingers are also followed singly and may
// drag.
constexpr uint32_t kTwoFingerKinds =
    Watch({GESTURE_PINCH_START, GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_END, GESTURE_ROTATE_START,
           GESTURE_ROTATING, GESTURE_ROTATE_END});
constexpr uint32_t kRotateKinds = Watch({GESTURE_ROTATE_START, GESTURE_ROTATING, GESTURE_ROTATE_END});

// Two fingers 1000 pixels apart about (600, 600), far enough for whole pixels to give the angle
// within a tenth of a degree, the line from the first to the second at `degrees` from +y towards
// +x.
std::vector<Finger> Turned(double degrees) {
    // The angle is measured from +y, hence the sine for x and the cosine for y. At 90 degrees dx
    // is 500 and dy 0, which puts the fingers at (100, 600) and (1100, 600).
    const double r = degrees * std::numbers::pi / 180.0;
    const auto dx = static_cast<int32_t>(std::lround(500.0 * std::sin(r)));
    const auto dy = static_cast<int32_t>(std::lround(500.0 * std::cos(r)));
    return {{1, 600 - dx, 600 - dy}, {2, 600 + dx, 600 + dy}};
}

// Turning by `step` degrees every 16 ms from `from`: the rotation starts once the turn over the
// last 0.16 s shows (at 160 ms; its first event a frame later), then a step a frame; lifting a
// finger ends it.
std::vector<Frame> Turning(double from, double step) {
    std::vector<Frame> frames;
    for (int32_t k = 0; k <= 16; ++k) {
        Frame frame{16 * k, Turned(from + step * k), {}};
        // Frame 10 is the one at 160 ms, so the start is expected at frame 11, 176 ms, and five
        // steps follow in frames 12 to 16.
        if (k == 11) frame.events = {"RotateStart"};
        // The step keeps its sign, so turning by -4 gives "Rotating -4".
        if (k > 11) frame.events = {"Rotating " + std::to_string(std::lround(step))};
        frames.push_back(frame);
    }
    // Only the first finger stays, where it last was, so the end comes from the lifted finger and
    // not from a movement.
    frames.push_back({16 * 17, {Turned(from + step * 16)[0]}, {"RotateEnd"}});
    return frames;
}

struct RecogniserCase {
    const char* name;
    std::vector<Frame> frames;
    // Written to the recognisers' settings before the case runs. When false, a single tap is held
    // back until no second one can follow.
    bool tapCount = true;
    uint32_t watch = ~0u;
};

const Finger kAt100{1, 100, 100};

// The cases lie on both sides of each limit without giving its exact value. After a release at 16
// ms, a press at 64 ms makes a double tap and one at 150 ms does not; 2 pixels aside still belongs
// to the first tap, 40 pixels does not. A still finger is no drag at 100 ms but is one at 200 ms,
// while 30 pixels in one frame drags at once. A drag that last moved 10 pixels in 16 ms flicks,
// one that moved a single pixel does not.
const std::vector<RecogniserCase>& RecogniserCases() {
    // The turns from 330 by 4 and from 30 by -4 cross the 0/360 direction between frames 7 and 8
    // (358 to 362, and 2 to -2). That is inside the stretch of time the start is judged on, so a
    // plain difference of angles there would show a jump of nearly a full turn.
    static const std::vector<RecogniserCase> cases = {
        {"a quick press and release is one tap, in the frame that sees the release",
         {{0, {kAt100}, {}}, {16, {kAt100}, {}}, {32, {}, {"Tap 1"}}, {48, {}, {}}, {200, {}, {}}}},
        {"a second tap close by and soon after counts two and is a double tap",
         {{0, {kAt100}, {}},
          {16, {}, {"Tap 1"}},
          {64, {{1, 102, 101}}, {}},
          {80, {}, {"Tap 2", "DoubleTap"}},
          {300, {}, {}}}},
        {"a second press too late is a new touch",
         {{0, {kAt100}, {}}, {16, {}, {"Tap 1"}}, {150, {kAt100}, {}}, {166, {}, {"Tap 1"}}}},
        {"a second press too far away is a new touch",
         {{0, {kAt100}, {}}, {16, {}, {"Tap 1"}}, {40, {{1, 140, 100}}, {}}, {56, {}, {"Tap 1"}}}},
        {"without tap counting a single tap waits out the double-tap time",
         {{0, {kAt100}, {}}, {16, {kAt100}, {}}, {32, {}, {}}, {100, {}, {}}, {140, {}, {"Tap 1"}}, {300, {}, {}}},
         false},
        {"without tap counting a double tap is reported alone",
         {{0, {kAt100}, {}}, {32, {}, {}}, {64, {kAt100}, {}}, {80, {}, {"DoubleTap"}}, {300, {}, {}}},
         false},
        {"a touch held still past the drag time drags, reporting only frames that moved",
         {{0, {kAt100}, {}},
          {100, {kAt100}, {}},
          {200, {kAt100}, {"DragStart"}},
          {216, {kAt100}, {}},
          {232, {{1, 110, 100}}, {"Dragging"}},
          {248, {{1, 110, 100}}, {}},
          {264, {}, {"DragEnd 0"}},
          {280, {}, {}}}},
        {"a drag released while moving fast flicks",
         {{0, {kAt100}, {}},
          {200, {kAt100}, {"DragStart"}},
          {216, {{1, 110, 100}}, {"Dragging"}},
          {232, {}, {"DragEnd 1", "Flick"}}}},
        {"a drag released moving below the flick speed does not flick",
         {{0, {kAt100}, {}},
          {200, {kAt100}, {"DragStart"}},
          {216, {{1, 101, 100}}, {"Dragging"}},
          {232, {}, {"DragEnd 0"}}}},
        {"a touch that moves far in one frame drags at once",
         {{0, {kAt100}, {}}, {16, {{1, 130, 100}}, {"DragStart"}}, {32, {{1, 130, 100}}, {}}}},
        {"a held second tap that stays down becomes a drag",
         {{0, {kAt100}, {}},
          {16, {}, {"Tap 1"}},
          {48, {kAt100}, {}},
          {250, {kAt100}, {"DragStart"}},
          {266, {}, {"DragEnd 0"}}}},
        {"two touches moving apart pinch out, then in, and lifting a finger ends the pinch",
         {{0, {{1, 100, 100}, {2, 200, 100}}, {}},
          {16, {{1, 80, 100}, {2, 220, 100}}, {}},
          {32, {{1, 80, 100}, {2, 220, 100}}, {"PinchStart"}},
          {48, {{1, 70, 100}, {2, 230, 100}}, {"PinchOut"}},
          {64, {{1, 80, 100}, {2, 220, 100}}, {"PinchIn"}},
          {80, {{1, 80, 100}, {2, 220, 100}}, {}},
          {96, {{2, 220, 100}}, {"PinchEnd"}},
          {112, {{2, 220, 100}}, {}}},
         true,
         kTwoFingerKinds},
        {"one finger moving towards a still one pinches",
         {{0, {{1, 100, 100}, {2, 300, 100}}, {}},
          {16, {{1, 130, 100}, {2, 300, 100}}, {}},
          {32, {{1, 140, 100}, {2, 300, 100}}, {"PinchStart"}},
          {48, {{1, 150, 100}, {2, 300, 100}}, {"PinchIn"}}},
         true,
         kTwoFingerKinds},
        {"one finger moving sideways past a still one does not pinch",
         {{0, {{1, 100, 100}, {2, 300, 100}}, {}},
          {16, {{1, 100, 130}, {2, 300, 100}}, {}},
          {32, {{1, 100, 160}, {2, 300, 100}}, {}}},
         true,
         Watch({GESTURE_PINCH_START})},
        {"two fingers turning start a rotate", Turning(20.0, 4.0), true, kRotateKinds},
        {"turning across the 0/360 direction gives small steps", Turning(330.0, 4.0), true, kRotateKinds},
        {"turning the other way across it too", Turning(30.0, -4.0), true, kRotateKinds},
        {"a slow turn never starts a rotate",
         [] {
             // 0.4 degrees a frame is 4 degrees in 160 ms and 8 over the whole run, against 40
             // degrees in 160 ms for the turns that do start. The run lasts 320 ms, so the history
             // is long enough to judge.
             std::vector<Frame> frames;
             for (int32_t k = 0; k <= 20; ++k) frames.push_back({16 * k, Turned(10.0 + 0.4 * k), {}});
             return frames;
         }(),
         true,
         kRotateKinds},
    };
    return cases;
}

TEST_F(GestureFrames, RecognisersReportTheGesturesOfWrittenTouches) {
    for (const RecogniserCase& c : RecogniserCases()) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each needs its own fresh start. The count set in SetUp
        // is lost with the reset and is given again.
        Gesture_Reset();
        Input_Reset();
        Gestures().eventObjects = 1;
        // Set for every case, so that one without tap counting does not pass its choice on to the
        // next.
        Gestures().settings.tapCount = c.tapCount;
        for (const Frame& frame : c.frames) {
            SCOPED_TRACE("at " + std::to_string(frame.ms) + " ms");
            EXPECT_EQ(Run(frame.ms, frame.down, c.watch), frame.events);
        }
    }
}

// The one-finger maps: the first tap has moved from (0, 0) as far as it lies, a drag starts where
// it started, and the positions are the window's (in the room and GUI alike while nothing maps
// them).
TEST_F(GestureFrames, OneFingerMapsCarryPositionsAndDifferences) {
    Run(0, {{3, 40, 60}});
    // Asserted, as the lines below read the first event's map.
    ASSERT_EQ(Run(16, {}), std::vector<std::string>{"Tap 1"});
    const int32_t tap = Gestures().events[0].map;
    EXPECT_EQ(MapValue(tap, "touch"), 3);
    EXPECT_EQ(MapValue(tap, "rawposX"), 40);
    EXPECT_EQ(MapValue(tap, "rawposY"), 60);
    EXPECT_EQ(MapValue(tap, "rawdiffX"), MapValue(tap, "rawposX"));
    EXPECT_EQ(MapValue(tap, "rawdiffY"), MapValue(tap, "rawposY"));
    EXPECT_EQ(MapValue(tap, "rawstartposX"), 40);
    const double tapGesture = MapValue(tap, "gesture");

    // The second press comes 200 ms after the release, too late for a double tap, so it begins a
    // touch of its own.
    Run(200, {});
    Run(216, {{3, 50, 70}});
    ASSERT_EQ(Run(400, {{3, 55, 70}}), std::vector<std::string>{"DragStart"});
    const int32_t start = Gestures().events[0].map;
    // No movement is reported yet, although the finger has already gone 5 pixels from its start.
    EXPECT_EQ(MapValue(start, "diffX"), 0);
    EXPECT_EQ(MapValue(start, "diffY"), 0);
    EXPECT_EQ(MapValue(start, "posX"), MapValue(start, "viewstartposX"));
    EXPECT_EQ(MapValue(start, "rawposX"), 50) << "the start, not where the finger is now";
    ASSERT_EQ(Run(416, {{3, 60, 75}}), std::vector<std::string>{"Dragging"});
    const int32_t dragging = Gestures().events[0].map;
    // The difference is from the frame before, (55, 70) to (60, 75). From the start of the touch
    // it would be 10 in x.
    EXPECT_EQ(MapValue(dragging, "rawdiffX"), 5);
    EXPECT_EQ(MapValue(dragging, "rawdiffY"), 5);
    EXPECT_EQ(MapValue(dragging, "viewstartposX"), 50);
    EXPECT_NE(MapValue(dragging, "gesture"), tapGesture) << "a recogniser of its own";
}

TEST_F(GestureFrames, ThePinchMidpointStaysWhereThePinchStarted) {
    Run(0, {{1, 100, 100}, {2, 200, 100}});
    Run(16, {{1, 80, 100}, {2, 220, 100}});
    // The midpoint is taken in the frame where the pinch starts, so y is 110 and not the 100 of
    // the first touch.
    ASSERT_EQ(Run(32, {{1, 80, 110}, {2, 220, 110}}, kTwoFingerKinds), std::vector<std::string>{"PinchStart"});
    // One-finger events of the same frame may be queued as well; the pinch event is the last.
    const int32_t start = Gestures().events.back().map;
    EXPECT_EQ(MapValue(start, "rawmidpointX"), 150);
    EXPECT_EQ(MapValue(start, "rawmidpointY"), 110);
    EXPECT_EQ(MapValue(start, "relativescale"), 1);
    EXPECT_EQ(MapValue(start, "absolutescale"), 1);
    EXPECT_EQ(MapValue(start, "touch1"), 1);
    EXPECT_EQ(MapValue(start, "touch2"), 2);
    // The fingers' middle is now (130, 140), but the map goes on giving (150, 110).
    ASSERT_EQ(Run(48, {{1, 40, 140}, {2, 220, 140}}, kTwoFingerKinds), std::vector<std::string>{"PinchOut"});
    const int32_t out = Gestures().events.back().map;
    EXPECT_EQ(MapValue(out, "midpointX"), 150);
    EXPECT_EQ(MapValue(out, "midpointY"), 110);
    EXPECT_EQ(MapValue(out, "rawposX1"), 40);
    // Relative scale compares with the previous frame and absolute scale with the start of the
    // pinch. Here both are 180 / 140, as the previous frame was the start.
    EXPECT_NEAR(MapValue(out, "relativescale"), 180.0 / 140.0, 1e-5);
    EXPECT_NEAR(MapValue(out, "absolutescale"), 180.0 / 140.0, 1e-5);
    // The distance falls from 180 to 160, so this is a pinch in, with a relative scale of about
    // 0.89. It is still wider than the 140 at the start, so the absolute scale stays above 1,
    // about 1.14.
    ASSERT_EQ(Run(64, {{1, 60, 140}, {2, 220, 140}}, kTwoFingerKinds), std::vector<std::string>{"PinchIn"});
    const int32_t in = Gestures().events.back().map;
    EXPECT_NEAR(MapValue(in, "relativescale"), 160.0 / 180.0, 1e-5);
    EXPECT_NEAR(MapValue(in, "absolutescale"), 160.0 / 140.0, 1e-5);
}

// Maps live until the next frame's processing starts.
TEST_F(GestureFrames, EachFrameDestroysTheLastFramesMaps) {
    Run(0, {kAt100});
    ASSERT_EQ(Run(16, {}), std::vector<std::string>{"Tap 1"});
    // The index is kept because the record holding it is gone after the next frame.
    const int32_t map = Gestures().events[0].map;
    EXPECT_EQ(MapValue(map, "touch"), 1);
    Run(32, {});
    EXPECT_TRUE(std::isnan(MapValue(map, "touch"))) << "destroyed";
    EXPECT_TRUE(Gestures().events.empty());
}

TEST_F(GestureFrames, NothingRunsWithoutGestureEventsOrInTheOlderFormat) {
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "no gesture events" : "older format");
        Gesture_Reset();
        RunSettings_SetNewPackageFormat(newer);
        // With the count set, only the older format can be what stops the processing. In the other
        // pass it is left open, so that processing has to count for itself.
        if (!newer) Gestures().eventObjects = 1;
        Run(0, {kAt100});
        Run(16, {});
        EXPECT_TRUE(Gestures().events.empty());
        EXPECT_TRUE(Gestures().touches.empty());
        EXPECT_TRUE(Gestures().gestures.empty());
        if (newer) {
            EXPECT_EQ(Gestures().eventObjects, 0) << "counted once";
        }
    }
}

TEST_F(GestureFrames, TouchHistoriesKeepTheLast63SamplesAndGoAFrameAfterRelease) {
    // 70 samples go in, so the seven oldest are dropped.
    for (int32_t k = 0; k < 70; ++k) Run(16 * k, {{4, k, 2 * k}});
    ASSERT_EQ(Gestures().touches.size(), 1u);
    const TouchRecord& record = *Gestures().touches[0];
    EXPECT_EQ(record.Count(), 63);
    EXPECT_EQ(record.Latest()->x, 69);
    // The first sample is stored apart from the history and outlives its place there.
    EXPECT_EQ(record.startSample.x, 0);
    // The last y is 2 * 69 = 138 pixels, at 96 to the inch.
    EXPECT_FLOAT_EQ(record.Latest()->yInches, 138.0f / 96.0f);
    Run(16 * 70, {});
    // The released record stays for this one frame, which lets the recognisers see the release.
    ASSERT_EQ(Gestures().touches.size(), 1u);
    EXPECT_TRUE(Gestures().touches[0]->released);
    EXPECT_EQ(Gestures().touches[0]->releaseTime, 16 * 70 * 1000);
    Run(16 * 71, {});
    EXPECT_TRUE(Gestures().touches.empty());
}

TEST(GestureDistance, InchesOverTheDisplaysDpi) {
    // A 3-4-5 triangle: 288 and 384 pixels make 480, which is 5 inches.
    EXPECT_FLOAT_EQ(Gesture_DistanceInches(96.0f * 3, 96.0f * 4), 5.0f) << "96 DPI when nothing says otherwise";
}

// Events reach instances -------------------------------------------------------------------------

struct Heard {
    int32_t id;
    int32_t subtype;
    double map;
    // The map index is left out, since it differs from run to run; expected lists simply write 0
    // there.
    bool operator==(const Heard& other) const { return id == other.id && subtype == other.subtype; }
};
// Global because the builtin that fills it has no way to reach the fixture.
std::vector<Heard> g_heard;

// Called from the event code, so self, the event number and the event's map are read while the
// event is still running.
BUILTIN(TestGestureHeard, 0) {
    g_heard.push_back({static_cast<CInstance*>(self)->i_id, CurrentEvent.number,
                       static_cast<double>(g_DsState.eventDataMap)});
}

// One piece of code serves the listening events: it calls the builtin without arguments, drops the
// result and leaves.
std::string Listener() { return "code heard {\n call test_gesture_heard 0\n popz.v\n exit\n}\n"; }

// Found by googletest through the argument's namespace, so a failed comparison prints ids and
// subtypes instead of raw bytes.
void PrintTo(const Heard& h, std::ostream* os) { *os << "{" << h.id << ", " << h.subtype << "}"; }

// obj_everywhere has only the global Tap; obj_button the local Tap and DragStart, obj_badge the
// local Tap. Instances on a 16 x 16 square: a button at (0, 0), a badge over it at (8, 8), a button
// at (100, 0) and one of obj_everywhere far away.
class GestureWorld : public GestureFrames {
protected:
    void SetUp() override {
        GestureFrames::SetUp();
        int32_t index;
        // Registered before the package whose code calls it is loaded, and only if not yet there,
        // because TearDown does not take it back.
        if (!Function_Find("test_gesture_heard", &index)) Function_Add("test_gesture_heard", TestGestureHeard, 0);
        // Objects are numbered in the order written: obj_everywhere 0, obj_button 1, obj_badge 2,
        // the numbers given to Add below. In an event line the first number is the event type and
        // the second the subtype: 0 Tap, 2 DragStart, 64 the global Tap.
        m_package = std::make_unique<LoadedPackage>(
            WithTestVariables(Listener() + "object obj_everywhere {\n event 13 64 heard\n}\n" +
                              "object obj_button {\n event 13 0 heard\n event 13 2 heard\n}\n" +
                              "object obj_badge {\n event 13 0 heard\n}\n"));
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        ASSERT_TRUE(Object_Prepare());
        Object_BuildEventLists();
        RunSettings_SetNewPackageFormat(true);
        // This undoes the count of 1 set by the base fixture, so processing counts the objects of
        // the package just loaded.
        Gesture_Reset();
        g_heard.clear();
        Room_SetCurrent(m_room);
        const int32_t square = m_sprites.AddBox(16, 16, 0, 0, 15, 15, 0, 0);
        Add(1, 100001, square, 0, 0);
        Add(2, 100002, square, 8, 8);
        Add(1, 100003, square, 100, 0);
        Add(0, 100004, square, 500, 500);
    }
    void TearDown() override {
        Gesture_Reset();
        // Each instance leaves the room before it is freed, so the room never lists a freed one.
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
        Object_FreeEventLists();
        GestureFrames::TearDown();
    }
    // The instances are also kept in the order added, so m_instances[0] is the button at (0, 0).
    void Add(int32_t object, int32_t id, int32_t sprite, float x, float y) {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->SetSpriteIndex(sprite);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
    }
    // A tap at the point; what heard it.
    std::vector<Heard> TapAt(int32_t x, int32_t y) {
        g_heard.clear();
        // A press and a release 16 ms later make the tap. The clock then jumps, and the empty
        // frame 984 ms after the release ends the wait for a second tap, so the next call cannot
        // turn into a double tap.
        Run(m_ms, {{1, x, y}});
        Run(m_ms + 16, {});
        m_ms += 1000;
        Run(m_ms, {});
        return g_heard;
    }

    TestSprites m_sprites;
    std::unique_ptr<LoadedPackage> m_package;
    // Owned by the fixture and deleted in TearDown.
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
    // The clock for TapAt, which runs on from call to call so that time does not go backwards.
    int64_t m_ms = 0;
};

// Local listeners are reached before global ones: obj_everywhere is object 0 and yet comes last.
// The buttons and the badge cover 16 pixels each way, so (2, 2) meets the first button alone and
// (10, 10) meets the badge from (8, 8) as well.
TEST_F(GestureWorld, TapsGoToTheInstancesUnderThemAndToEveryGlobalListener) {
    struct Case {
        const char* name;
        int32_t x, y;
        std::vector<Heard> heard;
    };
    const Case cases[] = {
        {"on nothing: the global listener alone", 300, 300, {{100004, 64, 0}}},
        {"on the lone button", 104, 4, {{100003, 0, 0}, {100004, 64, 0}}},
        {"on the button alone", 2, 2, {{100001, 0, 0}, {100004, 64, 0}}},
        {"where button and badge overlap: object order, then instance order",
         10,
         10,
         {{100001, 0, 0}, {100002, 0, 0}, {100004, 64, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Heard> heard = TapAt(c.x, c.y);
        EXPECT_EQ(heard, c.heard);
        for (const Heard& h : heard) EXPECT_GE(h.map, 0) << "event_data holds the map while the event runs";
        EXPECT_EQ(g_DsState.eventDataMap, -1) << "and -1 after";
    }
}

// Gestures find their instances where the mouse does: through the topmost view under the touch.
TEST_F(GestureWorld, TouchesReachTheRoomThroughTheViews) {
    int32_t backW = 0, backH = 0;
    Window_GetBackBufferSize(&backW, &backH);
    // Copies, not references, so that the global state can be put back at the end.
    const WindowState window = Window_State();
    const AppSurfaceState app = AppSurface_State();
    const ViewMappings mappings = Window_ViewMappings();
    // Window, back buffer and application surface get the same size, which leaves the view as the
    // only thing that scales or shifts the touch.
    Window_State().clientWidth = 200;
    Window_State().clientHeight = 200;
    Window_State().keepAspect = false;
    Window_SetBackBufferSize(200, 200);
    AppSurface_State().inUse = true;
    AppSurface_State().width = 200;
    AppSurface_State().height = 200;
    m_room->m_width = 1000;
    m_room->m_height = 1000;
    // A port of the window's left half showing the room from x 100 at double size, through the
    // view's camera as games of the newer format have it.
    CCamera* camera = g_Rooms.cameras.CreateCamera();
    const int32_t cameraId = camera->GetID();
    camera->m_viewX = 100;
    camera->m_viewY = 0;
    camera->m_viewWidth = 50;
    camera->m_viewHeight = 100;
    camera->m_dirty = true;
    Window_ResetViewMappings();
    // The port is 100 x 200 and shows 50 x 100 of the room from (100, 0), so window (8, 8) becomes
    // (100 + 8 * 50 / 100, 8 * 100 / 200) = (104, 4).
    Window_SetViewMapping(0, 0, 0, 100, 200, 100, 0, 50, 100, 0, -1, cameraId);
    m_room->m_viewsEnabled = true;
    m_room->m_views[0].visible = true;
    m_room->m_views[0].surfaceId = -1;

    // A failed EXPECT carries on, so the restoring below still runs; an ASSERT would return and
    // leave the changed window state to later tests.
    EXPECT_EQ(TapAt(8, 8), (std::vector<Heard>{{100003, 0, 0}, {100004, 64, 0}}))
        << "window (8, 8) is room (104, 4), on the lone button";

    // The views are switched off before the camera they show through is destroyed.
    m_room->m_viewsEnabled = false;
    m_room->m_views[0].visible = false;
    g_Rooms.cameras.DestroyCamera(cameraId);
    Window_ViewMappings() = mappings;
    AppSurface_State() = app;
    Window_State() = window;
    Window_SetBackBufferSize(backW, backH);
}

TEST_F(GestureWorld, ADragGoesToTheListenersWhereItStarted) {
    g_heard.clear();
    Run(0, {{1, 4, 4}});
    // By now the finger is at x 120, past the button that covers 100 to 115, while the press was
    // on the one at (0, 0).
    Run(200, {{1, 120, 4}});
    EXPECT_EQ(g_heard, (std::vector<Heard>{{100001, GESTURE_DRAG_START, 0}})) << "where it started, not where it is";
    // The comparison above ignores the map, so the number of events is what this line pins down
    // once more: one drag start, heard once.
    ASSERT_EQ(g_heard.size(), 1u);
}

TEST_F(GestureWorld, InstancesDeactivatedBeforeTheDispatchHearNothing) {
    // The flag is set before the touch begins, and the global listener still hears the tap. It is
    // cleared afterwards so that TearDown finds the instance as it was added.
    m_instances[0]->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(TapAt(2, 2), (std::vector<Heard>{{100004, 64, 0}}));
    m_instances[0]->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

} // namespace
