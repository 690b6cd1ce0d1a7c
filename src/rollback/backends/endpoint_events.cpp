/*
 * Translates a protocol endpoint's event into the session event passed to a listener. It is a
 * plain mapping with no state of its own: the player number comes from the caller, and the payload
 * fields are copied from the event.
 */
#include "rollback/backends/endpoint_events.h"

// The output is cleared before the switch, so a false return leaves an empty event rather than the
// caller's old contents.
bool Rollback_EndpointSessionEvent(const UdpProtocolEvent& event, int32_t player, SessionEvent* out) {
    *out = SessionEvent{};
    switch (event.type) {
    case UdpProtocolEvent::Connected:
        out->code = SessionEventCode::ConnectedToPeer;
        out->u.peer.player = player;
        return true;
    case UdpProtocolEvent::Synchronizing:
        out->code = SessionEventCode::SynchronizingWithPeer;
        out->u.synchronizing.player = player;
        out->u.synchronizing.count = event.u.synchronizing.count;
        out->u.synchronizing.total = event.u.synchronizing.total;
        return true;
    case UdpProtocolEvent::Synchronized:
        out->code = SessionEventCode::SynchronizedWithPeer;
        out->u.peer.player = player;
        return true;
    case UdpProtocolEvent::NetworkInterrupted:
        out->code = SessionEventCode::ConnectionInterrupted;
        out->u.interrupted.player = player;
        out->u.interrupted.disconnect_timeout = event.u.network_interrupted.disconnect_timeout;
        return true;
    case UdpProtocolEvent::NetworkResumed:
        out->code = SessionEventCode::ConnectionResumed;
        out->u.peer.player = player;
        return true;
    default:
        return false;
    }
}
