#pragma once

#include <cstdint>

#include "net/socket.h"

// The sockets a server polls, its listening socket included: at most 1,024, which bounds a
// server's clients at 1,014.
struct ClientSet {
    static constexpr int32_t kCapacity = 1024;
    cvSocket* sockets[kCapacity];
    NetHandle handles[kCapacity]; // of the sockets in the set, in the order they came
    int32_t handleCount;
    int32_t end; // one past the last entry of `sockets` in use: walks stop there

    ClientSet();
    bool Add(cvSocket* socket);
    // Whether the socket was there.
    bool Remove(cvSocket* socket);
    bool Contains(const cvSocket* socket) const;
};

constexpr int32_t SERVER_MAX_CLIENTS = 1014;

// A listening endpoint: a TCP server, framed (the handshake before any event) or raw, or a UDP
// receiver whose every datagram is a data event. Polled once a frame, never waited on.
class cvServer {
public:
    explicit cvServer(bool raw);
    ~cvServer();
    cvServer(const cvServer&) = delete;
    cvServer& operator=(const cvServer&) = delete;

    // 0, or negative (the failing bind or listen result, or -1). `listenAddress` (network byte
    // order) is the address the socket listens on: 0 for every address.
    int32_t Init(int32_t kind, int32_t port, int32_t maximumClients, bool debugger, uint32_t listenAddress = 0);
    // Serves the server's readable sockets: polls a stream server's set, reads a datagram
    // server's waiting datagrams.
    void Process();
    void ProcessStream();
    // The sockets `Process` polls, in the order it serves them (a stream server's set; a datagram
    // server's listening socket), into arrays of room for `ClientSet::kCapacity`: their count.
    int32_t PollEntries(NetHandle* handles, cvSocket** sockets) const;
    // Serves what a poll of `PollEntries`' sockets found readable: accepts, records, datagrams.
    void ServePolled(cvSocket* const* sockets, const bool* readable, int32_t count);
    // One record of a client (or a datagram of a datagram server): false when the client was
    // freed on the way.
    bool OnData(cvSocket* client, const uint8_t* record, int32_t length, const int32_t* messageType);
    bool RemoveClient(cvSocket* socket);
    // Takes a client out and frees it (a debugger's client is the server's own): its peer sees
    // the connection close.
    void DropClient(cvSocket* client);
    // The RFC 6455 upgrade of a client awaiting it, from its whole request: the 101 reply, then a
    // raw server's connect event or a framed server's greeting as a message. False when the
    // request fails and the client was freed.
    bool WebSocketHandshake(cvSocket* client, const uint8_t* request, int32_t length);
    // Clients whose handshake has not ended within the connect timeout are dropped, as one that
    // fails it is: a WebSocket server's client whose upgrade request has not come whole, a framed
    // server's (the debugger's included) that has not logged in since its greeting. A peer that
    // sends a line now and then, or reads the greeting and says nothing, cannot hold a place for
    // ever.
    void DropOverdueHandshakes();
    void SetId(int32_t id);
    void Close();

    cvSocket* listeningSocket = nullptr;
    ClientSet* clients = nullptr;
    int32_t id = -1;
    bool raw;
    bool debugger = false;
    int32_t kind = 0;
    int32_t port = 0;
    int32_t maximumClients = SERVER_MAX_CLIENTS;
    int32_t clientCount = 0;
    // When not 0 (network byte order), the one peer address a client may connect from: any other
    // is refused as a full server refuses, with a line on the error console.
    uint32_t onlyPeer = 0;
    std::vector<uint8_t> receiveBuffer;

private:
    void AcceptClient();
    void Refuse(cvSocket* client);
    void ClientLeft(cvSocket* client);
    void ProcessDatagrams();
};
