/*
 * Checks the packing of frames into a texture page, first on frames made in memory and then on a
 * whole package built from PNG files. Both go through ExpectFramesReadBack, which takes the frames
 * and a PackedPage whose places stand in the same order. PackFrames returns such a page directly,
 * while the package test puts one together from the decoded page and the page entries. The last
 * test gives pack sections that cannot be built and looks for the line and reason in the error.
 * The package test needs ImageMagick's convert to draw its images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "packbuilder/byte_buffer.h"
#include "packbuilder/png_page.h"
#include "packbuilder/source.h"
#include "packbuilder/texture_packing.h"
#include "support/external_tools.h"

// Frames packed by the builder read back exactly where their page entries say, each inside a
// one-pixel border that repeats its edge, and no bordered frame overlaps another.

namespace {

// A frame whose every pixel differs from every other frame's: the frame's number in the blue
// byte, x and y in red and green, opaque.
packbuilder::FrameImage Numbered(uint32_t number, uint32_t width, uint32_t height) {
    // Number, width and height must stay within a byte's range or the parts of a pixel would run
    // into each other. In frame 4 the pixel at x 6, y 1 is 0xFF040106.
    packbuilder::FrameImage frame;
    frame.name = "f" + std::to_string(number);
    frame.width = width;
    frame.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) frame.pixels.push_back(0xFF000000u | number << 16 | y << 8 | x);
    return frame;
}

// Does no bounds check: the caller has to make sure that x and y lie on the page, since a negative
// value would turn into a huge index.
uint32_t PixelAt(const packbuilder::PackedPage& page, int64_t x, int64_t y) {
    return page.pixels[static_cast<size_t>(y) * page.width + static_cast<size_t>(x)];
}

// Each frame's pixels at its place, its border the nearest edge pixel, and no two bordered
// rectangles sharing a pixel.
void ExpectFramesReadBack(const std::vector<packbuilder::FrameImage>& frames, const packbuilder::PackedPage& page) {
    ASSERT_EQ(page.places.size(), frames.size());
    // One slot for each page pixel, holding the index of the frame that claimed it, or -1 while it
    // is free.
    std::vector<int> owner(page.pixels.size(), -1);
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const auto [left, top] = page.places[i];
        // Leaves room for the border on the left and top. Without it, the loops below would reach
        // column or row -1 of the page.
        ASSERT_GE(left, 1u);
        ASSERT_GE(top, 1u);
        // The border's last column is left + width and must lie on the page. A frame 30 wide at
        // left 1 needs 1 + 30 + 1 = 32 columns.
        ASSERT_LE(left + f.width + 1, page.width);
        ASSERT_LE(top + f.height + 1, page.height);
        for (int64_t y = -1; y <= static_cast<int64_t>(f.height); ++y) {
            for (int64_t x = -1; x <= static_cast<int64_t>(f.width); ++x) {
                // Clamping turns a border position into the nearest pixel of the frame: in a 5 x 3
                // frame, x 5 reads column 4 and y -1 reads row 0. Corners of the border thus
                // repeat the frame's corner pixel.
                const int64_t sx = std::clamp<int64_t>(x, 0, f.width - 1), sy = std::clamp<int64_t>(y, 0, f.height - 1);
                EXPECT_EQ(PixelAt(page, left + x, top + y), f.pixels[static_cast<size_t>(sy * f.width + sx)])
                    << f.name << " at " << x << "," << y;
                int& who = owner[static_cast<size_t>(top + y) * page.width + static_cast<size_t>(left + x)];
                // Border pixels are claimed too, so two neighbours may not share a border even
                // where its colours would agree.
                EXPECT_EQ(who, -1) << f.name << " overlaps frame " << who;
                who = static_cast<int>(i);
            }
        }
    }
}

} // namespace

TEST(TexturePacking, FramesReadBackExactlyInsideRepeatedBorders) {
    const std::vector<packbuilder::FrameImage> frames = {Numbered(1, 5, 3), Numbered(2, 1, 1), Numbered(3, 8, 8),
                                                          Numbered(4, 7, 2), Numbered(5, 3, 9), Numbered(6, 30, 1)};
    const packbuilder::PackedPage page = packbuilder::PackFrames(frames);
    // Clearing the lowest set bit leaves 0 only for a power of two: 32 & 31 is 0, 48 & 47 is 32.
    // Zero would pass as well, which the next check rules out.
    EXPECT_EQ(page.width & (page.width - 1), 0u) << page.width;
    EXPECT_GE(page.width, 32u); // the widest frame and its border
    ExpectFramesReadBack(frames, page);
}

TEST(TexturePacking, APackSectionMakesAPageAndEntriesFromPngFiles) {
    ScratchDir folder;
    // Two images from ImageMagick: a 3 x 2 red and green one, a 4 x 4 blue one.
    RunTool("convert -size 3x2 xc:red -fill lime -draw 'point 0,0' PNG32:'" + folder.Path() + "/a.png'");
    RunTool("convert -size 4x4 xc:blue PNG32:'" + folder.Path() + "/b.png'");
    // The PNG names are relative and are looked up in the folder of the source file, so the source
    // has to be written beside them.
    const std::string source = folder.Write(
        "game.kpk", "pack {\n frame first \"a.png\"\n frame second \"b.png\"\n}\n"
                    "sprite spr_first {\n size 3 2\n frames first\n}\nsprite spr_second {\n size 4 4\n frames second\n}\n");
    packbuilder::BuildResult built = packbuilder::BuildFromFile(source);
    ASSERT_TRUE(built.Ok()) << built.error;

    // The page entries: u32 count, then the entries' offsets; each 11 i16 fields.
    const uint8_t* image = built.bytes.data();
    const uint32_t tpag = built.layout.ChunkOffset(packbuilder::TagFromText("TPAG")) + 8;
    const uint32_t txtr = built.layout.ChunkOffset(packbuilder::TagFromText("TXTR")) + 8;
    ASSERT_EQ(packbuilder::GetU32(image + tpag), 2u);
    ASSERT_EQ(packbuilder::GetU32(image + txtr), 1u);
    const uint8_t* page = image + packbuilder::GetU32(image + txtr + 4);
    // The page's record gives the PNG's length at byte 8 and its offset from the package's start
    // at byte 12.
    std::vector<uint8_t> png(image + packbuilder::GetU32(page + 12),
                             image + packbuilder::GetU32(page + 12) + packbuilder::GetU32(page + 8));
    packbuilder::FrameImage whole;
    std::string error;
    ASSERT_TRUE(packbuilder::DecodePng(png, &whole.width, &whole.height, &whole.pixels, &error)) << error;

    std::vector<packbuilder::FrameImage> frames;
    packbuilder::PackedPage read;
    read.width = whole.width;
    read.height = whole.height;
    read.pixels = whole.pixels;
    // In the order of the frame lines, because the checker pairs frames[i] with places[i].
    for (const char* name : {"a.png", "b.png"}) {
        const std::string bytes = folder.Read(name);
        packbuilder::FrameImage frame;
        ASSERT_TRUE(packbuilder::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &frame.width,
                                           &frame.height, &frame.pixels, &error));
        frame.name = name;
        frames.push_back(frame);
    }
    // The page and the files both pass through DecodePng, so a mistake of the decoder could cancel
    // out in the comparison. A known colour tests the decoder itself.
    EXPECT_EQ(frames[0].pixels[0], 0xFF00FF00u); // lime, as ImageMagick drew it
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* entry = image + packbuilder::GetU32(image + tpag + 4 + 4 * i);
        auto field = [entry](int k) { return static_cast<int16_t>(entry[2 * k] | entry[2 * k + 1] << 8); };
        EXPECT_EQ(field(2), static_cast<int16_t>(frames[i].width));
        EXPECT_EQ(field(3), static_cast<int16_t>(frames[i].height));
        EXPECT_EQ(field(8), static_cast<int16_t>(frames[i].width));
        EXPECT_EQ(field(10), 0);
        // The entry's source position is the frame's own corner, inside the border, which is what
        // the checker expects of a place.
        read.places.emplace_back(field(0), field(1));
    }
    ExpectFramesReadBack(frames, read);
}

TEST(TexturePacking, WhatIsNotAFrameIsRefusedWithItsLine) {
    ScratchDir folder;
    folder.Write("notes.txt", "not an image\n");
    struct PackCase {
        const char* name;
        // A std::string, as is the error, because the expected text includes the folder's path,
        // known only at run time.
        std::string source;
        std::string error;
    };
    const PackCase cases[] = {
        {"a text", "pack {\n frame a \"notes.txt\"\n}\n", ":2: the file " + folder.Path() + "/notes.txt is not a PNG"},
        {"a missing file", "pack {\n frame a \"gone.png\"\n}\n", ":2: the file " + folder.Path() + "/gone.png cannot be read"},
        {"an unquoted path", "pack {\n frame a a.png\n}\n", ":2: frame takes a name and a quoted PNG file"},
        {"nothing to pack", "pack {\n}\n", ":1: pack takes at least one frame"},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file. The expected text starts at the colon after the
        // source's path, so that path is not compared.
        packbuilder::BuildResult built = packbuilder::BuildFromFile(folder.Write("game.kpk", c.source));
        EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
    }
}
