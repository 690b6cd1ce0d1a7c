// The socket and server built-ins. Every routine but network_create_socket_ext, network_resolve
// and network_set_timeout holds "SocketMutex" for its whole body (a scope guard, so a raised error
// leaves it too).
#include "net/builtins_network.h"

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// Receive buffer size given to each socket made by Network_CreateSocket, set before the OS socket
// is created or bound.
constexpr int32_t kScriptReceiveBuffer = 65536;

// Each entry point that may be a script's first network call runs this before anything else, so
// Winsock_Init happens on first use rather than at startup. The flag in g_Network makes later
// calls return at once.
void StartNetwork() {
    if (g_Network.started) return;
    Winsock_Init();
    g_Network.started = true;
}

// The bytes a send built-in may read: the size asked for, cut to the buffer's size.
int32_t SendSize(const IBuffer* buffer, int32_t size) {
    // A negative size becomes 0 rather than reaching the send calls as a length. With a 100-byte
    // buffer, a size of 250 gives 100, 40 stays 40 and -5 gives 0.
    if (size < 0) return 0;
    return size > buffer->size ? buffer->size : size;
}

} // namespace

// Kinds are checked before a slot is taken, so a refused kind has nothing to give back. Once the
// slot is held, the socket is stored in it and told its id, and only then is the OS socket made.
// Bluetooth and a full table raise an error; a kind out of range or a failed bind just answers -1.
int32_t Network_CreateSocket(int32_t kind, bool bindNow, int32_t port) {
    StartNetwork();
    if (kind == SOCKET_BLUETOOTH) {
        ReportRuntimeError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind < 0 || kind > SOCKET_WSS) return -1;
    const int32_t id = AllocSocketSlot();
    if (id < 0) {
        ReportRuntimeError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new cvSocket(kind);
    g_Network.slots[id].socket = socket;
    socket->id = id;
    socket->SetReceiveBuffer(kScriptReceiveBuffer);
    if (!bindNow) {
        // Without a bind, only datagram kinds get their OS socket here; a stream or WebSocket kind
        // leaves with just its slot and object.
        if (SocketKind_IsDatagram(kind)) socket->CreateSocket();
        return id;
    }
    socket->CreateSocket();
    // Kind 3 skips the bind and still succeeds, so the port is ignored for it. For the other kinds
    // a failed bind frees the slot, and the id must not be used after that.
    if (kind != SOCKET_KIND3 && socket->Bind(0, port) != 0) {
        FreeSocket(id);
        return -1;
    }
    return id;
}

// Accepts 1 to SERVER_MAX_CLIENTS clients, both ends included. The limits and the kind are checked
// before a slot is allocated, so these refusals leave the table untouched.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maximumClients, bool raw) {
    StartNetwork();
    if (maximumClients > SERVER_MAX_CLIENTS) {
        ReportRuntimeError("Maximum number of clients for server must be less than %d on this platform", SERVER_MAX_CLIENTS);
        return -1;
    }
    if (maximumClients <= 0) {
        ReportRuntimeError("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == SOCKET_BLUETOOTH) {
        ReportRuntimeError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == SOCKET_WSS) {
        ReportRuntimeError("Error: WSS not yet implemented");
        return -1;
    }
    const int32_t id = AllocSocketSlot();
    if (id < 0) {
        ReportRuntimeError("Cannot allocate anymore sockets");
        return -1;
    }
    auto* server = new cvServer(raw);
    g_Network.slots[id].server = server;
    // Init can fail after the slot already points at the server. The server is closed and deleted
    // here and the pointer cleared before FreeSocket, so that FreeSocket doesn't meet a deleted
    // server. The server learns its id only once Init has succeeded.
    if (server->Init(kind, port, maximumClients, false) != 0) {
        server->Close();
        delete server;
        g_Network.slots[id].server = nullptr;
        FreeSocket(id);
        return -1;
    }
    server->SetId(id);
    return id;
}

namespace {

BUILTIN(F_NetworkCreateSocket, 1) {
    SocketMutexGuard lock;
    RValue_SetReal(result, Network_CreateSocket(ArgGetInt32(args, 0), false, 0));
}

BUILTIN(F_NetworkCreateSocketExt, 2) {
    RValue_SetReal(result, Network_CreateSocket(ArgGetInt32(args, 0), true, ArgGetInt32(args, 1)));
}

BUILTIN(F_NetworkCreateServer, 3) {
    SocketMutexGuard lock;
    RValue_SetReal(result, Network_CreateServer(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), false));
}

BUILTIN(F_NetworkCreateServerRaw, 3) {
    SocketMutexGuard lock;
    RValue_SetReal(result, Network_CreateServer(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), true));
}

