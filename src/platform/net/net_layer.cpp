/*
 * Wraps the kernel's IPv4 socket calls in functions that keep no state of their own: what lasts
 * between calls lives in the descriptor and in errno. Addresses pass through ToSockaddr on the way
 * to the kernel and FromSockaddr on the way back, which is where the port changes byte order.
 * Sizes arrive signed, and a negative one counts as zero bytes. A server creates a stream, binds,
 * listens and accepts. A client creates and connects; on a non-blocking socket it then waits for
 * NET_WRITABLE with Net_Wait and asks Net_PendingError how the connect ended.
 */
#include "platform/net/net_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const NetAddress& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address.ip;
    // Only the port is swapped, since `ip` is already in network order; port 80 becomes the bytes
    // 00 50 in memory.
    in.sin_port = htons(address.port);
    return in;
}

NetAddress FromSockaddr(const sockaddr_in& in) { return NetAddress{in.sin_addr.s_addr, ntohs(in.sin_port)}; }

int SetIntOption(NetHandle handle, int level, int name, int value) {
    return setsockopt(handle, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

int SetTimeOption(NetHandle handle, int name, int32_t milliseconds) {
    // A zero timeval means no timeout to the kernel, so zero and negative values both let the call
    // block without limit.
    if (milliseconds < 0) milliseconds = 0;
    timeval time{};
    // Split into whole seconds and the rest in microseconds: 1500 gives 1 s and 500,000 us. The
    // kernel refuses a tv_usec of a million or more.
    time.tv_sec = milliseconds / 1000;
    time.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return setsockopt(handle, SOL_SOCKET, name, &time, sizeof time) == 0 ? 0 : -1;
}

// A plain narrowing cast that limits nothing; a failure's -1 stays -1.
int32_t Clamp(ssize_t result) { return static_cast<int32_t>(result); }

} // namespace

NetHandle Net_CreateStream() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }
NetHandle Net_CreateDatagram() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

void Net_Close(NetHandle handle) {
    // A negative handle is skipped, so NET_INVALID can be passed here without touching errno.
    if (handle >= 0) close(handle);
}

int Net_SetNonBlocking(NetHandle handle, bool on) {
    // The flags are read first and written back with one bit changed, so that the descriptor's
    // other status flags survive.
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0 ? 0 : -1;
}

