#pragma once

#include <cstdint>
#include <memory>

#include "rollback/core/session.h"
#include "rollback/core/sync.h"
#include "rollback/net/relay_protocol.h"
#include "rollback/net/udp_protocol.h"
#include "rollback/net/udp_transport.h"

// The backend of a networked session played between two to four peers, directly or through a
// relay server, with up to 32 spectators following this machine: one UDP socket shared by one
// endpoint per remote player and per spectator, and a synchroniser. Each poll pumps the network, turns endpoint events into
// session events, works out which frames every player has confirmed, pushes those to the
// spectators, rolls back when a prediction was wrong and advises waiting when this side runs ahead.
//
// A player's handle is its queue, player number - 1; the spectator in slot s is reported as
// 1000 + s. Peer data never reaches an assertion: a remote input that does not continue its
// queue, has another size than the session's, or comes for a player already disconnected here is
// dropped with a log line. A handle outside the players answers PlayerOutOfRange.
//
// In relay play (p2p_relay.cpp) the backend starts with no players: a relay client logs in to the
// relay, whose answer gives the room's size and this machine's index; only then is the session
// sized, with every player's endpoint sending to the relay. Until the answer the poll only pumps
// the network. The relay also starts the game: a start mask disconnects the players left out,
// unless their input has already arrived, and each such player is announced as disconnected before
// the game runs. Nothing the relay sends reaches an assertion.
class Peer2PeerBackend : public Backend, public Udp::Callbacks {
public:
    static constexpr int32_t kMaxSpectators = 32;
    static constexpr int32_t kPredictionFrames = 8;
    // The highest frame number the core uses: the start of every confirmed-frame minimum.
    static constexpr int32_t kFrameBound = 0x0EFFFFFF;
    // Frames between two pieces of time-sync advice.
    static constexpr int32_t kRecommendationInterval = 240;
    static constexpr uint32_t kStatsInterval = 500;

    // Binds the socket to `local_port` (0: any free port). More than four players is an invariant
    // violation. The user value goes unused: only the relay's requests carry one.
    Peer2PeerBackend(SessionListener* listener, uint16_t local_port, int32_t num_players, int32_t input_size,
                     uint64_t user_value);
    // Relay play: the socket on any free port and a relay client towards `relay_address` (a host
    // text; one that cannot be resolved is logged, and the relay is then never reached).
    Peer2PeerBackend(SessionListener* listener, int32_t input_size, uint32_t session_value, const char* relay_address,
                     uint16_t relay_port, uint64_t user_value);
    ~Peer2PeerBackend() override;
    Peer2PeerBackend(const Peer2PeerBackend&) = delete;
    Peer2PeerBackend& operator=(const Peer2PeerBackend&) = delete;

    RollbackError Poll() override;
    RollbackError AddPlayer(const PlayerRecord* player, int32_t* handle) override;
    RollbackError AddLocalInput(int32_t handle, const void* values, int32_t size) override;
    RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags) override;
    RollbackError AdvanceFrame() override;
    RollbackError DisconnectPlayer(int32_t handle) override;
    RollbackError GetNetworkStats(NetworkStats* stats, int32_t handle) override;
    RollbackError SetFrameDelay(int32_t handle, int32_t frame_delay) override;
    RollbackError SetDisconnectTimeout(int32_t milliseconds) override;
    RollbackError SetDisconnectNotifyStart(int32_t milliseconds) override;
    RollbackError SyncOnFrame() override;
    // Relay play only (Unsupported otherwise); NotSynchronized before the relay has given a room.
    RollbackError RequestStartGame() override;
    RollbackError SetUserToken(const char* token) override;
    int32_t GetConfirmedFrame() override { return _sync.GetLastConfirmedFrame(); }
    // Refreshed at most every 500 ms; the first call only takes the baseline.
    void GetSessionStats(SessionStats* stats) override;

    void OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) override;
    void OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t length) override;

    virtual void OnUdpProtocolEvent(const UdpProtocolEvent& event, int32_t handle);
    virtual void OnRemoteConnectStatus(const UdpProtocolEvent& event, int32_t queue);
    virtual void OnSpectatorEvent(const UdpProtocolEvent& event, int32_t queue);

    // What tests observe.
    uint16_t LocalPort() const;
    const Udp& Transport() const { return _udp; }
    bool Synchronizing() const { return _synchronizing; }
    ConnectStatus LocalConnectStatus(int32_t queue) const { return _local_connect_status[queue]; }
    int32_t FrameCount() const { return _sync.GetFrameCount(); }
    int32_t Generation() const { return _sync.GetGeneration(); }
    int32_t NumSpectators() const { return _num_spectators; }
    int32_t FrameDelay(int32_t queue) const { return _sync.GetFrameDelay(queue); }
    // Frames simulated again since the session started, as of now (the statistics lag by up to
    // their refresh interval).
    int32_t RollbackFrames() const { return _sync.RollbackFrames(); }
    UdpProtocol& Endpoint(int32_t queue) { return *_endpoints[static_cast<size_t>(queue)]; }
    UdpProtocol& Spectator(int32_t slot) { return *_spectators[static_cast<size_t>(slot)]; }
    int32_t NumPlayers() const { return _num_players; }
    int32_t LocalPlayer() const { return _local_player; }
    UdpRelayProtocol* Relay() const { return _relay.get(); }
    // Every frame's state saved, for whoever reads their checksums (`SavedChecksum`); by default
    // only the frames a rollback can reach are.
    void KeepEveryState() {
        _keep_every_state = true;
        _sync.SaveOnlyReachableFrames(false);
    }
    // The checksum of the state saved at `frame`'s start, while the ring still holds it.
    bool SavedChecksum(int32_t frame, uint32_t* checksum) const {
        for (const SavedFrame& saved : _sync.Saved().frames) {
            if (saved.state == nullptr || saved.frame != frame) continue;
            *checksum = static_cast<uint32_t>(saved.checksum);
            return true;
        }
        return false;
    }

