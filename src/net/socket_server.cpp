/*
 * Opens a listening socket, admits stream clients and carries each one from its handshake to the
 * connected state, after which its records go to the data events or to the debugger hook. A poll
 * names the readable sockets: the listening one leads to an accept, a client's bytes go through
 * `UnpackVTS`, and a datagram server drains its single socket into `OnData`. The client set
 * decides which sockets are polled, while the socket table owns the clients other than the
 * debugger's. So a client leaves the set first and is freed after, and a pointer taken before a
 * walk is looked up in the set again before use.
 */
#include "net/socket_server.h"

#include <cstdio>
#include <cstring>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "net/net_hooks.h"
#include "net/network_events.h"
#include "net/packet_framing.h"
#include "net/socket_table.h"
#include "net/wire_format.h"

namespace {

constexpr int32_t kServerReceiveBuffer = 65536;
constexpr int32_t kServerDatagramGrowth = 32768;

// `Partial` keeps the client waiting for more bytes; `Wrong` gets it dropped.
enum class LoginProgress { Whole, Partial, Wrong };

// Gathers a client's login from the records its bytes come in: TCP is a stream, and a peer may
// write the 16 bytes in two pieces or one at a time. Each byte of the three words the login must
// begin with is checked as it comes, so anything else fails at its first wrong byte; a login that
// stops short waits, and the connect timeout ends the wait (`DropOverdueHandshakes`). What comes
// behind the 16th byte in the same record is not looked at.
LoginProgress GatherLogin(cvSocket* client, const uint8_t* record, int32_t length) {
    constexpr int32_t kLogin = sizeof(LoginRecord);
    // Covers the three checked words only: the last 4 of the 16 bytes are counted but may hold
    // anything.
    uint8_t expected[12];
    ByteWriter out(expected, sizeof expected);
    out.U32(LOGIN_SIGNATURE_1);
    out.U32(LOGIN_SIGNATURE_2);
    out.U32(kLogin);
    for (int32_t i = 0; i < length && client->loginLength < kLogin; ++i) {
        // The count lives in the client, so it carries over between records. After a record of 10
        // bytes it stands at 10 (`Partial`); a second of 6 has its bytes at 10 and 11 checked, 12
        // to 15 only counted, and ends at 16 (`Whole`).
        const int32_t at = client->loginLength++;
        if (at < static_cast<int32_t>(sizeof expected) && record[i] != expected[at]) return LoginProgress::Wrong;
    }
    return client->loginLength == kLogin ? LoginProgress::Whole : LoginProgress::Partial;
}

} // namespace

ClientSet::ClientSet() : sockets{}, handles{}, handleCount(0), end(0) {}

// Takes the lowest empty entry, so a place freed in the middle is used again and `end` grows only
// when no gap is left below it: with entries 0 to 3 and 1 removed, the next socket goes to 1 and
// `end` stays 4. False when all entries are taken.
bool ClientSet::Add(cvSocket* socket) {
    for (int32_t index = 0; index < kCapacity; ++index) {
        cvSocket*& entry = sockets[index];
        if (entry != nullptr) continue;
        entry = socket;
        if (index >= end) end = index + 1;
        bool present = false;
        for (int32_t i = 0; i < handleCount; ++i) present = present || handles[i] == socket->handle;
        if (!present && handleCount < kCapacity) handles[handleCount++] = socket->handle;
        return true;
    }
    return false;
}

// Empties the entry and moves no other, so a walk by index can go on after a removal. `end` then
// falls back over trailing gaps: with `end` 5 and entry 3 already empty, removing entry 4 leaves
// `end` at 3. The handle is found by its value, so the socket must still exist and hold the handle
// it was added with.
bool ClientSet::Remove(cvSocket* socket) {
    bool found = false;
    for (int32_t index = 0; index < end; ++index) {
        if (sockets[index] == socket) {
            sockets[index] = nullptr;
            found = true;
        }
    }
    while (end > 0 && sockets[end - 1] == nullptr) --end;
    for (int32_t i = 0; i < handleCount; ++i) {
        if (handles[i] != socket->handle) continue;
        // Closes the gap and keeps the order; the ranges overlap, hence memmove. With 5 handles
        // and `i` at 2, two move down; for the last handle the length is 0.
        memmove(&handles[i], &handles[i + 1], static_cast<size_t>(handleCount - i - 1) * sizeof(NetHandle));
        --handleCount;
        break;
    }
    return found;
}

