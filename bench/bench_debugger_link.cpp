// The debugger link's costs with a debugger attached over loopback (the test debugger client,
// tools/debug_client/): a game frame's `TickDebugger` while the debugger sends nothing, and a
// batch request of 100 picked-instance reads (420 bytes) answered (816 bytes) and read back.
// Beside them, in the same program, a plain POSIX echo moves the same bytes: the client writes
// 420 bytes, the other end reads them and writes 816, the client reads them. One item is one
// frame or one round trip.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "debug_client/debug_client.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "net/socket_table.h"

namespace {

constexpr int kBatch = 100;
constexpr uint32_t kPicked = 15;
constexpr uint32_t kBatchCommand = 19;

struct SilentConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

std::vector<uint8_t> BatchRequest() {
    std::vector<uint8_t> payload;
    debugclient::PutU32(payload, kBatch);
    for (int i = 0; i < kBatch; ++i) debugclient::PutU32(payload, kPicked);
    return debugclient::DebugClient::Request(kBatchCommand, payload);
}

// A TCP socket bound to 127.0.0.1 at a port the system picks; the address it took.
int BoundToLoopback(sockaddr_in* address) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    *address = {};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof *address;
    bind(fd, reinterpret_cast<sockaddr*>(address), sizeof *address);
    getsockname(fd, reinterpret_cast<sockaddr*>(address), &size);
    return fd;
}

int32_t FreePort() {
    sockaddr_in address{};
    close(BoundToLoopback(&address));
    return ntohs(address.sin_port);
}

// The server open and a debugger logged in; the consoles silent meanwhile.
class AttachedDebugger {
public:
    AttachedDebugger() {
        MemoryManager_EnablePools();
        m_savedOutput = OutputConsole;
        m_savedError = ErrorConsole;
        OutputConsole = &m_silent;
        ErrorConsole = &m_silent;
        DebugLink_Reset();
        // What start-up installs: the logins and records of the debugger's clients reach the link.
        DebugServer_InstallHooks();
        DebugLink().port = FreePort();
        if (!DbgServer()) return;
        std::atomic<bool> done{false};
        bool attached = false;
        std::thread attach([&] {
            std::string error;
            attached = client.Attach(DebugLink().port, 5000, &error);
            if (!attached) std::fprintf(stderr, "%s\n", error.c_str());
            done = true;
        });
        while (!done) TickDebugger();
        attach.join();
        ok = attached && Debug_IsConnected();
    }
    ~AttachedDebugger() {
        client.Close();
        DebugLink_Reset();
        Network_Reset();
        OutputConsole = m_savedOutput;
        ErrorConsole = m_savedError;
    }
    debugclient::DebugClient client;
    bool ok = false;

private:
    SilentConsole m_silent;
    tagIConsole* m_savedOutput;
    tagIConsole* m_savedError;
};

void IdleTick(benchmark::State& state) {
    AttachedDebugger debugger;
    if (!debugger.ok) {
        state.SkipWithError("no debugger attached");
        return;
    }
    for (auto _ : state) TickDebugger();
    state.SetItemsProcessed(state.iterations());
}

void BatchRoundTrip(benchmark::State& state) {
    AttachedDebugger debugger;
    if (!debugger.ok) {
        state.SkipWithError("no debugger attached");
        return;
    }
    const std::vector<uint8_t> request = BatchRequest();
    std::vector<uint8_t> reply;
    for (auto _ : state) {
        debugger.client.SendRaw(request);
        // The reply leaves in one write, so that it is readable whole once any of it is.
        do {
            TickDebugger();
        } while (!debugger.client.ReadReply(&reply, 0));
    }
    if (reply.size() != 12 + 4 + kBatch * 8u) state.SkipWithError("the reply is not 816 bytes");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size() + reply.size()));
}

bool ReadAll(int fd, uint8_t* bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        pollfd entry{fd, POLLIN, 0};
        poll(&entry, 1, 1000);
        const ssize_t n = recv(fd, bytes + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The same bytes both ways between two plain sockets in one thread: the reply is sent as soon as
// the request has been read whole, as the engine's server does.
void PlainEcho(benchmark::State& state) {
    sockaddr_in address{};
    int listener = BoundToLoopback(&address);
    listen(listener, 1);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::vector<uint8_t> request = BatchRequest();
    std::vector<uint8_t> received(request.size());
    const std::vector<uint8_t> answer(12 + 4 + kBatch * 8u, 0xAB);
    std::vector<uint8_t> reply(answer.size());
    for (auto _ : state) {
        send(client, request.data(), request.size(), MSG_NOSIGNAL);
        if (!ReadAll(server, received.data(), received.size())) break;
        send(server, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (!ReadAll(client, reply.data(), reply.size())) break;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size() + reply.size()));
    close(client);
    close(server);
    close(listener);
}

} // namespace

BENCHMARK(IdleTick);
BENCHMARK(BatchRoundTrip);
BENCHMARK(PlainEcho);
KESTLE_BENCHMARK_MAIN()
