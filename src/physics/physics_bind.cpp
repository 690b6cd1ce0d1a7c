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

// The library fixtures of one bind: the template's shape moved by `shift` metres. The shape is
// moved on a copy, so the template keeps its exact points (moving it there and back in single
// precision need not give them back), and a polygon's centroid moves with its vertices, since the
// library reads it in collisions. A chain is a run of two-sided edges, closed for a loop.
std::vector<b2Fixture*> MakeFixtures(b2Body* body, const CPhysicsFixture& fixture, b2Vec2 shift) {
    b2FixtureDef definition = fixture.m_definition;
    std::vector<b2Fixture*> made;
    switch (fixture.m_shapeKind) {
    case PhysicsShapeKind::Circle: {
        b2CircleShape circle = *static_cast<const b2CircleShape*>(definition.shape);
        circle.m_p += shift;
        definition.shape = &circle;
        made.push_back(body->CreateFixture(&definition));
        break;
    }
    case PhysicsShapeKind::Box:
    case PhysicsShapeKind::Polygon: {
        b2PolygonShape polygon = *static_cast<const b2PolygonShape*>(definition.shape);
        for (int32_t i = 0; i < polygon.m_count; ++i) polygon.m_vertices[i] += shift;
        polygon.m_centroid += shift;
        definition.shape = &polygon;
        made.push_back(body->CreateFixture(&definition));
        break;
    }
    case PhysicsShapeKind::Edge: {
        b2EdgeShape edge = *static_cast<const b2EdgeShape*>(definition.shape);
        edge.SetTwoSided(edge.m_vertex1 + shift, edge.m_vertex2 + shift);
        definition.shape = &edge;
        made.push_back(body->CreateFixture(&definition));
        break;
    }
    case PhysicsShapeKind::Chain: {
        const int32_t count = fixture.m_pointCount;
        const int32_t segments = fixture.m_loop ? count : count - 1;
        for (int32_t i = 0; i < segments; ++i) {
            b2EdgeShape edge;
            edge.SetTwoSided(fixture.m_points[i] + shift, fixture.m_points[(i + 1) % count] + shift);
            definition.shape = &edge;
            made.push_back(body->CreateFixture(&definition));
        }
        break;
    }
    case PhysicsShapeKind::None:
        break;
    }
    return made;
}

} // namespace

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                                   bool fromObject) {
    if (!fixture->FinishShape(instance)) return -1;
    if (fixture->m_shapeKind == PhysicsShapeKind::None) {
        const char* name = Object_GetName(instance->i_objindex);
        ReportRuntimeError("No fixture shape data present for %s\n", name != nullptr ? name : "<undefined>");
        return -1;
    }
    if (!PhysicsCheck_Unlocked(m_world)) return -1;
    // A fixture of no slot touches nothing; the bind goes on.
    const int32_t slot = GetCollisionCategory(instance->i_objindex);
    const uint32_t category = slot >= 0 ? m_categories[slot].categoryBits : 0;
    const uint32_t mask = slot >= 0 ? m_categories[slot].maskBits : 0;
    const auto filtered = [&](std::vector<b2Fixture*> made) {
        for (b2Fixture* f : made) PhysicsFixture_SetFilterWords(f, category, mask);
        return made;
    };
    const b2BodyType type = TypeOf(*fixture);
    const float angle = BodyAngle(instance);
    const b2Vec2 offset(offsetX, offsetY);

    if (CPhysicsObject* object = PhysicsObject_Of(instance)) {
        if (object->m_body->GetFixtureList() == nullptr) object->m_body->SetType(type);
        const b2Vec2 shift = Rotated(m_scale * offset, angle);
        const int32_t id = object->AddFixtures(filtered(MakeFixtures(object->m_body, *fixture, shift)));
        RefreshFilters();
        return id;
    }

    b2BodyDef definition;
    definition.type = type;
    definition.angle = angle;
    definition.linearDamping = fixture->m_linearDamping;
    definition.angularDamping = fixture->m_angularDamping;
    definition.allowSleep = true;
    definition.awake = fixture->m_awake;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    const b2Vec2 standing = fromObject ? Rotated(offset, angle) : b2Vec2(0.0f, 0.0f);
    definition.position.Set((instance->i_x - standing.x) * m_scale, (instance->i_y - standing.y) * m_scale);
    b2Body* body = m_world->CreateBody(&definition);

    const b2Vec2 shift = fromObject ? b2Vec2(0.0f, 0.0f) : Rotated(m_scale * offset, angle);
    const std::vector<b2Fixture*> made = filtered(MakeFixtures(body, *fixture, shift));
    auto* object = new CPhysicsObject(body);
    object->m_categorySlot = slot;
    if (fromObject) {
        object->m_offsetX = offsetX;
        object->m_offsetY = offsetY;
    }
    instance->m_physicsObject = object;
    const int32_t id = object->AddFixtures(made);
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