// Compares pointers and reads nothing through them, so the pointer may be one whose socket has
// been freed.
bool ClientSet::Contains(const cvSocket* socket) const {
    for (int32_t index = 0; index < end; ++index) {
        if (sockets[index] == socket) return true;
    }
    return false;
}

cvServer::cvServer(bool rawServer) : raw(rawServer) {
    receiveBuffer.resize(kServerReceiveBuffer);
    // The flag is shared by the whole network state, so a later server finds it set and skips the
    // start.
    if (!g_Network.started) {
        Winsock_Init();
        g_Network.started = true;
    }
}

// `Close` nulls what it frees, so it may already have run, as it has when the socket table frees a
// server.
cvServer::~cvServer() { Close(); }

// A failure past the kind check leaves `listeningSocket` null, which makes `Process` and
// `ServePolled` return at once.
int32_t cvServer::Init(int32_t serverKind, int32_t serverPort, int32_t maximum, bool debuggerServer, uint32_t listenAddress) {
    maximumClients = maximum;
    kind = serverKind;
    if (serverKind >= 8 || serverKind == SOCKET_BLUETOOTH || serverKind < 0) return -1;
    delete listeningSocket;
    listeningSocket = new cvSocket(serverKind);
    listeningSocket->debuggerSocket = debuggerServer;
    debugger = debuggerServer;
    listeningSocket->CreateServerSocket();
    if (listeningSocket->handle == NET_INVALID) {
        OutputConsole->Output("Error: Can't open main server socket\n");
        delete listeningSocket;
        listeningSocket = nullptr;
        return -1;
    }
    int32_t result = listeningSocket->Bind(listenAddress, serverPort);
    if (result != 0) {
        OutputConsole->Output("cannot bind port ");
        delete listeningSocket;
        listeningSocket = nullptr;
        return result;
    }
    if (SocketKind_IsStream(serverKind)) {
        // Up to about 5 connections wait in the system's queue; each serving pass accepts one of
        // them.
        result = listeningSocket->Listen(5);
        if (result != 0) {
            OutputConsole->Output("cannot listen on selected port");
            delete listeningSocket;
            listeningSocket = nullptr;
            return result;
        }
    } else {
        listeningSocket->SetReceiveBuffer(0);
    }
    // A port of 0 lets the system choose; clients and events report the one it chose.
    NetAddress bound{};
    // If the bound address can't be read, the requested port stands.
    port = Net_LocalAddress(listeningSocket->handle, &bound) == 0 ? bound.port : serverPort;
    listeningSocket->port = port;
    delete clients;
    clients = new ClientSet();
    // First into a new set, the listening socket gets entry 0 and is served ahead of the clients.
    // It takes up an entry but is not counted in `clientCount`.
    clients->Add(listeningSocket);
    return 0;
}

// `Init` makes a new listening socket without giving it the server's id, so this has to come after
// `Init` for the socket to carry it.
void cvServer::SetId(int32_t serverId) {
    id = serverId;
    if (listeningSocket != nullptr) listeningSocket->id = serverId;
}

// False leaves `clientCount` alone, so a second call for the same client does no harm. That
// happens in normal use: `DropClient` calls this, then the socket table asks every server again
// while it frees the slot.
bool cvServer::RemoveClient(cvSocket* socket) {
    if (clients == nullptr || socket == listeningSocket || !clients->Remove(socket)) return false;
    --clientCount;
    return true;
}

void cvServer::Close() {
    // The debugger's clients are the server's own: the socket table never holds them.
    if (debugger && clients != nullptr) {
        for (int32_t i = 0; i < clients->end; ++i) {
            cvSocket* client = clients->sockets[i];
            if (client != nullptr && client != listeningSocket) delete client;
        }
    }
    delete listeningSocket;
    listeningSocket = nullptr;
    delete clients;
    clients = nullptr;
    receiveBuffer.clear();
}

