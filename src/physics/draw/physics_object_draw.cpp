// `CPhysicsObject::DrawDebug`: one body's fixtures and joints in room pixels in the current colour.

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_pulley_joint.h>

#include "draw/primitives/primitives.h"
#include "physics/physics_object.h"

namespace {

// Half the arm of a revolute joint's cross, in pixels whatever the scale.
constexpr float kRevoluteCrossHalf = 2.0f;

// Takes both ends in metres and converts them here, so callers pass the library's points
// unchanged.
void DebugLine(const b2Vec2& a, const b2Vec2& b, float pixelsPerMetre) {
    Draw_Line(a.x * pixelsPerMetre, a.y * pixelsPerMetre, b.x * pixelsPerMetre, b.y * pixelsPerMetre);
}

} // namespace

// The factor is pixels per metre, the reciprocal of the world's scale, so coordinates are
// multiplied: 2 m at 10 gives 20 pixels.
void CPhysicsObject::DrawDebug(float pixelsPerMetre) const {
    const b2Vec2 origin = m_body->GetPosition();
    for (const b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        // Circles and polygons are drawn; a fixture of another shape type is passed over.
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            Draw_Ellipse((origin.x - r) * pixelsPerMetre, (origin.y - r) * pixelsPerMetre,
                         (origin.x + r) * pixelsPerMetre, (origin.y + r) * pixelsPerMetre, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32_t count = polygon->m_count;
            // The vertices are stored in the body's own frame, so GetWorldPoint has to turn and
            // move each before it is drawn. The modulo joins the last vertex to the first.
            for (int32_t i = 0; i < count; ++i)
                DebugLine(m_body->GetWorldPoint(polygon->m_vertices[i]),
                          m_body->GetWorldPoint(polygon->m_vertices[(i + 1) % count]), pixelsPerMetre);
        }
    }
    // The library lists a joint with both bodies it connects, so drawing both bodies visits the
    // joint twice.
    for (const b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        switch (joint->GetType()) {
        case e_revoluteJoint: {
            const float x = joint->GetAnchorA().x * pixelsPerMetre;
            const float y = joint->GetAnchorA().y * pixelsPerMetre;
            // Already in pixels, so it is added after the anchor has been converted.
            const float h = kRevoluteCrossHalf;
            Draw_Line(x - h, y - h, x + h, y + h);
            Draw_Line(x - h, y + h, x + h, y - h);
            break;
        }
        case e_prismaticJoint:
            // The line ends at this body's own position, so each of the two joined bodies adds a
            // different line from the same anchor.
            DebugLine(joint->GetAnchorA(), origin, pixelsPerMetre);
            break;
        case e_distanceJoint:
            DebugLine(joint->GetAnchorA(), joint->GetAnchorB(), pixelsPerMetre);
            break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // A body draws only its own side of the rope, plus the stretch between the ground
            // anchors; the whole pulley appears once both bodies are drawn.
            if (joint->GetBodyA() == m_body)
                DebugLine(joint->GetAnchorA(), pulley->GetGroundAnchorA(), pixelsPerMetre);
            else
                DebugLine(joint->GetAnchorB(), pulley->GetGroundAnchorB(), pixelsPerMetre);
            DebugLine(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB(), pixelsPerMetre);
            break;
        }
        default:
            break;
        }
    }
}
