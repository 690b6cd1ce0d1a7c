#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "game/frame/frame_tick.h"
#include "graphics/device/frame_pacer.h"
#include "support/fake_timer.h"
#include "support/scope_end.h"

namespace {

// Sleep-only pacing at 60 frames a second with the spin margin measured at start-up: each frame
// starts within the margin of its due time (the previous start and a period), and the frame's one
// kernel wait covers all of the wait but the margin, so that the thread spins only the margin.
TEST(FrameTickPacing, FramesStartOnTimeAndTheThreadSleepsAllButTheMargin) {
    const int64_t savedWake = Timing_GetWakeMargin();
    const int32_t savedMargin = Timing_GetSleepMargin();
    const bool savedFormat = RunSettings_NewPackageFormat();
    AtScopeEnd restore([&] {
        Timing_SetWakeMargin(savedWake);
        Timing_SetSleepMargin(savedMargin);
        RunSettings_SetNewPackageFormat(savedFormat);
        GR_FramePacer_Reset();
        FramePacing_Reset();
        g_Run.RunState = RunLoopState::Stopped;
    });
    // The frame tick under a clock of the test's own: a wait ends 40 us late, a reading takes 1 us.
    FakeTimer clock(40'000, 1'000);
    Timing_SetSleepMargin(1); // as start-up leaves it with the timer period in force
    Timing_MeasureWakeMargin();
    const int64_t margin = Timing_SpinMargin();
    ASSERT_GT(margin, clock.lateness / 1000) << "the margin covers the lateness measured";
    ASSERT_LT(margin, 1'000);

    RunSettings_SetNewPackageFormat(true);
    GR_FramePacer_Reset();
    GR_GetFramePacer().sleepTiming = true;
    FramePacing_Reset();
    FrameTimer_SetFPS(&GameSpeedTimer, 60.0);
    g_Run.RunState = RunLoopState::Running;
    g_Run.PendingRoom = ROOM_NONE;
    Run_StartClocks();
    Pacing.PreviousTickTime = Timing_Time();
    Run_Tick();
    constexpr int64_t kPeriod = 1'000'000 / 60;
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        const int64_t previous = Pacing.FrameWorkStart;
        clock.waits.clear();
        Run_Tick();
        ASSERT_EQ(g_Run.RunState, RunLoopState::Running);
        const int64_t due = previous + kPeriod;
        EXPECT_GE(Pacing.FrameWorkStart, due - 1) << "the period in whole microseconds";
        EXPECT_LE(Pacing.FrameWorkStart, due + margin);
        ASSERT_EQ(clock.waits.size(), 1u) << "one kernel wait a frame";
        const int64_t slept = clock.waits[0].deadline - clock.waits[0].asked;
        const int64_t spun = due * 1000 + Timing_StartCounter() - clock.waits[0].deadline;
        EXPECT_LE(spun, (margin + 1) * 1000 + clock.readStep) << "spins the margin and no more";
        // The frame's own readings (its phases' timing markers among them) come off the sleep.
        constexpr int64_t kFrameReadings = 40;
        EXPECT_GE(spun, margin * 1000 - kFrameReadings * clock.readStep);
        EXPECT_GT(slept, (kPeriod - margin) * 1000 - kFrameReadings * clock.readStep) << "sleeps the rest";
    }

    // The machine's load changes: the margin follows the frames' own wake-ups. A frame woken later
    // than the margin in force starts that much late and spins nothing; once half the wake-ups kept
    // are the new ones, frames start on time again, spinning no more than the new lateness needs.
    struct Phase {
        int64_t lateness; // microseconds
        int32_t frames;
    };
    for (const Phase phase : {Phase{300, 20}, Phase{10, 20}}) {
        clock.lateness = phase.lateness * 1000;
        for (int frame = 0; frame < phase.frames; ++frame) {
            SCOPED_TRACE(testing::Message() << phase.lateness << " us late, frame " << frame);
            const int64_t previous = Pacing.FrameWorkStart;
            const int64_t marginInForce = Timing_SpinMargin();
            clock.waits.clear();
            Run_Tick();
            ASSERT_EQ(clock.waits.size(), 1u);
            const int64_t due = previous + kPeriod;
            constexpr int64_t kReadings = 10; // microseconds of the tick's own readings after the wait
            EXPECT_GE(Pacing.FrameWorkStart, due - 1);
            EXPECT_LE(Pacing.FrameWorkStart, due + std::max<int64_t>(0, phase.lateness - marginInForce) + kReadings);
            if (frame >= 9) {
                EXPECT_EQ(marginInForce, phase.lateness + 1) << "the lateness and the reading that saw it";
                EXPECT_LE(Pacing.FrameWorkStart, due + kReadings);
            }
        }
    }
}

} // namespace
