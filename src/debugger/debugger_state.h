#pragma once

#include <cstdint>

#include "foundation/run/debug_overlay_flags.h"

// What start-up and the options decide about the remote debugger before its link exists. The
// link itself (its server, the packets and the ping to the development host) comes with the
// debugger; until then a server cannot be opened and start-up reports that it failed.

// Start-up starts the debugger's server even while debug mode is on ("NewDebugger" or a "debugIP"
// with a port in "options.ini", or debug mode off at start-up).
extern bool NewDebuggerFlag;
// Set once the server has started: a debugger is to connect before the game's code runs.
extern bool DebuggerExpected;
// Set while the debugger holds the game.
extern bool DebuggerPaused;

// The development host that the debugger link pings ("debugIP" of "options.ini"), and its port.
// Empty and 0 until set. The server's own socket must listen on the loopback address only, unless
// this names another address: a debugger can pause the game and read its memory.
const char* Debugger_Host();
int32_t Debugger_HostPort();
void Debugger_SetHost(const char* host);
void Debugger_SetHostPort(int32_t port);

// Opens the debugger's server (`DbgServer`). False while the debugger link does not exist.
bool Debugger_StartServer();
