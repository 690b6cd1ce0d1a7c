/*
 * Reads and writes single fields of the debugger link's record for callers that do not handle the
 * record themselves.
 */
#include "debugger/debugger_state.h"

#include <cstdio>

#include "debugger/link/debug_link.h"

bool Debugger_NewDebuggerFlag() { return DebugLink().newDebugger; }
void Debugger_SetNewDebuggerFlag(bool on) { DebugLink().newDebugger = on; }
bool Debugger_Expected() { return DebugLink().waitingForDebugger; }
bool Debugger_IsPaused() { return DebugLink().paused; }
void Debugger_SetPaused(bool paused) { DebugLink().paused = paused; }
bool Debugger_FrameLimiting() { return DebugLink().frameLimiting; }
void Debugger_SetFrameLimiting(bool on) { DebugLink().frameLimiting = on; }

// The pointer leads into the link's record, so a later `Debugger_SetHost` changes the text behind
// it.
const char* Debugger_Host() { return DebugLink().host; }
int32_t Debugger_HostPort() { return DebugLink().hostPort; }
// Null clears the host. The copy is bounded by the array and terminated, so a longer name is cut
// short.
void Debugger_SetHost(const char* host) {
    DebugLinkState& link = DebugLink();
    std::snprintf(link.host, sizeof link.host, "%s", host != nullptr ? host : "");
}
void Debugger_SetHostPort(int32_t port) { DebugLink().hostPort = port; }
