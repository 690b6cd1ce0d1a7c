/*
 * Drives a session from poll to poll. Local input is numbered by the synchroniser and sent to the
 * player endpoints; remote input reaches the endpoints through OnMessage and is drained by Poll
 * into the same synchroniser. The per-queue connect status joins the two halves: it records the
 * last frame held and whether the player is gone, and both the synchroniser and the endpoints are
 * given the array. From it and the peers' reports Poll derives the confirmed frame. Input calls
 * are refused until CheckInitialSync has found the awaited endpoints running and cleared the
 * synchronising flag.
 */
#include "rollback/backends/p2p_backend.h"

#include <algorithm>
#include <cstring>

#include "rollback/backends/endpoint_events.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"

// _sync is handed the connect status array here, so that array has to stay declared before it in
// the class.
Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, uint16_t local_port, int32_t num_players,
                                   int32_t input_size, uint64_t /*user_value*/)
    : _callbacks(listener), _sync(_local_connect_status), _input_size(input_size), _num_players(num_players) {
    ROLLBACK_ASSERT(num_players <= UDP_MSG_MAX_PLAYERS);
    SizeSession(num_players);
    _udp.Init(local_port, &_poll, this);
    // All spectator endpoints exist from the start, so the loops over _num_spectators can
    // dereference their slots without a null check.
    for (auto& spectator : _spectators) spectator = std::make_unique<UdpProtocol>();
}

// Assigning the new array destroys the endpoints of an earlier sizing, so endpoints have to be
// initialised after this call, not before it. The statuses are reset for all slots, including
// those beyond num_players.
void Peer2PeerBackend::SizeSession(int32_t num_players) {
    _num_players = num_players;
    SyncConfig config;
    config.listener = _callbacks;
    config.num_prediction_frames = kPredictionFrames;
    config.num_players = num_players;
    config.input_size = _input_size;
    _sync.Init(config);
    // Applied from the kept flag, so a KeepEveryState call made before the session was sized still
    // holds afterwards.
    _sync.SaveOnlyReachableFrames(!_keep_every_state);
    _endpoints = std::make_unique<std::unique_ptr<UdpProtocol>[]>(static_cast<size_t>(num_players > 0 ? num_players : 0));
    for (int32_t i = 0; i < num_players; i++) _endpoints[static_cast<size_t>(i)] = std::make_unique<UdpProtocol>();
    for (ConnectStatus& status : _local_connect_status) status = ConnectStatus::Reset();
}

// The endpoints deregister nothing: the poll list goes with them.
Peer2PeerBackend::~Peer2PeerBackend() = default;

// The port is asked of the socket because a session opened on port 0 learns its number from the
// system. 0 is the answer when there is no socket or the query fails.
uint16_t Peer2PeerBackend::LocalPort() const {
    auto* socket = static_cast<UdpSocket*>(_udp.backend());
    NetAddress local{};
    if (socket == nullptr || Net_LocalAddress(socket->handle(), &local) != 0) return 0;
    return local.port;
}

void Peer2PeerBackend::RaiseEvent(const SessionEvent& event) {
    if (_callbacks != nullptr) _callbacks->OnEvent(event);
}

void Peer2PeerBackend::RaisePlayerEvent(SessionEventCode code, int32_t player) {
    SessionEvent event{};
    event.code = code;
    event.u.peer.player = player;
    RaiseEvent(event);
}

// The endpoint gets the shared connect status array, not a copy made here, and the timers
// currently kept, which is how a timeout set before the player was added takes effect. Synchronize
// comes last, once the endpoint is fully configured.
void Peer2PeerBackend::InitEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t ip, uint16_t port) {
    endpoint.Init(&_udp, &_poll, queue, ip, port, _local_connect_status, _session_value);
    endpoint.SetDisconnectTimeout(static_cast<uint32_t>(_disconnect_timeout));
    endpoint.SetDisconnectNotifyStart(static_cast<uint32_t>(_disconnect_notify_start));
    endpoint.Synchronize();
}

