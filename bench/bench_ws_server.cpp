// Messages into a raw WebSocket server (kind 6) on loopback: Debian's node-ws, as a client in a
// process of its own (bench/programs/ws_client.js), sends masked binary messages as fast as the
// connection takes them, and `Network_Update` run in a loop unmasks each into a data event
// (map, buffer, the asynchronous pump). Messages per second count from the first message to the
// last. bench/ws_vs_node.sh puts this beside a node-ws server receiving the same messages.
// Needs KESTLE_SOURCE_DIR (the script sets it); COUNT and SIZE from the environment
// (KESTLE_WS_COUNT, KESTLE_WS_SIZE), 50,000 messages of 1 KiB by default.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "net/builtins_network.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/network_events.h"
#include "net/socket.h"
#include "objects/async_requests.h"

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

void WebSocketMessages(benchmark::State& state) {
    const char* source = std::getenv("KESTLE_SOURCE_DIR");
    if (source == nullptr) {
        state.SkipWithError("KESTLE_SOURCE_DIR is not set");
        return;
    }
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
        const std::string command = "NODE_PATH=/usr/share/nodejs node " + std::string(source) +
                                    "/bench/programs/ws_client.js " + std::to_string(port) + " " +
                                    std::to_string(count) + " " + std::to_string(size);
        std::thread client([command] { std::system(command.c_str()); });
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

} // namespace

BENCHMARK(WebSocketMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
