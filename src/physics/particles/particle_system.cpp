/*
 * Keeps particles in parallel arrays indexed alike, and makes, marks, moves and groups them. New
 * particles are appended at m_count, so a group filled from a shape is one contiguous run, and
 * joining two groups rotates the arrays to put their runs side by side. Springs come from
 * contacts, so proxies and then contacts are refreshed before pairs are made, while elastic
 * triangles come from the fill grid or the seam of a join. Destroying a particle here only sets
 * its zombie flag; its index and data stay in place until a later solve.
 */
#include "physics/particles/particle_system.h"

#include <box2d/b2_collision.h>
#include <box2d/b2_shape.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

bool FiniteVec(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A grid cell's key in a group's fill, for finding the neighbours a triangle is made of.
uint64_t GridKey(int64_t column, int64_t row) {
    // Going through 32 bits keeps a negative column from spreading its sign over the row: column
    // -1, row 2 gives 0x00000002FFFFFFFF.
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint64_t>(static_cast<uint32_t>(column));
}

} // namespace

// Walks the whole group on every call, so each getter below costs a full pass over its particles.
// An empty group gives zeros.
ParticleGroup::Statistics ParticleGroup::Compute() const {
    Statistics s;
    const float m = m_system->ParticleMass();
    const b2Vec2* positions = m_system->m_positions.data();
    const b2Vec2* velocities = m_system->m_velocities.data();
    for (int32_t i = m_first; i < m_last; ++i) {
        s.mass += m;
        s.center += m * positions[i];
        s.linearVelocity += m * velocities[i];
    }
    if (s.mass > 0.0f) {
        s.center *= 1.0f / s.mass;
        s.linearVelocity *= 1.0f / s.mass;
    }
    // A second pass, since positions and velocities are taken relative to the finished centre and
    // mean velocity.
    for (int32_t i = m_first; i < m_last; ++i) {
        const b2Vec2 p = positions[i] - s.center;
        const b2Vec2 v = velocities[i] - s.linearVelocity;
        s.inertia += m * b2Dot(p, p);
        s.angularVelocity += m * b2Cross(p, v);
    }
    // The sum so far is angular momentum; dividing it by the inertia gives the angular velocity.
    if (s.inertia > 0.0f) s.angularVelocity *= 1.0f / s.inertia;
    return s;
}

float ParticleGroup::Mass() const { return Compute().mass; }
float ParticleGroup::Inertia() const { return Compute().inertia; }
b2Vec2 ParticleGroup::Center() const { return Compute().center; }
b2Vec2 ParticleGroup::LinearVelocity() const { return Compute().linearVelocity; }
float ParticleGroup::AngularVelocity() const { return Compute().angularVelocity; }

ParticleSystem::ParticleSystem(b2World* world) : m_world(world) {}

ParticleSystem::~ParticleSystem() {
    for (ParticleGroup* group : m_groups) {
        // The callback runs while the group can still be read, before its memory goes.
        if (m_groupGone != nullptr) m_groupGone(m_groupGoneContext, group);
        delete group;
    }
}

// Particles already placed keep their positions, but the mass of each one changes, since it is
// derived from the diameter.
void ParticleSystem::SetRadius(float radius) {
    m_diameter = 2.0f * radius;
    m_proxiesValid = false;
}

// The mass of the square of grid one particle fills. With radius 0.5 the diameter is 1 and the
// stride 0.75, so density 1 gives 0.5625.
float ParticleSystem::ParticleMass() const {
    const float stride = kStride * m_diameter;
    return m_density * stride * stride;
}

float ParticleSystem::ParticleInvMass() const {
    const float mass = ParticleMass();
    // A zero density gives an inverse mass of 0 instead of a division by zero.
    return mass > 0.0f ? 1.0f / mass : 0.0f;
}

