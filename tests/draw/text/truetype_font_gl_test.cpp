#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "draw/screen_save.h"
#include "draw/text/glyph_cache.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "draw/text/truetype_font.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/gl_device_fixture.h"
#include "system/window/app_surface.h"
#include "system/window/main_window.h"

namespace truetype_font_pixels {

constexpr int32_t kWidth = 160, kHeight = 40;
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's own coverage of a code at a size (points at 96 dpi), by the test's own face: rows of
// the image and how far below the line's top it starts.
struct Coverage {
    std::vector<std::vector<uint8_t>> rows;
    int32_t top = 0;
};

Coverage Reference(uint32_t code, float size, bool antialias) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, kSans, 0, &face), 0);
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code), 0);
    FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    Coverage coverage;
    coverage.top = std::max(0, FixedToPixels(face->size->metrics.ascender - face->glyph->metrics.horiBearingY));
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for (uint32_t y = 0; y < bitmap.rows; ++y) {
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        coverage.rows.emplace_back();
        for (uint32_t x = 0; x < bitmap.width; ++x)
            coverage.rows.back().push_back(antialias ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

// A device of its own drawing white text into a black back buffer, fonts of the game's start.
class TrueTypePixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Font_Init();
        Draw_InitDefaults();
        MakeDevice(kWidth, kHeight, kStartShowOnce, false);
        Draw_SetColour(0xFFFFFF);
        GR_SetView2D(0, 0, kWidth, kHeight, 0);
        GR_BeginFrame();
    }
    void TearDown() override {
        EndFrame();
        Font_Shutdown();
        Text_Shutdown();
        Draw_InitDefaults();
        Draw_ResetColour();
        GlDeviceTest::TearDown();
    }
    void EndFrame() {
        if (!m_ended) GR_EndFrame(false);
        m_ended = true;
    }

    // Draws the text at (x, y) in one frame and compares every pixel of the screen with FreeType's
    // coverage of each glyph at the pen, kerning counted as the drawing counts it.
    void DrawAndCompare(int32_t font, float size, bool antialias, const char* text, int32_t x, int32_t y) {
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        Draw_SetFont(font);
        std::string copy = text;
        GR_Text_Draw(static_cast<float>(x), static_cast<float>(y), copy.data(), -1, -1);
        GR_FlushBatch();
        const std::vector<uint32_t> screen = Pixels(GR_BackbufferTexture());
        std::vector<int32_t> expected(kWidth * kHeight, 0);
        const CFontVT& data = *Font_Data(font);
        int32_t pen = x;
        uint32_t previous = 0;
        for (const char* p = text; *p != 0; ++p) {
            const uint32_t code = static_cast<uint8_t>(*p);
            const FontGlyph* glyph = data.GetGlyph(code);
            ASSERT_NE(glyph, nullptr);
            int32_t kerning = 0;
            if (previous != 0 && data.FindKerning(previous, glyph, &kerning)) pen += kerning;
            const Coverage coverage = Reference(code, size, antialias);
            for (size_t row = 0; row < coverage.rows.size(); ++row)
                for (size_t column = 0; column < coverage.rows[row].size(); ++column) {
                    const int32_t px = pen + glyph->offset + static_cast<int32_t>(column);
                    const int32_t py = y + coverage.top + static_cast<int32_t>(row);
                    if (px >= 0 && px < kWidth && py >= 0 && py < kHeight)
                        expected[py * kWidth + px] = std::max<int32_t>(expected[py * kWidth + px], coverage.rows[row][column]);
                }
            pen += glyph->shift;
            previous = code;
        }
        int32_t inked = 0;
        for (int32_t py = 0; py < kHeight; ++py)
            for (int32_t px = 0; px < kWidth; ++px) {
                const int32_t red = static_cast<int32_t>(screen[py * kWidth + px] & 0xFF);
                EXPECT_LE(std::abs(red - expected[py * kWidth + px]), 1) << px << "," << py;
                inked += expected[py * kWidth + px] > 128;
            }
        EXPECT_GT(inked, 30);
    }

    FileAreaTree m_tree; // the fonts are found in the system folders, past empty save and bundle areas
    bool m_ended = false;
};

// Glyphs drawn through the cache leave FreeType's own coverage on the screen, antialiased or not.
TEST_F(TrueTypePixels, DrawnGlyphsAreFreeTypesBitmaps) {
    for (bool antialias : {true, false}) {
        SCOPED_TRACE(antialias ? "antialiased" : "mono");
        Font_SetAddAntialias(antialias);
        const int32_t font = Font_AddTrueType("DejaVuSans.ttf", 14, false, false, 32, 127);
        ASSERT_GE(font, 0);
        DrawAndCompare(font, 14, antialias, "Kg@ AVWa", 3, 4);
        if (!antialias) {
            const std::vector<uint32_t> screen = Pixels(GR_BackbufferTexture());
            std::set<uint32_t> levels;
            for (uint32_t pixel : screen) levels.insert(pixel & 0xFF);
            EXPECT_EQ(levels, (std::set<uint32_t>{0, 255}));
        }
        Font_Delete(font);
    }
    EndFrame();
}

