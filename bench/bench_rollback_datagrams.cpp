// The compressed input frames of peer datagrams: EncodeInputs plus DecodeInputs (through the
// checked read of the wire form) of 8 frames of 2-byte inputs changing one bit each, and of 8
// frames of 30-byte inputs changing every bit, beside a plain memcpy of the same input bytes in the
// same run. The counter "per_frame" is the time per frame.
// The receive loop: Udp::OnLoopPoll draining 1,000 queued 47-byte datagrams on loopback, beside a
// bare recvfrom loop over a socket of the same kind. The counter "per_datagram" is the time per
// datagram.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_main.h"
#include "platform/net/net_layer.h"
#include "rollback/net/udp_msg.h"
#include "rollback/net/udp_transport.h"

namespace {

constexpr int kFrames = 8;

std::vector<GameInput> Frames(int32_t size, bool everyBit) {
    std::vector<GameInput> frames(kFrames);
    uint8_t bytes[GameInput::kMaxBytes] = {};
    for (int f = 0; f < kFrames; f++) {
        if (everyBit)
            for (int32_t b = 0; b < size; b++) bytes[b] = static_cast<uint8_t>(~bytes[b]);
        else
            bytes[(f / 8) % size] ^= static_cast<uint8_t>(1u << (f % 8));
        frames[f].Init(bytes, size);
        frames[f].generation = 0;
        frames[f].frame = f;
    }
    return frames;
}

void PerFrame(benchmark::State& state) {
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every frame through as many messages as the bit limit asks for, each written, read back checked
// and decoded, as a sender and its peer do.
void Compressed(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const std::vector<GameInput> frames = Frames(size, state.range(1) != 0);
    UdpMsg msg(UdpMsgType::Input);
    UdpMsg received;
    uint8_t wire[kUdpMsgMaxSize];
    for (auto _ : state) {
        GameInput reference;
        reference.Init(nullptr, size);
        reference.generation = 0;
        int sent = 0;
        int decoded = 0;
        while (sent < kFrames) {
            const GameInput* acknowledged = sent > 0 ? &frames[static_cast<size_t>(sent - 1)] : nullptr;
            sent += EncodeInputs(frames.data() + sent, kFrames - sent, acknowledged, &msg);
            const uint32_t length = WriteUdpMsg(msg, wire, sizeof wire);
            if (ReadUdpMsg(wire, length, &received) != nullptr) state.SkipWithError("refused");
            DecodeInputs(received, &reference, received.u.input.start_frame, [&](const GameInput&) { decoded++; });
        }
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(reference.bits[0]);
    }
    PerFrame(state);
}
BENCHMARK(Compressed)->Args({2, 0})->Args({30, 1});

void PlainCopy(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const std::vector<GameInput> frames = Frames(size, state.range(1) != 0);
    uint8_t out[kFrames * GameInput::kMaxBytes];
    for (auto _ : state) {
        for (int f = 0; f < kFrames; f++) std::memcpy(out + f * size, frames[static_cast<size_t>(f)].bits, static_cast<size_t>(size));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    PerFrame(state);
}
BENCHMARK(PlainCopy)->Args({2, 0})->Args({30, 1});

constexpr int kQueued = 1000;
constexpr int kDatagramSize = 47;

// A receive buffer that holds 1,000 small datagrams (each costs the kernel far more than its 47
// bytes); forced past the system's limit where the process may.
bool EnlargeReceiveBuffer(int fd) {
    const int bytes = 8 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
    return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

// Queues kQueued datagrams on the port; false when the kernel dropped some.
bool Queue(NetHandle sender, uint16_t port) {
    uint8_t datagram[kDatagramSize];
    std::memset(datagram, 0x5A, sizeof datagram);
    for (int i = 0; i < kQueued; i++) {
        datagram[7] = static_cast<uint8_t>(i);
        if (Net_SendTo(sender, datagram, kDatagramSize, NetAddress{Net_Loopback(), port}) != kDatagramSize) return false;
    }
    return true;
}

void PerDatagram(benchmark::State& state) {
    state.counters["per_datagram"] = benchmark::Counter(static_cast<double>(kQueued),
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct CountingCallbacks : Udp::Callbacks {
    int messages = 0;
    void OnMessage(const NetAddress&, const uint8_t* bytes, int32_t) override {
        benchmark::DoNotOptimize(bytes[7]);
        messages++;
    }
    void OnRelayMessage(const NetAddress&, const UdpRelayMsg&, int32_t) override {}
};

void TransportPoll(benchmark::State& state) {
    PollList list;
    CountingCallbacks callbacks;
    Udp udp;
    udp.Init(0, &list, &callbacks);
    const NetHandle handle = static_cast<UdpSocket*>(udp.backend())->handle();
    NetAddress local{};
    if (handle == NET_INVALID || Net_LocalAddress(handle, &local) != 0 || !EnlargeReceiveBuffer(handle)) {
        state.SkipWithError("no socket");
        return;
    }
    const NetHandle sender = Net_CreateDatagram();
    for (auto _ : state) {
        state.PauseTiming();
        const bool queued = Queue(sender, local.port);
        callbacks.messages = 0;
        state.ResumeTiming();
        udp.OnLoopPoll();
        if (!queued || callbacks.messages != kQueued) {
            state.SkipWithError("not all datagrams queued and delivered");
            break;
        }
    }
    Net_Close(sender);
    PerDatagram(state);
}
BENCHMARK(TransportPoll);

// The same work with nothing but the system call: a non-blocking socket read until it is empty.
void BareRecvfrom(benchmark::State& state) {
    const NetHandle receiver = Net_CreateDatagram();
    Net_SetNonBlocking(receiver, true);
    NetAddress local{};
    if (Net_Bind(receiver, NetAddress{0, 0}) != 0 || Net_LocalAddress(receiver, &local) != 0 || !EnlargeReceiveBuffer(receiver)) {
        state.SkipWithError("no socket");
        return;
    }
    const NetHandle sender = Net_CreateDatagram();
    uint8_t buffer[Udp::kReceiveBufferSize];
    for (auto _ : state) {
        state.PauseTiming();
        const bool queued = Queue(sender, local.port);
        state.ResumeTiming();
        int got = 0;
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            benchmark::DoNotOptimize(buffer[7]);
            got++;
        }
        if (!queued || got != kQueued) {
            state.SkipWithError("not all datagrams queued and delivered");
            break;
        }
    }
    Net_Close(sender);
    Net_Close(receiver);
    PerDatagram(state);
}
BENCHMARK(BareRecvfrom);

}  // namespace

KESTLE_BENCHMARK_MAIN()
