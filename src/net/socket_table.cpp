#include "net/socket_table.h"

#include <bit>
#include <cstring>

#include "foundation/run/mutex.h"
#include "foundation/text/console.h"
#include "net/packet_framing.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_server.h"

NetworkState g_Network = {{}, {}, NETWORK_DEFAULT_CONNECT_TIMEOUT_MS, false, false, nullptr, 0};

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

namespace {

// Whether the update reads a script socket where the walk reaches it.
bool ReadsInUpdate(const SocketSlot& slot) {
    const cvSocket* socket = slot.socket;
    if (socket == nullptr || !slot.inUse || socket->receiveBuffer.empty() || slot.serverClient) return false;
    if (socket->tcpConnectPending || socket->webSocketConnectPending || socket->handshakeInProgress) return false;
    if (socket->handle == NET_INVALID && socket->webSocketClient == nullptr) return false;
    return SocketKind_IsStream(socket->kind) || SocketKind_IsDatagram(socket->kind);
}

// One poll over the sockets the update reads, in walk order, each entry with its slot's id. About
// 34 KB, on the stack of the update.
struct UpdatePoll {
    static constexpr int32_t kMost = SOCKET_TABLE_SIZE * 2; // every slot, and a listening socket per server
    int32_t slot[kMost];
    NetHandle handles[kMost];
    cvSocket* sockets[kMost];
    bool readable[kMost];
    int32_t count = 0;
    uint64_t stamp = 0;
    bool valid = false;

    void Gather() {
        for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
            const SocketSlot& entry = g_Network.slots[id];
            int32_t added = 0;
            if (entry.server != nullptr) {
                // A set and the table's other sockets together never pass the bound: each client
                // and script socket holds a slot.
                if (count + ClientSet::kCapacity > kMost) break;
                added = entry.server->PollEntries(handles + count, sockets + count);
            } else if (ReadsInUpdate(entry) && entry.socket->handle != NET_INVALID) {
                handles[count] = entry.socket->handle;
                sockets[count] = entry.socket;
                added = 1;
            }
            for (int32_t i = 0; i < added; ++i) slot[count + i] = id;
            count += added;
        }
        valid = Net_PollReadable(handles, count, readable) >= 0;
        stamp = g_Network.changeStamp;
    }
    // The entries of slot `id`: [*first, *end). `cursor` moves past them.
    void EntriesOf(int32_t id, int32_t* cursor, int32_t* first, int32_t* end) const {
        while (*cursor < count && slot[*cursor] < id) ++*cursor;
        *first = *cursor;
        while (*cursor < count && slot[*cursor] == id) ++*cursor;
        *end = *cursor;
    }
    // Whether the answers still hold: nothing was sent or closed since the poll.
    bool Current() const { return valid && stamp == g_Network.changeStamp; }
};

} // namespace

void Network_Update() {
    SocketMutexGuard lock;
    // One poll up front instead of one per server and a read per socket: the walk below then
    // only touches what is readable, and asks again wherever the engine's own sends or closes
    // (a greeting, a login, a reply, an acknowledgement) may have changed an answer.
    UpdatePoll poll;
    poll.Gather();
    int32_t cursor = 0;
    // The live bits are read afresh at each step: a slot freed or taken on the way is seen as the
    // walk over every slot saw it.
    for (int32_t id = NextLiveSlot(0); id < SOCKET_TABLE_SIZE; id = NextLiveSlot(id + 1)) {
        SocketSlot& slot = g_Network.slots[id];
        int32_t first;
        int32_t end;
        poll.EntriesOf(id, &cursor, &first, &end);
        if (slot.socket != nullptr) slot.socket->CheckConnect();
        if (slot.server != nullptr) {
            if (poll.Current() && end > first) {
                slot.server->ServePolled(poll.sockets + first, poll.readable + first, end - first);
            } else {
                slot.server->Process();
            }
            continue;
        }
        if (!ReadsInUpdate(slot)) continue;
        cvSocket* socket = slot.socket;
        if (poll.Current() && end > first && poll.sockets[first] == socket && poll.handles[first] == socket->handle &&
            !poll.readable[first]) {
            continue;
        }
        if (SocketKind_IsStream(socket->kind)) {
            UnpackVTS(socket, nullptr);
        } else {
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