// More distinct characters in one frame than the cache has cells: every reuse of a cell drawn from
// this frame sends the queued glyphs to the device first, so each still shows its own image.
TEST_F(TrueTypePixels, MoreCharactersInAFrameThanCells) {
    Font_SetTexturePageSize(48);
    const int32_t font = Font_AddTrueType("DejaVuSans.ttf", 10, false, false, 32, 127);
    ASSERT_GE(font, 0);
    const auto* truetype = dynamic_cast<const CTrueTypeFont*>(Font_Data(font));
    ASSERT_NE(truetype, nullptr);
    const char* text = "ABCDEFGHIJKLMNOP";
    const int32_t cells = truetype->Cache().cellCount;
    ASSERT_LT(cells, 8) << "fewer cells than characters";
    VertexBatch_ResetCounters();
    DrawAndCompare(font, 10, true, text, 2, 6);
    const int32_t reuses = static_cast<int32_t>(std::string(text).size()) - cells;
    EXPECT_GE(VertexBatch_Figures().draws, reuses) << "a flush before each reuse";
    EndFrame();
}

// screen_save_part clips the rectangle to the client area: x = -10 with width 100 saves 90 pixels
// from x = 0; screen_save takes the rectangle that shows the application surface. Each file is a
// valid PNG (pngcheck) whose pixels ImageMagick reads as the screen's.
TEST_F(TrueTypePixels, ScreenSavePartClipsToTheScreen) {
    const FileAreaTree& tree = m_tree;
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    // Blocks of colours of their own, so that a shifted or cut copy shows.
    for (int32_t i = 0; i < 16; ++i) {
        const float left = static_cast<float>(i * 10), top = static_cast<float>((i % 4) * 10);
        const uint32_t colour = Rgba(16 * i + 8, 60 * (i % 4) + 10, 255 - 16 * i) & 0xFFFFFFu;
        Draw_Rectangle(left, top, left + 9, top + 9, colour, colour, colour, colour, false);
    }
    GR_FlushBatch();
    const std::vector<uint32_t> screen = Pixels(GR_BackbufferTexture());
    struct Case {
        const char* file;
        int32_t x, y, w, h;
        int32_t savedX, savedY, savedW, savedH; // savedW 0: nothing written
    };
    const Case cases[] = {
        {"part.png", -10, 5, 100, 20, 0, 5, 90, 20},
        {"right.png", 150, -3, 40, 10, 150, 0, 10, 7},
        {"nothing.png", -100, 0, 100, 10, 0, 0, 0, 0},
        {"below.png", 0, kHeight, 10, 10, 0, 0, 0, 0},
    };
    for (const Case& c : cases) Screen_SavePart(c.file, c.x, c.y, c.w, c.h);
    Screen_Save("whole.png");
    // A square application surface kept at its aspect shows in the middle of the wide window:
    // screen_save takes only the part of the window that shows it.
    const bool keepAspect = Window_State().keepAspect;
    const AppSurfaceState app = AppSurface_State();
    Window_State().keepAspect = true;
    AppSurface_State().inUse = true;
    AppSurface_State().width = kHeight;
    AppSurface_State().height = kHeight;
    Screen_Save("boxed.png");
    Window_State().keepAspect = keepAspect;
    AppSurface_State() = app;
    EndFrame();
    FinishDevice();
    std::vector<Case> saved(std::begin(cases), std::end(cases));
    saved.push_back({"boxed.png", 0, 0, 0, 0, (kWidth - kHeight) / 2, 0, kHeight, kHeight});
    for (const Case& c : saved) {
        SCOPED_TRACE(c.file);
        if (c.savedW == 0) {
            EXPECT_FALSE(tree.Exists(std::string("data/Game/") + c.file));
            continue;
        }
        const std::string path = tree.Save() + "/" + c.file;
        RunTool("pngcheck -q " + path);
        EXPECT_EQ(RunTool("convert " + path + " -format '%w %h' info:"),
                  std::to_string(c.savedW) + " " + std::to_string(c.savedH));
        const std::string rgba = RunTool("convert " + path + " -depth 8 rgba:-");
        ASSERT_EQ(rgba.size(), static_cast<size_t>(c.savedW) * c.savedH * 4);
        for (int32_t y = 0; y < c.savedH; ++y)
            for (int32_t x = 0; x < c.savedW; ++x) {
                const uint32_t pixel = screen[(c.savedY + y) * kWidth + c.savedX + x] | 0xFF000000u;
                uint32_t saved;
                std::memcpy(&saved, rgba.data() + (static_cast<size_t>(y) * c.savedW + x) * 4, 4);
                ASSERT_EQ(saved, pixel) << x << "," << y;
            }
    }
    EXPECT_EQ(RunTool("convert " + tree.Save() + "/whole.png -format '%w %h' info:"),
              std::to_string(kWidth) + " " + std::to_string(kHeight));
}

} // namespace truetype_font_pixels
