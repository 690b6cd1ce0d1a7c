#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/al/alc_null_device.h"
#include "foundation/run/timing.h"
#include "platform/audio_device/al_enums.h"
#include "platform/timer/timer_wait.h"
#include "support/console_capture.h"
#include "support/scope_end.h"
#include "support/thread_status.h"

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

// Two seconds of the null device's clock move a source 96,000 frames, in whole updates: of 1,600
// for the fallback's shape, of 1,024 (SDL's block) for the device that stands in for SDL's dummy
// driver, which takes SDL's float stereo at 48,000 Hz and prints nothing.
TEST_F(NullDevice, AdvancesASourceInRealTimeByWholeUpdates) {
    struct Case {
        const char* name;
        const char* driver; // null: the device is made directly
        int32_t format;
        int32_t update;
    };
    const Case cases[] = {
        {"the fallback's shape", nullptr, AL_FORMAT_STEREO16, 1600},
        {"SDL's dummy driver", "dummy", AL_FORMAT_STEREO_FLOAT32, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AL_ResetState();
        ConsoleCapture consoles;
        ALCdevice_struct* device = nullptr;
        if (c.driver == nullptr) {
            device = new ALCdevice_null();
            ASSERT_TRUE(ALC_StartDevice(device));
        } else {
            UseDriver(c.driver);
            device = alcOpenDevice(nullptr);
            ASSERT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
        }
        EXPECT_EQ(consoles.Error(), "");
        EXPECT_EQ(device->Format, c.format);
        EXPECT_EQ(device->Frequency, 48000);
        EXPECT_EQ(device->UpdateSize, c.update);
        ALCcontext* context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        const uint32_t source = PlayLongSource();
        // A busy machine can hold the device's thread back at either reading, so that it mixes the
        // blocks it owes a little after: of three tries one lands within two updates.
        int32_t moved = 0;
        int64_t elapsed = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int64_t start = Timing_Time();
            const int32_t first = Position(source);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            moved = Position(source) - first;
            elapsed = Timing_Time() - start;
            EXPECT_EQ(moved % c.update, 0);
            if (std::abs(moved - elapsed * 48000 / 1000000) <= c.update * 2) break;
        }
        EXPECT_NEAR(moved, elapsed * 48000 / 1000000, c.update * 2) << elapsed;
    }
}

// While no source would move the device's thread sleeps (it used to look every millisecond, and
// SDL's dummy driver woke every block): a source played wakes it, one stopped lets it sleep again,
// and closing it while it sleeps ends it at once.
TEST_F(NullDevice, SleepsWhileNothingMovesAndWakesWhenASourcePlays) {
    // Over 300 ms a thread that looked every block would wake at least nine times.
    const auto quietSwitches = [] {
        const int64_t before = ThreadStatus_Named("ALCdevice_null").voluntarySwitches;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ThreadStatus_Named("ALCdevice_null").voluntarySwitches - before;
    };
    auto* device = new ALCdevice_null(AL_FORMAT_STEREO_FLOAT32, 1024);
    ASSERT_TRUE(ALC_StartDevice(device));
    ALCcontext* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    ASSERT_TRUE(ThreadStatus_Named("ALCdevice_null").found);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(quietSwitches(), 1) << "a context with nothing playing";

    const uint32_t source = PlayLongSource();
    EXPECT_TRUE(Within5Seconds([&] { return Position(source) > 0; })) << "woken by the play";
    alSourcePause(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int32_t paused = Position(source);
    EXPECT_LE(quietSwitches(), 1) << "a paused source moves nothing";
    EXPECT_EQ(Position(source), paused);
    alSourcePlay(source);
    EXPECT_TRUE(Within5Seconds([&] { return Position(source) > paused; })) << "resumed";

    // A source played before it has a buffer moves once one is queued.
    alSourceStop(source);
    uint32_t queued = 0;
    alGenSources(1, &queued);
    alSourcePlay(queued);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(quietSwitches(), 1) << "a source playing without a buffer moves nothing";
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 48000);
    alSourceQueueBuffers(queued, 1, &buffer);
    EXPECT_TRUE(Within5Seconds([&] { return Position(queued) > 0; })) << "woken by the queued buffer";
    alSourceStop(queued);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto closing = std::chrono::steady_clock::now();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_TRUE(alcCloseDevice(device));
    // Asleep without a time-out, the thread would keep the close waiting for ever; the bound leaves
    // room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5)) << "closed while asleep";
    EXPECT_FALSE(ThreadStatus_Named("ALCdevice_null").found);
}

// A clock of the test's own behind the engine's, which only the test moves.
std::atomic<int64_t> g_testNow{0};
int64_t TestNow() { return g_testNow.load(); }
void TestUntil(int64_t deadline) { g_testNow.store(std::max(g_testNow.load(), deadline)); }

// The mixes a sleeping device skips keep their rhythm: woken by a source, it publishes the last
// skipped mix's time as the mixer's clock, so the source is placed in its first block by the time
// of its play as it would have been had the device mixed silence all along.
TEST_F(NullDevice, ASourceStartedAfterASleepBeginsWhereItWouldHave) {
    g_testNow.store(TimerWait_Now());
    const TimerWaitForm form{TestNow, TestUntil};
    TimerWait_SetTestForm(&form);
    const AtScopeEnd realClock([] { TimerWait_SetTestForm(nullptr); });
    const int64_t period = 1024 * 1000000 / 48000; // microseconds of one update, as the device counts them
    const auto advanceTo = [](int64_t microseconds) {
        g_testNow.store(g_testNow.load() + (microseconds - Timing_Time()) * 1000);
    };

    auto* device = new ALCdevice_null(AL_FORMAT_STEREO_FLOAT32, 1024);
    const int64_t origin = Timing_Time();
    ASSERT_TRUE(ALC_StartDevice(device));
    ALCcontext* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    ASSERT_TRUE(Within5Seconds([] {
        const ThreadStatus status = ThreadStatus_Named("ALCdevice_null");
        return status.state == 'S' && status.voluntarySwitches > 0;
    })) << "the device asleep, its rhythm taken from the clock's origin";

    // Two updates and a fraction pass asleep; the game's tick 256 frames after the second.
    const int64_t tick = origin + 2 * period + 256 * 1000000 / 48000 + 1;
    advanceTo(tick + 700);
    AL_State().AudioTickTime.store(tick);
    const uint32_t source = PlayLongSource();
    EXPECT_TRUE(Within5Seconds([&] { return AL_State().LastMixTime.load() == origin + 2 * period; }))
        << "the skipped mixes' time published: " << AL_State().LastMixTime.load() - origin;
    EXPECT_EQ(Position(source), 0) << "nothing mixes before the next update's time";

    advanceTo(origin + 3 * period + 10);
    EXPECT_TRUE(Within5Seconds([&] { return Position(source) != 0; }));
    EXPECT_EQ(Position(source), 1024 - 256) << "the source begins 256 frames into the block";

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_TRUE(alcCloseDevice(device));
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
    EXPECT_TRUE(Within5Seconds([&] { return Position(source) > first; }));
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_EQ(alcGetError(device), 0);
    EXPECT_TRUE(alcCloseDevice(device));
}

} // namespace
