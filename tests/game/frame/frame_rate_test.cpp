#include <gtest/gtest.h>

#include "foundation/run/frame_timer.h"
#include "game/frame/frame_rate.h"

namespace {

TEST(FrameRate, WaitBudget) {
    struct Case {
        int32_t rate;
        int64_t elapsed;
        int32_t budget;
    } cases[] = {
        {60, 5000, 11666},   // 16,666.666 in floats less the work, truncated
        {60, 0, 16666},      //
        {30, 40000, 0},      // a frame longer than the period: no wait
        {1, -5000000, 1000000}, // never more than a second
        {0, 0, 1000000},     // a rate of 0 counts as 1 rather than dividing by zero
    };
    for (const Case& c : cases) EXPECT_EQ(FrameRate_WaitBudget(c.rate, c.elapsed), c.budget) << c.rate << " " << c.elapsed;
}

// Whether the present's vertical-blank wait paces the frame, and the swap interval it asks for.
TEST(FrameRate, SwapIntervalChoice) {
    struct Case {
        float refresh;
        int32_t rate;
        bool vsync;
        int32_t interval;
        bool lock;
    } cases[] = {
        {60.0f, 60, true, 1, true},   {60.0f, 30, true, 2, true},  {60.0f, 20, true, 3, true},
        {60.0f, 12, true, 1, false},  // ratio 5: no lock, the tick sleeps
        {60.0f, 59, true, 1, true},   // ratio 1.0169
        {60.0f, 50, true, 1, false},  // ratio 1.2: the sleep paces
        {60.0f, 120, true, 1, false}, // ratio 0.5 is not above a half: n 0, no lock
        {60.0f, 700, true, 1, false}, // ratio 0.0857: no whole blank to wait for, the tick sleeps
        {60.0f, 30, false, 2, true},  // without vsync the lock still asks for two blanks
        {60.0f, 50, false, 0, false},
    };
    for (const Case& c : cases) {
        SwapIntervalChoice choice = FrameRate_ChooseSwapInterval(c.refresh, c.rate, c.vsync);
        EXPECT_EQ(choice.swapInterval, c.interval) << c.rate;
        EXPECT_EQ(choice.lock, c.lock) << c.rate;
    }
}

// Frames begun in each whole second of the clock; fps shows the previous second's count.
TEST(FrameRate, FpsCount) {
    FpsCounter counter;
    FpsCounter_Start(&counter, 2500000);
    for (int64_t t = 2500000; t < 3000000; t += 100000) FpsCounter_FrameBegun(&counter, t);
    EXPECT_EQ(counter.fps, 0) << "0 during the first second";
    EXPECT_EQ(counter.framesThisSecond, 5);
    for (int64_t t = 3000000; t < 4000000; t += 50000) FpsCounter_FrameBegun(&counter, t);
    EXPECT_EQ(counter.fps, 5);
    EXPECT_EQ(counter.framesThisSecond, 20);
    FpsCounter_FrameBegun(&counter, 6200000);
    EXPECT_EQ(counter.fps, 20) << "a gap of seconds shows the last counted second";
    EXPECT_EQ(counter.framesThisSecond, 1);
}

// A thousand frames at 30 fps land exactly on whole-microsecond periods: no drift accumulates.
TEST(FrameRate, GameSpeedTimerDoesNotDrift) {
    CFrameTimer timer{};
    FrameTimer_SetFPS(&timer, 30.0);
    int64_t start = timer.lastTime;
    for (int i = 0; i < 1000; ++i) FrameTimer_Advance(&timer);
    EXPECT_EQ(timer.lastTime - start, 1000 * 33333);
    EXPECT_EQ(timer.total, 1000 * 33333);
}

} // namespace
