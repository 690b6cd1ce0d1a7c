#pragma once

#include <cstdint>

#include "rollback/core/session.h"
#include "rollback/net/udp_protocol.h"

// The session event an endpoint's event stands for, about `player` (a player's queue or a
// spectator's number): connected, synchronising with its count and total, synchronised, interrupted
// with the time left before the disconnect, resumed. False for the events each backend handles in
// its own way (inputs, disconnects).
bool Rollback_EndpointSessionEvent(const UdpProtocolEvent& event, int32_t player, SessionEvent* out);
