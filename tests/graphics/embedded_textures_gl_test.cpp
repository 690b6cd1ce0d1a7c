#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/png_reader.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_table.h"
#include "game/lifecycle.h"
#include "graphics/device/graphics_device.h"
#include "graphics/textures/page_decode.h"
#include "support/gl_device_fixture.h"

namespace {

using BuiltInTextures = GlDeviceTest;

// What image `index` decodes to: the RAW pixels as stored, a PNG's through libpng.
std::vector<uint32_t> ImagePixels(int32_t index) {
    const uint8_t* data = EmbeddedTextures_GetData(index);
    const uint32_t size = EmbeddedTextures_GetSize(index);
    std::vector<uint32_t> pixels;
    uint32_t header[4];
    std::memcpy(header, data, sizeof header);
    if (header[0] == PAGE_IMAGE_RAW) {
        pixels.resize(static_cast<size_t>(header[1]) * header[2]);
        std::memcpy(pixels.data(), data + kRawPageHeaderBytes, pixels.size() * 4);
        return pixels;
    }
    PNGReadState state;
    state.data = data;
    state.size = size;
    EXPECT_TRUE(ReadPNG(&state)) << index;
    if (state.pixels != nullptr) pixels.assign(state.pixels, state.pixels + static_cast<size_t>(state.width) * state.height);
    PNGReadState_Free(&state);
    return pixels;
}

// Each built-in image reaches the device as it decodes; the page data is the program's own, and the
// engine-owned slots outlive the package until the device ends.
TEST_F(BuiltInTextures, EachImageUploadsAndOutlivesThePackage) {
    MakeDevice(4, 4, kStartShowOnce);
    EmbeddedTextures_InitProgram();
    PageDecode_Reset(); // pages at their own size
    std::vector<int32_t> ids;
    for (int32_t i : {0, 3, 15, 16, 17}) {
        const int32_t id = EmbeddedTexture_CreateId(i);
        ASSERT_GE(id, 0) << i;
        ids.push_back(id);
        CDeviceTexture* device = Texture_GetDevice(id);
        EXPECT_TRUE(EmbeddedTextures_Contains(device->pageData)) << i;
        EXPECT_EQ(Pixels(device), ImagePixels(i)) << i;
    }
    Lifecycle_PackageGone();
    for (int32_t id : ids) EXPECT_TRUE(Texture_Exists(id)) << id;
    // Freeing one leaves the program's data in place for the next.
    Texture_Free(ids[0]);
    const int32_t again = EmbeddedTexture_CreateId(0);
    EXPECT_EQ(Pixels(Texture_GetDevice(again)), ImagePixels(0));
    GR_D3D_Finish();
    for (int32_t id : ids) EXPECT_FALSE(Texture_Exists(id)) << id;
    EXPECT_EQ(DeviceTexture_First(), nullptr) << "every device texture freed with the device";
}

} // namespace
