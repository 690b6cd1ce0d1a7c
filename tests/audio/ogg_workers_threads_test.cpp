#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_channel.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "ogg_fixture.h"

// The Ogg player's own threads: stream workers and group workers refill their sources while the
// test renders, and none of them outlives the package.

namespace {

// The threads of this process with that name.
int ThreadsNamed(const std::string& name) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ++count;
    }
    closedir(tasks);
    return count;
}

class OggWorkers : public OggEngineTest {
protected:
    void SetUp() override {
        OggEngineTest::SetUp();
        Ogg_Player().startThread = Thread_Start;
    }

    // Waits (at most ten seconds, or the microseconds given) until the condition holds.
    template <typename Condition>
    bool WaitFor(Condition condition, int64_t microseconds = 10000000) {
        const int64_t end = Timing_Time() + microseconds;
        while (!condition()) {
            if (Timing_Time() > end) return false;
            Thread_Sleep(1);
        }
        return true;
    }

    // Blocks of 1,024 frames, each once the worker has put back every buffer the last one used:
    // both queued again, or, once the decoder has handed over its last chunk (`chunks`, 0 for a
    // looped stream that never ends), as many as are left. Loaded machines take their time, so
    // the wait is long; it ends early only when a refill is due.
    std::vector<float> RenderRefilled(uint32_t source, int32_t frames, int64_t chunks) {
        const std::atomic<int32_t>& completed = Ogg_Player().FindChannel(0, -1)->buffersCompleted;
        std::vector<float> out;
        bool drained = false; // kept: the worker starts its count again once the source ends
        for (int32_t done = 0; done < frames; done += 1024) {
            const std::vector<float> block = Render<float>(1024);
            out.insert(out.end(), block.begin(), block.end());
            EXPECT_TRUE(WaitFor(
                [&] {
                    if (SourceInt(source, AL_BUFFERS_PROCESSED) != 0) return false;
                    // Chunks 0 and 1 start the stream; the n-th completed buffer asks for chunk n + 1.
                    drained = drained || (chunks > 0 && completed.load() + 1 >= chunks);
                    return drained || SourceInt(source, AL_BUFFERS_QUEUED) == 2;
                },
                10000000))
                << "the worker did not refill the source after frame " << done;
        }
        return out;
    }
};

