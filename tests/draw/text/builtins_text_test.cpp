#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/font_table.h"
#include "assets/textures/embedded_textures_data.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/text/text_state.h"
#include "foundation/run/run_settings.h"
#include "graphics/draw_colour.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

namespace text_builtins {

// The graphics family in the table, no package fonts, and the text state from its start.
class TextBuiltins : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        if (!Function_Find("draw_set_font", &index)) RegisterGraphicsFunctions();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Font_Init();
        Text_Shutdown();
    }
    void TearDown() override {
        Text_Shutdown();
        Draw_ResetColour();
        RunSettings_SetNewPackageFormat(m_newer);
    }

    // The built-in font's advance and tallest glyph, from the table of the running format's font.
    static int32_t Advance(char code) {
        return RunSettings_NewPackageFormat() ? kMonoFontGlyphs[code - kMonoFontFirst][4]
                                              : kDebugFontGlyphs[code - kDebugFontFirst][2];
    }
    static int32_t Tallest() {
        int32_t tallest = 0;
        if (RunSettings_NewPackageFormat()) {
            for (const auto& row : kMonoFontGlyphs) tallest = std::max<int32_t>(tallest, row[3]);
        } else {
            for (const auto& row : kDebugFontGlyphs) tallest = std::max<int32_t>(tallest, row[3]);
        }
        return tallest;
    }

    // The built-in's answer for a text and further numbers (the text is released after the call).
    static double Measure(const char* builtin, const char* text, std::vector<double> numbers = {}) {
        std::vector<RValue> arguments{String(text)};
        for (double number : numbers) arguments.push_back(RValue_Number(number));
        const double answer = CallBuiltinReal(builtin, arguments);
        RValue_Free(&arguments[0]);
        return answer;
    }

    bool m_newer = false;
};

TEST_F(TextBuiltins, AlignmentsKeepOnlyTheirValues) {
    const struct {
        double value;
        double stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {1.6, 1}, {2, 2}};
    for (const auto& c : cases) {
        CallBuiltin("draw_set_halign", {RValue_Number(c.value)});
        CallBuiltin("draw_set_valign", {RValue_Number(c.value)});
        EXPECT_EQ(CallBuiltinReal("draw_get_halign", {}), c.stored) << c.value;
        EXPECT_EQ(CallBuiltinReal("draw_get_valign", {}), c.stored) << c.value;
    }
}

// A font index the package does not have selects the built-in font; a package's going forgets the
// selected font, and the game's end resets the whole text state.
TEST_F(TextBuiltins, FontSelectionFallsBackAndIsForgotten) {
    for (double font : {0.0, 5.0, -3.0}) {
        CallBuiltin("draw_set_font", {RValue_Number(font)});
        EXPECT_EQ(CallBuiltinReal("draw_get_font", {}), -1.0) << font;
        EXPECT_NE(Draw_State().defaultFont, nullptr);
    }
    Draw_State().font = 2;
    Draw_State().hAlign = 1;
    Draw_InitDefaults();
    EXPECT_EQ(Draw_GetFont(), -1);
    EXPECT_EQ(Draw_GetHAlign(), 0);

    Draw_SetDefaultColour(0x00FF00);
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(0.25f);
    Draw_SetVAlign(2);
    Text_ResetDrawState();
    EXPECT_EQ(Draw_GetVAlign(), 0);
    EXPECT_EQ(Draw_GetColour(), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), 1.0f);
}

// The measures with the built-in font of each format, with and without a width and separation.
TEST_F(TextBuiltins, StringMeasuresUseTheCurrentFont) {
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        RunSettings_SetNewPackageFormat(newer);
        const int32_t height = Tallest();
        const int32_t ab = Advance('A') + Advance('B');
        const struct {
            const char* text;
            double separation;
            double width;
            double expectWidth;
            double expectHeight;
        } cases[] = {
            {"", -1, -1, 0, 0},
            {"AB", -1, -1, static_cast<double>(ab), static_cast<double>(height)},
            {"AB\nA", -1, -1, static_cast<double>(ab), 2.0 * height},
            {"AB\nA\nB", 30, -1, static_cast<double>(ab), height + 60.0},
            {"AB AB", 4, static_cast<double>(ab), static_cast<double>(ab), height + 4.0},
        };
        for (const auto& c : cases) {
            if (c.separation == -1 && c.width == -1) {
                EXPECT_EQ(Measure("string_width", c.text), c.expectWidth) << c.text;
                EXPECT_EQ(Measure("string_height", c.text), c.expectHeight) << c.text;
            }
            EXPECT_EQ(Measure("string_width_ext", c.text, {c.separation, c.width}), c.expectWidth) << c.text;
            EXPECT_EQ(Measure("string_height_ext", c.text, {c.separation, c.width}), c.expectHeight) << c.text;
        }
    }
}

