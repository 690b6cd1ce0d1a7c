/*
 * Turns the physics library's debug callbacks into the engine's line, triangle and ellipse
 * primitives. A shape call sets the current draw colour from the library's float components, then
 * maps its metres to room pixels and draws. The draw colour is not put back, so later drawing
 * inherits the last one set. The world is held by a bare pointer and its scale read at every
 * conversion, so the world must still exist whenever something is drawn.
 */
#include "physics/draw/physics_debug_render.h"

#include <cmath>

#include "draw/primitives/primitives.h"
#include "graphics/draw_colour.h"
#include "physics/physics_world.h"

namespace {

// trunc(c × 256), held to a byte: a full component (1.0 gives 256) is 255, not the low byte 0, or
// the library's pure colours (the red transform axis, the green mouse joint) would draw black.
uint32_t DebugColourByte(float component) {
    const float scaled = std::trunc(component * 256.0f);
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 and never
    // reaches the integer cast.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// A length in metres, so its size in pixels follows the scale: at 0.1 metres per pixel an axis is
// 4 pixels long.
constexpr float kTransformAxisMetres = 0.4f;

} // namespace

void CPhysicsDebugRender::SetColour(const b2Color& colour) {
    Draw_SetColour(Draw_MakeColour(DebugColourByte(colour.r), DebugColourByte(colour.g), DebugColourByte(colour.b)));
}

// The scale is metres per pixel, hence the division: 3.2 m at 0.1 gives 32 pixels.
float CPhysicsDebugRender::Pixels(float metres) const { return metres / m_world->m_scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    SetColour(colour);
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        // The modulo closes the outline: with 4 vertices the last edge runs from 3 back to 0.
        const b2Vec2& b = vertices[(i + 1) % count];
        Draw_Line(Pixels(a.x), Pixels(a.y), Pixels(b.x), Pixels(b.y));
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    SetColour(colour);
    if (count < 3) return;
    const float x0 = Pixels(vertices[0].x);
    const float y0 = Pixels(vertices[0].y);
    // Five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4; a fan from one vertex fills the
    // shape only because it is convex.
    for (int32 k = 1; k + 1 < count; ++k)
        Draw_Triangle(x0, y0, Pixels(vertices[k].x), Pixels(vertices[k].y), Pixels(vertices[k + 1].x),
                      Pixels(vertices[k + 1].y), false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
    SetColour(colour);
    Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                 Pixels(centre.y + radius), true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
    SetColour(colour);
    Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                 Pixels(centre.y + radius), false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const ParticleColour* colours,
                                        int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // These components go to the draw colour as they are, without the scaling by 256 that the
        // library's float colours need.
        Draw_SetColour(Draw_MakeColour(colours[i].r, colours[i].g, colours[i].b));
        const b2Vec2& c = centres[i];
        Draw_Ellipse(Pixels(c.x - radius), Pixels(c.y - radius), Pixels(c.x + radius), Pixels(c.y + radius), true);
    }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    SetColour(colour);
    Draw_Line(Pixels(p1.x), Pixels(p1.y), Pixels(p2.x), Pixels(p2.y));
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
    const b2Vec2 p = transform.p;
    const b2Vec2 xAxis = p + kTransformAxisMetres * transform.q.GetXAxis();
    const b2Vec2 yAxis = p + kTransformAxisMetres * transform.q.GetYAxis();
    // Draw colours are 0xBBGGRR, so this is red and 0xFF0000 below is blue.
    Draw_SetColour(0x0000FF);
    Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(xAxis.x), Pixels(xAxis.y));
    Draw_SetColour(0xFF0000);
    Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(yAxis.x), Pixels(yAxis.y));
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& point, float size, const b2Color& colour) {
    SetColour(colour);
    // The size is already in pixels and must not pass through Pixels; only the position is
    // converted.
    const float half = size * 0.5f;
    const float x = Pixels(point.x);
    const float y = Pixels(point.y);
    Draw_Triangle(x - half, y - half, x + half, y - half, x + half, y + half, false);
    Draw_Triangle(x - half, y - half, x + half, y + half, x - half, y + half, false);
}
