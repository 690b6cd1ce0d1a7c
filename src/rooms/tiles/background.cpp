/*
 * Decodes a background record into fields and looks up its animated tiles, keeping pointers into
 * the package for the page entry and tile ids, so the package must stay in memory as long as the
 * background is used.
 */
#include "rooms/tiles/background.h"

#include "script/package/package_bytes.h"

namespace {

// The page entry's frame size: its ninth and tenth 16-bit fields.
constexpr uint32_t kEntryFrameWidth = 16;
constexpr uint32_t kEntryFrameHeight = 18;

} // namespace

// Everything is reset first, so a record without a page entry or tile set keeps the defaults for
// those fields.
void CBackground::LoadFromChunk(const uint8_t* record, const uint8_t* pageEntry, bool tileSet) {
    *this = CBackground();
    m_transparent = Package_ReadU32(record + 4) != 0;
    m_smooth = Package_ReadU32(record + 8) != 0;
    m_preload = Package_ReadU32(record + 12) != 0;
    m_pageEntry = pageEntry;
    if (pageEntry != nullptr) {
        m_width = static_cast<int16_t>(Package_ReadU16(pageEntry + kEntryFrameWidth));
        m_height = static_cast<int16_t>(Package_ReadU16(pageEntry + kEntryFrameHeight));
    }
    if (!tileSet) return;
    m_tileWidth = Package_ReadS32(record, 24);
    m_tileHeight = Package_ReadS32(record, 28);
    m_tileBorderX = Package_ReadS32(record, 32);
    m_tileBorderY = Package_ReadS32(record, 36);
    m_tileColumns = Package_ReadU32(record + 40);
    m_framesPerTile = Package_ReadS32(record, 44);
    m_tileCount = Package_ReadS32(record, 48);
    m_frameLength = static_cast<int64_t>(Package_ReadU64(record + 56));
    m_tileIds = record + BACKGROUND_RECORD_BYTES;
}

intptr_t CBackground::GetTexture() const {
    return m_pageEntry != nullptr ? reinterpret_cast<intptr_t>(m_pageEntry) : static_cast<intptr_t>(m_textureId);
}

uint32_t CBackground::TileId(int32_t tile, int32_t frame) const {
    if (m_tileIds == nullptr) return 0;
    // Each tile's frames lie together: with 3 frames per tile, tile 5 in frame 2 is word 17, at
    // byte 68. The product is taken in 64 bits so it cannot overflow.
    const int64_t at = static_cast<int64_t>(tile) * m_framesPerTile + frame;
    return Package_ReadU32(m_tileIds + 4 * at);
}
