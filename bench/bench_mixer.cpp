// The mixer's inner loop: ns per source-frame for 128 playing sources (mono and stereo; 8-bit,
// 16-bit and float; pitch 1.0 and 1.37) mixed to 16-bit and float stereo through aluMixData and
// aluAdvanceSources on the manual device, beside a plain loop over the same data (the same 14-bit
// stepping and linear interpolation, a constant gain per channel, summed into a float block). The
// program prints each pair's ratio at the end, and the longest wait of a game-thread alSourcef
// while another thread mixes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "foundation/memory/memory_manager.h"
#include "platform/audio_device/manual_device.h"

namespace {

// One engine iteration and one plain iteration each cover kSources * kFrames = 128 * 1024 = 131072
// source-frames, the divisor behind every printed figure. Changing either constant changes both
// sides alike.
constexpr int32_t kSources = 128;
constexpr int32_t kFrames = 1024;
constexpr int32_t kBufferFrames = 48000;

// Indexed [channels - 1][bytes per sample]. The zeros fill sizes 0 and 3, which no variant asks
// for.
const int32_t kFormats[2][5] = {
    {0, AL_FORMAT_MONO8, AL_FORMAT_MONO16, 0, AL_FORMAT_MONO_FLOAT32},
    {0, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, 0, AL_FORMAT_STEREO_FLOAT32},
};

// Sample data of every kind, shared by the engine's buffers and the plain loop.
struct SampleData {
    // Indexed directly by channel count and sample size, so only [1..2][1, 2, 4] are filled and
    // the other entries stay empty.
    std::vector<uint8_t> bytes[3][5]; // [channels][bytes]
    SampleData() {
        for (int channels = 1; channels <= 2; ++channels) {
            for (int size : {1, 2, 4}) {
                std::vector<uint8_t>& data = bytes[channels][size];
                data.resize(static_cast<size_t>(kBufferFrames) * channels * size);
                // i counts samples, not frames, so in stereo data the left and right values are
                // neighbouring points of one sine.
                for (int32_t i = 0; i < kBufferFrames * channels; ++i) {
                    const float v = 0.5F * std::sin(static_cast<float>(i) * 0.01F);
                    // Unsigned 8-bit samples are centred on 128: a peak of 0.5 gives 128 + 63 =
                    // 191, a trough 128 - 63 = 65.
                    if (size == 1) data[i] = static_cast<uint8_t>(128 + static_cast<int>(v * 127));
                    if (size == 2) reinterpret_cast<int16_t*>(data.data())[i] = static_cast<int16_t>(v * 32767);
                    if (size == 4) reinterpret_cast<float*>(data.data())[i] = v;
                }
            }
        }
    }
};
// Built on the first call and kept until the program ends, so pointers into it stay valid across
// benchmarks. Both callers reach it before their timed loops.
SampleData& Samples() {
    static SampleData data;
    return data;
}

// A started manual device with 128 playing sources that share one buffer. The constructor starts
// from a reset AL state and the destructor resets it again, so two scenes must not be alive at
// once.
struct Scene {
    ALCdevice_manual* device = nullptr;
    std::vector<uint32_t> sources;

