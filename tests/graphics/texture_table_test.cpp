#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/textures/texture_create.h"

namespace {

// Each case starts from an empty table and leaves one.
class TextureTable : public testing::Test {
protected:
    void SetUp() override { TextureTable_Free(); }
    void TearDown() override { TextureTable_Free(); }
};

// A "RAW " page of 32-bit pixels: header, then the pixels.
std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t pixel) {
    std::vector<uint8_t> page(kRawPageHeaderBytes + static_cast<size_t>(width) * height * 4);
    const uint32_t header[4] = {PAGE_IMAGE_RAW, width, height, 0};
    std::memcpy(page.data(), header, sizeof header);
    for (size_t i = kRawPageHeaderBytes; i < page.size(); i += 4) std::memcpy(&page[i], &pixel, 4);
    return page;
}

TEST_F(TextureTable, FreedSlotsAreTakenAgainLowestFirst) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Texture_Create(4, 4, false, 0, 0));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    Texture_Free(3);
    Texture_Free(1);
    EXPECT_FALSE(Texture_Exists(3));
    EXPECT_EQ(Texture_Create(4, 4, false, 0, 0), 1);
    EXPECT_EQ(Texture_Create(4, 4, false, 0, 0), 3);
    EXPECT_EQ(Texture_Create(4, 4, false, 0, 0), 5);
    EXPECT_EQ(TextureTable_Count(), 6);
}

// The slot keeps the size asked for; the texel size is that of the device texture, whose CPU form
// is a power of two: a 100-pixel texture uses 0.78125 of its 128. An invalid id answers 1.
TEST_F(TextureTable, UvSizesAreTheUsedFractionOfTheDeviceTexture) {
    const struct {
        int32_t width, height;
        bool target;
        float uvWidth, uvHeight;
    } cases[] = {
        {100, 20, false, 0.78125f, 0.625f},
        {128, 1, false, 1.0f, 1.0f},
        {100, 20, true, 1.0f, 1.0f},
        {3, 5, false, 0.75f, 0.625f},
    };
    for (const auto& c : cases) {
        const int32_t id = Texture_Create(c.width, c.height, c.target, 0, 0);
        ASSERT_GE(id, 0);
        EXPECT_EQ(Texture_GetEntry(id)->width, c.width);
        EXPECT_EQ(Texture_GetEntry(id)->height, c.height);
        EXPECT_FLOAT_EQ(Texture_GetUVWidth(id), c.uvWidth) << c.width << (c.target ? " target" : "");
        EXPECT_FLOAT_EQ(Texture_GetUVHeight(id), c.uvHeight) << c.height << (c.target ? " target" : "");
        Texture_Free(id);
    }
    for (int32_t invalid : {-1, 0, 7, 1 << 20}) {
        EXPECT_EQ(Texture_GetUVWidth(invalid), 1.0f) << invalid;
        EXPECT_EQ(Texture_GetUVHeight(invalid), 1.0f) << invalid;
        EXPECT_FALSE(Texture_Preload(invalid));
        EXPECT_FALSE(Texture_SetPriority(invalid, 2));
    }
}

// Render targets take the option bits times 8 as create flags beside the target's; surface formats
// 1 and 2 are the float formats, anything else 32-bit. Sides the device cannot have are refused.
TEST_F(TextureTable, CreateFlagsAndFormats) {
    EXPECT_EQ(Texture_CreateFlags(false, 8), 0u);
    EXPECT_EQ(Texture_CreateFlags(true, 0), TEXTURE_CREATE_TARGET);
    EXPECT_EQ(Texture_CreateFlags(true, 8), TEXTURE_CREATE_TARGET | TEXTURE_CREATE_KEPT);
    const struct {
        int32_t surfaceFormat;
        int32_t device;
    } formats[] = {{0, kDeviceFormatRGBA8}, {1, kDeviceFormatSurfaceR16F}, {2, kDeviceFormatSurfaceR32F},
                   {3, kDeviceFormatRGBA8}, {-1, kDeviceFormatRGBA8}};
    for (const auto& f : formats) {
        const int32_t id = Texture_Create(8, 8, true, 8, f.surfaceFormat);
        ASSERT_GE(id, 0);
        EXPECT_EQ(Texture_GetDevice(id)->format, f.device) << f.surfaceFormat;
        EXPECT_NE(Texture_GetDevice(id)->flags & DEVICE_TEXTURE_KEPT_ON_FLUSH, 0u);
        EXPECT_EQ(Texture_GetDevice(id)->textureId, id);
        Texture_Free(id);
    }
    const int32_t largest = GR_GetMaxTextureSize();
    const int32_t count = TextureTable_Count();
    EXPECT_EQ(Texture_Create(largest + 1, 4, false, 0, 0), -1);
    EXPECT_EQ(Texture_Create(4, -1, true, 0, 0), -1);
    EXPECT_EQ(TextureTable_Count(), count) << "nothing taken for a refusal";
    EXPECT_FALSE(Texture_Exists(0)) << "the slots freed stay free";
}

