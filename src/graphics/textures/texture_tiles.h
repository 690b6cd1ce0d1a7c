#pragma once

#include <cstdint>

#include "graphics/device/vertex_batch.h"

struct CDeviceTexture;

// The most tiles one tiled draw writes; more is refused rather than stalling the frame (a script
// can ask for tiles of a thousandth of a pixel).
constexpr int64_t kMostTiles = int64_t{1} << 20;
// Whether columns x rows tiles are more than that.
inline bool Tiles_TooMany(int64_t columns, int64_t rows) {
    return columns > kMostTiles || rows > kMostTiles || columns * rows > kMostTiles;
}

// A float as a whole number held in 64 bits, NaN as 0 and the rest limited to +-2^50.
int64_t Tiles_Whole(double value);

// The tiles along one axis: the first tile's place and how many there are.
struct TileSpan {
    int64_t first;
    int64_t count;
};
// With tiling: the first tile at or before the region's start in steps from `at` (never after it),
// then as many as cover the region; without, the one tile at `at` when it starts before the
// region's end.
TileSpan Tiles_Span(int64_t at, int64_t step, bool tiled, float regionStart, float regionSize);

// The quads of many tiles, in one corner order, reserved in blocks of at most the batch's size.
class TileWriter {
public:
    TileWriter(CDeviceTexture* texture, QuadOrder order, int64_t tiles);
    void Add(const TexturedVertex& a, const TexturedVertex& b, const TexturedVertex& c, const TexturedVertex& d);

private:
    CDeviceTexture* m_texture;
    QuadOrder m_order;
    int64_t m_remaining; // vertices not yet reserved
    TexturedVertex* m_out = nullptr;
    int32_t m_room = 0; // vertices reserved and not yet written
};