// An array added per particle must be resized here too, or indexes valid for the others would run
// past its end.
void ParticleSystem::Resize(int32_t count) {
    m_flags.resize(count);
    m_positions.resize(count);
    m_velocities.resize(count);
    m_colours.resize(count);
    m_categories.resize(count);
    m_groupOf.resize(count);
    m_weights.resize(count);
    m_accumulation.resize(count);
    m_accumulation2.resize(count);
    m_depth.resize(count);
}

// Never shrinks, so the arrays can be longer than m_count; only the slots below m_count hold
// particles.
void ParticleSystem::Grow(int32_t count) {
    if (count > static_cast<int32_t>(m_flags.size())) Resize(count);
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    // A negative maximum makes the capacity 0, so every creation is refused.
    if (m_count >= Capacity()) return -1;
    const int32_t index = m_count;
    Grow(index + 1);
    m_flags[index] = def.flags;
    m_positions[index] = def.position;
    m_velocities[index] = def.velocity;
    m_colours[index] = def.colour;
    m_categories[index] = def.category;
    m_groupOf[index] = nullptr;
    m_depth[index] = 0.0f;
    m_count = index + 1;
    m_proxiesValid = false;
    return index;
}

// False means refused, and that is settled before the first visit. A visitor that stops the walk
// still gets true, which is how a group cut short by a full system counts as made.
template <typename Visit>
bool ParticleSystem::ForEachGridPoint(const ParticleGroupDef& def, Visit visit) const {
    if (!FiniteVec(def.position) || !std::isfinite(def.angle) || !FiniteVec(def.linearVelocity) ||
        !std::isfinite(def.angularVelocity))
        return false;
    if (def.shape == nullptr) return true;
    const float stride = kStride * m_diameter;
    b2Transform identity;
    identity.SetIdentity();
    // The grid's extent first: a shape too large (or not finite) for the stride is refused whole.
    b2AABB box{};
    // The identity transform lays the grid along the shape's own axes; the caller turns and places
    // the points afterwards.
    def.shape->ComputeAABB(&box, identity, 0);
    const double firstColumn = std::floor(static_cast<double>(box.lowerBound.x) / stride);
    const double firstRow = std::floor(static_cast<double>(box.lowerBound.y) / stride);
    const double lastColumn = std::ceil(static_cast<double>(box.upperBound.x) / stride);
    const double lastRow = std::ceil(static_cast<double>(box.upperBound.y) / stride);
    // Must come before the size test: a NaN compares false there and would slip through to the
    // integer casts. A zero stride ends here too.
    if (!std::isfinite(firstColumn) || !std::isfinite(firstRow) || !std::isfinite(lastColumn) || !std::isfinite(lastRow))
        return false;
    // Counted in doubles, so a huge extent cannot overflow. With stride 0.75, a box from 0 to 3 on
    // both axes spans columns and rows 0 to 4, or 25 points.
    if ((lastColumn - firstColumn + 1.0) * (lastRow - firstRow + 1.0) > static_cast<double>(kMostGridPoints)) return false;
    for (int64_t row = static_cast<int64_t>(firstRow); row <= static_cast<int64_t>(lastRow); ++row) {
        const float y = static_cast<float>(row) * stride;
        if (y >= box.upperBound.y) break;
        for (int64_t column = static_cast<int64_t>(firstColumn); column <= static_cast<int64_t>(lastColumn); ++column) {
            const float x = static_cast<float>(column) * stride;
            if (x >= box.upperBound.x) break;
            const b2Vec2 local(x, y);
            // The box only bounds the search; the shape decides. Edge and chain shapes contain no
            // point, so they yield no particles.
            if (def.shape->TestPoint(identity, local) && !visit(column, row, local)) return true;
        }
    }
    return true;
}

// Makes the same walk as the creation but ignores the system's capacity, so the group made may
// hold fewer.
int64_t ParticleSystem::CountGroupParticles(const ParticleGroupDef& def) const {
    int64_t count = 0;
    const bool made = ForEachGridPoint(def, [&](int64_t, int64_t, const b2Vec2&) {
        ++count;
        return true;
    });
    return made ? count : -1;
}