// Raw pixels make a CPU texture holding them; anything else is an encoded image, copied, so that
// the caller's block may go; data that is neither is refused and leaves no slot.
TEST_F(TextureTable, DataIsRawPixelsOrAnImage) {
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    const int32_t raw = Texture_CreateFromData(3, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
    ASSERT_GE(raw, 0);
    CDeviceTexture* device = Texture_GetDevice(raw);
    EXPECT_EQ(device->width, 4);
    EXPECT_EQ(device->height, 2);
    EXPECT_EQ(device->cpuPixels[0], 1u);
    EXPECT_EQ(device->cpuPixels[4 + 2], 6u);
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(raw), 0.75f);

    std::vector<uint8_t> page = RawPage(5, 3, 0xFF00FF00u);
    const int32_t image = Texture_CreateFromData(10, 10, page.data(), static_cast<uint32_t>(page.size()));
    ASSERT_GE(image, 0);
    EXPECT_EQ(Texture_GetEntry(image)->width, 10) << "the size given";
    EXPECT_FLOAT_EQ(Texture_GetEntry(image)->texelWidth, 1.0f / 5.0f) << "texels of the image's size";
    const int32_t headerSized = Texture_CreateFromImageData(page.data(), static_cast<uint32_t>(page.size()));
    ASSERT_GE(headerSized, 0);
    EXPECT_EQ(Texture_GetEntry(headerSized)->width, 5);
    EXPECT_EQ(Texture_GetEntry(headerSized)->height, 3);
    const std::vector<uint8_t> kept = page;
    std::fill(page.begin(), page.end(), 0);
    for (int32_t id : {image, headerSized}) {
        const CDeviceTexture* copy = Texture_GetDevice(id);
        ASSERT_EQ(copy->pageSize, kept.size());
        EXPECT_NE(copy->pageData, page.data());
        EXPECT_EQ(std::memcmp(copy->pageData, kept.data(), kept.size()), 0) << "the image outlives the caller's block";
    }

    const uint8_t notAnImage[8] = {'n', 'o', 't', ' ', 'a', 'n', 'y', '!'};
    const int32_t before = TextureTable_Count();
    EXPECT_EQ(Texture_CreateFromData(1, 1, notAnImage, sizeof notAnImage), -1);
    EXPECT_EQ(Texture_CreateFromImageData(notAnImage, sizeof notAnImage), -1);
    EXPECT_EQ(Texture_CreateFromImageData(notAnImage, 3), -1);
    EXPECT_EQ(Texture_CreateFromData(1, 1, nullptr, 4), -1);
    EXPECT_EQ(TextureTable_Count(), before);
    EXPECT_FALSE(Texture_Exists(before));
}

// An alpha texture is white with the alpha bytes on top.
TEST_F(TextureTable, AlphaBytesMakeAWhiteTexture) {
    const uint8_t alpha[6] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
    const int32_t id = Texture_CreateFromAlpha8(3, 2, alpha);
    ASSERT_GE(id, 0);
    const CDeviceTexture* device = Texture_GetDevice(id);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(device->cpuPixels[y * device->width + x], 0x00FFFFFFu | uint32_t{alpha[y * 3 + x]} << 24);
    EXPECT_FLOAT_EQ(Texture_GetEntry(id)->texelWidth, 0.25f);
    EXPECT_EQ(Texture_CreateFromAlpha8(0, 2, alpha), -1);
    EXPECT_EQ(Texture_CreateFromAlpha8(2, 2, nullptr), -1);
}

// Registering takes the size given; the reset drops every slot and leaves the device textures to
// their owner.
TEST_F(TextureTable, RegisterAndReset) {
    CDeviceTexture* device = GR_Texture_CreateDevice(16, 16, 0, 0, kDeviceFormatRGBA8);
    const int32_t id = Texture_Register(device, 10, 4);
    EXPECT_EQ(device->textureId, id);
    EXPECT_FLOAT_EQ(Texture_GetEntry(id)->texelWidth, 0.1f);
    EXPECT_FLOAT_EQ(Texture_GetEntry(id)->texelHeight, 0.25f);
    EXPECT_TRUE(Texture_Preload(id));
    EXPECT_TRUE(Texture_SetPriority(id, 1));
    TextureTable_Reset();
    EXPECT_EQ(TextureTable_Count(), 0);
    EXPECT_FALSE(Texture_Exists(id));
    EXPECT_TRUE(GR_Texture_Free(device)) << "the device texture was still there to free";
}

} // namespace
