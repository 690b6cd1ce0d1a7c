/*
 * Answers relay clients over one loopback UDP socket. The thread in Run drains the socket and
 * hands each datagram to OnDatagram, which tells relay messages from peer traffic by the magic at
 * the start. Answers that must arrive go through SendKept into m_outgoing and leave through
 * ResendDue, repeated until the client's acknowledgement erases them. The calls tests make share
 * this state with the thread, so m_mutex is taken at the entry points and the helpers beneath them
 * run with it held.
 */
#include "support/test_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

// The relay header: the magic, version 1, 3, 0, the type at byte 11, the message id at 12 to 15;
// each type's body follows at byte 16.
constexpr char kMagic[] = "ulkrelay";
constexpr size_t kHeaderSize = 16;
enum : uint8_t {
    kRequestInfo = 1,
    kConnectionRejected = 2,
    kResponseInfo = 3,
    kMsgAck = 6,
    kStartGameRequest = 7,
    kStartGame = 8,
};
constexpr auto kResendInterval = std::chrono::milliseconds(100);

std::string LittleEndian(uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Does not check the length: callers make sure offset + 4 bytes are there. Going from the last
// byte down, 02 01 00 00 reads as 0x0102; the cast to uint8_t keeps bytes above 0x7F from
// sign-extending.
uint32_t ReadU32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

std::string Message(uint8_t type, uint32_t id, const std::string& body) {
    std::string out(kMagic, 8);
    out += '\x01';
    out += '\x03';
    out += '\x00';
    out += static_cast<char>(type);
    out += LittleEndian(id);
    return out + body;
}

} // namespace

TestRelay::TestRelay(int32_t roomSize) : m_roomSize(roomSize) {
    // Non-blocking, so that Run can read until nothing is left and still get to its resends.
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof in;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&in), &length) != 0)
        throw std::runtime_error("the test relay could not bind a loopback socket");
    m_port = ntohs(in.sin_port);
    // Started last, when the socket is bound and the members declared after m_thread, the mutex
    // among them, are built.
    m_thread = std::thread([this] { Run(); });
}

TestRelay::~TestRelay() {
    m_stop = true;
    // Joined before the close, so the thread never uses a closed descriptor.
    m_thread.join();
    close(m_fd);
}

void TestRelay::Run() {
    char buffer[2048];
    while (!m_stop) {
        pollfd watched{m_fd, POLLIN, 0};
        // The 5 ms limit lets an idle relay still notice m_stop and send what is due.
        poll(&watched, 1, 5);
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An empty datagram gives 0 and is handled like the others; only an error, such as
            // nothing left to read, ends the draining.
            if (n < 0) break;
            OnDatagram({from.sin_addr.s_addr, ntohs(from.sin_port)}, std::string(buffer, static_cast<size_t>(n)));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ResendDue();
    }
}

void TestRelay::OnDatagram(const Address& from, const std::string& bytes) {
    // Held for the whole handling of one datagram. The mutex is not recursive, so nothing called
    // from here may lock it again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic, 8) == 0)
        OnRelayMessage(from, bytes);
    else
        ForwardPeerDatagram(from, bytes);
}

