/*
 * Draws table textures as quads in the vertex batch: whole, in part, stretched or tiled. Each
 * drawer looks up its slot, works out a rectangle about a pivot, turns it if the angle is large
 * enough, and passes corners, UVs and four colours on to be written. UVs are slot pixels times the
 * slot's texel size, so they stop at the image's edge even when the device texture is larger.
 * Tiling is the exception in its output: it never turns and sends its quads through a tile writer.
 */
#include "graphics/textures/texture_draw.h"

#include <algorithm>
#include <cmath>

#include "assets/textures/texture_table.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_tiles.h"

namespace {

void FourOf(uint32_t word, uint32_t colours[4]) { std::fill(colours, colours + 4, word); }

} // namespace

bool Texture_Draw(int32_t id, float originX, float originY, float x, float y, float xScale, float yScale, float angle,
                  uint32_t colour, float alpha) {
    TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return false;
    // Either side being 0 resets both, so 100 x 0 becomes 8 x 8 too. The change is made in the
    // table and lasts beyond this draw; with texels of 1/8 the UVs then run from 0 to 1.
    if (entry->width == 0 || entry->height == 0) {
        entry->width = entry->height = 8;
        entry->texelWidth = entry->texelHeight = 1.0f / 8.0f;
    }
    // The origin is scaled with the texture so that it lands on the pivot: origin 16, width 32 and
    // scale 2 give left -32 and right 32.
    const float left = -originX * xScale, top = -originY * yScale;
    const float right = left + static_cast<float>(entry->width) * xScale;
    const float bottom = top + static_cast<float>(entry->height) * yScale;
    uint32_t colours[4];
    FourOf(Colour_WithAlpha(colour, Alpha_ToQuadByte(alpha)), colours);
    Quad_Write(entry->device, Quad_Turned(x, y, left, top, right, bottom, angle, kQuadTurnThreshold), 0.0f, 0.0f,
               static_cast<float>(entry->width) * entry->texelWidth,
               static_cast<float>(entry->height) * entry->texelHeight, colours);
    return true;
}

namespace {

// Shared by the part drawers, which differ in turn threshold and corner colours. The pivot is the
// part's own top-left, so the rectangle starts at 0, 0. The part is not clipped to the texture: a
// rectangle reaching past the slot's size gives UVs past its edge.
bool DrawPartWith(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, float threshold, const uint32_t colours[4]) {
    const TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return false;
    // With texels of 1/128, a part at left 32 and 16 wide has u from 0.25 to 0.375; scale changes
    // only the corners.
    Quad_Write(entry->device, Quad_Turned(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, threshold),
               left * entry->texelWidth, top * entry->texelHeight, (left + width) * entry->texelWidth,
               (top + height) * entry->texelHeight, colours);
    return true;
}

} // namespace

bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha) {
    uint32_t colours[4];
    FourOf(Colour_WithAlpha(colour, Alpha_ToQuadByte(alpha)), colours);
    // An angle of 0.0005 is drawn unturned here but turned by `Texture_DrawGeneral`, whose
    // threshold is ten times smaller.
    return DrawPartWith(id, left, top, width, height, x, y, xScale, yScale, angle, kQuadTurnThreshold, colours);
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colourTopLeft, uint32_t colourTopRight,
                         uint32_t colourBottomRight, uint32_t colourBottomLeft, float alpha) {
    const uint32_t alphaByte = Alpha_ToQuadByte(alpha);
    // The order must match the corners of `Quad_Turned`, clockwise from the top-left.
    const uint32_t colours[4] = {Colour_WithAlpha(colourTopLeft, alphaByte), Colour_WithAlpha(colourTopRight, alphaByte),
                                 Colour_WithAlpha(colourBottomRight, alphaByte),
                                 Colour_WithAlpha(colourBottomLeft, alphaByte)};
    return DrawPartWith(id, left, top, width, height, x, y, xScale, yScale, angle, kQuadTurnThresholdGeneral, colours);
}