void cvServer::Process() {
    if (listeningSocket == nullptr || clients == nullptr) return;
    if (SocketKind_IsStream(kind)) {
        ProcessStream();
    } else {
        ProcessDatagrams();
    }
}

void cvServer::ProcessStream() {
    // Callers such as `ProcessAllServers` already hold this mutex and `FreeSocketObject` takes it
    // again below, so it must be one a thread can lock repeatedly.
    SocketMutexGuard lock;
    // Comes before the entries are gathered, so no socket freed here is polled. It is also the
    // only sweep on a pass where nothing is readable, since that returns before `ServePolled`.
    DropOverdueHandshakes();
    NetHandle handles[ClientSet::kCapacity];
    cvSocket* polled[ClientSet::kCapacity];
    bool readable[ClientSet::kCapacity];
    const int32_t count = PollEntries(handles, polled);
    const int ready = Net_PollReadable(handles, count, readable);
    if (ready < 0) PrintWSAError();
    if (ready <= 0) return;
    ServePolled(polled, readable, count);
}

// Gaps in the set are left out, so the arrays are dense and their indexes are not those of the
// set: with `end` 4 and entry 1 empty, three entries come back.
int32_t cvServer::PollEntries(NetHandle* handles, cvSocket** sockets) const {
    if (listeningSocket == nullptr || clients == nullptr) return 0;
    if (!SocketKind_IsStream(kind)) {
        handles[0] = listeningSocket->handle;
        sockets[0] = listeningSocket;
        return 1;
    }
    int32_t count = 0;
    for (int32_t index = 0; index < clients->end; ++index) {
        cvSocket* entry = clients->sockets[index];
        if (entry == nullptr) continue;
        handles[count] = entry->handle;
        sockets[count++] = entry;
    }
    return count;
}

void cvServer::ServePolled(cvSocket* const* sockets, const bool* readable, int32_t count) {
    if (listeningSocket == nullptr || clients == nullptr) return;
    if (!SocketKind_IsStream(kind)) {
        // The poll may be older than this call, so its entry must still be the current listening
        // socket.
        if (count > 0 && readable[0] && sockets[0] == listeningSocket) ProcessDatagrams();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!readable[i]) continue;
        // The walk may have freed this socket (a client whose greeting failed); only act on what is still in the set.
        cvSocket* socket = sockets[i];
        if (clients == nullptr || !clients->Contains(socket)) continue;
        if (socket == listeningSocket) {
            AcceptClient();
            continue;
        }
        const UnpackOutcome outcome = UnpackVTS(socket, this);
        // A stream socket that polls readable yet yields nothing is taken as closed by its peer.
        if (outcome == UNPACK_NOTHING) ClientLeft(socket);
    }
    // After the walk, which reads the polled sockets by their pointers.
    DropOverdueHandshakes();
}

void cvServer::DropOverdueHandshakes() {
    if (clients == nullptr) return;
    const int64_t now = Timing_Time();
    // `end` is read at each step because a drop can lower it.
    for (int32_t index = 0; index < clients->end; ++index) {
        cvSocket* client = clients->sockets[index];
        if (client == nullptr || client == listeningSocket) continue;
        if (client->state != CONNECTION_AWAITING_UPGRADE && client->state != CONNECTION_AWAITING_LOGIN) continue;
        // The clock counts microseconds and the limit milliseconds. With a limit of 3000, an age
        // of 3,000,999 divides to 3000 and stays; 3,001,000 is dropped.
        if ((now - client->handshakeStartTime) / 1000 <= static_cast<int64_t>(g_Network.connectTimeoutMs)) continue;
        if (client->state == CONNECTION_AWAITING_UPGRADE) {
            OutputConsole->Output("Socket(%d): WS handshake failed (the upgrade request took longer than %d ms).\n",
                                  client->id, g_Network.connectTimeoutMs);
        } else {
            OutputConsole->Output("ERROR: login failed (none came within %d ms)\n", g_Network.connectTimeoutMs);
        }
        DropClient(client);
    }
}

