#pragma once

#include <cstdint>

#include "foundation/run/debug_overlay_flags.h"

// What start-up, the options and the frame loop read and set of the remote debugger. The values
// live in the link's one record (debug_link.h); these are its doors for the floors above.

// Start-up starts the debugger's server even while debug mode is on ("NewDebugger" or a "debugIP"
// with a port in "options.ini", or debug mode off at start-up).
bool Debugger_NewDebuggerFlag();
void Debugger_SetNewDebuggerFlag(bool on);
// Set once the server has started and until the game first runs unpaused: a debugger is to
// connect before the game's code runs.
bool Debugger_Expected();
// Set while the debugger holds the game; frames are skipped meanwhile.
bool Debugger_IsPaused();
void Debugger_SetPaused(bool paused);

// The frame tick waits for its next frame only while set: the debugger's status request may turn
// the wait off, and a departing debugger turns it back on. On until then.
bool Debugger_FrameLimiting();
void Debugger_SetFrameLimiting(bool on);

// The development host that the debugger link pings ("debugIP" of "options.ini"), and its port.
// Empty and 0 until set. The server's own socket must listen on the loopback address only, unless
// this names another address: a debugger can pause the game and read its memory.
const char* Debugger_Host();
int32_t Debugger_HostPort();
void Debugger_SetHost(const char* host);
void Debugger_SetHostPort(int32_t port);

// Opens the debugger's server on the package's debugger port ("Start debug server2", then
// `DbgServer`; "[DbgServer]Failed" and no server when no port could be had). Once open, the
// older package format copies console lines to the link, the ping starts when a development host
// is known, and a debugger is expected: unless the environment sets KESTLE_DEBUGGER_WAIT=0,
// which opens the server without waiting for one (test runs, a debugger attached later).
bool Debugger_StartServer();
bool Debugger_ServerExists();
// With a debugger expected, after the scripts are prepared: "Waiting for debugger to connect..."
// and the link served, sleeping between polls, until the game may run and the debugger's
// breakpoint list has arrived (or the server was killed).
void Debugger_WaitAtStartup();
