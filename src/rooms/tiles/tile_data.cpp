#include "rooms/tiles/tile_data.h"

#include <cmath>

#include "rooms/layers/layer.h"
#include "rooms/tiles/background.h"
#include "script/values/number_truncation.h"

uint32_t TileData_ImageTile(const CBackground* tileSet, uint32_t index, int32_t frame) {
    if (tileSet == nullptr || index == 0 || index >= static_cast<uint32_t>(tileSet->m_tileCount > 0 ? tileSet->m_tileCount : 0))
        return 0;
    // A tile set without frames per tile has no tile ids at all: it shows nothing, and nothing is
    // divided by zero.
    const int32_t frames = tileSet->m_framesPerTile;
    if (frames <= 0) return 0;
    // A negative frame counts back from the tile's own last frame: a truncating remainder would
    // read the previous tile's frames.
    return tileSet->TileId(static_cast<int32_t>(index), TileData_OwnFrame(frame, frames));
}

bool Tilemap_PixelToCell(const CLayerTilemapElement* tilemap, const CLayer* layer, const CBackground* tileSet, float x,
                         float y, int32_t* column, int32_t* row) {
    const float originX = tilemap->m_x + layer->m_x;
    const float originY = tilemap->m_y + layer->m_y;
    // Integer products in 64 bits, then as floats.
    const auto extentX = static_cast<float>(static_cast<int64_t>(tileSet->m_tileWidth) * tilemap->m_width);
    const auto extentY = static_cast<float>(static_cast<int64_t>(tileSet->m_tileHeight) * tilemap->m_height);
    const float lx = x - originX;
    const float ly = y - originY;
    if (!(lx >= 0.0f && lx < extentX && ly >= 0.0f && ly < extentY)) return false;
    const float stepX = 1.0f / static_cast<float>(tileSet->m_tileWidth);
    const float stepY = 1.0f / static_cast<float>(tileSet->m_tileHeight);
    *column = TruncateToInt32(std::floor(lx * stepX));
    *row = TruncateToInt32(std::floor(ly * stepY));
    return true;
}
