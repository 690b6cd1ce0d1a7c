/*
 * Turns points and colours into vertices in the shared batch, all drawn with the white texture.
 * The public functions first settle the colour words, either the draw colour as it stands or a
 * given colour joined to the draw alpha, and then pass them to a helper or core function that adds
 * the offset, reserves vertices and fills them. Because the helpers add the offset, callers pass
 * plain coordinates. Circle precision and its sine and cosine tables come from the draw state, and
 * the button and health bar are composed from the simpler shapes.
 */
#include "draw/primitives/primitives.h"

#include <algorithm>
#include <cmath>

#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "foundation/colour.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"

namespace {

struct ShapeVertex {
    float x, y, z;
    uint32_t colour;
};
// The batch is told only a vertex size, so a struct of another size would put every vertex after
// the first in the wrong place.
static_assert(sizeof(ShapeVertex) == kVertexFormatColour);

CDeviceTexture* WhiteTexture() { return Texture_GetDevice(GR_GetDisplay().whiteTexture); }

// Hands back raw batch memory for count vertices. Callers fill every one of them before they
// reserve again.
ShapeVertex* Reserve16(int32_t primitive, int32_t count) {
    return static_cast<ShapeVertex*>(GR_AllocVerts(primitive, WhiteTexture(), kVertexFormatColour, count));
}
// As Reserve16, for the layout that puts u, v and colour before the position. The shapes here
// leave u and v at 0, as the texture is plain white.
TexturedVertex* Reserve24(int32_t primitive, int32_t count) {
    return static_cast<TexturedVertex*>(GR_AllocVerts(primitive, WhiteTexture(), kVertexFormatTextured, count));
}

// A colour of the caller's joined to the draw alpha byte.
uint32_t WithDrawAlpha(uint32_t colour) { return Colour_WithAlpha(colour, Draw_GetColour() >> 24); }

float OffsetX() { return Draw_State().offsetX; }
float OffsetY() { return Draw_State().offsetY; }

// The larger edge of a box nudged off a whole number, so that the pixel it ends on is drawn.
float NudgeWhole(float value) { return std::floor(value) == value ? value + 0.01f : value; }

void LineWords(float x1, float y1, float x2, float y2, uint32_t word1, uint32_t word2) {
    const float z = GR_GetDrawDepth();
    ShapeVertex* v = Reserve16(kPrimitiveLineList, 2);
    v[0] = {x1 + OffsetX(), y1 + OffsetY(), z, word1};
    v[1] = {x2 + OffsetX(), y2 + OffsetY(), z, word2};
}

void PointWord(float x, float y, uint32_t word) {
    ShapeVertex* v = Reserve16(kPrimitivePointList, 1);
    v[0] = {x + OffsetX(), y + OffsetY(), GR_GetDrawDepth(), word};
}

// Builds the quad by stepping half the width to either side, at right angles to the line. For (0,
// 0) to (10, 0) with width 4, offset aside, ox is 0 and oy is 10 * 2 / 10 = 2, so the corners are
// (0, 2), (10, 2), (10, -2) and (0, -2).
void LineWidthWords(float x1, float y1, float x2, float y2, float width, uint32_t word1, uint32_t word2) {
    x1 += OffsetX(), y1 += OffsetY(), x2 += OffsetX(), y2 += OffsetY();
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the divisions below would be by zero.
    if (length == 0.0f) return;
    const float half = width / 2.0f;
    const float ox = dy * half / length, oy = dx * half / length;
    const float z = GR_GetDrawDepth();
    ShapeVertex* v = Reserve16(kPrimitiveTriangleFan, 4);
    v[0] = {x1 - ox, y1 + oy, z, word1};
    v[1] = {x2 - ox, y2 + oy, z, word2};
    v[2] = {x2 + ox, y2 - oy, z, word2};
    v[3] = {x1 + ox, y1 - oy, z, word1};
}

// A filled triangle takes three vertices; an outline takes a fourth equal to the first, since a
// line strip does not close itself.
void TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t word1, uint32_t word2,
                   uint32_t word3, bool outline) {
    const float z = GR_GetDrawDepth();
    const float ox = OffsetX(), oy = OffsetY();
    TexturedVertex* v = Reserve24(outline ? kPrimitiveLineStrip : kPrimitiveTriangleList, outline ? 4 : 3);
    v[0] = {0, 0, word1, x1 + ox, y1 + oy, z};
    v[1] = {0, 0, word2, x2 + ox, y2 + oy, z};
    v[2] = {0, 0, word3, x3 + ox, y3 + oy, z};
    if (outline) v[3] = v[0];
}

