#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "assets/textures/embedded_textures_data.h"
#include "debugger/debugger_state.h"
#include "debugger/overlay/debug_overlay_draw.h"
#include "draw/debug_draw.h"
#include "foundation/run/debug_overlay_flags.h"
#include "foundation/timing_markers.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "support/gl_device_fixture.h"
#include "system/window/main_window.h"

namespace debug_overlay_pixels {

constexpr int32_t kW = 200;
constexpr int32_t kH = 120;
constexpr uint32_t kBlack = Rgba(0, 0, 0);
constexpr uint32_t kWhite = Rgba(255, 255, 255);

uint8_t Channel(uint32_t pixel, int32_t channel) { return static_cast<uint8_t>(pixel >> (8 * channel)); }

// A 200 x 100 device whose window the game asked for at that size; the overlay's records, the flag
// word and the paused flag start fresh and are put back.
class DebugOverlayPixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        m_flags = DebugOverlayFlags;
        m_paused = Debugger_IsPaused();
        DebugOverlayFlags = 0;
        Debugger_SetPaused(false);
        EmbeddedTextures_InitProgram();
        MakeDevice(kW, kH, kStartShowOnce, false);
        m_requested[0] = Window_State().requestedWidth;
        m_requested[1] = Window_State().requestedHeight;
        Window_State().requestedWidth = kW;
        Window_State().requestedHeight = kH;
        DebugDraw_Reset();
        DebugDraw_Init();
        DebugOverlay_Reset();
        TimingMarkers_Reset();
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
        DebugDraw_Reset();
        DebugOverlay_Reset();
        TimingMarkers_Reset();
        Window_State().requestedWidth = m_requested[0];
        Window_State().requestedHeight = m_requested[1];
        DebugOverlayFlags = m_flags;
        Debugger_SetPaused(m_paused);
    }
    std::vector<uint32_t> Screen() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }

    uint32_t m_flags = 0;
    bool m_paused = false;
    int32_t m_requested[2] = {};
};

