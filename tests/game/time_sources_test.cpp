#include <gtest/gtest.h>

#include "game/frame_tick.h"
#include "game/global_object.h"
#include "game/main_loop.h"
#include "game/run_state.h"
#include "game/time_sources.h"
#include "script/builtin_functions.h"
#include "script/gc/collector.h"
#include "script/method_values.h"
#include "script/script_fixture.h"
#include "support/vm_fixture.h"

namespace {

// Frames run through the main loop with the null graphics device, unpaced.
class TimeSources : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Function_Find("test_record", &m_record)) RegisterTestBuiltins();
        ASSERT_TRUE(Function_Find("test_record", &m_record));
        // Fresh game roots: an earlier test's pass may have let go of its global object.
        Run_SetGlobalObject(nullptr);
        GC_SetGlobalRootContainer(nullptr);
        TestGameRoots();
        g_records.clear();
        FrameLimiting = false;
        Run_PendingRoom = ROOM_NONE;
        RunState = 1;
        Run_StartClocks();
    }
    void TearDown() override {
        TimeSource_Clear();
        RunState = 0;
        FrameLimiting = true;
    }
    // A new method value of test_record, held by nothing but what the test gives it to.
    RValue RecordMethod() {
        RValue method;
        EXPECT_TRUE(Method_FromFunctionIndex(&method, m_record, nullptr));
        return method;
    }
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
    ASSERT_EQ(id, 2);
    TimeSource_Start(id);
    std::vector<int> fired;
    for (int frame = 1; frame <= 9; ++frame) {
        size_t before = g_records.size();
        ASSERT_EQ(MainLoop_Run(1), 1);
        if (g_records.size() > before) fired.push_back(frame);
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
    RValue callback;
    ASSERT_TRUE(Method_FromFunctionIndex(&callback, index, nullptr));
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

    TimeSource_Start(parent);
    TimeSource_Pause(1);
    EXPECT_EQ(TimeSource_GetState(child), TS_STATE_PAUSED);
    TimeSource_Resume(1);
    EXPECT_EQ(TimeSource_GetState(parent), TS_STATE_ACTIVE);

    TimeSource_Destroy(parent);
    EXPECT_TRUE(TimeSource_Exists(parent)) << "a source with children stays";
    TimeSource_Destroy(0);
    TimeSource_DestroyTree(1);
    EXPECT_FALSE(TimeSource_Exists(parent));
    EXPECT_TRUE(TimeSource_Exists(1)) << "a root loses its descendants and keeps itself";
    EXPECT_EQ(TimeSource_Count(), 0);

    RValue notCallable = Number(-5);
    EXPECT_THROW(FramesSource(1, 1, &notCallable), CVVTLException);
    EXPECT_THROW(FramesSource(1, 0, &method), CVVTLException);
    EXPECT_EQ(TimeSource_Count(), 0) << "a failing configuration creates nothing";
}

} // namespace
