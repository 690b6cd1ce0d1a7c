#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/embedded_textures_data.h"
#include "assets/font_table.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/text_state.h"
#include "foundation/run_settings.h"
#include "graphics/draw_colour.h"
#include "script/builtin_functions.h"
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

    // The built-in font's advance and tallest glyph, from its table.
    static int32_t Advance(char code) { return kDebugFontGlyphs[code - kDebugFontFirst][2]; }
    static int32_t Tallest() {
        int32_t tallest = 0;
        for (const auto& row : kDebugFontGlyphs) tallest = std::max<int32_t>(tallest, row[3]);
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

// The measures with the built-in font, with and without a width and separation.
TEST_F(TextBuiltins, StringMeasuresUseTheCurrentFont) {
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

// The older format's '#' breaks a measured line; the caller's text is not changed.
TEST_F(TextBuiltins, HashBreaksInTheOlderFormat) {
    RunSettings_SetNewPackageFormat(false);
    RValue text = String("AB#A");
    EXPECT_EQ(CallBuiltinReal("string_height", {text}), 2.0 * Tallest());
    EXPECT_EQ(CallBuiltinReal("string_width", {text}), static_cast<double>(Advance('A') + Advance('B')));
    RunSettings_SetNewPackageFormat(true);
    EXPECT_EQ(CallBuiltinReal("string_height", {text}), static_cast<double>(Tallest()));
    RValue_Free(&text);
}

} // namespace text_builtins
