#include "debugger/control/debug_pause.h"

#include "debugger/control/debugger_restart.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/script_hooks.h"
#include "script/vm/breakpoints.h"
#include "script/vm/debug_step.h"
#include "system/input/key_state.h"
#include "system/window/view_conversions.h"

namespace {

// The longest a pass of the pause loop waits for the debugger's socket.
constexpr int32_t kPauseWaitMilliseconds = 10;
// Instances deactivated, destroyed or being destroyed are never picked.
constexpr uint32_t kUnpickable = 0x100003u;

// The pause loop's passes; true once a step was asked for.
bool ServeWhilePaused() {
    DebugLinkState& link = DebugLink();
    const bool running = g_Run.RunState == RunLoopState::Running;
    for (;;) {
        Debug_PickInstance();
        link.lastServiceTime = Timing_Time();
        if (void (*pump)() = ScriptHooks_Get().serviceMessages) pump();
        if (link.server == nullptr) return false;
        DebugServer_WaitAndServe(kPauseWaitMilliseconds);
        if (VM_DebugStepKind() >= 0) return true;
        if (!link.paused || link.server == nullptr) return false;
        if (running && g_Run.RunState != RunLoopState::Running) return false;
    }
}

} // namespace

bool Debug_WaitWhilePaused() {
    DebugLinkState& link = DebugLink();
    // Stopped by the debugger's own pause, the debugger knows; any other stop it learns of from
    // a reply.
    link.stopUnseen = !link.paused;
    link.paused = true;
    // The table may change while paused: it is edited with the instructions' own words in place.
    Breakpoints_RestoreOriginals();
    const bool stepped = ServeWhilePaused();
    link.stopUnseen = false;
    return stepped;
}

void Debug_Step(int32_t kind) {
    const bool known = kind >= kStepInto && kind <= kStepOut;
    VM_DebugBeginStep(known ? kind : kStepNone);
    if (known) {
        DebugLink().paused = false;
    } else {
        Debug_Resume();
    }
}

void Debug_Restart() {
    // No break word goes back until the new game has started (Debugger_RearmOnRestart).
    BreakpointsSuspended = true;
    Breakpoints_RestoreOriginals();
    Debugger_OrderRestart();
    if (DebugLink().paused) Debug_Resume();
}

void Debug_PickInstance() {
    DebugLinkState& link = DebugLink();
    const uint8_t buttons = IO_PendingMouseButtons();
    if (buttons == link.pickButtons) return;
    link.pickButtons = buttons;
    if (buttons == 0) return;
    link.pickedInstance = -1;
    int32_t windowX = 0;
    int32_t windowY = 0;
    IO_PendingMousePosition(&windowX, &windowY);
    // (Without a window to convert through, the window's point is the room's.)
    int32_t x = windowX;
    int32_t y = windowY;
    Window_DeviceToRoom(windowX, windowY, &x, &y);
    const CRoom* room = Room_Current();
    if (room == nullptr) return;
    for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_instanceFlags & kUnpickable) != 0) continue;
        if (instance->CollidesWithPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            link.pickedInstance = instance->i_id;
            return;
        }
    }
}

bool Debug_PauseOnError(const char* text) {
    DebugLinkState& link = DebugLink();
    if (!link.connected || link.server == nullptr || link.serving) return false;
    link.pendingError = text != nullptr ? text : "";
    VM_DebugBeginStep(kStepNone);
    Debug_WaitWhilePaused();
    link.pendingError.clear();
    Breakpoints_Arm();
    return true;
}
