#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A relay server of the tests' own, on 127.0.0.1 at a port the system picks, polled on a thread of
// its own. It keeps what a relay client relies on, written byte for byte from the wire layout (not
// through the engine's message code):
// - every message a client sends is acknowledged by its message id (unless told to acknowledge
//   nothing);
// - request-info gets response-info (the room size set here, player indexes in order of arrival)
//   or, when told to, connection-rejected with the reason chosen; a client past the room's size
//   gets connection-rejected with reason 1 (the room is full);
// - a peer datagram from a room player goes to the room player named in its byte 4, with its byte
//   0 rewritten to the sender's index;
// - a start-game request gets start-game with the request's mask, sent to every player of the room;
// - its own messages are sent again every 100 ms until acknowledged.
class TestRelay {
public:
    explicit TestRelay(int32_t roomSize);
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    uint16_t Port() const { return m_port; }

    // Later request-info messages are rejected with `reason` (from then on).
    void RejectWith(uint8_t reason);
    void AcknowledgeNothing();
    // A start-game with `mask` to one room player only, as a relay might send it on its own.
    void SendStartGame(int32_t player, uint32_t mask);

    // What tests observe.
    int32_t Players() const;
    std::vector<uint32_t> StartRequests() const;
    // The tokens of the request-info messages received, in order, one per message.
    std::vector<std::array<uint8_t, 16>> Tokens() const;
    int32_t ForwardedDatagrams() const;
    // Relay messages sent and not yet acknowledged.
    int32_t Unacknowledged() const;

private:
    using Clock = std::chrono::steady_clock;
    using Address = std::pair<uint32_t, uint16_t>; // network-order address, host-order port
    struct Outgoing {
        Address to;
        std::string bytes;
        Clock::time_point next;
    };

    void Run();
    void OnDatagram(const Address& from, const std::string& bytes);
    void OnRelayMessage(const Address& from, const std::string& bytes);
    void ForwardPeerDatagram(const Address& from, std::string bytes);
    // A message of the relay's own, kept until acknowledged.
    void SendKept(const Address& to, uint8_t type, const std::string& body);
    void SendRaw(const Address& to, const std::string& bytes);
    void ResendDue();
    int32_t IndexOf(const Address& from) const;

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    int32_t m_roomSize;
    int32_t m_rejectReason = -1;
    bool m_acknowledge = true;
    std::vector<Address> m_players;
    uint32_t m_nextId = 0;
    std::map<std::pair<Address, uint32_t>, Outgoing> m_outgoing;
    std::vector<uint32_t> m_startRequests;
    std::vector<std::array<uint8_t, 16>> m_tokens;
    int32_t m_forwarded = 0;
};
