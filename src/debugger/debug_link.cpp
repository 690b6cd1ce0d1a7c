#include "debugger/debug_link.h"

#include "debugger/debug_server.h"
#include "debugger/debug_thread.h"
#include "foundation/profiler.h"
#include "script/vm/breakpoints.h"
#include "system/window/main_window.h"

namespace {

DebugLinkState g_link;

} // namespace

DebugLinkState& DebugLink() { return g_link; }

void DebugLink_Reset() {
    if (g_link.pollingThread != nullptr) Debug_StopThread();
    DebugServer_Close();
    // The breakpoint table points into the conditions that go with the record.
    if (!g_link.conditions.empty()) Breakpoints_Reset();
    g_link = DebugLinkState{};
}

void DebugLink_ForgetPackage() {
    g_link.pickedInstance = -1;
    // The socket table empties with the package: the ping's socket goes now, while its id is ours.
    DebuggerDestroyIPSocket();
}

void Debug_Pause() {
    CProfiler::SetSuspended(true);
    g_link.paused = true;
}

void Debug_Resume() {
    CProfiler::SetSuspended(false);
    g_link.paused = false;
    if (!Window_GetFullscreen()) Window_BringToFront();
}
