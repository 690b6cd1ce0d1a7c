/*
 * Reads tile sets from packages built out of text and checks what the background table, the
 * texture coordinates and the tile images make of them. Each case holds a LoadedPackage, and the
 * table lasts only as long as that object, so pointers from Background_Find are used only while it
 * is in scope. Fields and tile images are checked by direct calls; the built-ins go through Value
 * and Call, which answer with text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "layer_builtins_support.h"
#include "objects/asset_names.h"
#include "packbuilder/source.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/tile_data.h"
#include "rooms/tiles/tileset_uvs.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// Two tile sets on a 1024 x 1024 page, an empty slot and a name used twice.
const char* kTileSets = R"(
tpag {
    entry whole page 0 source 0 0 1024 1024
    entry part page 0 source 512 256 64 32 target 4 2 64 32 frame 72 36
}
textures {
    page png 1024 1024
}
background ts_grid {
    frame whole
    transparent 1
    tile_size 16 8
    border 2 1
    columns 4
    frames_per_tile 2
    frame_length 100000
    ids 0 0 1 2 3 4
}
background none
background ts_part {
    frame part
    version 1
    tile_size 16 16
}
background ts_grid {
    tile_size 32 32
}
)";

TEST(Backgrounds, TheTileSetOfANewerPackageIsReadAndLookedUp) {
    LoadedPackage p(kTileSets);
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    ASSERT_EQ(Background_Count(), 4);
    const CBackground* grid = Background_Find(0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_width, 1024);
    EXPECT_EQ(grid->m_height, 1024);
    EXPECT_TRUE(grid->m_transparent);
    EXPECT_FALSE(grid->m_smooth);
    EXPECT_EQ(grid->m_tileWidth, 16);
    EXPECT_EQ(grid->m_tileHeight, 8);
    EXPECT_EQ(grid->m_tileBorderX, 2);
    EXPECT_EQ(grid->m_tileBorderY, 1);
    EXPECT_EQ(grid->m_tileColumns, 4u);
    EXPECT_EQ(grid->m_framesPerTile, 2);
    // The count follows from the ids: six ids at two frames per tile make 6 / 2 = 3 tiles.
    EXPECT_EQ(grid->m_tileCount, 3);
    EXPECT_EQ(grid->m_frameLength, 100000);
    // Ids are stored tile by tile, so tile 2, frame 1 is at 2 * 2 + 1 = 5, the last of the six.
    EXPECT_EQ(grid->TileId(2, 1), 4u);
    EXPECT_EQ(grid->GetTexture(), reinterpret_cast<intptr_t>(grid->m_pageEntry));
    // Tile set data version 1: no tile set, whatever the record holds.
    const CBackground* part = Background_Find(2);
    ASSERT_NE(part, nullptr);
    // The width is that of the whole frame, 72, not of the 64-pixel piece stored on the page.
    EXPECT_EQ(part->m_width, 72);
    EXPECT_EQ(part->m_tileWidth, 0);
    EXPECT_EQ(part->m_tileIds, nullptr);
    // Lookups: an empty slot, names compared byte for byte, the lower index of a shared name.
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(-1), "<undefined>");
    EXPECT_EQ(Background_Find(4), nullptr);
    EXPECT_EQ(Background_FindByName("ts_grid"), 0);
    EXPECT_EQ(Background_FindByName("TS_GRID"), -1);
    EXPECT_EQ(Background_FindByName("ts_part"), 2);
    EXPECT_STREQ(Asset_GetName(2, 4), "ts_part");
    EXPECT_STREQ(Asset_GetName(0, 9), "ts_grid");
    // The empty slot gives null here, where Background_GetName gives the text "<undefined>".
    EXPECT_EQ(Asset_GetName(1, 4), nullptr);
    EXPECT_EQ(Value("tileset_get_name", {2}), "\"ts_part\"");
    EXPECT_EQ(Value("tileset_get_texture", {0}), "ptr");
    EXPECT_EQ(Call("tileset_get_texture", {1}).error, "Trying to get texture from non-existing background.");
}

TEST(Backgrounds, TextureCoordinatesOfAFrameOnItsPage) {
    LoadedPackage p(kTileSets);
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    EXPECT_EQ(Value("tileset_get_uvs", {0}), "[0, 0, 1, 1, 0, 0, 1, 1]");
    double uvs[8];
    Tileset_GetUvs(Background_Find(2), uvs);
    // The first four are page fractions: 512 / 1024, 256 / 1024, (512 + 64) / 1024 and (256 + 32)
    // / 1024. Then come the piece's offset in the frame, in pixels, and the shares of the 72 x 36
    // frame it fills.
    const double expected[8] = {0.5, 0.25, 0.5625, 0.28125, 4, 2, 64.0 / 72.0, 32.0 / 36.0};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(uvs[i], expected[i]) << i;
    // Without a frame the whole texture.
    EXPECT_EQ(Value("tileset_get_uvs", {3}), "[0, 0, 1, 1, 0, 0, 1, 1]");
}

TEST(Backgrounds, OlderPackagesAndEmptyChunksHoldNoTileSets) {
    {
        // The same tile sets under an older format: the slots are still filled, but the tile
        // fields stay 0.
        LoadedPackage p(std::string("gen8 {\n    format 1\n}\n") + kTileSets);
        ASSERT_TRUE(p.Loaded()) << p.Errors();
        ASSERT_NE(Background_Find(0), nullptr);
        EXPECT_EQ(Background_Find(0)->m_tileCount, 0);
        EXPECT_EQ(Background_Find(0)->m_framesPerTile, 0);
        EXPECT_EQ(Background_Find(0)->m_tileIds, nullptr);
    }
    EXPECT_EQ(Background_Count(), 0) << "the table goes with the package";
    uint8_t empty[4] = {0, 0, 0, 0};
    // Four zero bytes load with success and leave an empty table; having nothing to read is no
    // failure.
    EXPECT_TRUE(Background_Load(empty, 4, nullptr));
    EXPECT_EQ(Background_Count(), 0);
    EXPECT_FALSE(Background_Exists(0));
}

// A tile set of 0 frames per tile has no tile ids: it shows nothing, and never divides by zero.
TEST(Backgrounds, ImageTilesOfAnimatedAndFramelessTileSets) {
    LoadedPackage p(R"(
background ts {
    tile_size 8 8
    frames_per_tile 4
    ids 0 0 0 0 1 2 3 4 5 6 7 8
}
background still {
    tile_size 8 8
    frames_per_tile 0
    tile_count 3
}
)");
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    const CBackground* ts = Background_Find(0);
    EXPECT_EQ(TileData_ImageTile(ts, 1, 0), 1u);
    // Frames wrap: 5 modulo 4 is 1, so the id is at 1 * 4 + 1 = 5, which holds 2.
    EXPECT_EQ(TileData_ImageTile(ts, 1, 5), 2u);
    // Negative frames count back within the tile's own frames, never into the previous tile's.
    EXPECT_EQ(TileData_ImageTile(ts, 2, -1), 8u) << "tile 2's last frame";
    EXPECT_EQ(TileData_ImageTile(ts, 2, -4), 5u) << "a whole cycle back is frame 0";
    // -6 wraps to frame 2, and 2 * 4 + 2 = 10 holds id 7.
    EXPECT_EQ(TileData_ImageTile(ts, 2, -6), 7u);
    EXPECT_EQ(TileData_ImageTile(ts, 1, -1), 4u);
    EXPECT_EQ(TileData_ImageTile(ts, 0, 0), 0u);
    EXPECT_EQ(TileData_ImageTile(ts, 3, 0), 0u) << "an index past the tile count";
    // The tile count is given as 3, so index 1 is in range and the 0 comes from the missing
    // frames.
    EXPECT_EQ(TileData_ImageTile(Background_Find(1), 1, 3), 0u);
}

} // namespace
