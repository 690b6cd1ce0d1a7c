#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rollback/core/session.h"
#include "rollback/net/relay_msg.h"
#include "rollback/net/udp_transport.h"

// The client side of a relay server: it asks for a place in a room (session value, user value and
// user token), keeps each of its own messages by id and sends it again every 100 ms until the
// relay acknowledges it, acknowledges every message the relay sends, and turns the relay's answers
// into events for the peer-to-peer backend. Game thread only, driven from the backend's poll list.
//
// Only datagrams from the relay's own address and port are its (HandlesMsg). Nothing the relay
// sends reaches an assertion: a room it describes that the backend could not hold (a size outside
// 1 to 4, an index not below the size) is taken as a rejection. The user token is a credential: it
// is never logged or printed, not even when it is refused.

// What the relay's answers mean to the backend.
struct RelayEvent {
    enum Type : int32_t {
        kConnected = 0,
        kConnectionRejected = 1,
        kGameFull = 2,
        kStartGame = 3,
        kNotSupportedProtocolVersion = 4,
    };
    int32_t type = kConnectionRejected;
    union {
        struct {
            int32_t room_size;
            int32_t you;
        } connected;
        struct {
            uint32_t peers; // bit i set for each player index that plays
        } start_game;
        struct {
            uint8_t reason;
            // The wire carries no text: it stays empty, and always ends in a NUL.
            char text[257];
        } not_supported;
    } u{};
};

class UdpRelayProtocol : public IPollSink {
public:
    static constexpr uint32_t kResendInterval = 100;
    // Every message counts this many bytes in the statistics: its size in memory, not on the wire.
    static constexpr uint32_t kCountedMessageBytes = 280;
    static constexpr int32_t kMaxRoomSize = 4;

    enum class State { NothingSent, WaitingForAnswer, Answered };

    // `relay_ip` in network order, `relay_port` in host order.
    UdpRelayProtocol(Udp* udp, uint32_t session_value, uint32_t relay_ip, uint16_t relay_port, uint64_t user_value);
    ~UdpRelayProtocol() override = default;
    UdpRelayProtocol(const UdpRelayProtocol&) = delete;
    UdpRelayProtocol& operator=(const UdpRelayProtocol&) = delete;

    // Sends what is due again; at the first poll, request-info. Always true.
    bool OnLoopPoll() override;
    // One message from the relay (the caller has checked HandlesMsg).
    void OnMsg(const UdpRelayMsg& msg);
    // The oldest event, removed; false when there is none.
    bool GetEvent(RelayEvent* event);
    void SendStartGameRequest(uint32_t peers);
    // InvalidUserToken for a text that is not a UUID (the token before stays); must come before
    // the first poll to reach request-info.
    RollbackError SetUserToken(const char* text);
    // The relay has answered request-info (placed us in a room or refused us).
    bool IsConnected() const { return _state == State::Answered; }
    bool HandlesMsg(const NetAddress& from) const;
    // Messages not yet acknowledged as the send queue, ping -1, frames behind -10 and -1, and the
    // bandwidth since the first query.
    void GetNetworkStats(NetworkStats* stats);

    // "^[A-Fa-f0-9-]{36}$", then the hexadecimal digits in pairs in text order (dashes skipped, an
    // odd last digit ignored), which must make exactly 16 bytes. A refusal is printed on standard
    // output without the text.
    static std::optional<std::array<uint8_t, 16>> ParseUuid(const char* text);

    // What tests observe.
    State state() const { return _state; }
    size_t WaitingMessages() const { return _msg_by_id.size(); }

private:
    struct Waiting {
        uint32_t next_send_time;
        UdpRelayMsg msg;
    };

    void SendMsg(UdpRelayMsg msg);
    void ResendDue();
    void SendAck(uint32_t acked_id);
    void WriteAndSend(const UdpRelayMsg& msg);
    void CountSent();
    void RaiseEvent(const RelayEvent& event, const char* name);
    void OnRejected(uint8_t reason);
    void OnResponseInfo(const UdpRelayMsg& msg);
    static void LogMsg(const char* prefix, const UdpRelayMsg& msg);

    Udp* _udp;
    uint32_t _session_value;
    NetAddress _relay_addr;
    uint64_t _user_value;
    uint8_t _user_token[16] = {};
    uint32_t _next_message_id = 0;
    State _state = State::NothingSent;
    std::map<uint32_t, Waiting> _msg_by_id;
    // Taken from `_event_head` on; emptied whole once every event is taken, so that a steady
    // stream of events allocates nothing (an event is too large for a deque's blocks).
    std::vector<RelayEvent> _event_queue;
    size_t _event_head = 0;
    uint32_t _packets_sent = 0;
    uint32_t _bytes_sent = 0;
    uint32_t _stats_start_time = 0;
};
