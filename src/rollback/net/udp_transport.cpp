/*
 * Moves datagrams between one UDP socket and a callbacks object. Udp::Init puts the object on a
 * poll list, PollSinks drives it, and each poll pulls datagrams from the UdpBackend until that
 * runs dry, sorting relay messages from the rest. UdpSocket fetches datagrams in batches, so the
 * pair _next and _count decides whether a receive needs a system call.
 */
#include "rollback/net/udp_transport.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"

bool PollSinks(const PollList& list) {
    bool anyFalse = false;
    // A false answer is only remembered: the sinks after it are still polled.
    for (IPollSink* sink : list)
        if (!sink->OnLoopPoll()) anyFalse = true;
    return anyFalse;
}

int SeedRandom() {
    std::srand(Rollback_Milliseconds() + static_cast<unsigned>(getpid()));
    return 1;
}

NetHandle CreateSocket(uint16_t port) {
    NetHandle handle = Net_CreateDatagram();
    if (handle == NET_INVALID) {
        Log("UDP could not create a socket (errno %d).\n", errno);
        return NET_INVALID;
    }
    // Address reuse has to be set before the bind, which is the call it affects.
    Net_SetReuseAddress(handle, true);
    Net_SetLinger(handle, false, 0);
    Net_SetNonBlocking(handle, true);
    if (Net_Bind(handle, NetAddress{0, port}) != 0) {
        Net_Close(handle);
        Log("UDP could not bind to port %d.\n", port);
        return NET_INVALID;
    }
    // With port 0 the system picks the number, so the port logged is read back from the bound
    // socket.
    NetAddress bound{};
    if (Net_LocalAddress(handle, &bound) != 0) {
        Net_Close(handle);
        Log("UDP failed to get sockname\n");
        return NET_INVALID;
    }
    Log("UDP bound to port %d.\n", bound.port);
    return handle;
}

UdpSocket::UdpSocket(uint16_t port) : _handle(CreateSocket(port)) {}

UdpSocket::~UdpSocket() {
    if (_handle != NET_INVALID) Net_Close(_handle);
}

void UdpSocket::SendTo(const void* bytes, int32_t length, int /*flags*/, const NetAddress& to) {
    const int32_t result = Net_SendTo(_handle, bytes, length, to);
    if (result < 0) Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", result, errno);
    if (!Rollback_LogWrites()) return;
    // Room for the longest dotted address, 15 characters, and its terminator.
    char dotted[16];
    Net_FormatDotted(to.ip, dotted);
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, dotted, to.port, result);
}

int32_t UdpSocket::ReceiveFrom(void* buffer, NetAddress* sender, int32_t size, bool* truncated) {
    *truncated = false;
    // Datagrams lie _room bytes apart in the batch, so another size forces a refill and drops what
    // was still waiting there. Callers keep to one size, as Udp::OnLoopPoll does.
    if (_next == _count || size != _room) {
        if (size != _room || _batch == nullptr) {
            _batch = std::make_unique<uint8_t[]>(static_cast<size_t>(size > 0 ? size : 1) * kBatch);
            _room = size;
        }
        // Emptied before the call, so a failed receive leaves nothing to hand out and the next
        // call asks the system again.
        _next = _count = 0;
        const int32_t got = Net_ReceiveDatagrams(_handle, _batch.get(), _room, _received, kBatch);
        if (got <= 0) {
            const int error = errno;
            // An empty queue is the normal end of a poll on a non-blocking socket, so it answers
            // -1 without a log line.
            if (got < 0 && error != EAGAIN && error != EWOULDBLOCK)
                Log("recvfrom WSAGetLastError returned %d (%x).\n", error, error);
            return -1;
        }
        _count = got;
    }
    const NetDatagram& datagram = _received[_next];
    const int32_t length = datagram.length;
    *truncated = datagram.truncated;
    *sender = datagram.sender;
    // With rooms of 1200 bytes, the third datagram (_next 2) starts at byte 2400.
    if (!datagram.truncated && length > 0)
        std::memcpy(buffer, _batch.get() + static_cast<size_t>(_next) * static_cast<size_t>(_room), static_cast<size_t>(length));
    // Drained reads this step: after 3 of 3 datagrams it answers true, but after 8 of 8 false, as
    // a full batch may have left more waiting.
    ++_next;
    if (!Rollback_LogWrites()) return length;
    char dotted[16];
    Net_FormatDotted(sender->ip, dotted);
    Log("recvfrom returned (len:%d  from:%s:%d).\n", length, dotted, sender->port);
    return length;
}

void Udp::Init(uint16_t port, PollList* list, Callbacks* callbacks) { Init(std::make_unique<UdpSocket>(port), list, callbacks); }

void Udp::Init(std::unique_ptr<UdpBackend> backend, PollList* list, Callbacks* callbacks) {
    _backend = std::move(backend);
    _callbacks = callbacks;
    // The list keeps a bare pointer, so this object must stay at its address while the list is
    // polled, and a second Init would enter it twice.
    list->push_back(this);
}

void Udp::SendTo(const void* bytes, int32_t length, int flags, const NetAddress& to) {
    _stats.packetsSent += 1;
    _stats.bytesSent += static_cast<uint32_t>(length);
    _backend->SendTo(bytes, length, flags, to);
}

bool Udp::OnLoopPoll() {
    uint8_t buffer[kReceiveBufferSize];
    for (;;) {
        NetAddress sender{};
        bool truncated = false;
        const int32_t length = _backend->ReceiveFrom(buffer, &sender, kReceiveBufferSize, &truncated);
        // Only a negative length ends the loop: an empty datagram has length 0 and is counted and
        // delivered.
        if (length < 0) break;
        _stats.packetsReceived += 1;
        _stats.bytesReceived += static_cast<uint32_t>(length);
        if (truncated) {
            // Its first bytes alone would read as a different datagram: dropped whole, and the
            // rest waits for the next poll as after any failed receive.
            Log("recvfrom dropped a datagram of %d bytes (more than %d).\n", length, kReceiveBufferSize);
            break;
        }
        if (IsRelayDatagram(buffer, static_cast<size_t>(length)))
            _callbacks->OnRelayMessage(sender, ReadRelayMsg(buffer, static_cast<size_t>(length)), length);
        else
            _callbacks->OnMessage(sender, buffer, length);
        if (_backend->Drained()) break;
    }
    return true;
}
