#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "platform/audio_device/manual_device.h"

// A context current on a manual device of the given format (48,000 Hz), so that every block is
// mixed only when the test asks. The layer is reset before and after.
class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override { AL_ResetState(); }
    void TearDown() override { AL_ResetState(); }

    // Opens the manual device in `format` and makes a context current on it.
    void Open(int32_t format = AL_FORMAT_STEREO16) {
        device = new ALCdevice_manual();
        device->Format = format;
        ASSERT_TRUE(ALC_StartDevice(device));
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
    }

    // A buffer holding the samples (kept by the test for the buffer's life).
    template <typename T>
    uint32_t Buffer(int32_t format, const std::vector<T>& samples, int32_t frequency = 48000) {
        uint32_t id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, samples.data(), static_cast<int32_t>(samples.size() * sizeof(T)), frequency);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return id;
    }

    uint32_t Source(uint32_t buffer = 0) {
        uint32_t id = 0;
        alGenSources(1, &id);
        if (buffer != 0) alSourcei(id, AL_BUFFER, static_cast<int32_t>(buffer));
        return id;
    }

    int32_t State(uint32_t source) {
        int32_t state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    // One block of n frames in the device's format.
    template <typename T>
    std::vector<T> Render(int32_t frames) {
        std::vector<T> out(static_cast<size_t>(frames) * static_cast<size_t>(AL_FormatChannels(device->Format)));
        device->Render(out.data(), frames);
        return out;
    }

    ALCdevice_manual* device = nullptr;
    ALCcontext* context = nullptr;
};

// n frames of a mono sine of the given period in frames, at amplitude a, as 16-bit samples.
inline std::vector<int16_t> Sine16(int32_t frames, double period, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * i / period)));
    return samples;
}
