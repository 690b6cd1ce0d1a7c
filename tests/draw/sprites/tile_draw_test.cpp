#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "draw/particles/particles.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/room_draw.h"
#include "draw/sprites/tile_draw.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/tile_data.h"
#include "script/gc/collector.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/vertex_capture.h"
#include "support/vm_fixture.h"

namespace {

// One 64 x 16 page holding a row of four 16 x 16 tiles; its texel size is 1/64 by 1/16, so image
// tile n spans u = n / 4 to (n + 1) / 4 and v = 0 to 1.
// ts (0): four still tiles, index n showing image tile n. anim (1): three tiles of four frames of
// 100 ms each. ts_trimmed (2): ts with its top row trimmed off the page. spr_strip (sprite 0) is
// the same page as a sprite, for tile elements.
const char* kTileSource = R"(
object obj_plain {
}
tpag {
    entry sheet page 0 source 0 0 64 16
    entry trimmed page 0 source 0 0 64 15 target 0 1 64 15 frame 64 16
}
textures {
    page raw 64 16 colour 0xFFFFFFFF
}
background ts {
    frame sheet
    tile_size 16 16
    columns 4
    frames_per_tile 1
    ids 0 1 2 3
}
background anim {
    frame sheet
    tile_size 16 16
    columns 4
    frames_per_tile 4
    frame_length 100000
    ids 0 0 0 0 1 2 3 1 2 3 1 3
}
background ts_trimmed {
    frame trimmed
    tile_size 16 16
    columns 4
    frames_per_tile 1
    ids 0 1 2 3
}
sprite spr_strip {
    size 64 16
    bbox 0 0 63 15
    frames sheet
}
)";

constexpr int32_t kStill = 0, kAnimated = 1, kTrimmed = 2, kStripSprite = 0, kPlainObject = 0;

// The left texture edge of image tile n.
float TileU(int32_t n) { return static_cast<float>(n) * 0.25f; }

// A current room of the newer format over a device that keeps what it is handed.
class TileDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.Prepare();
        ASSERT_TRUE(Object_Prepare());
        Object_BuildEventLists();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Layer_ResetState();
        Particles_Reset();
        EmbeddedTextures_InitProgram();
        Particles_CreateTextures();
        m_fps = FrameTimer_GetFPS(&GameSpeedTimer);
        Room_SetCurrent(m_room);
        GR_SetDrawDepth(0.0f);
        m_capture->Take();
    }
    void TearDown() override {
        Particles_Reset();
        Layer_ClearRoom(m_room);
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        MemoryManager_Free(m_room->m_tiles);
        m_room->m_tiles = nullptr;
        m_room->m_tileCount = 0;
        delete m_room;
        Room_SetCurrent(nullptr);
        Layer_ResetState();
        Object_FreeEventLists();
        FrameTimer_SetFPS(&GameSpeedTimer, m_fps);
        RunSettings_SetNewPackageFormat(m_newer);
    }

    // A map of that size on a new layer (or standing alone when `layer` is false), every cell `data`.
    CLayerTilemapElement* Map(int32_t tileSet, int32_t width, int32_t height, uint32_t data, float x = 0,
                              float y = 0, CLayer* layer = nullptr) {
        CLayerTilemapElement* map = Layer_NewTilemapElement();
        map->m_tileSetIndex = tileSet;
        map->m_x = x;
        map->m_y = y;
        map->m_width = width;
        map->m_height = height;
        map->m_cells = static_cast<uint32_t*>(
            MEMORY_ALLOC_ZERO(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t)));
        for (int32_t i = 0; i < width * height; ++i) map->m_cells[i] = data;
        Layer_AddElement(m_room, layer != nullptr ? layer : Layer_Create(m_room, 0, nullptr), map, false);
        return map;
    }
    CInstance* Add(float depth, uint32_t blend) {
        auto* instance = new CInstance(20, 20, 100001 + static_cast<int32_t>(m_instances.size()), kPlainObject, true);
        instance->m_instanceFlags |= INSTANCE_VISIBLE;
        instance->i_spriteindex = kStripSprite;
        instance->i_imageblend = blend;
        instance->i_depth = depth;
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        return instance;
    }
    std::vector<TexturedVertex> Vertices() { return m_capture->TakeVertices(); }

    std::unique_ptr<VertexCapture> m_capture = std::make_unique<VertexCapture>(200, 200);
    LoadedPackage m_package{kTileSource};
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
    bool m_newer = false;
    double m_fps = 0;
};

