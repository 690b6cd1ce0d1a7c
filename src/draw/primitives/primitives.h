#pragma once

#include <cstdint>

// The screen clear and the untextured 2-D shapes, written straight into the vertex batch with the
// engine's white texture so that they batch with textured quads. Coordinates are floats, colours
// 0x00BBGGRR; shapes without colours of their own take the draw colour word as it is, those with
// colours join each to the draw alpha byte. Every vertex lies at the draw depth. The primitive
// offset of the draw state (1, 1) goes onto the points of every shape (of a rectangle only onto
// its second corner), which makes a rectangle's far edges inclusive.

// Flushes the batch and clears every plane: colour as given (0xAABBGGRR), depth 1, stencil 0.
void Draw_Clear(uint32_t colour);
// The colour with the alpha's byte on top.
void Draw_ClearAlpha(uint32_t colour, float alpha);

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// A quad of that width along the line; nothing for a line of length 0.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
// A line and a head of at most `size` at (x2, y2); nothing for a line of length 0.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);

// Corners in any order, colours top-left, top-right, bottom-right, bottom-left. Outlined, four
// points follow on the corners so that the corner pixels are set.
void Draw_Rectangle(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                    uint32_t colour4, bool outline);
void Draw_RectangleDrawColour(float x1, float y1, float x2, float y2, bool outline);

void Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                          uint32_t edge, bool outline);
// The rounded rectangle of complete colour words, its corners already ordered: precision + 6
// vertices, a fan about the centre or, outlined, a strip.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centreWord,
                        uint32_t edgeWord, bool outline);

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);
// The ellipse in the box of complete colour words: a strip of precision + 1 points, or precision
// triangles about the centre.
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline);

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, bool outline);

// A raised (up) or pressed button: light and dark halves and the draw colour inside.
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// A bar filled to `amount` percent in a colour between the three given, from the side `direction`
// names (1 right, 2 top, 3 bottom, else left), over an optional back and black border.
void Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                    uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder);

// The script's own primitive, built vertex by vertex. The begin takes a texture value as scripts
// hold it: a live texture id, -1 for none, or a frame handle that a texture getter handed out
// (which maps u and v onto the frame's region of its page); anything else is refused with
// "Illegal texture supplied.". At most 1001 vertices are kept; the rest are dropped. The end
// submits what was built and keeps it, so a second end draws it again.
void Draw_PrimitiveBegin(int32_t type, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Draw_PrimitiveEnd();
