#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;

// A tilemap's cells drawn from its tile set. With a layer the map stands at its position plus the
// layer's offset, at the current draw depth; without one at (x, y), depth z. Only the cells that
// overlap the cull rectangle (left, top, right, bottom) are visited, their vertices written
// straight into the batch in chunks; a tile set trimmed on its page draws every cell one by one.
void Room_DrawTilemap(const float cull[4], CLayer* layer, CLayerTilemapElement* tilemap, float x, float y, float z);

// One tile of a tile set: `data` a cell word (the global tile mask applied), `frame` its animation
// frame, in the draw colour and alpha, not culled.
void Tile_Draw(CBackground* tileSet, uint32_t data, int32_t frame, float x, float y, float z);
