/*
 * Draws tiles and backgrounds: single tile elements and old tile batches on layers, and the tiles
 * and background slots of rooms without layers. Layer tiles are sprite parts shifted by the
 * layer's offset and go through DrawSpritePart; legacy tiles and slots use background assets at
 * plain room positions. Tiles are tested against the caller's rectangle first, and a missing asset
 * just draws nothing.
 */
#include "draw/room_draw/tile_elements_draw.h"

#include <algorithm>
#include <cstring>

#include "assets/sprites/sprite_table.h"
#include "draw/sprites/sprite_draw.h"
#include "draw/sprites/tile_set_draw.h"
#include "rooms/layers/layer.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background_table.h"

namespace {

// A negative scale puts the second corner before the first, hence the min and max: x 100, width
// 32, scale -1 spans 68 to 100. Touching an edge counts as inside.
bool SpanInCull(const float cull[4], float x, float y, float x2, float y2) {
    return cull[2] >= std::min(x, x2) && cull[3] >= std::min(y, y2) && std::max(x, x2) >= cull[0] &&
           std::max(y, y2) >= cull[1];
}

void DrawSpritePart(const float cull[4], int32_t spriteIndex, float x, float y, int32_t left, int32_t top,
                    int32_t width, int32_t height, float xScale, float yScale, uint32_t colour, float alpha) {
    if (!Sprite_Exists(spriteIndex)) return;
    const float x2 = x + static_cast<float>(width) * xScale, y2 = y + static_cast<float>(height) * yScale;
    if (!SpanInCull(cull, x, y, x2, y2)) return;
    Sprite_DrawPart(Sprite_Data(spriteIndex), 0, static_cast<float>(left), static_cast<float>(top),
                    static_cast<float>(width), static_cast<float>(height), x, y, xScale, yScale, colour, alpha);
}

// Copies the bytes because a record gives no promise of alignment for T. The caller must keep
// offset plus the size of T within the record.
template <typename T>
T RecordField(const uint8_t* record, uint32_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

void Room_DrawTileElement(const float cull[4], const CLayer* layer, const CLayerTileElement* tile) {
    if (tile->m_visible == 0) return;
    DrawSpritePart(cull, tile->m_index, tile->m_x + layer->m_x, tile->m_y + layer->m_y, tile->m_left, tile->m_top,
                   tile->m_width, tile->m_height, tile->m_xscale, tile->m_yscale, tile->m_colour, tile->m_alpha);
}

void Room_DrawOldTileBatch(const float cull[4], const CLayer* layer, const CLayerOldTilemapElement* batch) {
    for (const OldTileBlock* block = batch->m_blocksFirst; block != nullptr; block = block->next) {
        // However large used is, no more than 32 records are read from a block.
        for (int32_t i = 0; i < block->used && i < 32; ++i) {
            const uint8_t* r = block->tiles[i].bytes;
            // One word holds both blend and alpha, with alpha in the top byte: 0x80FFFFFF draws
            // white at 128 / 255, about 0.5.
            const auto colour = RecordField<uint32_t>(r, 44);
            DrawSpritePart(cull, RecordField<int32_t>(r, 8),
                           static_cast<float>(RecordField<int32_t>(r, 0)) + layer->m_x,
                           static_cast<float>(RecordField<int32_t>(r, 4)) + layer->m_y, RecordField<int32_t>(r, 12),
                           RecordField<int32_t>(r, 16), RecordField<int32_t>(r, 20), RecordField<int32_t>(r, 24),
                           RecordField<float>(r, 36), RecordField<float>(r, 40), colour & 0xFFFFFFu,
                           static_cast<float>(colour >> 24) / 255.0f);
        }
    }
}

// Does not look at tile.visible: the depth merge has already skipped hidden tiles.
void Room_DrawLegacyTile(const float cull[4], const CRoomTile& tile) {
    CBackground* tileSet = Background_Find(tile.index);
    if (tileSet == nullptr) return;
    const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
    const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
    if (!SpanInCull(cull, tile.x, tile.y, x2, y2)) return;
    Background_DrawPart(tileSet, static_cast<float>(tile.left), static_cast<float>(tile.top),
                        static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y, tile.xscale,
                        tile.yscale, tile.blend, tile.alpha);
}

void Room_DrawLegacyBackgrounds(const float cull[4], bool foreground) {
    (void)cull; // the tiled draw covers the device's own culling rectangle, which the view set
    const CRoom* room = Room_Current();
    if (room == nullptr) return;
    // Slots draw in array order, later ones over earlier ones. Room_DrawView calls this once for
    // each value of foreground, so a visible slot draws either behind the instances or in front of
    // them.
    for (const CRoomBackground& slot : room->m_backgrounds) {
        if (!slot.visible || slot.foreground != foreground) continue;
        CBackground* tileSet = Background_Find(slot.index);
        if (tileSet == nullptr) continue;
        Background_DrawTiled(tileSet, slot.x, slot.y, slot.xscale, slot.yscale, slot.tileHorizontally,
                             slot.tileVertically, slot.blend, slot.alpha);
    }
}
