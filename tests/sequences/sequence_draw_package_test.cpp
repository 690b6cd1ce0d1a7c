#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {

constexpr uint32_t Rgba(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16 | 0xFFu << 24; }

// A block of pixels, both corners inclusive, that one track leaves in one colour.
struct Block {
    const char* what;
    int32_t left, top, right, bottom;
    uint32_t colour;
};

// tests/packages/sequence_draw.kpk: the element stands at (8, 8); each track's position is added to
// it, a nested sequence's tracks to the nested track's place, and an instance draws where it
// stands in the room (its position track's place plus the element's), under no further transform.
TEST(SequenceDrawPackage, EveryDrawingTrackLandsWhereItsPlaceSays) {
    constexpr int32_t kElementX = 8, kElementY = 8;
    const Block blocks[] = {
        {"graphic", kElementX, kElementY, kElementX + 7, kElementY + 7, Rgba(255, 0, 0)},
        {"nested sequence", kElementX + 16, kElementY, kElementX + 16 + 7, kElementY + 7, Rgba(0, 255, 0)},
        // Only the mask's opaque left half lets the subject through.
        {"clip mask subject", kElementX + 32, kElementY, kElementX + 32 + 3, kElementY + 3, Rgba(0, 0, 255)},
        {"instance's Draw event", kElementX + 48, kElementY, kElementX + 48 + 3, kElementY + 3, Rgba(255, 0, 255)},
        {"instance's sprite", kElementX + 56, kElementY, kElementX + 56 + 3, kElementY + 3, Rgba(255, 255, 0)},
    };
    std::string output;
    ASSERT_EQ(PlayPackage("sequence_draw.kpk", &output), 0) << output;

    // The text's box: the line starts at its track's place; spaced drawing moves a line down by
    // up to one line height (the font's height less its ascender), so the glyphs lie within two.
    int32_t textWidth = 0, textHeight = 0;
    {
        const size_t at = output.find("text ");
        ASSERT_NE(at, std::string::npos) << output;
        std::istringstream(output.substr(at + 5)) >> textWidth >> textHeight;
        ASSERT_GT(textWidth, 0);
        ASSERT_GT(textHeight, 0);
    }
    const Block textBox = {"text", kElementX, kElementY + 24, kElementX + textWidth + 1,
                           kElementY + 24 + 2 * textHeight, 0};
    const auto inside = [](const Block& b, int32_t x, int32_t y) {
        return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
    };

    std::map<std::string, int32_t> seen;
    int32_t reads = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        ++reads;
        const Block* in = nullptr;
        for (const Block& b : blocks)
            if (inside(b, read.x, read.y)) in = &b;
        if (in != nullptr) {
            EXPECT_EQ(read.value, in->colour) << read.line << " (" << in->what << ")";
            ++seen[in->what];
            continue;
        }
        if (inside(textBox, read.x, read.y)) {
            // White glyphs, their filtered edges grey, over black.
            const uint32_t red = read.value & 0xFF, green = read.value >> 8 & 0xFF, blue = read.value >> 16 & 0xFF;
            EXPECT_TRUE(red == green && green == blue) << read.line << " (text)";
            if (read.value == Rgba(255, 255, 255)) ++seen["text"];
            continue;
        }
        EXPECT_EQ(read.value, Rgba(0, 0, 0)) << read.line << " (nothing drawn there)";
    }
    EXPECT_EQ(reads, 76 * 76) << output;
    for (const Block& b : blocks)
        EXPECT_EQ(seen[b.what], (b.right - b.left + 1) * (b.bottom - b.top + 1)) << b.what;
    EXPECT_GE(seen["text"], 20) << "the text's glyphs show";
}

// tests/packages/sequence_override_draw.kpk: six elements of one sequence whose instance track
// shows obj_red, each 16 pixels right of the one before. Whatever stands in for obj_red is drawn:
// by the sequence when the sequence made it (the object given by an override before the first
// update), by the Draw pass when the override bound one of the room's instances; an override by
// object index after the first update takes the obj_red away and makes nothing in its place.
TEST(SequenceDrawPackage, WhatReplacesAnOverriddenObjectIsDrawn) {
    const uint32_t red = Rgba(255, 0, 0), green = Rgba(0, 255, 0), blue = Rgba(0, 0, 255), none = Rgba(0, 0, 0);
    const struct {
        const char* what;
        int32_t left;
        uint32_t colour;
    } elements[] = {
        {"as it is", 8, red},
        {"object index before the first update", 24, green},
        {"instance id", 40, blue},
        {"every object", 56, green},
        {"object index after the first update", 72, none},
        {"instance id after the first update", 88, blue},
    };
    constexpr int32_t kTop = 8, kSide = 4;
    std::string output;
    ASSERT_EQ(PlayPackage("sequence_override_draw.kpk", &output), 0) << output;
    std::map<std::string, int32_t> seen;
    int32_t reads = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        ++reads;
        uint32_t expected = none;
        for (const auto& element : elements)
            if (read.x >= element.left && read.x < element.left + kSide && read.y >= kTop && read.y < kTop + kSide) {
                expected = element.colour;
                ++seen[element.what];
            }
        EXPECT_EQ(read.value, expected) << read.line;
    }
    EXPECT_EQ(reads, 92 * 12) << output;
    for (const auto& element : elements) EXPECT_EQ(seen[element.what], kSide * kSide) << element.what;
}

} // namespace