// A rectangle of complete colour words (the public form joins the draw alpha first).
void RectangleWords(float x1, float y1, float x2, float y2, uint32_t word1, uint32_t word2, uint32_t word3,
                    uint32_t word4, bool outline) {
    // With an offset of 1, a box from x 10 to 20 gets its far edge at 21, then 21.01 after the
    // nudge, so pixel 20 is still covered.
    x2 += OffsetX(), y2 += OffsetY();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Must follow the swaps, because only the larger edges are to be nudged.
    x2 = NudgeWhole(x2), y2 = NudgeWhole(y2);
    const float z = GR_GetDrawDepth();
    TexturedVertex* v = Reserve24(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, 5);
    v[0] = {0, 0, word1, x1, y1, z};
    v[1] = {0, 0, word2, x2, y1, z};
    v[2] = {0, 0, word3, x2, y2, z};
    v[3] = {0, 0, word4, x1, y2, z};
    // Closes the outline. In the fan it only adds a triangle without area, so both forms can share
    // the five vertices.
    v[4] = v[0];
    if (!outline) return;
    TexturedVertex* corners = Reserve24(kPrimitivePointList, 4);
    corners[0] = {0, 0, word1, x1, y1, z};
    corners[1] = {0, 0, word2, x2, y1, z};
    corners[2] = {0, 0, word3, x2, y2, z};
    corners[3] = {0, 0, word4, x1, y2, z};
}

// Orders the corners before the nudge so that it falls on the right and bottom edges, as
// Draw_RoundRectCore expects them. The offset is left to the core.
void RoundRectOrdered(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centreWord,
                      uint32_t edgeWord, bool outline) {
    const float left = std::min(x1, x2), right = std::max(x1, x2);
    const float top = std::min(y1, y2), bottom = std::max(y1, y2);
    Draw_RoundRectCore(left, top, NudgeWhole(right), NudgeWhole(bottom), radiusX, radiusY, centreWord, edgeWord,
                       outline);
}

} // namespace

void Draw_Clear(uint32_t colour) {
    // Shapes still waiting in the batch must be drawn before the clear; flushed later, they would
    // appear on top of the cleared screen.
    GR_FlushBatch();
    GR_Clear(colour, 1.0f, 0, kClearAll);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) { Draw_Clear(Colour_WithAlpha(colour, Alpha_ToByte(alpha))); }

void Draw_Point(float x, float y) { PointWord(x, y, Draw_GetColour()); }
void Draw_PointColour(float x, float y, uint32_t colour) { PointWord(x, y, WithDrawAlpha(colour)); }

void Draw_Line(float x1, float y1, float x2, float y2) {
    LineWords(x1, y1, x2, y2, Draw_GetColour(), Draw_GetColour());
}
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    LineWords(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    LineWidthWords(x1, y1, x2, y2, width, Draw_GetColour(), Draw_GetColour());
}
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    LineWidthWords(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

// The head is a triangle as long as size, or as the line if that is shorter, and two thirds as
// wide as it is long. For (0, 0) to (30, 0) with size 12, hx is 12 and hy is 0, so its corners are
// (18, 4), the tip (30, 0) and (18, -4), before the offset.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    const float head = std::min(length, size);
    const float hx = dx * head / length, hy = dy * head / length;
    const uint32_t word = Draw_GetColour();
    // LineWords adds the offset itself, so it gets the plain points; the head's vertices below
    // have to add it by hand.
    LineWords(x1, y1, x2, y2, word, word);
    const float ox = OffsetX(), oy = OffsetY(), z = GR_GetDrawDepth();
    TexturedVertex* v = Reserve24(kPrimitiveTriangleList, 3);
    v[0] = {0, 0, word, x2 - hx - hy / 3.0f + ox, y2 - hy + hx / 3.0f + oy, z};
    v[1] = {0, 0, word, x2 + ox, y2 + oy, z};
    v[2] = {0, 0, word, x2 - hx + hy / 3.0f + ox, y2 - hy - hx / 3.0f + oy, z};
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                    uint32_t colour4, bool outline) {
    RectangleWords(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
                   WithDrawAlpha(colour4), outline);
}