ParticleGroup* ParticleSystem::CreateParticleGroup(const ParticleGroupDef& def) {
    const b2Transform transform(def.position, b2Rot(def.angle));
    const int32_t first = m_count;
    const bool elastic = (def.flags & kParticleElastic) != 0;
    std::unordered_map<uint64_t, int32_t> cells;
    ParticleDef particle;
    particle.flags = def.flags;
    particle.colour = def.colour;
    particle.category = def.category;
    const bool made = ForEachGridPoint(def, [&](int64_t column, int64_t row, const b2Vec2& local) {
        particle.position = b2Mul(transform, local);
        // Velocity of a point on a turning body: with angular velocity 2, a particle 3 to the
        // right of the position gets (0, 6) on top of the linear velocity.
        particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
        const int32_t index = CreateParticle(particle);
        // The system is full: stop, and keep the particles made so far as a shorter group.
        if (index < 0) return false;
        // Filled for elastic groups only; otherwise the map stays empty and the triangle loop
        // below does nothing.
        if (elastic) cells[GridKey(column, row)] = index;
        return true;
    });
    // A refusal comes before any particle is made, so there is nothing to undo.
    if (!made) return nullptr;
    const int32_t last = m_count;
    auto* group = new ParticleGroup;
    group->m_system = this;
    group->m_first = first;
    group->m_last = last;
    group->m_groupFlags = def.groupFlags;
    group->m_strength = def.strength;
    group->m_transform = transform;
    group->m_destroyAutomatically = def.destroyAutomatically;
    m_groups.push_back(group);
    for (int32_t i = first; i < last; ++i) m_groupOf[i] = group;

    if ((def.flags & kParticleSpring) != 0) {
        // The contacts must take in the particles just appended before springs can be made from
        // them.
        UpdateProxies();
        UpdateContacts();
        MakePairs(first, first, last, def.strength);
    }
    // The grid's triangles, both halves of every cell whose three corners are filled: each filled
    // point is the top-left corner of one and the top-right corner of the other.
    auto at = [&](int64_t column, int64_t row) {
        const auto found = cells.find(GridKey(column, row));
        return found != cells.end() ? found->second : -1;
    };
    auto add = [&](int32_t i, int32_t j, int32_t k) {
        if (j >= 0 && k >= 0) AddTriad(i, j, k, def.flags, def.strength);
    };
    for (const auto& [key, index] : cells) {
        // Back through a signed 32-bit value, so that 0xFFFFFFFF becomes -1 again and the
        // neighbour lookups work left of and below the origin.
        const int64_t row = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
        const int64_t column = static_cast<int32_t>(static_cast<uint32_t>(key));
        // In the cell from (0, 0) to (1, 1), point (0, 0) adds the half with (1, 0) and (0, 1),
        // and point (1, 0) adds the other half with (1, 1) and (0, 1).
        add(index, at(column + 1, row), at(column, row + 1));
        add(index, at(column, row + 1), at(column - 1, row + 1));
    }
    if ((def.groupFlags & kParticleGroupSolid) != 0) group->m_depthStale = true;
    return group;
}

// Stores the rest shape as offsets from the centroid: corners (0, 0), (3, 0) and (0, 3) have
// centre (1, 1) and offsets (-1, -1), (2, -1) and (-1, 2).
void ParticleSystem::AddTriad(int32_t a, int32_t b, int32_t c, uint32_t flags, float strength) {
    Triad triad{a, b, c, flags, strength, {}, {}, {}};
    const b2Vec2 mid = (1.0f / 3.0f) * (m_positions[a] + m_positions[b] + m_positions[c]);
    triad.pa = m_positions[a] - mid;
    triad.pb = m_positions[b] - mid;
    triad.pc = m_positions[c] - mid;
    m_triads.push_back(triad);
}

// Marking a particle twice changes nothing, and no index moves, so a caller may destroy while
// looping over indexes.
void ParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= m_count) return;
    m_flags[index] |= kParticleZombie;
}

