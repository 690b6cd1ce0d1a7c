/*
 * Turns page entries into textured quads. PageOf finds the entry's texture, the corners are worked
 * out from the target rectangle or taken from the caller, and the texture coordinates are page
 * pixels multiplied by the page's texel size. Whole frames are written through WriteRegion, parts
 * are first cut by ClipAtRegionStart, and the tiled draw fills vertices through a TileWriter. A
 * part clipped away entirely still answers true, since false is kept for a draw that was refused.
 */
#include "graphics/textures/tpage_entry_draw.h"

#include <algorithm>
#include <cmath>

#include "assets/textures/texture_table.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_draw.h"
#include "graphics/textures/texture_tiles.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/package/game_header.h"

namespace {

const TextureEntry* PageOf(const TPageEntry* entry) {
    return entry != nullptr ? Texture_GetEntry(entry->texture) : nullptr;
}

void FixEmptyTarget(TPageEntry* entry) {
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
}

// (In line: a sprite's frame comes this way, and one call less is a tenth of its cost.)
inline void WriteRegion(const TextureEntry* page, const TPageEntry* entry, const QuadCorners& corners,
                        const uint32_t colours[4]) {
    Quad_Write(page->device, corners, entry->sourceX * page->texelWidth, entry->sourceY * page->texelHeight,
               (entry->sourceX + entry->sourceWidth) * page->texelWidth,
               (entry->sourceY + entry->sourceHeight) * page->texelHeight, colours);
}

// A part given in frame pixels, moved to the region's pixels: a part starting in the trimmed border
// to its left or above loses what lies there, and its pivot moves along the turned axes to where the
// region starts, each axis by its own scale (a mirrored or flipped axis moves the other way).
struct ClippedPart {
    float left, top, width, height, x, y;
};
// Only the left and top edges are cut here; each caller limits the far edges itself. With targetX
// 4, left 1, width 10, xScale 2 and no turn, d is 3: the width becomes 7, x moves by 6 and left
// becomes 0. With left 10 nothing is cut and left becomes 6, counted from the region's edge.
ClippedPart ClipAtRegionStart(const TPageEntry* entry, float left, float top, float width, float height, float x,
                              float y, float xScale, float yScale, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    ClippedPart part{left, top, width, height, x, y};
    if (left < entry->targetX) {
        const float d = entry->targetX - left;
        // The width can fall to zero or below when the part ends inside the border, so both
        // callers test for that before writing a quad.
        part.width -= d;
        part.x += d * c * xScale;
        // The minus sign belongs to the turn's direction: at a quarter turn (c = 0, s = 1) a cut
        // of 3 at scale 1 moves y by -3 and leaves x alone. The top cut below uses the axis at
        // right angles to this one.
        part.y -= d * s * xScale;
        part.left = 0.0f;
    } else {
        part.left -= entry->targetX;
    }
    if (top < entry->targetY) {
        const float e = entry->targetY - top;
        part.height -= e;
        part.x += e * s * yScale;
        part.y += e * c * yScale;
        part.top = 0.0f;
    } else {
        part.top -= entry->targetY;
    }
    return part;
}

} // namespace

bool TPageEntry_Draw(TPageEntry* entry, float originX, float originY, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    FixEmptyTarget(entry);
    // Edges are measured from the origin, which lands on (x, y) and is the point the quad turns
    // about. With targetX 4, originX 16, scale 2 and targetWidth 10, left is -24 and right is -4.
    const float left = (entry->targetX - originX) * xScale, top = (entry->targetY - originY) * yScale;
    const float right = left + entry->targetWidth * xScale, bottom = top + entry->targetHeight * yScale;
    WriteRegion(page, entry, Quad_Turned(x, y, left, top, right, bottom, angle, kQuadTurnThreshold),
                Draw_GetQuadColours(colour, alpha));
    return true;
}

