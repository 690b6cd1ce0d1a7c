#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "game/lifecycle.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "graphics/textures/texture_create.h"
#include "graphics/textures/texture_draw.h"
#include "graphics/textures/tpage_entry_draw.h"
#include "support/gl_device_fixture.h"

namespace {

constexpr int32_t kSide = 16;
constexpr uint32_t kBackground = Rgba(20, 40, 60);

// A frame open on a 16 x 16 back buffer, its 2-D view over its pixels, cleared to the background;
// blending and sampling at their defaults (source alpha over the rest, nearest texel).
class TexturedQuadPixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Draw_ResetColour();
        MakeDevice(kSide, kSide, kStartShowOnce, false);
        GR_BeginFrame();
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
        Draw_ResetColour();
    }
    std::vector<uint32_t> Screen() { return Pixels(GR_BackbufferTexture()); }
};

// A texture of those pixels (rows from the top).
int32_t TextureOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    return Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                  static_cast<uint32_t>(pixels.size() * 4));
}

float Byte(uint32_t word, int channel) { return static_cast<float>((word >> (8 * channel)) & 0xFF); }

// Every channel within `tolerance` of the expected one.
::testing::AssertionResult Near(uint32_t actual, const float expected[4], float tolerance) {
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(Byte(actual, c) - expected[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "channel " << c << " is " << Byte(actual, c) << ", wanted " << expected[c];
    }
    return ::testing::AssertionSuccess();
}

// A 4 x 4 texture drawn whole at scale 2 with four corner colours and alpha 0.5, unturned and a
// quarter turn about its top-left corner. Each pixel centre is taken back into the quad's own
// 8 x 8 square: its texel is the nearest one, its colour the corners' blend over the triangle it
// lies in, and the result the texel times that colour over the background in the source's alpha.
TEST_F(TexturedQuadPixels, CornerColoursAndAlphaOverTheBackground) {
    std::vector<uint32_t> texels(16);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) texels[j * 4 + i] = Rgba(40 + 60 * i, 40 + 60 * j, 220 - 50 * i, 255);
    const int32_t id = TextureOf(4, 4, texels);
    ASSERT_GE(id, 0);
    // Top-left, top-right, bottom-right, bottom-left, as 0xBBGGRR.
    const uint32_t corners[4] = {Rgba(255, 0, 0, 0), Rgba(0, 255, 0, 0), Rgba(0, 0, 255, 0), Rgba(255, 255, 255, 0)};
    const float alpha = static_cast<float>(Alpha_ToQuadByte(0.5f)) / 255.0f;
    const struct {
        float degrees;
        float x, y;
    } cases[] = {{0, 4, 4}, {90, 4, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        const float angle = DegreesToRadians(c.degrees);
        ASSERT_TRUE(Texture_DrawGeneral(id, 0, 0, 4, 4, c.x, c.y, 2, 2, angle, corners[0], corners[1], corners[2],
                                        corners[3], 0.5f));
        const std::vector<uint32_t> screen = Screen();
        const double cs = std::cos(static_cast<double>(angle)), sn = std::sin(static_cast<double>(angle));
        int32_t covered = 0;
        for (int py = 0; py < kSide; ++py) {
            for (int px = 0; px < kSide; ++px) {
                // Screen = pivot + (cos lx + sin ly, -sin lx + cos ly): the inverse turn.
                const double dx = px + 0.5 - c.x, dy = py + 0.5 - c.y;
                const double lx = cs * dx - sn * dy, ly = sn * dx + cs * dy;
                const uint32_t actual = screen[py * kSide + px];
                if (lx <= 0 || lx >= 8 || ly <= 0 || ly >= 8) {
                    EXPECT_EQ(actual, kBackground) << px << "," << py;
                    continue;
                }
                ++covered;
                // (top-left, top-right, bottom-right) above the diagonal, (bottom-right,
                // bottom-left, top-left) below it.
                double weight[4];
                if (ly < lx) {
                    weight[0] = 1 - lx / 8, weight[1] = (lx - ly) / 8, weight[2] = ly / 8, weight[3] = 0;
                } else {
                    weight[0] = 1 - ly / 8, weight[1] = 0, weight[2] = lx / 8, weight[3] = (ly - lx) / 8;
                }
                const uint32_t texel = texels[static_cast<int>(ly / 2) * 4 + static_cast<int>(lx / 2)];
                const float sourceAlpha = alpha * Byte(texel, 3) / 255.0f;
                float expected[4];
                for (int ch = 0; ch < 3; ++ch) {
                    double tint = 0;
                    for (int k = 0; k < 4; ++k) tint += weight[k] * Byte(corners[k], ch) / 255.0;
                    const float source = static_cast<float>(Byte(texel, ch) * tint);
                    expected[ch] = source * sourceAlpha + Byte(kBackground, ch) * (1 - sourceAlpha);
                }
                expected[3] = 255.0f * sourceAlpha * sourceAlpha + 255.0f * (1 - sourceAlpha);
                EXPECT_TRUE(Near(actual, expected, 2.0f)) << px << "," << py;
            }
        }
        EXPECT_EQ(covered, 64) << "an 8 x 8 square of pixels";
    }
}

// A frame trimmed to a 4 x 4 region at (2, 3) of its 8 x 8 frame, whose pixels lie at (8, 4) on a
// 16 x 16 page, lands at its offset from where the frame is drawn; the page beside it stays off
// the screen.
TEST_F(TexturedQuadPixels, ATrimmedFrameLandsAtItsOffset) {
    constexpr uint32_t kFrame = Rgba(250, 200, 10), kBeside = Rgba(0, 0, 255);
    std::vector<uint32_t> page(16 * 16, kBeside);
    for (int y = 4; y < 8; ++y)
        for (int x = 8; x < 12; ++x) page[y * 16 + x] = kFrame;
    const int32_t id = TextureOf(16, 16, page);
    ASSERT_GE(id, 0);
    TPageEntry entry{8, 4, 4, 4, 2, 3, 4, 4, 8, 8, static_cast<int16_t>(id)};
    ASSERT_TRUE(TPageEntry_DrawSimple(&entry, 5, 6));
    const std::vector<uint32_t> screen = Screen();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool inside = x >= 7 && x < 11 && y >= 9 && y < 13;
            EXPECT_EQ(screen[y * kSide + x], inside ? kFrame : kBackground) << x << "," << y;
        }
}