// The set looks at the client's handle, so removal comes before the free. A debugger's client has
// no slot for `FreeSocketObject` to find and is deleted directly. No disconnect event is posted.
void cvServer::DropClient(cvSocket* client) {
    RemoveClient(client);
    if (client->debuggerSocket) {
        delete client;
    } else {
        FreeSocketObject(client);
    }
}

// For a client not yet in the set or a slot: it is deleted with no other bookkeeping, so a failed
// write needs only a log line.
void cvServer::Refuse(cvSocket* client) {
    client->GetPeerAddress();
    OutputConsole->Output("Client Refused: %s\n", client->addressText);
    if (client->Write(HANDSHAKE_REFUSAL, HANDSHAKE_REFUSAL_SIZE) < HANDSHAKE_REFUSAL_SIZE) OutputConsole->Output("send error");
    delete client;
}

void cvServer::AcceptClient() {
    NetAddress peer{};
    NetHandle accepted = listeningSocket->Accept(&peer);
    if (accepted == NET_INVALID) return;
    // Clients are served from the frame update, where a blocking read or write on one slow peer
    // would stall everything else.
    Net_SetNonBlocking(accepted, true);
    auto* client = new cvSocket(accepted, kind, true);
    client->server = this;
    // With a maximum of 2 and two clients in, the third is refused. Refusals come before the count
    // is raised, so they never change it.
    if (clientCount >= maximumClients) {
        Refuse(client);
        return;
    }
    if (onlyPeer != 0 && peer.ip != onlyPeer) {
        char from[16];
        char allowed[16];
        Net_FormatDotted(peer.ip, from);
        Net_FormatDotted(onlyPeer, allowed);
        ErrorConsole->Output("Connection from %s refused: only %s may connect\n", from, allowed);
        Refuse(client);
        return;
    }
    if (debugger) {
        client->debuggerSocket = true;
    } else {
        const int32_t slotId = AllocSocketSlot();
        if (slotId < 0) {
            Refuse(client);
            return;
        }
        SocketSlot& slot = g_Network.slots[slotId];
        slot.socket = client;
        // Marks the slot as served through its server: the update's walk does not read it by
        // itself, and freeing the server's slot finds its clients by this flag.
        slot.serverClient = true;
        client->id = slotId;
    }
    ++clientCount;
    clients->Add(client);
    client->GetPeerAddress();
    OutputConsole->Output("Client(%d) Connected: %s\n", debugger ? -1 : client->id, client->addressText);
    client->port = listeningSocket->port;
    // A WebSocket client gets no greeting yet, as it must first send its upgrade request, even to
    // a raw server.
    if (!raw && kind != SOCKET_WS) {
        client->state = CONNECTION_AWAITING_LOGIN;
        client->handshakeStartTime = Timing_Time();
        if (client->Write(HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) < HANDSHAKE_GREETING_SIZE) {
            // A client that never got its greeting can never log in: give its place back at once.
            OutputConsole->Output("send error");
            DropClient(client);
        }
        return;
    }
    if (kind == SOCKET_WS) {
        client->state = CONNECTION_AWAITING_UPGRADE;
        client->handshakeStartTime = Timing_Time();
        return;
    }
    // Only a raw, non-WebSocket client gets here: with no handshake to wait for, its connect event
    // is posted at once.
    client->state = CONNECTION_CONNECTED;
    PostNetworkConnectEvent(id, client->id, client->port, client->otherPort, client->addressText, true);
}

void cvServer::ClientLeft(cvSocket* client) {
    const int32_t lastState = client->state;
    OutputConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->addressText);
    // Runs while the client is still whole, and only for one that completed its login, so it pairs
    // with `onLogin`.
    if (client->debuggerSocket && lastState == CONNECTION_CONNECTED && NetHooks_Get().debugger != nullptr) {
        NetHooks_Get().debugger->onDisconnect(client);
    }
    const int32_t clientPort = client->port;
    const int32_t clientOtherPort = client->otherPort;
    char address[64];
    // The event below is posted after the client is freed, so its address, ports and last state
    // are copied first.
    snprintf(address, sizeof address, "%s", client->addressText);
    // Must precede `CloseHandle`, as the set finds its handle entry by the client's handle.
    RemoveClient(client);
    client->CloseHandle();
    client->state = CONNECTION_CLOSED;
    if (client->debuggerSocket) {
        delete client;
        return;
    }
    const int32_t freedId = FreeSocketObject(client);
    // A client that left during its handshake had no connect event, so it gets no disconnect
    // event. This relies on the numeric order of the connection states.
    if (lastState > CONNECTION_AWAITING_LOGIN) {
        PostNetworkConnectEvent(id, freedId, clientPort, clientOtherPort, address, false);
    }
}

