#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/textures/embedded_textures.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/text/font_draw.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "foundation/colour.h"
#include "foundation/run/run_settings.h"
#include "graphics/draw_colour.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/vertex_capture.h"

namespace text_quads {

// A null device that keeps what is drawn, the built-in font over the built-in sheet, and the text
// state from its start.
class TextQuads : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        if (!Function_Find("draw_text", &index)) RegisterGraphicsFunctions();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Font_Init();
        Text_Shutdown();
        Draw_ResetColour();
        EmbeddedTextures_InitProgram();
        m_capture = std::make_unique<VertexCapture>(200, 100);
    }
    void TearDown() override {
        Text_Shutdown();
        m_capture.reset();
        Draw_ResetColour();
        RunSettings_SetNewPackageFormat(m_newer);
    }

    // The left and top edges of each glyph quad drawn, in order.
    std::vector<std::pair<float, float>> QuadCorners() {
        const std::vector<TexturedVertex> drawn = m_capture->TakeVertices();
        EXPECT_EQ(drawn.size() % 6, 0u);
        std::vector<std::pair<float, float>> corners;
        for (size_t at = 0; at + 6 <= drawn.size(); at += 6) corners.emplace_back(drawn[at].x, drawn[at].y);
        return corners;
    }

    static const CFontVT& Font() { return Text_GetCurrentFont(); }
    static int32_t Shift(char code) { return Font().GetShift(static_cast<uint8_t>(code)); }

    std::unique_ptr<VertexCapture> m_capture;
    bool m_newer = false;
};

// Where each glyph quad starts: the alignment moves each line, the separation steps it (an empty
// line too), and the built-in font's quads reach one pixel and its half-pixel border past each
// glyph.
TEST_F(TextQuads, AlignmentsPlaceTheLines) {
    const float margin = 1.0f + Font().m_glyphBorder;
    const float height = static_cast<float>(Font().GetHeight());
    const float a = static_cast<float>(Shift('A'));
    const int32_t widthAB = Shift('A') + Shift('B');
    const float centre = 50.0f - static_cast<float>(widthAB / 2);
    const float right = 50.0f - static_cast<float>(widthAB);
    const struct {
        const char* text;
        int32_t hAlign, vAlign, separation;
        std::vector<std::pair<float, float>> pens; // of every glyph, in order
    } cases[] = {
        {"AB", 0, 0, -1, {{50, 40}, {50 + a, 40}}},
        {"AB", 1, 0, -1, {{centre, 40}, {centre + a, 40}}},
        {"AB", 2, 0, -1, {{right, 40}, {right + a, 40}}},
        {"A\nB\nC", 0, 1, 15, {{50, 40 - 22}, {50, 40 - 7}, {50, 40 + 8}}},
        {"A\nB\nC", 0, 2, 15, {{50, 40 - 45}, {50, 40 - 30}, {50, 40 - 15}}},
        {"A\n\nB", 0, 0, -1, {{50, 40}, {50, 40 + 2 * height}}},
    };
    for (const auto& c : cases) {
        Draw_SetHAlign(c.hAlign);
        Draw_SetVAlign(c.vAlign);
        std::string text = c.text;
        GR_Text_Draw(50, 40, text.data(), c.separation, -1);
        const auto corners = QuadCorners();
        ASSERT_EQ(corners.size(), c.pens.size()) << c.text;
        for (size_t q = 0; q < corners.size(); ++q) {
            EXPECT_FLOAT_EQ(corners[q].first, c.pens[q].first - margin) << c.text << " glyph " << q;
            EXPECT_FLOAT_EQ(corners[q].second, c.pens[q].second - margin) << c.text << " glyph " << q;
        }
    }
}

