/*
 * Keeps rendered glyph images in a grid of cells on one texture, with a linked list deciding which
 * cell is filled next. Init builds the grid and the list; each Insert then takes the tail cell,
 * moves it to the head, draws the glyph with FreeType into the texture's CPU copy and uploads that
 * cell. The cell refers to its glyph by pointer, the glyph to its cell by x and y, which become -1
 * when another glyph takes the cell over. Init has to succeed before Insert can hand out a cell.
 */
#include "draw/text/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "assets/font.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/textures/texture_create.h"

namespace {

constexpr uint32_t kClearWhite = 0x00FFFFFFu;

// The part of a w x h rectangle at (x, y) that lies on the texture's CPU copy.
struct Span {
    int32_t x0, y0, x1, y1;
};

// Clips to a half-open range: on a texture 256 wide, x 250 and w 20 give x0 250 and x1 256. A
// rectangle wholly off the texture ends at or before its start, and Render's loops then run no
// times.
Span OnTexture(const CDeviceTexture* device, int32_t x, int32_t y, int32_t w, int32_t h) {
    return Span{std::max(x, 0), std::max(y, 0), std::min(x + w, device->width), std::min(y + h, device->height)};
}

void FillClear(CDeviceTexture* device, int32_t x, int32_t y, int32_t w, int32_t h) {
    const Span span = OnTexture(device, x, y, w, h);
    for (int32_t row = span.y0; row < span.y1; ++row)
        std::fill(device->cpuPixels + static_cast<size_t>(row) * device->width + span.x0,
                  device->cpuPixels + static_cast<size_t>(row) * device->width + span.x1, kClearWhite);
}

// The coverage of pixel `column` of a bitmap row in each of FreeType's pixel modes, levels spread
// over the whole 0..255 range; -1 for a mode whose rows are left clear.
int32_t Coverage(const uint8_t* row, int32_t column, uint8_t mode) {
    // Packed modes hold the leftmost pixel in the highest bits: in MONO, column 10 is bit 0x20 of
    // byte 1. The factors 85 and 17 stretch the top levels 3 and 15 to 255.
    switch (mode) {
    case FT_PIXEL_MODE_MONO: return (row[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return ((row[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 85;
    case FT_PIXEL_MODE_GRAY4: return ((row[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 17;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[column];
    default: return -1;
    }
}

void Unlink(GlyphCache* cache, GlyphCacheCell* cell) {
    (cell->previous != nullptr ? cell->previous->next : cache->head) = cell->next;
    (cell->next != nullptr ? cell->next->previous : cache->tail) = cell->previous;
    cell->next = cell->previous = nullptr;
}

void PushHead(GlyphCache* cache, GlyphCacheCell* cell) {
    cell->next = cache->head;
    cell->previous = nullptr;
    (cache->head != nullptr ? cache->head->previous : cache->tail) = cell;
    cache->head = cell;
}

// Renders the glyph's image into the cell and updates its measures; false when FreeType cannot.
bool Render(GlyphCache* cache, GlyphCacheCell* cell, FontGlyph* glyph, bool antialias) {
    FT_Face face = cache->face;
    if (face == nullptr) return false;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->code), 0) != 0) return false;
    if (FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Blank rows between the ascender line and the image: an ascender of 896 and a bearing of 640
    // leave 256, or 4 pixels. The clamp keeps a glyph that rises above the ascender from starting
    // in the cell above.
    const int32_t top = std::max(0, FixedToPixels(face->size->metrics.ascender - slot->metrics.horiBearingY));
    // An image wider than the cell, or reaching below it, is cut at the cell's edge: the cell next
    // to it belongs to another glyph.
    const int32_t width = std::min(static_cast<int32_t>(bitmap.width), cache->cellWidth);
    const int32_t rows = std::max(0, std::min(static_cast<int32_t>(bitmap.rows), cache->cellHeight - top));
    glyph->w = static_cast<int16_t>(width);
    glyph->shift = static_cast<int16_t>(FixedToPixels(slot->metrics.horiAdvance));
    glyph->offset = static_cast<int16_t>(FixedToPixels(slot->metrics.horiBearingX));
    glyph->h = static_cast<int16_t>(std::min(top + static_cast<int32_t>(bitmap.rows), cache->cellHeight));
    CDeviceTexture* device = cache->device;
    const Span span = OnTexture(device, cell->x, cell->y + top, width, rows);
    for (int32_t y = span.y0; y < span.y1; ++y) {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(y - cell->y - top) * bitmap.pitch;
        uint32_t* target = device->cpuPixels + static_cast<size_t>(y) * device->width;
        for (int32_t x = span.x0; x < span.x1; ++x) {
            const int32_t alpha = Coverage(source, x - cell->x, bitmap.pixel_mode);
            if (alpha < 0) break;
            target[x] = kClearWhite | static_cast<uint32_t>(alpha) << 24;
        }
    }
    return true;
}

} // namespace

bool GlyphCache_Init(GlyphCache* cache, int32_t width, int32_t height, FT_FaceRec_* face, int32_t slots) {
    // Cells of an earlier set-up are freed first. The face must be non-null and already sized, as
    // its metrics are read below.
    GlyphCache_Clear(cache);
    cache->face = face;
    cache->gapX = cache->gapY = 2;
    cache->cellWidth = FixedToPixels(face->size->metrics.max_advance);
    cache->cellHeight = FixedToPixels(face->size->metrics.height * 9 / 8);
    cache->textureWidth = width;
    cache->textureHeight = height;
    // The inner max keeps the divisor above zero, and the 64-bit counts keep across * down from
    // overflowing before `slots` caps it.
    const int64_t across = (width - 4) / std::max(1, cache->cellWidth + cache->gapX);
    const int64_t down = (height - 4) / std::max(1, cache->cellHeight + cache->gapY);
    cache->cellCount = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(across * down, slots)));
    cache->texture = Texture_Create(width, height, false, 0, 0);
    cache->device = Texture_GetDevice(cache->texture);
    if (cache->device == nullptr || cache->device->cpuPixels == nullptr) {
        cache->texture = -1;
        cache->device = nullptr;
        cache->cellCount = 0;
        return false;
    }
    std::fill(cache->device->cpuPixels,
              cache->device->cpuPixels + static_cast<size_t>(cache->device->width) * cache->device->height, kClearWhite);
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < cache->cellCount; ++i) {
        auto* cell = new GlyphCacheCell();
        cell->x = x;
        cell->y = y;
        cell->previous = cache->tail;
        (cache->tail != nullptr ? cache->tail->next : cache->head) = cell;
        cache->tail = cell;
        x += cache->cellWidth + cache->gapX;
        // A row ends when the next cell would pass the right edge. With a width of 256 and cells
        // of 30, x runs from 2 to 226 in steps of 32: eight cells, where `across` counted seven,
        // so no more rows are used than planned.
        if (width - cache->cellWidth < x) {
            x = 2;
            y += cache->cellHeight + cache->gapY;
        }
    }
    return true;
}

// The glyph should not already hold another cell, since that cell would still point to it and mark
// it uncached when reused. lastUsedFrame is not stamped here: a caller that draws from the
// returned cell has to do it, or the flush check below misses that use.
GlyphCacheCell* GlyphCache_Insert(GlyphCache* cache, FontGlyph* glyph, int32_t frame, bool antialias) {
    GlyphCacheCell* cell = cache->tail;
    if (cell == nullptr || cache->device == nullptr) return nullptr;
    Unlink(cache, cell);
    PushHead(cache, cell);
    if (cell->glyph != nullptr) {
        // Vertices queued this frame may still sample the image about to be overwritten.
        if (cell->lastUsedFrame == frame) GR_FlushBatch();
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = static_cast<int16_t>(cell->x);
    glyph->y = static_cast<int16_t>(cell->y);
    // Cleared first because the new image may be smaller than the old one, and because a failed
    // render must not leave the old glyph showing.
    FillClear(cache->device, cell->x, cell->y, cache->cellWidth, cache->cellHeight);
    Render(cache, cell, glyph, antialias);
    // Uploaded even after a failed render, so the device copy loses the old image too.
    GR_Texture_UpdateRegion(cache->device, cell->x, cell->y, cache->cellWidth, cache->cellHeight);
    return cell;
}

void GlyphCache_Clear(GlyphCache* cache) {
    for (GlyphCacheCell* cell = cache->head; cell != nullptr;) {
        GlyphCacheCell* next = cell->next;
        delete cell;
        cell = next;
    }
    cache->head = cache->tail = nullptr;
    cache->device = nullptr;
    cache->texture = -1;
    cache->cellCount = 0;
}
