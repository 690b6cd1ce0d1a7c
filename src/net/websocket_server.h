#pragma once

#include <cstdint>

#include "net/packet_framing.h"

class cvServer;
class cvSocket;

// The largest upgrade request a WebSocket server's client may send; it is gathered across reads
// up to its blank line.
constexpr int32_t WEBSOCKET_MAX_UPGRADE_REQUEST = 8192;

// What `UnpackVTS` read for a client of a WebSocket server (`count` bytes at the front of its
// receive buffer): the upgrade request while it is awaited, then frames, each whole message cut
// into records for `cvServer::OnData` with its message type (2 text, 1 binary).
UnpackOutcome UnpackWebSocketClient(cvSocket* socket, cvServer* server, int32_t count);
