#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "debugger/debugger_state.h"
#include "debugger/overlay/debug_overlay_draw.h"
#include "draw/debug_draw.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/debug_overlay_flags.h"
#include "foundation/run/timing.h"
#include "foundation/timing_markers.h"
#include "graphics/device/vertex_batch.h"
#include "script/package/package_image.h"
#include "support/fake_timer.h"
#include "support/vertex_capture.h"
#include "system/window/main_window.h"

namespace debug_overlay_draw {

constexpr int32_t kWr = 400;
constexpr int32_t kHr = 200;

// The overlay over a null device of the window's own size, on a clock of the test's own; the flag
// word, the requested window size, the paused flag and the overlay's record are the test's and put
// back.
class DebugOverlayDraw : public testing::Test {
protected:
    void SetUp() override {
        Timing_Init();
        EmbeddedTextures_InitProgram();
        m_flags = DebugOverlayFlags;
        m_paused = Debugger_IsPaused();
        m_requested[0] = Window_State().requestedWidth;
        m_requested[1] = Window_State().requestedHeight;
        Window_State().requestedWidth = kWr;
        Window_State().requestedHeight = kHr;
        DebugOverlayFlags = 0;
        Debugger_SetPaused(false);
        m_capture = std::make_unique<VertexCapture>(kWr, kHr);
        DebugDraw_Reset();
        DebugDraw_Init();
        DebugOverlay_Reset();
        TimingMarkers_Reset();
        m_capture->Take();
    }
    void TearDown() override {
        m_capture.reset();
        DebugOverlay_Reset();
        TimingMarkers_Reset();
        DebugDraw_Reset();
        DebugOverlayFlags = m_flags;
        Debugger_SetPaused(m_paused);
        Window_State().requestedWidth = m_requested[0];
        Window_State().requestedHeight = m_requested[1];
    }
    void Advance(int64_t microseconds) { m_clock.now += microseconds * 1000; }
    // A click at the middle of a cell of the 10 x 10 grid.
    static void ClickCell(int32_t column, int32_t row) {
        DebugMenu_Click(column * kWr / 10 + kWr / 20, row * kHr / 10 + kHr / 20);
    }
    static void Clicks(const uint32_t* table, int32_t length) {
        for (int32_t i = 0; i < length; ++i) ClickCell(table[i] & 0xFF, (table[i] >> 8) & 0xFF);
    }
    // One frame of `took` µs, closed by the overlay.
    std::vector<Vertex2D> Frame(int64_t took) {
        TimingBars_BeginFrame();
        Advance(took);
        DebugOverlay_Draw();
        return m_capture->TakeVertices();
    }
    static size_t CountAtDepth(const std::vector<Vertex2D>& v, float z) {
        size_t n = 0;
        for (const Vertex2D& vertex : v) n += vertex.z == z ? 1 : 0;
        return n;
    }

