#pragma once

#include <cstdint>

class cvSocket;
class cvServer;
struct Mutex;

// Scripts reach sockets and servers through ids 0 to 1023, the slots of one table. A slot holds a
// socket or a server; a server's listening socket has no slot of its own, its clients have.
constexpr int32_t SOCKET_TABLE_SIZE = 1024;

struct SocketSlot {
    bool inUse;
    bool serverClient; // a client a stream server accepted
    cvSocket* socket;
    cvServer* server;
};

// Every piece of the network's state: the table and the process-wide settings.
struct NetworkState {
    SocketSlot slots[SOCKET_TABLE_SIZE];
    // A bit per slot in use, so that the update walks the live slots only (in id order).
    uint64_t liveSlots[SOCKET_TABLE_SIZE / 64];
    int32_t connectTimeoutMs; // every connect and handshake wait
    bool asyncConnect;        // connects return once under way and post their outcome
    bool started;
    Mutex* socketMutex; // made on first use, kept for the whole run
    // Counts the engine's own sends and closes. The update polls every socket once, up front;
    // a socket's answer stands while the count has not moved (nothing the engine did since can
    // have made it readable), else it is asked again where the walk reaches it.
    uint64_t changeStamp;
};
extern NetworkState g_Network;

constexpr int32_t NETWORK_DEFAULT_CONNECT_TIMEOUT_MS = 50000;

// Frees every socket and server and puts the settings back to their start.
void Network_Reset();

// "SocketMutex": re-entrant, made on first use; taken before "DsMutex".
Mutex* SocketMutex_Get();
void LockSocketMutex();
void UnlockSocketMutex();
class SocketMutexGuard {
public:
    SocketMutexGuard() { LockSocketMutex(); }
    ~SocketMutexGuard() { UnlockSocketMutex(); }
    SocketMutexGuard(const SocketMutexGuard&) = delete;
    SocketMutexGuard& operator=(const SocketMutexGuard&) = delete;
};

// The lowest free slot, taken (both pointers null); -1 when all are in use.
int32_t AllocSocketSlot();
// Says that the engine wrote to or closed a socket (see `changeStamp`).
inline void Network_NoteChange() { ++g_Network.changeStamp; }
// Frees a slot: a server with every client it accepted, or a socket. An id outside the table
// only prints a line.
void FreeSocket(int32_t id);
// Frees the lowest slot that holds this socket: its id, or -1 when none does.
int32_t FreeSocketObject(cvSocket* socket);
void FreeAllSockets();
// The slot of a valid id (in the table and in use), else null.
SocketSlot* SocketTable_Slot(int32_t id);
// The slot's socket, or its server's listening socket.
cvSocket* SocketTable_Socket(int32_t id);

void ProcessAllServers();
// Once a frame, in the step's network phase: connects, servers, reads, reliable datagrams. One
// zero-wait poll covers every socket it reads and every server's sockets; the live slots are then
// walked in id order, advancing connects and handshakes, serving the servers and reading the
// readable sockets into data events (at most 256 KiB a socket an update), and a socket or server
// the engine's own send or close reached on the way is polled again, so that it sees what the walk
// did.
void Network_Update();

// One datagram from a slot's socket (or its server's listening socket), with the framing header
// when asked; a socket in reliable mode sends a reliable datagram instead. The bytes sent
// (header included), -1 for an invalid id, or the negative send result.
int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, const uint8_t* bytes, int32_t size, bool withHeader);
