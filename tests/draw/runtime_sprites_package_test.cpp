/*
 * Runs a packaged game with two image strips made by command-line tools and checks the pixels the
 * game reports and the file it saves. Pattern builds the source pixels, convert and cjpeg turn
 * them into strip.png and strip.jpg in one scratch folder, and PlayPackage gets both as bundle
 * files with a second folder for the run. The game's printed pixel reads are then matched to strip
 * columns according to where they lie on the screen. Last, the strip the game saved is found in
 * the second folder and decoded again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace runtime_sprites_package {

// The tool commands and the PPM header below repeat these sizes as plain text (16x4, 16 8), so a
// change here must be made there too.
constexpr int32_t kPngWidth = 16, kPngHeight = 4, kJpegWidth = 16, kJpegHeight = 8;

// An opaque image, every pixel its own colour (bytes R, G, B, A in each word).
std::vector<uint32_t> Pattern(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | ((x * 15 + seed) & 255) | ((y * 60 + 20) & 255) << 8 |
                             static_cast<uint32_t>((x * 7 + y * 31 + seed) & 255) << 16);
    return pixels;
}

// Drops a tail shorter than four bytes: 10 bytes give 2 words.
std::vector<uint32_t> Words(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(words.size() * 4),
              reinterpret_cast<char*>(words.data()));
    return words;
}

// The largest difference in any one of the four bytes, alpha included, not their sum.
int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)));
    return most;
}

// The strips are written by Debian's ImageMagick and cjpeg; the JPEG's pixels are what djpeg
// decodes, the saved strip's what ImageMagick reads back.
TEST(RuntimeSpritesPackage, DrawnAndSavedFramesHoldTheStripsPixels) {
    ScratchDir tools;
    const std::vector<uint32_t> png = Pattern(kPngWidth, kPngHeight, 5);
    const std::vector<uint32_t> jpegSource = Pattern(kJpegWidth, kJpegHeight, 90);
    const std::string raw = tools.Write("png.rgba", std::string(reinterpret_cast<const char*>(png.data()), png.size() * 4));
    RunTool("/usr/bin/convert -size 16x4 -depth 8 'rgba:" + raw + "' 'png:" + tools.Path() + "/strip.png'");
    std::string ppm = "P6\n16 8\n255\n";
    for (uint32_t pixel : jpegSource)
        ppm += {static_cast<char>(pixel & 255), static_cast<char>(pixel >> 8 & 255), static_cast<char>(pixel >> 16 & 255)};
    RunTool("/usr/bin/cjpeg -quality 95 '" + tools.Write("jpeg.ppm", ppm) + "' > '" + tools.Path() + "/strip.jpg'");
    const std::string decoded = RunTool("/usr/bin/djpeg -pnm '" + tools.Path() + "/strip.jpg'");
    std::vector<uint32_t> jpeg;
    // The PPM header is skipped by counting back from the end: the pixels are the last 16 * 8 * 3
    // = 384 bytes.
    for (size_t i = decoded.size() - kJpegWidth * kJpegHeight * 3; i < decoded.size(); i += 3)
        jpeg.push_back(0xFF000000u | static_cast<uint8_t>(decoded[i]) | static_cast<uint8_t>(decoded[i + 1]) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(decoded[i + 2])) << 16);

    ScratchDir game;
    PlayRun run;
    run.source = "tests/packages/runtime_sprites.kpk";
    run.bundleFiles = {{"strip.png", tools.Read("strip.png")}, {"strip.jpg", tools.Read("strip.jpg")}};
    // Ties the run to a folder the test still holds afterwards, where saved.png is looked for.
    run.folder = &game;
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;

    auto pngAt = [&](int32_t x, int32_t y) { return png[static_cast<size_t>(y) * kPngWidth + x]; };
    int32_t reads = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        ++reads;
        const int32_t x = read.x, y = read.y;
        if (y < 4 && x < 16) {
            // The frames stand in reverse order: at x = 5 the frame is 3 - 1 = 2, so the strip
            // column is 4 * 2 + 1 = 9.
            EXPECT_EQ(read.value, pngAt(4 * (3 - x / 4) + x % 4, y)) << "PNG frame " << 3 - x / 4 << ": " << read.line;
        } else if (y < 4) {
            // Here x = 16 to 19 shows frame 2 and x = 20 to 23 frame 1.
            EXPECT_EQ(read.value, pngAt(4 * (2 - (x - 16) / 4) + x % 4, y)) << "the surface's sprite: " << read.line;
        } else if (y >= 8 && x < 8) {
            // The frame is 8 wide, so it begins at strip column 8. One step per channel is
            // allowed, since two JPEG decoders may round differently.
            EXPECT_LE(ChannelDistance(read.value, jpeg[static_cast<size_t>(y - 8) * kJpegWidth + 8 + x]), 1)
                << "JPEG frame 1: " << read.line;
        } else {
            EXPECT_EQ(read.value, 0xFF000000u) << "nothing drawn: " << read.line;
        }
    }
    // Without this count, a run that printed no reads would pass the loop above.
    EXPECT_EQ(reads, 24 * 16) << output;

    const std::string saved = RunTool("find '" + game.Path() + "' -name saved.png");
    ASSERT_FALSE(saved.empty()) << "sprite_save_strip wrote no file";
    // find ends its line with a newline, which must not get into the quoted path.
    const std::string path = saved.substr(0, saved.find('\n'));
    EXPECT_EQ(RunTool("/usr/bin/identify -format '%w %h' '" + path + "'"), "16 4");
    EXPECT_EQ(Words(RunTool("/usr/bin/convert '" + path + "' -depth 8 rgba:-")), png);
}

} // namespace runtime_sprites_package