// The cull range starts at the first column that reaches the view: a map at x = -40 of 16-pixel
// tiles seen from 0 starts at column 2 (x -8) and ends with the column that holds 100.
TEST_F(TileDraw, OnlyTheColumnsAndRowsInTheViewAreWritten) {
    CLayerTilemapElement* map = Map(kStill, 20, 20, 1, -40, 0);
    const struct {
        float cull[4];
        float firstX, firstY;
        size_t quads;
    } cases[] = {
        {{0, 0, 100, 16}, -8, 0, 7 * 2},
        {{0, 40, 100, 41}, -8, 32, 7},
        {{0, 40, 100, 50}, -8, 32, 7 * 2},
        {{-100, -100, -41, -1}, 0, 0, 0},
        {{300, 0, 400, 16}, 0, 0, 0},
        {{-1000, -1000, 1000, 1000}, -40, 0, 20 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.cull[0] << "," << c.cull[1] << " to " << c.cull[2] << ","
                                        << c.cull[3]);
        Room_DrawTilemap(c.cull, map->m_layer, map, 0, 0, 0);
        const std::vector<TexturedVertex> v = Vertices();
        ASSERT_EQ(v.size(), c.quads * 6);
        if (c.quads == 0) continue;
        EXPECT_EQ(v[0].x, c.firstX);
        EXPECT_EQ(v[0].y, c.firstY);
    }
}

// Six vertices a tile in the order top-left, top-right, bottom-left, bottom-left, top-right,
// bottom-right, at the layer's depth; the texture edges swapped by mirror and flip.
TEST_F(TileDraw, EachTileIsTwoTrianglesOfItsImageTile) {
    CLayer* layer = Layer_Create(m_room, 0, nullptr);
    layer->m_x = 5;
    layer->m_y = 7;
    CLayerTilemapElement* map = Map(kStill, 1, 1, 2, 10, 20, layer);
    const float cull[4] = {0, 0, 200, 200};
    const struct {
        uint32_t data;
        float uLeft, uRight, vTop, vBottom;
    } cases[] = {
        {2, TileU(2), TileU(3), 0, 1},
        {2 | TILE_MIRROR, TileU(3), TileU(2), 0, 1},
        {2 | TILE_FLIP, TileU(2), TileU(3), 1, 0},
        {2 | TILE_MIRROR | TILE_FLIP, TileU(3), TileU(2), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.data);
        map->m_cells[0] = c.data;
        GR_SetDrawDepth(30.0f);
        Room_DrawTilemap(cull, layer, map, 0, 0, 0);
        const std::vector<TexturedVertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        const float x[6] = {15, 31, 15, 15, 31, 31}, y[6] = {27, 27, 43, 43, 27, 43};
        const float u[6] = {c.uLeft, c.uRight, c.uLeft, c.uLeft, c.uRight, c.uRight};
        const float vv[6] = {c.vTop, c.vTop, c.vBottom, c.vBottom, c.vTop, c.vBottom};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].x, x[i]) << i;
            EXPECT_EQ(v[i].y, y[i]) << i;
            EXPECT_EQ(v[i].u, u[i]) << i;
            EXPECT_EQ(v[i].v, vv[i]) << i;
            EXPECT_EQ(v[i].z, 30.0f) << i;
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
        }
    }
}

