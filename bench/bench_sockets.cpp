// Framed packets over loopback: an engine socket sends with the send-packet path to the client an
// engine server accepted, and `Network_Update` run in a loop cuts the stream and turns each record
// into a data event (map, buffer, the asynchronous pump). Beside it, in the same program, a plain
// non-blocking POSIX sender and receiver move the same framed records and cut them the simplest
// way. One item is one packet; bytes are payload bytes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench_main.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "net/builtins_network.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "objects/events/async_requests.h"

namespace {

int64_t g_delivered = 0;
void CountEvent(int32_t) { ++g_delivered; }

struct SilentConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

void EnginePackets(benchmark::State& state) {
    MemoryManager_EnablePools();
    SilentConsole silent;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &silent;
    AsyncRequests_SetDispatcher(CountEvent);
    const int32_t size = static_cast<int32_t>(state.range(0));
    const int32_t server = Network_CreateServer(0, 0, 4, false);
    const int32_t client = Network_CreateSocket(0, false, 0);
    if (ConnectWrap(SocketTable_Socket(client), "127.0.0.1", SocketTable_Slot(server)->server->port, true) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    Network_Update(); // the login's connect event
    ProcessAsyncRequests();
    const int32_t buffer = Buffer_Create(size, BUFFER_FIXED, 1);
    cvSocket* sender = SocketTable_Socket(client);
    g_delivered = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        sender->SendPacket(Buffer_Get(buffer)->data, size);
        ++sent;
        while (g_delivered < sent) {
            Network_Update();
            ProcessAsyncRequests();
        }
    }
    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * size);
    Buffer_Free(buffer);
    Network_Reset();
    AsyncRequests_SetDispatcher(nullptr);
    OutputConsole = saved;
}

// The plain loop: one non-blocking TCP pair, a header and payload written with one send, and a
// receiver that reads what FIONREAD reports and cuts whole records off the front.
void PlainPackets(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof in);
    listen(listener, 1);
    socklen_t length = sizeof in;
    getsockname(listener, reinterpret_cast<sockaddr*>(&in), &length);
    int sender = socket(AF_INET, SOCK_STREAM, 0);
    connect(sender, reinterpret_cast<sockaddr*>(&in), sizeof in);
    int receiver = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> packet(static_cast<size_t>(size) + 12);
    Wire_WriteHeader(packet.data(), static_cast<uint32_t>(size));
    std::vector<uint8_t> stream;
    std::vector<uint8_t> chunk(1 << 20);
    int64_t sent = 0;
    int64_t received = 0;
    for (auto _ : state) {
        size_t off = 0;
        while (off < packet.size()) {
            ssize_t n = send(sender, packet.data() + off, packet.size() - off, MSG_NOSIGNAL);
            if (n > 0) off += static_cast<size_t>(n);
        }
        ++sent;
        while (received < sent) {
            int available = 0;
            ioctl(receiver, FIONREAD, &available);
            if (available <= 0) continue;
            ssize_t n = recv(receiver, chunk.data(), std::min<size_t>(chunk.size(), static_cast<size_t>(available)), 0);
            if (n <= 0) continue;
            stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
            size_t front = 0;
            while (stream.size() - front >= 12) {
                const size_t record = 12 + LoadLittle<uint32_t>(stream.data() + front + 8);
                if (stream.size() - front < record) break;
                std::vector<uint8_t> payload(stream.begin() + static_cast<std::ptrdiff_t>(front + 12),
                                             stream.begin() + static_cast<std::ptrdiff_t>(front + record));
                benchmark::DoNotOptimize(payload.data());
                front += record;
                ++received;
            }
            stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(front));
        }
    }
    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * size);
    close(sender);
    close(receiver);
    close(listener);
}

} // namespace

BENCHMARK(EnginePackets)->Arg(64)->Arg(65536);
BENCHMARK(PlainPackets)->Arg(64)->Arg(65536);
KESTLE_BENCHMARK_MAIN()
