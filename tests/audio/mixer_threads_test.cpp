/*
 * Runs the same load against two outputs in turn, SDL's disk driver and its dummy one, for 400 ms
 * each. A looping source plays throughout to keep the mixing thread busy, while the test's thread
 * makes, plays, stops and deletes a short-lived source about every 2 ms. A deadlock would hang the
 * loop, and a refused call would show in the error read after it. The AL state is global, so it is
 * reset before the device opens and again once the device is closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/al/alc_null_device.h"
#include "audio_environment.h"
#include "platform/audio_device/sdl_output_device.h"
#include "support/external_tools.h"

// The game thread changes sources and buffers while a device thread mixes them (SDL's callback
// thread under its disk driver, the null device's own under SDL's dummy driver): every call waits
// for the context lock the mixer holds for a whole block.

namespace {

TEST(MixerThreads, SourceCallsOnTheGameThreadWhileTheCallbackMixes) {
    for (const char* driver : {"disk", "dummy"}) {
        SCOPED_TRACE(driver);
        AL_ResetState();
        ScratchDir folder;
        ScopedEnvironment environment;
        environment.Set("SDL_AUDIODRIVER", driver);
        environment.Set("SDL_DISKAUDIOFILE", folder.Path() + "/mix.raw");
        ALCdevice_struct* output = alcOpenDevice(nullptr);
        if (std::string(driver) == "disk") ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(output), nullptr);
        else ASSERT_NE(dynamic_cast<ALCdevice_null*>(output), nullptr);
        ALCcontext* context = alcCreateContext(output);
        alcMakeContextCurrent(context);
        std::vector<int16_t> samples(4800);
        // A sawtooth of 100 samples, whose top of 99 * 300 = 29,700 still fits 16 bits.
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
            // Each of the two buffers lasts 4,800 / 44,100 s, about 109 ms, so the stop some 2 ms
            // later normally cuts into the first one while it is being mixed.
            alSourceQueueBuffers(source, 2, &buffers[2]);
            alSource3f(source, AL_POSITION, static_cast<float>(rounds % 7) - 3.0F, 0.0F, -1.0F);
            alSourcef(source, AL_PITCH, 0.5F + static_cast<float>(rounds % 5) * 0.25F);
            alSourcePlay(source);
            alSourcef(looping, AL_GAIN, static_cast<float>(rounds % 10) / 10.0F);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Stopping marks both queued buffers as processed; a source still playing them would
            // refuse to unqueue two.
            alSourceStop(source);
            uint32_t done[2] = {};
            alSourceUnqueueBuffers(source, 2, done);
            alDeleteSources(1, &source);
            ++rounds;
        }
        // AL keeps an error until it is read, so one check here covers the calls of all the
        // rounds.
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
}

} // namespace
