/*
 * Checks the layout of the high-score table by drawing it twice on one backbuffer and comparing
 * pixels. The fixture sets up the builtins, font, text and draw state, then opens a frame that
 * stays open for the whole test. The test places names and scores by hand through the text
 * helpers, keeps that read-back as the expected image, then clears and lets the builtin draw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/font_table.h"
#include "assets/textures/embedded_textures.h"
#include "draw/draw_hooks.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "objects/saves/high_scores.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/gl_device_fixture.h"
#include "support/saved_floor_hooks.h"
#include "system/system_registrars.h"

namespace highscore_table {

// Leaves 20 pixels beyond the 200 x 100 table each way, so moving it down by one row still fits.
constexpr int32_t kWidth = 220;
constexpr int32_t kHeight = 120;
constexpr uint32_t kBackground = Rgba(0, 0, 0);

// The table drawn through the draw subsystem's own text drawing in the built-in font, on a frame
// read back.
class HighscoreTable : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Function_FreeTable();
        RegisterGraphicsFunctions();
        RegisterInteractionFunctions();
        // Kept so that TearDown can put the setting back for later tests.
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Font_Init();
        Text_Shutdown();
        Draw_ResetColour();
        Draw_InitDefaults();
        EmbeddedTextures_InitProgram();
        Draw_InstallHooks();
        Highscore_Reset();
        MakeDevice(kWidth, kHeight, kStartShowOnce, false);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        Highscore_Reset();
        Text_Shutdown();
        GlDeviceTest::TearDown();
        Draw_InitDefaults();
        Draw_ResetColour();
        RunSettings_SetNewPackageFormat(m_newer);
        Function_FreeTable();
    }
    std::vector<uint32_t> Frame() {
        // Text still waiting in the batch would be absent from the pixels read back.
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }
    static void Text(float x, float y, const std::string& text) {
        std::string copy = text;
        GR_Text_Draw(x, y, copy.data(), -1, -1);
    }
    static int32_t Width(const std::string& text) {
        std::string copy = text;
        return GR_Text_Width(copy.data(), -1, -1);
    }

    // Built with the fixture and destroyed after TearDown, so it spans both.
    SavedFloorHooks m_saved;
    bool m_newer = false;
};

// draw_highscore(0, 0, 200, 100) draws the same pixels as the ten names at x 0 and their scores
// ending at x 200, on rows 0, 10, ..., 90.
TEST_F(HighscoreTable, TheRowsStandTenPixelsApart) {
    // Scores of three and two digits make right alignment matter.
    Highscore_Add("Ann", 900);
    Highscore_Add("Bob", 12);
    Draw_SetColour(0xFFFFFF);
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    // Runs over all ten places though two were added, so the unfilled rows are compared as well.
    for (int32_t place = 1; place <= 10; ++place) {
        const float y = 10.0f * static_cast<float>(place - 1);
        Text(0, y, Highscore_GetName(place));
        const std::string score = std::to_string(Highscore_GetValue(place));
        // Right-aligned: a score 30 pixels wide starts at x 170 and ends at 200.
        Text(static_cast<float>(200 - Width(score)), y, score);
    }
    const std::vector<uint32_t> expected = Frame();
    int32_t inked = 0;
    for (uint32_t pixel : expected) inked += pixel != kBackground ? 1 : 0;
    // Two blank images would compare equal and prove nothing.
    ASSERT_GT(inked, 0) << "the text left no ink";

    // Without this clear the hand-drawn text would remain, and a builtin that drew nothing would
    // pass.
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    CallBuiltin("draw_highscore", {RValue_Number(0), RValue_Number(0), RValue_Number(200), RValue_Number(100)});
    const std::vector<uint32_t> drawn = Frame();
    // Stops here on a mismatch, because the loop below indexes both images by one count.
    ASSERT_EQ(drawn.size(), expected.size());
    int32_t differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);

    // One row lower, and the pixels no longer agree: the comparison sees the rows' places.
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    // Top and bottom both move by 1, so the height stays 100 and only the position changes.
    CallBuiltin("draw_highscore", {RValue_Number(0), RValue_Number(1), RValue_Number(200), RValue_Number(101)});
    const std::vector<uint32_t> shifted = Frame();
    differing = 0;
    for (size_t i = 0; i < shifted.size(); ++i) differing += shifted[i] != expected[i] ? 1 : 0;
    EXPECT_GT(differing, 0);
}

} // namespace highscore_table
