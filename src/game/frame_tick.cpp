#include "game/frame_tick.h"

#include <algorithm>

#include "audio/audio_voices.h"
#include "data/buffer/buffer_table.h"
#include "debugger/debugger_state.h"
#include "foundation/mutex.h"
#include "foundation/run_settings.h"
#include "foundation/timing.h"
#include "game/engine_state.h"
#include "game/frame_body.h"
#include "game/frame_log.h"
#include "foundation/frame_timer.h"
#include "game/room_change.h"
#include "foundation/run_state.h"
#include "game/time_sources.h"
#include "graphics/graphics_device.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/gc/object_creation.h"
#include "script/scratch_arena.h"
#include "system/main_window.h"

FramePacing Pacing;

void FramePacing_Reset() { Pacing = FramePacing{}; }

namespace {

// Sleeps away the rest of the frame period; spare time first frees objects kept for reuse.
void Wait(int32_t budget) {
    if (budget <= 0) return;
    int64_t spent = Objects_FreeRecycledWithin(budget);
    Timing_Sleep(std::max<int64_t>(0, budget - spent), true);
}

// The older format runs at the room's speed (at least 1), 60 before the first room.
int32_t OlderFormatRate() { return CurrentRoom != nullptr ? std::max(1, CurrentRoom->m_speed) : 60; }

// Paces one tick: the global time sources advance by the time since the last tick, the target
// rate is taken (the room's speed, or the game-speed timer's in the newer format), the rest of the
// frame period is slept away (unless a swap interval locked to the display paces the frames), and
// the fps count starts the new frame. False when the run stopped during the wait.
bool Pace() {
    int64_t now = Timing_Time();
    Pacing.FrameWorkStart = std::min(Pacing.FrameWorkStart, now);
    TimeSource_AdvanceGlobal(now - Pacing.PreviousTickTime);
    Pacing.PreviousTickTime = now;

    int32_t rate = OlderFormatRate();
    bool rateKnown = true;
    bool newer = RunSettings_NewPackageFormat();
    if (newer) {
        FrameTimer_Advance(&GameSpeedTimer);
        if (GameSpeedTimer.targetFps > 0.0) {
            rate = static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer));
        } else {
            rateKnown = false;
        }
    }
    Pacing.TargetFps = rate;

    int64_t elapsed = Pacing.PreviousTickTime - Pacing.FrameWorkStart;
    int32_t budget = newer && !rateKnown ? 0 : FrameRate_WaitBudget(rate, elapsed);
    if (Pacing.FrameLimiting) {
        if (!Pacing.SleepTimingMethod && !Pacing.PacingFallback) {
            Pacing.SwapInterval = Pacing.VsyncEnabled ? 1 : 0;
            if (rateKnown) {
                SwapIntervalChoice choice = FrameRate_ChooseSwapInterval(Pacing.DisplayRefreshRate, rate, Pacing.VsyncEnabled);
                Pacing.SwapInterval = choice.swapInterval;
                if (choice.lock && Pacing.PresentWaitsForBlank) budget = 0;
            }
        }
        Wait(budget);
    }
    if (g_Run.RunState != RunLoopState::Running) return false;

    now = Timing_Time();
    Pacing.FrameWorkStart = now;
    FpsCounter_FrameBegun(&Pacing.FrameCounter, now);
    return true;
}

// Runs one frame under the buffer table's lock, unless the debugger has paused the game: the
// window-change countdown, the device's frame begin, the frame body (its time logged), the
// device's frame end (which presents unless a room change is pending or drawing is off) and the
// room change. False when the game stopped.
bool Frame() {
    MutexGuard hold(Buffer_TableMutex());
    if (!DebuggerPaused) {
        // The device's part of a display change (following the window, then applying the change)
        // joins here with the window mode changes.
        Window_CountDisplayChange();
        GR_BeginFrame();
        const int64_t start = Timing_Time();
        Run_Frame();
        FrameLog_Record(Timing_Time() - start);
        GR_EndFrame(g_Run.PendingRoom < 0 && g_EngineState.drawingEnabled);
        if (Run_HandleRoomChange()) return false;
    }
    return true;
}

} // namespace

int32_t Run_CurrentRate() {
    if (RunSettings_NewPackageFormat()) return static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer));
    return OlderFormatRate();
}

void Run_StartClocks() {
    int64_t now = Timing_Time();
    Pacing.FrameWorkStart = now;
    FpsCounter_Start(&Pacing.FrameCounter, now);
}

int32_t Run_Tick() {
    Scratch_Reset();
    try {
        if (!Pace()) return 60;
        Audio_Tick();
        if (!Frame()) return 60;
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
    return Run_CurrentRate();
}