bool TPageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    // The ratio of page pixels to frame pixels divides by the region's size.
    FixEmptyTarget(entry);
    ClippedPart part = ClipAtRegionStart(entry, left, top, width, height, x, y, xScale, yScale, angle);
    // The part is in region pixels by now, so its far edge is held against the target size: left 6
    // and width 10 in a region 12 wide leave a width of 6.
    if (part.left + part.width > entry->targetWidth) part.width = entry->targetWidth - part.left;
    if (part.top + part.height > entry->targetHeight) part.height = entry->targetHeight - part.top;
    if (part.width <= 0.0f || part.height <= 0.0f) return true;
    // The page may hold the region at another size than the frame shows it. With sourceWidth 32
    // and targetWidth 64 the ratio is 0.5, so a part starting 10 frame pixels in starts 5 page
    // pixels in.
    const float rx = static_cast<float>(entry->sourceWidth) / entry->targetWidth;
    const float ry = static_cast<float>(entry->sourceHeight) / entry->targetHeight;
    const float u0 = entry->sourceX + part.left * rx, v0 = entry->sourceY + part.top * ry;
    Quad_Write(page->device,
               Quad_Turned(part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle, kQuadTurnThreshold),
               u0 * page->texelWidth, v0 * page->texelHeight, (u0 + part.width * rx) * page->texelWidth,
               (v0 + part.height * ry) * page->texelHeight, Draw_GetQuadColours(colour, alpha));
    return true;
}

bool TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTopLeft, uint32_t colourTopRight,
                            uint32_t colourBottomRight, uint32_t colourBottomLeft, float alpha) {
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    ClippedPart part = ClipAtRegionStart(entry, left, top, width, height, x, y, xScale, yScale, angle);
    part.width = std::min<float>(part.width, entry->targetWidth);
    part.height = std::min<float>(part.height, entry->targetHeight);
    // A part wholly in the border would turn over and show the page around the region.
    if (part.width <= 0.0f || part.height <= 0.0f) return true;
    const uint32_t alphaByte = Alpha_ToRoundedByte(alpha);
    uint32_t colours[4] = {Colour_WithAlpha(colourTopLeft, alphaByte), Colour_WithAlpha(colourTopRight, alphaByte),
                           Colour_WithAlpha(colourBottomRight, alphaByte), Colour_WithAlpha(colourBottomLeft, alphaByte)};
    if (Draw_GetCornerIds()) {
        // The mask clears bits 0 and 16 of each colour, and the corner's number from 0 to 3 goes
        // into them. Corner 2 turns 0xFFFFFFFF into 0xFFFFFFFE: bit 0 is cleared and bit 16 is set
        // again. The alpha byte is untouched.
        static constexpr uint32_t kCornerBits[4] = {0u, 1u, 0x10000u, 0x10001u};
        for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & 0xFFFEFFFEu) | kCornerBits[i];
    }
    const float u0 = entry->sourceX + part.left, v0 = entry->sourceY + part.top;
    Quad_Write(page->device,
               Quad_Turned(part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle,
                           kQuadTurnThresholdGeneral),
               u0 * page->texelWidth, v0 * page->texelHeight, (u0 + part.width) * page->texelWidth,
               (v0 + part.height) * page->texelHeight, colours);
    return true;
}

bool TPageEntry_DrawSimple(TPageEntry* entry, float x, float y) {
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    FixEmptyTarget(entry);
    const float left = x + entry->targetX, top = y + entry->targetY;
    // The region's corner is itself passed as the turning point, with zero offsets and angle, so
    // the quad stays upright at the target size.
    WriteRegion(page, entry,
                Quad_Turned(left, top, 0.0f, 0.0f, entry->targetWidth, entry->targetHeight, 0.0f, kQuadTurnThreshold),
                Draw_GetQuadColours(0xFFFFFFFFu, Draw_GetAlpha()));
    return true;
}

// The caller's corners replace the target rectangle, so the trimmed offset and target size play no
// part and FixEmptyTarget is not needed.
bool TPageEntry_DrawPos(TPageEntry* entry, const float cornerX[4], const float cornerY[4], uint32_t colour, float alpha) {
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    QuadCorners corners;
    for (int i = 0; i < 4; ++i) {
        corners.x[i] = cornerX[i];
        corners.y[i] = cornerY[i];
    }
    WriteRegion(page, entry, corners, Draw_GetQuadColours(colour, alpha));
    return true;
}

