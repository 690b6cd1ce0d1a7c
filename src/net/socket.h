#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/net_layer.h"
#include "platform/websocket/websocket_client.h"
#include "platform/websocket/websocket_url.h"

class cvServer;

// The kind number a script passes to the create built-ins.
enum SocketKind : int32_t {
    SOCKET_TCP = 0,
    SOCKET_UDP = 1,
    SOCKET_BLUETOOTH = 2,
    SOCKET_KIND3 = 3,
    SOCKET_KIND4 = 4,
    SOCKET_KIND5 = 5,
    SOCKET_WS = 6,
    SOCKET_WSS = 7,
};

inline bool SocketKind_IsStream(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }
inline bool SocketKind_IsDatagram(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }
inline bool SocketKind_IsWebSocket(int32_t kind) { return kind == 6 || kind == 7; }

enum ConnectionState : int32_t {
    CONNECTION_NONE = 0,
    CONNECTION_AWAITING_LOGIN = 1,
    CONNECTION_CONNECTED = 2,
    CONNECTION_CLOSED = 3,
    CONNECTION_AWAITING_UPGRADE = 4,
};

// Bytes that arrived ahead of the rest of their record.
struct PendingRecord {
    std::vector<uint8_t> data;
    int32_t length = 0;
};

// The engine's one socket object: script sockets of every kind, a server's listening socket and
// the clients a server accepts. Every caller holds "SocketMutex".
class cvSocket {
public:
    // A script or listening socket: no OS socket and no receive buffer yet.
    explicit cvSocket(int32_t kind);
    // A client a server accepted, with a 4096-byte receive buffer when asked.
    cvSocket(NetHandle accepted, int32_t kind, bool withBuffer);
    ~cvSocket();
    cvSocket(const cvSocket&) = delete;
    cvSocket& operator=(const cvSocket&) = delete;

    // 0, or negative. Connects the OS socket, making it when there is none.
    int32_t Connect(const char* host, int32_t port);
    // A UDP socket for kind 1, a TCP socket for every other kind; the handle or NET_INVALID.
    NetHandle CreateSocket();
    // The listening socket of a server: 0, or negative (no socket for kinds other than 0, 1, 6, 7).
    int32_t CreateServerSocket();
    int32_t Bind(uint32_t ip, int32_t port);
    int32_t Listen(int32_t backlog);
    NetHandle Accept(NetAddress* peer);
    // The peer's dotted text into the address text and its port into the other port; the port.
    int32_t GetPeerAddress();
    int32_t BytesAvailable() const;
    // 0 still connecting, 1 connected, -1 failed.
    int32_t PollConnect();
    int32_t Recv(uint8_t* bytes, int32_t size);
    int32_t RecvFrom(uint8_t* bytes, int32_t size, char* senderText, int32_t* senderPort);
    // Every byte, waiting for room up to the write time-out when the kernel's buffer is full: the
    // count written, or negative when nothing could be.
    int32_t Write(const void* bytes, int32_t length);
    // Two blocks written as one (header and payload): the count written, or negative.
    int32_t WritePair(const void* first, int32_t firstLength, const void* second, int32_t secondLength);
    // 2 read, 1 not all there yet, 0 failed.
    int32_t ReadExact(uint8_t* destination, int32_t count);
    // A datagram to a host, with the framing header in front when asked: the bytes sent including
    // the header, or the negative result of `SendToHost`.
    int32_t SendTo(const char* host, int32_t port, const uint8_t* bytes, int32_t length, bool withHeader);
    // 0 all sent, -3 fewer, -2 the send failed, -1 the host does not resolve.
    int32_t SendToHost(const char* host, int32_t port, const uint8_t* bytes, int32_t length);
    // One datagram to 255.255.255.255 through a second socket made on first use: 0, -1 (no
    // broadcast socket), -2 or -3.
    int32_t SendBroadcast(int32_t port, const uint8_t* bytes, int32_t length);
    // Reads every waiting datagram of a plain UDP socket and delivers each.
    void ReceiveDatagrams();
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    int32_t SetHardClose();
    void CloseHandle();

