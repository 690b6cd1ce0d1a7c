// Messages into a raw WebSocket server (kind 6) on loopback: Debian's node-ws, as a client in a
// process of its own (bench/programs/ws_client.js), sends masked binary messages as fast as the
// connection takes them, and `Network_Update` run in a loop unmasks each into a data event
// (map, buffer, the asynchronous pump). Messages per second count from the first message to the
// last. bench/ws_vs_node.sh puts this beside a node-ws server receiving the same messages.
// Needs KESTLE_SOURCE_DIR (the script sets it); COUNT and SIZE from the environment
// (KESTLE_WS_COUNT, KESTLE_WS_SIZE), 50,000 messages of 1 KiB by default.
//
// WebSocketMessagesPlainSender feeds the same server from a thread of this program instead: a
// plain blocking POSIX socket writing frames masked ahead of time, many to a write, so that a
// profile of this process (perf, the sender thread named "ws-sender" left out) shows the engine's
// side alone, with a sender that is never the slower end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "net/builtins_network.h"
#include "net/network_events.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "objects/events/async_requests.h"
#include "platform/websocket/websocket_frame.h"

namespace {

int64_t g_events = 0;
void CountEvent(int32_t) { ++g_events; }

struct SilentConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

int64_t Setting(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoll(text) : fallback;
}

// Writes every byte, or false.
bool WriteAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t wrote = write(fd, bytes, length);
        if (wrote <= 0) return false;
        bytes += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

// The plain sender: the upgrade, then `count` masked binary frames of `size` bytes, 64 to a
// write, then reads until the server's "done" frame or the connection's end.
void PlainSender(int32_t port, int64_t count, int64_t size) {
    pthread_setname_np(pthread_self(), "ws-sender");
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    WriteAll(fd, reinterpret_cast<const uint8_t*>(request), sizeof request - 1);
    // The 101 reply ends with a blank line; nothing else comes before the first message is sent.
    std::string reply;
    char byte;
    while (reply.find("\r\n\r\n") == std::string::npos && read(fd, &byte, 1) == 1) reply += byte;
    const std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5a);
    const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    size_t frameSize = 0;
    BuildWebSocketFrame(nullptr, &frameSize, payload.data(), payload.size(), true, false, key);
    constexpr int64_t kFramesPerWrite = 64;
    std::vector<uint8_t> block(frameSize * kFramesPerWrite);
    for (int64_t i = 0; i < kFramesPerWrite; ++i) {
        size_t capacity = frameSize;
        BuildWebSocketFrame(block.data() + i * frameSize, &capacity, payload.data(), payload.size(), true, false, key);
    }
    for (int64_t sent = 0; sent < count;) {
        const int64_t frames = count - sent < kFramesPerWrite ? count - sent : kFramesPerWrite;
        if (!WriteAll(fd, block.data(), static_cast<size_t>(frames) * frameSize)) break;
        sent += frames;
    }
    // The only frame the server sends is its "done" (0x81, 4, the text).
    std::string answer;
    char chunk[64];
    ssize_t got;
    while (answer.find("done") == std::string::npos && (got = read(fd, chunk, sizeof chunk)) > 0) answer.append(chunk, got);
    close(fd);
}

// Starts the sender for a server's port and returns the thread that waits for it.
using StartSender = std::thread (*)(int32_t port, int64_t count, int64_t size);

std::thread StartNodeClient(int32_t port, int64_t count, int64_t size) {
    const std::string command = "NODE_PATH=/usr/share/nodejs node " + std::string(std::getenv("KESTLE_SOURCE_DIR")) +
                                "/bench/programs/ws_client.js " + std::to_string(port) + " " + std::to_string(count) +
                                " " + std::to_string(size);
    return std::thread([command] { std::system(command.c_str()); });
}

std::thread StartPlainSender(int32_t port, int64_t count, int64_t size) {
    return std::thread(PlainSender, port, count, size);
}

void ServerMessages(benchmark::State& state, StartSender start) {
    const int64_t count = Setting("KESTLE_WS_COUNT", 50000);
    const int64_t size = Setting("KESTLE_WS_SIZE", 1024);
    MemoryManager_EnablePools();
    SilentConsole silent;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &silent;
    AsyncRequests_SetDispatcher(CountEvent);
    for (auto _ : state) {
        const int32_t server = Network_CreateServer(6, 0, 4, true);
        const int32_t port = SocketTable_Slot(server)->server->port;
        std::thread client = start(port, count, size);
        g_events = 0;
        int32_t accepted = -1;
        std::chrono::steady_clock::time_point first;
        // The connect event comes first; the messages count from the first one.
        while (g_events < count + 1) {
            Network_Update();
            const int64_t before = g_events;
            ProcessAsyncRequests();
            if (before == g_events) {
                // Nothing came: wait for the socket as an event loop would, leaving the core to
                // the sender instead of spinning.
                cvSocket* waited = accepted >= 0 ? SocketTable_Socket(accepted) : SocketTable_Socket(server);
                int ready = 0;
                if (waited != nullptr) Net_Wait(waited->handle, NET_READABLE, 1, &ready);
            }
            if (before <= 1 && g_events >= 2) first = std::chrono::steady_clock::now();
            if (accepted < 0 && g_events >= 1) {
                for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
                    if (SocketTable_Slot(id) != nullptr && SocketTable_Slot(id)->serverClient) accepted = id;
                }
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        state.SetIterationTime(seconds);
        state.counters["messages_per_second"] = static_cast<double>(count - 1) / seconds;
        const uint8_t done[] = {'d', 'o', 'n', 'e'};
        SocketTable_Socket(accepted)->SendWebSocket(done, 4, false, true);
        client.join();
        Network_Reset();
    }
    AsyncRequests_SetDispatcher(nullptr);
    OutputConsole = saved;
}

void WebSocketMessages(benchmark::State& state) {
    if (std::getenv("KESTLE_SOURCE_DIR") == nullptr) {
        state.SkipWithError("KESTLE_SOURCE_DIR is not set");
        return;
    }
    ServerMessages(state, StartNodeClient);
}

void WebSocketMessagesPlainSender(benchmark::State& state) { ServerMessages(state, StartPlainSender); }

} // namespace

BENCHMARK(WebSocketMessages)->Iterations(BenchIterations(1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WebSocketMessagesPlainSender)->Iterations(BenchIterations(1))->UseManualTime()->Unit(benchmark::kMillisecond);
KESTLE_BENCHMARK_MAIN()
