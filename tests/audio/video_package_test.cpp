/*
 * Plays a whole package through the engine and judges the run from its printed text alone. A clip
 * is written to a scratch folder, its bytes are bundled with the package, and the output is
 * searched for event, status and pixel lines. The start event and the status must both come before
 * the end event, and four pixels must match the clip's bars in order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/external_tools.h"
#include "support/play_package.h"
#include "support/video_clips.h"

// tests/packages/video.kpk played whole by the engine, its clip placed beside data.win.

namespace {

// The largest channel difference of a colour as the game reads it (0xBBGGRR) from a 0xRRGGBB one.
int32_t DistanceFromBar(uint32_t gameColour, uint32_t bar) {
    // Swaps red and blue and leaves green in place: a game colour of 0x0000FF, pure red, becomes
    // 0xFF0000.
    const uint32_t asRgb = (gameColour & 0xFF) << 16 | (gameColour & 0xFF00) | (gameColour >> 16 & 0xFF);
    int32_t most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>((asRgb >> shift) & 0xFF) - static_cast<int32_t>((bar >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

TEST(VideoPackage, TheGameDrawsTheBundledClipAndHearsItsEvents) {
    ScratchDir clips;
    std::string error;
    ASSERT_TRUE(WriteVideoClip(clips.Path() + "/clip.mp4", VideoClipSpec{.width = 320, .height = 96, .frames = 20},
                               &error))
        << error;
    PlayRun run;
    run.source = "tests/packages/video.kpk";
    run.bundleFiles = {{"clip.mp4", clips.Read("clip.mp4")}};
    run.environment = {"SDL_AUDIODRIVER=dummy"};
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
    const size_t start = output.find("event video_start\n");
    const size_t status = output.find("status 0 size 320 96\n");
    const size_t end = output.find("event video_end\n");
    ASSERT_NE(start, std::string::npos) << output;
    ASSERT_NE(status, std::string::npos) << output;
    ASSERT_NE(end, std::string::npos) << output;
    EXPECT_LT(start, end);
    EXPECT_LT(status, end);
    // Reading begins at the status line, so pixel lines printed before it do not count. The number
    // is decimal text after the six characters of "pixel ". The loop ends at four bars, which
    // keeps the index in range, and the count after it catches missing lines.
    std::istringstream lines(output.substr(status));
    std::string line;
    int32_t bar = 0;
    while (std::getline(lines, line) && bar < 4) {
        if (line.rfind("pixel ", 0) != 0) continue;
        const auto colour = static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
        EXPECT_LE(DistanceFromBar(colour, kVideoClipBars[bar]), 3) << line;
        ++bar;
    }
    EXPECT_EQ(bar, 4) << output;
}

} // namespace