// Particles that are zombies already are passed over, so the result counts only those newly
// marked.
int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform) {
    int32_t destroyed = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if ((m_flags[i] & kParticleZombie) == 0 && shape.TestPoint(transform, m_positions[i])) {
            m_flags[i] |= kParticleZombie;
            ++destroyed;
        }
    return destroyed;
}

// The group keeps its run and its count for now; only the flags change.
void ParticleSystem::DestroyParticlesInGroup(ParticleGroup* group) {
    for (int32_t i = group->m_first; i < group->m_last; ++i) m_flags[i] |= kParticleZombie;
}

// With start 2, mid 5 and end 9, index 2 goes to 6, index 5 to 2 and index 8 to 5. The bounds must
// not cut through a group, or its run would no longer be contiguous.
void ParticleSystem::RotateBuffer(int32_t start, int32_t mid, int32_t end) {
    if (start == mid || mid == end) return;
    auto rotate = [&](auto& v) { std::rotate(v.begin() + start, v.begin() + mid, v.begin() + end); };
    rotate(m_flags);
    rotate(m_positions);
    rotate(m_velocities);
    rotate(m_colours);
    rotate(m_categories);
    rotate(m_groupOf);
    rotate(m_depth);
    auto moved = [&](int32_t i) {
        if (i < start) return i;
        if (i < mid) return i + end - mid;
        if (i < end) return i + start - mid;
        return i;
    };
    for (ParticleGroup* group : m_groups) {
        // An empty run has no last particle to follow, so its bounds are left alone.
        if (group->m_first == group->m_last) continue;
        group->m_first = moved(group->m_first);
        // Follows the last particle, not the end, which belongs to the next block. In the example
        // above a group at [2, 5) becomes [6, 9), while mapping 5 itself would give 2.
        group->m_last = moved(group->m_last - 1) + 1;
    }
    for (Pair& pair : m_pairs) {
        pair.a = moved(pair.a);
        pair.b = moved(pair.b);
    }
    for (Triad& triad : m_triads) {
        triad.a = moved(triad.a);
        triad.b = moved(triad.b);
        triad.c = moved(triad.c);
    }
    // Contacts are found again before they are next read.
    m_proxiesValid = false;
    // Contacts hold indexes that are not remapped, so they are dropped.
    m_contacts.clear();
    m_bodyContacts.clear();
}

// B must not be used afterwards. For A at [0, 3), B at [3, 5) and another group at [5, 9), the
// first rotation puts B at [7, 9) and the second puts A at [4, 7).
void ParticleSystem::JoinParticleGroups(ParticleGroup* a, ParticleGroup* b) {
    if (a == b) return;
    // B goes to the end, then A right in front of it.
    RotateBuffer(b->m_first, b->m_last, m_count);
    // Reads bounds the first rotation has already updated, so the order of the two calls matters.
    RotateBuffer(a->m_first, a->m_last, b->m_first);
    const uint32_t flagsAB = [&] {
        uint32_t flags = 0;
        for (int32_t i = a->m_first; i < b->m_last; ++i) flags |= m_flags[i];
        return flags;
    }();
    // The weaker of the two groups sets the strength of what joins them.
    const float strength = std::min(a->m_strength, b->m_strength);
    if ((flagsAB & kParticleSpring) != 0) {
        // The rotations may have dropped the contacts, so they are found again at the new indexes.
        UpdateProxies();
        UpdateContacts();
        MakePairs(a->m_first, b->m_first, b->m_last, strength);
    }
    if ((flagsAB & kParticleElastic) != 0) MakeSeamTriads(a->m_first, b->m_first, b->m_last, strength);
    for (int32_t i = b->m_first; i < b->m_last; ++i) m_groupOf[i] = a;
    a->m_groupFlags |= b->m_groupFlags;
    a->m_last = b->m_last;
    a->m_depthStale = true;
    // Empties B first, so that DestroyGroup does not clear the group pointers just given to A.
    b->m_first = b->m_last;
    DestroyGroup(b);
}

