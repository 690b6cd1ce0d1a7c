#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/audio_voices.h"
#include "audio/buffer_sounds.h"
#include "audio/play_queues.h"
#include "audio/sound_assets.h"
#include "foundation/run/game_settings.h"
#include "game_sounds_fixture.h"
#include "support/call_builtin.h"

// Play queues: buffers queued on one voice play one after the other, each posting its event once
// played (or flushed when the queue goes), and the queue's voice is the game's until it is freed.

namespace {

// One event of a queue: its queue, game buffer and shutdown flag.
std::vector<double> Row(int32_t queue, int32_t buffer, int32_t shutdown) {
    return {static_cast<double>(queue), static_cast<double>(buffer), static_cast<double>(shutdown)};
}

class PlayQueues : public GameSoundsTest {
protected:
    // Two 16-bit mono buffers of 2,400 frames at constant levels: which one plays is heard.
    void TwoBuffers() {
        first = GameBuffer(Bytes16(std::vector<int16_t>(2400, 8000)));
        second = GameBuffer(Bytes16(std::vector<int16_t>(2400, -16000)));
    }
    int32_t NewQueue(int32_t format = 4, int32_t rate = 48000, int32_t channels = 0) {
        const int32_t id = Audio_CreatePlayQueue(format, rate, channels);
        Printed();
        return id;
    }
    static std::vector<std::vector<double>> QueueEvents(const std::vector<SeenEvent>& events) {
        std::vector<std::vector<double>> out;
        for (const SeenEvent& e : events) {
            EXPECT_EQ(e.subtype, 74);
            out.push_back({e.values.at("queue_id"), e.values.at("buffer_id"), e.values.at("queue_shutdown")});
        }
        return out;
    }
    int32_t first = -1, second = -1;
};

TEST_F(PlayQueues, CreationPrintsTheIdAndClampsTheRate) {
    struct Case {
        int32_t rate, kept;
    };
    for (const Case& c : {Case{500, 1000}, Case{96000, 48000}, Case{22050, 22050}}) {
        const double id = CallBuiltinReal("audio_create_play_queue", {Number(4), Number(c.rate), Number(1)});
        EXPECT_EQ(Printed(), "create queue " + std::to_string(static_cast<int>(id)) + "\n");
        EXPECT_EQ(Audio_GetSound(static_cast<int32_t>(id))->sampleRate, c.kept) << c.rate;
    }
    EXPECT_EQ(Audio_Engine().playQueues.size(), 3u) << "one slot more each time";
    EXPECT_EQ(Audio_FreePlayQueue(200001), 1);
    EXPECT_EQ(NewQueue(), 200001) << "the first free slot";
    // The buffer sounds a queue makes take its rate.
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(100, 1));
    ASSERT_GT(Audio_QueueSound(200000, buffer, 0, 0), AUDIO_VOICE_BASE);
    int32_t frequency = 0;
    alGetBufferi(static_cast<uint32_t>(Audio_GetSound(100000)->alBuffer), AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, 1000);
}

