#include "rollback/backends/spectator_backend.h"

#include <cstring>

#include "rollback/backends/endpoint_events.h"
#include "rollback/core/rollback_log.h"
#include "rollback/net/parse_address.h"

SpectatorBackend::SpectatorBackend(SessionListener* listener, uint16_t local_port, int32_t num_players,
                                   int32_t input_size, const char* host_address, uint16_t host_port)
    : _callbacks(listener), _input_size(input_size), _num_players(num_players) {
    for (GameInput& input : _inputs) {
        std::memset(&input, 0, sizeof input);
        input.generation = -1;
        input.frame = GameInput::NullFrame;
    }
    _udp.Init(local_port, &_poll, this);
    uint32_t ip = 0;
    if (host_address == nullptr || !ParseAddress(host_address, &ip))
        Log("Failed to parse host address %s\n", host_address != nullptr ? host_address : "(null)");
    _host.Init(&_udp, &_poll, 0, ip, host_port, nullptr, _session_value);
    _host.Synchronize();
}

uint16_t SpectatorBackend::LocalPort() const {
    auto* socket = static_cast<UdpSocket*>(_udp.backend());
    NetAddress local{};
    if (socket == nullptr || Net_LocalAddress(socket->handle(), &local) != 0) return 0;
    return local.port;
}

RollbackError SpectatorBackend::Poll() {
    PollSinks(_poll);
    PollUdpProtocolEvents();
    return RollbackError::Ok;
}

RollbackError SpectatorBackend::SyncInput(void* values, int32_t size, int32_t* disconnect_flags) {
    if (_synchronizing) return RollbackError::NotSynchronized;
    const GameInput& entry = _inputs[_next_input_to_send % kRingFrames];
    if (entry.frame < _next_input_to_send) return RollbackError::PredictionThreshold;
    if (entry.frame > _next_input_to_send) return RollbackError::GeneralFailure;
    const int32_t combined = _input_size * _num_players;
    if (values == nullptr || size < combined) return RollbackError::InvalidRequest;
    std::memcpy(values, entry.bits, static_cast<size_t>(combined));
    if (disconnect_flags != nullptr) *disconnect_flags = DisconnectFlags(_next_input_to_send);
    _next_input_to_send++;
    return RollbackError::Ok;
}

// Every datagram of the host carries its view of each player (given up or not, the last frame of
// its input), and the host zeroes a given-up player's input after that frame: the frames replayed
// here flag it from the same frame on as the host's own did, so that the game treats the player's
// absence (its object's removal) as the host did. A frame carrying that input left the host after
// it gave the player up, with that view, so the view is here before the frame is replayed.
int32_t SpectatorBackend::DisconnectFlags(int32_t frame) const {
    int32_t flags = 0;
    for (int32_t i = 0; i < _num_players && i < UDP_MSG_MAX_PLAYERS; i++) {
        int32_t last = 0;
        if (!_host.GetPeerConnectStatus(i, &last) && frame > last) flags |= 1 << i;
    }
    return flags;
}

int32_t SpectatorBackend::FramesWaiting() {
    if (_synchronizing || _last_received_frame < _next_input_to_send) return 0;
    return _last_received_frame - _next_input_to_send + 1;
}

RollbackError SpectatorBackend::AdvanceFrame() {
    Log("End of frame (%d)...\n", _next_input_to_send - 1);
    Poll();
    PollUdpProtocolEvents();
    return RollbackError::Ok;
}

void SpectatorBackend::PollUdpProtocolEvents() {
    UdpProtocolEvent event;
    while (_host.GetEvent(&event)) OnHostEvent(event);
}

void SpectatorBackend::RaisePlayerEvent(SessionEventCode code) {
    SessionEvent event{};
    event.code = code;
    event.u.peer.player = 0;
    if (_callbacks != nullptr) _callbacks->OnEvent(event);
}

void SpectatorBackend::OnHostEvent(const UdpProtocolEvent& event) {
    switch (event.type) {
    case UdpProtocolEvent::Synchronized:
        if (!_synchronizing) break;
        RaisePlayerEvent(SessionEventCode::SynchronizedWithPeer);
        RaisePlayerEvent(SessionEventCode::Running);
        _synchronizing = false;
        break;
    case UdpProtocolEvent::Input: {
        const GameInput& input = event.u.input;
        // The ring is indexed by the frame and copied at the combined size: a frame or size the
        // host could not have sent goes no further.
        if (input.frame < 0 || input.size != _input_size * _num_players) {
            Log("Dropping spectator input (%d, %d) of %d bytes: the session's frames have %d.\n", input.generation,
                input.frame, input.size, _input_size * _num_players);
            break;
        }
        _host.SetLocalFrameNumber(input.frame);
        _host.SendInputAck();
        _inputs[input.frame % kRingFrames] = input;
        if (input.frame > _last_received_frame) _last_received_frame = input.frame;
        break;
    }
    case UdpProtocolEvent::Disconnected:
        RaisePlayerEvent(SessionEventCode::DisconnectedFromPeer);
        break;
    default: {
        // The host is player 0 to a spectator.
        SessionEvent out;
        if (Rollback_EndpointSessionEvent(event, 0, &out) && _callbacks != nullptr) _callbacks->OnEvent(out);
        break;
    }
    }
}

void SpectatorBackend::OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) {
    if (_host.HandlesMsg(from, bytes, length)) _host.OnMsg(bytes, length);
}