    std::unique_ptr<VertexCapture> m_capture;
    FakeTimer m_clock{0, 0};
    uint32_t m_flags = 0;
    bool m_paused = false;
    int32_t m_requested[2] = {};
};

TEST_F(DebugOverlayDraw, TheFirstFrameShowsZeroAndTheNextTheRateOfTheOneBefore) {
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    Frame(20'000);
    EXPECT_EQ(DebugOverlay_State().shownFps, 0.0);
    Frame(10'000);
    EXPECT_DOUBLE_EQ(DebugOverlay_State().shownFps, 50.0);
    Frame(10'000);
    EXPECT_DOUBLE_EQ(DebugOverlay_State().shownFps, 100.0);
    EXPECT_FALSE(TimingMarkers_State().frameBegun);
}

// The frame's markers as quads at depth 0.5, the five ticks at 0.4, the line's glyphs at 0.7; while
// the debugger holds the game the line alone.
TEST_F(DebugOverlayDraw, BarsTicksAndLineAndWhilePausedTheLineAlone) {
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    TimingBars_BeginFrame();
    TimingBars_Push(kTimingColourUpdate, "Update");
    Advance(1000);
    TimingBars_Pop();
    DebugOverlay_Draw();
    std::vector<Vertex2D> v = m_capture->TakeVertices();
    EXPECT_EQ(CountAtDepth(v, 0.5f), 2u * 6);
    EXPECT_EQ(CountAtDepth(v, 0.4f), 10u);
    EXPECT_GT(CountAtDepth(v, 0.7f), 0u);
    const size_t text = CountAtDepth(v, 0.7f);

    Debugger_SetPaused(true);
    TimingBars_BeginFrame();
    TimingBars_Push(kTimingColourUpdate, "Update");
    TimingBars_Pop();
    DebugOverlay_Draw();
    v = m_capture->TakeVertices();
    EXPECT_EQ(CountAtDepth(v, 0.5f), 0u);
    EXPECT_EQ(CountAtDepth(v, 0.4f), 0u);
    EXPECT_GT(CountAtDepth(v, 0.7f), 0u);
    // The same glyphs but for the digits of the rate and counts, which may differ in number.
    EXPECT_NEAR(static_cast<double>(CountAtDepth(v, 0.7f)), static_cast<double>(text), 5.0 * 6 * 6);
}

TEST_F(DebugOverlayDraw, NothingIsDrawnWithTheWordClear) {
    EXPECT_TRUE(Frame(1000).empty());
    EXPECT_FALSE(TimingMarkers_State().frameBegun);
}

TEST_F(DebugOverlayDraw, TheShortGestureOpensTheMenuAndTheLongOneItsToggles) {
    Clicks(kDebugMenuGesture, kDebugMenuGestureLength);
    EXPECT_EQ(DebugOverlayFlags, kDebugMenuShown);
    // The menu shows its panel, the version line and "CLOSE", and no toggles.
    std::vector<Vertex2D> v = Frame(1000);
    EXPECT_EQ(CountAtDepth(v, 0.0f), 4u);
    const size_t closedGlyphs = CountAtDepth(v, 0.7f);
    EXPECT_GT(closedGlyphs, 0u);

    Clicks(kDebugTogglesGesture, kDebugTogglesGestureLength);
    EXPECT_EQ(DebugOverlayFlags, kDebugMenuShown | kDebugMenuToggles);
    v = Frame(1000);
    // "FPS : OFF" and "AUDIO : OFF" drawn besides: 8 and 9 glyphs that draw (spaces do not).
    EXPECT_EQ(CountAtDepth(v, 0.7f), closedGlyphs + (7u + 9u) * 6);

    // The toggles: "FPS" and "AUDIO" flip their bits.
    DebugMenu_Click(40, 18);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_SHOWN, DEBUG_OVERLAY_SHOWN);
    DebugMenu_Click(40, 38);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_AUDIO, DEBUG_OVERLAY_AUDIO);
    DebugMenu_Click(40, 18);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_SHOWN, 0u);

    // "CLOSE" hides both.
    DebugMenu_Click(kWr - 50, 88);
    EXPECT_EQ(DebugOverlayFlags & (kDebugMenuShown | kDebugMenuToggles), 0u);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_AUDIO, DEBUG_OVERLAY_AUDIO);
}

