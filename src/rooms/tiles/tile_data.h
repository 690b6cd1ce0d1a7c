#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;

// The tilemap cell word: bits 0-18 the tile index (0 an empty cell), bits 19-27 carried unchanged,
// bit 28 mirror, bit 29 flip, bit 30 rotate (a quarter turn clockwise, after mirror and flip), bit
// 31 carried and cleared by the default masks.
constexpr uint32_t TILE_INDEX_MASK = 0x0007FFFFu;
constexpr uint32_t TILE_MIRROR = 0x10000000u;
constexpr uint32_t TILE_FLIP = 0x20000000u;
constexpr uint32_t TILE_ROTATE = 0x40000000u;
constexpr uint32_t TILE_DEFAULT_MASK = 0x7FFFFFFFu;

inline uint32_t TileData_SetEmpty(uint32_t data) { return data & ~TILE_INDEX_MASK; }
// The index is not masked: bits above the index field reach the word.
inline uint32_t TileData_SetIndex(uint32_t data, uint32_t index) { return (data & ~TILE_INDEX_MASK) | index; }
inline uint32_t TileData_SetBit(uint32_t data, uint32_t bit, bool on) { return on ? data | bit : data & ~bit; }
inline uint32_t TileData_Index(uint32_t data) { return data & TILE_INDEX_MASK; }

// The image tile a cell shows in animation frame `frame`, taken modulo the tile set's frames per
// tile as a non-negative remainder (frame -1 is the tile's last frame): 0 for an index outside the
// tile set or a tile set of 0 frames per tile.
uint32_t TileData_ImageTile(const CBackground* tileSet, uint32_t index, int32_t frame);
// A frame as the tiles read it: modulo `frames` (above 0), never negative.
inline int32_t TileData_OwnFrame(int32_t frame, int32_t frames) { return ((frame % frames) + frames) % frames; }

// Room pixels to a tilemap's cells: the map starts at its own position plus its layer's offset and
// covers tile width x width by tile height x height pixels. False for a point outside it (the
// right and bottom edges are outside). Column and row are not clamped.
bool Tilemap_PixelToCell(const CLayerTilemapElement* tilemap, const CLayer* layer, const CBackground* tileSet, float x,
                         float y, int32_t* column, int32_t* row);
