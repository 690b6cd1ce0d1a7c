#include <gtest/gtest.h>

#include <string>

#include "draw/draw_registrars.h"
#include "graphics/draw_colour.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"

namespace {

// The graphics family in the table, and the draw state from its start.
class DrawStateBuiltins : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        if (!Function_Find("draw_set_alpha", &index)) RegisterGraphicsFunctions();
        Draw_ResetColour();
    }
    void TearDown() override { Draw_ResetColour(); }
};

// The draw state built-ins under both spellings: the alpha goes through its byte, and the colour
// comes back without the alpha byte on top.
TEST_F(DrawStateBuiltins, ColourAndAlphaUnderBothSpellings) {
    const struct {
        const char* set;
        const char* get;
        double colour;
        double alpha;
        double alphaRead;
    } cases[] = {
        {"draw_set_colour", "draw_get_colour", 0x123456, 0.5, 127.0 / 255.0},
        {"draw_set_color", "draw_get_color", 0xFFFFFF, 1.5, 1.0},
        {"draw_set_colour", "draw_get_color", 0xAB00FF00, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        CallBuiltin("draw_set_alpha", {RValue_Number(c.alpha)});
        CallBuiltin(c.set, {RValue_Number(c.colour)});
        EXPECT_EQ(CallBuiltinReal(c.get, {}), static_cast<double>(static_cast<uint32_t>(c.colour) & 0xFFFFFFu)) << c.set;
        EXPECT_FLOAT_EQ(CallBuiltinReal("draw_get_alpha", {}), c.alphaRead) << c.alpha;
        EXPECT_EQ(Draw_GetColour() >> 24, static_cast<uint32_t>(c.alphaRead * 255.0 + 0.5)) << c.alpha;
    }
}

// The corner-id switch reaches the quads' colours; the alternate sync answers 0 and changes nothing.
TEST_F(DrawStateBuiltins, SwitchesOfTheQuadsAndTheSync) {
    CallBuiltin("shader_enable_corner_id", {RValue_Number(1)});
    EXPECT_TRUE(Draw_GetCornerIds());
    EXPECT_EQ(Draw_GetQuadColours(0xFFFFFFFFu, 1.0f)[3], 0xFFFFFFFFu);
    EXPECT_EQ(Draw_GetQuadColours(0xFFFFFFFFu, 1.0f)[0], 0xFFFEFFFEu);
    CallBuiltin("shader_enable_corner_id", {RValue_Number(0)});
    EXPECT_FALSE(Draw_GetCornerIds());
    const uint32_t before = Draw_GetColour();
    EXPECT_EQ(CallBuiltinReal("display_set_windows_alternate_sync", {RValue_Number(1)}), 0.0);
    EXPECT_EQ(Draw_GetColour(), before);
    EXPECT_EQ(CallBuiltinError("draw_set_alpha", {RValue_Number(0.5)}), "");
}

} // namespace
