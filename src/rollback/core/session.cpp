/*
 * Starts, drives and ends a rollback session by choosing one backend and forwarding the game's
 * calls to it. Each creation function first closes the backend in place, so even a refused request
 * ends the previous session. The other calls go straight to the current backend, or give a fixed
 * answer when there is none. Poll also refreshes `stats` from the backend. Two helpers serve the
 * backends themselves: one builds the relay's refusal event, the other announces Running.
 */
#include "rollback/core/session.h"

#include <cstring>

#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/single_player_backend.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/backends/sync_test_backend.h"

SessionEvent SessionEvent_RelayUnsupportedProtocol(uint8_t reason, const char* text) {
    SessionEvent event{};
    event.code = SessionEventCode::RelayUnsupportedProtocol;
    event.u.unsupported_protocol.reason = reason;
    char* out = event.u.unsupported_protocol.text;
    const size_t room = sizeof event.u.unsupported_protocol.text;
    // strnlen stops at 255 characters, so a longer text is cut and the terminator still fits: 300
    // characters give a length of 255 and the NUL lands in out[255]. A null text gives length 0
    // and an empty string.
    const size_t length = text != nullptr ? strnlen(text, room - 1) : 0;
    if (length > 0) std::memcpy(out, text, length);
    out[length] = '\0';
    return event;
}

// The caller owns the flag, which is set before the listener is called, so a listener that polls
// again from inside OnEvent does not get a second Running. It is set even when there is no
// listener.
void Backend::RaiseRunningOnce(SessionListener* listener, bool* running) {
    if (*running) return;
    *running = true;
    SessionEvent event{};
    event.code = SessionEventCode::Running;
    if (listener != nullptr) listener->OnEvent(event);
}

void SessionStats::SetPeerCount(int32_t count) {
    if (count < 0) count = 0;
    // An unchanged count keeps the array and the values in it; a changed count starts again with
    // zeroed records, copying nothing over. A negative count has become 0 above, which frees the
    // array.
    if (count == peer_count && (peers != nullptr || count == 0)) return;
    peers = count > 0 ? std::make_unique<PeerStats[]>(static_cast<size_t>(count)) : nullptr;
    peer_count = count;
}

RollbackError RollbackSession::StartSession(SessionListener* listener, const char*, int32_t num_players,
                                            int32_t input_size, uint16_t local_port, uint64_t user_value) {
    // make_unique builds the new backend before the assignment would destroy the old one. Closing
    // first keeps the two from existing together, which matters when both want the same local
    // port.
    Close();
    // Decided before the range check below: with one player the input size, port and user value
    // are not used.
    if (num_players == 1) {
        backend = std::make_unique<SinglePlayerBackend>(listener);
        return RollbackError::Ok;
    }
    // The backend's queues and datagrams hold at most four players of at most 30 bytes each.
    if (num_players < 2 || num_players > UDP_MSG_MAX_PLAYERS || input_size < 1 || input_size > GameInput::kMaxBytes)
        return RollbackError::InvalidRequest;
    backend = std::make_unique<Peer2PeerBackend>(listener, local_port, num_players, input_size, user_value);
    return RollbackError::Ok;
}

RollbackError RollbackSession::StartRelaySession(SessionListener* listener, const char*, int32_t input_size,
                                                 uint32_t session_value, const char* relay_address, uint16_t relay_port,
                                                 uint64_t user_value, const char* user_token) {
    Close();
    if (input_size < 1 || input_size > GameInput::kMaxBytes) return RollbackError::InvalidRequest;
    backend = std::make_unique<Peer2PeerBackend>(listener, input_size, session_value, relay_address, relay_port,
                                                 user_value);
    // No token: request-info carries zeros.
    if (user_token == nullptr) return RollbackError::Ok;
    // Returned as it is, so an error here does not mean that there is no session: the backend
    // already exists, and SetUserToken can be called again with another token.
    return backend->SetUserToken(user_token);
}

