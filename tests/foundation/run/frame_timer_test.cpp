#include <gtest/gtest.h>

#include <cmath>

#include "foundation/run/frame_timer.h"

namespace {

TEST(FrameTimer, RateIsTheTargetElseTheLastFrameElseThirty) {
    CFrameTimer timer{};
    EXPECT_EQ(FrameTimer_GetFPS(&timer), 30.0) << "no rate and no frame measured yet";
    FrameTimer_SetFPS(&timer, 0.0);
    FrameTimer_Advance(&timer);
    timer.lastDelta = 20000;
    EXPECT_EQ(FrameTimer_GetFPS(&timer), 50.0) << "the measured frame";
    FrameTimer_SetFPS(&timer, 60.0);
    EXPECT_EQ(FrameTimer_GetFPS(&timer), 60.0);
    EXPECT_EQ(timer.lastDelta, 0);
    EXPECT_EQ(timer.total, 0);
}

// With a rate, each frame boundary lies exactly one whole-microsecond period after the last, so
// the timer never drifts; a paused timer adds nothing to its total.
TEST(FrameTimer, AdvancingByWholePeriods) {
    CFrameTimer timer{};
    FrameTimer_SetFPS(&timer, 60.0);
    int64_t start = timer.lastTime;
    for (int i = 0; i < 3; ++i) FrameTimer_Advance(&timer);
    EXPECT_EQ(timer.lastTime, start + 3 * 16666);
    EXPECT_EQ(timer.lastDelta, 16666);
    EXPECT_EQ(timer.total, 3 * 16666);
    timer.paused = true;
    FrameTimer_Advance(&timer);
    EXPECT_EQ(timer.total, 3 * 16666);
    FrameTimer_Reset(&timer);
    EXPECT_EQ(timer.targetFps, 60.0);
    EXPECT_FALSE(timer.paused);
    EXPECT_EQ(timer.total, 0);
}

// A package's header or a script can ask for any rate: the timer keeps to rates it can pace and
// periods it can count in whole microseconds.
TEST(FrameTimer, ARateOutOfRangeIsClamped) {
    struct Case {
        double asked;
        double kept;
        int64_t period;
    } cases[] = {
        {1.0e-30, 1.0, 1000000},  {0.5, 1.0, 1000000},       {1.0e30, 1000000.0, 1},
        {INFINITY, 1000000.0, 1}, {std::nan(""), 0.0, -1},   {-INFINITY, 0.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        CFrameTimer timer{};
        FrameTimer_SetFPS(&timer, c.asked);
        EXPECT_EQ(timer.targetFps, c.kept);
        FrameTimer_Advance(&timer);
        if (c.period >= 0) {
            EXPECT_EQ(timer.lastDelta, c.period);
        }
    }
}

} // namespace