// Cells that are empty, past the tile set's count or resolve to image tile 0 are skipped; the map's
// mask and the global one take bits off the index before anything is looked up.
TEST_F(TileDraw, MasksAndEmptyCellsDrawNothing) {
    CLayerTilemapElement* map = Map(kStill, 1, 1, 0);
    const float cull[4] = {0, 0, 200, 200};
    const struct {
        int32_t tileSet;
        uint32_t data, mapMask, globalMask;
        int32_t imageTile; // -1: nothing drawn
    } cases[] = {
        {kStill, 0, 0x7FFFFFFF, 0x7FFFFFFF, -1},
        {kStill, 4, 0x7FFFFFFF, 0x7FFFFFFF, -1},
        {kStill, 1, 0x7FFFFFFF, 0x7FFFFFFE, -1},
        {kStill, 3, 0x7FFFFFFF, 0x7FFFFFFE, 2},
        {kStill, 3, 0x7FFFFFFD, 0x7FFFFFFF, 1},
        {kStill, 3 | 0x80000, 0x7FFFFFFF, 0x7FFFFFFF, 3},
        {kAnimated, 0, 0x7FFFFFFF, 0x7FFFFFFF, -1},
        {kAnimated, 1, 0x7FFFFFFF, 0x7FFFFFFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.data << " " << c.mapMask << " " << c.globalMask);
        map->m_tileSetIndex = c.tileSet;
        map->m_cells[0] = c.data;
        map->m_mask = c.mapMask;
        g_Rooms.layers.globalTileMask = c.globalMask;
        Room_DrawTilemap(cull, map->m_layer, map, 0, 0, 0);
        const std::vector<TexturedVertex> v = Vertices();
        if (c.imageTile < 0) {
            EXPECT_TRUE(v.empty());
        } else {
            ASSERT_EQ(v.size(), 6u);
            EXPECT_EQ(v[0].u, TileU(c.imageTile));
        }
    }
    g_Rooms.layers.globalTileMask = TILE_DEFAULT_MASK;
}

// Vertices are reserved for up to the batch's worth of quads at once, empty cells of the range
// counted, and what the last reservation did not use is given back.
TEST_F(TileDraw, VerticesAreReservedAChunkAtATime) {
    const int32_t chunk = GR_GetMaxBatchVertices() / 4; // four vertices a quad
    const float cull[4] = {0, 0, 1600, 480};
    CLayerTilemapElement* full = Map(kStill, 100, 30, 1);
    CLayerTilemapElement* sparse = Map(kStill, 100, 30, 0);
    sparse->m_cells[1500] = 2;
    sparse->m_cells[2999] = 3;
    const struct {
        const char* name;
        CLayerTilemapElement* map;
        int32_t reservations;
        size_t quads;
    } cases[] = {
        {"full", full, (3000 + chunk - 1) / chunk, 3000},
        {"two cells", sparse, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VertexBatch_ResetCounters();
        Room_DrawTilemap(cull, c.map->m_layer, c.map, 0, 0, 0);
        EXPECT_EQ(VertexBatch_Figures().reservations, c.reservations);
        EXPECT_EQ(Vertices().size(), c.quads * 6);
    }
}

// The tile set's clock moves a frame per frame length; the cell shows the image tile of the frame
// the clock has reached.
TEST_F(TileDraw, AnimatedTilesFollowTheClock) {
    FrameTimer_SetFPS(&GameSpeedTimer, 10);
    CLayerTilemapElement* map = Map(kAnimated, 1, 1, 1);
    const float cull[4] = {0, 0, 200, 200};
    const int32_t shown[] = {1, 2, 3, 1, 1};
    for (int32_t step = 0; step < 5; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Room_DrawTilemap(cull, map->m_layer, map, 0, 0, 0);
        const std::vector<TexturedVertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].u, TileU(shown[step]));
        m_room->UpdateLayers();
    }
}

