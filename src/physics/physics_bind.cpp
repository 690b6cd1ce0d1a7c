#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <vector>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/errors/runtime_error.h"

namespace {

b2Vec2 Rotated(b2Vec2 v, float angle) {
    if (v.x == 0.0f && v.y == 0.0f) return v;
    return b2Mul(b2Rot(angle), v);
}

// The body angle an instance shows as its image angle.
float BodyAngle(const CInstance* instance) { return Physics_Radians(-instance->i_imageangle); }

b2BodyType TypeOf(const CPhysicsFixture& fixture) {
    if (fixture.m_definition.density > 0.0f) return b2_dynamicBody;
    return fixture.m_kinematic ? b2_kinematicBody : b2_staticBody;
}

// The shapes of one bind: the template's moved by `shift` metres. The shape is moved on a copy,
// so the template keeps its exact points (moving it there and back in single precision need not
// give them back), and a polygon's centroid moves with its vertices, since the library reads it in
// collisions. A chain is a run of two-sided edges, closed for a loop. The copies are checked as
// moved: far from the body's origin single precision can merge a small shape's points.
class MovedShapes {
public:
    MovedShapes(const CPhysicsFixture& fixture, b2Vec2 shift) : m_kind(fixture.m_shapeKind) {
        switch (m_kind) {
        case PhysicsShapeKind::Circle:
            m_circle = *static_cast<const b2CircleShape*>(fixture.m_definition.shape);
            m_circle.m_p += shift;
            m_count = 1;
            break;
        case PhysicsShapeKind::Box:
        case PhysicsShapeKind::Polygon:
            m_polygon = *static_cast<const b2PolygonShape*>(fixture.m_definition.shape);
            for (int32_t i = 0; i < m_polygon.m_count; ++i) m_polygon.m_vertices[i] += shift;
            m_polygon.m_centroid += shift;
            m_count = 1;
            break;
        case PhysicsShapeKind::Edge: {
            const auto* edge = static_cast<const b2EdgeShape*>(fixture.m_definition.shape);
            m_edges.emplace_back();
            m_edges.back().SetTwoSided(edge->m_vertex1 + shift, edge->m_vertex2 + shift);
            m_count = 1;
            break;
        }
        case PhysicsShapeKind::Chain: {
            const int32_t count = fixture.m_pointCount;
            const int32_t links = fixture.m_loop ? count : count - 1;
            m_edges.resize(static_cast<size_t>(links));
            for (int32_t i = 0; i < links; ++i)
                m_edges[i].SetTwoSided(fixture.m_points[i] + shift, fixture.m_points[(i + 1) % count] + shift);
            m_count = links;
            break;
        }
        case PhysicsShapeKind::None:
            break;
        }
    }

    // The library's checks of the moved copies: a polygon's area, every edge's length.
    bool Check() const {
        if (m_kind == PhysicsShapeKind::Box || m_kind == PhysicsShapeKind::Polygon)
            return PhysicsCheck_PolygonArea(m_polygon.m_vertices, m_polygon.m_count);
        for (const b2EdgeShape& edge : m_edges)
            if (!PhysicsCheck_EdgeLength(edge.m_vertex1, edge.m_vertex2)) return false;
        return true;
    }

    int32_t Count() const { return m_count; }
    const b2Shape* At(int32_t i) const {
        if (m_kind == PhysicsShapeKind::Circle) return &m_circle;
        if (m_kind == PhysicsShapeKind::Box || m_kind == PhysicsShapeKind::Polygon) return &m_polygon;
        return &m_edges[static_cast<size_t>(i)];
    }

    // Whether a dynamic body of those fixtures and these keeps a mass the library can use; the
    // library lists the last made first.
    bool MassUsable(const b2Body* body, float density, bool fixedRotation) const {
        if (!(density > 0.0f)) return true;
        const b2Shape* added[1] = {nullptr};
        std::vector<const b2Shape*> links;
        PhysicsMassChange change;
        change.addedDensity = density;
        if (m_count == 1) {
            added[0] = At(0);
            change.added = added;
            change.addedCount = 1;
        } else {
            for (int32_t i = m_count - 1; i >= 0; --i) links.push_back(At(i));
            change.added = links.data();
            change.addedCount = m_count;
        }
        return PhysicsCheck_BodyMassAfter(body, change, fixedRotation);
    }

