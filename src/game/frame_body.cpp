#include "game/frame_body.h"
#include "foundation/profiler.h"
#include "graphics/effects/effects_manager.h"

#include "audio/ogg/audio_ogg_front.h"
#include "audio/video/video_player.h"
#include "draw/debug_draw.h"
#include "draw/particles/particles.h"
#include "draw/room_draw/room_draw.h"
#include "draw/room_draw/room_views.h"
#include "draw/virtual_keys_draw.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/timing_markers.h"
#include "game/engine_state.h"
#include "game/frame/frame_tick.h"
#include "game/frame/time_sources.h"
#include "game/start/game_options.h"
#include "graphics/state/gpu_state.h"
#include "net/socket_table.h"
#include "objects/collision/collision_pass.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_passes.h"
#include "objects/events/event_types.h"
#include "objects/events/input_event_passes.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/motion/motion.h"
#include "objects/object_type.h"
#include "objects/saves/game_save.h"
#include "physics/physics_world.h"
#include "rooms/active_walk.h"
#include "rooms/room.h"
#include "script/gc/collector.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/sequences_state.h"
#include "system/input/input_update.h"
#include "system/input/virtual_keys.h"
#include "system/pause_event.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"

namespace {

bool RoomChangePending() { return g_Run.PendingRoom != ROOM_NONE; }

// The end of a phase: its housekeeping, then whether the step goes on.
bool PhaseEnd() {
    Run_PostPhase();
    return !RoomChangePending();
}

struct FirstWalk {
    bool timelineRunning = false;
    bool onPath = false;
};

// Previous positions, then one step of animation, for every active instance.
FirstWalk RememberPositionsAndAnimate() {
    FirstWalk found;
    if (Room_Current() == nullptr) return found;
    // The animation-end events the image step runs may give a later instance a path.
    const std::atomic<int32_t>& pathStates = Instance_PathStateCount();
    Room_WalkActive(Room_Current(), [&](CInstance* instance) {
        instance->XPrevious() = instance->i_x;
        instance->YPrevious() = instance->i_y;
        if (Instance_MayHavePath(pathStates, instance)) {
            instance->m_path->pathPositionPrevious = instance->m_path->pathPosition;
            if (instance->m_path->pathIndex >= 0) found.onPath = true;
        }
        if ((instance->m_instanceFlags & INSTANCE_TIMELINE_RUNNING) != 0) found.timelineRunning = true;
        instance->AdvanceImage();
    });
    return found;
}

// The motion phase: a room with a physics world steps it instead of moving its instances, at the
// game speed in the newer package format, else at the room's speed; true then. Otherwise it takes
// its threshold like a pass, so that the end-of-path events it will raise reach only instances
// older than it.
bool MotionPhase(bool onPath) {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_INSTANCE_MOVEMENT);
    if (Room_Current() != nullptr && Room_Current()->m_physicsWorld != nullptr) {
        const int32_t rate = RunSettings_NewPackageFormat() ? static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer))
                                                            : Room_Current()->m_speed;
        Room_Current()->m_physicsWorld->Step(rate, onPath);
        return true;
    }
    HandleInstanceMovement(Instance_AdvanceEventPass());
    return false;
}

} // namespace

void Run_SetFrameDriver(FrameDriver driver) { Pacing.Driver = driver; }
void* Run_GetFrameDriverContext() { return &Pacing; }

void Run_TimeSourcePhase() {
    TimeSource_PropagateElapsed(GlobalTimeSource());
    GameTimeSource()->Update(Pacing.FrameDelta);
    TimeSource_PropagateElapsed(GameTimeSource());
    TimeSource_ProcessTriggers(GlobalTimeSource());
    TimeSource_ProcessTriggers(GameTimeSource());
}

void Run_PostPhase() {
    KESTLE_PROFILE_SCOPE(PROFILE_UPDATE_ACTIVE_LISTS);
    if (Run_PendingActivations().Count() > 0) Run_ApplyPendingActivations();
    if (Run_PendingObjectChanges().Count() > 0) Run_ApplyPendingObjectChanges();
    if (Run_PendingDepthChanges().Count() > 0) Run_ApplyDepthChanges();
    ParticleSystem_MoveQueued();
    Audio_UpdateStreams();
}

