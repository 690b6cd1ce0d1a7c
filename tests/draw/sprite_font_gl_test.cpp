#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprites/sprite_table.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "packbuilder/source.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"

namespace sprite_font_pixels {

constexpr int32_t kWidth = 48, kHeight = 24;
constexpr uint32_t kBackground = Rgba(0, 0, 0);
constexpr int32_t kPageWidth = 9, kPageHeight = 5;

// The page's texel (i, j): every one its own opaque colour.
uint32_t PageTexel(int32_t i, int32_t j) { return Rgba(20 + 25 * i, 40 + 40 * j, 200); }

// A frame of the package's sprite (4 x 5): its image on the page and where it lies in the frame.
struct Frame {
    int32_t sourceX, width, targetX;
};
constexpr Frame kFrames[] = {{0, 3, 1}, {3, 4, 0}, {7, 2, 2}};

// The package: one page of distinct texels and a sprite whose three frames are trimmed differently.
std::string PackageSource() {
    std::string pixels;
    for (int32_t j = 0; j < kPageHeight; ++j)
        for (int32_t i = 0; i < kPageWidth; ++i) {
            const uint32_t t = PageTexel(i, j);
            char hex[10];
            std::snprintf(hex, sizeof(hex), " %02x%02x%02x%02x", t & 0xFF, (t >> 8) & 0xFF, (t >> 16) & 0xFF, t >> 24);
            pixels += hex;
        }
    std::string tpag;
    for (int32_t f = 0; f < 3; ++f)
        tpag += "    entry f" + std::to_string(f) + " page 0 source " + std::to_string(kFrames[f].sourceX) + " 0 " +
                std::to_string(kFrames[f].width) + " 5 target " + std::to_string(kFrames[f].targetX) + " 0 " +
                std::to_string(kFrames[f].width) + " 5 frame 4 5\n";
    return "gen8 {\n    name \"SpriteFont\"\n}\n"
           "tpag {\n" + tpag + "}\n"
           "texture_groups {\n    group \"Default\" pages 0 sprites 0 fonts\n}\n"
           "textures {\n    page raw " + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + " pixels" +
           pixels + "\n}\n"
           "sprite spr_letters {\n    size 4 5\n    origin 0 0\n    bbox 0 0 3 4\n    frames f0 f1 f2\n}\n";
}

// The game loaded into a device of its own, drawing into a black back buffer with a 2-D view.
class SpriteFontPixels : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(kWidth, kHeight, kStartShowOnce, false);
        ASSERT_TRUE(LoadPackageSource(PackageSource()));
        ASSERT_EQ(Sprite_Find("spr_letters"), 0);
        Draw_ResetColour();
        Draw_SetColour(0xFFFFFF);
        GR_SetView2D(0, 0, kWidth, kHeight, 0);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        Text_Shutdown();
        GlPackageTest::TearDown();
        Draw_ResetColour();
    }
    std::vector<uint32_t> Screen() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }

};

enum class Form { Plain, Shaded, Turned };
constexpr uint32_t kRed = 0x0000FF;

// One line drawn with a sprite font: the font, how the line is drawn and the pen's glyphs.
struct Glyph {
    int32_t frame;  // -1: a space, which only advances
    int32_t shift;
    int32_t offset;
};

// The pixel at the centre (cx, cy) of a line drawn from (x, y), turned by `degrees`: the texel of
// the frame whose placed image covers it, or the background.
uint32_t Expected(const std::vector<Glyph>& glyphs, double x, double y, double degrees, double cx, double cy) {
    const double a = degrees * 3.14159265358979 / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    // Along the baseline (c, -s) and down (s, c) from the line's start.
    const double along = c * (cx - x) - s * (cy - y), down = s * (cx - x) + c * (cy - y);
    double pen = 0;
    for (const Glyph& g : glyphs) {
        if (g.frame >= 0) {
            const Frame& f = kFrames[g.frame];
            const double i = along - (pen + g.offset) - f.targetX, j = down;
            if (i >= 0 && i < f.width && j >= 0 && j < 5)
                return PageTexel(f.sourceX + static_cast<int32_t>(i), static_cast<int32_t>(j));
        }
        pen += g.shift;
    }
    return kBackground;
}