TEST_F(PlayQueues, BadLayoutsAndFormatsAreRuntimeErrors) {
    struct Case {
        int32_t format, channels;
        const char* error;
    };
    const Case cases[] = {
        {4, 3, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {4, -1, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {2, 0, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
        {5, 1, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinError("audio_create_play_queue", {Number(c.format), Number(48000), Number(c.channels)}),
                  c.error);
    }
    EXPECT_TRUE(Audio_Engine().playQueues.empty());
    EXPECT_EQ(Printed(), "");
}

TEST_F(PlayQueues, TwoQueuedBuffersPlayInOrderAndEachPostsItsEvent) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    const double voice = CallBuiltinReal("audio_queue_sound", {Number(queue), Number(first), Number(0), Number(0)});
    EXPECT_EQ(CallBuiltinReal("audio_queue_sound", {Number(queue), Number(second), Number(0), Number(0)}), voice);
    EXPECT_EQ(RefCount(first), 1);
    // This first tick seeds the mixer's clock with its own time: the play starts with the next mix.
    EXPECT_TRUE(Pump().empty()) << "nothing has played";
    const double playing = CallBuiltinReal("audio_play_sound", {Number(queue), Number(1), Number(0)});
    ASSERT_GT(playing, AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_GetTrackPos(queue), 0.0F);
    EXPECT_EQ(CallBuiltinReal("audio_play_sound", {Number(queue), Number(1), Number(0)}), -1.0)
        << "the queue's voice plays";
    std::vector<float> left;
    std::vector<std::vector<double>> events;
    for (int block = 0; block < 3; ++block) {
        const std::vector<float> out = Render<float>(1600);
        // A queue's position is its voice's, in the buffer it plays.
        if (block == 0) {
            EXPECT_FLOAT_EQ(Audio_GetTrackPos(queue), 1600.0F / 48000.0F);
        }
        for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
        for (const auto& e : QueueEvents(Pump())) events.push_back(e);
    }
    EXPECT_EQ(events, (std::vector<std::vector<double>>{Row(queue, first, 0),
                                                        Row(queue, second, 0)}));
    ASSERT_EQ(left.size(), 4800u);
    const float high = static_cast<float>(8000 / 32767.0 * 0.70710677);
    const float low = static_cast<float>(-16000 / 32768.0 * 0.70710677);
    EXPECT_NEAR(left[0], high, 1e-4);
    EXPECT_NEAR(left[2399], high, 1e-4);
    EXPECT_NEAR(left[2400], low, 1e-4);
    EXPECT_NEAR(left[4799], low, 1e-4);
    EXPECT_EQ(RefCount(first), 0) << "a played buffer's sound is freed";
    EXPECT_EQ(RefCount(second), 0);
    EXPECT_FALSE(Audio_Exists(100000));
    EXPECT_FALSE(Audio_IsPlaying(static_cast<int32_t>(playing)));
    // A drained queue plays again from what is queued next.
    ASSERT_GT(Audio_QueueSound(queue, first, 0, 0), AUDIO_VOICE_BASE);
    // A play between two mixes starts as far into the next block as its tick came after the last
    // mix: here 1,600 frames' time (less a frame, rounded down), whatever the machine's pace.
    AL_State().AudioTickTime.store(AL_State().LastMixTime.load() + 1600 * 1000000 / 48000);
    EXPECT_GT(Audio_PlaySimple(queue, 1, 0), AUDIO_VOICE_BASE);
    const std::vector<float> late = Render<float>(2400 + 1600);
    ASSERT_EQ(late.size(), 2u * 4000);
    EXPECT_EQ(late[2 * 1598], 0.0F);
    EXPECT_NEAR(late[2 * 1599], high, 1e-4) << "the play's first frame";
    EXPECT_NEAR(late[2 * (1599 + 2399)], high, 1e-4) << "its last";
    EXPECT_EQ(QueueEvents(Pump()), (std::vector<std::vector<double>>{Row(queue, first, 0)}));
}

TEST_F(PlayQueues, FreeingTheQueueFlushesWhatWaitsWithShutdownSet) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    Audio_QueueSound(queue, first, 0, 0);
    Audio_QueueSound(queue, second, 0, 0);
    EXPECT_EQ(CallBuiltinReal("audio_free_play_queue", {Number(queue)}), 1.0);
    EXPECT_EQ(QueueEvents(Deliver()), (std::vector<std::vector<double>>{Row(queue, first, 1),
                                                                        Row(queue, second, 1)}));
    EXPECT_EQ(RefCount(first), 0);
    EXPECT_EQ(RefCount(second), 0);
    EXPECT_FALSE(Audio_Exists(queue));
    EXPECT_EQ(CallBuiltinReal("audio_free_play_queue", {Number(queue)}), 0.0);
    EXPECT_TRUE(Pump().empty());
}

TEST_F(PlayQueues, AQueueWhoseVoiceIsStoppedFlushesWithShutdownSet) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    Audio_QueueSound(queue, first, 0, 0);
    Audio_QueueSound(queue, second, 0, 0);
    const int32_t voice = Audio_PlaySimple(queue, 1, 0);
    Render<float>(1000);
    Audio_StopVoice(Audio_FindVoice(voice), true);
    EXPECT_EQ(QueueEvents(Deliver()), (std::vector<std::vector<double>>{Row(queue, first, 1),
                                                                        Row(queue, second, 1)}));
    EXPECT_TRUE(Audio_Exists(queue)) << "the queue stays";
}

TEST_F(PlayQueues, QueueingRefusalsLeaveNothingBehind) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    EXPECT_EQ(Audio_QueueSound(200007, first, 0, 0), -1);
    EXPECT_EQ(Printed(), "audio_queue_buffer_sound : Invalid queue id: 200007\n");
    EXPECT_EQ(Audio_QueueSound(queue, 55, 0, 0), -1);
    EXPECT_EQ(Printed(), "audio_create_buffer_sound: Invalid buffer id: 55\n"
                         "audio_queue_buffer_sound : Invalid buffer sound id: -1\n");
    // Every voice taken at a priority above the queue's: the new buffer sound goes again.
    const int32_t held = Audio_CreateBufferSound(second, 4, 48000, 0, 0, 0);
    for (int i = 0; i < 128; ++i) ASSERT_GT(Audio_PlaySimple(held, 20, 1), AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_QueueSound(queue, first, 0, 0), -1);
    EXPECT_EQ(RefCount(first), 0);
    EXPECT_EQ(Audio_GetSound(queue)->queueVoice, nullptr);
}

TEST_F(PlayQueues, WithTheGamesEngineOptionOffNothingIsQueued) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    const bool engine = GameSettings_Get().audioEngine;
    GameSettings_SetAudioEngine(false);
    EXPECT_EQ(Audio_QueueSound(queue, first, 0, 0), -1);
    GameSettings_SetAudioEngine(engine);
    EXPECT_EQ(RefCount(first), 0);
}

// The package goes: the queues' voices stop, every buffer sound gives its reference back and the
// AL buffers are deleted before the game buffers go, and no event is left for the next package.
TEST_F(PlayQueues, EverythingOfTheGameGoesWithThePackage) {
    TwoBuffers();
    const int32_t queue = NewQueue();
    Audio_QueueSound(queue, first, 0, 0);
    Audio_QueueSound(queue, second, 0, 0);
    Audio_PlaySimple(queue, 1, 0);
    const int32_t alone = Audio_CreateBufferSound(first, 4, 48000, 0, 0, 0);
    Audio_PlaySimple(alone, 1, 1);
    Render<float>(512);
    std::vector<uint32_t> names;
    for (cAudio_Sound* sound : Audio_Engine().bufferSounds)
        if (sound != nullptr) names.push_back(static_cast<uint32_t>(sound->alBuffer));
    ASSERT_EQ(names.size(), 3u);
    package.reset();
    for (uint32_t name : names) EXPECT_FALSE(alIsBuffer(name)) << name;
    EXPECT_TRUE(Audio_Engine().bufferSounds.empty());
    EXPECT_TRUE(Audio_Engine().playQueues.empty());
    EXPECT_TRUE(Deliver().empty());
    const std::vector<float> out = Render<float>(512);
    for (float sample : out) ASSERT_EQ(sample, 0.0F);
}

} // namespace
