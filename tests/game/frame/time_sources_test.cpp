/*
 * Checks the timers a game can create, first through the TimeSource functions and then through the
 * built-ins that scripts call by name. Sources form trees under two built-in roots, 0 and 1, and
 * the sources here hang below root 1. A test creates a source, starts it and runs MainLoop_Run for
 * a number of frames; a source that comes due calls its callback, which for most tests is
 * test_record, and the calls are counted in g_records. The source trees, the run state and the
 * global object are shared by the process, so the fixture renews them around a test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/run/run_state.h"
#include "debugger/debugger_state.h"
#include "game/frame/frame_tick.h"
#include "game/frame/main_loop.h"
#include "game/frame/time_sources.h"
#include "game/registrars/game_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"

namespace {

// Frames run through the main loop with the null graphics device, unpaced.
class TimeSources : public ::testing::Test {
protected:
    void SetUp() override {
        // Built-ins stay registered for the life of the process, so they are added just once; the
        // second lookup fetches the index when the first one failed.
        if (!Function_Find("test_record", &m_record)) RegisterTestBuiltins();
        ASSERT_TRUE(Function_Find("test_record", &m_record));
        // Fresh game roots: an earlier test's pass may have let go of its global object.
        Run_SetGlobalObject(nullptr);
        // Both old references have to go before TestGameRoots builds the new roots.
        GC_SetGlobalRootContainer(nullptr);
        TestGameRoots();
        g_records.clear();
        Debugger_SetFrameLimiting(false);
        g_Run.PendingRoom = ROOM_NONE;
        g_Run.RunState = RunLoopState::Running;
        Run_StartClocks();
    }
    void TearDown() override {
        // Sources left by a test would otherwise still be in the trees, and would upset the counts
        // and the ids that the next test expects.
        TimeSource_Clear();
        g_Run.RunState = RunLoopState::Stopped;
        Debugger_SetFrameLimiting(true);
    }
    // A new method value of test_record, held by nothing but what the test gives it to.
    RValue RecordMethod() {
        RValue method{};
        EXPECT_TRUE(Method_FromFunctionIndex(&method, m_record, nullptr));
        return method;
    }
    // Creates a source under root 1 without callback arguments. A repetition count of -1 means it
    // repeats without end, and the last argument is the expiry type.
    int32_t FramesSource(int64_t period, int64_t repetitions, const RValue* callback) {
        return TimeSource_Create(1, static_cast<double>(period), TS_UNITS_FRAMES, callback, nullptr, repetitions, 1);
    }

    int32_t m_record = -1;
};

// A 3-frame source with 2 repetitions fires on the 3rd and 6th frame after its start, then stops;
// a full collection in between keeps its callback, which only the source holds, alive.
TEST_F(TimeSources, ThreeFramesTwiceFiresOnFramesThreeAndSix) {
    RValue method = RecordMethod();
    int32_t id = FramesSource(3, 2, &method);
    // Ids 0 and 1 belong to the built-in roots, so the first source created gets 2.
    ASSERT_EQ(id, 2);
    TimeSource_Start(id);
    std::vector<int> fired;
    // A frame counts as fired when g_records grew during it. With a period of 3 that happens on
    // frames 3 and 6; frames 7 to 9 show that the used-up source stays silent.
    for (int frame = 1; frame <= 9; ++frame) {
        size_t before = g_records.size();
        ASSERT_EQ(MainLoop_Run(1), 1);
        if (g_records.size() > before) fired.push_back(frame);
        // Frame 4 lies between the two firings, so the one on frame 6 has to call a method that
        // has been through a collection.
        if (frame == 4) GC_CollectFull();
    }
    EXPECT_EQ(fired, (std::vector<int>{3, 6}));
    EXPECT_EQ(TimeSource_GetState(id), TS_STATE_STOPPED);
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 0);
    EXPECT_EQ(TimeSource_GetTimeRemaining(id), 0.0);
    TimeSource_Start(id);
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 2) << "a used-up source starts afresh";
}

// A callback that destroys its own source: the source is gone from lookups at once and deleted by
// the same trigger pass once the callback has returned.
int32_t g_selfDestroyId = -1;
// Starts as true, so finding it false afterwards also proves that the callback ran.
bool g_existsInCallback = true;
void DestroySelf(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    TimeSource_Destroy(g_selfDestroyId);
    g_existsInCallback = TimeSource_Exists(g_selfDestroyId);
    RValue_InitUndefined(result);
}

TEST_F(TimeSources, DestroyingItselfInItsCallbackIsDeferred) {
    int32_t index = -1;
    if (!Function_Find("ts_destroy_self", &index)) Function_Add("ts_destroy_self", DestroySelf, 0);
    ASSERT_TRUE(Function_Find("ts_destroy_self", &index));
    RValue callback{};
    ASSERT_TRUE(Method_FromFunctionIndex(&callback, index, nullptr));
    // The id must be stored before the source runs, because the callback reads it from the global.
    // The source repeats without end, so it cannot have finished by itself.
    g_selfDestroyId = FramesSource(1, -1, &callback);
    TimeSource_Start(g_selfDestroyId);
    ASSERT_EQ(TimeSource_Count(), 1);
    MainLoop_Run(1);
    EXPECT_FALSE(g_existsInCallback);
    EXPECT_EQ(TimeSource_Count(), 0) << "deleted by the pass that ran the callback";
}

TEST_F(TimeSources, TreesStatesAndErrors) {
    RValue method = RecordMethod();
    int32_t parent = FramesSource(1, -1, &method);
    int32_t child = TimeSource_Create(parent, 0.0, TS_UNITS_SECONDS, &method, nullptr, 1, 1);
    EXPECT_EQ(TimeSource_GetPeriod(child), 1e-6) << "a period of 0 seconds becomes 1 microsecond";
    EXPECT_EQ(TimeSource_GetParent(child), parent);
    EXPECT_EQ(TimeSource_GetRepsRemaining(parent), -1);
    EXPECT_EQ(TimeSource_GetState(0), -1) << "the global root has no state";
    EXPECT_EQ(TimeSource_GetState(1), TS_STATE_ACTIVE);

    // Starting, pausing and resuming reach down the tree: pausing root 1 is seen in the
    // grandchild, and resuming it makes the parent active again.
    TimeSource_Start(parent);
    TimeSource_Pause(1);
    EXPECT_EQ(TimeSource_GetState(child), TS_STATE_PAUSED);
    TimeSource_Resume(1);
    EXPECT_EQ(TimeSource_GetState(parent), TS_STATE_ACTIVE);

    TimeSource_Destroy(parent);
    EXPECT_TRUE(TimeSource_Exists(parent)) << "a source with children stays";
    // Neither call may remove a root. Root 1 still loses the parent and, with it, the child.
    TimeSource_Destroy(0);
    TimeSource_DestroyTree(1);
    EXPECT_FALSE(TimeSource_Exists(parent));
    EXPECT_TRUE(TimeSource_Exists(1)) << "a root loses its descendants and keeps itself";
    EXPECT_EQ(TimeSource_Count(), 0);

    // Two refusals: -5 is no callable value, and 0 is no valid repetition count, although -1 is.
    // The count afterwards shows that the checks come before anything is added to the tree.
    RValue notCallable = Number(-5);
    EXPECT_THROW(FramesSource(1, 1, &notCallable), CVVTLException);
    EXPECT_THROW(FramesSource(1, 0, &method), CVVTLException);
    EXPECT_EQ(TimeSource_Count(), 0) << "a failing configuration creates nothing";
}

// The trees are walked by recursion on the native stack: a chain deeper than 256 below its root is
// refused with a runtime error, and the deepest allowed one still runs, stops and goes.
TEST_F(TimeSources, NestingStopsAtADepthOf256) {
    RValue method = RecordMethod();
    int32_t parent = 1;
    int32_t made = 0;
    std::string raised;
    // Each round hangs a new source below the one before. When creation throws, neither the
    // assignment nor ++made happens, so made counts the successes alone. The loop could go to 300,
    // well past the limit, and ends at the first error text.
    for (int32_t i = 0; i < 300 && raised.empty(); ++i) {
        raised = RaisedMessage([&] {
            parent = TimeSource_Create(parent, 1.0, TS_UNITS_FRAMES, &method, nullptr, -1, 1);
            ++made;
        });
        if (raised == "(no error)") raised.clear();
    }
    EXPECT_EQ(made, 256);
    EXPECT_EQ(raised, "Time sources nest at most 256 deep");
    EXPECT_EQ(TimeSource_Count(), 256);
    // Starting the root starts the whole chain. Each of the 256 sources has a period of 1 frame,
    // so 3 frames give 768 records.
    TimeSource_Start(1);
    ASSERT_EQ(MainLoop_Run(3), 3);
    EXPECT_EQ(g_records.size(), 3u * 256u);
    TimeSource_DestroyTree(1);
    EXPECT_EQ(TimeSource_Count(), 0);
}

// ---- the built-ins, called by name as compiled code calls them

class TimeSourceBuiltins : public TimeSources {
protected:
    // The base has to run first, since it sets up the roots and the test_record index that the
    // helpers here use.
    void SetUp() override {
        TimeSources::SetUp();
        int32_t index = -1;
        if (!Function_Find("time_source_create", &index)) RegisterTimeSourceFunctions();
    }
    RValue Call(const char* name, std::vector<RValue> arguments) {
        // The global object stands in as both self and other, so SetUp must have created it before
        // a built-in is called.
        return CallBuiltin(name, std::move(arguments), GlobalObject, GlobalObject);
    }
    RValue Get(const char* name, int32_t id) { return Call(name, {Number(id)}); }
    // Creates a frame-unit source under the game root through the built-in.
    int32_t CreateFrames(double period, std::vector<RValue> more = {}) {
        // The values in more follow the four required arguments in order: the callback's argument
        // array, the repetition count, the expiry type. To give a later one, the earlier ones must
        // be given too.
        RValue method = RecordMethod();
        std::vector<RValue> arguments{Number(1), Number(period), Number(TS_UNITS_FRAMES), method};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return static_cast<int32_t>(Call("time_source_create", arguments).real);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    ConsoleCapture m_consoles;
};

TEST_F(TimeSourceBuiltins, LifecycleAndQueries) {
    RValue callbackArguments{};
    CreateArrayOfReals(&callbackArguments, 2, 7.0, 8.0);
    int32_t id = CreateFrames(2, {callbackArguments, Number(2)});
    ASSERT_EQ(id, TimeSource_Find(id)->m_id);
    EXPECT_EQ(Describe(Get("time_source_get_state", id)), "number 0") << "created, not started";
    EXPECT_EQ(Describe(Get("time_source_get_units", id)), "number 1");
    EXPECT_EQ(Describe(Get("time_source_get_period", id)), "number 2");
    EXPECT_EQ(Describe(Get("time_source_get_parent", id)), "number 1");
    EXPECT_EQ(Describe(Get("time_source_get_reps_remaining", id)), "number 2");
    EXPECT_EQ(Describe(Get("time_source_exists", id)), "bool 1");

    // With a period of 2 the second frame fires: one record with both arguments, one repetition
    // completed, and the time remaining is back at the full 2 frames.
    Call("time_source_start", {Number(id)});
    MainLoop_Run(2);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (std::vector<std::string>{"number 7", "number 8"}));
    EXPECT_EQ(Describe(Get("time_source_get_reps_completed", id)), "number 1");
    EXPECT_EQ(Describe(Get("time_source_get_time_remaining", id)), "number 2");

    // The three paused frames would have been enough to fire again. After resuming, one frame
    // takes the remaining time from 2 to 1, so the count went on from where it stood.
    Call("time_source_pause", {Number(id)});
    EXPECT_EQ(Describe(Get("time_source_get_state", id)), "number 2");
    MainLoop_Run(3);
    EXPECT_EQ(g_records.size(), 1u) << "a paused source does not count";
    Call("time_source_resume", {Number(id)});
    MainLoop_Run(1);
    EXPECT_EQ(Describe(Get("time_source_get_time_remaining", id)), "number 1");
    Call("time_source_stop", {Number(id)});
    EXPECT_EQ(Describe(Get("time_source_get_state", id)), "number 3");
    // Reset returns the source to state 0, the state it had when it was created, and clears the
    // completed repetitions. Stopping alone left it in state 3.
    Call("time_source_reset", {Number(id)});
    EXPECT_EQ(Describe(Get("time_source_get_reps_completed", id)), "number 0");
    EXPECT_EQ(Describe(Get("time_source_get_state", id)), "number 0");

    // Reconfigured with 4 arguments: seconds, one repetition, no callback arguments.
    Call("time_source_reconfigure", {Number(id), Number(0.25), Number(TS_UNITS_SECONDS), RecordMethod()});
    EXPECT_EQ(Describe(Get("time_source_get_units", id)), "number 0");
    EXPECT_EQ(Describe(Get("time_source_get_period", id)), "number 0.25");
    EXPECT_EQ(Describe(Get("time_source_get_reps_remaining", id)), "number 1");

    // Root 1 has exactly one child here, the source made above. A source without children gives an
    // empty array, while an absent id gives undefined.
    RValue children = Get("time_source_get_children", 1);
    ASSERT_EQ(RValue_Kind(&children), KIND_ARRAY);
    ASSERT_EQ(children.arr->m_length, 1);
    EXPECT_EQ(Describe(children.arr->m_items[0]), Describe(Number(id)));
    EXPECT_EQ(Get("time_source_get_children", id).arr->m_length, 0) << "empty, not undefined";

    Call("time_source_destroy", {Number(id)});
    EXPECT_EQ(Describe(Get("time_source_exists", id)), "bool 0");
    EXPECT_EQ(m_consoles.Take(), "");
}

// Every -1 of a getter reads as undefined: absent ids, built-in roots, and a genuine -1.
TEST_F(TimeSourceBuiltins, GettersGiveUndefinedForMinusOne) {
    // The empty array only fills the arguments' place, so that -1 lands in the repetition place.
    RValue noArguments{};
    CreateArrayOfReals(&noArguments, 0);
    int32_t forever = CreateFrames(1, {noArguments, Number(-1)});
    struct Case {
        const char* name;
        int32_t id;
        const char* expected;
    } cases[] = {
        {"time_source_get_reps_remaining", forever, "undefined"},
        {"time_source_get_state", 0, "undefined"},
        {"time_source_get_state", 1, "number 1"},
        {"time_source_get_parent", 1, "undefined"},
        {"time_source_get_period", 0, "undefined"},
        {"time_source_get_units", 1, "undefined"},
        {"time_source_get_time_remaining", 1, "undefined"},
        {"time_source_get_reps_completed", 1, "undefined"},
        {"time_source_get_children", 99, "undefined"},
        {"time_source_get_period", 99, "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(Get(c.name, c.id)), c.expected) << c.name << " " << c.id;
    // Two messages for the two rows with id 99: the built-in roots and the endless source give
    // undefined without a word on the console.
    EXPECT_EQ(m_consoles.Take(), "Error: Index 99 does not correspond to an existing time source\n"
                                 "Error: Index 99 does not correspond to an existing time source\n");
}

TEST_F(TimeSourceBuiltins, ConfigurationErrorsRaiseAndChangeNothing) {
    RValue method = RecordMethod();
    RValue one = Number(1);
    RValue empty{};
    CreateArrayOfReals(&empty, 0);
    struct Case {
        std::vector<RValue> arguments;
        const char* message;
    } cases[] = {
        {{one, one, Number(TS_UNITS_FRAMES)}, "time_source_create: 4-7 arguments are required"},
        {{one, one, one, method, empty, one, one, one}, "time_source_create: 4-7 arguments are required"},
        {{one, one, Number(2), method}, "Illegal time source unit type: 2"},
        {{one, one, one, Number(-5)}, "Time source callback must be a method or function"},
        {{one, one, one, method, Number(3)}, "Time source callback arguments must be an array"},
        {{one, one, one, method, empty, Number(-2)}, "Illegal time source repetition value: -2"},
        {{one, one, one, method, empty, one, Number(5)}, "Illegal time source expiry type: 5"},
    };
    // The rows break one argument at a time: too few, too many, then the units, the callback, its
    // arguments, the repetitions and the expiry type. The arguments before the broken one are
    // valid, so the message names the intended check.
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage([&] { Call("time_source_create", c.arguments); }), c.message);
    EXPECT_EQ(TimeSource_Count(), 0);

    int32_t id = CreateFrames(4);
    EXPECT_EQ(RaisedMessage([&] { Call("time_source_reconfigure", {Number(id), one, one}); }),
              "time_source_reconfigure: 4-7 arguments are required");
    EXPECT_EQ(RaisedMessage([&] { Call("time_source_reconfigure", {Number(id), one, Number(7), method}); }),
              "Illegal time source unit type: 7");
    // Both failed calls asked for a period of 1, so still reading 4 shows that nothing was applied
    // before the checks had passed.
    EXPECT_EQ(TimeSource_GetPeriod(id), 4.0) << "a failed reconfiguration keeps the old one";

    // Built-in roots and absent ids are console messages, not script errors.
    Call("time_source_reconfigure", {Number(1), one, one, method});
    Call("time_source_stop", {Number(0)});
    Call("time_source_start", {Number(0)});
    Call("time_source_destroy", {Number(1)});
    Call("time_source_start", {Number(42)});
    // The messages come in the order of the five calls. Since the whole text is compared, it also
    // shows that the raised errors above left nothing on the console.
    EXPECT_EQ(m_consoles.Take(), "Error: Cannot reset a built-in time source\n"
                                 "Error: Cannot stop a built-in time source\n"
                                 "Error: Cannot change the state of a stateless built-in time source\n"
                                 "Error: Cannot destroy a built-in time source\n"
                                 "Error: Index 42 does not correspond to an existing time source\n");
}

TEST_F(TimeSourceBuiltins, DestroyKeepsParentsUnlessTheTreeIsAsked) {
    int32_t parent = CreateFrames(1);
    RValue method = RecordMethod();
    int32_t child = static_cast<int32_t>(
        Call("time_source_create", {Number(parent), Number(1), Number(TS_UNITS_FRAMES), method}).real);
    // The second argument asks for the whole tree. Leaving it out and passing false are both
    // refused with the same message, and the parent stays because it has a child.
    Call("time_source_destroy", {Number(parent)});
    Call("time_source_destroy", {Number(parent), BoolValue(0)});
    EXPECT_TRUE(TimeSource_Exists(parent));
    std::string refused =
        "Error: Cannot destroy the time source (index " + std::to_string(parent) + ") until its children have been destroyed\n";
    EXPECT_EQ(m_consoles.Take(), refused + refused) << "without the flag, or with it false";
    Call("time_source_destroy", {Number(parent), BoolValue(1)});
    EXPECT_FALSE(TimeSource_Exists(parent));
    EXPECT_FALSE(TimeSource_Exists(child));
    EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSourceBuiltins, TempoConversions) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double given;
        double expected;
    } cases[] = {
        {"time_bpm_to_seconds", 120, 0.5}, {"time_bpm_to_seconds", 0, infinity}, {"time_bpm_to_seconds", -3, infinity},
        {"time_seconds_to_bpm", 0.5, 120}, {"time_seconds_to_bpm", 0, infinity}, {"time_seconds_to_bpm", 2, 30},
    };
    // Both directions divide 60 by the given value: 60 / 120 = 0.5 and 60 / 0.5 = 120. A tempo of
    // 0 or below gives infinity, and so does a length of 0 seconds. The quotients are exact in
    // binary, so plain equality is enough.
    for (const Case& c : cases) {
        RValue result = Call(c.name, {Number(c.given)});
        ASSERT_EQ(RValue_Kind(&result), KIND_NUMBER);
        EXPECT_EQ(result.real, c.expected) << c.name << "(" << c.given << ")";
    }
}

} // namespace

