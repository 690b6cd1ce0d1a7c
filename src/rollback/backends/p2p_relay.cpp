// The peer-to-peer backend's relay play: the relay client, the room the relay gives, and the start
// of the game the relay announces.
#include <cstdio>
#include <utility>

#include "rollback/backends/p2p_backend.h"
#include "rollback/core/rollback_log.h"
#include "rollback/net/parse_address.h"

// Starts the session without players: the count stays 0 until the relay names a room and
// DelayedInit sizes everything, so the loops over players do nothing before then. Port 0 lets the
// system choose a free local port.
Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, int32_t input_size, uint32_t session_value,
                                   const char* relay_address, uint16_t relay_port, uint64_t user_value)
    : _callbacks(listener), _sync(_local_connect_status), _input_size(input_size), _num_players(0),
      _session_value(session_value), _relay_port(relay_port) {
    _udp.Init(0, &_poll, this);
    // A bad or null address doesn't stop construction. The relay client is still made, with
    // address 0, so later null checks on it pass even though the parse failed.
    if (relay_address == nullptr || !ParseAddress(relay_address, &_relay_ip)) {
        Log("Failed to parse relay address %s\n", relay_address != nullptr ? relay_address : "(null)");
        _relay_ip = 0;
    }
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, session_value, _relay_ip, relay_port, user_value);
    // The poll list gets a raw pointer while _relay keeps ownership, so the client must live as
    // long as the list is polled.
    _poll.push_back(_relay.get());
    _endpoints = std::make_unique<std::unique_ptr<UdpProtocol>[]>(0);
    for (auto& spectator : _spectators) spectator = std::make_unique<UdpProtocol>();
}

// Hands a datagram to the relay client only if its sender is accepted as the relay. What the
// client makes of it comes back through GetEvent in PollRelayEvents.
void Peer2PeerBackend::OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t) {
    Log("Received relay msg: %u, type: %u.\n", msg.message_id, static_cast<unsigned>(msg.type));
    if (_relay == nullptr) return;
    if (!_relay->HandlesMsg(from)) {
        char dotted[16];
        Net_FormatDotted(from.ip, dotted);
        Log("Dropping a relay message from %s:%d, which is not the relay.\n", dotted, from.port);
        return;
    }
    _relay->OnMsg(msg);
}

void Peer2PeerBackend::PollRelayEvents() {
    if (_relay == nullptr) return;
    RelayEvent relay;
    while (_relay->GetEvent(&relay)) {
        SessionEvent event{};
        switch (relay.type) {
            case RelayEvent::kConnected:
                // The room is set up before the event is raised, because _num_players is read just
                // below and the listener may use the session as soon as it hears of the room.
                DelayedInit(relay.u.connected.room_size, relay.u.connected.you);
                event.code = SessionEventCode::RelayConnected;
                event.u.relay_connected.player = relay.u.connected.you;
                event.u.relay_connected.num_players = _num_players;
                RaiseEvent(event);
                break;
            case RelayEvent::kConnectionRejected:
                event.code = SessionEventCode::RelayConnectionRejected;
                RaiseEvent(event);
                break;
            case RelayEvent::kGameFull:
                event.code = SessionEventCode::RelayGameFull;
                RaiseEvent(event);
                break;
            case RelayEvent::kStartGame:
                // Once synchronising is over, a late or repeated start message must not drop
                // anyone from the running game.
                if (!_synchronizing) break;
                // Without a room there is nobody to start with.
                if (_num_players == 0) {
                    Log("Ignoring a start-game before the relay has given a room.\n");
                    break;
                }
                // Absent seats are marked disconnected first, so that the check for a finished
                // handshake runs on the players who remain.
                DisconnectAbsentEndpoints(relay.u.start_game.peers);
                CheckInitialSync();
                break;
            case RelayEvent::kNotSupportedProtocolVersion:
                RaiseEvent(SessionEvent_RelayUnsupportedProtocol(relay.u.not_supported.reason, relay.u.not_supported.text));
                break;
            default: break;
        }
    }
}