void cvServer::ProcessDatagrams() {
    cvSocket* socket = listeningSocket;
    for (;;) {
        const int32_t available = socket->BytesAvailable();
        if (available == 0) {
            int readyFlags = 0;
            // No bytes waiting does not prove the queue empty, since a datagram may have no
            // payload. A wait of 0 asks without blocking, and only a socket that is not readable
            // ends the loop.
            if (Net_Wait(socket->handle, NET_READABLE, 0, &readyFlags) != 1 || (readyFlags & NET_READABLE) == 0) return;
        }
        while (receiveBuffer.size() < static_cast<size_t>(available)) {
            // Grows by whole steps and keeps the size for later calls: 70,000 waiting bytes take
            // the buffer from 65,536 to 98,304.
            receiveBuffer.resize(receiveBuffer.size() + kServerDatagramGrowth);
        }
        char sender[16] = {};
        int32_t senderPort = 0;
        const int32_t got =
            socket->RecvFrom(receiveBuffer.data(), static_cast<int32_t>(receiveBuffer.size()), sender, &senderPort);
        if (got < 0) return;
        // An empty datagram makes no data event, but the rest of the queue is still read.
        if (got == 0) continue;
        // The listening socket stands in for the sender, so its address and ports are those of the
        // latest datagram; the server's own `port` keeps the bound one.
        snprintf(socket->addressText, sizeof socket->addressText, "%s", sender);
        socket->port = senderPort;
        socket->otherPort = senderPort;
        OnData(socket, receiveBuffer.data(), got, nullptr);
    }
}

bool cvServer::OnData(cvSocket* client, const uint8_t* record, int32_t length, const int32_t* messageType) {
    if (SocketKind_IsDatagram(kind) || client->state == CONNECTION_CONNECTED) {
        if (client->debuggerSocket) {
            const DebuggerLinkOps* link = NetHooks_Get().debugger;
            // A debugger record without the expected header is dropped silently and the connection
            // stays open.
            if (link != nullptr && Wire_StartsWith(record, length, DEBUG_PACKET_MAGIC, DEBUG_PACKET_HEADER_SIZE)) {
                link->onRecord(client, record, length);
            }
            return true;
        }
        client->DeliverData(length, record, messageType);
        return true;
    }
    if (client->state == CONNECTION_AWAITING_UPGRADE) return WebSocketHandshake(client, record, length);
    if (client->state != CONNECTION_AWAITING_LOGIN) return true;
    const LoginProgress login = GatherLogin(client, record, length);
    if (login == LoginProgress::Partial) return true;
    if (login == LoginProgress::Wrong) {
        OutputConsole->Output("ERROR: login failed\n");
        DropClient(client);
        // Tells the caller that `client` is gone and must not be touched.
        return false;
    }
    uint8_t reply[sizeof(LoginReply)];
    ByteWriter out(reply, sizeof reply);
    out.U32(REPLY_SIGNATURE_1);
    out.U32(REPLY_SIGNATURE_2);
    out.U32(sizeof(LoginReply));
    if (SocketKind_IsWebSocket(kind)) {
        client->SendWebSocket(reply, sizeof reply, false, false);
    } else {
        client->Write(reply, sizeof reply);
    }
    // Set before the hook or event runs, so both find the client connected, and its next record is
    // delivered as data.
    client->state = CONNECTION_CONNECTED;
    if (client->debuggerSocket) {
        if (NetHooks_Get().debugger != nullptr) NetHooks_Get().debugger->onLogin(client);
    } else {
        PostNetworkConnectEvent(id, client->id, client->port, client->otherPort, client->addressText, true);
    }
    return true;
}