// Each format has its own built-in font, made again when a package of the other format follows:
// the byte-table "debug" font for the older, the monospaced glyph-table font for the newer. The
// text state's end takes the font and its sheet's texture.
TEST_F(TextBuiltins, EachFormatHasItsBuiltInFont) {
    const struct {
        bool newer;
        const char* name;
        float size;
        bool bold;
        int32_t first, last, charset, antialias, glyphs;
        float border;
    } cases[] = {
        {true, "Roboto Mono", 11, true, 32, 127, 1, 2, 96, 0.0f},
        {false, "debug", 10, false, 32, 136, 0, 3, 105, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings_SetNewPackageFormat(c.newer);
        const CFontVT& font = Text_GetCurrentFont();
        EXPECT_STREQ(font.m_name, c.name);
        EXPECT_EQ(font.m_size, c.size);
        EXPECT_EQ(font.m_bold, c.bold);
        EXPECT_FALSE(font.m_italic);
        EXPECT_EQ(font.m_first, c.first);
        EXPECT_EQ(font.m_last, c.last);
        EXPECT_EQ(font.m_charset, c.charset);
        EXPECT_EQ(font.m_antialias, c.antialias);
        EXPECT_EQ(font.m_glyphCount, c.glyphs);
        EXPECT_EQ(font.m_glyphBorder, c.border);
        EXPECT_EQ(font.m_xScale, 1.0f);
        EXPECT_EQ(font.GetHeight(), Tallest());
        ASSERT_NE(font.m_sheet, nullptr);
        EXPECT_EQ(font.m_sheet->sourceWidth, 256);
        EXPECT_EQ(font.m_sheet->sourceHeight, 128);
        // Every glyph lies on the sheet, sorted by code; the newer font's all advance alike.
        for (int32_t i = 0; i < font.m_glyphCount; ++i) {
            const FontGlyph* glyph = font.m_glyphs[i];
            EXPECT_EQ(glyph->code, c.first + i);
            EXPECT_GE(glyph->x, 0);
            EXPECT_LE(glyph->x + glyph->w, 256);
            EXPECT_LE(glyph->y + glyph->h, 128);
            if (c.newer) {
                EXPECT_EQ(glyph->shift, 9) << glyph->code;
            }
            EXPECT_EQ(font.GetGlyph(glyph->code), glyph);
        }
        EXPECT_EQ(font.GetGlyph(c.last + 1), nullptr) << "neither font has the U+25AF glyph";
        // The sheet's texture goes with the font (the older one has none while the program's
        // images are not being served).
        const int32_t sheet = font.m_sheet->texture;
        EXPECT_EQ(Texture_Exists(sheet), c.newer || sheet >= 0);
        Text_Shutdown();
        EXPECT_FALSE(Texture_Exists(sheet));
    }
    RunSettings_SetNewPackageFormat(true);
    EXPECT_STREQ(Text_GetCurrentFont().m_name, "Roboto Mono");
    RunSettings_SetNewPackageFormat(false);
    EXPECT_STREQ(Text_GetCurrentFont().m_name, "debug") << "made again for the other format";
}

// The older format's '#' breaks a measured line; the caller's text is not changed.
TEST_F(TextBuiltins, HashBreaksInTheOlderFormat) {
    RunSettings_SetNewPackageFormat(false);
    RValue text = String("AB#A");
    EXPECT_EQ(CallBuiltinReal("string_height", {text}), 2.0 * Tallest());
    EXPECT_EQ(CallBuiltinReal("string_width", {text}), static_cast<double>(Advance('A') + Advance('B')));
    RunSettings_SetNewPackageFormat(true);
    EXPECT_EQ(CallBuiltinReal("string_height", {text}), static_cast<double>(Tallest()));
    EXPECT_EQ(CallBuiltinReal("string_width", {text}), static_cast<double>(Advance('A') * 2 + Advance('B') + Advance('#')));
    RValue_Free(&text);
}

} // namespace text_builtins