    Scene(int32_t outputFormat, int32_t channels, int32_t bytes, float pitch) {
        AL_ResetState();
        device = new ALCdevice_manual();
        device->Format = outputFormat;
        ALC_StartDevice(device);
        // The context has to be current before the al calls below, which name no context and act
        // on the current one.
        alcMakeContextCurrent(alcCreateContext(device));
        uint32_t buffer = 0;
        alGenBuffers(1, &buffer);
        const std::vector<uint8_t>& data = Samples().bytes[channels][bytes];
        alBufferData(buffer, kFormats[channels - 1][bytes], data.data(), static_cast<int32_t>(data.size()), 48000);
        sources.resize(kSources);
        alGenSources(kSources, sources.data());
        for (int32_t i = 0; i < kSources; ++i) {
            const uint32_t source = sources[static_cast<size_t>(i)];
            alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
            // Looping keeps all the sources playing however many iterations run. At one buffer
            // frame per output frame, 48000 frames would last less than 47 blocks of 1024.
            alSourcei(source, AL_LOOPING, 1);
            alSourcef(source, AL_PITCH, pitch);
            alSourcef(source, AL_GAIN, 0.01F);
            // Places the sources on a circle of radius 3 around the origin.
            alSource3f(source, AL_POSITION, std::cos(static_cast<float>(i)) * 3.0F, 0.0F, std::sin(static_cast<float>(i)) * 3.0F);
            // Start offsets run from 0 to 127 * 300 = 38100, inside the 48000-frame buffer, so the
            // sources read different parts of it and wrap at different times. PlainLoop starts its
            // voices at the same offsets.
            alSourcef(source, AL_SAMPLE_OFFSET, static_cast<float>(i * 300));
        }
        alSourcePlayv(kSources, sources.data());
    }
    ~Scene() { AL_ResetState(); }
};

// Arguments are output sample bytes (2 for 16-bit, otherwise float), channels, source sample bytes
// and a pitch switch (0 for 1.0, otherwise 1.37). The scene is built before the timed loop, and
// sources play on from one iteration to the next.
void EngineMix(benchmark::State& state) {
    const int32_t output = state.range(0) == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO_FLOAT32;
    const auto channels = static_cast<int32_t>(state.range(1));
    const auto bytes = static_cast<int32_t>(state.range(2));
    const float pitch = state.range(3) == 0 ? 1.0F : 1.37F;
    Scene scene(output, channels, bytes, pitch);
    std::vector<float> block(static_cast<size_t>(kFrames) * 2);
    for (auto _ : state) {
        scene.device->Render(block.data(), kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSources * kFrames);
}

// Declared without a general body, so only the three sample types specialised below can be used.
// Each maps its full range to about -1..1.
template <typename T>
float ToFloat(T v);
template <>
float ToFloat<uint8_t>(uint8_t v) {
    // 0.0078125 is 1/128: 0 becomes -1, 128 becomes 0 and 255 becomes 0.9921875.
    return static_cast<float>(static_cast<int32_t>(v) - 128) * 0.0078125F;
}
template <>
float ToFloat<int16_t>(int16_t v) {
    return static_cast<float>(v) * 3.0517578e-05F;
}
template <>
float ToFloat<float>(float v) {
    return v;
}

// A read position in whole frames plus a fraction in 1/16384 of a frame, kept in 0..16383 between
// steps, and one gain per output channel.
struct PlainVoice {
    uint32_t position;
    uint32_t fraction;
    float gain[2];
};

// Adds one voice's block to out, so the caller must clear out first. Step is the advance per
// output frame in 1/16384: at pitch 1.37 it is 22446, so from fraction 0 the position moves on 1
// frame and the fraction becomes 6062. The position is written back at the end so the next block
// continues from there.
template <typename T, int C>
void PlainMixOne(const T* data, PlainVoice& voice, uint32_t step, float* out) {
    uint32_t position = voice.position;
    uint32_t fraction = voice.fraction;
    for (int32_t i = 0; i < kFrames; ++i) {
        // The last frame, 47999, interpolates towards frame 0, which makes the loop seamless in
        // the same way a looping source is.
        const uint32_t next = position + 1 < static_cast<uint32_t>(kBufferFrames) ? position + 1 : 0;
        const float f = static_cast<float>(fraction) * (1.0F / 16384.0F);
        for (int k = 0; k < 2; ++k) {
            // Mono data feeds its single sample to both outputs; stereo data keeps each channel on
            // its own side.
            const int c = C == 1 ? 0 : k;
            const float s = (1.0F - f) * ToFloat(data[position * C + c]) + f * ToFloat(data[next * C + c]);
            out[i * 2 + k] += voice.gain[k] * s;
        }
        fraction += step;
        position += fraction >> 14;
        fraction &= 0x3fff;
        // One subtraction is enough, because the steps used here advance at most 2 frames: (16383
        // + 22446) >> 14 = 2.
        if (position >= static_cast<uint32_t>(kBufferFrames)) position -= kBufferFrames;
    }
    voice.position = position;
    voice.fraction = fraction;
}

template <typename T, int C>
void PlainLoop(benchmark::State& state, float pitch) {
    const auto* data = reinterpret_cast<const T*>(Samples().bytes[C][sizeof(T)].data());
    std::vector<PlainVoice> voices(kSources);
    for (int32_t i = 0; i < kSources; ++i)
        voices[static_cast<size_t>(i)] = {static_cast<uint32_t>(i * 300), 0, {0.007F, 0.007F}};
    // Pitch 1.0 gives exactly 16384, so the fraction stays 0, yet the interpolation is still
    // computed.
    const auto step = static_cast<uint32_t>(pitch * 16384.0F);
    std::vector<float> block(static_cast<size_t>(kFrames) * 2);
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0F);
        for (PlainVoice& voice : voices) PlainMixOne<T, C>(data, voice, step, block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSources * kFrames);
}

// Turns the run-time arguments into a PlainLoop instantiation. The output argument, range(0), is
// not read: runs for 2 and 4 do the same work, and exist so that each engine run has a plain run
// with matching arguments.
void Plain(benchmark::State& state) {
    const auto channels = static_cast<int32_t>(state.range(1));
    const auto bytes = static_cast<int32_t>(state.range(2));
    const float pitch = state.range(3) == 0 ? 1.0F : 1.37F;
    if (channels == 1 && bytes == 1) PlainLoop<uint8_t, 1>(state, pitch);
    if (channels == 1 && bytes == 2) PlainLoop<int16_t, 1>(state, pitch);
    if (channels == 1 && bytes == 4) PlainLoop<float, 1>(state, pitch);
    if (channels == 2 && bytes == 1) PlainLoop<uint8_t, 2>(state, pitch);
    if (channels == 2 && bytes == 2) PlainLoop<int16_t, 2>(state, pitch);
    if (channels == 2 && bytes == 4) PlainLoop<float, 2>(state, pitch);
}

// Gives 2 * 2 * 3 * 2 = 24 runs. Both benchmarks must use the same list, since MixTimes pairs them
// by the argument part of their names.
void Variants(benchmark::internal::Benchmark* b) {
    for (int output : {2, 4})
        for (int channels : {1, 2})
            for (int bytes : {1, 2, 4})
                for (int pitch : {0, 1}) b->Args({output, channels, bytes, pitch});
}
BENCHMARK(EngineMix)->Apply(Variants);
BENCHMARK(Plain)->Apply(Variants);

// Each run's ns per source-frame by its arguments, engine and plain, to print the ratios at the end.
struct MixTimes {
    // Splits a name such as "EngineMix/2/1/4/0" at its first slash and files the time under
    // "/2/1/4/0". Any name not starting with EngineMix counts as plain, and a later run of the
    // same name replaces the earlier one. The name must contain a slash, or substr throws.
    void Take(const BenchRuns& runs) {
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            // The adjusted time is per iteration and in nanoseconds, the default unit, as neither
            // benchmark sets another.
            const double ns = run.GetAdjustedCPUTime() / (static_cast<double>(kSources) * kFrames);
            (name.substr(0, slash) == "EngineMix" ? engine : plain)[name.substr(slash)] = ns;
        }
    }
    void Print() const {
        std::printf("\n%-20s %14s %14s %8s\n", "output/ch/bytes/pitch", "engine ns/sf", "plain ns/sf", "ratio");
        for (const auto& [args, ns] : engine) {
            const auto found = plain.find(args);
            // A filter may have left out the plain half, in which case there is no ratio to print.
            if (found == plain.end()) continue;
            std::printf("%-20s %14.3f %14.3f %8.2f\n", args.c_str(), ns, found->second, ns / found->second);
        }
    }

