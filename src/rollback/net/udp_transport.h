#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/net/relay_msg.h"

// The one non-blocking IPv4 UDP socket a rollback session owns (apart from the networking
// built-ins' sockets), the `Udp` object that counts its traffic and hands every received datagram
// to the backend, and the poll list through which a backend drives it, its endpoints and its relay
// connection once per poll. Game thread only; no call waits.

// Everything on a poll list.
class IPollSink {
public:
    virtual ~IPollSink() = default;
    virtual bool OnLoopPoll() { return true; }
};

// The backend's poll list, in registration order; it does not own its members.
using PollList = std::vector<IPollSink*>;

// Calls every member's OnLoopPoll in order; true when at least one answered false.
bool PollSinks(const PollList& list);

// Seeds the C runtime's generator (which only the network simulation's jitter draws from) with the
// core's clock plus the process id; answers 1. Sessions do not call it.
int SeedRandom();

// A datagram transport.
class UdpBackend {
public:
    virtual ~UdpBackend() = default;
    virtual void SendTo(const void* bytes, int32_t length, int flags, const NetAddress& to) = 0;
    // The datagram's length, or -1 when nothing could be received. A datagram longer than `size`
    // answers its whole length with `truncated` set, its bytes not to be read.
    virtual int32_t ReceiveFrom(void* buffer, NetAddress* sender, int32_t size, bool* truncated) = 0;
    // Whether the datagram ReceiveFrom just gave was the last one waiting when the transport last
    // asked the system: the poll then stops without asking again for nothing. False when unknown.
    virtual bool Drained() const { return false; }
};

// Socket options reuse-address on, lingering off, non-blocking, bound to any address at `port` (0:
// the system's choice). NET_INVALID after a failure, which is logged.
NetHandle CreateSocket(uint16_t port);

// A socket made by CreateSocket; every send and receive logs its outcome. Without a handle every
// send and receive fails with a logged error.
class UdpSocket : public UdpBackend {
public:
    explicit UdpSocket(uint16_t port);
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void SendTo(const void* bytes, int32_t length, int flags, const NetAddress& to) override;
    // The datagrams come from the system a batch at a time (one call for all that wait, up to
    // kBatch), and are handed out one by one.
    int32_t ReceiveFrom(void* buffer, NetAddress* sender, int32_t size, bool* truncated) override;
    bool Drained() const override { return _next == _count && _count < kBatch; }
    NetHandle handle() const { return _handle; }

private:
    static constexpr int32_t kBatch = 8;
    NetHandle _handle;
    std::unique_ptr<uint8_t[]> _batch; // kBatch rooms of _room bytes
    int32_t _room = 0;
    NetDatagram _received[kBatch]{};
    int32_t _count = 0;
    int32_t _next = 0;
};

class Udp : public IPollSink {
public:
    // The receiver of datagrams (the backends).
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        virtual void OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) = 0;
        virtual void OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t length) = 0;
    };

    struct Stats {
        uint32_t packetsSent = 0;
        uint32_t packetsReceived = 0;
        uint32_t bytesSent = 0;
        uint32_t bytesReceived = 0;
    };

    // The receive buffer: a longer datagram is counted and dropped unread, ending the poll's loop.
    static constexpr int32_t kReceiveBufferSize = 1200;

    // Makes the socket bound to `port`, keeps the callbacks and registers on the poll list.
    void Init(uint16_t port, PollList* list, Callbacks* callbacks);
    // Tests put a transport of their own in place of the socket.
    void Init(std::unique_ptr<UdpBackend> backend, PollList* list, Callbacks* callbacks);
    // Counts the datagram, then sends it.
    void SendTo(const void* bytes, int32_t length, int flags, const NetAddress& to);
    // Delivers every datagram queued on the socket; always true.
    bool OnLoopPoll() override;

    const Stats& stats() const { return _stats; }
    UdpBackend* backend() const { return _backend.get(); }

private:
    std::unique_ptr<UdpBackend> _backend;
    Callbacks* _callbacks = nullptr;
    Stats _stats;
};
