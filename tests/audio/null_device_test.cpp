#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/al/alc_null_device.h"
#include "foundation/run/timing.h"
#include "support/console_capture.h"

namespace {

class NullDevice : public ::testing::Test {
protected:
    void SetUp() override { AL_ResetState(); }
    void TearDown() override {
        AL_ResetState();
        if (saved.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    void UseDriver(const char* driver) {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        saved = before != nullptr ? before : "";
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    // A long silent source playing on the current context.
    uint32_t PlayLongSource() {
        samples.assign(48000 * 10, 0);
        uint32_t buffer = 0;
        uint32_t source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
        alSourcePlay(source);
        return source;
    }
    int32_t Position(uint32_t source) {
        ALC_LockContext();
        const int32_t position = static_cast<int32_t>(AL_FindSource(alcGetCurrentContext(), source)->SamplePosition);
        ALC_UnlockContext();
        return position;
    }

    std::string saved;
    std::vector<int16_t> samples;
};

// Two seconds of the null device's clock move a source 96,000 frames, in whole updates of 1,600.
TEST_F(NullDevice, AdvancesASourceInRealTimeByWholeUpdates) {
    auto* device = new ALCdevice_null();
    ASSERT_TRUE(ALC_StartDevice(device));
    ALCcontext* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    const uint32_t source = PlayLongSource();
    const int64_t start = Timing_Time();
    const int32_t first = Position(source);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int32_t moved = Position(source) - first;
    const int64_t elapsed = Timing_Time() - start;
    EXPECT_EQ(moved % 1600, 0);
    EXPECT_NEAR(moved, elapsed * 48000 / 1000000, 1600 * 2) << elapsed;
}

// An output that cannot open falls back to the null device with one line, and sources keep moving.
TEST_F(NullDevice, AFailingOutputFallsBackWithOneLine) {
    UseDriver("nonesuch");
    ConsoleCapture consoles;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(consoles.Error(), "Could not initialize audio output device.  Falling back to use dummy output.\n");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    ALCcontext* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    const uint32_t source = PlayLongSource();
    const int32_t first = Position(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(Position(source), first);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_EQ(alcGetError(device), 0);
    EXPECT_TRUE(alcCloseDevice(device));
}

} // namespace
