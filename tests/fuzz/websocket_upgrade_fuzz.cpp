// Feeds untrusted bytes to a kind-6 raw server's client, in pieces the input chooses (the first
// byte seeds the piece sizes), from the upgrade request on: the request is gathered to its blank
// line, checked line by line and answered or refused, and what follows is read as frames into
// events. The client has no OS socket, so every answer fails quietly; nothing may be read past
// what arrived, and a refused client must be gone from the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/text/console.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/websocket_server.h"
#include "objects/events/async_requests.h"

namespace {

struct Quiet : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Quiet quiet;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &quiet;
    Network_Reset();
    AsyncRequests_Clear();
    {
        SocketMutexGuard lock;
        cvServer server(true);
        server.kind = SOCKET_WS;
        server.clients = new ClientSet();
        const int32_t id = AllocSocketSlot();
        auto* client = new cvSocket(NET_INVALID, SOCKET_WS, true);
        g_Network.slots[id].socket = client;
        g_Network.slots[id].serverClient = true;
        client->id = id;
        client->server = &server;
        client->state = CONNECTION_AWAITING_UPGRADE;
        server.clients->Add(client);
        server.clientCount = 1;
        size_t offset = 1;
        uint32_t state = data[0] * 2654435761u + 1;
        while (offset < size) {
            state = state * 1103515245u + 12345u;
            size_t piece = 1 + (state >> 16) % 200;
            if (piece > size - offset) piece = size - offset;
            if (client->receiveBuffer.size() < piece) client->receiveBuffer.resize(piece);
            memcpy(client->receiveBuffer.data(), data + offset, piece);
            offset += piece;
            const UnpackOutcome outcome = UnpackWebSocketClient(client, &server, static_cast<int32_t>(piece));
            if (outcome == UNPACK_GONE) {
                // Refused: the client was freed and its slot given back.
                if (SocketTable_Slot(id) != nullptr) abort();
                break;
            }
            if (outcome == UNPACK_NOTHING) break;
        }
        if (SocketTable_Slot(id) != nullptr) server.RemoveClient(client);
        Network_Reset();
        server.Close();
    }
    AsyncRequests_Clear();
    OutputConsole = saved;
    return 0;
}
