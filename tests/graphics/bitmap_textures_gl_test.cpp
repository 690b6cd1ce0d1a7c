/*
 * Checks that images and bitmaps become device textures with the expected pixels, by reading each
 * texture back and comparing whole arrays of words. Each test makes the device before it creates a
 * texture, and asserts that the id is not negative before using it to reach the texture. Input
 * that can't be uploaded is expected to give -1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/tbitmap.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/graphics_device.h"
#include "graphics/textures/texture_create.h"
#include "support/gl_device_fixture.h"

namespace {

using BitmapTextures = GlDeviceTest;

std::vector<uint32_t> Words(const CBitmap32& image) {
    int32_t bytes = 0;
    const uint32_t* data = image.GetData(&bytes);
    // The size comes back in bytes, hence the division: the 4 x 2 gradient is 32 bytes, so 8
    // words.
    return std::vector<uint32_t>(data, data + bytes / 4);
}

// The words reach the device as they are; a side that is no power of two repeats its last column and
// row up to the device's size.
TEST_F(BitmapTextures, AnImagesWordsAreUploadedAsTheyAre) {
    MakeDevice(4, 4, kStartShowOnce);
    std::unique_ptr<CBitmap32> gradient(CBitmap32::FromGradient(4, 2, 0x000000FF, 0x00FF0000, 0));
    const int32_t id = Texture_CreateFromBitmap32(gradient.get());
    ASSERT_GE(id, 0);
    EXPECT_EQ(Texture_GetEntry(id)->width, 4);
    EXPECT_EQ(Texture_GetEntry(id)->height, 2);
    EXPECT_EQ(Pixels(Texture_GetDevice(id)), Words(*gradient));
    Texture_Free(id);

    std::unique_ptr<CBitmap32> odd(CBitmap32::FromGradient(3, 1, 0, 0x00FFFFFF, 0));
    const int32_t oddId = Texture_CreateFromBitmap32(odd.get());
    ASSERT_GE(oddId, 0);
    const std::vector<uint32_t> w = Words(*odd);
    // The 3 x 1 image is stored 4 wide, so its last word appears twice; a height of 1 is already a
    // power of two and adds no row.
    EXPECT_EQ(Pixels(Texture_GetDevice(oddId)), (std::vector<uint32_t>{w[0], w[1], w[2], w[2]}));
    Texture_Free(oddId);
}

TEST_F(BitmapTextures, ABitmapIsReadThenUploaded) {
    MakeDevice(4, 4, kStartShowOnce);
    TBitmap bitmap;
    bitmap.SetFormat(TBITMAP_24BIT);
    bitmap.SetWidth(2);
    bitmap.SetHeight(1);
    uint8_t* row = nullptr;
    uint32_t rowBytes = 0;
    uint8_t* pixels = bitmap.Lock(0, &row, &rowBytes);
    ASSERT_NE(pixels, nullptr);
    // Two pixels of three bytes, the first byte of each being Rgba's first argument. With one row,
    // the stride in rowBytes doesn't matter.
    const uint8_t bytes[] = {10, 20, 30, 40, 50, 60};
    std::copy(std::begin(bytes), std::end(bytes), pixels);
    const int32_t id = Texture_CreateFromTBitmap(&bitmap, false, false);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Pixels(Texture_GetDevice(id)), (std::vector<uint32_t>{Rgba(10, 20, 30), Rgba(40, 50, 60)}));
    Texture_Free(id);

    CBitmap32 invalid;
    EXPECT_EQ(Texture_CreateFromBitmap32(&invalid), -1);
    EXPECT_EQ(Texture_CreateFromBitmap32(nullptr), -1);
    bitmap.SetFormat(TBITMAP_8BIT);
    EXPECT_EQ(Texture_CreateFromTBitmap(&bitmap, false, false), -1);
}

} // namespace
