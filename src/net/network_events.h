#pragma once

#include <cstdint>

// What scripts learn of the network: each connection, departure, record and asynchronous connect
// outcome becomes one map on the asynchronous request list, read as async_load in the Networking
// event. The lock order is "SocketMutex" before "DsMutex".

enum NetworkEventType : int32_t {
    NETWORK_EVENT_CONNECT = 1,
    NETWORK_EVENT_DISCONNECT = 2,
    NETWORK_EVENT_DATA = 3,
    NETWORK_EVENT_CONNECT_RESULT = 4,
};

// Type 1 when connected, 2 when the client left: "type", "id", "socket", "port", "other_port", "ip".
void PostNetworkConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t otherPort, const char* address,
                             bool connected);
// Type 3: "type", "id", "buffer", "size", "ip", "port" and, for WebSocket messages, "message_type".
// The buffer is deleted after the event has run.
void PostNetworkDataEvent(int32_t socketId, int32_t buffer, int32_t size, const int32_t* messageType);
// Type 4: "type", "socket", "id", "succeeded", "ip", "port".
void PostNetworkConnectResult(int32_t socketId, bool succeeded);