void Run_Update() {
    const FirstWalk found = RememberPositionsAndAnimate();
    if (Room_Current() != nullptr) Room_Current()->UpdateLayers();

    g_Sequences.sequences.RunRoomEvent(Room_Current(), EVENT_STEP, STEP_BEGIN);
    HandleStep(STEP_BEGIN);
    if (!PhaseEnd()) return;
    Network_Update();
    if (!PhaseEnd()) return;
    if (found.timelineRunning) HandleTimeLines();
    if (!PhaseEnd()) return;
    Run_TimeSourcePhase();
    if (!PhaseEnd()) return;
    HandleAlarm();
    if (!PhaseEnd()) return;
    HandleKeyboard();
    if (!PhaseEnd()) return;
    HandleJoystick();
    if (!PhaseEnd()) return;
    HandleMouse();
    if (!PhaseEnd()) return;
    // The layers' effects step first (and take their enabled flags), so that what the sequences'
    // scripts switch this step is taken at the next. The sequences then play their step before the
    // instances' step events, which see the heads moved, the messages delivered and the moments run.
    Effects_Step(Room_Current());
    Sequence_UpdateAll(&g_Sequences.sequences, Room_Current());
    g_Sequences.sequences.RunRoomEvent(Room_Current(), EVENT_STEP, STEP_NORMAL);
    HandleStep(STEP_NORMAL);
    // The sprites' sequence messages of this step, collected by the animation and the layers.
    Sprite_BroadcastSequenceMessages();
    Sprite_ClearSequenceMessages();
    if (!PhaseEnd()) return;
    const bool physicsStepped = MotionPhase(found.onPath);
    if (!PhaseEnd()) return;
    HandleOther();
    if (!PhaseEnd()) return;
    ProcessAsyncRequests();
    if (!PhaseEnd()) return;
    // The world's step ran the collisions of its bodies.
    if (!physicsStepped) {
        HandleCollision();
        if (!PhaseEnd()) return;
    }
    g_Sequences.sequences.RunRoomEvent(Room_Current(), EVENT_STEP, STEP_END);
    HandleStep(STEP_END);
    if (!PhaseEnd()) return;
    ParticleSystem_UpdateAll();
}

void Run_FrameStartPhase() {
    const int64_t now = Timing_Time();
    Pacing.FrameDelta = now - Pacing.FrameTimeBase;
    Pacing.FrameTimeBase = now;
    // The device is handed the whole state again each frame, whatever it may have lost.
    GPUState_FlushAll();
}

void Run_IOUpdate() {
    IO_Update();
    UpdatePauseEvent();
}

void Run_UpdatePhase(void*) { Run_Update(); }

void Run_DrawPhase() {
    if (RoomChangePending()) return;
    if (Room_Current() != nullptr) Room_Current()->RemoveDestroyedInstances(false);
    Object_FreeRetired();
    if (RoomDraw_Values().drawingEnabled) {
        Room_Draw();
        Run_PostPhase();
    }
    if (Room_Current() != nullptr) {
        TimingScope scroll(kTimingColourScroll, "Scroll");
        Room_Current()->ScrollBackgrounds();
    }
    Video_Tick();
    Run_PostPhase();
    ++RoomDraw_Values().frameCounter;
    ++RoomDraw_Values().cursorFrame;
}

// The shown virtual keys over everything the frame drew, in the back buffer's own pixels.
void Run_OverlayPhase() {
    if (IO_CountVisibleVirtualKeys() == 0) return;
    DebugOverlay_Begin();
    IO_DrawVirtualKeys();
    DebugOverlay_End();
}

void Run_GCPhase() {
    // A game that made no object since the last step leaves the collector alone.
    if (!RoomChangePending() && GC_FrameStepNeeded()) GC_Collect(-1);
}

void Run_Frame() {
    if (Pacing.Driver != nullptr) {
        Pacing.Driver(Run_GetFrameDriverContext());
        return;
    }
    Run_FrameStartPhase();
    // A restored game may stand in a room of another size: the window follows it as at room start.
    if (Game_LoadQueued()) Room_ApplyWindowSize();
    {
        TimingScope input(kTimingColourInput, "IO&Corvel");
        Run_IOUpdate();
    }
    // A game that pauses while its window is inactive stops here: no step, no draw, no collection;
    // the tick still presents the frame as it stands.
    if (Options_Has(OPTION_PAUSE_INACTIVE) && !Window_IsActive()) return;
    {
        TimingScope update(kTimingColourUpdate, "Update");
        Run_Update();
    }
    {
        TimingScope draw(kTimingColourDraw, "Draw");
        Run_DrawPhase();
    }
    Run_OverlayPhase();
    TimingScope collect(kTimingColourGarbage, "Garbage Collector");
    Run_GCPhase();
}