namespace {

bool UnderPerspectiveCamera() {
    if (!g_GameHeader.newerFormat) return false;
    // Having no active camera counts as not being in perspective, so tiling goes ahead.
    const CCamera* camera = g_Rooms.cameras.GetActiveCamera();
    return camera != nullptr && !camera->Is2D();
}

// Along one axis: the tiles' count and the first tile's place, from the area's start and end.
struct TiledAxis {
    float at;
    int64_t count;
};
// The remainder lies between -step and step, so taking one more step off puts the first tile
// before the area's start whatever the sign of `at`. For at 10, step 32 and an area from 0 to 100,
// the first tile is at -22 and the span of 195 gives 6 tiles, reaching 170. For at -10 the first
// is at -42 and the same 6 reach 150.
TiledAxis Tile(float at, float step, bool tiled, float areaStart, float areaEnd) {
    if (!tiled) return {at, 1};
    const float span = ((areaEnd - areaStart + step - 1.0f) / step + 2.0f) * step;
    return {std::fmod(at - areaStart, step) + areaStart - step, Tiles_Whole(std::trunc(span / step))};
}

} // namespace

bool TPageEntry_DrawTiled(TPageEntry* entry, float originX, float originY, float x, float y, float xScale,
                          float yScale, bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha) {
    const TextureEntry* page = PageOf(entry);
    // The comparisons are negated so that a NaN scale is refused as well; a negative scale is
    // refused too.
    if (!(xScale >= 0.0001f) || !(yScale >= 0.0001f) || page == nullptr) return false;
    if (UnderPerspectiveCamera() || (!tileHorizontally && !tileVertically)) {
        TPageEntry_Draw(entry, originX, originY, x, y, xScale, yScale, 0.0f, colour, alpha);
        return true;
    }
    const float stepX = entry->frameWidth * xScale, stepY = entry->frameHeight * yScale;
    // A frame size of 0 would make the step 0, and Tile divides by it.
    if (!(stepX > 0.0f) || !(stepY > 0.0f)) return false;
    float area[4];
    GR_GetCullRect(area);
    const TiledAxis columns = Tile(x, stepX, tileHorizontally, area[0], area[2]);
    const TiledAxis rows = Tile(y, stepY, tileVertically, area[1], area[3]);
    if (columns.count <= 0 || rows.count <= 0) return true;
    // This has to come before the counts are multiplied for the writer: each can be as large as
    // 2^50, and such a product would overflow 64 bits.
    if (Tiles_TooMany(columns.count, rows.count)) return false;
    const uint32_t* colours = Draw_GetQuadColours(colour, alpha);
    const float u0 = entry->sourceX * page->texelWidth, v0 = entry->sourceY * page->texelHeight;
    const float u1 = (entry->sourceX + entry->sourceWidth) * page->texelWidth;
    const float v1 = (entry->sourceY + entry->sourceHeight) * page->texelHeight;
    // A tile is drawn at the size of the kept region but the loops advance by the whole frame, so
    // the trimmed border stays as a gap. A 64 wide frame trimmed to 48 leaves 16 between
    // neighbours at scale 1.
    const float width = entry->targetWidth * xScale, height = entry->targetHeight * yScale;
    const float z = GR_GetDrawDepth();
    // The count must match the Add calls made by the loops below, because the writer reserves its
    // vertices from this number and not from what arrives.
    TileWriter writer(page->device, QuadOrder::Loop, columns.count * rows.count);
    float top = rows.at + entry->targetY * yScale;
    for (int64_t row = 0; row < rows.count; ++row, top += stepY) {
        float left = columns.at + entry->targetX * xScale;
        for (int64_t column = 0; column < columns.count; ++column, left += stepX) {
            const TexturedVertex bl{u0, v1, colours[0], left, top + height, z};
            const TexturedVertex tl{u0, v0, colours[1], left, top, z};
            const TexturedVertex tr{u1, v0, colours[2], left + width, top, z};
            const TexturedVertex br{u1, v1, colours[3], left + width, top + height, z};
            writer.Add(bl, tl, tr, br);
        }
    }
    return true;
}