void Draw_RectangleDrawColour(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t word = Draw_GetColour();
    RectangleWords(x1, y1, x2, y2, word, word, word, word, outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline) {
    RoundRectOrdered(x1, y1, x2, y2, radiusX, radiusY, Draw_GetColour(), Draw_GetColour(), outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                          uint32_t edge, bool outline) {
    RoundRectOrdered(x1, y1, x2, y2, radiusX, radiusY, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centreWord,
                        uint32_t edgeWord, bool outline) {
    x1 += OffsetX(), x2 += OffsetX(), y1 += OffsetY(), y2 += OffsetY();
    const DrawState& state = Draw_State();
    // The tables are read from entry 0 up to and including entry n, so they must hold n + 1
    // entries for the current precision.
    const int32_t n = state.circlePrecision;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // The radii act as full corner widths and heights and are halved for the arcs. With w 100 and
    // radiusX 10, hx is 50 - 5 = 45, and an arc reaching 5 further ends exactly on the edge.
    // Limiting them to the box keeps hx and hy from going negative.
    const float rx = std::min(w, radiusX), ry = std::min(h, radiusY);
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float hx = w / 2.0f - rx / 2.0f, hy = h / 2.0f - ry / 2.0f;
    const float z = GR_GetDrawDepth();
    // One centre, n + 4 arc points and one closing point. With n = 24 each quarter writes 7
    // points, so 1 + 28 + 1 = 30.
    TexturedVertex* v = Reserve24(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, n + 6);
    v[0] = {0, 0, centreWord, cx, cy, z};
    int32_t at = 1;
    // Each quarter's arc about its own corner centre; the shared quarter angles join them with the
    // straight edges.
    const float centresX[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
    const float centresY[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // Both ends are included, so neighbouring quarters repeat an angle. This holds when n is
        // no multiple of 4: n = 10 gives 0-2, 2-5, 5-7 and 7-10, which is 14 points or n + 4.
        // Changing these bounds means changing the reserved count too.
        for (int32_t k = quarter * n / 4; k <= (quarter + 1) * n / 4; ++k) {
            v[at++] = {0, 0, edgeWord, centresX[quarter] + rx * state.circleCos[k] / 2.0f,
                       centresY[quarter] + ry * state.circleSin[k] / 2.0f, z};
        }
    }
    // Returns to the first arc point, which closes the last straight edge.
    v[at] = v[1];
    // An outline must not start at the centre, or the strip would draw a line from there to the
    // rim.
    if (outline) v[0] = v[1];
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    Draw_EllipseCore(x1, y1, x2, y2, Draw_GetColour(), Draw_GetColour(), outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// A circle is the ellipse in a square box of side 2 * radius about (x, y).
void Draw_Circle(float x, float y, float radius, bool outline) {
    Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, Draw_GetColour(), Draw_GetColour(), outline);
}

void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, WithDrawAlpha(centre), WithDrawAlpha(edge),
                     outline);
}

void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline) {
    x1 += OffsetX(), x2 += OffsetX(), y1 += OffsetY(), y2 += OffsetY();
    const DrawState& state = Draw_State();
    const int32_t n = state.circlePrecision;
    const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float z = GR_GetDrawDepth();
    // Rim point k of the ellipse, in the edge colour. Points 0 and n must coincide for the shape
    // to close.
    auto point = [&](int32_t k) {
        return ShapeVertex{cx + rx * state.circleCos[k], cy + ry * state.circleSin[k], z, edgeWord};
    };
    if (outline) {
        ShapeVertex* v = Reserve16(kPrimitiveLineStrip, n + 1);
        for (int32_t k = 0; k <= n; ++k) v[k] = point(k);
        return;
    }
    // Each step is a separate triangle of centre and two rim points, and shares point k + 1 with
    // the next one. A precision of 24 takes 72 vertices.
    ShapeVertex* v = Reserve16(kPrimitiveTriangleList, 3 * n);
    for (int32_t k = 0; k < n; ++k) {
        v[3 * k] = {cx, cy, z, centreWord};
        v[3 * k + 1] = point(k);
        v[3 * k + 2] = point(k + 1);
    }
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t word = Draw_GetColour();
    TriangleWords(x1, y1, x2, y2, x3, y3, word, word, word, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, bool outline) {
    TriangleWords(x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
                  outline);
}

// Two triangles split the box along the diagonal from bottom left to top right, the first covering
// the upper left half. A raised button has that half light, a pressed one dark. The face is drawn
// last, inset by 2, so that only a rim of the halves remains visible.
void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    constexpr uint32_t kLight = 0xFFFFFF, kDark = 0x808080;
    const uint32_t first = up ? kLight : kDark, second = up ? kDark : kLight;
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, first, first, first, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, second, second, second, false);
    Draw_RectangleDrawColour(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                    uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    // The border round the whole bar needs showBack as well; showBorder alone only frames the
    // filled part at the end.
    if (showBack) {
        Draw_Rectangle(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_Rectangle(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // NaN has to be caught first, because its comparisons are all false and clamp would pass it
    // on. It counts as an empty bar.
    amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 100.0f);
    // The back and its border are already drawn by now, so an empty bar still shows them.
    if (amount == 0.0f) return;
    const float part = amount / 100.0f;
    // Only the edge opposite the anchored side moves. For x from 0 to 200 at 25 percent, direction
    // 1 fills 150 to 200 and the default fills 0 to 50.
    switch (direction) {
    case 1: x1 = x2 - part * (x2 - x1); break;
    case 2: y2 = y1 + part * (y2 - y1); break;
    case 3: y1 = y2 - part * (y2 - y1); break;
    default: x2 = x1 + part * (x2 - x1); break;
    }
    // Each half of the range has its own blend: 25 lies halfway between minimum and middle, 75
    // halfway between middle and maximum. Exactly 50 takes the lower blend at its full end.
    const uint32_t colour = amount > 50.0f ? Colour_Merge(middle, maximum, (amount - 50.0f) / 50.0f)
                                           : Colour_Merge(minimum, middle, amount / 50.0f);
    Draw_Rectangle(x1, y1, x2, y2, colour, colour, colour, colour, false);
    // Drawn after the fill so that the border lies on top of it.
    if (showBorder) Draw_Rectangle(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
