#include "game/start/game_start.h"
#include "graphics/effects/effects_manager.h"

#include "audio/audio_voices.h"
#include "debugger/debugger_state.h"
#include "draw/text/text_state.h"
#include "foundation/profiler.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "game/frame/frame_tick.h"
#include "game/frame/process_messages.h"
#include "game/frame/room_lifecycle.h"
#include "game/frame_body.h"
#include "game/start/startup.h"
#include "graphics/state/gpu_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/object_event_lists.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/gc/collector.h"
#include "script/package/game_header.h"
#include "script/package/package_data.h"
#include "system/extensions/extension_lifetime.h"
#include "system/window/main_window.h"

int32_t Run_ChooseStartRoom(int32_t pending, int32_t firstRoom) {
    if (pending == ROOM_NONE || pending == ROOM_RESTART) return firstRoom;
    return pending >= 0 ? pending : -1;
}

void Run_GameStart() {
    // A game (and a restarted one) starts drawing with the state saved as it was prepared, which
    // stays saved for the next start; without one, every state at its default.
    if (GPUState_Get().depth > 0) {
        GPUState_Pop();
        GPUState_Push();
    } else {
        GPUState_Reset();
    }
    Object_BuildEventLists();
    if (!Extension_RunInit()) return;
    Room_FreeRunningRooms();
    // The rooms' layer effects are made before the first room copies its layers.
    EffectsManager_Init();
    if (Debugger_Expected()) return;
    const int32_t room = Run_ChooseStartRoom(g_Run.PendingRoom, Room_First());
    // Without a room to start (a game that asked to end or exit before it started, or one without
    // rooms) the request stays for the first frame to act on.
    if (room < 0 || Room_Find(room) == nullptr) return;
    Run_RoomStart(room, true);
    if (g_Run.PendingRoom >= 0) SwitchRoom(g_Run.PendingRoom);
}

void Run_GameEnd() {
    try {
        Audio_StopAll(true);
        Run_RoomEnd(true);
        Room_FreeRunningRooms();
        EffectsManager_Shutdown();
        if (Extension_RunFinal()) {
            Window_SetCursor(CURSOR_DEFAULT);
            GPUState_Reset();
            Text_ResetDrawState();
            CollisionTree_Reset();
            GC_Collect(4);
        }
    } catch (const CVVTLException& exception) {
        HandleUnhandledException(exception);
    }
}

void Run_Start() {
    // A package built without debugging has no profiler either.
    if (g_GameHeader.noDebugFlag == 0) {
        const ProfilerPackageFacts facts{.builtinCount = Function_GetCount(),
                                         .codeCount = static_cast<int32_t>(g_Package.codeCount),
                                         .packagePath = GameSettings_Get().packagePath};
        CProfiler::Init(g_CommandLine.profileDumpFile, g_CommandLine.profileDumpSeconds, facts);
    }
    if (g_Run.RunState != RunLoopState::Running) {
        g_Run.RunState = RunLoopState::Running;
        Run_SetGameRunning(true);
        Run_GameStart();
    }
    Debugger_SetPaused(false);
    Run_StartClocks();
    ProcessMessages();
    ErrorConsole->Output("**********************************.\n");
    ErrorConsole->Output("Entering main loop.\n");
    ErrorConsole->Output("**********************************.\n");
    Pacing.FrameTimeBase = Timing_Time();
    if (Debugger_Expected()) {
        Debugger_SetPaused(true);
        ErrorConsole->Output("...Waiting for debugger to connect...\n");
    }
}
