#include "debugger/link/debug_link.h"

#include "debugger/link/debug_server.h"
#include "debugger/link/debug_thread.h"
#include "foundation/profiler.h"
#include "script/vm/breakpoints.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/debug_step.h"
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

namespace {

void ForgetStepStart() {
    g_VM.DebugStepCode = nullptr;
    g_VM.DebugStepLine = -1;
}

} // namespace

void Debug_Pause() {
    CProfiler::SetSuspended(true);
    if (!g_link.paused && g_VM.CurrentVMFrame != nullptr) VM_DebugRequestPause(true);
    g_link.paused = true;
    g_link.stopUnseen = false;
    ForgetStepStart();
}

void Debug_Resume() {
    CProfiler::SetSuspended(false);
    g_link.paused = false;
    VM_DebugRequestPause(false);
    ForgetStepStart();
    if (!Window_GetFullscreen()) Window_BringToFront();
}

void Debug_ResumeCommand() {
    if (!g_link.stopUnseen) Debug_Resume();
}

uint32_t Debug_ReportPausedWord() {
    if (!g_link.paused) return 0;
    g_link.stopUnseen = false;
    return 1;
}