// Bars span (start - frame start) / 66,666.664 x Wr to the same of their end, from y 10 to 20, in
// their colour; white ticks from y 8 to 20 at every quarter of the width, over them.
TEST_F(DebugOverlayPixels, BarsSpanTheirTimesAndTicksMarkTheQuarters) {
    GR_Clear(kBlack, 1.0f, 0, kClearAll);
    TimingMarkersState& markers = TimingMarkers_State();
    markers.frameStart = 1'000'000;
    markers.markers[0] = {1'000'000, 1'000'000 + 40'000, 0xFF0000FFu, "Total"};  // x 0 to 120
    markers.markers[1] = {1'000'000 + 10'000, 1'000'000 + 20'000, 0xFF00FF00u, "Update"}; // x 30 to 60
    markers.count = 2;
    DebugOverlay_Begin();
    TimingBars_Draw();
    DebugOverlay_End();
    const std::vector<uint32_t> screen = Screen();
    auto at = [&](int32_t x, int32_t y) { return screen[y * kW + x]; };
    const int32_t quarter = kW / 4;
    auto nearTick = [&](int32_t x) { return x % quarter <= 1 || x % quarter >= quarter - 1; };
    for (int32_t x = 0; x < kW; ++x) {
        if (nearTick(x)) continue;
        SCOPED_TRACE(x);
        const uint32_t expected = x >= 31 && x <= 58 ? Rgba(0, 255, 0)
                                  : x >= 1 && x <= 118 && (x < 29 || x > 61) ? Rgba(255, 0, 0)
                                                                             : 0u;
        if (expected == 0u) {
            if (x >= 122) {
                EXPECT_EQ(at(x, 15), kBlack);
            }
            continue;
        }
        EXPECT_EQ(at(x, 15), expected);
        EXPECT_EQ(at(x, 11), expected);
        EXPECT_EQ(at(x, 18), expected);
        EXPECT_EQ(at(x, 8), kBlack);
        EXPECT_EQ(at(x, 21), kBlack);
    }
    // The tick at x 0 lies on the window's left edge, where a line may fall outside it.
    for (int32_t tick = 1; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        const int32_t x = tick * quarter;
        const bool white = at(x, 14) == kWhite || (x > 0 && at(x - 1, 14) == kWhite);
        EXPECT_TRUE(white);
        const bool whiteAbove = at(x, 9) == kWhite || (x > 0 && at(x - 1, 9) == kWhite);
        EXPECT_TRUE(whiteAbove) << "the ticks reach above the bars";
    }
    EXPECT_EQ(at(quarter / 2, 5), kBlack);
}

// A glyph drawn in white over black is its cell of the sheet, each texel's colour by its alpha.
TEST_F(DebugOverlayPixels, AGlyphIsItsCellOfTheSheet) {
    GR_Clear(kBlack, 1.0f, 0, kClearAll);
    DebugOverlay_Begin();
    DebugDraw_Text(20.0f, 30.0f, 0xFFFFFFFFu, "A");
    DebugOverlay_End();
    const std::vector<uint32_t> screen = Screen();
    const std::vector<uint32_t> sheet = Pixels(DebugDraw_BindFont());
    ASSERT_EQ(sheet.size(), 256u * 128u);
    const uint8_t* glyph = kDebugFontGlyphs['A' - kDebugFontFirst];
    int32_t lit = 0;
    for (int32_t y = 0; y < glyph[3]; ++y) {
        for (int32_t x = 0; x < glyph[2]; ++x) {
            const uint32_t texel = sheet[(glyph[1] + y) * 256 + glyph[0] + x];
            const uint32_t pixel = screen[(30 + y) * kW + 20 + x];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t expected = Channel(texel, c) * Channel(texel, 3) / 255;
                EXPECT_NEAR(Channel(pixel, c), expected, 2) << x << "," << y;
            }
            lit += Channel(pixel, 0) > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 0) << "the glyph drew something";
}

// The menu's panel is black at alpha 0xC0 over whatever the frame holds.
TEST_F(DebugOverlayPixels, TheMenuPanelDarkensTheFrame) {
    const uint32_t background = Rgba(200, 100, 40);
    GR_Clear(background, 1.0f, 0, kClearAll);
    DebugOverlayFlags = kDebugMenuShown;
    DebugOverlay_Begin();
    DebugMenu_Draw();
    DebugOverlay_End();
    const std::vector<uint32_t> screen = Screen();
    const uint32_t panel = screen[95 * kW + 5];
    for (int32_t c = 0; c < 3; ++c) {
        const double expected = Channel(background, c) * (1.0 - 0xC0 / 255.0);
        EXPECT_NEAR(Channel(panel, c), expected, 2.0) << c;
    }
    EXPECT_EQ(screen[(kH - 1) * kW + 5], background) << "below the panel, the frame as it was";
}

// The overlay's whole draw at the scene's close, with the frame display on: the frame-rate line's
// white glyphs in the top-left corner.
TEST_F(DebugOverlayPixels, TheFrameRateLineShowsInTheTopLeftCorner) {
    GR_Clear(kBlack, 1.0f, 0, kClearAll);
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    TimingBars_BeginFrame();
    DebugOverlay_Draw();
    const std::vector<uint32_t> screen = Screen();
    // "0fps": the frame before showed no rate yet. Its glyphs are light pixels in the line's rows,
    // left of the first tab stop; below the line, nothing but the bars' ticks.
    int32_t light = 0;
    auto isLight = [&](uint32_t p) { return Channel(p, 0) > 200 && Channel(p, 1) > 200 && Channel(p, 2) > 200; };
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 40; ++x) light += isLight(screen[y * kW + x]) ? 1 : 0;
    EXPECT_GT(light, 20);
    for (int32_t y = 24; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(screen[y * kW + x], kBlack) << x << "," << y;
}

} // namespace debug_overlay_pixels
