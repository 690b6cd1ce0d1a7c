#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/values/value.h"
#include "support/console_capture.h"

// One networking event as a script sees it: async_load's numbers and texts, and the bytes of its
// buffer while the event runs.
struct NetEvent {
    int32_t subtype = 0;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    std::string bytes;
    bool bufferAlive = false;

    double Real(const std::string& key) const {
        auto it = reals.find(key);
        return it == reals.end() ? -1000 : it->second;
    }
    bool Has(const std::string& key) const { return reals.count(key) != 0 || texts.count(key) != 0; }
};

// The loopback address at a port (0: the system picks one as the socket binds).
sockaddr_in Loopback(int32_t port);

// A plain POSIX peer on loopback, written byte for byte from the wire format, that a test drives
// by hand. Every wait is bounded.
class LoopbackPeer {
public:
    LoopbackPeer() = default;
    explicit LoopbackPeer(int fd) : m_fd(fd) {}
    ~LoopbackPeer();
    LoopbackPeer(LoopbackPeer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    LoopbackPeer& operator=(LoopbackPeer&& other) noexcept;
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // A TCP client connected to 127.0.0.1:port.
    static LoopbackPeer Connect(int32_t port);
    int Fd() const { return m_fd; }
    void Send(const std::string& bytes);
    // Up to `count` bytes, waiting at most `ms` for them; what came.
    std::string Receive(size_t count, int ms = 2000);
    // Whether the other side has closed (a read gives 0 or a reset), within `ms`.
    bool ClosedByPeer(int ms = 2000);
    void Close();

private:
    int m_fd = -1;
};

// A TCP listener on 127.0.0.1 at a port the system picks.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 5);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int32_t Port() const { return m_port; }
    // The next connection, waiting at most `ms`.
    LoopbackPeer Accept(int ms = 2000);

private:
    int m_fd = -1;
    int32_t m_port = 0;
};

// A TCP port on 127.0.0.1 that the system picks and where nothing listens: the socket is bound
// and never listens, so every connection to it is refused, and no other program can take the port
// while the object lives (as it could one probed free and closed).
class LoopbackClosedPort {
public:
    LoopbackClosedPort();
    ~LoopbackClosedPort();
    LoopbackClosedPort(const LoopbackClosedPort&) = delete;
    LoopbackClosedPort& operator=(const LoopbackClosedPort&) = delete;
    int32_t Port() const { return m_port; }

private:
    int m_fd = -1;
    int32_t m_port = 0;
};

// A UDP socket on 127.0.0.1 at a port the system picks.
class LoopbackDatagrams {
public:
    LoopbackDatagrams();
    ~LoopbackDatagrams();
    LoopbackDatagrams(const LoopbackDatagrams&) = delete;
    LoopbackDatagrams& operator=(const LoopbackDatagrams&) = delete;
    int32_t Port() const { return m_port; }
    void SendTo(int32_t port, const std::string& bytes);
    // One datagram and its sender's port, waiting at most `ms`; empty when none came.
    std::string Receive(int32_t* fromPort = nullptr, int ms = 2000);
    // From now on, Receive drops datagrams from any port but `port`. The system may hand this
    // socket a port another program on the machine still sends to, and a test that counts what
    // its peer sent must not count those.
    void OnlyFrom(int32_t port) { m_onlyFrom = port; }

private:
    int m_fd = -1;
    int32_t m_port = 0;
    int32_t m_onlyFrom = 0;
};

class cvServer;
class cvSocket;

// The one client a server holds (its listening socket aside), or null when it holds none.
cvSocket* OnlyClient(const cvServer* server);

// Where a server's side of a connection stands after it was served once.
enum class PieceTaken { Waiting, Read, Gone };
// Sends the bytes in pieces of the given sizes, one at a time: each once the one before has left
// the peer (its send queue is empty, so the bytes sit at the other end) and `serve`, which serves
// the other end once, answered that they were read there. The pieces thus reach the server
// apart, as a peer that writes them some time apart sends them. The count of pieces read before
// `serve` answered that the other end had gone (or before `ms` passed).
size_t SendInPieces(LoopbackPeer& peer, const std::string& bytes, const std::vector<size_t>& pieces,
                    const std::function<PieceTaken()>& serve, int ms = 2000);
// The `serve` of `SendInPieces` for a server's one client: `serveOnce`, then whether that client
// has read all that came.
PieceTaken ServeClientOf(const cvServer* server, const std::function<void()>& serveOnce);

// The built-in callers of support/call_builtin.h, releasing the argument values afterwards.
double NetReal(const char* name, std::vector<RValue> arguments);
std::string NetError(const char* name, std::vector<RValue> arguments);
RValue NetCall(const char* name, std::vector<RValue> arguments);

// The port a server of the socket table listens on.
int32_t ServerPort(int32_t serverId);

// The framing header and payload, as an engine peer writes them.
std::string Framed(const std::string& payload);
// Little-endian words.
std::string Words(std::initializer_list<uint32_t> words);

// Every test starts with an empty socket table and no pending events, records what the
// asynchronous pump hands out, and leaves the table empty.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the network's poll and the asynchronous pump once; the events that came.
    std::vector<NetEvent> Pump();
    // Pumps until `count` events have come in all or `ms` have passed; every event seen.
    std::vector<NetEvent> PumpUntil(size_t count, int ms = 3000);
public:
    // Runs the network's poll and the pump, dropping the events.
    void PumpOnce() { Pump(); }

protected:
    // A buffer holding the bytes.
    static int32_t BufferOf(const std::string& bytes);

    ConsoleCapture console;
};