// Every pixel of the screen after drawing "AB CA" with fonts made from the package's sprite by the
// built-ins, proportional and monospaced, plain, shaded in red, centred and turned a quarter.
TEST_F(SpriteFontPixels, GlyphsAreTheSpriteFramesAlongTheLine) {
    // Proportional with separation 1: A (frame 0) 3 + 1 wide from its placement at 1, B (frame 1)
    // 4 + 1 at 0, C (frame 2) 2 + 1 at 2; the space as wide as the widest.
    const std::vector<Glyph> proportional = {{0, 4, -1}, {1, 5, 0}, {-1, 5, 0}, {2, 3, -2}, {0, 4, -1}};
    // Monospaced with separation 0: each the sprite's width, the frame drawn whole.
    const std::vector<Glyph> monospaced = {{0, 4, 0}, {1, 4, 0}, {-1, 4, 0}, {2, 4, 0}, {0, 4, 0}};
    const struct {
        const char* how;
        bool proportional;
        double separation;
        const std::vector<Glyph>* glyphs;
        int32_t hAlign;
        double x, y, degrees;
        Form form;
    } cases[] = {
        {"proportional", true, 1, &proportional, 0, 3, 2, 0, Form::Plain},
        {"monospaced", false, 0, &monospaced, 0, 5, 9, 0, Form::Plain},
        {"proportional, shaded in red", true, 1, &proportional, 0, 3, 2, 0, Form::Shaded},
        {"proportional, centred", true, 1, &proportional, 1, 30, 12, 0, Form::Plain},
        {"monospaced, turned a quarter", false, 0, &monospaced, 0, 38, 22, 90, Form::Turned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        RValue letters{};
        RValue_InitString(&letters, "ABC");
        const double font = CallBuiltinReal(
            "font_add_sprite_ext", {RValue_Number(0), letters, RValue_Number(c.proportional), RValue_Number(c.separation)});
        RValue_Free(&letters);
        ASSERT_GE(font, 0);
        Draw_SetFont(static_cast<int32_t>(font));
        Draw_SetHAlign(c.hAlign);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        char text[] = "AB CA";
        if (c.form == Form::Plain) GR_Text_Draw(static_cast<float>(c.x), static_cast<float>(c.y), text, -1, -1);
        if (c.form == Form::Shaded)
            GR_Text_Draw_Colour(static_cast<float>(c.x), static_cast<float>(c.y), text, -1, -1, kRed, kRed, kRed, kRed,
                                1.0f);
        if (c.form == Form::Turned)
            GR_Text_Draw_Transformed(static_cast<float>(c.x), static_cast<float>(c.y), text, -1, -1, 1, 1,
                                     static_cast<float>(c.degrees));
        int32_t width = 0;
        for (const Glyph& g : *c.glyphs) width += g.shift;
        const double x = c.hAlign == 1 ? c.x - width / 2 : c.x;
        const std::vector<uint32_t> screen = Screen();
        int32_t covered = 0;
        for (int32_t py = 0; py < kHeight; ++py)
            for (int32_t px = 0; px < kWidth; ++px) {
                uint32_t expected = Expected(*c.glyphs, x, c.y, c.degrees, px + 0.5, py + 0.5);
                // Red keeps only the texels' red byte.
                if (c.form == Form::Shaded) expected &= 0xFF0000FFu;
                covered += expected != kBackground;
                EXPECT_EQ(screen[py * kWidth + px], expected) << px << "," << py;
            }
        EXPECT_EQ(covered, 5 * (3 + 4 + 2 + 3)) << "every texel of the four letters";
        Draw_SetHAlign(0);
    }
}

// The measures of a sprite font through the built-ins: widths from the frames' advances and the
// sprite's height per line; a missing sprite or font is refused and adds no slot.
TEST_F(SpriteFontPixels, BuiltInsMeasureAndRefuse) {
    const double proportional = CallBuiltinReal("font_add_sprite", {RValue_Number(0), RValue_Number('A'),
                                                                    RValue_Number(1), RValue_Number(1)});
    ASSERT_GE(proportional, 0);
    Draw_SetFont(static_cast<int32_t>(proportional));
    RValue text{};
    RValue_InitString(&text, "AB C\nCA");
    EXPECT_EQ(CallBuiltinReal("string_width", {text}), 4 + 5 + 5 + 3);
    EXPECT_EQ(CallBuiltinReal("string_height", {text}), 2 * 5);
    RValue_Free(&text);

    const int32_t fonts = Font_Count();
    EXPECT_EQ(CallBuiltinError("font_add_sprite", {RValue_Number(7), RValue_Number(65), RValue_Number(0), RValue_Number(0)}),
              "Trying to create font from non-existing sprite.");
    RValue letters{};
    RValue_InitString(&letters, "ab");
    EXPECT_EQ(CallBuiltinError("font_add_sprite_ext", {RValue_Number(-1), letters, RValue_Number(0), RValue_Number(0)}),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Font_Count(), fonts);
    EXPECT_EQ(CallBuiltinError("font_replace_sprite", {RValue_Number(fonts), RValue_Number(0), RValue_Number(65),
                                                       RValue_Number(0), RValue_Number(0)}),
              "Trying to replace non-existing font.");
    EXPECT_EQ(CallBuiltinError("font_replace_sprite_ext", {RValue_Number(proportional), RValue_Number(3), letters,
                                                           RValue_Number(0), RValue_Number(0)}),
              "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(CallBuiltinReal("font_replace_sprite_ext", {RValue_Number(proportional), RValue_Number(0), letters,
                                                          RValue_Number(0), RValue_Number(0)}),
              1);
    RValue_Free(&letters);
    EXPECT_STREQ(Font_Name(static_cast<int32_t>(proportional)), "__newfont0");
    EXPECT_EQ(Font_Data(static_cast<int32_t>(proportional))->GetGlyph('a')->shift, 4) << "monospaced now";
}

} // namespace sprite_font_pixels
