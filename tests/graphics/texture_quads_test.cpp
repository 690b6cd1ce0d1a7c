#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/textures/texture_create.h"
#include "graphics/textures/texture_draw.h"
#include "graphics/textures/tpage_entry_draw.h"
#include "support/vertex_capture.h"

namespace {

// A null device that keeps what is drawn, 200 x 100 pixels with its 2-D view over them; the draw
// state and the table start fresh.
class TextureQuads : public testing::Test {
protected:
    void SetUp() override {
        Draw_ResetColour();
        m_capture = std::make_unique<VertexCapture>(200, 100);
    }
    void TearDown() override {
        m_capture.reset();
        Draw_ResetColour();
    }
    std::vector<TexturedVertex> Drawn() { return m_capture->TakeVertices(); }
    std::vector<VertexCapture::Draw> Draws() { return m_capture->Take(); }
    std::unique_ptr<VertexCapture> m_capture;
};

struct Corner {
    float x, y, u, v;
};

// The six vertices of a quad: (top-left, top-right, bottom-right) and (bottom-right, bottom-left,
// top-left), with the corners' colours.
void ExpectQuad(const std::vector<TexturedVertex>& drawn, size_t at, const Corner corners[4], const uint32_t colours[4],
                const char* what) {
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_GE(drawn.size(), at + 6) << what;
    for (int i = 0; i < 6; ++i) {
        const TexturedVertex& v = drawn[at + i];
        const Corner& c = corners[kOrder[i]];
        EXPECT_NEAR(v.x, c.x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(v.y, c.y, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(v.u, c.u, 1e-6) << what << " vertex " << i;
        EXPECT_NEAR(v.v, c.v, 1e-6) << what << " vertex " << i;
        EXPECT_EQ(v.colour, colours[kOrder[i]]) << what << " vertex " << i;
    }
}

// A whole texture about its origin, scaled, unturned and a quarter turn counter-clockwise; the one
// colour carries the alpha truncated.
TEST_F(TextureQuads, WholeTexturesAboutTheirOrigin) {
    const int32_t id = Texture_Create(4, 4, false, 0, 0);
    const uint32_t colour[4] = {0x7F123456u, 0x7F123456u, 0x7F123456u, 0x7F123456u};
    const struct {
        const char* name;
        float angle;
        Corner corners[4];
    } cases[] = {
        {"unturned", 0.0f, {{8, 14, 0, 0}, {16, 14, 1, 0}, {16, 26, 1, 1}, {8, 26, 0, 1}}},
        {"below the threshold", 0.0009f, {{8, 14, 0, 0}, {16, 14, 1, 0}, {16, 26, 1, 1}, {8, 26, 0, 1}}},
        {"a quarter turn", DegreesToRadians(90.0f), {{4, 22, 0, 0}, {4, 14, 1, 0}, {16, 14, 1, 1}, {16, 22, 0, 1}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Texture_Draw(id, 1, 2, 10, 20, 2, 3, c.angle, 0x123456, 0.5f));
        ExpectQuad(Drawn(), 0, c.corners, colour, c.name);
    }
}

// A slot of size 0 is drawn as 8 x 8 and keeps that size.
TEST_F(TextureQuads, AnEmptySlotBecomesEightByEight) {
    const int32_t id = Texture_Register(nullptr, 0, 0);
    ASSERT_TRUE(Texture_Draw(id, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    const Corner corners[4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {8, 8, 1, 1}, {0, 8, 0, 1}};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ExpectQuad(Drawn(), 0, corners, white, "empty slot");
    EXPECT_EQ(Texture_GetEntry(id)->width, 8);
    EXPECT_FLOAT_EQ(Texture_GetEntry(id)->texelHeight, 0.125f);
}

// Parts, general quads, simple and stretched quads of a 4 x 4 texture.
TEST_F(TextureQuads, PartsAndStretches) {
    const int32_t id = Texture_Create(4, 4, false, 0, 0);
    const uint32_t tinted[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_TRUE(Texture_DrawPart(id, 1, 2, 2, 1, 50, 60, 2, 4, 0, 0xFF, 1.0f));
    const Corner part[4] = {{50, 60, 0.25f, 0.5f}, {54, 60, 0.75f, 0.5f}, {54, 64, 0.75f, 0.75f}, {50, 64, 0.25f, 0.75f}};
    ExpectQuad(Drawn(), 0, part, tinted, "part");

    ASSERT_TRUE(Texture_DrawGeneral(id, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 0.5f));
    const Corner whole[4] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 4, 1, 1}, {0, 4, 0, 1}};
    const uint32_t corners[4] = {0x7F000001u, 0x7F000002u, 0x7F000003u, 0x7F000004u};
    ExpectQuad(Drawn(), 0, whole, corners, "general");

    Draw_SetAlpha(0.5f);
    ASSERT_TRUE(Texture_DrawSimple(id, 0, 0));
    const uint32_t drawAlpha[4] = {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu};
    ExpectQuad(Drawn(), 0, whole, drawAlpha, "simple");

    ASSERT_TRUE(Texture_DrawStretched(id, 10, 10, 30, 5, 0xFF, 2.0f));
    const Corner stretched[4] = {{10, 10, 0, 0}, {40, 10, 1, 0}, {40, 15, 1, 1}, {10, 15, 0, 1}};
    ExpectQuad(Drawn(), 0, stretched, tinted, "stretched");
}

TEST_F(TextureQuads, InvalidTexturesAndEntriesDrawNothing) {
    TPageEntry entry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 9};
    const float cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
    // The table holds the device's white texture; the ids past it and below 0 name nothing.
    for (int32_t id : {-1, TextureTable_Count(), TextureTable_Count() + 8}) {
        EXPECT_FALSE(Texture_Draw(id, 0, 0, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(Texture_DrawPart(id, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(Texture_DrawGeneral(id, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
        EXPECT_FALSE(Texture_DrawSimple(id, 0, 0));
        EXPECT_FALSE(Texture_DrawStretched(id, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0, 1));
        entry.texture = static_cast<int16_t>(id);
        EXPECT_FALSE(TPageEntry_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(TPageEntry_DrawPart(&entry, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(TPageEntry_DrawGeneral(&entry, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
        EXPECT_FALSE(TPageEntry_DrawSimple(&entry, 0, 0));
        EXPECT_FALSE(TPageEntry_DrawPos(&entry, cx, cy, 0, 1));
        EXPECT_FALSE(TPageEntry_DrawTiled(&entry, 0, 0, 0, 0, 1, 1, true, true, 0, 1));
    }
    EXPECT_FALSE(TPageEntry_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_TRUE(Drawn().empty());
}

// Tiles step by the scaled size truncated; a step below 1 is refused. With tiling, the first tile
// starts at or before the region's start, one tile on from (x, y) by whole steps; without, only the
// tile at (x, y), when it starts before the region's end.
TEST_F(TextureQuads, TiledTexturesCoverTheirRegion) {
    const int32_t id = Texture_Create(4, 4, false, 0, 0);
    EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 0.2f, 1, true, true, 0, 0, 10, 10, 0, 1));
    EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, 0.24f, true, true, 0, 0, 10, 10, 0, 1));
    const struct {
        const char* name;
        float x, y;
        bool horizontal, vertical;
        float regionLeft, regionTop, regionWidth, regionHeight;
        float scale;
        std::vector<float> columns, rows;
    } cases[] = {
        {"both ways", 1, 1, true, true, 0, 0, 10, 6, 1, {-3, 1, 5, 9}, {-3, 1, 5}},
        {"from a negative place", -6.4f, 2, true, false, 0, 0, 10, 6, 1, {-2, 2, 6}, {2}},
        {"the region far on", 0, 0, true, true, 41, 22, 4, 1, 1, {40, 44}, {20}},
        {"steps of a quarter", 0, 0, true, false, 0, 0, 3, 1, 0.25f, {0, 1, 2}, {0}},
        {"no tiling", 3, 4, false, false, 0, 0, 10, 6, 1, {3}, {4}},
        {"no tiling, past the region", 12, 4, false, false, 0, 0, 10, 6, 1, {}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, c.x, c.y, c.scale, c.scale, c.horizontal, c.vertical, c.regionLeft,
                                      c.regionTop, c.regionWidth, c.regionHeight, 0x00FF00, 0.5f))
            << c.name;
        const std::vector<TexturedVertex> drawn = Drawn();
        ASSERT_EQ(drawn.size(), c.columns.size() * c.rows.size() * 6) << c.name;
        const float side = 4 * c.scale;
        size_t at = 0;
        for (float column : c.columns) {
            for (float row : c.rows) {
                const Corner corners[4] = {{column, row, 0, 0},
                                           {column + side, row, 1, 0},
                                           {column + side, row + side, 1, 1},
                                           {column, row + side, 0, 1}};
                const uint32_t green[4] = {0x8000FF00u, 0x8000FF00u, 0x8000FF00u, 0x8000FF00u};
                // The fan (top-left, top-right, bottom-right, bottom-left) as two triangles.
                const TexturedVertex* v = &drawn[at];
                const int fan[6] = {0, 1, 2, 0, 2, 3};
                for (int i = 0; i < 6; ++i) {
                    EXPECT_FLOAT_EQ(v[i].x, corners[fan[i]].x) << c.name;
                    EXPECT_FLOAT_EQ(v[i].y, corners[fan[i]].y) << c.name;
                    EXPECT_FLOAT_EQ(v[i].u, corners[fan[i]].u) << c.name;
                    EXPECT_FLOAT_EQ(v[i].v, corners[fan[i]].v) << c.name;
                    EXPECT_EQ(v[i].colour, green[fan[i]]) << c.name;
                }
                at += 6;
            }
        }
    }
}

// A page of 64 x 32 with a frame of 16 x 16 whose pixels, 8 x 8, lie at (32, 8) on the page and at
// (4, 4) in the frame.
class FrameQuads : public TextureQuads {
protected:
    void SetUp() override {
        TextureQuads::SetUp();
        m_page = Texture_Create(64, 32, false, 0, 0);
        m_entry = TPageEntry{32, 8, 8, 8, 4, 4, 8, 8, 16, 16, static_cast<int16_t>(m_page)};
    }
    // Page pixels as UVs.
    static float U(float x) { return x / 64.0f; }
    static float V(float y) { return y / 32.0f; }
    int32_t m_page = -1;
    TPageEntry m_entry{};
};

TEST_F(FrameQuads, AFrameLiesAtItsTrimmedOffset) {
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ASSERT_TRUE(TPageEntry_Draw(&m_entry, 8, 8, 100, 50, 2, 1, 0, 0xFFFFFF, 1.0f));
    const Corner drawn[4] = {{92, 46, U(32), V(8)}, {108, 46, U(40), V(8)}, {108, 54, U(40), V(16)}, {92, 54, U(32), V(16)}};
    ExpectQuad(Drawn(), 0, drawn, white, "about the origin");
    ASSERT_TRUE(TPageEntry_DrawSimple(&m_entry, 10, 20));
    const Corner simple[4] = {{14, 24, U(32), V(8)}, {22, 24, U(40), V(8)}, {22, 32, U(40), V(16)}, {14, 32, U(32), V(16)}};
    ExpectQuad(Drawn(), 0, simple, white, "simple");
    const float cx[4] = {1, 2, 3, 4}, cy[4] = {5, 6, 7, 8};
    ASSERT_TRUE(TPageEntry_DrawPos(&m_entry, cx, cy, 0x0000FF, 0.5f));
    const Corner pos[4] = {{1, 5, U(32), V(8)}, {2, 6, U(40), V(8)}, {3, 7, U(40), V(16)}, {4, 8, U(32), V(16)}};
    const uint32_t red[4] = {0x7F0000FFu, 0x7F0000FFu, 0x7F0000FFu, 0x7F0000FFu};
    ExpectQuad(Drawn(), 0, pos, red, "on four corners");

    TPageEntry empty = m_entry;
    empty.targetWidth = 0;
    ASSERT_TRUE(TPageEntry_Draw(&empty, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    EXPECT_EQ(empty.targetWidth, 1) << "an empty target becomes 1 and stays";
    Drawn();
}

// Parts in frame pixels are clipped to the trimmed region; the pivot moves to where the region
// starts. A part wholly in the border draws nothing and succeeds.
TEST_F(FrameQuads, PartsAreClippedToTheRegion) {
    const struct {
        const char* name;
        float left, top, width, height;
        bool drawn;
        Corner corners[4];
    } cases[] = {
        {"wholly left of the region", 0, 0, 3, 16, false, {}},
        {"wholly above it", 4, 0, 8, 3, false, {}},
        {"wholly right of it", 13, 4, 3, 3, false, {}},
        {"wholly below it", 4, 12, 8, 4, false, {}},
        {"across its top-left corner", 2, 0, 6, 16, true,
         {{104, 58, U(32), V(8)}, {112, 58, U(36), V(8)}, {112, 74, U(36), V(16)}, {104, 74, U(32), V(16)}}},
        {"inside", 6, 5, 2, 3, true,
         {{100, 50, U(34), V(9)}, {104, 50, U(36), V(9)}, {104, 56, U(36), V(12)}, {100, 56, U(34), V(12)}}},
    };
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (const auto& c : cases) {
        EXPECT_TRUE(TPageEntry_DrawPart(&m_entry, c.left, c.top, c.width, c.height, 100, 50, 2, 2, 0, 0xFFFFFF, 1.0f))
            << c.name;
        const std::vector<TexturedVertex> drawn = Drawn();
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty()) << c.name;
            continue;
        }
        ExpectQuad(drawn, 0, c.corners, white, c.name);
    }
}

// A general part is clipped where the region starts only: one wholly left of it or above it draws
// nothing (it would turn over and show the page beside the region).
TEST_F(FrameQuads, GeneralPartsInTheBorderDrawNothing) {
    const struct {
        float left, top, width, height;
        size_t vertices;
    } cases[] = {{0, 0, 3, 16, 0}, {4, 0, 8, 3, 0}, {0, 0, 4, 4, 0}, {0, 0, 5, 5, 6}, {13, 4, 3, 3, 6}};
    for (const auto& c : cases) {
        EXPECT_TRUE(TPageEntry_DrawGeneral(&m_entry, c.left, c.top, c.width, c.height, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1.0f));
        EXPECT_EQ(Drawn().size(), c.vertices) << c.left << ", " << c.top;
    }
}

// A general quad's corners carry their ids in bit 0 and bit 16 while the ids are on: top-left
// (0, 0), top-right (1, 0), bottom-right (0, 1), bottom-left (1, 1); the alpha is rounded.
TEST_F(FrameQuads, GeneralQuadsCarryCornerIds) {
    const struct {
        bool ids;
        uint32_t expected[4];
    } cases[] = {
        {false, {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu}},
        {true, {0x80FEFFFEu, 0x80FEFFFFu, 0x80FFFFFEu, 0x80FFFFFFu}},
    };
    for (const auto& c : cases) {
        Draw_SetCornerIds(c.ids);
        ASSERT_TRUE(TPageEntry_DrawGeneral(&m_entry, 4, 4, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                           0.5f));
        const Corner corners[4] = {{0, 0, U(32), V(8)}, {8, 0, U(40), V(8)}, {8, 8, U(40), V(16)}, {0, 8, U(32), V(16)}};
        ExpectQuad(Drawn(), 0, corners, c.expected, c.ids ? "ids on" : "ids off");
    }
}

// With neither tiling flag the tiled frame is the frame drawn once, unturned.
TEST_F(FrameQuads, ATiledFrameWithoutTilingIsOneDraw) {
    ASSERT_TRUE(TPageEntry_Draw(&m_entry, 3, 5, 70, 30, 1.5f, 2, 0, 0x336699, 0.75f));
    const std::vector<TexturedVertex> once = Drawn();
    ASSERT_TRUE(TPageEntry_DrawTiled(&m_entry, 3, 5, 70, 30, 1.5f, 2, false, false, 0x336699, 0.75f));
    const std::vector<TexturedVertex> tiled = Drawn();
    ASSERT_EQ(tiled.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(tiled[i].x, once[i].x);
        EXPECT_EQ(tiled[i].y, once[i].y);
        EXPECT_EQ(tiled[i].u, once[i].u);
        EXPECT_EQ(tiled[i].v, once[i].v);
        EXPECT_EQ(tiled[i].colour, once[i].colour);
    }
    EXPECT_FALSE(TPageEntry_DrawTiled(&m_entry, 0, 0, 0, 0, 0.00009f, 1, true, true, 0xFFFFFF, 1.0f));
    EXPECT_FALSE(TPageEntry_DrawTiled(&m_entry, 0, 0, 0, 0, 1, 0.00009f, true, true, 0xFFFFFF, 1.0f));
}

// Tiling covers the culling rectangle (the 200 x 100 view, grown by 0.999) with whole frames, from
// one frame before it, in blocks of at most the batch's size.
TEST_F(FrameQuads, TiledFramesCoverTheView) {
    ASSERT_TRUE(TPageEntry_DrawTiled(&m_entry, 0, 0, 5, 7, 1, 1, true, false, 0xFFFFFF, 1.0f));
    const std::vector<TexturedVertex> row = Drawn();
    // Columns: trunc((201.998 + 15) / 16 + 2) = 15, from fmod(5.999, 16) - 0.999 - 16 = -11.
    ASSERT_EQ(row.size(), 15u * 6);
    for (size_t tile = 0; tile < 15; ++tile) {
        const TexturedVertex* v = &row[tile * 6];
        const float left = -11.0f + 16.0f * tile + 4, top = 7 + 4;
        // (bottom-left, top-left, top-right) and (top-right, bottom-right, bottom-left).
        EXPECT_NEAR(v[0].x, left, 1e-3) << tile;
        EXPECT_NEAR(v[0].y, top + 8, 1e-3) << tile;
        EXPECT_NEAR(v[1].y, top, 1e-3) << tile;
        EXPECT_NEAR(v[2].x, left + 8, 1e-3) << tile;
        EXPECT_NEAR(v[4].x, left + 8, 1e-3) << tile;
        EXPECT_NEAR(v[4].y, top + 8, 1e-3) << tile;
        EXPECT_FLOAT_EQ(v[1].u, U(32));
        EXPECT_FLOAT_EQ(v[2].u, U(40));
        EXPECT_FLOAT_EQ(v[0].v, V(16));
    }

    // Frames of one pixel: 203 x 103 tiles, more vertices than one batch holds.
    TPageEntry dot{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(m_page)};
    VertexBatch_ResetCounters();
    ASSERT_TRUE(TPageEntry_DrawTiled(&dot, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1.0f));
    // Reserved a batch's worth of quads (four vertices each) at a time.
    const int32_t quadsAtATime = GR_GetMaxBatchVertices() / 4;
    EXPECT_EQ(VertexBatch_Figures().reservations, (203 * 103 + quadsAtATime - 1) / quadsAtATime);
    size_t total = 0;
    const std::vector<VertexCapture::Draw> draws = Draws();
    EXPECT_GT(draws.size(), 1u);
    for (const VertexCapture::Draw& draw : draws) {
        EXPECT_EQ(draw.vertices.size() % 6, 0u);
        total += draw.vertices.size();
    }
    EXPECT_EQ(total, 203u * 103 * 6);
    // Tiles of a thousandth of a pixel would be millions: refused.
    EXPECT_FALSE(TPageEntry_DrawTiled(&dot, 0, 0, 0, 0, 0.001f, 0.001f, true, true, 0xFFFFFF, 1.0f));
    EXPECT_TRUE(Drawn().empty());
}

} // namespace