TEST_F(DebugOverlayDraw, CloseIgnoresClicksOnItsEdges) {
    const struct {
        int32_t x, y;
        bool closes;
    } cases[] = {{kWr - 80, 88, false}, {kWr - 16, 88, false}, {kWr - 79, 88, true}, {kWr - 17, 88, true},
                 {kWr - 50, 80, false}, {kWr - 50, 81, true},  {kWr - 50, 95, true},  {kWr - 50, 96, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        DebugOverlayFlags = kDebugMenuShown | kDebugMenuToggles;
        DebugOverlay_State().gestureProgress = 0;
        DebugMenu_Click(c.x, c.y);
        EXPECT_EQ((DebugOverlayFlags & kDebugMenuShown) == 0, c.closes);
    }
}

// A wrong click restarts the sequence: the steps before it do not count, nor does the wrong click.
TEST_F(DebugOverlayDraw, AWrongClickMidGestureRestartsIt) {
    for (int32_t i = 0; i < 4; ++i) ClickCell(kDebugMenuGesture[i] & 0xFF, (kDebugMenuGesture[i] >> 8) & 0xFF);
    EXPECT_EQ(DebugOverlay_State().gestureProgress, 4);
    ClickCell(5, 5);
    EXPECT_EQ(DebugOverlay_State().gestureProgress, 0);
    for (int32_t i = 4; i < kDebugMenuGestureLength; ++i) {
        ClickCell(kDebugMenuGesture[i] & 0xFF, (kDebugMenuGesture[i] >> 8) & 0xFF);
    }
    EXPECT_EQ(DebugOverlayFlags & kDebugMenuShown, 0u);
    Clicks(kDebugMenuGesture, kDebugMenuGestureLength);
    EXPECT_EQ(DebugOverlayFlags & kDebugMenuShown, kDebugMenuShown);
}

// A click outside the grid changes nothing; a step's tolerance takes the neighbouring cells.
TEST_F(DebugOverlayDraw, GestureCellsAndTolerance) {
    const uint32_t table[2] = {DebugGestureStep(4, 4, 1), DebugGestureStep(0, 0, 0)};
    int32_t progress = 0;
    DebugOverlay_State().mouseX = 5 * kWr / 10 + 1;
    DebugOverlay_State().mouseY = 3 * kHr / 10 + 1;
    EXPECT_FALSE(DebugGesture_Advance(&progress, table, 2));
    EXPECT_EQ(progress, 1);
    DebugOverlay_State().mouseX = kWr; // column 10
    DebugOverlay_State().mouseY = 0;
    EXPECT_FALSE(DebugGesture_Advance(&progress, table, 2));
    EXPECT_EQ(progress, 1);
    DebugOverlay_State().mouseX = kWr / 10; // column 1: outside a tolerance of 0
    EXPECT_FALSE(DebugGesture_Advance(&progress, table, 2));
    EXPECT_EQ(progress, 0);
    DebugOverlay_State().mouseX = 4 * kWr / 10;
    DebugOverlay_State().mouseY = 4 * kHr / 10;
    EXPECT_FALSE(DebugGesture_Advance(&progress, table, 2));
    DebugOverlay_State().mouseX = 0;
    DebugOverlay_State().mouseY = 0;
    EXPECT_TRUE(DebugGesture_Advance(&progress, table, 2));
    EXPECT_EQ(progress, 0);
}

TEST_F(DebugOverlayDraw, MouseInRectExcludesItsEdges) {
    DebugOverlay_State().mouseX = 10;
    DebugOverlay_State().mouseY = 20;
    EXPECT_TRUE(DebugOverlay_MouseInRect(9, 19, 2, 2));
    EXPECT_FALSE(DebugOverlay_MouseInRect(10, 19, 5, 5));
    EXPECT_FALSE(DebugOverlay_MouseInRect(5, 19, 5, 5));
    EXPECT_FALSE(DebugOverlay_MouseInRect(9, 20, 5, 5));
}

// The memory bar over figures of the test's own: four segments one after another at y 30 to 40,
// n bytes n / scale of Wr long, the scale tripled from 24 MiB while the largest total exceeds it
// and kept when the totals fall again.
TEST_F(DebugOverlayDraw, MemoryBarSegmentsAndScale) {
    constexpr int64_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        DebugMemoryFigures figures;
        double scaleMiB;        // after the draw
        int64_t lengthsMiB[4]; // package, other large blocks, pool free bytes, the 32-bit copy's loss
    };
    const Case cases[] = {
        {"under the first scale", {6 * kMiB, 18 * kMiB, 2 * kMiB, 18 * kMiB}, 24, {6, 10, 2, 0}},
        {"exactly the scale", {0, 24 * kMiB, 0, 24 * kMiB}, 24, {0, 24, 0, 0}},
        {"one past: tripled", {1 * kMiB, 24 * kMiB + 1, 0, 24 * kMiB + 1}, 72, {1, 23, 0, 0}},
        {"totals fall: kept", {1 * kMiB, 3 * kMiB, 0, 3 * kMiB}, 72, {1, 2, 0, 0}},
        {"package outside the manager", {8 * kMiB, 4 * kMiB, 0, 4 * kMiB}, 72, {8, 0, 0, 0}},
        {"past 4 GiB the copy wraps",
         {0, 4096 * kMiB + 2 * kMiB, 0, static_cast<uint32_t>(2 * kMiB)},
         24.0 * 3 * 3 * 3 * 3 * 3,
         {0, 4098, 0, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOverlay_DrawMemoryBarOf(c.figures);
        EXPECT_DOUBLE_EQ(DebugOverlay_State().memoryScale, c.scaleMiB * kMiB);
        const std::vector<Vertex2D> v = m_capture->TakeVertices();
        ASSERT_EQ(v.size(), 16u) << "four rectangles of four corners";
        const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF808080u};
        float x = 0.0f;
        for (size_t i = 0; i < 4; ++i) {
            float left = v[i * 4].x, right = v[i * 4].x, top = v[i * 4].y, bottom = v[i * 4].y;
            for (size_t k = i * 4; k < i * 4 + 4; ++k) {
                EXPECT_EQ(v[k].colour, colours[i]) << i;
                left = std::min(left, v[k].x);
                right = std::max(right, v[k].x);
                top = std::min(top, v[k].y);
                bottom = std::max(bottom, v[k].y);
            }
            const auto length = static_cast<float>(static_cast<double>(c.lengthsMiB[i]) / c.scaleMiB * kWr);
            EXPECT_NEAR(left, x, 1e-3) << i;
            EXPECT_NEAR(right - left, length, 1e-2) << i;
            EXPECT_FLOAT_EQ(top, 30.0f);
            EXPECT_FLOAT_EQ(bottom, 40.0f);
            x = left + length;
        }
    }
    DebugOverlay_Reset();
    EXPECT_DOUBLE_EQ(DebugOverlay_State().memoryScale, 24.0 * kMiB) << "a new package starts again";
}

// The bar's figures are the memory manager's and the package image's own.
TEST_F(DebugOverlayDraw, MemoryFiguresComeFromTheManagerAndThePackage) {
    void* block = MemoryManager_Alloc(3 * 1024 * 1024, __FILE__, __LINE__, false);
    const DebugMemoryFigures figures = DebugOverlay_MemoryFigures();
    const MemoryTotals totals = MemoryManager_GetTotals();
    MemoryManager_Free(block);
    EXPECT_EQ(figures.largeBytes, totals.largeBytes);
    EXPECT_EQ(figures.largeBytes32, totals.largeBytes32);
    EXPECT_GE(figures.largeBytes, 3 * 1024 * 1024);
    EXPECT_EQ(figures.poolFreeBytes, static_cast<int64_t>(MemoryManager_GetPoolBytes()));
    EXPECT_EQ(figures.packageBytes, g_PackageImage.base != nullptr ? static_cast<int64_t>(g_PackageImage.size) : 0);
}

// The frame loop's wait, pushed before the scene opens, is drawn as the frame's first bar from
// x 0, in its colour, with the scene's "Total" after it.
TEST_F(DebugOverlayDraw, TheWaitBeforeTheSceneIsDrawnAsABar) {
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    Frame(100);
    TimingBars_Push(kTimingColourWait, "TimingWait");
    Advance(6000);
    TimingBars_Pop();
    const std::vector<Vertex2D> v = Frame(2000);
    std::vector<Vertex2D> wait, total;
    for (const Vertex2D& vertex : v) {
        if (vertex.z != 0.5f) continue;
        if (vertex.colour == kTimingColourWait) wait.push_back(vertex);
        if (vertex.colour == kTimingColourTotal) total.push_back(vertex);
    }
    ASSERT_EQ(wait.size(), 6u);
    ASSERT_EQ(total.size(), 6u);
    float left = wait[0].x, right = wait[0].x, totalLeft = total[0].x;
    for (const Vertex2D& vertex : wait) {
        left = std::min(left, vertex.x);
        right = std::max(right, vertex.x);
    }
    for (const Vertex2D& vertex : total) totalLeft = std::min(totalLeft, vertex.x);
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_FLOAT_EQ(right, static_cast<float>(6000.0 / kTimingBarsScale * kWr));
    EXPECT_FLOAT_EQ(totalLeft, right);
}

} // namespace debug_overlay_draw
