/*
 * Runs the video player on generated clips and checks what a caller can observe: refused names,
 * colours, position, pausing, the end, looping, closing, volume and the package going away. A test
 * calls Video_Open and then lets TickUntil drive the player until a condition holds, because
 * decoding runs on its own thread and results show up only after some ticks. Video_System holds
 * the single player, whose object is used again by an open after its release. Events hands over
 * what has been queued since it was last called, so tests that need the full sequence gather it in
 * a vector.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/al/al_calls.h"
#include "audio/video_fixture.h"
#include "foundation/run/thread.h"
#include "platform/video/video_decoder.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/python_http_server.h"

namespace {

// The text must start with "70 " and contain the type anywhere after that. The test for position 0
// matters: "170 video_end" contains "70 " too, but does not match.
bool HasEvent(const std::vector<std::string>& events, const std::string& type) {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.find("70 ") == 0 && e.find(type) != std::string::npos; });
}

// Waits until the player shows a frame; its pixels.
std::vector<uint32_t> FirstFrame() {
    std::vector<uint32_t> frame;
    // Assigns and tests in one step, so the frame that ended the wait is the one returned. On a
    // timeout the failure is recorded and the result is empty, so a caller must check the size
    // before indexing.
    EXPECT_TRUE(VideoTest::TickUntil([&] { return !(frame = VideoTest::Frame()).empty(); }));
    return frame;
}

TEST_F(VideoTest, NamesThatAreRefusedOpenNothing) {
    // Both files exist: this one lies beside the game folder and clip.mp4 lies inside it. The
    // refusals below therefore come from the form of the name or the place it points to, not from
    // an absent file.
    tree.Write("outside.mp4", "");
    Clip("clip.mp4", VideoClipSpec{.frames = 3});
    // Each name is paired with part of the message expected on the console. "http:" directly
    // followed by a file name is refused, while the full URL in AClipServedOverHttpPlays opens.
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {
        {"missing.mp4", "cannot find file"},
        {"../outside.mp4", "cannot find file"},
        {"concat:clip.mp4|clip.mp4", "refusing"},
        {"subfile:,start,0,end,0,:clip.mp4", "refusing"},
        {"pipe:0", "refusing"},
        {"file:clip.mp4", "refusing"},
        {"ftp://127.0.0.1/clip.mp4", "refusing"},
        {"http:clip.mp4", "refusing"},
        {"", "no file name"},
    };
    for (const auto& c : cases) {
        // A new capture for each name, so that a message from an earlier round cannot satisfy the
        // check.
        ConsoleCapture console;
        Video_Open(c.name);
        EXPECT_EQ(Video_System().player, nullptr) << c.name;
        EXPECT_EQ(Video_GetDrawStatus(), -1) << c.name;
        EXPECT_NE(console.Output().find(c.printed), std::string::npos) << c.name << ": " << console.Output();
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(VideoTest, AFileThatIsNoVideoFreesThePlayer) {
    // The name is acceptable and the file exists, so it is the content that fails. No tick follows
    // the open: the player must be gone when Video_Open returns.
    tree.Write("game/notes.mp4", "not a video at all");
    ConsoleCapture console;
    Video_Open("notes.mp4");
    EXPECT_EQ(Video_System().player, nullptr);
    EXPECT_NE(console.Output().find("Video player being freed\n"), std::string::npos) << console.Output();
}

TEST_F(VideoTest, FramesArriveWithTheClipsColours) {
    const std::string name = Clip("bars.mp4", VideoClipSpec{.frames = 15});
    {
        // Until the first frame is published there is nothing to copy, whatever the decode thread does.
        MutexGuard hold(Video_Mutex());
        Video_Open(name.c_str());
        ASSERT_NE(Video_System().player, nullptr);
        EXPECT_TRUE(Frame().empty());
        // 0 means a player is open even though it has no frame yet; without a player the status is
        // -1, as the refused names show.
        EXPECT_EQ(Video_GetDrawStatus(), 0);
    }
    const std::vector<uint32_t> frame = FirstFrame();
    ASSERT_EQ(frame.size(), 320U * 240U);
    // The event may come later than the first frame, so it gets its own wait.
    EXPECT_TRUE(TickUntil([] { return HasEvent(Events(), "video_start"); }));
    EXPECT_EQ(Video_GetStatus(), 2);
    // The clip is 320 pixels wide, so each bar takes 80, and the rows lie near the top, in the
    // middle and near the bottom.
    for (int32_t bar = 0; bar < 4; ++bar)
        for (int32_t y : {8, 120, 231}) {
            // Away from the bars' edges.
            for (int32_t x : {bar * 80 + 8, bar * 80 + 40, bar * 80 + 71}) {
                const uint32_t pixel = frame[static_cast<size_t>(y) * 320 + x];
                EXPECT_LE(ChannelDistance(pixel, kVideoClipBars[bar]), 3)
                    << "bar " << bar << " at " << x << "," << y << std::hex << ": " << pixel;
                // The alpha byte must be full, which ChannelDistance is not relied on to notice.
                EXPECT_EQ(pixel >> 24, 0xFFU);
            }
        }
    // 15 frames at 30 per second last 500 ms; the tolerance is a little more than one frame of 33
    // ms.
    EXPECT_NEAR(Video_GetDuration(), 500.0, 40.0);
}

// The integer BT.601 formula over one pair Y0 U Y1 V: red from V, blue from U.
uint32_t Bt601(int y, int u, int v) {
    // For Y 81, U 90, V 240, c is 298 * 65 = 19,370. Red is 65,306 / 256 = 255, green is 2 / 256 =
    // 0 and blue is -110 / 256 = 0, which gives 0xFFFF0000. Adding 128 before the division rounds
    // to the nearest value.
    const int c = 298 * (y - 16);
    // The sums can leave the byte range, and without the clamp a channel would spill into its
    // neighbour's bits below.
    const auto clamp = [](int value) { return std::clamp(value, 0, 255); };
    const int r = clamp((c + 409 * (v - 128) + 128) / 256);
    const int g = clamp((c - 100 * (u - 128) - 208 * (v - 128) + 128) / 256);
    const int b = clamp((c + 516 * (u - 128) + 128) / 256);
    return 0xFF000000U | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

TEST_F(VideoTest, PackedYuvConvertsWithEachChromaInItsPlace) {
    // Pairs (Y0, U, Y1, V) whose colours differ clearly when U and V swap.
    const uint8_t pairs[][4] = {
        {81, 90, 81, 240},   // red
        {41, 240, 41, 110},  // blue
        {145, 54, 145, 34},  // green
        {235, 128, 16, 128}, // white and black
        {120, 200, 60, 60},
        {200, 20, 180, 220},
    };
    constexpr int32_t kPairs = static_cast<int32_t>(std::size(pairs));
    constexpr int32_t kHeight = 2;
    // Four bytes describe two pixels, so six pairs make 12 pixels and a row of 24 bytes, which is
    // the width * 2 passed as the stride.
    const int32_t width = kPairs * 2;
    std::vector<uint8_t> yuyv;
    for (int32_t row = 0; row < kHeight; ++row)
        for (const auto& pair : pairs) yuyv.insert(yuyv.end(), pair, pair + 4);
    std::vector<uint32_t> out(static_cast<size_t>(width) * kHeight);
    ASSERT_TRUE(Video_ConvertYuyv(yuyv.data(), width * 2, width, kHeight, out.data()));
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t p = 0; p < kPairs; ++p) {
            const auto& pair = pairs[p];
            for (int32_t half = 0; half < 2; ++half) {
                const uint32_t got = out[static_cast<size_t>(row) * width + p * 2 + half];
                // The two pixels of a pair share U and V and differ only in Y.
                const int y = half == 0 ? pair[0] : pair[2];
                EXPECT_LE(ChannelDistance(got, Bt601(y, pair[1], pair[3])), 1)
                    << "pair " << p << " pixel " << half << std::hex << ": " << got;
                // Checks that the test can tell a swap at all. It is limited to the three strongly
                // coloured pairs; in the fourth, U and V are both 128 and swapping them changes
                // nothing.
                if (p < 3) {
                    EXPECT_GT(ChannelDistance(got, Bt601(y, pair[3], pair[1])), 20) << "pair " << p << " swapped";
                }
            }
        }
}

TEST_F(VideoTest, SeekingMovesThePosition) {
    // 60 frames last about 2 s, so both seek targets lie inside the clip.
    const std::string name = Clip("long.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 60});
    Video_Open(name.c_str());
    FirstFrame();
    Video_SeekTo(1500);
    EXPECT_TRUE(TickUntil([] { return Video_GetPosition() >= 1500; }));
    EXPECT_LT(Video_GetPosition(), 1800);
    Video_SeekTo(500);
    // Playback only moves forward and looping is not enabled, so a position below 1000 shows that
    // the seek back took effect.
    EXPECT_TRUE(TickUntil([] { return Video_GetPosition() < 1000; }));
    EXPECT_NEAR(Video_GetPosition(), 500, 150);
}

TEST_F(VideoTest, PausingHoldsThePosition) {
    const std::string name = Clip("pause.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 60});
    Video_Open(name.c_str());
    FirstFrame();
    Video_Pause();
    // The position is sampled only once status 3 is reached, since a frame shown in between would
    // still move it.
    ASSERT_TRUE(TickUntil([] { return Video_GetStatus() == 3; }));
    const double held = Video_GetPosition();
    // A running clip would advance by about six frames in this time, so exact equality shows that
    // the position stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Video_GetPosition(), held);
    Video_Resume();
    EXPECT_TRUE(TickUntil([] { return Video_GetStatus() == 2; }));
    EXPECT_TRUE(TickUntil([&] { return Video_GetPosition() > held; }));
}

TEST_F(VideoTest, TheEndClosesAndReleasesThePlayer) {
    const std::string name = Clip("short.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 6, .sound = false});
    Video_Open(name.c_str());
    std::vector<std::string> events;
    // Events are gathered during the wait, since taking them removes them and the start event
    // comes well before the release.
    ASSERT_TRUE(TickUntil([&] {
        for (const std::string& e : Events()) events.push_back(e);
        return State() == VIDEO_RELEASED;
    }));
    EXPECT_TRUE(HasEvent(events, "video_start"));
    // The end event may come after the release. The result of this wait is ignored because the
    // expectation after it reports a missing event.
    TickUntil([&] {
        for (const std::string& e : Events()) events.push_back(e);
        return HasEvent(events, "video_end");
    });
    EXPECT_TRUE(HasEvent(events, "video_end"));
    EXPECT_EQ(Video_GetStatus(), 0);
    EXPECT_EQ(Video_GetDrawStatus(), -1);
    EXPECT_TRUE(Frame().empty());
    // A released player is used again.
    VideoPlayer* player = Video_System().player;
    Video_Open(name.c_str());
    // The pointer must be the same one: the open takes over the released object and does not
    // create a second player.
    EXPECT_EQ(Video_System().player, player);
    EXPECT_NE(State(), VIDEO_RELEASED);
}

TEST_F(VideoTest, WithTheLoopFlagTheEndStartsAgain) {
    const std::string name = Clip("loop.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 6});
    Video_Open(name.c_str());
    Video_EnableLoop(true);
    EXPECT_TRUE(Video_IsLooping());
    FirstFrame();
    // Six frames last 200 ms: over a second the position must fall back at least once.
    double last = 0;
    bool wrapped = false;
    std::vector<std::string> events;
    // The predicate returns false each time, so this runs for the full 1000 ms and its result
    // means nothing.
    TickUntil(
        [&] {
            for (const std::string& e : Events()) events.push_back(e);
            const double now = Video_GetPosition();
            // Once set, the flag stays set: a position of 160 followed by 20 makes it true, and
            // later forward steps do not clear it.
            wrapped = wrapped || now < last;
            last = now;
            return false;
        },
        1000);
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(HasEvent(events, "video_end"));
    EXPECT_EQ(Video_GetStatus(), 2);
}

TEST_F(VideoTest, CloseThenOpenInOneFrameIsRefused) {
    const std::string name = Clip("close.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 30});
    Video_Open(name.c_str());
    FirstFrame();
    // Takes the events of the opening, so that the ones gathered later belong to the close.
    Events();
    ConsoleCapture console;
    // Closing only starts the release, which finishes in later ticks. The open right after it
    // therefore still meets the old player and is turned down, while the status already reads 0.
    Video_Close();
    Video_Open(name.c_str());
    EXPECT_NE(console.Output().find("Please close video player before attempting to play a new one\n"),
              std::string::npos);
    EXPECT_EQ(Video_GetStatus(), 0);
    std::vector<std::string> events;
    int32_t ticks = 0;
    ASSERT_TRUE(TickUntil([&] {
        ++ticks;
        for (const std::string& e : Events()) events.push_back(e);
        return State() == VIDEO_RELEASED;
    }));
    // The predicate ran at least twice, so its first look still found the player unreleased.
    EXPECT_GE(ticks, 2);
    TickUntil([&] {
        for (const std::string& e : Events()) events.push_back(e);
        return HasEvent(events, "video_end");
    });
    EXPECT_TRUE(HasEvent(events, "video_end"));
    EXPECT_EQ(Video_GetStatus(), 0);
}

TEST_F(VideoTest, TheVolumeIsTheSourcesGainAndTheRenderedLevel) {
    const std::string name = Clip("tone.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 60, .toneHz = 375.0});
    Video_Open(name.c_str());
    VideoPlayer* player = Video_System().player;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->source, 0U);
    EXPECT_DOUBLE_EQ(Video_GetVolume(), 1.0);
    // Sound queued ahead of the manual device, which plays nothing until the test renders.
    ASSERT_TRUE(TickUntil([&] {
        int32_t queued = 0;
        alGetSourcei(player->source, AL_BUFFERS_QUEUED, &queued);
        return queued >= 8;
    }));
    // Renders a block and returns its largest absolute sample. std::abs works on int here, so even
    // -32768 has a valid result.
    const auto peak = [&](int32_t frames) {
        const std::vector<int16_t> block = Render<int16_t>(frames);
        int32_t most = 0;
        // The second half, past the gain's ramp.
        for (size_t i = block.size() / 2; i < block.size(); ++i) most = std::max(most, std::abs(block[i]));
        return most;
    };
    const int32_t full = peak(2400);
    // A loud level is needed for the ratio below to mean something; silence would make it a
    // division by zero.
    EXPECT_GT(full, 10000);
    Video_SetVolume(0.25);
    // The device takes a new gain at its next block.
    Render<int16_t>(480);
    float gain = 0.0F;
    alGetSourcef(player->source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25F);
    EXPECT_DOUBLE_EQ(Video_GetVolume(), 0.25);
    const int32_t quarter = peak(2400);
    // Compares the two peaks with each other, so the tone's absolute level does not matter.
    EXPECT_NEAR(static_cast<double>(quarter) / full, 0.25, 0.05);
}

TEST_F(VideoTest, AnOddWidthIsReportedAsItIs) {
    const std::string name =
        Clip("wide.mp4", VideoClipSpec{.width = 1918, .height = 1080, .frames = 2, .fps = 10, .sound = false});
    Video_Open(name.c_str());
    ASSERT_NE(Video_System().player, nullptr);
    // The size is already known when Video_Open returns, before any frame has been shown.
    EXPECT_EQ(Video_System().player->width.load(), 1918);
    EXPECT_EQ(Video_System().player->height.load(), 1080);
    const std::vector<uint32_t> frame = FirstFrame();
    ASSERT_EQ(frame.size(), 1918U * 1080U);
    // Eight pixels before the end is x = 1910 in the last row, inside the fourth bar.
    EXPECT_LE(ChannelDistance(frame[1080 * 1918 - 8], kVideoClipBars[3]), 3);
}

TEST_F(VideoTest, APlayerOpenWhenThePackageGoesIsClosed) {
    const std::string name = Clip("gone.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 60});
    Video_Open(name.c_str());
    FirstFrame();
    Thread* thread = Video_System().player->thread;
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->running.load());
    // No tick follows, so the player must be closed by the time this returns. The thread pointer
    // taken above is not read again after it.
    Video_PackageGone();
    EXPECT_EQ(Video_System().player, nullptr);
    EXPECT_EQ(Video_System().surface, -4);
    EXPECT_EQ(Video_GetStatus(), 0);
    EXPECT_DOUBLE_EQ(Video_GetVolume(), 1.0);
}

TEST_F(VideoTest, AClipServedOverHttpPlays) {
    // Declared before the server, so the folder is still there when the server is destroyed.
    ScratchDir served;
    std::string error;
    ASSERT_TRUE(WriteVideoClip(served.Path() + "/served.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 15},
                               &error))
        << error;
    PythonHttpServer server(served);
    ASSERT_NE(server.Port(), 0);
    Video_Open(server.Url("/files/served.mp4").c_str());
    ASSERT_NE(Video_System().player, nullptr);
    const std::vector<uint32_t> frame = FirstFrame();
    ASSERT_EQ(frame.size(), 64U * 48U);
    // Row 24, column 40. The bars are 64 / 4 = 16 pixels wide, so column 40 is the middle of bar
    // 2, which spans 32 to 47.
    EXPECT_LE(ChannelDistance(frame[24 * 64 + 40], kVideoClipBars[2]), 3);
    EXPECT_NE(Video_System().player->source, 0U);
}

} // namespace
