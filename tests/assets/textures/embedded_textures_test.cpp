/*
 * Checks the images built into the program and the directory that serves them by index. That
 * directory is shared state which EmbeddedTextures_Init replaces, so the fixture points it back at
 * the program's own bytes around a case. The cases fetch an image by index, step over its page
 * header and judge the pixels behind it, with small readers here decoding the headers on their
 * own. One case swaps in a handmade directory to pin down how counts and entries past its end are
 * treated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "assets/textures/embedded_textures_data.h"
#include "assets/textures/page_image.h"

namespace {

// Each case serves the program's directory again when it ends.
class BuiltInImages : public testing::Test {
protected:
    void SetUp() override { EmbeddedTextures_InitProgram(); }
    // A case may leave the directory pointing at a vector local to its body, which is gone by now,
    // so the switch back has to happen even when the case failed.
    void TearDown() override { EmbeddedTextures_InitProgram(); }
};

// Copies the bytes because the address need not be aligned for a 32-bit read; the value comes out
// in the machine's own byte order.
uint32_t U32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// PNG stores its numbers with the high byte first: 00 00 07 80 gives 1920. Each byte is widened
// before the shift, since a byte of 0x80 or more shifted by 24 would overflow an int.
uint32_t BigU32(const uint8_t* at) { return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3]; }

struct PageHeader {
    std::string form; // "RAW" or "PNG"
    uint32_t width, height;
    uint32_t layout; // the RAW format word, or the PNG colour type
};

// Tells the two forms apart by their first bytes, and checks the size before each read. In a PNG
// the signature takes 8 bytes and the first chunk's length and name 8 more, so the width is at 16,
// the height at 20 and the colour type at 25, which is why 26 bytes are needed. Other data gives
// "?" with zeros, which no expected header matches.
PageHeader HeaderOf(const uint8_t* page, uint32_t size) {
    if (size >= kRawPageHeaderBytes && U32(page) == PAGE_IMAGE_RAW) return {"RAW", U32(page + 4), U32(page + 8), U32(page + 12)};
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 26 && std::memcmp(page, kPngSignature, 8) == 0) return {"PNG", BigU32(page + 16), BigU32(page + 20), page[25]};
    return {"?", 0, 0, 0};
}

// The directory's images, in their fixed order: forms, sizes and layouts (RAW format 0 is 32-bit;
// PNG colour type 6 is RGBA, 2 RGB).
TEST_F(BuiltInImages, TheDirectoryHoldsItsEighteenImagesInOrder) {
    ASSERT_EQ(EmbeddedTextures_Count(), 18);
    EXPECT_EQ(U32(kEmbeddedTextureDirectory), 18u);
    // After the count word come pairs of size and offset, so the first size is at byte 4 and the
    // first offset at byte 8.
    EXPECT_EQ(U32(kEmbeddedTextureDirectory + 8), 256u) << "the first image's offset";
    for (int32_t i = 0; i < 18; ++i) {
        PageHeader expected = {"RAW", 64, 64, 0};
        if (i == kEmbeddedDebugFontSheet) expected = {"RAW", 256, 128, 0};
        if (i == kEmbeddedPointMarker) expected = {"PNG", 64, 64, 6};
        if (i == kEmbeddedLoadingImage) expected = {"PNG", 1920, 1080, 2};
        const uint8_t* data = EmbeddedTextures_GetData(i);
        ASSERT_NE(data, nullptr) << i;
        const PageHeader got = HeaderOf(data, EmbeddedTextures_GetSize(i));
        EXPECT_EQ(got.form, expected.form) << i;
        EXPECT_EQ(got.width, expected.width) << i;
        EXPECT_EQ(got.height, expected.height) << i;
        EXPECT_EQ(got.layout, expected.layout) << i;
        if (got.form == "RAW") {
            // A raw page is its header and four bytes a pixel, with nothing after: 64 by 64 adds
            // 16384 bytes.
            EXPECT_EQ(EmbeddedTextures_GetSize(i), kRawPageHeaderBytes + got.width * got.height * 4) << i;
        }
        EXPECT_TRUE(EmbeddedTextures_Contains(data)) << i;
        EXPECT_TRUE(EmbeddedTextures_Contains(data + EmbeddedTextures_GetSize(i) - 1)) << i;
    }
    EXPECT_EQ(EmbeddedTextures_GetData(18), nullptr);
    EXPECT_EQ(EmbeddedTextures_GetSize(-1), 0u);
    EXPECT_EQ(EmbeddedTexture_Create(18), nullptr);
    // One past the last image's final byte must already be outside, while the final byte itself
    // was inside in the loop.
    const uint8_t* last = EmbeddedTextures_GetData(17) + EmbeddedTextures_GetSize(17);
    EXPECT_FALSE(EmbeddedTextures_Contains(last));
    EXPECT_FALSE(EmbeddedTextures_Contains(kEmbeddedTextureDirectory - 1));
    EXPECT_FALSE(EmbeddedTextures_Contains(nullptr));
}

// The white square is white; each particle shape is white with its shape in alpha, clear in the
// corners and drawn somewhere.
TEST_F(BuiltInImages, ShapesAreWhiteWithTheirShapeInAlpha) {
    for (int32_t i = 0; i <= 14; ++i) {
        const uint8_t* pixels = EmbeddedTextures_GetData(i) + kRawPageHeaderBytes;
        int drawn = 0;
        bool white = true;
        for (int p = 0; p < 64 * 64; ++p) {
            // Gathered into one flag so that a wrong image reports one failure and not one for
            // each of its 4096 pixels.
            white = white && pixels[p * 4] == 255 && pixels[p * 4 + 1] == 255 && pixels[p * 4 + 2] == 255;
            drawn += pixels[p * 4 + 3] != 0;
        }
        EXPECT_TRUE(white) << i;
        if (i == kEmbeddedWhiteSquare) {
            EXPECT_EQ(drawn, 64 * 64);
            continue;
        }
        EXPECT_GT(drawn, 0) << i;
        // The corners are pixels 0, 63, 4032 and 4095: the ends of the first and the last row.
        for (int corner : {0, 63, 63 * 64, 64 * 64 - 1}) EXPECT_EQ(pixels[corner * 4 + 3], 0) << i << " corner " << corner;
    }
}

// Every glyph cell lies on the sheet without overlapping another; the space's cell is empty and
// every printable character's is not.
TEST_F(BuiltInImages, TheDebugFontsCellsHoldTheirGlyphs) {
    const uint8_t* sheet = EmbeddedTextures_GetData(kEmbeddedDebugFontSheet) + kRawPageHeaderBytes;
    // Holds the sheet pixels already claimed by a cell, as y * 256 + x; a second insert of the
    // same pixel means two cells overlap.
    std::set<int> used;
    for (int32_t c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
        const uint8_t* g = kDebugFontGlyphs[c - kDebugFontFirst];
        // A glyph record starts with x, y, width and height. These stop the case at once, because
        // the loops below would otherwise read past the sheet.
        ASSERT_LE(g[0] + g[2], 256) << c;
        ASSERT_LE(g[1] + g[3], 128) << c;
        EXPECT_GT(g[2], 0) << c;
        int covered = 0;
        for (int y = g[1]; y < g[1] + g[3]; ++y)
            for (int x = g[0]; x < g[0] + g[2]; ++x) {
                EXPECT_TRUE(used.insert(y * 256 + x).second) << "cells overlap at character " << c;
                covered += sheet[(y * 256 + x) * 4 + 3] != 0;
            }
        // A character from 127 on is held to neither rule; its cell may be empty or drawn.
        if (c == ' ') {
            EXPECT_EQ(covered, 0);
        } else if (c < 127) {
            EXPECT_GT(covered, 0) << c;
        }
    }
}

// A directory whose count or entries run past its bytes serves only what lies inside it.
TEST_F(BuiltInImages, EntriesOutsideTheirDirectoryAreRefused) {
    std::vector<uint8_t> directory(64, 0);
    // A count of 1000, then size and offset pairs: 8 bytes at 24, 4 bytes at 60, which end exactly
    // at 64, and 100 bytes at 40, which would end at 140.
    const uint32_t words[] = {1000, 8, 24, 4, 60, 100, 40};
    std::memcpy(directory.data(), words, sizeof words);
    EmbeddedTextures_Init(directory.data(), static_cast<uint32_t>(directory.size()));
    // Behind the 4 bytes of the count, 60 bytes hold seven whole pairs of 8, so the count of 1000
    // is cut to 7.
    EXPECT_EQ(EmbeddedTextures_Count(), 7) << "no more pairs than the bytes hold";
    EXPECT_EQ(EmbeddedTextures_GetData(0), directory.data() + 24);
    EXPECT_EQ(EmbeddedTextures_GetSize(0), 8u);
    EXPECT_EQ(EmbeddedTextures_GetData(1), directory.data() + 60) << "four bytes from the end, four long";
    EXPECT_EQ(EmbeddedTextures_GetData(2), nullptr) << "an image running past the end";
    EXPECT_EQ(EmbeddedTexture_Create(2), nullptr);
    EXPECT_TRUE(EmbeddedTextures_Contains(directory.data() + 63));
    // Three bytes cannot hold even the count word, so nothing is served and not even the first
    // byte counts as inside.
    EmbeddedTextures_Init(directory.data(), 3);
    EXPECT_EQ(EmbeddedTextures_Count(), 0);
    EXPECT_FALSE(EmbeddedTextures_Contains(directory.data()));
}

} // namespace
