#include "net/socket_table.h"

#include <bit>
#include <cstring>

#include "foundation/console.h"
#include "foundation/mutex.h"
#include "net/packet_framing.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_server.h"

NetworkState g_Network = {{}, {}, NETWORK_DEFAULT_CONNECT_TIMEOUT_MS, false, false, nullptr};

namespace {

void MarkLive(int32_t id, bool live) {
    const uint64_t bit = uint64_t{1} << (id & 63);
    uint64_t& word = g_Network.liveSlots[id >> 6];
    word = live ? (word | bit) : (word & ~bit);
}

// The lowest live id at or above `from`, or SOCKET_TABLE_SIZE when there is none.
int32_t NextLiveSlot(int32_t from) {
    for (int32_t word = from >> 6; word < SOCKET_TABLE_SIZE / 64; ++word) {
        uint64_t bits = g_Network.liveSlots[word];
        if (word == from >> 6) bits &= ~uint64_t{0} << (from & 63);
        if (bits != 0) return word * 64 + std::countr_zero(bits);
    }
    return SOCKET_TABLE_SIZE;
}

void FreeSlot(int32_t id) {
    SocketSlot& slot = g_Network.slots[id];
    if (!slot.inUse) return;
    slot.inUse = false;
    slot.serverClient = false;
    MarkLive(id, false);
    if (cvServer* server = slot.server) {
        for (int32_t otherId = NextLiveSlot(0); otherId < SOCKET_TABLE_SIZE; otherId = NextLiveSlot(otherId + 1)) {
            SocketSlot& other = g_Network.slots[otherId];
            if (!other.serverClient || other.socket == nullptr || !server->RemoveClient(other.socket)) continue;
            other.serverClient = false;
            other.inUse = false;
            MarkLive(otherId, false);
            delete other.socket;
            other.socket = nullptr;
        }
        server->Close();
        delete server;
    }
    if (cvSocket* socket = slot.socket) {
        for (int32_t otherId = NextLiveSlot(0); otherId < SOCKET_TABLE_SIZE; otherId = NextLiveSlot(otherId + 1)) {
            SocketSlot& other = g_Network.slots[otherId];
            if (other.server != nullptr) other.server->RemoveClient(socket);
        }
        socket->CloseHandle();
        socket->state = CONNECTION_CLOSED;
        delete socket;
    }
    slot.socket = nullptr;
    slot.server = nullptr;
}

} // namespace

Mutex* SocketMutex_Get() { return Mutex_GetLazy(&g_Network.socketMutex, "SocketMutex"); }
void LockSocketMutex() { Mutex_Lock(SocketMutex_Get()); }
void UnlockSocketMutex() { Mutex_Unlock(SocketMutex_Get()); }

int32_t AllocSocketSlot() {
    SocketMutexGuard lock;
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        SocketSlot& slot = g_Network.slots[id];
        if (slot.inUse) continue;
        slot = SocketSlot{true, false, nullptr, nullptr};
        MarkLive(id, true);
        return id;
    }
    return -1;
}

void FreeSocket(int32_t id) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(SOCKET_TABLE_SIZE)) {
        OutputConsole->Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    SocketMutexGuard lock;
    FreeSlot(id);
}

int32_t FreeSocketObject(cvSocket* socket) {
    SocketMutexGuard lock;
    for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
        if (g_Network.slots[id].socket == socket) {
            FreeSlot(id);
            return id;
        }
    }
    return -1;
}

void FreeAllSockets() {
    for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
        SocketMutexGuard lock;
        FreeSlot(id);
    }
}

void Network_Reset() {
    FreeAllSockets();
    SocketMutexGuard lock;
    memset(g_Network.slots, 0, sizeof g_Network.slots);
    memset(g_Network.liveSlots, 0, sizeof g_Network.liveSlots);
    g_Network.connectTimeoutMs = NETWORK_DEFAULT_CONNECT_TIMEOUT_MS;
    g_Network.asyncConnect = false;
    Rely_Reset();
}

SocketSlot* SocketTable_Slot(int32_t id) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(SOCKET_TABLE_SIZE)) return nullptr;
    SocketSlot* slot = &g_Network.slots[id];
    return slot->inUse ? slot : nullptr;
}

cvSocket* SocketTable_Socket(int32_t id) {
    SocketSlot* slot = SocketTable_Slot(id);
    if (slot == nullptr) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    return slot->server != nullptr ? slot->server->listeningSocket : nullptr;
}

void ProcessAllServers() {
    SocketMutexGuard lock;
    for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
        SocketSlot& slot = g_Network.slots[id];
        if (slot.server != nullptr) slot.server->Process();
    }
}

void Network_Update() {
    SocketMutexGuard lock;
    // The live bits are read afresh at each step: a slot freed or taken on the way is seen as the
    // walk over every slot saw it.
    for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
        SocketSlot& slot = g_Network.slots[id];
        if (slot.socket != nullptr) slot.socket->CheckConnect();
        if (slot.server != nullptr) {
            slot.server->Process();
            continue;
        }
        cvSocket* socket = slot.socket;
        // A connect's outcome may have freed nothing, but the slot is read again in case it did.
        if (socket == nullptr || !slot.inUse || socket->receiveBuffer.empty() || slot.serverClient) continue;
        if (socket->tcpConnectPending || socket->webSocketConnectPending || socket->handshakeInProgress) continue;
        if (socket->handle == NET_INVALID) continue;
        if (SocketKind_IsStream(socket->kind)) {
            UnpackVTS(socket, nullptr);
        } else if (SocketKind_IsDatagram(socket->kind)) {
            socket->ReceiveDatagrams();
        }
    }
    Rely_Service();
}

int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, const uint8_t* bytes, int32_t size, bool withHeader) {
    SocketSlot* slot = SocketTable_Slot(id);
    if (slot == nullptr) return -1;
    if (withHeader && slot->socket != nullptr && slot->socket->reliableUdp) return Rely_SendData(id, host, port, bytes, size);
    cvSocket* socket = SocketTable_Socket(id);
    if (socket == nullptr) return -1;
    return socket->SendTo(host, port, bytes, size, withHeader);
}
