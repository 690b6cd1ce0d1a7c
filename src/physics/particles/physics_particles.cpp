/*
 * Keeps a table in which an integer index names a particle group, and holds it in step with the
 * system that owns the groups. The callback hooked in by the constructor empties a slot when its
 * group is freed. The destructor has to unhook it, since m_table is declared after m_system and so
 * is gone before the system is torn down. A separate helper turns loose points into a checked
 * hull.
 */
#include "physics/particles/physics_particles.h"

#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_shape.h>

#include "physics/physics_checks.h"

PhysicsParticles::PhysicsParticles(b2World* world) : m_system(world) { m_system.SetGroupGone(GroupGone, this); }

// The system frees its groups with it; the table then holds nothing to forget.
PhysicsParticles::~PhysicsParticles() { m_system.SetGroupGone(nullptr, nullptr); }

void PhysicsParticles::GroupGone(void* context, const ParticleGroup* group) {
    auto* particles = static_cast<PhysicsParticles*>(context);
    for (ParticleGroup*& slot : particles->m_table)
        if (slot == group) slot = nullptr;
}

ParticleGroup* PhysicsParticles::GroupAt(int32_t index) const {
    return index >= 0 && index < TableLength() ? m_table[index] : nullptr;
}

int32_t PhysicsParticles::StoreGroup(ParticleGroup* group) {
    for (int32_t i = 0; i < TableLength(); ++i)
        if (m_table[i] == nullptr) {
            m_table[i] = group;
            return i;
        }
    const int32_t first = TableLength();
    // An empty table grows to 1 slot, then 3, then 6, so slot `first` exists after the resize.
    m_table.resize((static_cast<size_t>(first) * 3 + 3) / 2, nullptr);
    m_table[first] = group;
    return first;
}

void PhysicsParticles::ClearSlot(int32_t index) {
    if (index >= 0 && index < TableLength()) m_table[index] = nullptr;
}

bool PhysicsParticles_MakePolygon(const b2Vec2* points, int32_t count, b2PolygonShape* polygon) {
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t hullCount = 0, welded = 0;
    if (!PhysicsPolygon_Hull(points, count, hull, &hullCount, &welded))
        return Physics_Refuse(welded < 3 ? "count >= 3" : "area > b2_epsilon");
    if (!PhysicsCheck_PolygonArea(hull, hullCount)) return false;
    polygon->Set(hull, hullCount);
    return true;
}
