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

// The development host that the debugger link pings ("debugIP" of "options.ini"), and its port.
// Empty and 0 until set. The server's own socket must listen on the loopback address only, unless
// this names another address: a debugger can pause the game and read its memory.
const char* Debugger_Host();
int32_t Debugger_HostPort();
void Debugger_SetHost(const char* host);
void Debugger_SetHostPort(int32_t port);

// Opens the debugger's server (`DbgServer`). False while the debugger link does not exist.
bool Debugger_StartServer();
