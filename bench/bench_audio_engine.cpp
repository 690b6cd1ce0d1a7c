// The audio engine's per-frame and per-play work: the audio tick over a full table of 128 looping
// voices (fades, gains, the listener) and one voice played and stopped, each beside a plain loop
// that makes the same device-layer calls without the engine (the tick's AL_GAIN of every source,
// a source given its buffer, played and stopped). The program prints each pair's ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_main.h"
#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/sound_records.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "platform/audio_device/manual_device.h"

namespace {

std::vector<int16_t>& Samples() {
    static std::vector<int16_t> samples(48000, 1000);
    return samples;
}

// The engine on a manual device with one sound asset of a second of mono 16-bit data.
struct Engine {
    Engine() {
        AL_ResetState();
        auto* device = new ALCdevice_manual();
        ALC_StartDevice(device);
        alcMakeContextCurrent(alcCreateContext(device));
        GameSettings_SetAudioEngine(true);
        Audio_Init();
        auto* sound = new cAudio_Sound();
        uint32_t buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, Samples().data(), static_cast<int32_t>(Samples().size() * 2), 48000);
        sound->alBuffer = static_cast<int32_t>(buffer);
        Audio_Engine().sounds.push_back(sound);
        Audio_Engine().names.push_back(nullptr);
    }
    ~Engine() {
        Audio_PackageGone();
        GameSettings_SetAudioEngine(false);
        AL_ResetState();
    }
};

void BM_AudioTick128Voices(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 128; ++i) Audio_PlaySimple(0, 1, 1);
    Audio_SetSoundGain(0, 0.5F, 100000);
    int64_t now = Timing_Time();
    for (auto _ : state) Audio_TickAt(now += 16000);
}
BENCHMARK(BM_AudioTick128Voices);

void BM_PlainGainLoop128Sources(benchmark::State& state) {
    Engine engine;
    std::vector<uint32_t> sources = Audio_Engine().sources;
    float gain = 0.5F;
    for (auto _ : state) {
        for (uint32_t source : sources) alSourcef(source, AL_GAIN, gain);
        gain = gain > 0.9F ? 0.5F : gain + 0.001F;
    }
}
BENCHMARK(BM_PlainGainLoop128Sources);

void BM_PlayAndStopAVoice(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) {
        const int32_t voice = Audio_PlaySimple(0, 1, 0);
        Audio_StopVoice(Audio_FindVoice(voice), true);
    }
}
BENCHMARK(BM_PlayAndStopAVoice);

void BM_PlainPlayAndStopASource(benchmark::State& state) {
    Engine engine;
    const uint32_t source = Audio_Engine().sources[0];
    const int32_t buffer = Audio_Engine().sounds[0]->alBuffer;
    for (auto _ : state) {
        alSourcei(source, AL_BUFFER, buffer);
        alSourcef(source, AL_GAIN, 1.0F);
        alSourcePlay(source);
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
}
BENCHMARK(BM_PlainPlayAndStopASource);

// Prints each engine benchmark's time per iteration over its plain loop's, after the report.
void PrintRatios(const std::map<std::string, double>& times) {
    const std::pair<const char*, const char*> pairs[] = {{"BM_AudioTick128Voices", "BM_PlainGainLoop128Sources"},
                                                        {"BM_PlayAndStopAVoice", "BM_PlainPlayAndStopASource"}};
    for (const auto& [engine, plain] : pairs) {
        const auto e = times.find(engine), p = times.find(plain);
        if (e == times.end() || p == times.end() || p->second <= 0.0) continue;
        std::printf("%s / %s: %.2f\n", engine, plain, e->second / p->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    std::map<std::string, double> times;
    const int status = RunBenchmarks(argc, argv, [&times](const BenchRuns& runs) {
        for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    });
    PrintRatios(times);
    return status;
}
