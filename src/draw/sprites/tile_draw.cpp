/*
 * Turns tile cell words into quads, for a whole tilemap or for a single tile. Both entry points
 * ask TileSet_Texture how the set is cut, mask the cell word with the global tile mask, find the
 * image tile in the set's id table, and then take one of two paths. The direct path works out
 * texture coordinates here and writes vertices into space reserved from the batch; the general
 * path hands each tile to Background_DrawGeneral. Image tile 0 draws nothing on either path.
 * Masking comes before the lookup because it can clear index bits as well as the turning bits.
 */
#include "draw/sprites/tile_draw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "draw/sprites/tile_set_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/tile_data.h"
#include "script/package/package_bytes.h"

namespace {

// The four corners of one tile at (x, y), strip order: the image tile's corners turned as the cell word says.
// Mirror and flip swap the texture's edges first; the rotation then takes each corner's
// coordinates from the corner a quarter turn back, so the quad keeps its own size.
void WriteDirectTile(TexturedVertex* out, const TileSetTexture& set, uint32_t columns, uint32_t imageTile,
                     uint32_t data, float x, float y, float z, float tw, float th, uint32_t colour) {
    // The pitch spans a tile and its borders, while the offset skips the first border. With 8
    // columns, image tile 10 is column 2, row 1, so uL is 2 pitches plus the offset. The caller
    // must have ruled out zero columns.
    float uL = static_cast<float>(imageTile % columns) * set.uPitch + set.uOffset;
    float vT = static_cast<float>(imageTile / columns) * set.vPitch + set.vOffset;
    float uR = uL + set.uTile, vB = vT + set.vTile;
    if ((data & TILE_MIRROR) != 0) std::swap(uL, uR);
    if ((data & TILE_FLIP) != 0) std::swap(vT, vB);
    // Top-left, top-right, bottom-left, bottom-right.
    float u[4] = {uL, uR, uL, uR}, v[4] = {vT, vT, vB, vB};
    // This reads the edges after the swaps above, so mirror and flip act on the unturned image.
    // The top-right corner now shows what was top-left, a clockwise quarter turn.
    if ((data & TILE_ROTATE) != 0) {
        u[0] = uL, v[0] = vB;
        u[1] = uL, v[1] = vT;
        u[2] = uR, v[2] = vB;
        u[3] = uR, v[3] = vT;
    }
    const float px[4] = {x, x + tw, x, x + tw}, py[4] = {y, y, y + th, y + th};
    for (int k = 0; k < 4; ++k) out[k] = {u[k], v[k], colour, px[k], py[k], z};
}

// One tile of a trimmed tile set through the general part draw: mirror and flip are negative
// scales, the rotation -90 degrees, each with the offset that keeps the tile inside its cell.
void DrawGeneralTile(CBackground* tileSet, const TileSetTexture& set, uint32_t imageTile, uint32_t data, float x,
                     float y, uint32_t colour, float alpha) {
    const float tw = static_cast<float>(tileSet->m_tileWidth), th = static_cast<float>(tileSet->m_tileHeight);
    const float bx = static_cast<float>(tileSet->m_tileBorderX), by = static_cast<float>(tileSet->m_tileBorderY);
    const uint32_t columns = tileSet->m_tileColumns;
    const float sx = set.pageScaleX, sy = set.pageScaleY;
    const float m = (data & TILE_MIRROR) != 0 ? -1.0f : 1.0f;
    const float f = (data & TILE_FLIP) != 0 ? -1.0f : 1.0f;
    const float hw = tw / 2.0f, hh = th / 2.0f;
    // The position is counted in frame pixels, a border on both sides of each tile, then scaled to
    // page pixels. With 16-pixel tiles, a border of 2 and column 2, that is 2 + 2 * 20 = 42 before
    // scaling.
    const float left = sx * (bx + static_cast<float>(imageTile % columns) * (tw + 2.0f * bx));
    const float top = sy * (by + static_cast<float>(imageTile / columns) * (th + 2.0f * by));
    const bool rotate = (data & TILE_ROTATE) != 0;
    // A negative scale draws backwards from its start, so a mirrored 16-pixel tile starts 16 to
    // the right. Under the rotation the tile's height runs leftwards from the start, so an
    // unflipped tile starts th to the right and a flipped one at 0; mirror then moves y instead of
    // x.
    const float offsetX = rotate ? hh + hh * f : hw - hw * m;
    const float offsetY = rotate ? hw - hw * m : hh - hh * f;
    // Dividing the scale by the page scale undoes the scaling of the part: at sx 0.5 a 16-pixel
    // tile is an 8-pixel part drawn at 2, so it still fills its cell.
    Background_DrawGeneral(tileSet, left, top, tw * sx, th * sy, x + offsetX, y + offsetY, m / sx, f / sy,
                           rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

// Converts a cell position to an integer without the undefined cast of an out-of-range float. The
// negated comparison also catches NaN, which becomes INT32_MIN.
int32_t TruncateCell(float value) {
    // Far outside the map either way; the range is clamped to the map afterwards.
    if (!(value > -2147483648.0f)) return INT32_MIN;
    // The test is against 2^31 because INT32_MAX itself has no exact float.
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

void Room_DrawTilemap(const float cull[4], CLayer* layer, CLayerTilemapElement* tilemap, float x, float y, float z) {
    if (tilemap == nullptr || !Background_Exists(tilemap->m_tileSetIndex)) return;
    CBackground* tileSet = Background_Find(tilemap->m_tileSetIndex);
    const TileSetTexture set = TileSet_Texture(tileSet);
    // The mode is tested first: a null tile set gives None, so the later tests never read through
    // it. The size and column tests keep the divisions below away from zero.
    if (set.mode == TileSetMode::None || tilemap->m_cells == nullptr || tileSet->m_tileColumns == 0 ||
        tileSet->m_tileWidth <= 0 || tileSet->m_tileHeight <= 0)
        return;
    if (layer != nullptr) {
        // With a layer, the x, y and z passed in are overwritten and have no effect.
        x = tilemap->m_x + layer->m_x;
        y = tilemap->m_y + layer->m_y;
        z = GR_GetDrawDepth();
    }
    const uint32_t mask = tilemap->m_mask & g_Rooms.layers.globalTileMask;
    // The frame within the tiles' own frames, taken once for the whole map.
    const int32_t frames = tileSet->m_framesPerTile;
    if (frames <= 0 || tileSet->m_tileCount <= 0) return;
    const int32_t frame = TileData_OwnFrame(static_cast<int32_t>(tilemap->m_animationClock), frames);
    const auto tileCount = static_cast<uint32_t>(tileSet->m_tileCount);
    const uint8_t* ids = tileSet->m_tileIds;
    if (ids == nullptr) return;
    // Gives the image tile for a masked cell word, or 0 for the empty index and for indexes past
    // the tile count, so bad map data never reads outside the tile rows. The frames of one tile
    // lie side by side: index 3 with 4 frames at frame 2 is entry 14, byte 56. The size_t casts
    // keep that product from overflowing 32 bits.
    auto imageTileOf = [&](uint32_t data) -> uint32_t {
        const uint32_t index = TileData_Index(data);
        if (index == 0 || index >= tileCount) return 0u;
        return Package_ReadU32(ids + 4 * (static_cast<size_t>(index) * static_cast<size_t>(frames) +
                                          static_cast<size_t>(frame)));
    };
    const int32_t width = tilemap->m_width, height = tilemap->m_height;
    const int32_t tileWidth = tileSet->m_tileWidth, tileHeight = tileSet->m_tileHeight;
    const float tw = static_cast<float>(tileWidth), th = static_cast<float>(tileHeight);

    // This path uses neither the cull rectangle nor z, and draws in plain white at full alpha.
    if (set.mode == TileSetMode::General) {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column) {
                const uint32_t data = tilemap->m_cells[static_cast<size_t>(row) * width + column] & mask;
                const uint32_t imageTile = imageTileOf(data);
                if (imageTile == 0) continue;
                DrawGeneralTile(tileSet, set, imageTile, data, x + static_cast<float>(column) * tw,
                                y + static_cast<float>(row) * th, 0xFFFFFFFFu, 1.0f);
            }
        return;
    }

    const float originX = std::trunc(x), originY = std::trunc(y);
    // Truncation finds the cell holding the left edge, and the added tile width makes the end
    // exclusive. With the map at 0, 16-pixel tiles and a cull from 100 to 200, the columns are 6
    // up to but not including 13; column 12 covers 192 to 208.
    const int32_t firstColumn = std::max(0, TruncateCell((cull[0] - originX) / tw));
    const int32_t endColumn = std::min(width, TruncateCell((cull[2] - originX + tw) / tw));
    const int32_t firstRow = std::max(0, TruncateCell((cull[1] - originY) / th));
    const int32_t endRow = std::min(height, TruncateCell((cull[3] - originY + th) / th));
    // Leaving here also protects the subtraction below, which could overflow if an end is
    // INT32_MIN.
    if (firstColumn >= endColumn || firstRow >= endRow) return;

    // Reserved a chunk at a time, empty cells counted too: one reservation for up to the batch's
    // worth of quads, the unused tail given back at the end.
    const int64_t chunkQuads = std::max(1, GR_GetMaxBatchVertices() / 4);
    // Counts the cells still to visit, the current one included. It drops in the loop header, so
    // skipped empty cells are counted off too.
    int64_t unvisited = static_cast<int64_t>(endColumn - firstColumn) * (endRow - firstRow);
    TexturedVertex* out = nullptr;
    int64_t room = 0;
    const uint32_t columns = tileSet->m_tileColumns;
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* cells = tilemap->m_cells + static_cast<size_t>(row) * width;
        const float cellY = y + static_cast<float>(row) * th;
        for (int32_t column = firstColumn; column < endColumn; ++column, --unvisited) {
            const uint32_t data = cells[column] & mask;
            const uint32_t imageTile = imageTileOf(data);
            if (imageTile == 0) continue;
            // Space is reserved only when a tile needs it, so a view of empty cells reserves
            // nothing. As room is the smaller of the cells left and a chunk, it can run out only
            // at a chunk's end, where the next tile reserves again.
            if (room == 0) {
                room = std::min(unvisited, chunkQuads);
                out = GR_AllocQuads(set.texture, QuadOrder::Strip, static_cast<int32_t>(room));
            }
            WriteDirectTile(out, set, columns, imageTile, data, x + static_cast<float>(column) * tw, cellY, z, tw, th,
                            0xFFFFFFFFu);
            out += 4;
            --room;
        }
    }
    // If 30 cells were left at the last reservation and 12 held tiles, 18 quads, or 72 vertices,
    // go back. Left in place, they would be drawn with unwritten contents.
    if (room > 0) GR_UnallocVerts(static_cast<int32_t>(room * 4));
}

void Tile_Draw(CBackground* tileSet, uint32_t data, int32_t frame, float x, float y, float z) {
    const TileSetTexture set = TileSet_Texture(tileSet);
    // A null tile set stops here through mode None, before its columns are read.
    if (set.mode == TileSetMode::None || tileSet->m_tileColumns == 0) return;
    data &= g_Rooms.layers.globalTileMask;
    const uint32_t imageTile = TileData_ImageTile(tileSet, TileData_Index(data), frame);
    if (imageTile == 0) return;
    if (set.mode == TileSetMode::General) {
        // The general draw takes alpha separately, so the colour loses its top byte; the direct
        // path below passes the whole colour word. z is used only there.
        DrawGeneralTile(tileSet, set, imageTile, data, x, y, Draw_GetColour() & 0xFFFFFFu, Draw_GetAlpha());
        return;
    }
    TexturedVertex* out = GR_AllocQuads(set.texture, QuadOrder::Strip, 1);
    WriteDirectTile(out, set, tileSet->m_tileColumns, imageTile, data, x, y, z,
                    static_cast<float>(tileSet->m_tileWidth), static_cast<float>(tileSet->m_tileHeight),
                    Draw_GetColour());
}
