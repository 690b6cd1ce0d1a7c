#include <gtest/gtest.h>

#include "foundation/frame_timer.h"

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

} // namespace
