/*
 * Gives tile sets their drawing, choosing in each call between a page entry and the set's own
 * texture id, with the entry taking precedence. Preparing walks the table and preloads textures
 * for the sets that ask for it; the draw functions then forward to the matching page entry or
 * texture call. TileSet_Texture draws nothing itself: it works out the numbers from which tile
 * drawing builds its quads, or reports that tiles must go through Background_DrawGeneral. The draw
 * functions need a non-null tile set, while loading, freeing and TileSet_Texture accept null.
 */
#include "draw/sprites/tile_set_draw.h"

#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/textures/texture_draw.h"
#include "graphics/textures/tpage_entry_draw.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"

namespace {

// The entry lies unaligned in the package, which the packed record allows for.
TPageEntry* EntryOf(const CBackground* background) {
    // The result points into the record's own bytes and owns nothing. The const is cast away
    // because callers need a mutable entry pointer; they check m_pageEntry for null first.
    return reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(background->m_pageEntry));
}

} // namespace

void Background_CreateTexture(CBackground* background) {
    if (background == nullptr || !background->m_preload) return;
    if (background->m_pageEntry != nullptr) Texture_Preload(EntryOf(background)->texture);
    else if (background->m_textureId >= 0) Texture_Preload(background->m_textureId);
}

void Background_InitTPageEntry(CBackground*) {}

// Only the set's own texture is freed, never the one its page entry names. Resetting the id to -1
// makes a second call do nothing and stops a stale id from being preloaded or freed again.
void Background_FreeTexture(CBackground* background) {
    if (background == nullptr || background->m_textureId < 0) return;
    Texture_Free(background->m_textureId);
    background->m_textureId = -1;
}

void Background_PrepareTextures() {
    for (int32_t i = 0; i < Background_Count(); ++i) {
        CBackground* background = Background_Find(i);
        // The table can hold empty slots, so a null is skipped rather than ending the walk.
        if (background == nullptr) continue;
        Background_CreateTexture(background);
        Background_InitTPageEntry(background);
    }
}

void Background_DrawPart(CBackground* background, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha) {
    if (background->m_pageEntry != nullptr)
        TPageEntry_DrawPart(EntryOf(background), left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
    else
        Texture_DrawPart(background->m_textureId, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

void Background_DrawGeneral(CBackground* background, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float degrees, uint32_t colourTopLeft,
                            uint32_t colourTopRight, uint32_t colourBottomRight, uint32_t colourBottomLeft,
                            float alpha) {
    // Callers give degrees, but both draws below take radians.
    const float angle = DegreesToRadians(degrees);
    if (background->m_pageEntry != nullptr)
        TPageEntry_DrawGeneral(EntryOf(background), left, top, width, height, x, y, xScale, yScale, angle,
                               colourTopLeft, colourTopRight, colourBottomRight, colourBottomLeft, alpha);
    else
        Texture_DrawGeneral(background->m_textureId, left, top, width, height, x, y, xScale, yScale, angle,
                            colourTopLeft, colourTopRight, colourBottomRight, colourBottomLeft, alpha);
}

void Background_DrawTiled(CBackground* background, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha) {
    if (background->m_pageEntry != nullptr) {
        TPageEntry_DrawTiled(EntryOf(background), 0.0f, 0.0f, x, y, xScale, yScale, tileHorizontally, tileVertically,
                             colour, alpha);
        return;
    }
    int32_t width = 0, height = 0;
    // The whole image is the repeated part, so its size is needed first; without one, nothing is
    // drawn.
    if (!Texture_GetSize(background->m_textureId, &width, &height)) return;
    Texture_DrawTiled(background->m_textureId, 0.0f, 0.0f, x, y, xScale, yScale, tileHorizontally, tileVertically,
                      0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), colour, alpha);
}

TileSetTexture TileSet_Texture(const CBackground* background) {
    TileSetTexture out;
    // The default result has mode None, so each early return tells callers to draw nothing.
    // Testing the size here also keeps the divisions by w and h below from being by zero.
    if (background == nullptr || background->m_width <= 0 || background->m_height <= 0) return out;
    const float tw = static_cast<float>(background->m_tileWidth), th = static_cast<float>(background->m_tileHeight);
    const float bx = static_cast<float>(background->m_tileBorderX), by = static_cast<float>(background->m_tileBorderY);
    if (background->m_pageEntry == nullptr) {
        if (!Texture_Exists(background->m_textureId)) return out;
        const float w = static_cast<float>(background->m_width), h = static_cast<float>(background->m_height);
        out.mode = TileSetMode::Direct;
        out.texture = Texture_GetDevice(background->m_textureId);
        // A 256-pixel image with 16-pixel tiles and a border of 2 gives an offset of 2/256, a tile
        // of 16/256 and a pitch of 20/256, so column 3 starts at 62/256.
        out.uOffset = bx / w;
        out.vOffset = by / h;
        out.uTile = tw / w;
        out.vTile = th / h;
        out.uPitch = 2.0f * (bx / w) + tw / w;
        out.vPitch = 2.0f * (by / h) + th / h;
        return out;
    }
    const TPageEntry* entry = EntryOf(background);
    // Refusing zero frame sizes ensures that the fallback sizes below, and so the divisors of the
    // page scale, are not zero.
    if (!Texture_Exists(entry->texture) || entry->frameWidth == 0 || entry->frameHeight == 0) return out;
    out.texture = Texture_GetDevice(entry->texture);
    const TextureEntry* page = Texture_GetEntry(entry->texture);
    // Page pixels to frame pixels: the region against the frame's part that it fills, which is the
    // whole frame unless the entry is trimmed. (Against the whole frame a trimmed region would
    // shrink every tile by what the trimming took away.)
    const int32_t placedWidth = entry->targetWidth != 0 ? entry->targetWidth : entry->frameWidth;
    const int32_t placedHeight = entry->targetHeight != 0 ? entry->targetHeight : entry->frameHeight;
    // For a region 100 wide that fills 200 of a 256-wide frame, the scale is 100/200 = 0.5.
    out.pageScaleX = static_cast<float>(entry->sourceWidth) / static_cast<float>(placedWidth);
    out.pageScaleY = static_cast<float>(entry->sourceHeight) / static_cast<float>(placedHeight);
    // The direct formula below has no term for the target offset and takes the frame to fill its
    // region, so any offset or size difference sends the set down the general path. That path
    // needs only the page scales, which are already set.
    const bool trimmed = entry->targetX != 0 || entry->targetY != 0 || entry->targetWidth != entry->frameWidth ||
                         entry->targetHeight != entry->frameHeight;
    if (trimmed) {
        out.mode = TileSetMode::General;
        return out;
    }
    const float du = page->texelWidth, dv = page->texelHeight;
    const float sx = out.pageScaleX, sy = out.pageScaleY;
    out.mode = TileSetMode::Direct;
    // sourceX is already in page pixels, so only the border is scaled. With sourceX 512, a texel
    // width of 1/1024, a border of 2 and scale 0.5, the offset is 513/1024.
    out.uOffset = static_cast<float>(entry->sourceX) * du + bx * du * sx;
    out.vOffset = static_cast<float>(entry->sourceY) * dv + by * dv * sy;
    out.uTile = tw * du * sx;
    out.vTile = th * dv * sy;
    // Continuing with 16-pixel tiles, uTile is 8/1024 and the pitch 10/1024, so column 3 starts at
    // 543/1024.
    out.uPitch = 2.0f * bx * du * sx + out.uTile;
    out.vPitch = 2.0f * by * dv * sy + out.vTile;
    return out;
}
