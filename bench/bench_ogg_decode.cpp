// The whole decode of an Ogg Vorbis file (`DecompressOgg`, as a sound decoded at load), its CPU
// time per decode. bench/ogg_vs_oggdec.sh makes the file and puts this beside `oggdec -R` on it.
// Usage: bench_ogg_decode with KESTLE_OGG_FILE naming the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound_records.h"
#include "bench_main.h"
#include "platform/audio_device/manual_device.h"

namespace {

void BM_DecompressOgg(benchmark::State& state) {
    const char* path = std::getenv("KESTLE_OGG_FILE");
    std::ifstream in(path != nullptr ? path : "", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        state.SkipWithError("set KESTLE_OGG_FILE to an Ogg Vorbis file");
        return;
    }
    AL_ResetState();
    auto* device = new ALCdevice_manual();
    ALC_StartDevice(device);
    alcMakeContextCurrent(alcCreateContext(device));
    cAudio_Sound sound;
    sound.compressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound.compressedLength = static_cast<int32_t>(bytes.size());
    for (auto _ : state) {
        const uint32_t buffer = DecompressOgg(&sound);
        if (buffer == 0) {
            state.SkipWithError("the file did not decode");
            break;
        }
        alBufferOwnData(buffer);
        alDeleteBuffers(1, &buffer);
    }
    AL_ResetState();
}
BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond);

} // namespace

KESTLE_BENCHMARK_MAIN()