TEST_F(OggWorkers, TheWorkersPlayTheSamplesOfTheWholeDecode) {
    ScratchDir folder;
    struct Case {
        const char* name;
        int32_t channels;
        const char* synth;
        bool loop;
    } cases[] = {{"mono", 1, "0.4 sine 440 vol 0.5", false}, {"stereo_looped", 2, "0.15 sine 300 sine 500 vol 0.5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OggFile file = MakeOgg(folder, c.name, 48000, c.channels, c.synth);
        const int32_t whole = AddOggSound(file.ogg, true, "whole");
        const int32_t streamed = AddOggSound(file.ogg, false, "streamed");
        const int32_t frames = static_cast<int32_t>(c.loop ? 3 * file.Frames() : file.Frames() + 9000);
        const int32_t first = Audio_PlaySimple(whole, 1, c.loop ? 1 : 0);
        std::vector<float> expected;
        for (int32_t done = 0; done < frames; done += 1024) {
            const std::vector<float> block = Render<float>(1024);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        Audio_StopVoice(Audio_FindVoice(first), true);
        const int32_t voice = Audio_PlaySimple(streamed, 1, c.loop ? 1 : 0);
        const uint32_t source = SourceOf(voice);
        ASSERT_TRUE(WaitFor([&] { return SourceInt(source, AL_BUFFERS_QUEUED) == 2; }, 10000000))
            << "the worker never started it";
        // 16-bit samples: a chunk holds OGG_CHUNK_BYTES / (2 x channels) frames.
        const int64_t chunkFrames = OGG_CHUNK_BYTES / (2 * c.channels);
        const int64_t chunks = c.loop ? 0 : (static_cast<int64_t>(file.Frames()) + chunkFrames - 1) / chunkFrames;
        const std::vector<float> heard = RenderRefilled(source, frames, chunks);
        EXPECT_TRUE(heard == expected) << "the workers' stream does not sound as the whole decode";
        Audio_StopVoice(Audio_FindVoice(voice), true);
        // The release without the tick, whose time would move the next source's start.
        EXPECT_TRUE(WaitFor([&] {
            Ogg_Player().UpdateVoices(Audio_Engine().voices);
            return !Audio_FindVoice(voice)->active;
        }));
    }
    EXPECT_EQ(ThreadsNamed("OggThread"), 1) << "only the worker of channel 0 started";
}

TEST_F(OggWorkers, AGroupsWorkerMixesUntilItsMembersEndAndNoThreadOutlivesThePackage) {
    ScratchDir folder;
    const OggFile a = MakeOgg(folder, "a", 48000, 1, "9000s sine 440 vol 0.3");
    const OggFile b = MakeOgg(folder, "b", 48000, 1, "3000s sine 660 vol 0.3");
    COggAudio& player = Ogg_Player();
    const int32_t group = player.CreateSyncGroup(false);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(a.ogg)), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(b.ogg)), 1);
    player.PlaySyncGroup(group);
    const uint32_t source = player.SyncGroup(group)->alSource;
    ASSERT_TRUE(WaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
    for (int i = 0; i < 4; ++i) {
        Render<float>(8192);
        Thread_Sleep(20);
    }
    EXPECT_TRUE(WaitFor([&] { return !player.IsSyncGroupPlaying(group); })) << "the group never ended";
    EXPECT_TRUE(WaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }));

    // A stream worker running as well, then the package goes.
    const int32_t voice = Audio_PlaySimple(AddOggSound(a.ogg), 1, 1);
    ASSERT_TRUE(WaitFor([&] { return SourceInt(SourceOf(voice), AL_BUFFERS_QUEUED) == 2; }));
    EXPECT_EQ(ThreadsNamed("Ogg Sync Thread"), 1);
    EXPECT_EQ(ThreadsNamed("OggThread"), 1);
    package.reset();
    EXPECT_EQ(ThreadsNamed("Ogg Sync Thread"), 0);
    EXPECT_EQ(ThreadsNamed("OggThread"), 0);
    EXPECT_EQ(Audio_Engine().ogg, nullptr);
}

TEST_F(OggWorkers, SuspendedWorkersHoldTheirStreamsAndStillEndWithThePackage) {
    ScratchDir folder;
    const OggFile file = MakeOgg(folder, "tone", 48000, 1, "1.0 sine 440");
    COggAudio& player = Ogg_Player();
    const int32_t voice = Audio_PlaySimple(AddOggSound(file.ogg), 1, 1);
    const uint32_t source = SourceOf(voice);
    ASSERT_TRUE(WaitFor([&] { return SourceInt(source, AL_BUFFERS_QUEUED) == 2; }));
    const int32_t group = player.CreateSyncGroup(true);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(file.ogg)), 0);
    Printed();
    player.Suspend();
    EXPECT_EQ(Printed(), "Ogg thread 0 suspended\n") << "only the started worker is waited for";
    Render<float>(8192);
    Thread_Sleep(40);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_PROCESSED), 1) << "a suspended worker refills nothing";
    player.Resume();
    EXPECT_TRUE(WaitFor(
        [&] { return SourceInt(source, AL_BUFFERS_PROCESSED) == 0 && SourceInt(source, AL_BUFFERS_QUEUED) == 2; }));
    player.Suspend();
    package.reset();
    EXPECT_EQ(ThreadsNamed("OggThread"), 0);
    EXPECT_EQ(ThreadsNamed("Ogg Sync Thread"), 0);
}

} // namespace