// The four connect forms: with or without the handshake, waiting or not.
void Connect(RValue* result, int32_t argc, const RValue* args, bool handshake, bool async) {
    SocketMutexGuard lock;
    // Set before the checks, so a call that ends early leaves the failure answer of its form: -1
    // for the async forms, 0 for the waiting ones.
    RValue_SetReal(result, async ? -1 : 0);
    StartNetwork();
    if (handshake && argc != 3) return ReportRuntimeError("Illegal argument count");
    const int32_t id = ArgGetInt32(args, 0);
    // A slot may hold a server instead of a socket, so a valid id alone is not enough to connect
    // with.
    SocketSlot* slot = SocketTable_Slot(id);
    if (slot == nullptr || slot->socket == nullptr) return ReportRuntimeError("Illegal socket index");
    const char* host = ArgGetString(args, 1);
    const int32_t port = ArgGetInt32(args, 2);
    // The async forms borrow the global setting for this one connect and put the old value back
    // afterwards. The waiting forms don't clear it: if network_set_config has turned it on, they
    // connect with it on as well.
    const bool wasAsync = g_Network.asyncConnect;
    if (async) g_Network.asyncConnect = true;
    int32_t connected;
    if (handshake || SocketKind_IsWebSocket(slot->socket->kind)) {
        // A WebSocket connect, framed or raw, is the WebSocket client's from its URL on.
        connected = ConnectWrap(slot->socket, host, port, handshake);
    } else {
        // A raw connect expects no handshake, so handshake state from an earlier connect on the
        // same socket is cleared first.
        slot->socket->handshakeWanted = false;
        slot->socket->connectStartTime = 0;
        connected = slot->socket->Connect(host, port);
    }
    g_Network.asyncConnect = wasAsync;
    // The waiting forms pass on the connect's own result. The async forms answer the socket id, or
    // -1 if the connect failed at once.
    if (!async) return RValue_SetReal(result, connected);
    RValue_SetReal(result, connected < 0 ? -1 : id);
}

BUILTIN(F_NetworkConnect, 3) { Connect(result, argc, args, true, false); }
BUILTIN(F_NetworkConnectRaw, 3) { Connect(result, argc, args, false, false); }
BUILTIN(F_NetworkConnectAsync, 3) { Connect(result, argc, args, true, true); }
BUILTIN(F_NetworkConnectRawAsync, 3) { Connect(result, argc, args, false, true); }

// A missing socket or buffer answers -1 without an error. WebSocket kinds go through SendWebSocket
// with its third argument true, where network_send_raw passes false; the other kinds use
// SendPacket.
BUILTIN(F_NetworkSendPacket, 3) {
    SocketMutexGuard lock;
    RValue_SetReal(result, -1);
    cvSocket* socket = SocketTable_Socket(ArgGetInt32(args, 0));
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 1));
    if (socket == nullptr || buffer == nullptr) return;
    const int32_t size = SendSize(buffer, ArgGetInt32(args, 2));
    if (SocketKind_IsWebSocket(socket->kind)) return RValue_SetReal(result, socket->SendWebSocket(buffer->data, size, true, false));
    RValue_SetReal(result, socket->SendPacket(buffer->data, size));
}

BUILTIN(F_NetworkSendRaw, 4) {
    SocketMutexGuard lock;
    RValue_SetReal(result, -1);
    cvSocket* socket = SocketTable_Socket(ArgGetInt32(args, 0));
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 1));
    if (socket == nullptr || buffer == nullptr) return;
    const int32_t options = argc >= 4 ? ArgGetInt32(args, 3) : 0;
    // Bit 1 asks for binary and bit 2 for text, and an omitted argument counts as 0. Both bits
    // together are refused first, so 7 gets the combined-use error (7 & 3 is 3), while 4 passes
    // this test and is caught by the range check below.
    if ((options & 3) == 3) {
        return ReportRuntimeError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    }
    if (options > 3) return ReportRuntimeError("network_send_raw() - Invalid 'options' parameter");
    if (SocketKind_IsWebSocket(socket->kind)) {
        const int32_t size = SendSize(buffer, ArgGetInt32(args, 2));
        return RValue_SetReal(result, socket->SendWebSocket(buffer->data, size, false, (options & 2) != 0));
    }
    // Binary and text are WebSocket frame types, so either option is reported as an error on any
    // other kind of socket.
    if (options & 1) {
        ReportRuntimeError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    } else if (options & 2) {
        ReportRuntimeError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    }
    RValue_SetReal(result, socket->Write(buffer->data, SendSize(buffer, ArgGetInt32(args, 2))));
}