    // The library fixtures, in order.
    std::vector<b2Fixture*> Make(b2Body* body, const b2FixtureDef& definition) const {
        b2FixtureDef made = definition;
        std::vector<b2Fixture*> fixtures;
        for (int32_t i = 0; i < m_count; ++i) {
            made.shape = At(i);
            fixtures.push_back(body->CreateFixture(&made));
        }
        return fixtures;
    }

private:
    PhysicsShapeKind m_kind;
    int32_t m_count = 0;
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    std::vector<b2EdgeShape> m_edges;
};

} // namespace

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                                   bool fromObject) {
    if (!fixture->FinishShape(instance)) return -1;
    if (fixture->m_shapeKind == PhysicsShapeKind::None) {
        const char* name = Object_GetName(instance->i_objindex);
        ReportRuntimeError("No fixture shape data present for %s\n", name != nullptr ? name : "<undefined>");
        return -1;
    }
    if (!PhysicsFixture_CheckMaterial(*fixture) || !PhysicsCheck_Unlocked(m_world)) return -1;
    const b2BodyType type = TypeOf(*fixture);
    const float angle = BodyAngle(instance);
    const b2Vec2 offset(offsetX, offsetY);
    const float density = fixture->m_definition.density;
    if (!PhysicsCheck_Vector("offset", offsetX, offsetY, m_scale * offset)) return -1;
    CPhysicsObject* object = PhysicsObject_Of(instance);
    b2BodyDef definition;
    if (object == nullptr) {
        const b2Vec2 standing = fromObject ? Rotated(offset, angle) : b2Vec2(0.0f, 0.0f);
        definition.position.Set((instance->i_x - standing.x) * m_scale, (instance->i_y - standing.y) * m_scale);
        if (!PhysicsCheck_Number("image angle", instance->i_imageangle, angle) ||
            !PhysicsCheck_Vector("instance's position", instance->i_x, instance->i_y, definition.position))
            return -1;
    }
    // Script binds move the shape by the offset, turned as the instance shows; object binds keep it
    // as where the instance stands from the body's origin.
    const b2Vec2 shift = object != nullptr || !fromObject ? Rotated(m_scale * offset, angle) : b2Vec2(0.0f, 0.0f);
    const MovedShapes moved(*fixture, shift);
    // Unmoved, the shape is the one FinishShape checked; alone on a new body, its mass is the
    // template's own, which the template remembers was taken.
    const bool unmoved = shift.x == 0.0f && shift.y == 0.0f;
    if (!unmoved && !moved.Check()) return -1;
    if (object != nullptr) {
        b2Body* body = object->m_body;
        const b2BodyType after = body->GetFixtureList() == nullptr ? type : body->GetType();
        if (after == b2_dynamicBody && !moved.MassUsable(body, density, body->IsFixedRotation())) return -1;
    } else if (type == b2_dynamicBody && !(unmoved && fixture->LoneMassTaken(density))) {
        if (!moved.MassUsable(nullptr, density, false)) return -1;
        if (unmoved) fixture->NoteLoneMassTaken(density);
    }

    // A fixture of no slot touches nothing; the bind goes on.
    const int32_t slot = GetCollisionCategory(instance->i_objindex);
    const uint32_t category = slot >= 0 ? m_categories[slot].categoryBits : 0;
    const uint32_t mask = slot >= 0 ? m_categories[slot].maskBits : 0;
    const auto filtered = [&](std::vector<b2Fixture*>&& made) {
        for (b2Fixture* f : made) PhysicsFixture_SetFilterWords(f, category, mask);
        return std::move(made);
    };

    if (object != nullptr) {
        if (object->m_body->GetFixtureList() == nullptr) object->m_body->SetType(type);
        const int32_t id = object->AddFixtures(filtered(moved.Make(object->m_body, fixture->m_definition)));
        RefreshFilters();
        return id;
    }

    definition.type = type;
    definition.angle = angle;
    definition.linearDamping = fixture->m_linearDamping;
    definition.angularDamping = fixture->m_angularDamping;
    definition.allowSleep = true;
    definition.awake = fixture->m_awake;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = m_world->CreateBody(&definition);
    std::vector<b2Fixture*> made = filtered(moved.Make(body, fixture->m_definition));
    object = new CPhysicsObject(body);
    object->m_categorySlot = slot;
    if (fromObject) {
        object->m_offsetX = offsetX;
        object->m_offsetY = offsetY;
    }
    instance->m_physicsObject = object;
    const int32_t id = object->AddFixtures(std::move(made));
    // The bodies whose masks the new slot grew take their new words.
    RefreshFilters();
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (object == nullptr || object->m_body == nullptr || object->m_body->GetWorld() != m_world) return;
    if (!PhysicsCheck_Unlocked(m_world) || !PhysicsCheck_HasBodies(m_world)) return;
    ForgetBody(object->m_body);
    PhysicsJoint_DestroyGearsOfBody(m_world, object->m_body);
    m_world->DestroyBody(object->m_body);
    object->m_body = nullptr;
    object->m_fixtures.clear();
}

bool CPhysicsWorld::TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle) {
    const CPhysicsObject* first = PhysicsObject_Of(a);
    const CPhysicsObject* second = PhysicsObject_Of(b);
    if (first == nullptr || second == nullptr || first->m_body == nullptr || second->m_body == nullptr) return false;
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& standing = second->m_body->GetTransform();
    for (const b2Fixture* f = first->m_body->GetFixtureList(); f != nullptr; f = f->GetNext())
        for (const b2Fixture* g = second->m_body->GetFixtureList(); g != nullptr; g = g->GetNext())
            if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, placed, standing)) return true;
    return false;
}