void ParticleSystem::MakePairs(int32_t first, int32_t from, int32_t last, float strength) {
    for (const Contact& contact : m_contacts) {
        int32_t a = contact.a, b = contact.b;
        if (a > b) std::swap(a, b);
        // After the swap a is the lower index, so testing a against first and b against last
        // bounds both.
        if (a < first || b >= last || b < from) continue;
        // One spring particle of the two is enough to make a pair.
        if (((m_flags[a] | m_flags[b]) & kParticleSpring) == 0) continue;
        m_pairs.push_back(Pair{a, b, m_flags[a] | m_flags[b], strength, b2Distance(m_positions[a], m_positions[b])});
    }
}

// Frees the group but not its particles, which stay in the system without one. The group must be
// in m_groups, since the erase relies on finding it.
void ParticleSystem::DestroyGroup(ParticleGroup* group) {
    if (m_groupGone != nullptr) m_groupGone(m_groupGoneContext, group);
    for (int32_t i = group->m_first; i < group->m_last; ++i) m_groupOf[i] = nullptr;
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    delete group;
}

void ParticleSystem::DestroyEmptyGroups() {
    for (size_t i = 0; i < m_groups.size();) {
        ParticleGroup* group = m_groups[i];
        if (group->Count() == 0 && group->m_destroyAutomatically) {
            DestroyGroup(group);
            // The erase moved the next group into this slot, so the index stays put.
            continue;
        }
        ++i;
    }
}

// A particle is as deep as the fewest contacts it takes to reach one at the group's edge (one
// with little around it), each step counted by how far apart the two are.
void ParticleSystem::ComputeDepth(ParticleGroup* group) {
    const int32_t first = group->m_first, last = group->m_last;
    auto inGroup = [&](int32_t i) { return i >= first && i < last; };
    // m_accumulation serves as scratch here, summing each particle's contact weights within the
    // group.
    for (int32_t i = first; i < last; ++i) m_accumulation[i] = 0.0f;
    for (const Contact& contact : m_contacts)
        if (inGroup(contact.a) && inGroup(contact.b)) {
            m_accumulation[contact.a] += contact.weight;
            m_accumulation[contact.b] += contact.weight;
        }
    constexpr float kUnreached = b2_maxFloat;
    // A weight sum below 0.8 marks an edge particle with depth 0; the others start as unreached.
    for (int32_t i = first; i < last; ++i) m_depth[i] = m_accumulation[i] < 0.8f ? 0.0f : kUnreached;
    // A shortest path passes through each particle at most once, so this many passes are enough;
    // the loop usually ends earlier, when a pass changes nothing.
    const int32_t iterations = last - first;
    for (int32_t t = 0; t < iterations; ++t) {
        bool updated = false;
        for (const Contact& contact : m_contacts) {
            const int32_t a = contact.a, b = contact.b;
            if (!inGroup(a) || !inGroup(b)) continue;
            // The heavier the contact, the shorter the step: weight 0.25 costs 0.75 of a diameter.
            const float r = 1.0f - contact.weight;
            const float ap0 = m_depth[a], bp0 = m_depth[b];
            const float ap1 = bp0 + r, bp1 = ap0 + r;
            // Each contact is relaxed both ways. Between two unreached particles nothing happens,
            // as adding so small a step to the largest float leaves it unchanged.
            if (ap0 > ap1) {
                m_depth[a] = ap1;
                updated = true;
            }
            if (bp0 > bp1) {
                m_depth[b] = bp1;
                updated = true;
            }
        }
        if (!updated) break;
    }
    // Turns diameters into metres. Particles with no chain of contacts to an edge get 0, so the
    // huge marker value does not get out.
    for (int32_t i = first; i < last; ++i) m_depth[i] = m_depth[i] < kUnreached ? m_depth[i] * m_diameter : 0.0f;
    group->m_depthStale = false;
}
