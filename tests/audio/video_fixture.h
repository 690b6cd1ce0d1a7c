#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/video/video_player.h"
#include "audio_layer_fixture.h"
#include "foundation/run/mutex.h"
#include "support/async_events.h"
#include "support/file_area_tree.h"
#include "support/video_clips.h"

// A manual stereo 16-bit device and a game folder that clips are written into; the player goes
// with the test.
class VideoTest : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        Open(AL_FORMAT_STEREO16);
    }
    void TearDown() override {
        Video_PackageGone();
        TakeAsyncEvents({"type"});
        AudioLayerTest::TearDown();
    }

public:
    // Writes a clip into the game folder and answers its name there.
    std::string Clip(const std::string& name, const VideoClipSpec& spec) {
        std::string error;
        EXPECT_TRUE(WriteVideoClip(tree.Game() + "/" + name, spec, &error)) << error;
        return name;
    }

    // Ticks the player every few milliseconds until the test holds or the time runs out.
    static bool TickUntil(const std::function<bool()>& done, int32_t milliseconds = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Video_Tick();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return done();
    }

    static int32_t State() {
        const VideoPlayer* player = Video_System().player;
        return player != nullptr ? player->state.load() : -1;
    }

    // The latest frame, or empty before the first.
    static std::vector<uint32_t> Frame() {
        const VideoPlayer* player = Video_System().player;
        if (player == nullptr) return {};
        std::vector<uint32_t> pixels(static_cast<size_t>(player->width.load()) * player->height.load());
        if (!Video_CopyFrame(reinterpret_cast<uint8_t*>(pixels.data()), player->width.load(), player->height.load()))
            return {};
        return pixels;
    }

    // The "type" of every asynchronous event posted since the last take.
    static std::vector<std::string> Events() { return TakeAsyncEvents({"type"}); }

protected:
    FileAreaTree tree;
};

// The largest difference of the three colour channels of 0x..RRGGBB words.
inline int32_t ChannelDistance(uint32_t a, uint32_t b) {
    int32_t most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}