void Peer2PeerBackend::DelayedInit(int32_t num_players, int32_t local_player) {
    Log("Delayed Init num_players: %u, local_player: %u.\n", static_cast<unsigned>(num_players),
        static_cast<unsigned>(local_player));
    // The relay client passes on only rooms of 1 to 4 players with the index inside.
    ROLLBACK_ASSERT(num_players > 0);
    ROLLBACK_ASSERT(num_players <= UDP_MSG_MAX_PLAYERS);
    SizeSession(num_players);
    _local_player = local_player;
    // Player numbers count from 1, while local_player and the endpoint array count from 0. Every
    // player is added at the relay's own address and port.
    for (int32_t number = 1; number <= num_players; number++) {
        const PlayerRecord player{PlayerType::Remote, number, _relay_ip, _relay_port};
        int32_t handle = -1;
        AddPlayer(&player, &handle);
    }
    // Made towards the relay like the others, the local player's endpoint has nobody to talk to.
    _endpoints[static_cast<size_t>(local_player)]->Detach();
}

// Bit i of the mask set means player i takes part. With four players and mask 5 (binary 0101),
// players 0 and 2 stay; player 1 is dropped if it has sent no input, and player 3 is kept if its
// last frame is 12.
void Peer2PeerBackend::DisconnectAbsentEndpoints(uint32_t mask) {
    for (int32_t i = 0; i < _num_players; i++) {
        if ((mask & (1u << i)) != 0) continue;
        ConnectStatus& status = _local_connect_status[i];
        // RequestStartGame and the relay's start message can both lead here for the same player;
        // this skip keeps the second pass from disconnecting and recording it again.
        if (status.Disconnected()) continue;
        // Its input is in the session already: leaving it out now would take back confirmed frames.
        if (status.LastFrame() != -1) {
            Log("Keeping endpoint %d, which the start mask leaves out: its input has arrived up to frame %d.\n", i,
                status.LastFrame());
            continue;
        }
        Log("Disconnecting endpoint: %u.\n", static_cast<unsigned>(i));
        _endpoints[static_cast<size_t>(i)]->Disconnect();
        status.SetDisconnected(true);
        // The listener isn't told here. The bit waits until AnnounceAbsentPlayers raises the
        // event.
        _absent_unannounced |= 1u << i;
    }
}

void Peer2PeerBackend::AnnounceAbsentPlayers() {
    // The set is emptied before any callback runs, so a player is announced once even if a
    // listener's call leads back here.
    const uint32_t absent = std::exchange(_absent_unannounced, 0u);
    for (int32_t i = 0; i < _num_players; i++)
        if ((absent & (1u << i)) != 0) RaisePlayerEvent(SessionEventCode::DisconnectedFromPeer, i);
}

// Builds the mask of present players, drops the others locally and asks the relay to start. Asking
// again after the start is harmless and returns Ok.
RollbackError Peer2PeerBackend::RequestStartGame() {
    if (!_synchronizing) return RollbackError::Ok;
    if (_relay == nullptr) return RollbackError::Unsupported;
    // Before the room is known a mask would name nobody and start the game without anyone.
    if (_num_players == 0) return RollbackError::NotSynchronized;
    uint32_t mask = 0;
    for (int32_t i = 0; i < _num_players; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // An endpoint that isn't initialised counts as present; an initialised one must have heard
        // from its peer. With three players and only player 1 silent, the mask is 1 + 4 = 5.
        if (!endpoint.IsInitialized() || endpoint.HasHeardFromPeer()) mask |= 1u << i;
    }
    DisconnectAbsentEndpoints(mask);
    _relay->SendStartGameRequest(mask);
    return RollbackError::Ok;
}

RollbackError Peer2PeerBackend::SetUserToken(const char* token) {
    if (_relay == nullptr) return RollbackError::Unsupported;
    return _relay->SetUserToken(token);
}
