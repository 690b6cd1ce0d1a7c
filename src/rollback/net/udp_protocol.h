#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "rollback/core/game_input.h"
#include "rollback/core/input_queue.h"
#include "rollback/core/session.h"
#include "rollback/core/time_sync.h"
#include "rollback/net/udp_msg.h"
#include "rollback/net/udp_transport.h"

// One endpoint of a rollback session: the connection to one remote player or spectator. It runs
// the handshake (five answered sync requests), sends the local inputs compressed against what the
// peer has acknowledged and resends them until acknowledged, decodes and acknowledges the peer's
// inputs, measures round trip and frame advantage, keeps the line alive, raises interruption and
// disconnection on silence (a peer that falls silent during the handshake is disconnected too),
// and for tests can delay and reorder its own datagrams ("rollback_network_delay",
// "rollback_oop_percent"). Every time is a reading of the core's u32 millisecond clock, compared by
// unsigned difference. Game thread only.
//
// Nothing a peer sends reaches an assertion: a datagram is checked whole (format, magic, sequence
// window, and for an Input that its frames continue the ones received, or that a new generation
// starts no further past this side's frame than a peer can be) before any of it is used.

struct UdpProtocolEvent {
    enum Type : int32_t {
        Unknown = -1,
        Connected = 0,
        Synchronizing = 1,
        Synchronized = 2,
        Input = 3,
        Disconnected = 4,
        NetworkInterrupted = 5,
        NetworkResumed = 6,
    };
    int32_t type = Unknown;
    union {
        GameInput input;
        struct {
            int32_t total;
            int32_t count;
        } synchronizing;
        struct {
            int32_t disconnect_timeout;
        } network_interrupted;
    } u{};

    UdpProtocolEvent() = default;
    explicit UdpProtocolEvent(Type kind) : type(kind) {}
};

class UdpProtocol : public IPollSink {
public:
    enum class State { Syncing, Running, Disconnected };

    static constexpr uint32_t kNumSyncPackets = 5;
    static constexpr uint32_t kSyncRetryInterval = 2000;
    static constexpr uint32_t kRunningRetryInterval = 200;
    static constexpr uint32_t kQualityReportInterval = 1000;
    static constexpr uint32_t kNetworkStatsInterval = 1000;
    static constexpr uint32_t kKeepAliveInterval = 200;
    static constexpr uint32_t kShutdownTimer = 5000;
    static constexpr int32_t kUdpHeaderSize = 28;
    static constexpr uint16_t kMaxSeqDistance = 0x8000;
    // The furthest past this side's frame a peer's input can be. A peer's prediction barrier and
    // both sides' frame delays keep it within a few dozen frames; an input further ahead than the
    // input queue's ring would overwrite inputs still to be simulated, and the queue would have to
    // fill every frame up to it.
    static constexpr int32_t kMostFramesAhead = InputQueue::kLength;

    // Reads the network simulation's two variables once.
    UdpProtocol();
    ~UdpProtocol() override;
    UdpProtocol(const UdpProtocol&) = delete;
    UdpProtocol& operator=(const UdpProtocol&) = delete;

    // `ip` in network order, `port` in host order; `localStatus` is the backend's array of
    // UDP_MSG_MAX_PLAYERS words (or null). Draws the magic and registers on the poll list.
    void Init(Udp* udp, PollList* list, int32_t queue, uint32_t ip, uint16_t port, ConnectStatus* localStatus,
              uint32_t sessionValue);
    void Synchronize();
    bool IsInitialized() const { return _udp != nullptr; }
    // Uninitialised from now on: it sends nothing more and claims no datagram (the local player's
    // endpoint in relay play, which only the relay's room made).
    void Detach() { _udp = nullptr; }
    // Whether the peer has been heard from at least once (and the endpoint not disconnected since).
    bool HasHeardFromPeer() const { return _connected; }
    bool IsRunning() const { return _current_state == State::Running; }
    State state() const { return _current_state; }
    // True when the player is not marked disconnected by this peer; `frame` its last frame.
    bool GetPeerConnectStatus(int32_t id, int32_t* frame) const;
    void SendInput(const GameInput& input);
    void SendInputAck();
    // Whether a datagram from `from` belongs to this endpoint: by the sender's address and port
    // (the relay's, in relay play), and in relay play (a session value) also by the queue the
    // relay writes into its first byte: a stranger who knows an index claims nothing.
    bool HandlesMsg(const NetAddress& from, const uint8_t* bytes, int32_t length) const;
    // The receive path; a datagram that fails any check is dropped with one log line.
    void OnMsg(const uint8_t* bytes, int32_t length);
    void Disconnect();
    bool GetEvent(UdpProtocolEvent* event);
    // Fills everything but the receive queue length.
    void GetNetworkStats(NetworkStats* stats) const;
    void SetLocalFrameNumber(int32_t localFrame);
    int32_t RecommendFrameDelay();
    void SetDisconnectTimeout(uint32_t ms) { _disconnect_timeout = ms; }
    void SetDisconnectNotifyStart(uint32_t ms) { _disconnect_notify_start = ms; }
    // Drops pending output of older generations at and after the new generation's first frame.
    void OnNewGeneration(int32_t generation);
    bool OnLoopPoll() override;

