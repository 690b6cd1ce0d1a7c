/*
 * Brings the engine-wide values to their start for a pass and lets go of what the pass held at its
 * end. Both functions release the captions first, since overwriting or dropping the pointers would
 * lose the counts they hold.
 */
#include "game/engine_state.h"

#include <initializer_list>

#include "foundation/run/run_state.h"
#include "game/package/gen8_header.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "script/values/ref_string.h"
#include "system/window/app_surface.h"
#include "system/window/gui_transform.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

EngineState g_EngineState = {};

namespace {

// Nulls each pointer after its release, so running this at the end of one pass and again at the
// start of the next releases nothing twice.
void ReleaseCaptions() {
    for (RefString** caption : {&g_EngineState.captionHealth, &g_EngineState.captionScore, &g_EngineState.captionLives}) {
        if (*caption != nullptr) RefString_Release(*caption);
        *caption = nullptr;
    }
}

} // namespace

void InitEngineState() {
    ReleaseCaptions();
    // Zeroes every field, so the start values that are not zero must be set after this line.
    g_EngineState = EngineState{};
    g_EngineState.captionHealth = RefString_Create("Health: ");
    RunStatus_ResetPass();
    g_EngineState.showScore = true;
    g_EngineState.lives = -1;
    g_EngineState.health = 100.0;
    AppSurface_Reset();
    Window_ResetViewMappings();
    GuiTransform_Reset();
    RoomDrawValues_Reset();
}

void ResetEngineState() {
    ReleaseCaptions();
    for (uint32_t& word : g_GameHeader.gameId) word = 0;
    AppSurface_Reset();
    Run_SetGlobalObject(nullptr);
    GC_SetGlobalRootContainer(nullptr);
}
