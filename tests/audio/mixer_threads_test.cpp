#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio_environment.h"
#include "platform/audio_device/sdl_output_device.h"

// The game thread changes sources and buffers while SDL's callback thread mixes them: every call
// waits for the context lock the mixer holds for a whole block.

namespace {

TEST(MixerThreads, SourceCallsOnTheGameThreadWhileTheCallbackMixes) {
    AL_ResetState();
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    ALCdevice_struct* output = alcOpenDevice(nullptr);
    ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(output), nullptr);
    ALCcontext* context = alcCreateContext(output);
    alcMakeContextCurrent(context);
    std::vector<int16_t> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 100) * 300);
    uint32_t buffers[4] = {};
    alGenBuffers(4, buffers);
    for (uint32_t buffer : buffers)
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 44100);
    uint32_t looping = 0;
    alGenSources(1, &looping);
    alSourcei(looping, AL_BUFFER, static_cast<int32_t>(buffers[0]));
    alSourcei(looping, AL_LOOPING, 1);
    alSourcePlay(looping);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int32_t rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        uint32_t source = 0;
        alGenSources(1, &source);
        alSourceQueueBuffers(source, 2, &buffers[2]);
        alSource3f(source, AL_POSITION, static_cast<float>(rounds % 7) - 3.0F, 0.0F, -1.0F);
        alSourcef(source, AL_PITCH, 0.5F + static_cast<float>(rounds % 5) * 0.25F);
        alSourcePlay(source);
        alSourcef(looping, AL_GAIN, static_cast<float>(rounds % 10) / 10.0F);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        alSourceStop(source);
        uint32_t done[2] = {};
        alSourceUnqueueBuffers(source, 2, done);
        alDeleteSources(1, &source);
        ++rounds;
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    int32_t state = 0;
    alGetSourcei(looping, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_GT(AL_State().LastMixTime.load(), 0);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(output);
    AL_ResetState();
}

} // namespace