BUILTIN(F_NetworkSendBroadcast, 4) {
    SocketMutexGuard lock;
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 2));
    // An unknown buffer raises an error here, but an unknown socket only answers -1.
    if (buffer == nullptr) return ReportRuntimeError("Illegal Buffer ID");
    cvSocket* socket = SocketTable_Socket(ArgGetInt32(args, 0));
    if (socket == nullptr) return;
    const int32_t size = SendSize(buffer, ArgGetInt32(args, 3));
    const int32_t sent = socket->SendBroadcast(ArgGetInt32(args, 1), buffer->data, size);
    // SendBroadcast answers 0 on success, which is turned into the byte count: a 40-byte broadcast
    // gives 40. Any other value is passed on as it is.
    RValue_SetReal(result, sent == 0 ? size : sent);
}

// Only the slot is checked, not what it holds, so a server's id gets through as well as a
// socket's. Network_SendUdp takes the id rather than a pointer and does its own lookup.
void SendUdp(RValue* result, const RValue* args, bool withHeader) {
    SocketMutexGuard lock;
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 3));
    if (SocketTable_Slot(ArgGetInt32(args, 0)) == nullptr || buffer == nullptr) return;
    RValue_SetReal(result, Network_SendUdp(ArgGetInt32(args, 0), ArgGetString(args, 1), ArgGetInt32(args, 2), buffer->data,
                                           SendSize(buffer, ArgGetInt32(args, 4)), withHeader));
}

BUILTIN(F_NetworkSendUdp, 5) { SendUdp(result, args, true); }
BUILTIN(F_NetworkSendUdpRaw, 5) { SendUdp(result, args, false); }

BUILTIN(F_NetworkResolve, 1) {
    StartNetwork();
    char dotted[16] = {};
    ResolveHostToText(ArgGetString(args, 0), dotted);
    RValue_InitString(result, dotted);
}

BUILTIN(F_NetworkDestroy, 1) {
    SocketMutexGuard lock;
    FreeSocket(ArgGetInt32(args, 0));
}

BUILTIN(F_NetworkSetTimeout, 3) {
    RValue_SetReal(result, 0);
    SocketMutexGuard lock;
    SocketSlot* slot = SocketTable_Slot(ArgGetInt32(args, 0));
    // An id that is unknown or belongs to a server answers 0 and changes nothing.
    if (slot == nullptr || slot->socket == nullptr) return;
    RValue_SetReal(result, slot->socket->SetTimeouts(ArgGetInt32(args, 1), ArgGetInt32(args, 2)));
}

BUILTIN(F_NetworkSetConfig, 2) {
    SocketMutexGuard lock;
    RValue_SetReal(result, 0);
    // The first argument decides how the second is read: milliseconds for 0, a boolean for 1, a
    // socket id for 2 to 4. Settings 0 and 1 live in g_Network and so affect the whole network
    // layer, while 2 to 4 change a single socket.
    const int32_t parameter = ArgGetInt32(args, 0);
    switch (parameter) {
    case 0:
        g_Network.connectTimeoutMs = ArgGetInt32(args, 1);
        return;
    case 1:
        g_Network.asyncConnect = ArgGetBool(args, 1);
        return;
    case 2:
    case 3:
    case 4: {
        SocketSlot* slot = SocketTable_Slot(ArgGetInt32(args, 1));
        if (slot == nullptr) return;
        // The slot is looked up before the socket so that a server can be told apart and given its
        // own error. Only reliable UDP (2 and 3) is refused this way; hard close (4) goes on to
        // the socket lookup.
        if (slot->server != nullptr && parameter != 4) {
            return ReportRuntimeError(parameter == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                                     : "unable to disable reliable UDP on a server it must be a socket");
        }
        cvSocket* socket = SocketTable_Socket(ArgGetInt32(args, 1));
        if (socket == nullptr) return;
        if (parameter == 4) return RValue_SetReal(result, socket->SetHardClose());
        // Only 2 and 3 get this far, since 4 has returned above: 2 turns the flag on, 3 turns it
        // off. The answer stays 0.
        socket->reliableUdp = parameter == 2;
        return;
    }
    default:
        RValue_SetRealAndReport(result, -1, "network_set_config : unknown parameter");
    }
}

// Registration order fixes every index.
constexpr BuiltinRow kNetworkBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 3},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

} // namespace

// Adds the rows in table order. Since indexes follow registration order, moving this call among
// the other families' calls shifts them just as reordering the rows would.
void Network_AddBuiltins() { Function_AddTable(kNetworkBuiltins); }
