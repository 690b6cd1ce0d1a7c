/*
 * Draws a nine-sliced sprite through the engine and compares the screen, pixel by pixel, with
 * colours that NineSliceSeenAt works out without the engine's geometry. The fixture builds one
 * small page of distinct texels. Configure writes a case's insets, modes and trim into the
 * settings object that the tests and the sprite share, while position and size go to the draw
 * call. Three of the tests read no pixels: they look at vertex reservations, pending vertices and
 * mesh builds, so they flush the batch first and measure reservations from a count taken before
 * the draw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/sprites/nine_slice_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "nine_slice_rules.h"
#include "packbuilder/texture_pages_writer.h"
#include "support/gc_checks.h"
#include "support/gl_frame_fixture.h"

namespace nine_slice_pixels {
namespace {

constexpr int32_t kScreenWidth = 80;
constexpr int32_t kScreenHeight = 64;
constexpr int32_t kFrameSide = 24;
// Lower than the least red, green and blue that FrameTexel can give (15, 15 and 20), so a
// background pixel can't be mistaken for a drawn one.
constexpr uint32_t kBackground = Rgba(5, 5, 5);

// Frame texel (x, y) of the 24 x 24 sprite: blue tells the 8 x 8 slice of the default insets, red
// and green the place inside it, so that every texel differs from every other.
uint32_t FrameTexel(int32_t x, int32_t y) {
    // Texel (10, 17) lies in slice 2 * 3 + 1 = 7, at (2, 1) inside it, which gives red 75, green
    // 45 and blue 195. The largest values, 225 and 220, still fit in a byte.
    const int32_t slice = (y / 8) * 3 + x / 8;
    return Rgba(30 * (x % 8) + 15, 30 * (y % 8) + 15, 25 * slice + 20);
}

// One draw of the table: the settings and the target (the sprite's origin is (12, 6)).
struct Draw {
    const char* what;
    std::array<int32_t, 4> insets;
    std::array<int32_t, 5> modes;
    float x, y, width, height, angle;
    // True puts the frame's top left corner at (x, y). False puts the sprite's origin there,
    // scaled with the target: at width 60 the origin's 12 becomes 30.
    bool topLeft;
    SliceTrim trim;
};

constexpr SliceTrim kWhole{0, 0, kFrameSide, kFrameSide};
constexpr std::array<int32_t, 4> kEights{8, 8, 8, 8};
constexpr std::array<int32_t, 5> kStretch{0, 0, 0, 0, 0};

// The sprite (origin (12, 6)) over a page made with the package builder's pixel page: two frames
// on the same page, the second trimmed to what the case asks for.
class NineSlicePixels : public GlFrameTest {
protected:
    void SetUp() override {
        GlFrameTest::SetUp();
        TestGameRoots();
        Draw_ResetColour();
        StartFrame(kScreenWidth, kScreenHeight);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kFrameSide; ++y)
            for (int32_t x = 0; x < kFrameSide; ++x) pixels.push_back(FrameTexel(x, y));
        // The texture is made from a bare pointer and a size, so the bytes sit in a member that
        // lasts as long as the fixture.
        m_pageBytes = packbuilder::RawPage(kFrameSide, kFrameSide, 0, pixels);
        m_page = Texture_CreateFromPage(m_pageBytes.data(), static_cast<uint32_t>(m_pageBytes.size()), false);
        ASSERT_TRUE(Texture_Exists(m_page));
        m_entries[0] = TPageEntry{0, 0, kFrameSide, kFrameSide, 0, 0, kFrameSide, kFrameSide, kFrameSide, kFrameSide,
                                  static_cast<int16_t>(m_page)};
        // Both frames start as the whole page. Configure later rewrites frame 1 alone, so frame 0
        // stays untrimmed in every case.
        m_entries[1] = m_entries[0];
        m_index = Sprite_AddEmpty();
        m_sprite = Sprite_Data(m_index);
        // The array points at the fixture's own entries, so a test that changes an entry changes
        // the sprite's frame without setting the sprite up again.
        m_sprite->m_frames = new TPageEntry*[2]{&m_entries[0], &m_entries[1]};
        m_sprite->m_frameCount = 2;
        m_sprite->m_width = m_sprite->m_height = kFrameSide;
        m_sprite->m_originX = 12;
        m_sprite->m_originY = 6;
        m_sprite->m_boundingRadius = Sprite_BoundingRadius(kFrameSide, kFrameSide, 12, 6);
        m_data = new CNineSliceData();
        m_data->m_enabled = true;
        m_sprite->SetNineSlice(m_data);
    }
    void TearDown() override {
        // SetUp can stop at its assertion before there is a sprite, and TearDown still runs then,
        // hence the null check.
        if (m_sprite != nullptr) m_sprite->SetNineSlice(nullptr);
        GlFrameTest::TearDown();
        Draw_ResetColour();
    }

    // Takes only the settings and the trim from the case. Its position, size and angle are ignored
    // here, which is why tests that draw with their own numbers pass zeros for them.
    void Configure(const Draw& d) {
        m_data->m_left = d.insets[0];
        m_data->m_top = d.insets[1];
        m_data->m_right = d.insets[2];
        m_data->m_bottom = d.insets[3];
        for (int32_t i = 0; i < 5; ++i) m_data->m_tileModes[i] = d.modes[i];
        // The fields are written directly, so the flag has to be set by hand; without it a mesh
        // built for the previous case could be drawn again.
        m_data->m_meshDirty = true;
        // Frame 1 keeps only the trimmed region, at the same place on the page.
        m_entries[1] = TPageEntry{static_cast<int16_t>(d.trim.x), static_cast<int16_t>(d.trim.y),
                                  static_cast<int16_t>(d.trim.width), static_cast<int16_t>(d.trim.height),
                                  static_cast<int16_t>(d.trim.x), static_cast<int16_t>(d.trim.y),
                                  static_cast<int16_t>(d.trim.width), static_cast<int16_t>(d.trim.height),
                                  kFrameSide, kFrameSide, static_cast<int16_t>(m_page)};
    }

    // The colour the rules give a pixel centre, or nothing where an edge passes too close to call.
    std::optional<uint32_t> Expected(const Draw& d, double cx, double cy) const {
        // Placement, insets, modes and trim come from the case passed in, not from m_data, so a
        // caller may ask about a different Draw from the one it configured.
        const SliceDraw rules{kFrameSide, kFrameSide, m_sprite->m_originX, m_sprite->m_originY, d.insets, d.modes,
                              d.x,        d.y,        d.width,             d.height,            d.angle,  d.topLeft,
                              d.trim};
        const SliceSeen seen = NineSliceSeenAt(rules, cx, cy);
        switch (seen.kind) {
            // With 8 texels stretched over 44 pixels, the pixel centre at 5.5 falls on 5.5 * 8 /
            // 44 = 1, exactly between two texels. Rounding decides there, so callers skip such
            // pixels.
            case SliceSeen::Unsure: return std::nullopt;
            case SliceSeen::Background: return kBackground;
            default: return FrameTexel(seen.x, seen.y);
        }
    }

    std::vector<uint8_t> m_pageBytes;
    CNineSliceData* m_data = nullptr;
};

TEST_F(NineSlicePixels, EveryPixelIsWhatTheSlicingRulesGive) {
    // At width 12 the left inset keeps its 8 pixels and the right one shows only its first 4. At
    // width 36 the top side has 36 - 16 = 20 pixels, or 2.5 tiles of 8. With left and right both
    // 12 the source centre is 24 - 24 = 0 wide, so the 36 pixels between the borders stay
    // background.
    const Draw draws[] = {
        {"stretched to 60 x 40", kEights, kStretch, 10, 12, 60, 40, 0, true, kWhole},
        {"narrower than left + right", kEights, kStretch, 10, 12, 12, 40, 0, true, kWhole},
        {"narrower than left", kEights, kStretch, 10, 12, 5, 30, 0, true, kWhole},
        {"a negative width mirrors about the origin", kEights, kStretch, 40, 12, -60, 40, 0, false, kWhole},
        {"both sizes negative", kEights, kStretch, 40, 40, -50, -30, 0, false, kWhole},
        {"repeat over a side 2.5 tiles long", kEights, {0, 1, 0, 0, 0}, 10, 12, 36, 40, 0, true, kWhole},
        {"repeat everywhere, mirrored", kEights, {1, 1, 1, 1, 1}, 70, 10, -60, 44, 0, true, kWhole},
        {"mirror flips odd columns and rows", kEights, {2, 2, 2, 2, 2}, 10, 4, 60, 56, 0, true, kWhole},
        {"once", kEights, {3, 3, 3, 3, 3}, 10, 4, 60, 56, 0, true, kWhole},
        {"mode 4 leaves the centre empty", kEights, {0, 0, 0, 0, 4}, 10, 12, 60, 40, 0, true, kWhole},
        {"a mesh turned by 90 degrees", kEights, {1, 2, 1, 2, 0}, 30, 40, 44, 36, 90, false, kWhole},
        {"a trimmed frame, stretched", kEights, kStretch, 10, 12, 60, 40, 0, true, {3, 2, 18, 19}},
        {"a trimmed frame, tiled", kEights, {1, 2, 1, 2, 1}, 10, 12, 60, 40, 0, true, {3, 2, 18, 19}},
        {"left + right fill the width: the borders only", {12, 8, 12, 8}, kStretch, 10, 12, 60, 40, 0, true, kWhole},
        {"the same through the mesh", {12, 8, 12, 8}, {1, 1, 1, 1, 1}, 10, 12, 60, 40, 0, true, kWhole},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        Configure(d);
        // Frame 1 is the one Configure trims, so a cut case has to draw that frame.
        const bool trimmed = d.trim.width != kFrameSide || d.trim.height != kFrameSide;
        // The cases share one screen, and what an earlier case drew would otherwise show where
        // this one expects background.
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        NineSlice_Draw(m_data, d.x, d.y, d.width, d.height, d.angle, 0xFFFFFF, 1.0f, trimmed ? 1 : 0, m_sprite,
                       d.topLeft);
        const std::vector<uint32_t> screen = Screen();
        int32_t compared = 0, drawn = 0, failures = 0;
        for (int32_t py = 0; py < kScreenHeight; ++py) {
            for (int32_t px = 0; px < kScreenWidth; ++px) {
                // In the first case pixel (30, 15) has its centre 20.5 right of and 3.5 below the
                // corner. Across, that is 12.5 into the 44 pixel centre, so 12.5 * 8 / 44 = 2.27
                // and column 10; down, it is row 3 of the top inset. The expected colour is that
                // of texel (10, 3): red 75, green 105, blue 45.
                const auto expected = Expected(d, px + 0.5, py + 0.5);
                if (!expected) continue;
                ++compared;
                drawn += *expected != kBackground;
                const uint32_t got = screen[py * kScreenWidth + px];
                // Every mismatch is counted, but only the first five are printed, so a shifted
                // picture doesn't flood the log.
                if (got != *expected && ++failures <= 5)
                    ADD_FAILURE() << px << "," << py << ": got " << std::hex << got << ", expected " << *expected;
            }
        }
        EXPECT_EQ(failures, 0);
        // These two keep the comparison from passing on nothing: the rules must expect some drawn
        // pixels, and must be sure about more than half of the 5120 on the screen.
        EXPECT_GT(drawn, 0);
        EXPECT_GT(compared, kScreenWidth * kScreenHeight / 2);
    }
}

// The stretched form is written as 54 vertices in one reservation; the mesh is built once and only
// moved while position, angle, colour and alpha change.
TEST_F(NineSlicePixels, TheMeshIsBuiltOncePerSizeFrameAndSettings) {
    Configure({"", kEights, kStretch, 0, 0, 0, 0, 0, true, kWhole});
    GR_FlushBatch();
    const int32_t before = VertexBatch_Figures().reservations;
    NineSlice_Draw(m_data, 10, 10, 60, 40, 0, 0xFFFFFF, 1, 0, m_sprite, true);
    EXPECT_EQ(VertexBatch_Figures().reservations, before + 1);
    // Nine slices of two triangles make 9 * 2 * 3 = 54. The figure is exact because the flush
    // above left nothing pending.
    EXPECT_EQ(VertexBatch_Pending().count, 54);
    EXPECT_EQ(m_data->m_mesh.builds, 0) << "the stretched form keeps no mesh";

    // Index 4 is the centre. One mode other than stretch is enough to move the draw to the kept
    // mesh.
    m_data->m_tileModes[4] = NINE_SLICE_REPEAT;
    const struct Step {
        const char* what;
        float x, y, width, height, angle;
        uint32_t colour;
        float alpha;
        int32_t frame;
        int32_t builds;
    } steps[] = {
        {"first draw", 10, 10, 60, 40, 0, 0xFFFFFF, 1, 0, 1},
        {"moved", 20, 5, 60, 40, 0, 0xFFFFFF, 1, 0, 1},
        {"turned, coloured and faded", 20, 5, 60, 40, 30, 0x00FF00, 0.5f, 2, 1},
        {"resized", 20, 5, 61, 40, 0, 0xFFFFFF, 1, 0, 2},
        {"another frame", 20, 5, 61, 40, 0, 0xFFFFFF, 1, 1, 3},
        {"mirrored", 20, 5, -61, 40, 0, 0xFFFFFF, 1, 1, 4},
    };
    // The steps build on one another, so the expected builds are a running total. Frame 2 of a
    // two-frame sprite wraps to 0, which is why the turned step keeps the mesh. The new width, the
    // new frame and the new sign of the width then cost one build apiece.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        NineSlice_Draw(m_data, s.x, s.y, s.width, s.height, s.angle, s.colour, s.alpha, s.frame, m_sprite, true);
        EXPECT_EQ(m_data->m_mesh.builds, s.builds);
    }
    m_data->m_left = 6; // what a script's change of "left" does
    m_data->m_meshDirty = true;
    // Size and frame are those of the last step and a move costs no build, so the fifth build can
    // only come from the changed settings.
    NineSlice_Draw(m_data, 0, 0, -61, 40, 0, 0xFFFFFF, 1, 1, m_sprite, true);
    EXPECT_EQ(m_data->m_mesh.builds, 5) << "the settings changed";
    m_data->m_enabled = false;
    NineSlice_Draw(m_data, 5, 0, -61, 40, 0, 0xFFFFFF, 1, 1, m_sprite, true);
    EXPECT_EQ(m_data->m_mesh.builds, 5) << "the enabled flag is not the drawing's concern";
}

// A mesh larger than the batch goes in runs of whole triangles, each at most the batch's size.
TEST_F(NineSlicePixels, AMeshLargerThanTheBatchIsSplitIntoRuns) {
    Configure({"", kEights, {1, 1, 1, 1, 1}, 0, 0, 0, 0, 0, true, kWhole});
    GR_FlushBatch();
    // Building and drawing are called separately here, without NineSlice_Draw. At 800 x 800 the
    // centre alone is (800 - 16) / 8 = 98 tiles each way.
    NineSlice_BuildMesh(m_data, 800, 800, 0, m_sprite);
    const int32_t total = static_cast<int32_t>(m_data->m_mesh.vertices.size());
    // Rounded down to a multiple of 3, so that no triangle is split between two runs: a limit of
    // 1000 would give runs of 999.
    const int32_t run = GR_GetMaxBatchVertices() / 3 * 3;
    // More than two full runs means at least three in all, so there is a middle run as well as a
    // first and a last.
    ASSERT_GT(total, 2 * run);
    const int32_t before = VertexBatch_Figures().reservations;
    NineSlice_DrawMesh(m_data, 0, 0, 0, 0xFFFFFF, 1, true);
    // The division rounds up. With 2499 vertices and runs of 999 it gives 3497 / 999 = 3: two full
    // runs and one of 501.
    EXPECT_EQ(VertexBatch_Figures().reservations - before, (total + run - 1) / run);
    // Only the last run is still pending. When the total divides evenly the remainder is 0, yet
    // the last run is a full one.
    EXPECT_EQ(VertexBatch_Pending().count, total % run == 0 ? run : total % run);
}

// Nothing is drawn for a sprite of another kind, without frames, or over a missing page; a frame
// index wraps.
TEST_F(NineSlicePixels, WhatDrawsNothing) {
    Configure({"", kEights, kStretch, 0, 0, 0, 0, 0, true, kWhole});
    GR_FlushBatch();
    // Compared once, after all four draws, so a reservation made by any of them fails the test.
    const int32_t before = VertexBatch_Figures().reservations;
    m_sprite->m_kind = SPRITE_KIND_VECTOR;
    NineSlice_Draw(m_data, 0, 0, 30, 30, 0, 0xFFFFFF, 1, 0, m_sprite, true);
    // Put back before the next draw, so that the null sprite is the only reason for that one to
    // draw nothing.
    m_sprite->m_kind = SPRITE_KIND_BITMAP;
    NineSlice_Draw(m_data, 0, 0, 30, 30, 0, 0xFFFFFF, 1, 0, nullptr, true);
    m_entries[0].texture = static_cast<int16_t>(m_page + 100);
    NineSlice_Draw(m_data, 0, 0, 30, 30, 0, 0xFFFFFF, 1, 0, m_sprite, true);
    // The stretched form keeps no mesh to look at, so a repeat mode is set to make the wrapped
    // frame index and the empty mesh visible.
    m_data->m_tileModes[0] = NINE_SLICE_REPEAT;
    NineSlice_Draw(m_data, 0, 0, 30, 30, 0, 0xFFFFFF, 1, -2, m_sprite, true);
    EXPECT_EQ(m_data->m_mesh.frame, 0) << "-2 wraps to frame 0";
    EXPECT_TRUE(m_data->m_mesh.vertices.empty()) << "a missing page leaves an empty mesh";
    EXPECT_EQ(VertexBatch_Figures().reservations, before);
    m_entries[0].texture = static_cast<int16_t>(m_page);
}

// The sprite routines hand an enabled sprite to the slicing over the box its frame would cover.
TEST_F(NineSlicePixels, TheSpriteRoutinesDrawTheSlices) {
    Configure({"", kEights, kStretch, 0, 0, 0, 0, 0, true, kWhole});
    const struct Route {
        const char* what;
        std::function<void()> draw;
        // The slicing draw that the routine must match. Scales of 2.5 and 1.5 make 24 x 24 into 60
        // x 36, with the origin at (30, 9) inside it, so the box starts at (10, 11). At its own
        // size the slices aren't stretched, and the expected picture is the plain frame with its
        // corner at (18, 24).
        Draw same;
    } routes[] = {
        {"stretched", [&] { Sprite_DrawStretched(m_sprite, 0, 10, 12, 60, 40, 0xFFFFFF, 1); },
         {"", kEights, kStretch, 10, 12, 60, 40, 0, true, kWhole}},
        {"scaled about the origin", [&] { Sprite_Draw(m_sprite, 0, 40, 20, 2.5f, 1.5f, 0, 0xFFFFFF, 1); },
         {"", kEights, kStretch, 40, 20, 60, 36, 0, false, kWhole}},
        {"at its size", [&] { Sprite_DrawSimple(m_sprite, 0, 30, 30); },
         {"", kEights, kStretch, 30, 30, 24, 24, 0, false, kWhole}},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        r.draw();
        const std::vector<uint32_t> screen = Screen();
        int32_t failures = 0, drawn = 0;
        for (int32_t py = 0; py < kScreenHeight; ++py)
            for (int32_t px = 0; px < kScreenWidth; ++px) {
                // The settings were configured once, before the loop; only the placement differs
                // from route to route.
                const auto expected = Expected(r.same, px + 0.5, py + 0.5);
                if (!expected) continue;
                drawn += *expected != kBackground;
                failures += screen[py * kScreenWidth + px] != *expected;
            }
        EXPECT_EQ(failures, 0);
        EXPECT_GT(drawn, 0);
    }
}

} // namespace
} // namespace nine_slice_pixels
