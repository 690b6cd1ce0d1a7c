#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "debugger/link/debug_link.h"
#include "debugger/debug_wire.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/surfaces.h"
#include "support/gl_device_fixture.h"

namespace debug_pixel_block {

std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> bytes(pixels.size() * 4);
    std::memcpy(bytes.data(), pixels.data(), bytes.size());
    return bytes;
}

// The pixel block a request of one id answers.
std::vector<uint8_t> PixelsOf(int32_t id, bool isTexture) {
    return BodyOf(18, Le().S32(1).S32(id).U32(isTexture ? 1 : 0));
}

Le Block(int32_t texture, int32_t surface, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    Le le;
    le.U32(1).S32(texture).S32(surface).U32(width).U32(height).U32(width * height * 4).Raw(BytesOf(pixels));
    return le;
}

class DebugPixelBlock : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        DebugLink_Reset();
        MakeDevice(8, 8, kStartShowOnce);
        GR_BeginFrame();
    }
    void TearDown() override {
        GlDeviceTest::TearDown();
        DebugLink_Reset();
    }
};

// A surface's pixels come from its texture with both ids; a texture's with surface id -1; drawing
// still in the batch is in the pixels.
TEST_F(DebugPixelBlock, SurfacesAndTexturesAreReadBack) {
    const int32_t surface = Surface_Create(4, 2, -1);
    ASSERT_TRUE(Surface_Exists(surface));
    const int32_t surfaceTexture = Surface_GetTexture(surface);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_Clear(Rgba(255, 0, 0), 1.0f, 0, kClearAll);
    EXPECT_EQ(PixelsOf(surface, false),
              Block(surfaceTexture, surface, 4, 2, std::vector<uint32_t>(8, Rgba(255, 0, 0))).Get());
    // A rectangle left in the batch: the answer must hold it, as the texture reads once all is drawn.
    DrawRect(-1, 1, 1, -1, Rgba(0, 255, 0));
    const std::vector<uint8_t> pending = PixelsOf(surface, false);
    ASSERT_TRUE(Surface_ResetTarget());
    const std::vector<uint32_t> drawn = Pixels(Texture_GetDevice(surfaceTexture));
    ASSERT_EQ(drawn.size(), 8u);
    EXPECT_NE(drawn, std::vector<uint32_t>(8, Rgba(255, 0, 0)));
    EXPECT_EQ(pending, Block(surfaceTexture, surface, 4, 2, drawn).Get());

    const std::vector<uint32_t> texels = {Rgba(1, 2, 3), Rgba(40, 50, 60, 70), Rgba(255, 0, 255), Rgba(9, 8, 7, 6)};
    CDeviceTexture* device = GR_Texture_CreateFromPixels(texels.data(), 2, 2, nullptr);
    const int32_t texture = Texture_AddDevice(device, false);
    ASSERT_TRUE(Texture_Exists(texture));
    EXPECT_EQ(PixelsOf(texture, true), Block(texture, -1, 2, 2, texels).Get());
    // The surface's own texture asked for as a texture.
    EXPECT_EQ(PixelsOf(surfaceTexture, true), Block(surfaceTexture, -1, 4, 2, drawn).Get());
    Texture_Free(texture);
    Surface_Free(surface, true);
}

// Whatever names no texture or surface, and everything once the device has gone, answers -1 alone;
// a count is cut to what the request holds.
TEST_F(DebugPixelBlock, MissingOrWithoutDeviceAnswersMinusOne) {
    const int32_t surface = Surface_Create(2, 2, -1);
    const int32_t freed = Surface_Create(2, 2, -1);
    Surface_Free(freed, true);
    struct Case {
        const char* name;
        int32_t id;
        bool isTexture;
    };
    const Case missing[] = {
            {"freed surface", freed, false}, {"unknown surface", 999, false}, {"negative surface", -1, false},
            {"unknown texture", 9999, true}, {"negative texture", -1, true},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PixelsOf(c.id, c.isTexture), Le().U32(1).S32(-1).Get());
    }
    EXPECT_EQ(BodyOf(18, Le().S32(40).S32(999).U32(0)), Le().U32(1).S32(-1).Get());
    ASSERT_EQ(PixelsOf(surface, false).size(), 4u + 20u + 16u);
    FinishDevice();
    EXPECT_EQ(PixelsOf(surface, false), Le().U32(1).S32(-1).Get());
}

} // namespace debug_pixel_block
