#pragma once

#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;
struct ParticleColour;

// The library's debug drawing in room pixels: one per world, installed on its library world.
// Every coordinate is divided by the world's scale; a library colour becomes the draw colour
// (each component the low byte of trunc(c × 256)), which keeps the draw alpha. Filled shapes are
// filled triangles or ellipses, outlines lines or outlined ellipses.
class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    // Nothing under 3 vertices; else a fan of triangles from vertex 0.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    // The axis is not drawn.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    // Every particle an outlined ellipse in its own colour (its alpha unused).
    void DrawParticles(const b2Vec2* centres, float radius, const ParticleColour* colours, int32_t count);
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    // Red along the transform's x axis, then blue along its y axis, each 0.4 m.
    void DrawTransform(const b2Transform& transform) override;
    // The library's joints mark points with it: a filled square `size` pixels wide centred there.
    void DrawPoint(const b2Vec2& point, float size, const b2Color& colour) override;

    // The draw colour of a library colour, alpha kept.
    static void SetColour(const b2Color& colour);

private:
    float Pixels(float metres) const;
    const CPhysicsWorld* m_world;
};