bool Texture_DrawSimple(int32_t id, float x, float y) {
    const TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return false;
    const float width = entry->width, height = entry->height;
    // The angle of 0 is below the threshold, so the corners skip the sine and cosine. Colour and
    // alpha come from the draw state, not from arguments.
    Quad_Write(entry->device, Quad_Turned(x, y, 0.0f, 0.0f, width, height, 0.0f, kQuadTurnThreshold), 0.0f, 0.0f,
               width * entry->texelWidth, height * entry->texelHeight, Draw_GetQuadColours(0xFFFFFFFFu, Draw_GetAlpha()));
    return true;
}

bool Texture_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return false;
    uint32_t colours[4];
    FourOf(Colour_WithAlpha(colour, Alpha_ToQuadByte(alpha)), colours);
    // The given size replaces the slot's only in the corners; the UVs still span the whole image.
    Quad_Write(entry->device, Quad_Turned(x, y, 0.0f, 0.0f, width, height, 0.0f, kQuadTurnThreshold), 0.0f, 0.0f,
               static_cast<float>(entry->width) * entry->texelWidth,
               static_cast<float>(entry->height) * entry->texelHeight, colours);
    return true;
}

bool Texture_DrawTiled(int32_t id, float originX, float originY, float x, float y, float xScale, float yScale,
                       bool tileHorizontally, bool tileVertically, float regionLeft, float regionTop, float regionWidth,
                       float regionHeight, uint32_t colour, float alpha) {
    const TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return false;
    const float width = entry->width, height = entry->height;
    // The step is whole but the quads keep their exact size: width 10 at scale 1.55 steps by 15
    // and draws 15.5 wide, so neighbours overlap by half a unit.
    const int64_t stepX = Tiles_Whole(std::trunc(width * xScale)), stepY = Tiles_Whole(std::trunc(height * yScale));
    // Zero or negative scales end here as well, before a step of 0 could reach the span
    // calculation.
    if (stepX <= 0 || stepY <= 0) return false;
    const float left = -originX * xScale, right = width * xScale + left;
    const float top = -originY * yScale, bottom = height * yScale + top;
    const TileSpan columns = Tiles_Span(Tiles_Whole(std::round(x)), stepX, tileHorizontally, regionLeft, regionWidth);
    const TileSpan rows = Tiles_Span(Tiles_Whole(std::round(y)), stepY, tileVertically, regionTop, regionHeight);
    // Nothing to cover is not a failure, so it answers true.
    if (columns.count == 0 || rows.count == 0) return true;
    // This has to come before the two counts are multiplied for the writer.
    if (Tiles_TooMany(columns.count, rows.count)) return false;
    uint32_t colours[4];
    // Alpha goes through the rounding conversion here, unlike the `Alpha_ToQuadByte` used by the
    // other drawers that take an alpha.
    FourOf(Colour_WithAlpha(colour, Alpha_ToRoundedByte(alpha)), colours);
    const float u1 = width * entry->texelWidth, v1 = height * entry->texelHeight;
    const float z = GR_GetDrawDepth();
    TileWriter writer(entry->device, QuadOrder::Fan, columns.count * rows.count);
    for (int64_t column = 0; column < columns.count; ++column) {
        // Each place is worked out afresh from the first tile in double precision, so rounding
        // errors do not add up across a long row.
        const float c = static_cast<float>(static_cast<double>(columns.first) + static_cast<double>(column) * stepX);
        for (int64_t row = 0; row < rows.count; ++row) {
            const float r = static_cast<float>(static_cast<double>(rows.first) + static_cast<double>(row) * stepY);
            // Drawn as the fan top-left, top-right, bottom-right, bottom-left would draw it.
            const TexturedVertex tl{0.0f, 0.0f, colours[0], c + left, r + top, z};
            const TexturedVertex tr{u1, 0.0f, colours[1], c + right, r + top, z};
            const TexturedVertex br{u1, v1, colours[2], c + right, r + bottom, z};
            const TexturedVertex bl{0.0f, v1, colours[3], c + left, r + bottom, z};
            writer.Add(tl, tr, br, bl);
        }
    }
    return true;
}
