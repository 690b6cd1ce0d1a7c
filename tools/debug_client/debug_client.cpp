/*
 * Speaks the client side of a debugger's TCP protocol and listens for UDP datagrams on the
 * loopback address. Attach connects, checks the server's greeting and logs in; after that Send
 * writes framed requests and ReadReply reads framed answers on the same socket, which Close gives
 * up. The numbers on the wire are little-endian 32-bit words, appended by PutU32 and read by
 * GetU32. A timeout becomes a deadline on a steady clock, so the several waits inside one call
 * share a single allowance.
 */
#include "debug_client/debug_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/wire_format.h"

namespace debugclient {

namespace {

constexpr uint32_t kBreakpoints = 9;
constexpr uint32_t kGameData = 2;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The cast keeps only 16 bits, so the caller checks the range first. Port 0 asks the kernel to
// choose a free one when binding.
sockaddr_in LoopbackAt(int32_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The host's first IPv4 address into `address` (its port kept).
bool ResolveHost(const std::string& host, sockaddr_in* address) {
    // A dotted address is taken as it is; only other names go through the resolver, whose wait no
    // timeout here bounds.
    if (inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// A connected socket, or -1 when the connection was refused or not made within the time (a
// host that does not answer is not waited for longer).
int ConnectWithin(const sockaddr_in& address, int timeoutMs) {
    // Non-blocking, so that connect returns at once with EINPROGRESS and poll can bound the wait.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int failure = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        pollfd entry{fd, POLLOUT, 0};
        socklen_t size = sizeof failure;
        // Time already used up is clamped to 0, because poll takes a negative timeout as forever.
        // A failed connect also makes the socket writable, so SO_ERROR has to tell success from
        // refusal.
        if (errno != EINPROGRESS || poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) {
            failure = -1;
        }
    }
    if (failure != 0) {
        close(fd);
        return -1;
    }
    // Blocking again: SendRaw would take a full send buffer's EAGAIN for a failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Also true on a hangup or a socket error; the recv that follows tells these from data.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;
}

} // namespace

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    StoreLittle(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

// Low word first: 0x0000000100000002 is written as 02 00 00 00 01 00 00 00.
void PutU64(std::vector<uint8_t>& bytes, uint64_t value) {
    PutU32(bytes, static_cast<uint32_t>(value));
    PutU32(bytes, static_cast<uint32_t>(value >> 32));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return offset <= bytes.size() ? ByteReader(bytes.data() + offset, bytes.size() - offset).U32() : 0;
}

DebugClient::~DebugClient() { Close(); }

void DebugClient::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// The timeout covers all the bytes, not each recv. On false, bytes already taken are lost to the
// stream, so a later read may start in the middle of a packet.
bool DebugClient::ReadExactly(uint8_t* bytes, size_t count, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    size_t got = 0;
    while (got < count) {
        if (!WaitReadable(m_fd, static_cast<int>(end - NowMs()))) return false;
        const ssize_t n = recv(m_fd, bytes + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool DebugClient::Attach(int32_t port, int timeoutMs, std::string* error) {
    return Attach("127.0.0.1", port, timeoutMs, error);
}

bool DebugClient::Attach(const std::string& host, int32_t port, int timeoutMs, std::string* error) {
    Close();
    if (port <= 0 || port > 65535) {
        *error = "no port " + std::to_string(port);
        return false;
    }
    sockaddr_in address = LoopbackAt(port);
    if (!ResolveHost(host, &address)) {
        *error = "no IPv4 address for " + host;
        return false;
    }
    const std::string where = host + ":" + std::to_string(port);
    const long long end = NowMs() + timeoutMs;
    // A refused connection is tried again every 20 ms until the deadline, which lets a server
    // start after its client. At least one attempt is made, even with a timeout of 0.
    while (m_fd < 0) {
        const int fd = ConnectWithin(address, static_cast<int>(end - NowMs()));
        if (fd >= 0) {
            m_fd = fd;
            break;
        }
        if (NowMs() >= end) {
            *error = "nothing listens on " + where;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int on = 1;
    // Small requests go out at once instead of waiting for earlier data to be acknowledged.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    uint8_t greeting[HANDSHAKE_GREETING_SIZE];
    // The server speaks first: the login is sent only once the greeting has arrived and matched.
    if (!ReadExactly(greeting, sizeof greeting, static_cast<int>(end - NowMs())) ||
        std::memcmp(greeting, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) != 0) {
        *error = "no greeting (refused, or not the engine's server)";
        Close();
        return false;
    }
    std::vector<uint8_t> login;
    for (uint32_t word : {LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16u, 0u}) PutU32(login, word);
    uint8_t reply[12];
    if (!SendRaw(login) || !ReadExactly(reply, sizeof reply, static_cast<int>(end - NowMs())) ||
        !Wire_StartsWith(reply, sizeof reply, REPLY_SIGNATURE_1, REPLY_SIGNATURE_2)) {
        *error = "the login was not answered";
        Close();
        return false;
    }
    return true;
}

std::vector<uint8_t> DebugClient::Request(uint32_t command, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, DEBUG_PACKET_MAGIC);
    PutU32(bytes, DEBUG_PACKET_HEADER_SIZE);
    PutU32(bytes, static_cast<uint32_t>(DEBUG_REQUEST_HEADER_BYTES + payload.size()));
    PutU32(bytes, command);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

bool DebugClient::Send(uint32_t command, const std::vector<uint8_t>& payload) { return SendRaw(Request(command, payload)); }

// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
// a false result where SIGPIPE would end the process.
bool DebugClient::SendRaw(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return m_fd >= 0;
}

// The reply keeps its 8 header bytes, so offsets into it count from the magic word.
bool DebugClient::ReadReply(std::vector<uint8_t>* reply, int timeoutMs) {
    if (m_fd < 0) return false;
    const long long end = NowMs() + timeoutMs;
    reply->assign(8, 0);
    if (!ReadExactly(reply->data(), 8, timeoutMs) || GetU32(*reply, 0) != DEBUG_PACKET_MAGIC) return false;
    const uint32_t length = GetU32(*reply, 4);
    // The length includes the header: 20 means 12 more bytes to read. Below 8 the subtraction
    // would wrap, and the upper bound is checked before memory is sized by a number from the peer.
    if (length < 8 || length > PACKET_MAX_RECORD) return false;
    reply->resize(length);
    return ReadExactly(reply->data() + 8, length - 8, static_cast<int>(end - NowMs()));
}

// Data still arriving is read and dropped. The descriptor stays open here; Close releases it.
bool DebugClient::WaitForClose(int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    uint8_t scratch[256];
    while (m_fd >= 0) {
        if (!WaitReadable(m_fd, static_cast<int>(end - NowMs()))) return false;
        if (recv(m_fd, scratch, sizeof scratch, 0) <= 0) return true;
    }
    return true;
}

// The length counts the terminating zero: "abc" gives 4, then 61 62 63 00.
void PutText(std::vector<uint8_t>& bytes, const std::string& text) {
    PutU32(bytes, static_cast<uint32_t>(text.size() + 1));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The length word and the final zero keep "foo" from matching inside "foobar". The 8-byte address
// starts 16 bytes before the first match: a match at 40 reads bytes 24 to 31. A result of 0 means
// not found.
uint64_t ScriptCodeAddress(const std::vector<uint8_t>& gameData, const std::string& name) {
    std::vector<uint8_t> needle;
    PutText(needle, name);
    const auto at = std::search(gameData.begin(), gameData.end(), needle.begin(), needle.end());
    if (at == gameData.end() || at - gameData.begin() < 16) return 0;
    const auto offset = static_cast<size_t>(at - gameData.begin()) - 16;
    return uint64_t{GetU32(gameData, offset)} | (uint64_t{GetU32(gameData, offset + 4)} << 32);
}

std::vector<uint8_t> OneBreakpoint(uint64_t address, bool set) {
    std::vector<uint8_t> payload;
    PutU32(payload, 1);
    PutU64(payload, address);
    PutU32(payload, set ? 1 : 0);
    PutU32(payload, 0); // no condition
    return payload;
}

// True means that the request was written; no answer to it is read here.
bool DebugClient::SendBreakpointOnScript(const std::string& script, int timeoutMs) {
    std::vector<uint8_t> gameData;
    if (!Send(kGameData) || !ReadReply(&gameData, timeoutMs)) return false;
    const uint64_t address = ScriptCodeAddress(gameData, script);
    return address != 0 && Send(kBreakpoints, OneBreakpoint(address, true));
}

bool DebugClient::SendEmptyBreakpoints() {
    std::vector<uint8_t> none;
    PutU32(none, 0);
    return Send(kBreakpoints, none);
}

PingListener::PingListener() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = LoopbackAt(0);
    socklen_t size = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
}

PingListener::~PingListener() {
    if (m_fd >= 0) close(m_fd);
}

// The buffer exceeds the largest UDP datagram, so none is cut short. An empty result stands for a
// timeout, a failure or an empty datagram alike.
std::vector<uint8_t> PingListener::Receive(int timeoutMs) {
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs)) return {};
    std::vector<uint8_t> bytes(65536);
    const ssize_t n = recv(m_fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

} // namespace debugclient