// A tile element is culled by its span after the layer's offset.
TEST_F(TileDraw, TileElementsAreCulledAfterTheLayerOffset) {
    CLayer* layer = Layer_Create(m_room, 0, "tiles");
    layer->m_x = 100;
    CLayerTileElement* tile = Layer_NewTileElement();
    tile->m_visible = 1;
    tile->m_index = kStripSprite;
    tile->m_width = 32;
    tile->m_height = 16;
    tile->m_left = 16;
    tile->m_xscale = tile->m_yscale = 1;
    tile->m_colour = 0xFFFFFF;
    tile->m_alpha = 1;
    Layer_AddElement(m_room, layer, tile, false);
    const float view[4] = {50, 0, 150, 100};
    const struct {
        float x, xscale;
        bool visible;
        bool drawn;
        float left;
    } cases[] = {
        {0, 1, true, true, 100}, {200, 1, true, false, 0}, {-82, 1, true, true, 18},
        {-83, 1, true, false, 0}, {-25, -1, true, true, 43}, {0, 1, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " scale " << c.xscale);
        tile->m_x = c.x;
        tile->m_xscale = c.xscale;
        tile->m_visible = c.visible ? 1 : 0;
        Room_DrawLayers(view);
        const std::vector<TexturedVertex> v = Vertices();
        if (!c.drawn) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(std::min(v[0].x, v[1].x), c.left);
        EXPECT_EQ(std::min(v[0].u, v[1].u), 0.25f) << "the part starts at its source left";
    }
}

// draw_tile reads the cell word through the global mask and its frame within the tile's own
// frames (-1 is the tile's last frame), in the draw colour, at the calling depth.
TEST_F(TileDraw, DrawTileTakesTheTilesOwnFrames) {
    GR_SetDrawDepth(12.0f);
    const struct {
        int32_t tileSet;
        double data, frame;
        int32_t imageTile; // -1 nothing
        const char* console;
    } cases[] = {
        {kAnimated, 2, -1, 3, ""},
        {kAnimated, 2, -4, 2, ""},
        {kAnimated, 1, 5, 2, ""},
        {kAnimated, 2 | TILE_MIRROR, 0, 2, ""},
        {kAnimated, 3, 0, -1, "draw_tile() - tile index outside tile set count\n"},
        {7, 1, 0, -1, "draw_tile() - couldn't find specified tilemap\n"},
        {kStill, 0, 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.data << " frame " << c.frame);
        ConsoleCapture console;
        const RValue result = CallBuiltin(
            "draw_tile", {RValue_Number(c.tileSet), RValue_Number(c.data), RValue_Number(c.frame), RValue_Number(40),
                          RValue_Number(50)});
        EXPECT_EQ(result.real, -1.0);
        EXPECT_EQ(console.Output(), c.console);
        const std::vector<TexturedVertex> v = Vertices();
        if (c.imageTile < 0) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 6u);
        const bool mirrored = (static_cast<uint32_t>(c.data) & TILE_MIRROR) != 0;
        EXPECT_EQ(v[0].u, TileU(c.imageTile + (mirrored ? 1 : 0)));
        EXPECT_EQ(v[0].x, 40.0f);
        EXPECT_EQ(v[0].y, 50.0f);
        EXPECT_EQ(v[0].z, 12.0f);
    }
}

// A tile set trimmed on its page draws each tile through the general part draw: mirrored or
// flipped, the tile stays inside its own cell and fills what the trimming left of it.
TEST_F(TileDraw, TrimmedTileSetsKeepEachTileInItsCell) {
    const uint32_t words[] = {1, 1 | TILE_MIRROR, 1 | TILE_FLIP, 1 | TILE_MIRROR | TILE_FLIP};
    CLayerTilemapElement* map = Map(kTrimmed, 3, 1, 0, 32, 48);
    const float cull[4] = {1000, 1000, 1001, 1001};
    for (uint32_t word : words) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        map->m_cells[1] = word;
        Room_DrawTilemap(cull, map->m_layer, map, 0, 0, 0);
        const std::vector<TexturedVertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u) << "every cell is visited, the view notwithstanding; the empty ones draw nothing";
        float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
        for (const TexturedVertex& vertex : v) {
            left = std::min(left, vertex.x), right = std::max(right, vertex.x);
            top = std::min(top, vertex.y), bottom = std::max(bottom, vertex.y);
        }
        EXPECT_GE(left, 47.999f);
        EXPECT_LE(right, 64.001f);
        EXPECT_GE(top, 47.999f);
        EXPECT_LE(bottom, 64.001f);
        EXPECT_GT(right - left, 14.9f);
        EXPECT_GT(bottom - top, 14.9f);
    }
}

