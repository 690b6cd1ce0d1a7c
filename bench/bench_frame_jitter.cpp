// How steadily the frame tick starts frames with the real clock. Each run plays 600 frames at a
// fixed game speed through `Run_Tick` (no window, sleep-only timing, so the tick's own wait paces every
// frame: one kernel wait to the frame's due time, no spin) and reports how far each frame's start
// strays from its due period (mean and worst, in microseconds): the kernel's wake-up lateness as it
// changes from frame to frame, the due times themselves keeping their period. Also the CPU time the
// thread burned while doing so: nearly all of it is the wait, the frame itself being empty.
#include <sys/resource.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

#include "bench_main.h"
#include "debugger/debugger_state.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/scheduler_resolution.h"
#include "foundation/run/timing.h"
#include "game/frame/frame_tick.h"
#include "graphics/device/frame_pacer.h"
#include "platform/timer/timer_period.h"
#include "platform/timer/timer_wait.h"

namespace {

// 600 frames a run (ten in a check run, bench_main.h).
const int kFrames = static_cast<int>(BenchCount(600, 10));

int64_t ThreadCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto micros = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void FrameJitter(benchmark::State& state) {
    MemoryManager_EnablePools();
    Timing_Init();
    SetSchedulerResolution(static_cast<int32_t>(TimerPeriod_GetCaps().minimumPeriod));
    TimerWait_TightenSlack(); // as start-up does
    const auto fps = static_cast<double>(state.range(0));
    const double period = 1000000.0 / fps;
    RunSettings_SetNewPackageFormat(true);
    GR_GetFramePacer().sleepTiming = true; // no present to pace on: the sleep alone paces
    Debugger_SetFrameLimiting(true);
    for (auto _ : state) {
        FrameTimer_SetFPS(&GameSpeedTimer, fps);
        g_Run.RunState = RunLoopState::Running;
        g_Run.PendingRoom = ROOM_NONE;
        Run_StartClocks();
        Pacing.PreviousTickTime = Timing_Time();
        Run_Tick(); // the first start has no due time before it
        int64_t previous = Pacing.FrameWorkStart;
        double total = 0;
        double worst = 0;
        int64_t cpuStart = ThreadCpuMicroseconds();
        int64_t wallStart = Timing_Time();
        for (int frame = 1; frame < kFrames; ++frame) {
            Run_Tick();
            if (g_Run.RunState != RunLoopState::Running) {
                state.SkipWithError("the game stopped");
                break;
            }
            double stray = std::fabs(static_cast<double>(Pacing.FrameWorkStart - previous) - period);
            previous = Pacing.FrameWorkStart;
            total += stray;
            worst = std::max(worst, stray);
        }
        int64_t cpu = ThreadCpuMicroseconds() - cpuStart;
        int64_t wall = Timing_Time() - wallStart;
        state.counters["jitter_mean_us"] = total / (kFrames - 1);
        state.counters["jitter_max_us"] = worst;
        state.counters["cpu_ms"] = static_cast<double>(cpu) / 1000.0;
        state.counters["cpu_pct"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
    }
    g_Run.RunState = RunLoopState::Stopped;
}

BENCHMARK(FrameJitter)->ArgName("fps")->Arg(30)->Arg(60)->Iterations(BenchIterations(1))->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
