#include <gtest/gtest.h>

#include <string>

#include "assets/textures/texture_table.h"
#include "draw/draw_registrars.h"
#include "graphics/textures/page_decode.h"
#include "graphics/textures/texture_create.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"

namespace {

// The graphics family in the table; the scale and the table from their start.
class TextureBuiltins : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        if (!Function_Find("texture_get_width", &index)) RegisterGraphicsFunctions();
        PageDecode_Reset();
        TextureTable_Free();
    }
    void TearDown() override {
        PageDecode_Reset();
        TextureTable_Free();
    }
};

// The global scale takes positive powers of two; anything else is reported and changes nothing.
TEST_F(TextureBuiltins, TheGlobalScaleIsAPowerOfTwo) {
    const std::string refused = "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
    const struct {
        double scale;
        const char* error;
        int32_t after;
    } cases[] = {{3, refused.c_str(), 1}, {0, refused.c_str(), 1}, {-2, refused.c_str(), 1},
                 {4, "", 4},             {6, refused.c_str(), 4}, {1, "", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinError("texture_global_scale", {RValue_Number(c.scale)}), c.error) << c.scale;
        EXPECT_EQ(Texture_GetGlobalScale(), c.after) << c.scale;
    }
}

// Widths and heights are the used fraction of the device texture; an invalid id answers 1. The
// hints answer nothing and raise nothing.
TEST_F(TextureBuiltins, SizesAreFractionsOfTheDeviceTexture) {
    const int32_t id = Texture_Create(100, 20, false, 0, 0);
    EXPECT_EQ(CallBuiltinReal("texture_get_width", {RValue_Number(id)}), 0.78125);
    EXPECT_EQ(CallBuiltinReal("texture_get_height", {RValue_Number(id)}), 0.625);
    EXPECT_EQ(CallBuiltinReal("texture_get_width", {RValue_Number(-1)}), 1.0);
    EXPECT_EQ(CallBuiltinReal("texture_get_height", {RValue_Number(id + 5)}), 1.0);
    EXPECT_EQ(CallBuiltinError("texture_preload", {RValue_Number(id)}), "");
    EXPECT_EQ(CallBuiltinError("texture_set_priority", {RValue_Number(id), RValue_Number(3)}), "");
}

} // namespace
