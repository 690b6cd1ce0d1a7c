#include "game/frame/frame_tick.h"

#include <algorithm>

#include "audio/audio_voices.h"
#include "data/buffer/buffer_table.h"
#include "debugger/debugger_state.h"
#include "debugger/link/debug_server.h"
#include "foundation/profiler.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/mutex.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/timing_markers.h"
#include "game/engine_state.h"
#include "game/frame/frame_log.h"
#include "game/frame/frame_rate.h"
#include "game/frame/room_change.h"
#include "game/frame/time_sources.h"
#include "game/frame_body.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/window_mode.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/values/scratch_arena.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"

FramePacing Pacing;

void FramePacing_Reset() { Pacing = FramePacing{}; }

namespace {

// The older format runs at the room's speed (at least 1), 60 before the first room.
int32_t OlderFormatRate() { return Room_Current() != nullptr ? std::max(1, Room_Current()->m_speed) : 60; }

// Paces one tick: the global time sources advance by the time since the last tick, the target
// rate is taken (the room's speed, or the game-speed timer's in the newer format) and handed to the
// present's pacing with the vertical blanks per frame, the rest of the frame period is slept away
// (unless the frame is locked to the display's rate and the present waits it out), and the fps
// count starts the new frame. The period is counted from when the frame was due, not from when the
// kernel woke it: a late wake-up shortens the next wait, so frames keep their period on average
// with one kernel wait each and no spin. False when the run stopped during the wait.
bool Pace() {
    int64_t now = Timing_Time();
    Pacing.FrameWorkStart = std::min(Pacing.FrameWorkStart, now);
    Pacing.FrameDue = std::min(Pacing.FrameDue, Pacing.FrameWorkStart);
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

    GR_FramePacer& pacer = GR_GetFramePacer();
    int64_t elapsed = Pacing.PreviousTickTime - Pacing.FrameDue;
    // The profiler's own time of the last frame is not the game's: the wait makes up for it.
    if (g_Profiler.active) elapsed -= static_cast<int64_t>(CProfiler::LastFrameOverhead());
    int32_t budget = newer && !rateKnown ? 0 : FrameRate_WaitBudget(rate, elapsed);
    if (Debugger_FrameLimiting()) {
        // A game without a rate runs as fast as it can: nothing paces it, here or in the present.
        SwapIntervalChoice choice{0, false};
        if (rateKnown) choice = FrameRate_ChooseSwapInterval(pacer.refreshRate, rate, GR_GetDisplay().vsync);
        GR_FramePacer_SetTarget(rateKnown ? rate : 0, choice.swapInterval);
        if (choice.lock && GR_FramePacer_PacesFrames()) budget = 0;
        KESTLE_PROFILE_BEGIN(PROFILE_ENGINE, PROFILE_ROOM_SPEED_SYNC);
        TimingScope wait(kTimingColourWait, "TimingWait");
        if (budget > 0) GR_FramePacer_IdleWaitUntil(Pacing.PreviousTickTime + budget);
        KESTLE_PROFILE_END();
    } else {
        GR_FramePacer_SetTarget(rate, 0);
    }
    if (g_Run.RunState != RunLoopState::Running) return false;

    now = Timing_Time();
    Pacing.FrameWorkStart = now;
    Pacing.FrameDue = budget > 0 ? std::min(now, Pacing.PreviousTickTime + budget) : now;
    FpsCounter_FrameBegun(&pacer.frameCounter, now);
    return true;
}

// Runs one frame under the buffer table's lock, unless the debugger has paused the game: the
// window-change countdown, the device's frame begin, the frame body (its time logged), the
// device's frame end (which presents unless a room change is pending or drawing is off) and the
// room change. False when the game stopped.
bool Frame() {
    MutexGuard hold(Buffer_TableMutex());
    if (!Debugger_IsPaused()) {
        switch (Window_CountDisplayChange()) {
        case DisplayChangeStep::Follow: GR_StepWindowResize(); break;
        case DisplayChangeStep::Apply: GR_ApplyWindowChange(); break;
        case DisplayChangeStep::None: break;
        }
        {
            KESTLE_PROFILE_SCOPE(PROFILE_START_FRAME);
            GR_BeginFrame();
        }
        const int64_t start = Timing_Time();
        CProfiler::BeginStep();
        Run_Frame();
        CProfiler::EndStep();
        FrameLog_Record(Timing_Time() - start);
        {
            KESTLE_PROFILE_SCOPE(PROFILE_END_FRAME);
            GR_EndFrame(g_Run.PendingRoom < 0 && RoomDraw_Values().drawingEnabled);
        }
        if (Run_HandleRoomChange()) return false;
    }
    return true;
}

int32_t Tick() {
    try {
        if (!Pace()) return 60;
        Audio_Tick();
        if (!Frame()) return 60;
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
    return Run_CurrentRate();
}

} // namespace

int32_t Run_CurrentRate() {
    if (RunSettings_NewPackageFormat()) return static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer));
    return OlderFormatRate();
}

void Run_StartClocks() {
    int64_t now = Timing_Time();
    Pacing.FrameWorkStart = now;
    Pacing.FrameDue = now;
    FpsCounter_Start(&GR_GetFramePacer().frameCounter, now);
}

int32_t Run_Tick() {
    Scratch_Reset();
    // The profiler's frame spans the whole tick: the wait, the audio and the frame.
    CProfiler::BeginFrame();
    const int32_t rate = Tick();
    CProfiler::EndFrame();
    // The debugger is served every tick, paused or not: a paused game waits on its commands.
    TickDebugger();
    return rate;
}
