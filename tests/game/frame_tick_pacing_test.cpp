#include <gtest/gtest.h>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "game/frame/frame_tick.h"
#include "graphics/device/frame_pacer.h"
#include "support/fake_timer.h"
#include "support/scope_end.h"

namespace {

// Sleep-only pacing at 60 frames a second: each frame is due a period after the one before was
// due, and its one kernel wait asks for that due time itself, with no spin after it, so that it
// starts as late as the kernel wakes it. A late wake-up takes nothing from the period: the next
// wait is that much shorter, and however the lateness changes the due times keep their period.
TEST(FrameTickPacing, FramesAreDueAPeriodApartAndWaitOnceOnTheKernelForTheirDueTime) {
    const bool savedFormat = RunSettings_NewPackageFormat();
    AtScopeEnd restore([&] {
        RunSettings_SetNewPackageFormat(savedFormat);
        GR_FramePacer_Reset();
        FramePacing_Reset();
        g_Run.RunState = RunLoopState::Stopped;
    });
    // The frame tick under a clock of the test's own: a wait ends 40 us late, a reading takes 1 us.
    FakeTimer clock(40'000, 1'000);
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
    // Microseconds of the tick's own readings after its wait, before the frame's work starts.
    constexpr int64_t kReadings = 10;
    struct Phase {
        int64_t lateness; // microseconds
        int32_t frames;
    };
    for (const Phase phase : {Phase{40, 30}, Phase{300, 20}, Phase{10, 20}}) {
        clock.lateness = phase.lateness * 1000;
        for (int frame = 0; frame < phase.frames; ++frame) {
            SCOPED_TRACE(testing::Message() << phase.lateness << " us late, frame " << frame);
            const int64_t previousDue = Pacing.FrameDue;
            clock.waits.clear();
            Run_Tick();
            ASSERT_EQ(g_Run.RunState, RunLoopState::Running);
            ASSERT_EQ(clock.waits.size(), 1u) << "one kernel wait a frame";
            const int64_t due = Pacing.FrameDue;
            EXPECT_GE(due - previousDue, kPeriod - 1) << "the period in whole microseconds";
            EXPECT_LE(due - previousDue, kPeriod);
            EXPECT_EQ(clock.waits[0].deadline, due * 1000 + Timing_StartCounter()) << "the wait asks for the due time";
            EXPECT_GE(Pacing.FrameWorkStart, due + phase.lateness) << "no spin: it starts when the kernel wakes it";
            EXPECT_LE(Pacing.FrameWorkStart, due + phase.lateness + kReadings);
        }
    }
}

} // namespace