    std::map<std::string, double> engine;
    std::map<std::string, double> plain;
};

// The longest a game-thread alSourcef waits while another thread mixes one block after another.
void LongestWait() {
    Scene scene(AL_FORMAT_STEREO_FLOAT32, 1, 2, 1.37F);
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> block(static_cast<size_t>(kFrames) * 2);
        while (!stop.load()) scene.device->Render(block.data(), kFrames);
    });
    int64_t longest = 0;
    for (int64_t i = 0; i < BenchCount(20000, 100); ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Sets the gain the source already has, so the mix itself does not change during the
        // measurement.
        alSourcef(scene.sources[static_cast<size_t>(i % kSources)], AL_GAIN, 0.01F);
        // Truncated to whole microseconds, so a call shorter than 1 us counts as 0.
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        longest = std::max<int64_t>(longest, waited.count());
    }
    stop.store(true);
    // The mixer thread uses scene by reference, so it must be joined before scene is destroyed on
    // return.
    mixer.join();
    std::printf("longest alSourcef wait while mixing %d sources in %d-frame blocks: %lld us\n", kSources, kFrames,
                static_cast<long long>(longest));
}

} // namespace

// Has its own main because the times must be collected through the callback and printed after the
// last run. The wait measurement is skipped when the benchmarks return a non-zero status.
int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    MixTimes times;
    const int status = RunBenchmarks(argc, argv, [&times](const BenchRuns& runs) { times.Take(runs); });
    times.Print();
    if (status == 0) LongestWait();
    return status;
}