// draw_text turns any value into its text: a number with a fraction keeps two decimals, a whole one
// its digits; each character is one quad and the pen moves by each glyph's advance.
TEST_F(TextQuads, NumbersDrawTheirTextForm) {
    const struct {
        double value;
        std::string text;
    } cases[] = {{3.5, "3.50"}, {3, "3"}, {-12.25, "-12.25"}};
    const float margin = 1.0f + Font().m_glyphBorder;
    for (const auto& c : cases) {
        CallBuiltin("draw_text", {RValue_Number(10), RValue_Number(20), RValue_Number(c.value)});
        const auto corners = QuadCorners();
        ASSERT_EQ(corners.size(), c.text.size()) << c.value;
        float pen = 10;
        for (size_t i = 0; i < c.text.size(); ++i) {
            EXPECT_FLOAT_EQ(corners[i].first, pen - margin) << c.value << " glyph " << i;
            pen += static_cast<float>(Shift(c.text[i]));
        }
    }
}

// The shaded form runs colour 1 to 2 along the top and 4 to 3 along the bottom of the line; the
// alpha goes on top of every corner.
TEST_F(TextQuads, ShadedTextRunsAlongTheLine) {
    std::string text = "AB";
    const uint32_t c1 = 0x0000FF, c2 = 0x00FF00, c3 = 0xFF0000, c4 = 0xFFFFFF;
    GR_Text_Draw_Colour(10, 10, text.data(), -1, -1, c1, c2, c3, c4, 1.0f);
    const std::vector<TexturedVertex> drawn = m_capture->TakeVertices();
    ASSERT_EQ(drawn.size(), 12u);
    const float total = static_cast<float>(Shift('A') + Shift('B'));
    const float split = static_cast<float>(Shift('A')) / total;
    // Vertices 0, 1, 2, 4 of each quad: top-left, top-right, bottom-right, bottom-left.
    const uint32_t expected[2][4] = {
        {c1, Colour_Merge(c1, c2, split), Colour_Merge(c4, c3, split), c4},
        {Colour_Merge(c1, c2, split), c2, c3, Colour_Merge(c4, c3, split)},
    };
    for (int q = 0; q < 2; ++q) {
        const int at[4] = {0, 1, 2, 4};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(drawn[q * 6 + at[k]].colour, expected[q][k] | 0xFF000000u) << "glyph " << q << " corner " << k;
    }
}

// A quarter turn runs the line up the screen: each glyph's quad starts further up by its advance.
TEST_F(TextQuads, TurnedTextRunsAlongItsBaseline) {
    std::string text = "AB";
    GR_Text_Draw_Transformed(50, 60, text.data(), -1, -1, 2, 1, 90);
    const std::vector<TexturedVertex> drawn = m_capture->TakeVertices();
    ASSERT_EQ(drawn.size(), 12u);
    const float border = Font().m_glyphBorder;
    // Top-left corner: the pen, back one scaled pixel along the baseline (up the screen) and one
    // down, then the border outwards.
    const float pens[2] = {0.0f, 2.0f * static_cast<float>(Shift('A'))};
    for (int q = 0; q < 2; ++q) {
        const float along = pens[q] - 2.0f - border, down = -1.0f - border;
        EXPECT_NEAR(drawn[q * 6].x, 50 + down, 1e-3) << "glyph " << q;
        EXPECT_NEAR(drawn[q * 6].y, 60 - along, 1e-3) << "glyph " << q;
    }
}

// The spaced form that paragraphs and the sequences' text tracks draw with puts a built-in
// font's glyphs where the plain form does: the line's top at the font's tallest glyph, which is
// where the built-in sheets' glyphs start, so not a whole glyph lower.
TEST_F(TextQuads, SpacedLinesOfTheBuiltInFontsStandWherePlainOnesDo) {
    const uint32_t text[] = {'H', 'g', 0};
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        RunSettings_SetNewPackageFormat(newer);
        Text_CreateDefaultFont();
        const CFontVT& font = Text_GetDrawFont();
        EXPECT_EQ(font.m_ascender, font.m_maxGlyphHeight);
        Font_DrawLine(font, 10, 20, text, 0xFFFFFFFFu, 1.0f);
        const std::vector<std::pair<float, float>> plain = QuadCorners();
        Font_DrawSpaced(font, 10, 20, text, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f);
        const std::vector<std::pair<float, float>> spaced = QuadCorners();
        ASSERT_EQ(plain.size(), 2u);
        ASSERT_EQ(spaced.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_FLOAT_EQ(spaced[i].second, plain[i].second) << "glyph " << i;
    }
}

} // namespace text_quads
