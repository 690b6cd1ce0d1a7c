/*
 * Wires the input functions and the main window's procedure into the lower layers as pointers,
 * which those layers can then call through.
 */
#include "system/system_installs.h"

#include "objects/objects_hooks.h"
#include "platform/window/window_layer.h"
#include "system/input/gestures.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"
#include "system/window/main_window.h"
#include "system/window/window_procedure.h"

namespace {

// Both tables are handed over by address, so they have static storage.
constexpr InputOperations kInput{IO_GetMouseRoom, Gesture_Process};
constexpr InputSaveState kInputSave{IO_WriteSaveState, IO_ReadSaveState};

} // namespace

void System_InstallHooks() {
    ObjectsHooks_SetInput(&kInput);
    ObjectsHooks_SetInputSave(&kInputSave);
    WindowLayer_SetEventHandler(MainWndProc);
}