    // What tests observe.
    uint16_t magic_number() const { return _magic_number; }
    uint16_t remote_magic_number() const { return _remote_magic_number; }
    int32_t round_trip_time() const { return _round_trip_time; }
    int32_t kbps_sent() const { return _kbps_sent; }
    int32_t remote_frame_advantage() const { return _remote_frame_advantage; }
    const GameInput& last_received_input() const { return _last_received_input; }
    const std::deque<GameInput>& pending_output() const { return _pending_output; }

private:
    struct QueueEntry {
        uint32_t queue_time;
        NetAddress dest_addr;
        std::unique_ptr<UdpMsg> msg;
    };
    struct RoguePacket {
        uint32_t send_time = 0;
        NetAddress dest_addr{};
        std::unique_ptr<UdpMsg> msg;
    };

    // A message of the type, cleared; one sent before when there is one (`KeepSpare`).
    std::unique_ptr<UdpMsg> NewMsg(UdpMsgType type);
    void KeepSpare(std::unique_ptr<UdpMsg> msg);
    void SendMsg(std::unique_ptr<UdpMsg> msg);
    void PumpSendQueue();
    void SendToPeer(const NetAddress& dest, UdpMsg* msg);
    void SendSyncRequest();
    void SendPendingOutput();
    void QueueEvent(const UdpProtocolEvent& event);
    void LogMsg(const char* prefix, const UdpMsg& msg) const;
    // Why a datagram that passed the format check may still not be used; null when it may.
    const char* RefusalOf(const UdpMsg& msg) const;
    bool OnSyncRequest(const UdpMsg& msg);
    bool OnSyncReply(const UdpMsg& msg);
    bool OnInput(const UdpMsg& msg);
    bool OnQualityReport(const UdpMsg& msg);
    bool OnQualityReply(const UdpMsg& msg);
    bool OnInputAck(const UdpMsg& msg);
    void DropAckedOutput(int32_t ackGeneration, int32_t ackFrame);
    void UpdateNetworkStats();
    // Raises Disconnected once the peer has been silent since `heard` for longer than the
    // disconnect time-out.
    void DisconnectWhenSilent(uint32_t now, uint32_t heard);

    Udp* _udp = nullptr;
    NetAddress _peer_addr{};
    uint16_t _magic_number = 0;
    int32_t _queue = -1;
    uint16_t _remote_magic_number = 0;
    bool _connected = false;
    int32_t _send_latency = 0;
    int32_t _oop_percent = 0;
    RoguePacket _rogue_packet;
    std::deque<QueueEntry> _send_queue;
    // Messages sent, kept to be made again in place.
    static constexpr size_t kSpareMsgs = 4;
    std::vector<std::unique_ptr<UdpMsg>> _spare_msgs;

    int32_t _round_trip_time = 0;
    int32_t _packets_sent = 0;
    int32_t _bytes_sent = 0;
    int32_t _kbps_sent = 0;
    uint32_t _stats_start_time = 0;

    ConnectStatus* _local_connect_status = nullptr;
    ConnectStatus _peer_connect_status[UDP_MSG_MAX_PLAYERS];

    State _current_state = State::Syncing;
    uint32_t _roundtrips_remaining = 0;
    uint32_t _random = 0;
    bool _sync_request_received = false;
    uint32_t _last_quality_report_time = 0;
    uint32_t _last_network_stats_interval = 0;
    uint32_t _last_input_packet_recv_time = 0;

    int32_t _local_frame_advantage = 0;
    int32_t _remote_frame_advantage = 0;
    // This side's frame as the backend last set it: how far ahead a new generation may start.
    int32_t _local_frame = 0;

    std::deque<GameInput> _pending_output;
    GameInput _last_received_input;
    GameInput _last_sent_input;
    GameInput _last_acked_input;

    uint32_t _last_send_time = 0;
    uint32_t _last_recv_time = 0;
    // The last datagram of the peer read whole, used or not (the handshake's silence), and whether
    // there has been one.
    uint32_t _last_heard_time = 0;
    bool _heard_from_peer = false;
    uint32_t _last_sync_request_time = 0;
    uint32_t _shutdown_timeout = 0;
    bool _disconnect_event_sent = false;
    uint32_t _disconnect_timeout = 0;
    uint32_t _disconnect_notify_start = 0;
    bool _disconnect_notify_sent = false;

    uint16_t _next_send_seq = 0;
    uint16_t _next_recv_seq = 0;

    TimeSync _timesync;
    std::deque<UdpProtocolEvent> _event_queue;
    uint32_t _session_value = 0;

    // Scratch: the frames one Input message carries, and the datagram read by OnMsg.
    std::vector<GameInput> _frames;
    std::unique_ptr<UdpMsg> _received;
};