RollbackError Peer2PeerBackend::AddPlayer(const PlayerRecord* player, int32_t* handle) {
    if (player == nullptr) return RollbackError::InvalidRequest;
    if (player->type == PlayerType::Spectator) {
        if (_num_spectators == kMaxSpectators) return RollbackError::TooManySpectators;
        // PushSpectatorFrames sends each confirmed frame once to the spectators present, so one
        // joining a running game would miss the frames already pushed.
        if (!_synchronizing) return RollbackError::InvalidRequest;
        // Spectators get every player's input of a frame in one record.
        if (_input_size * _num_players > GameInput::kMaxBytes) return RollbackError::InvalidRequest;
        const int32_t slot = _num_spectators++;
        // The caller's handle is not written for a spectator. Its number in events is 1000 plus
        // the slot, so slot 2 is reported as 1002, clear of the player queues 0 to 3.
        InitEndpoint(*_spectators[slot], 1000 + slot, player->address, player->port);
        return RollbackError::Ok;
    }
    if (player->player_num < 1 || player->player_num > _num_players) return RollbackError::PlayerOutOfRange;
    const int32_t queue = player->player_num - 1;
    if (handle != nullptr) *handle = queue;
    if (player->type == PlayerType::Remote) {
        // Adding a remote player puts the session into synchronising, whatever it was before:
        // input is refused until CheckInitialSync has seen the new endpoint run.
        _synchronizing = true;
        InitEndpoint(*_endpoints[static_cast<size_t>(queue)], queue, player->address, player->port);
    } else {
        // No endpoint is initialised for a local player here. Other methods rely on that: loops
        // that send input or collect delays skip uninitialised endpoints, and DisconnectPlayer
        // takes a handle without one to be local.
        _local_player = queue;
    }
    return RollbackError::Ok;
}

RollbackError Peer2PeerBackend::AddLocalInput(int32_t handle, const void* values, int32_t size) {
    if (!ValidHandle(handle)) return RollbackError::PlayerOutOfRange;
    if (_sync.InRollback()) return RollbackError::InRollback;
    if (_synchronizing) return RollbackError::NotSynchronized;
    // The queue holds inputs of the session's size: a longer block is cut, a shorter one padded.
    GameInput input;
    input.Init(nullptr, _input_size);
    if (values != nullptr && size > 0)
        std::memcpy(input.bits, values, static_cast<size_t>(std::min(size, input.StoredBytes())));
    if (!_sync.AddLocalInput(handle, input)) return RollbackError::PredictionThreshold;
    // The frame is looked at after the synchroniser has had the input. With NullFrame there,
    // neither the status nor the peers are told of a frame.
    if (input.frame != GameInput::NullFrame) {
        Log("setting local connect status for local queue %d to %d.\n", handle, input.frame);
        // Recorded before sending, because the endpoints share this array: whatever they read from
        // it while sending already counts this frame.
        _local_connect_status[handle].SetLastFrame(input.frame);
        for (int32_t i = 0; i < _num_players; i++)
            if (_endpoints[static_cast<size_t>(i)]->IsInitialized()) _endpoints[static_cast<size_t>(i)]->SendInput(input);
    }
    return RollbackError::Ok;
}

RollbackError Peer2PeerBackend::SyncInput(void* values, int32_t size, int32_t* disconnect_flags) {
    if (_synchronizing) return RollbackError::NotSynchronized;
    // The buffer takes the inputs of all players side by side: four players with 8 bytes each need
    // at least 32.
    if (values == nullptr || size < _num_players * _input_size) return RollbackError::InvalidRequest;
    const int32_t flags = _sync.SynchronizeInputs(values, size);
    if (disconnect_flags != nullptr) *disconnect_flags = flags;
    return RollbackError::Ok;
}

// The counter moves before the poll, so the simulation check and the frame number given to the
// endpoints already refer to the new frame.
RollbackError Peer2PeerBackend::AdvanceFrame() {
    Log("End of frame (%d)...\n", _sync.GetFrameCount());
    _sync.IncrementFrame();
    return Poll();
}