int Net_SetNoDelay(NetHandle handle, bool on) { return SetIntOption(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int Net_SetReuseAddress(NetHandle handle, bool on) { return SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int Net_SetBroadcast(NetHandle handle, bool on) { return SetIntOption(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int Net_SetLinger(NetHandle handle, bool on, int seconds) {
    linger value{};
    value.l_onoff = on ? 1 : 0;
    // With `on` set and zero seconds, closing a TCP socket drops unsent data and resets the
    // connection instead of ending it in order.
    value.l_linger = seconds;
    return setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : -1;
}

int Net_SetReceiveTimeout(NetHandle handle, int32_t milliseconds) { return SetTimeOption(handle, SO_RCVTIMEO, milliseconds); }
int Net_SetSendTimeout(NetHandle handle, int32_t milliseconds) { return SetTimeOption(handle, SO_SNDTIMEO, milliseconds); }

// Reading SO_ERROR also clears it, so a second call answers 0 unless a new error has come in
// between; keep the first answer.
int Net_PendingError(NetHandle handle) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
    return error;
}

int Net_Bind(NetHandle handle, const NetAddress& address) {
    sockaddr_in in = ToSockaddr(address);
    return bind(handle, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 ? 0 : -1;
}

int Net_Listen(NetHandle handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : -1; }

NetHandle Net_Accept(NetHandle handle, NetAddress* peer) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // The flag is given again because an accepted socket does not inherit close-on-exec from the
    // listening one. `peer` is written only on success and may be null.
    NetHandle accepted = accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
    if (accepted >= 0 && peer != nullptr) *peer = FromSockaddr(in);
    return accepted;
}

int Net_Connect(NetHandle handle, const NetAddress& address) {
    sockaddr_in in = ToSockaddr(address);
    return connect(handle, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 ? 0 : -1;
}

// After a bind to port 0 this is how to learn the port the kernel picked. `address` keeps its old
// value on failure.
int Net_LocalAddress(NetHandle handle, NetAddress* address) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return -1;
    *address = FromSockaddr(in);
    return 0;
}

int Net_PeerAddress(NetHandle handle, NetAddress* address) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return -1;
    *address = FromSockaddr(in);
    return 0;
}

int32_t Net_BytesAvailable(NetHandle handle) {
    int count = 0;
    // The answer 0 covers a bad handle, a failed query and an empty queue alike, so it cannot tell
    // a closed peer from a quiet one.
    if (handle < 0 || ioctl(handle, FIONREAD, &count) != 0 || count < 0) return 0;
    return count;
}

int32_t Net_Receive(NetHandle handle, void* bytes, int32_t size) {
    // A negative size cast straight to size_t would become a huge length, hence the zero. On a
    // stream, a result of 0 for a positive size means the peer has ended its side.
    return Clamp(recv(handle, bytes, size > 0 ? static_cast<size_t>(size) : 0, MSG_DONTWAIT));
}

int32_t Net_Send(NetHandle handle, const void* bytes, int32_t size) {
    // There is no MSG_DONTWAIT here, so a blocking socket may wait for buffer room. A non-blocking
    // one may take fewer bytes than asked, and the caller must send the rest.
    return Clamp(send(handle, bytes, size > 0 ? static_cast<size_t>(size) : 0, MSG_NOSIGNAL));
}

int32_t Net_SendPair(NetHandle handle, const void* first, int32_t firstSize, const void* second, int32_t secondSize) {
    iovec parts[2];
    // iovec serves reads as well as writes and so has no const pointer; sendmsg only reads through
    // it.
    parts[0].iov_base = const_cast<void*>(first);
    parts[0].iov_len = firstSize > 0 ? static_cast<size_t>(firstSize) : 0;
    parts[1].iov_base = const_cast<void*>(second);
    parts[1].iov_len = secondSize > 0 ? static_cast<size_t>(secondSize) : 0;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // The result counts across both blocks: with 4 header bytes and 100 of payload, a result of 50
    // means the header and the first 46 payload bytes went out.
    return Clamp(sendmsg(handle, &message, MSG_NOSIGNAL));
}

int32_t Net_ReceiveFrom(NetHandle handle, void* bytes, int32_t size, NetAddress* sender) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    ssize_t got = recvfrom(handle, bytes, size > 0 ? static_cast<size_t>(size) : 0, 0,
                           reinterpret_cast<sockaddr*>(&in), &length);
    if (got >= 0 && sender != nullptr) *sender = FromSockaddr(in);
    return Clamp(got);
}

int32_t Net_ReceiveDatagram(NetHandle handle, void* bytes, int32_t size, NetAddress* sender, bool* truncated) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
    // MSG_TRUNC makes the kernel answer the real length: a datagram of 700 bytes with room for 512
    // returns 700, sets `truncated` and fills only 512 bytes. Callers must not read as many bytes
    // as the result says without checking that flag.
    ssize_t got = recvfrom(handle, bytes, room, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&in), &length);
    *truncated = got >= 0 && static_cast<size_t>(got) > room;
    if (got >= 0 && sender != nullptr) *sender = FromSockaddr(in);
    return Clamp(got);
}

int32_t Net_ReceiveDatagrams(NetHandle handle, uint8_t* buffers, int32_t size, NetDatagram* out, int32_t count) {
    constexpr int32_t kMost = 16;
    // Larger batches are cut to the stack arrays' size: a caller asking for 40 gets at most 16 and
    // has to call again for more.
    if (count > kMost) count = kMost;
    if (count <= 0 || size <= 0) return 0;
    mmsghdr messages[kMost];
    iovec pieces[kMost];
    sockaddr_in senders[kMost];
    // Clears the header fields not set below, such as the control buffer's pointer and length,
    // which the kernel would otherwise read as garbage.
    std::memset(messages, 0, sizeof messages);
    for (int32_t i = 0; i < count; ++i) {
        // The product is taken in size_t so that it cannot overflow int32_t; with a size of 1400,
        // datagram 3 starts at byte 4200.
        pieces[i].iov_base = buffers + static_cast<size_t>(i) * static_cast<size_t>(size);
        pieces[i].iov_len = static_cast<size_t>(size);
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    }
    // MSG_TRUNC: a datagram longer than its room reports its whole length, as recvfrom's does.
    const int got = recvmmsg(handle, messages, static_cast<unsigned>(count), MSG_DONTWAIT | MSG_TRUNC, nullptr);
    // A result of -1 skips the loop, leaving `out` as it was.
    for (int i = 0; i < got; ++i) {
        out[i].length = Clamp(static_cast<ssize_t>(messages[i].msg_len));
        out[i].truncated = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || out[i].length > size;
        out[i].sender = FromSockaddr(senders[i]);
    }
    return got;
}