// draw_tilemap draws the whole map at the place it is given, whatever its layer's offset.
TEST_F(TileDraw, DrawTilemapPlacesTheMapItself) {
    CLayer* layer = Layer_Create(m_room, 0, nullptr);
    layer->m_x = 500;
    CLayerTilemapElement* map = Map(kStill, 2, 1, 1, 300, 300, layer);
    GR_SetDrawDepth(-3.0f);
    EXPECT_EQ(CallBuiltinReal("draw_tilemap", {RValue_Number(map->m_id), RValue_Number(8), RValue_Number(9)}), -1.0);
    const std::vector<TexturedVertex> v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 8.0f);
    EXPECT_EQ(v[0].y, 9.0f);
    EXPECT_EQ(v[6].x, 24.0f);
    EXPECT_EQ(v[0].z, -3.0f);
    ConsoleCapture console;
    CallBuiltin("draw_tilemap", {RValue_Number(layer->m_id), RValue_Number(0), RValue_Number(0)});
    EXPECT_EQ(console.Output(), "draw_tilemap() - couldn't find specified tilemap\n");
}

// A room without layers: its legacy backgrounds behind and in front of the content, and at one
// depth the instance first, then the particles, then the tile.
TEST_F(TileDraw, LegacyRoomsMergeTilesAndDrawTheirBackgrounds) {
    RunSettings_SetNewPackageFormat(false);
    Add(0, 0x0000AA);
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, 100, 100);
    ParticleType_SetShape(type, PT_SHAPE_SQUARE);
    const int32_t system = ParticleSystem_Create(-1, false);
    Particles_CreateColour(system, 50, 50, type, 0x0000BB, 1);
    m_room->m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(2 * sizeof(CRoomTile)));
    m_room->m_tileCount = 2;
    m_room->m_tiles[0] = CRoomTile{60, 60, kStill, 0, 0, 16, 16, -5.0f, 1, 1, 1, 0x0000DD, 1, true};
    m_room->m_tiles[1] = CRoomTile{60, 60, kStill, 0, 0, 16, 16, 0.0f, 2, 1, 1, 0x0000CC, 1, true};
    CRoomBackground back{true, false, kStill, 4, 6, false, false, 2, 0, 1, 1, 0x0000E1, 1};
    CRoomBackground front{true, true, kStill, 0, 0, false, false, 0, 0, 1, 1, 0x0000E2, 1};
    CRoomBackground hidden{false, false, kStill, 0, 0, false, false, 0, 0, 1, 1, 0x0000E3, 1};
    m_room->m_backgrounds[0] = front;
    m_room->m_backgrounds[1] = back;
    m_room->m_backgrounds[2] = hidden;
    m_room->m_showColour = false;
    m_room->m_clearDisplayBuffer = false;
    const float view[4] = {0, 0, 200, 200};
    for (int32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Room_DrawView(view);
        std::vector<std::string> order;
        std::vector<float> backX;
        const std::vector<TexturedVertex> v = Vertices();
        for (size_t at = 0; at + 6 <= v.size(); at += 6) {
            char text[32];
            std::snprintf(text, sizeof text, "%02x z%g", v[at].colour & 0xFFu, static_cast<double>(v[at].z));
            order.push_back(text);
            if ((v[at].colour & 0xFFu) == 0xE1) backX.push_back(v[at].x);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"e1 z12000", "aa z0", "bb z0", "cc z0", "dd z-5", "e2 z-12000"}));
        ASSERT_EQ(backX.size(), 1u);
        EXPECT_EQ(backX[0], 4.0f + 2.0f * static_cast<float>(frame)) << "the background moves 2 pixels a frame";
        m_room->ScrollBackgrounds();
    }
}

} // namespace
