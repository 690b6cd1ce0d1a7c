/*
 * Turns a pause request into a mark lasting one frame. The request waits in the general state
 * until UpdatePauseEvent turns it into pausedThisFrame; the next update clears the mark, unless
 * another request has arrived meanwhile.
 */
#include "system/pause_event.h"

#include "foundation/text/console.h"
#include "system/general_state.h"
#include "system/platform_hooks.h"

void RequestPauseEvent() { General().pauseRequested = true; }

void UpdatePauseEvent() {
    PlatformHook_FrameStart();
    GeneralState& state = General();
    if (state.pauseRequested) {
        OutputConsole->Output("Pause event has been registered for this frame\n");
        state.pausedThisFrame = true;
        state.pauseRequested = false;
    } else if (state.pausedThisFrame) {
        OutputConsole->Output("Pause event has been unregistered\n");
        state.pausedThisFrame = false;
    }
}

bool PauseEvent_PausedThisFrame() { return General().pausedThisFrame; }
