#pragma once

#include <cstdint>

// IPv4 sockets over POSIX. Every socket is made close-on-exec, every send carries MSG_NOSIGNAL (a
// peer that has gone never raises SIGPIPE), and every wait is a poll: select cannot take
// descriptors of 1,024 and above. Failures answer -1 with errno left as the kernel set it; the
// engine's socket object turns errno into its console texts.

using NetHandle = int;
constexpr NetHandle NET_INVALID = -1;

// An IPv4 address as the four bytes in network order packed into a word (a.b.c.d: a first in memory).
struct NetAddress {
    uint32_t ip;   // network byte order
    uint16_t port; // host byte order
};

// New sockets: TCP stream or UDP datagram, blocking.
NetHandle Net_CreateStream();
NetHandle Net_CreateDatagram();
void Net_Close(NetHandle handle);

// Options; 0 or -1.
int Net_SetNonBlocking(NetHandle handle, bool on);
int Net_SetNoDelay(NetHandle handle, bool on);
int Net_SetLinger(NetHandle handle, bool on, int seconds);
int Net_SetReuseAddress(NetHandle handle, bool on);
int Net_SetBroadcast(NetHandle handle, bool on);
// SO_RCVTIMEO and SO_SNDTIMEO from milliseconds.
int Net_SetReceiveTimeout(NetHandle handle, int32_t milliseconds);
int Net_SetSendTimeout(NetHandle handle, int32_t milliseconds);
// The pending error of a socket (SO_ERROR): 0 when none, the errno value otherwise, -1 when the
// query itself failed.
int Net_PendingError(NetHandle handle);

int Net_Bind(NetHandle handle, const NetAddress& address);
int Net_Listen(NetHandle handle, int backlog);
// The accepted socket (close-on-exec, blocking) and the peer's address, or NET_INVALID.
NetHandle Net_Accept(NetHandle handle, NetAddress* peer);
// 0 when connected, -1 with errno (EINPROGRESS on a non-blocking socket whose connect goes on).
int Net_Connect(NetHandle handle, const NetAddress& address);
// The local and peer addresses; -1 when the query fails.
int Net_LocalAddress(NetHandle handle, NetAddress* address);
int Net_PeerAddress(NetHandle handle, NetAddress* address);

// Bytes waiting to be read (FIONREAD); 0 when the query fails. On a datagram socket: the size of
// the next datagram.
int32_t Net_BytesAvailable(NetHandle handle);
// recv, send, recvfrom and sendto; the kernel's result (-1 on failure). A receive never waits
// (MSG_DONTWAIT), whatever the socket's mode: -1 with EAGAIN when nothing is there.
int32_t Net_Receive(NetHandle handle, void* bytes, int32_t size);
int32_t Net_Send(NetHandle handle, const void* bytes, int32_t size);
int32_t Net_ReceiveFrom(NetHandle handle, void* bytes, int32_t size, NetAddress* sender);
// recvfrom that never waits and reports a datagram longer than `size` (which the kernel cuts to
// `size` bytes): the result is then the datagram's whole length and `truncated` is set.
int32_t Net_ReceiveDatagram(NetHandle handle, void* bytes, int32_t size, NetAddress* sender, bool* truncated);
// One datagram of a batch: its length (the whole length when longer than its room, `truncated`
// then set) and its sender.
struct NetDatagram {
    int32_t length;
    bool truncated;
    NetAddress sender;
};
// recvmmsg that never waits: up to `count` datagrams in one call, the i-th into `buffers + i *
// size` and `out[i]`. The number received (fewer than `count` when no more were waiting then), or
// -1 with EAGAIN when none was.
int32_t Net_ReceiveDatagrams(NetHandle handle, uint8_t* buffers, int32_t size, NetDatagram* out, int32_t count);
// Two blocks in one send (a header and its payload without copying them together).
int32_t Net_SendPair(NetHandle handle, const void* first, int32_t firstSize, const void* second, int32_t secondSize);
int32_t Net_SendTo(NetHandle handle, const void* bytes, int32_t size, const NetAddress& to);

// Waits at most `milliseconds` (0: not at all) for a socket to become readable or writable. 1
// ready, 0 not within the wait, -1 when poll fails. `ready` answers which of the two came.
enum NetReady : int { NET_READABLE = 1, NET_WRITABLE = 2, NET_FAILED = 4 };
int Net_Wait(NetHandle handle, int events, int32_t milliseconds, int* ready);

// One zero-wait poll over many sockets: `readable[i]` answers whether handles[i] has something to
// read (or a connection to accept, or has closed). The number ready, or -1 when poll fails. At
// most 2,048 handles are polled.
int Net_PollReadable(const NetHandle* handles, int32_t count, bool* readable);
// The same, waiting at most `milliseconds` for one of them to become ready.
int Net_PollReadableFor(const NetHandle* handles, int32_t count, bool* readable, int32_t milliseconds);

// "a.b.c.d" with each part 0 to 255 and nothing else; true and the address in network order.
bool Net_ParseDotted(const char* text, uint32_t* ip);
// The first IPv4 address of a name (getaddrinfo, AF_INET only); false when it has none.
bool Net_LookUp(const char* name, uint32_t* ip);
// "a.b.c.d" into at least 16 bytes.
void Net_FormatDotted(uint32_t ip, char* text);
// 127.0.0.1 and 255.255.255.255 in network order.
uint32_t Net_Loopback();
uint32_t Net_BroadcastAddress();
