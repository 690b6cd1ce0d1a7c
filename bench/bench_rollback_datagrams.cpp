// The compressed input frames of peer datagrams: EncodeInputs plus DecodeInputs (through the
// checked read of the wire form) of 8 frames of 2-byte inputs changing one bit each, and of 8
// frames of 30-byte inputs changing every bit, beside a plain memcpy of the same input bytes in the
// same run. The counter "per_frame" is the time per frame.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "rollback/net/udp_msg.h"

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

}  // namespace

BENCHMARK_MAIN();
