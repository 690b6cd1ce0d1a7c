#pragma once

#include <cstdint>

// The socket and server built-ins' own work, which tests call directly.

// A new socket's id, or -1 (a runtime error for a kind refused or a full table). With `bindNow`
// the OS socket is made at once and bound to the port on all local addresses (kind 3: not bound).
int32_t Network_CreateSocket(int32_t kind, bool bindNow, int32_t port);
// A new server's id, or -1; `raw` servers raise their connect events at accept, without the
// handshake. Port 0 lets the system choose (the server's listening socket reports it).
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maximumClients, bool raw);

// Adds the family's table, in its fixed order.
void Network_AddBuiltins();
