#include "net/socket_table.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/mutex.h"
#include "net/packet_framing.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_server.h"

NetworkState g_Network = {{}, NETWORK_DEFAULT_CONNECT_TIMEOUT_MS, false, false, nullptr};

namespace {

void FreeSlot(int32_t id) {
    SocketSlot& slot = g_Network.slots[id];
    if (!slot.inUse) return;
    slot.inUse = false;
    slot.serverClient = false;
    if (cvServer* server = slot.server) {
        for (SocketSlot& other : g_Network.slots) {
            if (!other.serverClient || other.socket == nullptr || !server->RemoveClient(other.socket)) continue;
            other.serverClient = false;
            other.inUse = false;
            delete other.socket;
            other.socket = nullptr;
        }
        server->Close();
        delete server;
    }
    if (cvSocket* socket = slot.socket) {
        for (SocketSlot& other : g_Network.slots) {
            if (other.inUse && other.server != nullptr) other.server->RemoveClient(socket);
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
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        if (g_Network.slots[id].inUse && g_Network.slots[id].socket == socket) {
            FreeSlot(id);
            return id;
        }
    }
    return -1;
}

void FreeAllSockets() {
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        SocketMutexGuard lock;
        FreeSlot(id);
    }
}

void Network_Reset() {
    FreeAllSockets();
    SocketMutexGuard lock;
    memset(g_Network.slots, 0, sizeof g_Network.slots);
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
    for (SocketSlot& slot : g_Network.slots) {
        if (slot.inUse && slot.server != nullptr) slot.server->Process();
    }
}

void Network_Update() {
    SocketMutexGuard lock;
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        SocketSlot& slot = g_Network.slots[id];
        if (!slot.inUse) continue;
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