    // A framed record (header and payload) in one write: the bytes written, or negative.
    int32_t SendPacket(const uint8_t* payload, int32_t length);
    // One WebSocket message from a WebSocket server's client, with the framing header in front of
    // the payload when asked: the payload's length when the whole frame went out, else -1 (also
    // for every other socket).
    int32_t SendWebSocket(const uint8_t* payload, int32_t length, bool withHeader, bool text);
    // The next complete message of the frames in bytes [*position, end) (unmasked in place): true
    // with its payload, length and text flag. False when the bytes run out (a frame not yet whole
    // waits in `webSocketPending`), on a close or an unknown opcode (the rest of these bytes is
    // not looked at), or with `*fatal` set when a frame or message passes the largest size.
    bool ParseWebSocketFrame(uint8_t* bytes, int32_t* position, int32_t end, const uint8_t** payload, int32_t* length,
                             bool* text, bool* fatal);
    // One record as a data event.
    void DeliverData(int32_t length, const uint8_t* record, const int32_t* messageType);
    // Once a frame: advances an asynchronous connect and handshake.
    void CheckConnect();
    // Starts the WebSocket client for the socket's URL; the connect is then pending.
    void StartWebSocketClient();
    // Lets the WebSocket client go (its connection closes).
    void DestroyWebSocketClient();

    // Gives the socket a receive buffer of that size (script sockets: 64 KB).
    void SetReceiveBuffer(int32_t size);
    // Grows the receive buffer by `extra` bytes.
    void GrowReceiveBuffer(int32_t extra);

    NetHandle handle = NET_INVALID;
    NetHandle broadcastHandle = NET_INVALID;
    int32_t kind;
    int32_t state = CONNECTION_NONE;
    bool debuggerSocket = false;
    bool tcpConnectPending = false;
    bool webSocketConnectPending = false;
    bool handshakeWanted = false;
    bool handshakeInProgress = false;
    bool reliableUdp = false;
    int32_t handshakeStep = 0;
    // When its handshake began (Timing_Time): its own connect's, or, for a server's client, its
    // upgrade's or login's, which the server bounds by the connect timeout.
    int64_t handshakeStartTime = 0;
    int64_t connectStartTime = 0;
    std::vector<uint8_t> receiveBuffer; // its size is the buffer's size
    std::vector<uint8_t> sendScratch;
    PendingRecord pending;
    // A framed server's client: how many bytes of its login have come (TCP may hand them over in
    // pieces), each checked as it came.
    int32_t loginLength = 0;
    // A WebSocket server's client: the upgrade request gathered so far, the bytes of a frame not
    // yet whole, and the message being assembled from fragments with its text flag.
    std::vector<uint8_t> upgradeRequest;
    PendingRecord webSocketPending;
    std::vector<uint8_t> fragments;
    int32_t fragmentLength = 0;
    bool textMessage = false;
    // A kind-6 or kind-7 socket's connection: where it goes, and the client that talks for it.
    WebSocketURL webSocketUrl;
    std::unique_ptr<WebSocketClient> webSocketClient;
    // Whether the client's close was told on the console.
    bool webSocketLost = false;
    int32_t id = -1;
    char addressText[64] = {};
    int32_t port = 0;
    int32_t otherPort = 0;
    int32_t readTimeout = 120;
    int32_t writeTimeout = 120;
    cvServer* server = nullptr;
};

// The engine's connect: 0 on success (or once an asynchronous connect is under way), negative on
// failure. With the handshake, a synchronous connect waits for it, running the game's servers.
int32_t ConnectWrap(cvSocket* socket, const char* host, int32_t port, bool handshake);

// "localhost" is 127.0.0.1 without a look-up; a dotted address stands as it is; else the first
// IPv4 address of the name. False when there is none.
bool ResolveHost(const char* text, uint32_t* ip);
// The dotted text of `ResolveHost` into 16 bytes; false when the name does not resolve.
bool ResolveHostToText(const char* text, char* dotted);

// The network needs no start on this system: always 0, nothing printed.
int32_t Winsock_Init();
bool IsWindows8OrNewer();
// The console text of the last socket error (errno), for the errors that have one.
void PrintWSAError();
