#include "graphics/textures/texture_tiles.h"

#include <algorithm>
#include <cmath>

int64_t Tiles_Whole(double value) {
    constexpr double kLimit = 1125899906842624.0; // 2^50: a step times a count stays inside 64 bits
    if (!(value == value)) return 0;
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

TileSpan Tiles_Span(int64_t at, int64_t step, bool tiled, float regionStart, float regionSize) {
    const double start = regionStart, end = static_cast<double>(regionStart) + regionSize;
    if (!tiled) return {at, static_cast<double>(at) < end ? 1 : 0};
    // The remainder keeps the sign of the dividend; the first tile starts at or before 0.
    int64_t first = at % step;
    if (first > 0) first -= step;
    // As many steps as leave the region's start within the first tile.
    if (start > static_cast<double>(first + step)) {
        const double steps = std::ceil((start - static_cast<double>(step) - static_cast<double>(first)) / step);
        first = Tiles_Whole(static_cast<double>(first) + steps * static_cast<double>(step));
    }
    const int64_t count = end > static_cast<double>(first) ? Tiles_Whole(std::ceil((end - first) / step)) : 0;
    return {first, count};
}

TileWriter::TileWriter(CDeviceTexture* texture, QuadOrder order, int64_t tiles)
    : m_texture(texture), m_order(order), m_remaining(tiles * 4) {}

void TileWriter::Add(const TexturedVertex& a, const TexturedVertex& b, const TexturedVertex& c, const TexturedVertex& d) {
    if (m_room == 0) {
        const int32_t most = GR_GetMaxBatchVertices() / 4 * 4;
        m_room = static_cast<int32_t>(std::min<int64_t>(m_remaining, most));
        m_remaining -= m_room;
        m_out = GR_AllocQuads(m_texture, m_order, m_room / 4);
    }
    m_out[0] = a;
    m_out[1] = b;
    m_out[2] = c;
    m_out[3] = d;
    m_out += 4;
    m_room -= 4;
}
