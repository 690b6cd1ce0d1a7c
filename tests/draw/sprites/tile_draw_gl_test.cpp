#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "draw/sprites/tile_draw.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "packbuilder/source.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/tile_data.h"
#include "support/gl_package_fixture.h"
#include "system/window/app_surface.h"

namespace {
namespace tile_draw_gl {

constexpr uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                   kWhite = Rgba(255, 255, 255), kPaper = Rgba(0, 0, 0, 0);

// A 4 x 2 page: image tile 0 (black) on the left, image tile 1 on the right with red, green on
// top and blue, white below. Tile set 0 cuts it into 2 x 2 tiles, tile 1 showing image tile 1.
const char* kPixelTiles = R"(
tpag {
    entry sheet page 0 source 0 0 4 2
    entry left_whole page 1 source 0 0 4 2
    entry left_trimmed page 1 source 3 0 1 2 target 3 0 1 2 frame 4 2
    entry top_whole page 2 source 0 0 4 2
    entry top_trimmed page 2 source 2 1 2 1 target 2 1 2 1 frame 4 2
}
textures {
    page raw 4 2 pixels 000000ff 000000ff ff0000ff 00ff00ff 000000ff 000000ff 0000ffff ffffffff
    page raw 4 2 pixels 00000000 00000000 00000000 ff0000ff 00000000 00000000 00000000 0000ffff
    page raw 4 2 pixels 00000000 00000000 00000000 00000000 00000000 00000000 00ff00ff ffffffff
}
background ts {
    frame sheet
    tile_size 2 2
    columns 2
    frames_per_tile 1
    ids 0 1
}
background ts_left_whole {
    frame left_whole
    tile_size 2 2
    columns 2
    frames_per_tile 1
    ids 0 1
}
background ts_left_trimmed {
    frame left_trimmed
    tile_size 2 2
    columns 2
    frames_per_tile 1
    ids 0 1
}
background ts_top_whole {
    frame top_whole
    tile_size 2 2
    columns 2
    frames_per_tile 1
    ids 0 1
}
background ts_top_trimmed {
    frame top_trimmed
    tile_size 2 2
    columns 2
    frames_per_tile 1
    ids 0 1
}
)";

class TilePixels : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        Surfaces_Reset();
        MakeDevice(8, 8, kStartShowOnce, false);
        ASSERT_TRUE(LoadPackageSource(kPixelTiles));
        Layer_ResetState();
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_FlushBatch();
        GR_EndFrame(false);
        Layer_ResetState();
        Surfaces_Reset();
        AppSurface_Reset();
        GlPackageTest::TearDown();
    }

    // One cell of that word drawn at (2, 2) of a new 8 x 8 surface cleared to nothing.
    int32_t DrawCell(int32_t tileSet, uint32_t data) {
        const int32_t target = Surface_Create(8, 8, -1);
        Surface_SetTarget(0, target);
        GR_Clear(kPaper, 1.0f, 0, kClearAll);
        uint32_t cell = data;
        CLayerTilemapElement map{};
        map.m_type = LAYER_ELEMENT_TILEMAP;
        map.m_tileSetIndex = tileSet;
        map.m_width = map.m_height = 1;
        map.m_cells = &cell;
        map.m_mask = TILE_DEFAULT_MASK;
        const float cull[4] = {0, 0, 8, 8};
        Room_DrawTilemap(cull, nullptr, &map, 2, 2, 0);
        GR_FlushBatch();
        Surface_ResetTarget();
        return target;
    }

};

// The tile's four pixels where each cell word puts them (top-left, top-right, bottom-left,
// bottom-right of the cell): rotation turns the picture a quarter clockwise after mirror and flip,
// so the image's top-left pixel lands top-right.
TEST_F(TilePixels, MirrorFlipAndRotateTurnTheTile) {
    const struct {
        uint32_t data;
        uint32_t mask;
        uint32_t pixels[4];
    } cases[] = {
        {1, TILE_DEFAULT_MASK, {kRed, kGreen, kBlue, kWhite}},
        {1 | TILE_ROTATE, TILE_DEFAULT_MASK, {kBlue, kRed, kWhite, kGreen}},
        {1 | TILE_MIRROR, TILE_DEFAULT_MASK, {kGreen, kRed, kWhite, kBlue}},
        {1 | TILE_FLIP, TILE_DEFAULT_MASK, {kBlue, kWhite, kRed, kGreen}},
        {1 | TILE_MIRROR | TILE_ROTATE, TILE_DEFAULT_MASK, {kWhite, kGreen, kBlue, kRed}},
        {1 | TILE_MIRROR | TILE_FLIP | TILE_ROTATE, TILE_DEFAULT_MASK, {kGreen, kWhite, kRed, kBlue}},
        {1, 0x7FFFFFFEu, {kPaper, kPaper, kPaper, kPaper}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << std::hex << c.data << " mask " << c.mask);
        g_Rooms.layers.globalTileMask = c.mask;
        const int32_t target = DrawCell(0, c.data);
        const std::vector<uint32_t> got = Surface_GetPixels(target, 2, 2, 2, 2);
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.pixels[i]) << "pixel " << i;
        EXPECT_EQ(Surface_GetPixels(target, 1, 1, 1, 1).at(0), kPaper) << "nothing outside the cell";
        Surface_Free(target, true);
    }
    g_Rooms.layers.globalTileMask = TILE_DEFAULT_MASK;
}

// A tile set trimmed on its page (here into tile 1's own left column, or its top row) draws its
// tiles through the general part draw; turned and mirrored or flipped every way, each lands on
// the pixels the same tile set untrimmed gives.
TEST_F(TilePixels, TrimmedTileSetsTurnLikeWholeOnes) {
    constexpr int32_t kLeftWhole = 1, kLeftTrimmed = 2, kTopWhole = 3, kTopTrimmed = 4;
    const uint32_t words[] = {1,
                              1 | TILE_MIRROR,
                              1 | TILE_FLIP,
                              1 | TILE_ROTATE,
                              1 | TILE_MIRROR | TILE_ROTATE,
                              1 | TILE_FLIP | TILE_ROTATE,
                              1 | TILE_MIRROR | TILE_FLIP,
                              1 | TILE_MIRROR | TILE_FLIP | TILE_ROTATE};
    for (auto [whole, trimmed] : {std::pair{kLeftWhole, kLeftTrimmed}, std::pair{kTopWhole, kTopTrimmed}}) {
        for (uint32_t word : words) {
            SCOPED_TRACE(testing::Message() << "tile set " << trimmed << " word " << std::hex << word);
            const int32_t expected = DrawCell(whole, word);
            const int32_t got = DrawCell(trimmed, word);
            const std::vector<uint32_t> want = Surface_GetPixels(expected, 0, 0, 8, 8);
            const std::vector<uint32_t> have = Surface_GetPixels(got, 0, 0, 8, 8);
            ASSERT_EQ(want.size(), 64u);
            ASSERT_EQ(have.size(), 64u);
            int32_t drawn = 0;
            for (size_t i = 0; i < 64; ++i) {
                EXPECT_EQ(have[i], want[i]) << "pixel " << i % 8 << ", " << i / 8;
                drawn += want[i] != kPaper;
            }
            EXPECT_EQ(drawn, 2) << "the tile's two pixels that the trimming kept";
            Surface_Free(expected, true);
            Surface_Free(got, true);
        }
    }
}

} // namespace tile_draw_gl
} // namespace
