#pragma once

#include <cmath>
#include <cstdint>

#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"

struct CDeviceTexture;

// Textured quads of whole textures named by their texture-table id, written into the vertex batch
// with one reservation each (the tiled form reserves blocks bounded by the batch size), in the
// 24-byte format at the current draw depth. Positions are in the current view's units, angles in
// radians (turning counter-clockwise on screen), colours 0x00BBGGRR with alphas 0 to 1. Quads are
// two triangles (top-left, top-right, bottom-right) and (bottom-right, bottom-left, top-left), with
// colour 0 at the top-left, 1 top-right, 2 bottom-right and 3 bottom-left. Each answers false for an
// invalid id and true once drawn.

// Angles below these are drawn unturned: the general forms' threshold is the smaller.
constexpr float kQuadTurnThreshold = 0.001f;
constexpr float kQuadTurnThresholdGeneral = 0.0001f;

// A corner's place: the pivot plus the offset turned by the angle.
struct QuadCorners {
    float x[4];
    float y[4];
};
// The rectangle (left, top) to (right, bottom) around the pivot, turned by the angle unless its
// size is below `threshold`. (In line: every sprite, glyph and tile takes this path.)
inline QuadCorners Quad_Turned(float pivotX, float pivotY, float left, float top, float right, float bottom,
                               float angle, float threshold) {
    const float px[4] = {left, right, right, left};
    const float py[4] = {top, top, bottom, bottom};
    QuadCorners corners;
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            corners.x[i] = pivotX + px[i];
            corners.y[i] = pivotY + py[i];
        }
        return corners;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        corners.x[i] = pivotX + c * px[i] + s * py[i];
        corners.y[i] = pivotY - s * px[i] + c * py[i];
    }
    return corners;
}
// A quad of a device texture with its four corners as given (top-left, top-right, bottom-right,
// bottom-left), its UVs and corner colours, at the draw depth.
inline void Texture_DrawQuad(CDeviceTexture* texture, const float cornerX[4], const float cornerY[4], float u0,
                             float v0, float u1, float v1, const uint32_t colours[4]) {
    const float z = GR_GetDrawDepth();
    TexturedVertex* out = GR_AllocQuads(texture, QuadOrder::Loop, 1);
    out[0] = {u0, v0, colours[0], cornerX[0], cornerY[0], z};
    out[1] = {u1, v0, colours[1], cornerX[1], cornerY[1], z};
    out[2] = {u1, v1, colours[2], cornerX[2], cornerY[2], z};
    out[3] = {u0, v1, colours[3], cornerX[3], cornerY[3], z};
}
// Four vertices of the quad, its UVs (left, top) to (right, bottom), into the batch with the texture.
inline void Quad_Write(CDeviceTexture* texture, const QuadCorners& corners, float u0, float v0, float u1, float v1,
                       const uint32_t colours[4]) {
    Texture_DrawQuad(texture, corners.x, corners.y, u0, v0, u1, v1, colours);
}

// The whole texture about its origin, scaled and turned about (x, y). A slot of size 0 becomes 8 x 8.
bool Texture_Draw(int32_t id, float originX, float originY, float x, float y, float xScale, float yScale, float angle,
                  uint32_t colour, float alpha);
// A part of the texture in its pixels, its top-left at (x, y), scaled and turned about it.
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha);
// The same with a colour at each corner.
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colourTopLeft, uint32_t colourTopRight,
                         uint32_t colourBottomRight, uint32_t colourBottomLeft, float alpha);
// The whole texture at (x, y), untinted, in the draw alpha.
bool Texture_DrawSimple(int32_t id, float x, float y);
// The whole texture stretched over (x, y) to (x + width, y + height).
bool Texture_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Tiles of the scaled texture, their step its scaled size truncated, placed so that one of them has
// its origin at (x, y), covering the region (in whole tiles) in the directions asked for; without
// tiling in a direction only the tile at (x, y) is drawn in it. False too when a step is below 1.
bool Texture_DrawTiled(int32_t id, float originX, float originY, float x, float y, float xScale, float yScale,
                       bool tileHorizontally, bool tileVertically, float regionLeft, float regionTop, float regionWidth,
                       float regionHeight, uint32_t colour, float alpha);

// Degrees as the emitters take them, in single precision.
inline float DegreesToRadians(float degrees) { return degrees * 3.1415927f / 180.0f; }