RollbackError Peer2PeerBackend::Poll() {
    if (_failed) return RollbackError::GeneralFailure;
    // In relay play nothing but the network moves until the relay has answered.
    if (_relay != nullptr && !_relay->IsConnected()) {
        PollSinks(_poll);
        return RollbackError::Ok;
    }
    // A frame advanced while a rollback is replaying arrives here through AdvanceFrame. Going on
    // would drain events and could start a second rollback inside the first.
    if (_sync.InRollback()) return RollbackError::Ok;
    PollSinks(_poll);
    PollRelayEvents();
    // Events are drained before the simulation check, so a remote input that arrived in this poll
    // can correct a wrong prediction in the same poll.
    PollUdpProtocolEvents();
    AnnounceAbsentPlayers();
    if (_synchronizing) {
        CheckInitialSync();
        return _failed ? RollbackError::GeneralFailure : RollbackError::Ok;
    }
    if (!_sync.CheckSimulation()) _failed = true;
    const int32_t current_frame = _sync.GetFrameCount();
    for (int32_t i = 0; i < _num_players; i++)
        if (_endpoints[static_cast<size_t>(i)]->IsInitialized())
            _endpoints[static_cast<size_t>(i)]->SetLocalFrameNumber(current_frame);
    // With two players there is no third machine whose view has to be merged, so the local record
    // is enough; with more, the frame has to be one that the other running peers hold as well.
    const int32_t total_min_confirmed = _num_players <= 2 ? Poll2Players() : PollNPlayers();
    Log("last confirmed frame in p2p backend is %d.\n", total_min_confirmed);
    // The bound itself means every player is disconnected: no frame is confirmed by that, and
    // pushing up to it would never end.
    if (total_min_confirmed >= 0 && total_min_confirmed != kFrameBound) {
        // The spectators' frames are read back out of the synchroniser, so they are taken before
        // it is told that they are settled.
        PushSpectatorFrames(total_min_confirmed);
        Log("setting confirmed frame in sync to %d.\n", total_min_confirmed);
        _sync.SetLastConfirmedFrame(total_min_confirmed);
    }
    RecommendTimeSync(current_frame);
    return _failed ? RollbackError::GeneralFailure : RollbackError::Ok;
}

// Each endpoint is emptied before the next. A disconnect does not end the loop: inputs still
// waiting behind it are dropped by OnRemoteConnectStatus, which finds the queue disconnected.
void Peer2PeerBackend::PollUdpProtocolEvents() {
    UdpProtocolEvent event;
    for (int32_t i = 0; i < _num_players; i++)
        while (_endpoints[static_cast<size_t>(i)]->GetEvent(&event)) OnRemoteConnectStatus(event, i);
    for (int32_t s = 0; s < _num_spectators; s++)
        while (_spectators[s]->GetEvent(&event)) OnSpectatorEvent(event, s);
}