// The limit is on the product, unlike in StartSession: four players of 7 bytes make 28 and pass,
// four of 8 make 32 and are refused.
RollbackError RollbackSession::StartSpectating(SessionListener* listener, const char*, int32_t num_players,
                                               int32_t input_size, uint16_t local_port, const char* host_address,
                                               uint16_t host_port) {
    Close();
    // The host pushes every player's input of a frame in one record of at most 30 bytes.
    if (num_players < 1 || num_players > UDP_MSG_MAX_PLAYERS || input_size < 1 ||
        input_size * num_players > GameInput::kMaxBytes)
        return RollbackError::InvalidRequest;
    backend = std::make_unique<SpectatorBackend>(listener, local_port, num_players, input_size, host_address, host_port);
    return RollbackError::Ok;
}

RollbackError RollbackSession::StartSyncTest(SessionListener* listener, const char*, int32_t num_players,
                                             int32_t input_size) {
    Close();
    backend = std::make_unique<SyncTestBackend>(listener, num_players, input_size);
    return RollbackError::Ok;
}

// Harmless without a backend, so the creation functions and the destructor call it
// unconditionally. `stats` keeps its last values.
void RollbackSession::Close() {
    backend.reset();
}

// Static: it works on the caller's pointer, not on a session's own member. A second call on the
// same pointer finds it empty and answers InvalidSession.
RollbackError RollbackSession::Close(std::unique_ptr<Backend>* owned) {
    if (owned == nullptr || *owned == nullptr) return RollbackError::InvalidSession;
    owned->reset();
    return RollbackError::Ok;
}

RollbackError RollbackSession::AddPlayer(const PlayerRecord* player, int32_t* handle) {
    return backend ? backend->AddPlayer(player, handle) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::AddLocalInput(int32_t handle, const void* values, int32_t size) {
    return backend ? backend->AddLocalInput(handle, values, size) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SyncInput(void* values, int32_t size, int32_t* disconnect_flags) {
    return backend ? backend->SyncInput(values, size, disconnect_flags) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::AdvanceFrame() {
    return backend ? backend->AdvanceFrame() : RollbackError::InvalidSession;
}
RollbackError RollbackSession::DisconnectPlayer(int32_t handle) {
    return backend ? backend->DisconnectPlayer(handle) : RollbackError::InvalidSession;
}
// The base backend answers Ok without writing to `network`, so the caller should initialise the
// record before asking.
RollbackError RollbackSession::GetNetworkStats(NetworkStats* network, int32_t handle) {
    return backend ? backend->GetNetworkStats(network, handle) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SetFrameDelay(int32_t handle, int32_t frame_delay) {
    return backend ? backend->SetFrameDelay(handle, frame_delay) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SetDisconnectTimeout(int32_t milliseconds) {
    return backend ? backend->SetDisconnectTimeout(milliseconds) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SetDisconnectNotifyStart(int32_t milliseconds) {
    return backend ? backend->SetDisconnectNotifyStart(milliseconds) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SetRandomInput(bool on) {
    return backend ? backend->SetRandomInput(on) : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SyncOnFrame() {
    return backend ? backend->SyncOnFrame() : RollbackError::InvalidSession;
}
RollbackError RollbackSession::RequestStartGame() {
    return backend ? backend->RequestStartGame() : RollbackError::InvalidSession;
}
RollbackError RollbackSession::SetUserToken(const char* token) {
    return backend ? backend->SetUserToken(token) : RollbackError::InvalidSession;
}
// -1 is also what the base backend answers, so it does not tell a missing backend from one that
// reports no confirmed frame.
int32_t RollbackSession::GetConfirmedFrame() {
    return backend ? backend->GetConfirmedFrame() : -1;
}
int32_t RollbackSession::FramesWaiting() {
    return backend ? backend->FramesWaiting() : 0;
}

RollbackError RollbackSession::Poll() {
    if (!backend) return RollbackError::InvalidSession;
    // The result is kept while the statistics are read, so they include this poll and are
    // refreshed even when it fails. The backend is used again after its Poll returns, so a
    // listener called from inside it must not close or restart this session.
    const RollbackError result = backend->Poll();
    backend->GetSessionStats(&stats);
    return result;
}
