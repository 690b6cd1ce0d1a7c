/*
 * Carries out the work of cvSocket on top of the platform's Net_ calls, which report failures
 * through errno, and adds the connect and host look-up helpers around it. An outgoing connection
 * enters through ConnectWrap, which goes either through Connect on an OS socket or through a
 * WebSocket client, and then returns at once or waits, depending on g_Network.asyncConnect. A
 * server's socket is made by CreateServerSocket and then takes Bind and, for streams, Listen and
 * Accept. Stream output passes through Write and WritePair, which cope with partial sends. Waiting
 * datagrams are drained by ReceiveDatagrams, which hands them to DeliverData, by way of
 * Rely_Receive when the socket is reliable.
 */
#include "net/socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/run/command_line_flags.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "net/packet_framing.h"
#include "net/reliable_udp.h"
#include "net/socket_table.h"
#include "net/wire_format.h"

namespace {

// Step by which ReceiveDatagrams enlarges a buffer that is too small: 4096 bytes facing a
// 5000-byte datagram become 36864 in one step.
constexpr int32_t kDatagramGrowth = 32768;

void CopyAddressText(char* destination, uint32_t ip) { Net_FormatDotted(ip, destination); }

} // namespace

cvSocket::cvSocket(int32_t socketKind) : kind(socketKind) {}

cvSocket::cvSocket(NetHandle accepted, int32_t socketKind, bool withBuffer) : handle(accepted), kind(socketKind) {
    if (withBuffer) receiveBuffer.resize(4096);
}

// Either handle may still be NET_INVALID here, after CloseHandle or when no broadcast was sent, so
// Net_Close has to accept that value.
cvSocket::~cvSocket() {
    Network_NoteChange();
    Net_Close(handle);
    Net_Close(broadcastHandle);
}

// Replaces the old contents with zeros, unlike GrowReceiveBuffer, which keeps them.
void cvSocket::SetReceiveBuffer(int32_t size) { receiveBuffer.assign(static_cast<size_t>(size), 0); }

// Growing may move the storage, so pointers into the buffer taken earlier must not be used
// afterwards.
void cvSocket::GrowReceiveBuffer(int32_t extra) { receiveBuffer.resize(receiveBuffer.size() + static_cast<size_t>(extra)); }

// Overwrites the handle without closing an earlier one, which is why CreateServerSocket calls it
// only while the handle is NET_INVALID.
NetHandle cvSocket::CreateSocket() {
    handle = kind == SOCKET_UDP ? Net_CreateDatagram() : Net_CreateStream();
    return handle;
}

// The socket is made non-blocking before the connect, so the kernel answers at once and the
// waiting is done by Net_Wait within the connect timeout. On failure after the connect was tried,
// the handle is closed and reset, and a later call starts with a new socket.
int32_t cvSocket::Connect(const char* host, int32_t connectPort) {
    uint32_t ip = 0;
    if (!ResolveHost(host, &ip)) return -1;
    NetAddress address{ip, static_cast<uint16_t>(connectPort)};
    CopyAddressText(addressText, ip);
    port = connectPort;
    if (handle == NET_INVALID) handle = Net_CreateStream();
    if (handle == NET_INVALID) {
        PrintWSAError();
        return -1;
    }
    Net_SetNoDelay(handle, true);
    // Linger on with a time of 0 makes a close drop unsent bytes and reset the connection instead
    // of finishing it in the background.
    if (Net_SetLinger(handle, true, 0) != 0) OutputConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    if (Net_SetNonBlocking(handle, true) != 0) OutputConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(errno));

    // EINPROGRESS is the normal answer of a non-blocking connect that is still under way, so only
    // other errors end the attempt.
    if (Net_Connect(handle, address) != 0 && errno != EINPROGRESS) {
        OutputConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
        CloseHandle();
        return -1;
    }
    // Here 0 means only that the attempt has started; tcpConnectPending marks it as unsettled, and
    // PollConnect can tell how it ends.
    if (g_Network.asyncConnect) {
        tcpConnectPending = true;
        connectStartTime = Timing_Time();
        return 0;
    }
    int ready = 0;
    int waited = Net_Wait(handle, NET_READABLE | NET_WRITABLE, g_Network.connectTimeoutMs, &ready);
    if (waited == 1) {
        // A refused connection also turns writable, so the pending error must be read as well
        // before the connect counts as made.
        if ((ready & NET_WRITABLE) != 0 && Net_PendingError(handle) == 0) return 0;
        OutputConsole->Output("Socket error connecting\n");
    } else {
        OutputConsole->Output("Socket timeout connecting\n");
    }
    CloseHandle();
    return -1;
}

