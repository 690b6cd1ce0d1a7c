#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "physics/particles/particle_system.h"

class b2Shape;
class b2World;

// What a world keeps of its particles: the particle system, the group template that
// physics_particle_group_begin and the shape built-ins fill (in metres and radians) and every group
// end makes a group of, and the group table whose slot indexes scripts name groups by. The
// world's member functions over them are in physics_world_particles.cpp.
class PhysicsParticles {
public:
    explicit PhysicsParticles(b2World* world);
    ~PhysicsParticles();
    PhysicsParticles(const PhysicsParticles&) = delete;
    PhysicsParticles& operator=(const PhysicsParticles&) = delete;

    // The group in a slot; null for an empty slot or an index outside the table.
    ParticleGroup* GroupAt(int32_t index) const;
    // Stores the group in the first empty slot, the table growing to (length × 3 + 3) / 2 slots
    // when none is; the slot's index.
    int32_t StoreGroup(ParticleGroup* group);
    void ClearSlot(int32_t index);
    int32_t TableLength() const { return static_cast<int32_t>(m_table.size()); }

    ParticleSystem m_system;
    ParticleGroupDef m_template;
    // The template's shape, owned; null until a shape built-in makes one.
    std::unique_ptr<b2Shape> m_templateShape;

private:
    // A group the system frees leaves its slot, so no index names a freed group.
    static void GroupGone(void* context, const ParticleGroup* group);
    std::vector<ParticleGroup*> m_table;
};

// The polygon a group or region delete is made of: the points (at most 8 used) as the library's
// polygon would take them. Fewer than three points apart reports "count >= 3"; points that give
// no area "area > b2_epsilon" (runtime errors); false then, and the polygon is untouched.
bool PhysicsParticles_MakePolygon(const b2Vec2* points, int32_t count, class b2PolygonShape* polygon);
