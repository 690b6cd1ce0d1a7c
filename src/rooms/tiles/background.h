#pragma once

#include <cstdint>

// A background: the engine's tile-set resource, one frame on a texture page with the description
// of the tile grid inside it. Image tile n lies in column n mod (tile columns) and row n div (tile
// columns); its cell is (tile width + 2 x border x) by (tile height + 2 x border y) pixels, and its
// pixels start border x, border y inside the cell.
class CBackground {
public:
    // Reads a BGND record whose bounds the reader has checked: its frame in place in the package
    // (sizes from the page entry), its flags, and the tile set (newer package format, data version
    // 2 or more).
    void LoadFromChunk(const uint8_t* record, const uint8_t* pageEntry, bool tileSet);

    // The page entry's address when there is one, else the texture id widened to pointer size.
    intptr_t GetTexture() const;
    // The image tile to draw for tile `tile` in animation frame `frame` (0 draws nothing); the
    // caller keeps both inside the tile set.
    uint32_t TileId(int32_t tile, int32_t frame) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_textureId = -1;
    const uint8_t* m_pageEntry = nullptr; // the 22-byte page entry, in place in the package
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_tileBorderX = 0;
    int32_t m_tileBorderY = 0;
    uint32_t m_tileColumns = 0;
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int64_t m_frameLength = 0;       // microseconds per animation frame
    const uint8_t* m_tileIds = nullptr; // tile count x frames per tile u32 words, in the package
};

// Offsets of a BGND record's fields.
constexpr uint32_t BACKGROUND_RECORD_BYTES = 64;       // up to the tile ids
constexpr uint32_t BACKGROUND_PLAIN_RECORD_BYTES = 24; // up to the tile-set data version