// The result is the lowest last frame among the queues still connected here: with queue 0 at 12
// and queue 1 at 9, frame 9 is confirmed. When both are disconnected the bound is returned
// unchanged, and Poll ignores it.
int32_t Peer2PeerBackend::Poll2Players() {
    int32_t total = kFrameBound;
    for (int32_t i = 0; i < _num_players; i++) {
        bool connected = true;
        UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        if (endpoint.IsRunning()) {
            int32_t ignore = 0;
            // Endpoint i is asked about queue i, which is its peer's word about itself.
            connected = endpoint.GetPeerConnectStatus(i, &ignore);
        }
        const ConnectStatus local = _local_connect_status[i];
        if (!local.Disconnected()) total = std::min(total, local.LastFrame());
        Log("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n", local.Disconnected() ? 0 : 1,
            local.LastFrame(), total);
        if (!connected && !local.Disconnected()) {
            Log("disconnecting i %d by remote request.\n", i);
            // The running minimum already includes this queue's own last frame, so the cut is
            // never later than the last input received from it. That frame also stays in the total
            // for this poll; from the next one the queue no longer counts.
            DisconnectPlayerQueue(i, total);
        }
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

// Endpoints that are not running are left out, so a departed peer cannot hold the minimum back
// with its last word. The two frames in the report can differ: if one peer still counts the queue
// in at 12, another gave it up at 15 and this machine holds 17, then min is 12 and given_up_at is
// 15.
Peer2PeerBackend::QueueReport Peer2PeerBackend::ReportOfQueue(int32_t queue, bool log) const {
    QueueReport report;
    for (int32_t i = 0; i < _num_players; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        if (!endpoint.IsRunning()) {
            if (log) Log("  endpoint %d: ignoring... not running.\n", i);
            continue;
        }
        int32_t last_received = 0;
        const bool connected = endpoint.GetPeerConnectStatus(queue, &last_received);
        report.connected = report.connected && connected;
        report.min = std::min(report.min, last_received);
        if (!connected) report.given_up_at = std::min(report.given_up_at, last_received);
        if (log)
            Log("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", i, connected ? 1 : 0,
                last_received, report.min);
    }
    const ConnectStatus local = _local_connect_status[queue];
    // After a local disconnect the last frame is the cut already made. Leaving it out lets the
    // peers' reports be compared with that cut in DisconnectGivenUpQueues.
    if (!local.Disconnected()) report.min = std::min(report.min, local.LastFrame());
    if (log)
        Log("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", local.Disconnected() ? 0 : 1,
            local.LastFrame(), report.min);
    return report;
}

void Peer2PeerBackend::DisconnectGivenUpQueues() {
    // Each disconnect stops the player's endpoint, so a player is picked at most once a poll.
    for (int32_t round = 0; round < _num_players; round++) {
        int32_t chosen = -1;
        QueueReport earliest;
        // The reports are taken afresh in each round, because the disconnect of the round before
        // stopped an endpoint and may have removed the only word against another queue.
        for (int32_t queue = 0; queue < _num_players; queue++) {
            const QueueReport report = ReportOfQueue(queue, false);
            if (report.connected) continue;
            // A later report of an earlier disconnect frame moves the disconnect back.
            const ConnectStatus local = _local_connect_status[queue];
            // For a queue already cut at 15, a report with a minimum of 15 changes nothing, while
            // one of 12 cuts it again at 12. Without this test the same queue would be
            // disconnected in every poll.
            if (local.Disconnected() && local.LastFrame() <= report.min) continue;
            // The comparison is strict, so on equal frames the lower queue number goes first.
            if (chosen == -1 || report.given_up_at < earliest.given_up_at) {
                chosen = queue;
                earliest = report;
            }
        }
        if (chosen == -1) return;
        Log("disconnecting queue %d by remote request.\n", chosen);
        // given_up_at decides the order, but the cut is made at min, the last frame that all the
        // reporting machines hold.
        DisconnectPlayerQueue(chosen, earliest.min);
    }
}

// Disconnects come first, so a player given up in this poll no longer limits the result. A queue
// cut only on this machine still counts, with the peers' frames, until a running endpoint's peer
// reports it gone too.
int32_t Peer2PeerBackend::PollNPlayers() {
    DisconnectGivenUpQueues();
    int32_t total = kFrameBound;
    for (int32_t queue = 0; queue < _num_players; queue++) {
        Log("considering queue %d.\n", queue);
        const QueueReport report = ReportOfQueue(queue, true);
        if (report.connected) total = std::min(total, report.min);
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

void Peer2PeerBackend::PushSpectatorFrames(int32_t total_min_confirmed) {
    if (_num_spectators == 0) return;
    const int32_t size = _input_size * _num_players;
    // AddPlayer refuses a spectator when the joint record would exceed kMaxBytes, which is what
    // keeps the size within this buffer.
    uint8_t bytes[GameInput::kMaxBytes];
    // The upper frame is included: with the next frame at 5 and 7 confirmed, frames 5, 6 and 7 go
    // out and the next is 8. The spectators share this one counter.
    while (_next_spectator_frame <= total_min_confirmed) {
        Log("pushing frame %d to spectators.\n", _next_spectator_frame);
        _sync.GetConfirmedInputs(bytes, size, _next_spectator_frame);
        GameInput input;
        input.Init(bytes, size);
        input.frame = _next_spectator_frame;
        for (int32_t s = 0; s < _num_spectators; s++) _spectators[s]->SendInput(input);
        _next_spectator_frame++;
    }
}

void Peer2PeerBackend::RecommendTimeSync(int32_t current_frame) {
    // Advice given at frame 300 sets the mark to 540, so the next can come at frame 541. When no
    // endpoint asks for a delay the mark stays, and the next poll looks again.
    if (current_frame <= _next_recommended_sleep || _num_players <= 0) return;
    int32_t interval = 0;
    // The largest delay wins, so the wait suits the peer this machine is furthest ahead of.
    for (int32_t i = 0; i < _num_players; i++)
        if (_endpoints[static_cast<size_t>(i)]->IsInitialized())
            interval = std::max(interval, _endpoints[static_cast<size_t>(i)]->RecommendFrameDelay());
    if (interval <= 0) return;
    _time_sync_frames += interval;
    SessionEvent event{};
    event.code = SessionEventCode::TimeSync;
    event.u.timesync.frames_ahead = interval;
    RaiseEvent(event);
    _next_recommended_sleep = current_frame + kRecommendationInterval;
}

RollbackError Peer2PeerBackend::DisconnectPlayer(int32_t handle) {
    if (!ValidHandle(handle)) return RollbackError::PlayerOutOfRange;
    const ConnectStatus status = _local_connect_status[handle];
    // This also absorbs the endpoint's own disconnect event for a player already cut, so no second
    // session event follows from it.
    if (status.Disconnected()) return RollbackError::PlayerDisconnected;
    if (_endpoints[static_cast<size_t>(handle)]->IsInitialized()) {
        Log("Disconnecting queue %d at frame %d by user request.\n", handle, status.LastFrame());
        DisconnectPlayerQueue(handle, status.LastFrame());
    } else {
        Log("Disconnecting local player %d at frame %d by user request.\n", handle, status.LastFrame());
        // A local player leaving means leaving all the remote ones. Each is cut at the current
        // frame, which leaves nothing to replay, so no rollback follows.
        for (int32_t i = 0; i < _num_players; i++)
            if (_endpoints[static_cast<size_t>(i)]->IsInitialized()) DisconnectPlayerQueue(i, _sync.GetFrameCount());
    }
    return _failed ? RollbackError::GeneralFailure : RollbackError::Ok;
}

// Stops the endpoint, records the cut and replays from it. At frame 20 with a cut at 14, the
// replay starts at 14; with generation 18 it starts at 18, and with 16 as the oldest saved frame
// it starts at 16.
void Peer2PeerBackend::DisconnectPlayerQueue(int32_t queue, int32_t syncto) {
    const int32_t framecount = _sync.GetFrameCount();
    _endpoints[static_cast<size_t>(queue)]->Disconnect();
    ConnectStatus& status = _local_connect_status[queue];
    Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
        queue, status.LastFrame(), syncto, framecount);
    // The status has to change before AdjustSimulation: the synchroniser works from the same
    // array, so the replayed frames already treat the player as gone.
    status.SetDisconnected(true);
    status.SetLastFrame(syncto);
    // The state before the first input not received is the one to go back to, but never one before
    // the current generation: a sync-on-frame settled those frames for every peer (it passes over
    // a player never heard from, whose last frame is -1). The saved ring reaches that far while the
    // barrier holds; should a peer's word still ask for more, the oldest saved frame is used.
    int32_t rollback_to = std::max(syncto, _sync.GetGeneration());
    if (rollback_to < framecount && rollback_to < _sync.OldestSavedFrame()) {
        Log("Queue %d's last frame %d is older than the saved states: adjusting from frame %d.\n", queue, syncto,
            _sync.OldestSavedFrame());
        rollback_to = _sync.OldestSavedFrame();
    }
    if (rollback_to < framecount) {
        Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, syncto);
        if (!_sync.AdjustSimulation(rollback_to)) _failed = true;
        Log("finished adjusting simulation.\n");
    }
    // Raised after the replay, so the listener hears of the loss when the game state already
    // accounts for it.
    RaisePlayerEvent(SessionEventCode::DisconnectedFromPeer, queue);
    // During synchronisation this player may have been the last one awaited, and the session can
    // then start without it.
    CheckInitialSync();
}

void Peer2PeerBackend::CheckInitialSync() {
    // A relay session the relay has not placed in a room has no players to wait for, and no game.
    if (!_synchronizing || _num_players == 0) return;
    for (int32_t i = 0; i < _num_players; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // An uninitialised endpoint, such as that of a player added as local, is not waited for,
        // nor is a player already disconnected.
        if (endpoint.IsInitialized() && !endpoint.IsRunning() && !_local_connect_status[i].Disconnected()) return;
    }
    for (int32_t s = 0; s < _num_spectators; s++)
        if (_spectators[s]->IsInitialized() && !_spectators[s]->IsRunning()) return;
    AnnounceAbsentPlayers();
    // The listener can hold the start back. The flag then stays set, so the following polls ask
    // again.
    if (_callbacks != nullptr && !_callbacks->MayStartRunning()) return;
    SessionEvent event{};
    event.code = SessionEventCode::Running;
    RaiseEvent(event);
    // Cleared after the event, so input is accepted once the listener has returned from handling
    // Running.
    _synchronizing = false;
}

void Peer2PeerBackend::OnUdpProtocolEvent(const UdpProtocolEvent& event, int32_t handle) {
    SessionEvent out;
    if (!Rollback_EndpointSessionEvent(event, handle, &out)) return;
    RaiseEvent(out);
    // Checked after the event is raised, so the listener hears that the last peer synchronised
    // before it hears Running.
    if (event.type == UdpProtocolEvent::Synchronized) CheckInitialSync();
}

void Peer2PeerBackend::OnRemoteConnectStatus(const UdpProtocolEvent& event, int32_t queue) {
    OnUdpProtocolEvent(event, queue);
    if (event.type == UdpProtocolEvent::Disconnected) {
        // The cut falls at the last frame received from this player, and the frames since then are
        // replayed without it.
        DisconnectPlayer(queue);
        return;
    }
    if (event.type != UdpProtocolEvent::Input) return;
    ConnectStatus& status = _local_connect_status[queue];
    if (status.Disconnected()) {
        Log("Dropping input for locally disconnected queue %d.\n", queue);
        return;
    }
    GameInput input = event.u.input;
    const int32_t current = status.LastFrame();
    // -1 means nothing has arrived yet. After that the frames must follow without a gap: with 7 as
    // the last one, 8 is taken while 7 and 9 are dropped.
    if (current != -1 && input.frame != current + 1) {
        Log("Dropping remote input (%d, %d) for queue %d: the queue expects frame %d.\n", input.generation, input.frame,
            queue, current + 1);
        return;
    }
    // The first input sets where the queue's frames continue from: one from further ahead than the
    // peer could have reached would have the queue fill every frame up to it.
    if (current == -1 &&
        static_cast<int64_t>(input.frame) > static_cast<int64_t>(_sync.GetFrameCount()) + UdpProtocol::kMostFramesAhead) {
        Log("Dropping remote input (%d, %d) for queue %d: further past frame %d than a peer can be.\n", input.generation,
            input.frame, queue, _sync.GetFrameCount());
        return;
    }
    if (input.size != _input_size) {
        Log("Dropping remote input of %d bytes for queue %d: the session's inputs have %d.\n", input.size, queue,
            _input_size);
        return;
    }
    _sync.AddRemoteInput(queue, input);
    Log("setting remote connect status for queue %d to %d\n", queue, event.u.input.frame);
    // The frame comes from the event, not from the copy given to the synchroniser, so the status
    // follows the peer's numbering whatever happened to the copy.
    status.SetLastFrame(event.u.input.frame);
}

// A spectator contributes no input, so losing one needs no cut and no rollback. Its slot stays
// counted and is not given to a later spectator.
void Peer2PeerBackend::OnSpectatorEvent(const UdpProtocolEvent& event, int32_t queue) {
    OnUdpProtocolEvent(event, 1000 + queue);
    if (event.type != UdpProtocolEvent::Disconnected) return;
    _spectators[queue]->Disconnect();
    RaisePlayerEvent(SessionEventCode::DisconnectedFromPeer, 1000 + queue);
}

void Peer2PeerBackend::OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) {
    for (int32_t i = 0; i < _num_players; i++) {
        UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // The bytes are passed along with the sender, because in relay play the players' endpoints
        // share the relay's address. The first endpoint to claim the message gets it, players
        // before spectators; a message nobody claims is dropped.
        if (endpoint.HandlesMsg(from, bytes, length)) {
            endpoint.OnMsg(bytes, length);
            return;
        }
    }
    for (int32_t s = 0; s < _num_spectators; s++) {
        if (_spectators[s]->HandlesMsg(from, bytes, length)) {
            _spectators[s]->OnMsg(bytes, length);
            return;
        }
    }
}

RollbackError Peer2PeerBackend::GetNetworkStats(NetworkStats* stats, int32_t handle) {
    if (!ValidHandle(handle)) return RollbackError::PlayerOutOfRange;
    // Both checks come before the record is cleared, so a refused call leaves the caller's figures
    // as they were.
    if (stats == nullptr) return RollbackError::InvalidRequest;
    *stats = NetworkStats{};
    _endpoints[static_cast<size_t>(handle)]->GetNetworkStats(stats);
    return RollbackError::Ok;
}

RollbackError Peer2PeerBackend::SetFrameDelay(int32_t handle, int32_t frame_delay) {
    if (!ValidHandle(handle)) return RollbackError::PlayerOutOfRange;
    _sync.SetFrameDelay(handle, frame_delay);
    return RollbackError::Ok;
}

// Kept for endpoints added later, and handed to the player endpoints already there (spectators
// keep what they started with).
RollbackError Peer2PeerBackend::SetPlayerTimer(int32_t* kept, void (UdpProtocol::*set)(uint32_t), int32_t milliseconds) {
    *kept = milliseconds;
    for (int32_t i = 0; i < _num_players; i++) {
        UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // An endpoint not yet initialised is skipped; InitEndpoint gives it the kept value later.
        if (endpoint.IsInitialized()) (endpoint.*set)(static_cast<uint32_t>(milliseconds));
    }
    return RollbackError::Ok;
}

RollbackError Peer2PeerBackend::SetDisconnectTimeout(int32_t milliseconds) {
    return SetPlayerTimer(&_disconnect_timeout, &UdpProtocol::SetDisconnectTimeout, milliseconds);
}

RollbackError Peer2PeerBackend::SetDisconnectNotifyStart(int32_t milliseconds) {
    return SetPlayerTimer(&_disconnect_notify_start, &UdpProtocol::SetDisconnectNotifyStart, milliseconds);
}

RollbackError Peer2PeerBackend::SyncOnFrame() {
    if (_num_players == 0) return RollbackError::SyncOnFrameNotReady;
    bool active[UDP_MSG_MAX_PLAYERS] = {};
    // A player whose endpoint is not running is passed as inactive.
    for (int32_t i = 0; i < _num_players; i++) active[i] = _endpoints[static_cast<size_t>(i)]->IsRunning();
    if (!_sync.SyncOnFrame(std::span<const bool>(active, static_cast<size_t>(_num_players))))
        return RollbackError::SyncOnFrameNotReady;
    // Reached after the synchroniser has agreed, so a refused request leaves the endpoints on the
    // generation they had.
    for (int32_t i = 0; i < _num_players; i++) _endpoints[static_cast<size_t>(i)]->OnNewGeneration(_sync.GetGeneration());
    return RollbackError::Ok;
}

void Peer2PeerBackend::GetSessionStats(SessionStats* stats) {
    if (_num_players == 0 || stats == nullptr) return;
    const uint32_t now = Rollback_Milliseconds();
    const Udp::Stats& counters = _udp.stats();
    const int32_t frames = _sync.GetFrameCount();
    if (_stats_time == 0) {
        // 0 means "no baseline": a clock reading 0 counts as 1.
        _stats_time = now != 0 ? now : 1;
        _stats_counters = counters;
        _stats_frame = frames;
        return;
    }
    // Unsigned subtraction gives the right span even when the millisecond counter wraps round
    // between two calls.
    const uint32_t elapsed = now - _stats_time;
    // A call that comes too early, like the one that takes the baseline, leaves the record
    // untouched, so the caller keeps showing the previous figures.
    if (elapsed < kStatsInterval) return;
    // Elapsed time is in milliseconds, so bytes times 8 gives kilobits per second: 4000 bytes in
    // 500 ms are 64. For counts the scale is 1000: 30 packets in 500 ms are 60 a second. The
    // product is formed in 64 bits.
    auto rate = [elapsed](uint64_t count, uint64_t scale) { return static_cast<uint32_t>(count * scale / elapsed); };
    stats->kbps_sent = rate(counters.bytesSent - _stats_counters.bytesSent, 8);
    stats->kbps_received = rate(counters.bytesReceived - _stats_counters.bytesReceived, 8);
    stats->packets_sent_per_second = rate(counters.packetsSent - _stats_counters.packetsSent, 1000);
    stats->packets_received_per_second = rate(counters.packetsReceived - _stats_counters.packetsReceived, 1000);
    stats->frames_per_second = rate(static_cast<uint32_t>(frames - _stats_frame), 1000);
    stats->rollback_frames = _sync.RollbackFrames();
    stats->local_frame_delay = _local_player >= 0 ? _sync.GetFrameDelay(_local_player) : 0;
    stats->time_sync_frames = _time_sync_frames;
    stats->SetPeerCount(_num_players - 1);
    int32_t filled = 0;
    // Entries are packed, so an index here is not a player handle: with three players and no
    // endpoint for handle 1, entries 0 and 1 describe handles 0 and 2. The second condition keeps
    // the writes within the announced peer count.
    for (int32_t i = 0; i < _num_players && filled < stats->peer_count; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        if (!endpoint.IsInitialized()) continue;
        NetworkStats network{};
        endpoint.GetNetworkStats(&network);
        stats->peers[filled++] = {network.local_frames_behind, network.remote_frames_behind, network.ping};
    }
    // The baseline moves with each refresh, so the rates cover the time since the last one, while
    // the rollback and time-sync frames are running totals.
    _stats_time = now != 0 ? now : 1;
    _stats_counters = counters;
    _stats_frame = frames;
}
