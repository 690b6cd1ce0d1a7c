/*
 * Plays clips through the video_draw built-in on a small GL device and checks the surface it hands
 * over: its size, its colours, its reuse and its release. A test writes a clip into the game
 * folder, opens it with Open and lets DrawUntilFrame alternate Video_Tick and Draw until the
 * answer holds a surface id. Pixels read back pass through Rgb and are compared with the clip's
 * known bars by Distance. Frames are published under the lock of Video_Mutex, so a test can hold
 * that lock to keep the first one back.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/video/video_player.h"
#include "foundation/run/mutex.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/async_events.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/gl_device_fixture.h"
#include "support/video_clips.h"
#include "system/system_registrars.h"

namespace {

// A small GL device with the surface table empty, a game folder for the clips, and the video_*
// built-ins registered; the player goes with the test.
class VideoDraw : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        int32_t index;
        // SetUp runs for each test, so the built-ins are registered only while video_draw cannot
        // be found.
        if (!Function_Find("video_draw", &index)) RegisterCorvelFunctions();
        Surfaces_Reset();
        // The device is smaller than either clip, so a surface of the right size cannot have taken
        // it from the device.
        MakeDevice(16, 16, kStartShowOnce, false);
        GR_BeginFrame();
    }
    void TearDown() override {
        // The player goes first, while the frame is still open and the surface table and device
        // still exist.
        Video_PackageGone();
        // Takes events the test left behind, so that they are not counted by the next one.
        TakeAsyncEvents({"type"});
        GR_EndFrame(false);
        Surfaces_Reset();
        GlDeviceTest::TearDown();
    }

    // Returns the bare name, since video_open looks it up in the game folder. A failed write is
    // recorded as a test failure but does not stop the test.
    std::string Clip(const std::string& name, const VideoClipSpec& spec) {
        std::string error;
        EXPECT_TRUE(WriteVideoClip(tree.Game() + "/" + name, spec, &error)) << error;
        return name;
    }

    // video_draw through its built-in.
    static std::array<double, 3> Draw() {
        RValue result = CallBuiltin("video_draw", {});
        // -9 marks an element missing from the answer, which keeps it apart from the -1 that
        // video_draw itself gives.
        std::array<double, 3> answer{-9, -9, -9};
        for (int32_t i = 0; i < 3; ++i)
            if (const RValue* element = RValue_ElementPointer(&result, i)) answer[static_cast<size_t>(i)] = element->real;
        RValue_SetUndefined(&result);
        return answer;
    }

    // Ticks and draws until a draw hands over a surface.
    static std::array<double, 3> DrawUntilFrame() {
        std::array<double, 3> answer{};
        // Gives up after 2000 rounds of at least 3 ms, about 6 s. The last answer is then returned
        // with a negative second element, so callers must check it before using it as a surface
        // id.
        for (int32_t i = 0; i < 2000; ++i) {
            Video_Tick();
            answer = Draw();
            if (answer[1] >= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return answer;
    }

    FileAreaTree tree;
};

// 0xAABBGGRR as read back, to 0xRRGGBB.
// video_open with the name, as a script calls it.
double Open(const std::string& name) {
    RValue text;
    RValue_InitString(&text, name.c_str());
    const double answer = CallBuiltinReal("video_open", {text});
    RValue_Free(&text);
    return answer;
}

// Swaps the lowest and third bytes and drops the alpha: 0xFF102030 becomes 0x302010.
uint32_t Rgb(uint32_t pixel) { return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF); }

// The largest difference in any one of the three colour bytes; the top byte is not compared. For
// 0x102030 and 0x122530 the differences are 0, 5 and 2, so the answer is 5.
int32_t Distance(uint32_t a, uint32_t b) {
    int32_t most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

TEST_F(VideoDraw, TheFrameArrivesOnASurfaceOfTheVideosSize) {
    const std::string name = Clip("bars.mp4", VideoClipSpec{.width = 160, .height = 96, .frames = 15});
    ConsoleCapture console;
    {
        // No frame can be published while the test holds the frame's lock.
        MutexGuard hold(Video_Mutex());
        EXPECT_EQ(Open(name), 0);
        EXPECT_EQ(Draw(), (std::array<double, 3>{-1, -1, -1}));
    }
    const std::array<double, 3> drawn = DrawUntilFrame();
    ASSERT_EQ(drawn[0], 0);
    ASSERT_GE(drawn[1], 0);
    EXPECT_EQ(drawn[2], -1);
    const auto surface = static_cast<int32_t>(drawn[1]);
    EXPECT_EQ(Surface_GetWidth(surface), 160);
    EXPECT_EQ(Surface_GetHeight(surface), 96);
    EXPECT_NE(console.Output().find("Surface Created!!! "), std::string::npos);
    EXPECT_NE(console.Output().find("; W: 160 H: 96\n"), std::string::npos) << console.Output();
    // 160 * 96 pixels * 4 bytes = 61,440.
    EXPECT_NE(console.Output().find("; size: 61440\n"), std::string::npos);
    const std::vector<uint32_t> pixels = Surface_GetPixels(surface, 0, 0, 160, 96);
    ASSERT_EQ(pixels.size(), 160U * 96U);
    // Each bar is 160 / 4 = 40 pixels wide. Samples at 4, 20 and 35 stay inside it, for example x
    // = 84, 100 and 115 for bar 2.
    for (int32_t bar = 0; bar < 4; ++bar)
        for (int32_t y : {4, 48, 91})
            for (int32_t x : {bar * 40 + 4, bar * 40 + 20, bar * 40 + 35}) {
                const uint32_t pixel = pixels[static_cast<size_t>(y) * 160 + x];
                EXPECT_LE(Distance(Rgb(pixel), kVideoClipBars[bar]), 3)
                    << "bar " << bar << " at " << x << "," << y << std::hex << ": " << pixel;
            }
    // The same surface from draw to draw while the size stays.
    EXPECT_EQ(Draw()[1], drawn[1]);
    // Closed: the surface goes at the first draw after the release.
    CallBuiltin("video_close", {});
    // The release needs further ticks after the close, so this waits, for about 4 s at most, until
    // the status is no longer 0.
    for (int32_t i = 0; i < 2000 && Video_GetDrawStatus() == 0; ++i) {
        Video_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Draw(), (std::array<double, 3>{-1, -1, -1}));
    EXPECT_FALSE(Surface_Exists(surface));
    const std::vector<std::string> events = TakeAsyncEvents({"type"});
    // Nothing has taken events since the open, so the count covers the whole run up to the
    // release.
    EXPECT_EQ(events.size(), 2U);
    EXPECT_EQ(CallBuiltinReal("video_get_status", {}), 0);
}

TEST_F(VideoDraw, AnOddWidthGivesASurfaceOfThatWidth) {
    // 1918 is 119 * 16 + 14, so a size rounded to whole blocks of 16 would differ from the one
    // expected below.
    const std::string name =
        Clip("wide.mp4", VideoClipSpec{.width = 1918, .height = 1080, .frames = 2, .fps = 10, .sound = false});
    Open(name);
    const std::array<double, 3> drawn = DrawUntilFrame();
    ASSERT_GE(drawn[1], 0);
    EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(drawn[1])), 1918);
    EXPECT_EQ(Surface_GetHeight(static_cast<int32_t>(drawn[1])), 1080);
    // Reads x = 1910 to 1917 of row 500. The last element is the outermost column, which must
    // still show the fourth bar.
    const std::vector<uint32_t> edge = Surface_GetPixels(static_cast<int32_t>(drawn[1]), 1910, 500, 8, 1);
    ASSERT_EQ(edge.size(), 8U);
    EXPECT_LE(Distance(Rgb(edge[7]), kVideoClipBars[3]), 3);
}

} // namespace
