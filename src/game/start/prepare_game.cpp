#include "game/start/prepare_game.h"

#include "audio/audio_voices.h"
#include "audio/sound_assets.h"
#include "debugger/debugger_state.h"
#include "foundation/run/fatal_exit.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "game/engine_state.h"
#include "game/package/gen8_header.h"
#include "game/start/game_options.h"
#include "game/start/startup.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_preparation.h"
#include "objects/timelines/timeline.h"
#include "platform/window/quit_signals.h"
#include "rooms/room_table.h"
#include "script/calls/scripts.h"
#include "sequences/sequence_table.h"
#include "system/extensions/extension_lifetime.h"
#include "system/window/error_message_box.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"

namespace {

// The state the game starts drawing with, filtering as the header asks, is saved for every start
// and restart of the game to go back to.
bool SaveStartGraphicsState() {
    GPUState_Push();
    return true;
}

// An expected debugger gets the game before any of its code runs, the global code included,
// with its breakpoints set. A quit signal that ended the wait ends the run there, with its exit
// status: none of the game's code has run, so there is no Game End event to give it.
bool WaitForDebugger() {
    Debugger_WaitAtStartup();
    if (QuitSignals_Received()) Process_FatalExit(g_Run.ExitCode);
    return true;
}

bool PrepareSounds() {
    Audio_PrepareSounds();
    return true;
}

PrepareStep g_steps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Script_Prepare() \n", Script_PrepareCode, "Failed to compile the scripts."},
    {nullptr, WaitForDebugger, nullptr},
    {nullptr, Script_RunGlobalCode, nullptr},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, nullptr},
    {nullptr, Sequence_PrepareAll, "Failed to prepare Sequences"},
    {nullptr, PrepareSounds, nullptr},
    {"InitGraphics() \n", SaveStartGraphicsState, nullptr},
};

} // namespace

PrepareStep* PrepareGame_Steps(int32_t* count) {
    *count = static_cast<int32_t>(sizeof g_steps / sizeof g_steps[0]);
    return g_steps;
}

void Run_ResetRunState() {
    if (RunSettings_NewPackageFormat()) {
        Draw_SetColour(Draw_GetDefaultColour());
        FrameTimer_SetFPS(&GameSpeedTimer, g_GameHeader.gameSpeed);
    }
    g_EngineState.lives = -1;
    g_EngineState.score = 0;
    RoomDraw_Values().frameCounter = 0;
    RoomDraw_Values().cursorFrame = 0;
    g_EngineState.transitionKind = 0;
    RoomDraw_Values().cursorSprite = -1;
    Window_SetCursor(Options_Has(OPTION_SHOW_CURSOR) ? CURSOR_DEFAULT : CURSOR_NONE);
    GPUState_SetTextureInterpolation(GR_GetDisplay().interpolate);
}

bool PrepareGame() {
    Audio_Init();
    Run_ClearPendingLists();
    Run_ResetRunState();
    for (const PrepareStep& step : g_steps) {
        if (step.label != nullptr) DebugConsole->Output("%s", step.label);
        if (step.run == nullptr || step.run()) continue;
        if (step.failure != nullptr) {
            ShowErrorMessageBox(step.failure);
            return false;
        }
    }
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}
