// 32 streamed voices decoded by the Ogg player's four workers while a manual device takes their
// samples in real time (1,024 frames every 21.3 ms, 60 s of audio), with busy threads loading the
// machine: the underruns (a source that ran dry and was played again) are counted. The workers
// refill every 16 ms; each source has two chunks (about 85 ms of 48 kHz stereo) queued ahead.
// Usage: bench_ogg_streams; KESTLE_BUSY_THREADS sets the load (default 6), KESTLE_STREAM_SECONDS the
// seconds of audio (default 60).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_thread.h"
#include "audio/sound_records.h"
#include "bench_main.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "packbuilder/ogg_vorbis.h"
#include "platform/audio_device/manual_device.h"

namespace {

void BM_ThirtyTwoStreams(benchmark::State& state) {
    const char* secondsText = std::getenv("KESTLE_STREAM_SECONDS");
    // A check run (bench_main.h) streams for one second.
    const int32_t seconds = secondsText != nullptr ? std::atoi(secondsText)
                                                   : static_cast<int32_t>(BenchCount(state.range(0), 1));
    const char* busyText = std::getenv("KESTLE_BUSY_THREADS");
    const int busyCount = busyText != nullptr ? std::atoi(busyText) : 6;
    const std::vector<uint8_t> ogg = packbuilder::MakeOggVorbis(48000, 2, 48000 * 5, 109.0, 0.3);
    AL_ResetState();
    auto* device = new ALCdevice_manual();
    device->Format = AL_FORMAT_STEREO_FLOAT32;
    ALC_StartDevice(device);
    alcMakeContextCurrent(alcCreateContext(device));
    GameSettings_SetAudioEngine(true);
    Audio_Init();
    auto* sound = new cAudio_Sound();
    sound->compressed = true;
    sound->compressedData = ogg.data();
    sound->compressedLength = static_cast<int32_t>(ogg.size());
    sound->alBuffer = 0;
    Audio_Engine().sounds.push_back(sound);
    Audio_Engine().names.push_back(nullptr);

    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < busyCount; ++i)
        load.emplace_back([&busy] {
            volatile uint64_t x = 0;
            while (busy.load(std::memory_order_relaxed)) x = x * 6364136223846793005ULL + 1;
        });
    std::vector<float> block(2048);
    int64_t lateBlocks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) Audio_PlaySimple(0, 1, 1);
        Thread_Sleep(50); // the workers open the streams
        const int32_t blocks = seconds * 48000 / 1024;
        const int64_t start = Timing_Time();
        for (int32_t b = 0; b < blocks; ++b) {
            // A block due more than the two queued chunks ago finds the sources as a stalled device
            // would: its catching up drains them faster than the workers' period.
            if (Timing_Time() - (start + static_cast<int64_t>(b) * 1024 * 1000000 / 48000) > 85000) ++lateBlocks;
            device->Render(block.data(), 1024);
            Audio_Tick();
            const int64_t due = start + (static_cast<int64_t>(b) + 1) * 1024 * 1000000 / 48000;
            const int64_t left = due - Timing_Time();
            if (left > 1000) Thread_Sleep(static_cast<uint32_t>(left / 1000));
        }
    }
    busy.store(false);
    for (std::thread& t : load) t.join();
    int64_t underruns = 0;
    for (SOggThread* thread : Ogg_Player().threads) underruns += thread->underruns.load();
    state.counters["underruns"] = static_cast<double>(underruns);
    state.counters["voices"] = 32;
    state.counters["late_blocks"] = static_cast<double>(lateBlocks);
    Audio_PackageGone();
    GameSettings_SetAudioEngine(false);
    AL_ResetState();
}
BENCHMARK(BM_ThirtyTwoStreams)->Arg(60)->Iterations(BenchIterations(1))->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

KESTLE_BENCHMARK_MAIN()