// A 2 x 2 texture tiled both ways from (1, 1) over the whole screen: each pixel shows the texel its
// place gives, counted from that corner.
TEST_F(TexturedQuadPixels, ATiledTextureCoversItsRegion) {
    const std::vector<uint32_t> texels = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 0)};
    const int32_t id = TextureOf(2, 2, texels);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 1, 1, 1, 1, true, true, 0, 0, kSide, kSide, 0xFFFFFF, 1.0f));
    const std::vector<uint32_t> screen = Screen();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int i = ((x - 1) % 2 + 2) % 2, j = ((y - 1) % 2 + 2) % 2;
            EXPECT_EQ(screen[y * kSide + x], texels[j * 2 + i]) << x << "," << y;
        }
}

// The engine's white texture outlives the package: after the package has gone it still draws, and
// takes the colour it is given.
TEST_F(TexturedQuadPixels, TheWhiteTextureDrawsAfterThePackageHasGone) {
    const int32_t game = TextureOf(1, 1, {Rgba(1, 2, 3)});
    Lifecycle_PackageGone();
    EXPECT_FALSE(Texture_Exists(game));
    const int32_t white = GR_GetDisplay().whiteTexture;
    ASSERT_TRUE(Texture_DrawStretched(white, 0, 0, kSide, kSide, 0x336699, 1.0f));
    const std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), Rgba(0x99, 0x66, 0x33)), kSide * kSide);
}

} // namespace