private:
    bool ValidHandle(int32_t handle) const { return handle >= 0 && handle < _num_players; }
    // The synchroniser, the endpoint array and every connect status for `num_players`.
    void SizeSession(int32_t num_players);
    void RaiseEvent(const SessionEvent& event);
    void RaisePlayerEvent(SessionEventCode code, int32_t player);
    void InitEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t ip, uint16_t port);
    void PollUdpProtocolEvents();
    int32_t Poll2Players();
    // What the running endpoints and this machine say of one player: whether every endpoint still
    // counts it in, the last frame all of them hold, and the earliest frame an endpoint gave it up
    // at (the bound while none did). `log` writes each endpoint's word.
    struct QueueReport {
        bool connected = true;
        int32_t min = kFrameBound;
        int32_t given_up_at = kFrameBound;
    };
    QueueReport ReportOfQueue(int32_t queue, bool log) const;
    // Disconnects (or moves back) every player a running endpoint's peer gave up, the one given up
    // at the earliest frame first. A peer given up by one player gives that player up in turn on
    // its request and says so to the others, so that two players' words can arrive together: the
    // first to be given up loses its endpoint, and with it its say about the other.
    void DisconnectGivenUpQueues();
    int32_t PollNPlayers();
    void PushSpectatorFrames(int32_t total_min_confirmed);
    void RecommendTimeSync(int32_t current_frame);
    void DisconnectPlayerQueue(int32_t queue, int32_t syncto);
    void CheckInitialSync();
    RollbackError SetPlayerTimer(int32_t* kept, void (UdpProtocol::*set)(uint32_t), int32_t milliseconds);
    // Relay play.
    void PollRelayEvents();
    void DelayedInit(int32_t num_players, int32_t local_player);
    void DisconnectAbsentEndpoints(uint32_t mask);
    // The disconnect event of every player the start left out, once each.
    void AnnounceAbsentPlayers();

    SessionListener* _callbacks;
    PollList _poll;
    ConnectStatus _local_connect_status[UDP_MSG_MAX_PLAYERS] = {ConnectStatus::Reset(), ConnectStatus::Reset(),
                                                             ConnectStatus::Reset(), ConnectStatus::Reset()};
    Sync _sync;
    Udp _udp;
    // Relay play only.
    std::unique_ptr<UdpRelayProtocol> _relay;
    std::unique_ptr<std::unique_ptr<UdpProtocol>[]> _endpoints;
    std::unique_ptr<UdpProtocol> _spectators[kMaxSpectators];
    int32_t _num_spectators = 0;
    int32_t _input_size;
    bool _synchronizing = true;
    int32_t _num_players;
    int32_t _next_recommended_sleep = 0;
    int32_t _time_sync_frames = 0;
    int32_t _next_spectator_frame = 0;
    int32_t _disconnect_timeout = 5000;
    int32_t _disconnect_notify_start = 750;
    uint32_t _session_value = 0;
    uint32_t _relay_ip = 0;
    uint16_t _relay_port = 0;
    // The statistics baseline: 0 before the first refresh.
    uint32_t _stats_time = 0;
    Udp::Stats _stats_counters{};
    int32_t _stats_frame = 0;
    int32_t _local_player = -1;
    // A state that could not be loaded back: every later poll answers GeneralFailure.
    bool _failed = false;
    bool _keep_every_state = false;
    // The players a start left out whose disconnect is still to be raised (bit i for player i). A
    // start request comes from a script, often inside the game's handling of another event: the
    // events wait for the poll, and at the latest come before the game runs.
    uint32_t _absent_unannounced = 0;
};
