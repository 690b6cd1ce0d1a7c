/*
 * Turns network happenings into maps queued for the Networking event. Each poster builds its map
 * and queues it under one hold of DsMutex. The data and connect-result posters first look up the
 * socket's address, so they take SocketMutex before that; the connect poster gets everything from
 * its caller and needs no socket lock.
 */
#include "net/network_events.h"

#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"

namespace {

// Entries go in as key, number, text; this fills the text place of a numeric entry, while "ip"
// passes 0.0 and its text.
const char* const kNoText = nullptr;

// The address and port a data or connect-result event reports: the slot's socket's, or its
// server's listening socket's.
void SlotAddress(int32_t socketId, const char** address, int32_t* port) {
    *address = "";
    *port = 0;
    // The address is borrowed from the socket, not copied, so the caller must hold SocketMutex
    // until the map is built. A slot without a socket reports "" and port 0.
    if (cvSocket* socket = SocketTable_Socket(socketId)) {
        *address = socket->addressText;
        *port = socket->port;
    }
}

} // namespace

void PostNetworkConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t otherPort, const char* address,
                             bool connected) {
    DsMutexGuard lock;
    // The leading 6 counts the key, number, text triples that follow and must change with them.
    const int32_t map = CreateDsMap(6, "type", static_cast<double>(connected ? NETWORK_EVENT_CONNECT : NETWORK_EVENT_DISCONNECT),
                                    kNoText, "id", static_cast<double>(serverId), kNoText, "socket",
                                    static_cast<double>(clientId), kNoText, "port", static_cast<double>(port), kNoText,
                                    "other_port", static_cast<double>(otherPort), kNoText, "ip", 0.0,
                                    address != nullptr ? address : "");
    QueueAsyncEvent(map, ASYNC_NETWORKING);
}

void PostNetworkDataEvent(int32_t socketId, int32_t buffer, int32_t size, const int32_t* messageType) {
    SocketMutexGuard socketLock;
    const char* address;
    int32_t port;
    SlotAddress(socketId, &address, &port);
    DsMutexGuard lock;
    const int32_t map = CreateDsMap(6, "type", static_cast<double>(NETWORK_EVENT_DATA), kNoText, "id",
                                    static_cast<double>(socketId), kNoText, "buffer", static_cast<double>(buffer), kNoText,
                                    "size", static_cast<double>(size), kNoText, "ip", 0.0, address, "port",
                                    static_cast<double>(port), kNoText);
    // Null leaves the key out altogether, so scripts see six keys, or seven with a message type.
    if (messageType != nullptr) DsMap_TryAddReal(map, "message_type", static_cast<double>(*messageType));
    QueueAsyncEventWithBuffer(map, buffer, ASYNC_NETWORKING);
}

void PostNetworkConnectResult(int32_t socketId, bool succeeded) {
    SocketMutexGuard socketLock;
    const char* address;
    int32_t port;
    SlotAddress(socketId, &address, &port);
    DsMutexGuard lock;
    // Both "socket" and "id" carry the same socket number here, unlike a connect event, where "id"
    // is the server.
    const int32_t map = CreateDsMap(6, "type", static_cast<double>(NETWORK_EVENT_CONNECT_RESULT), kNoText, "socket",
                                    static_cast<double>(socketId), kNoText, "id", static_cast<double>(socketId), kNoText,
                                    "succeeded", succeeded ? 1.0 : 0.0, kNoText, "ip", 0.0, address, "port",
                                    static_cast<double>(port), kNoText);
    QueueAsyncEvent(map, ASYNC_NETWORKING);
}
