#pragma once

#include <cstdint>

class cvServer;

// The remote debugger's server: one TCP client at a time, framed (greeting and login), on the
// loopback address only, since a debugger can pause the game and read its memory; when "debugIP"
// names a development host elsewhere, on every address but taking that host's address alone.
// Polled once a frame by `TickDebugger`.
struct CDebugServer {
    CDebugServer();
    ~CDebugServer();
    CDebugServer(const CDebugServer&) = delete;
    CDebugServer& operator=(const CDebugServer&) = delete;

    cvServer* server;
    // The network layer could be started.
    bool usable = false;
};

// Where the server listens and whom it takes (addresses in network byte order).
struct DebugServerReach {
    uint32_t listenAddress;
    // The one peer address a debugger may attach from; 0: any that reaches the listening address.
    uint32_t onlyPeer;
};
// The reach for a "debugIP" host: loopback, open to any local debugger, unless the host is one
// that is not a loopback address (a dotted address, or a name that looks up to one), when every
// address, taking that host alone. An empty host, one that cannot be looked up, and a multicast or
// broadcast address keep loopback.
DebugServerReach DebugServer_ReachFor(const char* host);

// Opens the server on the debugger port, trying it and the next four: each failure raises the
// port for good ("Creating Debugger server port:%d", then "[DbgServer]%d" with the port taken).
// Makes the holder when there is none; false (the holder kept, for the caller to delete) when
// no port could be had. `DbgServer` reaches as the development host asks; `DebugServer_Open`
// as it is told.
bool DbgServer();
bool DebugServer_Open(const DebugServerReach& reach);
// Closes the server and deletes its holder; nothing when none is open.
void DebugServer_Close();

// The ping's socket, made only when a development host is known ("debugIP"), and freed for good
// by the first login.
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();

void Debug_SetConnected(bool connected);
bool Debug_IsConnected();

// The debugger's service, once a frame: the server's sockets are polled with the bytecode
// unpatched, so that commands see the code as written; waiting for the debugger ends once the
// game runs; the ping goes out; after the quit command, the server closes as soon as no debugger
// is connected.
void TickDebugger();
// The server served once, after waiting at most `milliseconds` for one of its sockets to have
// something (the pause loop's sleep). The bytecode is left as it stands.
void DebugServer_WaitAndServe(int32_t milliseconds);

// What the debugger installs into the net floor: its server's logins, records and departures.
void DebugServer_InstallHooks();