void TestRelay::OnRelayMessage(const Address& from, const std::string& bytes) {
    if (bytes.size() < kHeaderSize) return;
    const uint8_t type = static_cast<uint8_t>(bytes[11]);
    const uint32_t id = ReadU32(bytes, 12);
    if (type == kMsgAck) {
        // The key holds the address as well as the id, so a client can only clear messages sent to
        // itself. A repeated acknowledgement finds nothing to erase and does no harm.
        if (bytes.size() >= kHeaderSize + 4) m_outgoing.erase({from, ReadU32(bytes, kHeaderSize)});
        return;
    }
    // Sent raw with id 0 and not kept: a lost one is made up for when the client sends its message
    // again.
    if (m_acknowledge) SendRaw(from, Message(kMsgAck, 0, LittleEndian(id)));
    // The 28 bytes are 12 that are skipped and the 16 of the token.
    if (type == kRequestInfo && bytes.size() >= kHeaderSize + 28) {
        std::array<uint8_t, 16> token{};
        std::memcpy(token.data(), bytes.data() + kHeaderSize + 12, token.size());
        m_tokens.push_back(token);
        // A request sent again before our acknowledgement arrived has its answer already.
        if (IndexOf(from) >= 0) return;
        // Tested before the room's size, so a chosen reason wins over a full room. A rejected
        // address does not join m_players, so its next request is judged afresh.
        if (m_rejectReason >= 0) {
            SendKept(from, kConnectionRejected, std::string(1, static_cast<char>(m_rejectReason)));
        } else if (static_cast<int32_t>(m_players.size()) >= m_roomSize) {
            SendKept(from, kConnectionRejected, std::string(1, '\x01'));
        } else {
            // Joins before the body is built, so the index is the size less one: in a room of 2
            // the bodies are 2, 0 and then 2, 1, and a third client is rejected.
            m_players.push_back(from);
            std::string body;
            body += static_cast<char>(m_roomSize);
            body += static_cast<char>(m_players.size() - 1);
            SendKept(from, kResponseInfo, body);
        }
    } else if (type == kStartGameRequest && bytes.size() >= kHeaderSize + 4 && IndexOf(from) >= 0) {
        const uint32_t mask = ReadU32(bytes, kHeaderSize);
        m_startRequests.push_back(mask);
        for (const Address& player : m_players) SendKept(player, kStartGame, LittleEndian(mask));
    }
}

void TestRelay::ForwardPeerDatagram(const Address& from, std::string bytes) {
    const int32_t sender = IndexOf(from);
    // Five bytes are the least that hold the target in byte 4. What is dropped here or for an
    // unknown target is not counted as forwarded.
    if (sender < 0 || bytes.size() < 5) return;
    const uint8_t target = static_cast<uint8_t>(bytes[4]);
    if (target >= m_players.size()) return;
    bytes[0] = static_cast<char>(sender);
    m_forwarded++;
    SendRaw(m_players[target], bytes);
}

void TestRelay::SendKept(const Address& to, uint8_t type, const std::string& body) {
    const uint32_t id = m_nextId++;
    Outgoing& kept = m_outgoing[{to, id}];
    // Due at once, so the ResendDue that follows does the first sending too, along with anything
    // else that is due.
    kept = Outgoing{to, Message(type, id, body), Clock::now()};
    ResendDue();
}

void TestRelay::SendRaw(const Address& to, const std::string& bytes) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = to.first;
    in.sin_port = htons(to.second);
    sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&in), sizeof in);
}

void TestRelay::ResendDue() {
    const Clock::time_point now = Clock::now();
    for (auto& [key, kept] : m_outgoing) {
        if (kept.next > now) continue;
        SendRaw(kept.to, kept.bytes);
        // Counted from this sending, not from the old due time, so a late pass sends a message
        // once rather than catching up.
        kept.next = now + kResendInterval;
    }
}

// Players are only ever appended, so an index given out in response-info stays valid for the
// relay's life.
int32_t TestRelay::IndexOf(const Address& from) const {
    for (size_t i = 0; i < m_players.size(); i++)
        if (m_players[i] == from) return static_cast<int32_t>(i);
    return -1;
}

void TestRelay::RejectWith(uint8_t reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rejectReason = reason;
}

void TestRelay::AcknowledgeNothing() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acknowledge = false;
}

void TestRelay::SendStartGame(int32_t player, uint32_t mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (player >= 0 && player < static_cast<int32_t>(m_players.size()))
        SendKept(m_players[static_cast<size_t>(player)], kStartGame, LittleEndian(mask));
}

int32_t TestRelay::Players() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_players.size());
}

std::vector<uint32_t> TestRelay::StartRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_startRequests;
}

std::vector<std::array<uint8_t, 16>> TestRelay::Tokens() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokens;
}

int32_t TestRelay::ForwardedDatagrams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_forwarded;
}

int32_t TestRelay::Unacknowledged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_outgoing.size());
}
