/*
 * Draws a short text with the built-in font on a real device and checks the back buffer pixel by
 * pixel against the font's own sheet texture. The fixture opens a frame on a small device and
 * drops the text state around each test. The test then draws once per package format, reads back
 * screen and sheet, and recomputes from the glyph table which texel each pixel should show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/font.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "support/gl_device_fixture.h"

namespace builtin_font_pixels {

constexpr int32_t kWidth = 40, kHeight = 24;

// A device of its own drawing white text into a black back buffer with the built-in font, which
// is made again for each test.
class BuiltInFontPixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // Saved before anything else changes it, because the format is a process-wide setting that
        // TearDown has to put back for later tests.
        m_newer = RunSettings_NewPackageFormat();
        MakeDevice(kWidth, kHeight, kStartShowOnce, false);
        EmbeddedTextures_InitProgram();
        Text_Shutdown();
        Draw_SetColour(0xFFFFFF);
        GR_SetView2D(0, 0, kWidth, kHeight, 0);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        Text_Shutdown();
        GlDeviceTest::TearDown();
        RunSettings_SetNewPackageFormat(m_newer);
        Draw_ResetColour();
    }

    bool m_newer = false;
};

// Each format's built-in font draws the glyphs of its own sheet: white text over black leaves each
// glyph texel's coverage (its alpha) in the pixel it lands on, one texel a pixel.
TEST_F(BuiltInFontPixels, EachFormatDrawsItsOwnSheet) {
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        RunSettings_SetNewPackageFormat(newer);
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        char text[] = "Kq&";
        constexpr int32_t kX = 3, kY = 4;
        GR_Text_Draw(kX, kY, text, -1, -1);
        // Glyphs still waiting in the batch would be absent from the pixels read next.
        GR_FlushBatch();
        const std::vector<uint32_t> screen = Pixels(GR_BackbufferTexture());
        const CFontVT& font = Text_GetCurrentFont();
        ASSERT_NE(font.m_sheet, nullptr);
        const TextureEntry* sheetTexture = Texture_GetEntry(font.m_sheet->texture);
        ASSERT_NE(sheetTexture, nullptr);
        const std::vector<uint32_t> sheet = Pixels(sheetTexture->device);
        ASSERT_EQ(sheet.size(), 256u * 128u);
        int32_t inked = 0;
        for (int32_t py = 0; py < kHeight; ++py)
            for (int32_t px = 0; px < kWidth; ++px) {
                uint32_t coverage = 0;
                int32_t pen = kX;
                for (const char* p = "Kq&"; *p != 0; ++p) {
                    const FontGlyph* glyph = font.GetGlyph(static_cast<uint8_t>(*p));
                    ASSERT_NE(glyph, nullptr);
                    const int32_t i = px - (pen + glyph->offset), j = py - kY;
                    // Alpha is the top byte of a texel, and rows are 256 texels wide. For K, with
                    // the pen at 3 and a glyph offset of 0, pixel (5, 6) gives i = 2 and j = 2, so
                    // texel (x + 2, y + 2) of the sheet.
                    if (i >= 0 && i < glyph->w && j >= 0 && j < glyph->h) coverage = sheet[(glyph->y + j) * 256 + glyph->x + i] >> 24;
                    pen += glyph->shift;
                }
                const int32_t red = static_cast<int32_t>(screen[py * kWidth + px] & 0xFF);
                // White blended over black leaves red equal to alpha; the 1 allows for rounding in
                // the blend.
                EXPECT_LE(std::abs(red - static_cast<int32_t>(coverage)), 1) << px << "," << py;
                inked += coverage > 128;
            }
        // Without this, an empty sheet and a black screen would agree at every pixel and pass.
        EXPECT_GT(inked, 20) << "the three glyphs leave ink";
    }
}

} // namespace builtin_font_pixels