// Prepares the socket but neither binds nor listens. An option that fails returns -1 with the
// handle still open; CloseHandle or the destructor releases it.
int32_t cvSocket::CreateServerSocket() {
    if (kind != 0 && kind != 1 && kind != 6 && kind != 7) return -1;
    if (handle == NET_INVALID) CreateSocket();
    if (handle == NET_INVALID) {
        OutputConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    // No-delay and linger belong to TCP, so a UDP socket skips both.
    if (kind != SOCKET_UDP) {
        if (Net_SetNoDelay(handle, true) != 0) {
            OutputConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return -1;
        }
        // Only a debugger socket gets the resetting close; for the others linger is switched off
        // and the kernel still delivers what was written.
        if (Net_SetLinger(handle, debuggerSocket, 0) != 0) {
            OutputConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
            return -1;
        }
    }
    if (Net_SetNonBlocking(handle, true) != 0) OutputConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(readTimeout, writeTimeout);
}

// The first try goes without address reuse, so the option is set only on a socket that needs it,
// for instance when old connections still hold the port. The port is cut to 16 bits: 65537 would
// bind port 1.
int32_t cvSocket::Bind(uint32_t ip, int32_t bindPort) {
    NetAddress address{ip, static_cast<uint16_t>(bindPort)};
    if (Net_Bind(handle, address) == 0) return 0;
    OutputConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    OutputConsole->Output("Setting SO_REUSEADDR and retrying...");
    Net_SetReuseAddress(handle, true);
    if (Net_Bind(handle, address) == 0) return 0;
    OutputConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", errno);
    return -1;
}

int32_t cvSocket::Listen(int32_t backlog) {
    if (Net_Listen(handle, backlog) == 0) return 0;
    OutputConsole->Output("Error: Can't listen to socket\n");
    return -1;
}

// The caller owns the returned handle; giving it to the accepting constructor passes that duty to
// the new cvSocket, whose destructor closes it.
NetHandle cvSocket::Accept(NetAddress* peer) {
    NetHandle accepted = Net_Accept(handle, peer);
    if (accepted == NET_INVALID) PrintWSAError();
    return accepted;
}

// When the peer cannot be asked, the address text stays as it was and the port last learned is
// returned, 0 if there was none.
int32_t cvSocket::GetPeerAddress() {
    NetAddress peer{};
    if (Net_PeerAddress(handle, &peer) != 0) return otherPort;
    CopyAddressText(addressText, peer.ip);
    otherPort = peer.port;
    return otherPort;
}

int32_t cvSocket::BytesAvailable() const { return Net_BytesAvailable(handle); }

int32_t cvSocket::PollConnect() {
    int ready = 0;
    // A wait of 0 only looks at the state, so a caller can poll each frame without stalling.
    int waited = Net_Wait(handle, NET_WRITABLE, 0, &ready);
    if (waited == 0) return 0;
    if (waited < 0) return -1;
    return (ready & NET_WRITABLE) != 0 && Net_PendingError(handle) == 0 ? 1 : -1;
}

int32_t cvSocket::Recv(uint8_t* bytes, int32_t size) { return Net_Receive(handle, bytes, size); }

// The sender's text and port are written for an empty datagram too, but left untouched on failure,
// so callers should initialise them. The text needs 16 bytes.
int32_t cvSocket::RecvFrom(uint8_t* bytes, int32_t size, char* senderText, int32_t* senderPort) {
    NetAddress sender{};
    int32_t got = Net_ReceiveFrom(handle, bytes, size, &sender);
    if (got >= 0) {
        CopyAddressText(senderText, sender.ip);
        *senderPort = sender.port;
    }
    return got;
}

// The time-out bounds each wait, not the whole call: every successful send starts it afresh. If
// 600 of 1000 bytes go out and no room appears in time, the result is 600, so callers must compare
// it with the length to notice a partial write.
int32_t cvSocket::Write(const void* bytes, int32_t length) {
    Network_NoteChange();
    const auto* from = static_cast<const uint8_t*>(bytes);
    int32_t written = 0;
    while (written < length) {
        int32_t sent = Net_Send(handle, from + written, length - written);
        if (sent > 0) {
            written += sent;
            continue;
        }
        // A full buffer or an interrupted call leads to the wait below; any other error ends the
        // loop, and bytes already sent are still counted.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        // The kernel's buffer is full: a peer that reads nothing for the write time-out gets no more.
        int ready = 0;
        if (Net_Wait(handle, NET_WRITABLE, writeTimeout > 0 ? writeTimeout : 1, &ready) != 1) break;
    }
    return written > 0 || length == 0 ? written : -1;
}

// Handing both blocks to the kernel together avoids a separate small send for the header. With
// blocks of 12 and 100 bytes and only 5 taken, Write sends the other 7, then the 100; if it
// manages 40 of those, the result is 52.
int32_t cvSocket::WritePair(const void* first, int32_t firstLength, const void* second, int32_t secondLength) {
    Network_NoteChange();
    int32_t sent = Net_SendPair(handle, first, firstLength, second, secondLength);
    if (sent < 0) {
        // A full buffer counts as 0 bytes sent, so Write below gets the chance to wait for room.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        sent = 0;
    }
    const int32_t total = firstLength + secondLength;
    if (sent >= total) return sent;
    // What the kernel did not take goes out piece by piece, with the waits of `Write`.
    if (sent < firstLength) {
        const int32_t rest = firstLength - sent;
        const int32_t written = Write(static_cast<const uint8_t*>(first) + sent, rest);
        // The second block must not follow an incomplete first one, or the peer would take its
        // bytes for the rest of the first. The result is -1 only if nothing went out at all.
        if (written < rest) return written > 0 || sent > 0 ? sent + (written > 0 ? written : 0) : -1;
        sent = firstLength;
    }
    // The first send may have ended inside the second block: 30 bytes taken with a first block of
    // 12 leave the offset at 18.
    const int32_t offset = sent - firstLength;
    const int32_t rest = secondLength - offset;
    const int32_t written = Write(static_cast<const uint8_t*>(second) + offset, rest);
    // Write's -1 is counted as 0, since bytes sent before it have already left.
    return sent + (written > 0 ? written : 0);
}

int32_t cvSocket::ReadExact(uint8_t* destination, int32_t count) {
    if (webSocketClient != nullptr) {
        // One message is one read: none yet waits, one of another size fails.
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        bool text = false;
        if (!webSocketClient->Receive(&bytes, &length, &text)) return 1;
        // Unlike the stream case below, a longer message is not split over several reads; it fails
        // just like a shorter one.
        if (length != static_cast<size_t>(count)) return 0;
        memcpy(destination, bytes, length);
        return 2;
    }
    // Too few bytes are left in the kernel, so the caller can ask again with the same count and
    // never has to keep a partial read.
    if (BytesAvailable() < count) return 1;
    return Recv(destination, count) == count ? 2 : 0;
}

// The host is resolved anew for each datagram; a name that is neither dotted nor "localhost" costs
// a look-up every time.
int32_t cvSocket::SendToHost(const char* host, int32_t toPort, const uint8_t* bytes, int32_t length) {
    uint32_t ip = 0;
    if (!ResolveHost(host, &ip)) return -1;
    Network_NoteChange();
    int32_t sent = Net_SendTo(handle, bytes, length, NetAddress{ip, static_cast<uint16_t>(toPort)});
    if (sent < 0) {
        PrintWSAError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Header and payload are copied into one block because a datagram has to leave in a single send.
int32_t cvSocket::SendTo(const char* host, int32_t toPort, const uint8_t* bytes, int32_t length, bool withHeader) {
    const int32_t total = length + (withHeader ? static_cast<int32_t>(PACKET_HEADER_SIZE) : 0);
    // The scratch buffer only grows, so its size may exceed this datagram; the send below must use
    // the total, not the buffer's size.
    if (sendScratch.size() < static_cast<size_t>(total)) sendScratch.resize(static_cast<size_t>(total));
    uint8_t* out = sendScratch.data();
    if (withHeader) {
        Wire_WriteHeader(out, static_cast<uint32_t>(length));
        out += PACKET_HEADER_SIZE;
    }
    if (length > 0) memcpy(out, bytes, static_cast<size_t>(length));
    int32_t result = SendToHost(host, toPort, sendScratch.data(), total);
    return result < 0 ? result : total;
}

// A separate datagram socket is used because the main handle may be a TCP socket, and it also
// keeps the broadcast permission off that handle.
int32_t cvSocket::SendBroadcast(int32_t toPort, const uint8_t* bytes, int32_t length) {
    if (broadcastHandle == NET_INVALID) {
        broadcastHandle = Net_CreateDatagram();
        if (broadcastHandle == NET_INVALID) return -1;
        if (Net_SetBroadcast(broadcastHandle, true) != 0) {
            Net_Close(broadcastHandle);
            // Resetting the handle lets the next call try again and keeps the destructor from
            // closing it twice.
            broadcastHandle = NET_INVALID;
            return -1;
        }
    }
    Network_NoteChange();
    int32_t sent =
        Net_SendTo(broadcastHandle, bytes, length, NetAddress{Net_BroadcastAddress(), static_cast<uint16_t>(toPort)});
    if (sent < 0) {
        PrintWSAError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Runs until nothing is waiting or a read fails. The buffer is enlarged before the read, because a
// datagram cut short by a small buffer loses its remainder.
void cvSocket::ReceiveDatagrams() {
    for (;;) {
        int32_t available = BytesAvailable();
        if (available == 0) {
            // An empty datagram reads as 0 waiting bytes yet stands in front of every later one:
            // take it off the queue so that a peer cannot stop the socket with one.
            int ready = 0;
            if (Net_Wait(handle, NET_READABLE, 0, &ready) != 1 || (ready & NET_READABLE) == 0) return;
        }
        while (receiveBuffer.size() < static_cast<size_t>(available)) GrowReceiveBuffer(kDatagramGrowth);
        int32_t senderPort = 0;
        char sender[16] = {};
        int32_t got = RecvFrom(receiveBuffer.data(), static_cast<int32_t>(receiveBuffer.size()), sender, &senderPort);
        if (got < 0) return;
        if (got == 0) continue;
        // The sender is recorded before delivery, so the socket's address and port are those of
        // the datagram being delivered.
        snprintf(addressText, sizeof addressText, "%s", sender);
        port = senderPort;
        if (reliableUdp) {
            const uint8_t* payload = Rely_Receive(id, receiveBuffer.data(), got, sender, senderPort);
            if (payload != nullptr) {
                // The payload points into the receive buffer, and its length is what remains up to
                // the datagram's end: 112 bytes received with the payload starting at 12 give 100.
                DeliverData(static_cast<int32_t>(receiveBuffer.data() + got - payload), payload, nullptr);
            }
            continue;
        }
        // No record pointer is passed; the datagram lies at the start of receiveBuffer.
        DeliverData(got, nullptr, nullptr);
    }
}

// The values are stored even without an OS socket; CreateServerSocket applies them once it has
// one. The write time-out also sets how long Write waits for room.
int32_t cvSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (handle == NET_INVALID) return 0;
    int32_t result = Net_SetReceiveTimeout(handle, readMs);
    if (result == 0) result = Net_SetSendTimeout(handle, writeMs);
    return result;
}

int32_t cvSocket::SetHardClose() {
    if (Net_SetLinger(handle, true, 0) == 0) return 0;
    OutputConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    return -1;
}

void cvSocket::CloseHandle() {
    Network_NoteChange();
    Net_Close(handle);
    // Without the reset, the destructor would close the same number again, which the system may by
    // then have given to another socket.
    handle = NET_INVALID;
}

// The URL must already be in webSocketUrl, where TakeWebSocketUrl puts it. An earlier client is
// destroyed by the assignment.
void cvSocket::StartWebSocketClient() {
    webSocketClient = WebSocketClient_Start(webSocketUrl);
    webSocketConnectPending = true;
    webSocketLost = false;
}

// With the client gone, ReadExact turns to the OS handle again.
void cvSocket::DestroyWebSocketClient() {
    Network_NoteChange();
    webSocketClient.reset();
    webSocketConnectPending = false;
}

namespace {

// The URL of a WebSocket connect: false, with its line, when the text does not parse.
bool TakeWebSocketUrl(cvSocket* socket, const char* text, int32_t port) {
    // Parsing goes into a local URL, so text that does not parse leaves the socket's own URL,
    // address and port unchanged.
    WebSocketURL url;
    std::string error;
    if (!ParseWebSocketURL(text, socket->kind == SOCKET_WSS ? 1 : 0, &url, &error)) {
        OutputConsole->Output("Unable to parse WebSocket URL '%s'\n", text != nullptr ? text : "");
        return false;
    }
    if (socket->kind == SOCKET_WSS && url.secure == 0) {
        OutputConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
        url.secure = 1;
        // Only port 80 moves with the upgrade: 80 becomes 443, while 8080 stays.
        if (url.port == 80) url.port = 443;
    }
    // A non-zero port argument is applied last and so wins over the URL's port and over the 443
    // set above.
    if (port != 0) url.port = static_cast<uint16_t>(port);
    socket->webSocketUrl = url;
    snprintf(socket->addressText, sizeof socket->addressText, "%s", url.host.c_str());
    socket->port = url.port;
    return true;
}

} // namespace

// A synchronous call has two waits, for the WebSocket connection and for the handshake, and runs
// ProcessAllServers in both, so a server in this same process can answer. Connect does its own
// waiting for TCP.
int32_t ConnectWrap(cvSocket* socket, const char* host, int32_t port, bool handshake) {
    const bool webSocket = SocketKind_IsWebSocket(socket->kind);
    if (webSocket && !TakeWebSocketUrl(socket, host, port)) return -1;
    // Stored on the socket because an asynchronous connect returns before the handshake begins.
    socket->handshakeWanted = handshake;
    socket->connectStartTime = Timing_Time();
    if (webSocket) {
        socket->StartWebSocketClient();
    } else {
        int32_t result = socket->Connect(host, port);
        if (result != 0) {
            OutputConsole->Output("Socket ConnectWrap failed error:%d\n", result);
            return result < 0 ? result : -1;
        }
    }
    if (g_Network.asyncConnect) {
        OutputConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                              handshake ? 1 : 0, socket->id);
        return 0;
    }
    if (webSocket) {
        OutputConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                              socket->webSocketUrl.host.c_str());
        int32_t state = 0;
        // The difference is divided by 1000 to compare it with milliseconds. The division drops
        // the fraction, so a timeout of 5000 runs out when the quotient reaches 5001.
        while (state == 0 && (Timing_Time() - socket->connectStartTime) / 1000 <= g_Network.connectTimeoutMs) {
            state = socket->webSocketClient->WaitConnected(50);
            ProcessAllServers();
        }
        // The outcome is settled right here, so the connect must no longer count as pending.
        socket->webSocketConnectPending = false;
        if (state != 1) {
            OutputConsole->Output("Socket(%d): WebSocket connection failed\n", socket->id);
            socket->DestroyWebSocketClient();
            return -1;
        }
        OutputConsole->Output("Socket(%d): WebSocket connection established\n", socket->id);
    }
    if (socket->handshakeWanted) {
        socket->handshakeStep = 0;
        for (;;) {
            // 2 means finished and 0 failed; any other value keeps the loop going.
            int32_t step = ProcessVTSHandshake(socket);
            if (step == 2) break;
            if (step == 0) {
                socket->DestroyWebSocketClient();
                socket->CloseHandle();
                return -1;
            }
            ProcessAllServers();
            // Wait for the peer's next bytes instead of spinning a core; the servers run again soon.
            int ready = 0;
            if (webSocket) {
                // A WebSocket's connection belongs to its client rather than to the socket's
                // handle, so there is nothing to wait on; a sleep of 1000 microseconds matches the
                // 1 ms wait of the other branch.
                usleep(1000);
            } else {
                Net_Wait(socket->handle, NET_READABLE, 1, &ready);
            }
        }
    }
    OutputConsole->Output("Socket(%d): Synchronous connection completed\n", socket->handle);
    return 0;
}

// The cheap answers come first, and only other text reaches the look-up. The comparison is
// case-sensitive, so "LOCALHOST" is looked up like any name.
bool ResolveHost(const char* text, uint32_t* ip) {
    if (text == nullptr) return false;
    if (strcmp(text, "localhost") == 0) {
        *ip = Net_Loopback();
        return true;
    }
    if (Net_ParseDotted(text, ip)) return true;
    return Net_LookUp(text, ip);
}

// The output is left untouched on failure.
bool ResolveHostToText(const char* text, char* dotted) {
    uint32_t ip = 0;
    if (!ResolveHost(text, &ip)) return false;
    Net_FormatDotted(ip, dotted);
    return true;
}

int32_t Winsock_Init() { return 0; }

bool IsWindows8OrNewer() { return true; }

// Must directly follow the failed call, since a later library call may change errno. An error not
// in the table, such as ECONNRESET, prints nothing.
void PrintWSAError() {
    struct ErrorText {
        int error;
        const char* text;
    };
    static constexpr ErrorText kTexts[] = {
        {EINTR, "Error (WSAEINTR): interrupted system call\n"},
        {EBADF, "Error (WSAEBADF): bad file number\n"},
        {EACCES, "Error (WSAEACCES): permission denied\n"},
        {EFAULT, "Error (WSAEFAULT): bad address\n"},
        {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
        {EMFILE, "Error (WSAEMFILE): too many open files\n"},
        {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
        {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {EMSGSIZE, "Error (WSAEDESTADDRREQ): message too long\n"},
        {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {ENOPROTOOPT, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
    };
    // Copied once, so the comparisons do not depend on errno staying unchanged.
    const int error = errno;
    for (const ErrorText& entry : kTexts) {
        if (entry.error == error) {
            OutputConsole->Output("%s", entry.text);
            return;
        }
    }
}