int32_t Net_SendTo(NetHandle handle, const void* bytes, int32_t size, const NetAddress& to) {
    sockaddr_in in = ToSockaddr(to);
    return Clamp(sendto(handle, bytes, size > 0 ? static_cast<size_t>(size) : 0, MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&in), sizeof in));
}

int Net_Wait(NetHandle handle, int events, int32_t milliseconds, int* ready) {
    pollfd entry{};
    entry.fd = handle;
    if (events & NET_READABLE) entry.events |= POLLIN;
    if (events & NET_WRITABLE) entry.events |= POLLOUT;
    int result;
    do {
        // A negative timeout would make poll wait for ever, so it becomes no wait at all. A signal
        // that interrupts poll starts it again rather than surfacing as a failure.
        result = poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
    } while (result < 0 && errno == EINTR);
    if (ready != nullptr) {
        *ready = 0;
        // A hang-up counts as readable, because the read that follows is what reports the end of
        // the stream.
        if (entry.revents & (POLLIN | POLLHUP)) *ready |= NET_READABLE;
        if (entry.revents & POLLOUT) *ready |= NET_WRITABLE;
        // poll reports these conditions even when not asked for, so a return of 1 can come with
        // NET_FAILED alone.
        if (entry.revents & (POLLERR | POLLNVAL)) *ready |= NET_FAILED;
    }
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int Net_PollReadable(const NetHandle* handles, int32_t count, bool* readable) {
    return Net_PollReadableFor(handles, count, readable, 0);
}

int Net_PollReadableFor(const NetHandle* handles, int32_t count, bool* readable, int32_t milliseconds) {
    // A server's set holds at most 1,024 sockets, the network update's poll every socket of the
    // table and every server's listening socket: at most 2,048 entries, which fit on the stack.
    constexpr int32_t kMost = 2048;
    if (count > kMost) count = kMost;
    pollfd entries[kMost];
    for (int32_t i = 0; i < count; ++i) {
        entries[i].fd = handles[i];
        entries[i].events = POLLIN;
        entries[i].revents = 0;
    }
    int result;
    do {
        result = poll(entries, static_cast<nfds_t>(count), milliseconds < 0 ? 0 : milliseconds);
    } while (result < 0 && errno == EINTR);
    // An error also counts as readable, so that the caller's next receive picks it up. When poll
    // fails or times out, the polled entries all become false.
    for (int32_t i = 0; i < count; ++i) readable[i] = result > 0 && (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return result;
}

bool Net_ParseDotted(const char* text, uint32_t* ip) {
    if (text == nullptr) return false;
    in_addr address{};
    // inet_pton answers 1 only for a well-formed address; otherwise `ip` is left untouched.
    if (inet_pton(AF_INET, text, &address) != 1) return false;
    *ip = address.s_addr;
    return true;
}

// Blocks the calling thread while the resolver works, which can take as long as a name server's
// timeout.
bool Net_LookUp(const char* name, uint32_t* ip) {
    if (name == nullptr || name[0] == '\0') return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            *ip = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            ok = true;
            // Leaves the loop rather than returning, so that the list is freed on this path too;
            // the address has been copied out by then.
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

void Net_FormatDotted(uint32_t ip, char* text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ip);
    snprintf(text, 16, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The INADDR constants are in host order, while `ip` words are kept in network order.
uint32_t Net_Loopback() { return htonl(INADDR_LOOPBACK); }
uint32_t Net_BroadcastAddress() { return htonl(INADDR_BROADCAST); }
