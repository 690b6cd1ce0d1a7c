#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>

#include "physics/particles/particle_system.h"

// Neighbours are found on a grid of one diameter: every particle's cell makes a sort key (row, then
// column), and after sorting a particle meets only those in its own cell, the next one along and
// the three below, which holds every pair closer than a diameter once.

namespace {

constexpr uint64_t kParticleCellOffset = uint64_t{1} << 31;
// Cells past a billion either way share the last one: far-flung (or not finite) particles still
// sort, and no conversion overflows.
constexpr float kParticleFarthestCell = 1.0e9f;

uint32_t ParticleCell(float coordinate, float inverseDiameter) {
    float cell = std::floor(coordinate * inverseDiameter);
    if (!(cell > -kParticleFarthestCell)) cell = -kParticleFarthestCell;
    if (cell > kParticleFarthestCell) cell = kParticleFarthestCell;
    return static_cast<uint32_t>(static_cast<int64_t>(cell) + static_cast<int64_t>(kParticleCellOffset));
}

uint64_t ParticleTag(uint32_t column, uint32_t row) { return (static_cast<uint64_t>(row) << 32) | column; }

// The signed distance from a point to a fixture's child (negative inside) and the unit normal out
// of the fixture; false when the point is too close to the shape's core to give a direction.
bool ParticleFixtureDistance(const b2Fixture* fixture, int32_t child, const b2Vec2& p, float* distance,
                             b2Vec2* normal) {
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    if (shape->GetType() == b2Shape::e_circle) {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 d = p - b2Mul(xf, circle->m_p);
        const float length = d.Length();
        *distance = length - circle->m_radius;
        if (length < b2_epsilon) return false;
        *normal = (1.0f / length) * d;
        return true;
    }
    if (shape->GetType() == b2Shape::e_polygon && shape->TestPoint(xf, p)) {
        // Inside: the face the point is least deep behind.
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        float best = -b2_maxFloat;
        int32_t face = 0;
        for (int32_t i = 0; i < polygon->m_count; ++i) {
            const float separation = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (separation > best) {
                best = separation;
                face = i;
            }
        }
        *distance = best - polygon->m_radius;
        *normal = b2Mul(xf.q, polygon->m_normals[face]);
        return true;
    }
    b2DistanceInput input;
    input.proxyA.Set(shape, child);
    input.proxyB.Set(&p, 1, 0.0f);
    input.transformA = xf;
    input.transformB.SetIdentity();
    input.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    if (output.distance < b2_epsilon) return false;
    *distance = output.distance - input.proxyA.m_radius;
    *normal = (1.0f / output.distance) * (output.pointB - output.pointA);
    return true;
}

} // namespace

uint64_t ParticleSystem::TagOf(const b2Vec2& p) const {
    const float inverse = 1.0f / m_diameter;
    return ParticleTag(ParticleCell(p.x, inverse), ParticleCell(p.y, inverse));
}

// Particles spread over few cells (the usual case: a body of liquid) are sorted by counting per
// cell, in time linear in their number; scattered ones by comparison.
void ParticleSystem::UpdateProxies() {
    m_proxies.resize(m_count);
    m_proxiesValid = true;
    if (m_count == 0) return;
    const float inverse = 1.0f / m_diameter;
    m_cellKeys.resize(m_count);
    uint32_t minColumn = UINT32_MAX, maxColumn = 0, minRow = UINT32_MAX, maxRow = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const uint32_t column = ParticleCell(m_positions[i].x, inverse), row = ParticleCell(m_positions[i].y, inverse);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        m_proxies[i] = Proxy{ParticleTag(column, row), i};
    }
    const uint64_t width = uint64_t{maxColumn} - minColumn + 1, height = uint64_t{maxRow} - minRow + 1;
    if (width * height > 4 * static_cast<uint64_t>(m_count) + 64) {
        std::sort(m_proxies.begin(), m_proxies.end());
        return;
    }
    m_cellStarts.assign(width * height + 1, 0);
    for (int32_t i = 0; i < m_count; ++i) {
        const uint64_t tag = m_proxies[i].tag;
        const uint32_t key = static_cast<uint32_t>(((tag >> 32) - minRow) * width + (static_cast<uint32_t>(tag) - minColumn));
        m_cellKeys[i] = key;
        ++m_cellStarts[key + 1];
    }
    for (size_t c = 1; c < m_cellStarts.size(); ++c) m_cellStarts[c] += m_cellStarts[c - 1];
    m_sortedProxies.resize(m_count);
    for (int32_t i = 0; i < m_count; ++i) m_sortedProxies[m_cellStarts[m_cellKeys[i]]++] = m_proxies[i];
    m_proxies.swap(m_sortedProxies);
}

void ParticleSystem::UpdateContacts() {
    m_contacts.clear();
    const float squaredDiameter = m_diameter * m_diameter;
    const float inverseDiameter = 1.0f / m_diameter;
    const b2Vec2* positions = m_positions.data();
    auto add = [&](int32_t a, int32_t b) {
        const b2Vec2 d = positions[b] - positions[a];
        const float d2 = b2Dot(d, d);
        if (!(d2 < squaredDiameter)) return;
        const float distance = std::sqrt(d2);
        const b2Vec2 normal = distance > 0.0f ? (1.0f / distance) * d : b2Vec2(0.0f, 0.0f);
        m_contacts.push_back(Contact{a, b, 1.0f - distance * inverseDiameter, normal});
    };
    const Proxy* begin = m_proxies.data();
    const Proxy* end = begin + m_proxies.size();
    const Proxy* below = begin;
    for (const Proxy* a = begin; a < end; ++a) {
        const uint64_t right = a->tag + 1;
        for (const Proxy* b = a + 1; b < end && b->tag <= right; ++b) add(a->index, b->index);
        const uint64_t belowLeft = a->tag + (uint64_t{1} << 32) - 1;
        const uint64_t belowRight = a->tag + (uint64_t{1} << 32) + 1;
        while (below < end && below->tag < belowLeft) ++below;
        for (const Proxy* b = below; b < end && b->tag <= belowRight; ++b) add(a->index, b->index);
    }
}

template <typename Visit>
void ParticleSystem::ForEachIn(const b2Vec2& lower, const b2Vec2& upper, Visit visit) const {
    const float inverse = 1.0f / m_diameter;
    const uint32_t firstRow = ParticleCell(lower.y, inverse), lastRow = ParticleCell(upper.y, inverse);
    const uint32_t firstColumn = ParticleCell(lower.x, inverse), lastColumn = ParticleCell(upper.x, inverse);
    auto inside = [&](int32_t i) {
        const b2Vec2& p = m_positions[i];
        return lower.x <= p.x && p.x <= upper.x && lower.y <= p.y && p.y <= upper.y;
    };
    // A region of more rows than there are particles is cheaper to walk whole.
    if (static_cast<uint64_t>(lastRow - firstRow) >= m_proxies.size()) {
        for (const Proxy& proxy : m_proxies)
            if (inside(proxy.index)) visit(proxy.index);
        return;
    }
    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        const uint64_t from = ParticleTag(firstColumn, row), to = ParticleTag(lastColumn, row);
        auto it = std::lower_bound(m_proxies.begin(), m_proxies.end(), Proxy{from, 0});
        for (; it != m_proxies.end() && it->tag <= to; ++it)
            if (inside(it->index)) visit(it->index);
    }
}

namespace {

// Collects the fixtures near the particles for one pass.
class ParticleFixtureQuery : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) fixtures.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> fixtures;
};

// The box around every particle, grown by `margin`, and (when given) where each will be after
// moving `dt` at its velocity.
b2AABB ParticleBounds(const b2Vec2* positions, const b2Vec2* velocities, int32_t count, float dt, float margin) {
    b2AABB box;
    box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    for (int32_t i = 0; i < count; ++i) {
        box.lowerBound = b2Min(box.lowerBound, positions[i]);
        box.upperBound = b2Max(box.upperBound, positions[i]);
        if (velocities != nullptr) {
            const b2Vec2 next = positions[i] + dt * velocities[i];
            box.lowerBound = b2Min(box.lowerBound, next);
            box.upperBound = b2Max(box.upperBound, next);
        }
    }
    box.lowerBound -= b2Vec2(margin, margin);
    box.upperBound += b2Vec2(margin, margin);
    return box;
}

std::vector<b2Fixture*> ParticleFixturesIn(b2World* world, const b2AABB& box) {
    ParticleFixtureQuery query;
    if (std::isfinite(box.lowerBound.x) && std::isfinite(box.lowerBound.y) && std::isfinite(box.upperBound.x) &&
        std::isfinite(box.upperBound.y))
        world->QueryAABB(&query, box);
    return std::move(query.fixtures);
}

} // namespace

void ParticleSystem::UpdateBodyContacts() {
    m_bodyContacts.clear();
    if (m_count == 0) return;
    const std::vector<b2Fixture*> fixtures =
        ParticleFixturesIn(m_world, ParticleBounds(m_positions.data(), nullptr, m_count, 0.0f, m_diameter));
    const float invMass = ParticleInvMass();
    const b2Vec2 margin(m_diameter, m_diameter);
    for (b2Fixture* fixture : fixtures) {
        b2Body* body = fixture->GetBody();
        const b2Vec2 centre = body->GetWorldCenter();
        const float mass = body->GetMass();
        const float inertia = body->GetInertia() - mass * body->GetLocalCenter().LengthSquared();
        const float invBodyMass = mass > 0.0f ? 1.0f / mass : 0.0f;
        const float invBodyInertia = inertia > 0.0f ? 1.0f / inertia : 0.0f;
        const int32_t children = fixture->GetShape()->GetChildCount();
        for (int32_t child = 0; child < children; ++child) {
            const b2AABB& box = fixture->GetAABB(child);
            ForEachIn(box.lowerBound - margin, box.upperBound + margin, [&](int32_t a) {
                float d = 0.0f;
                b2Vec2 n(0.0f, 0.0f);
                if (!ParticleFixtureDistance(fixture, child, m_positions[a], &d, &n) || !(d < m_diameter)) return;
                const float invA = (m_flags[a] & kParticleWall) != 0 ? 0.0f : invMass;
                const float rpn = b2Cross(m_positions[a] - centre, n);
                const float invM = invA + invBodyMass + invBodyInertia * rpn * rpn;
                m_bodyContacts.push_back(BodyContact{a, body, 1.0f - d / m_diameter, -n, invM > 0.0f ? 1.0f / invM : 0.0f});
            });
        }
    }
}

void ParticleSystem::ComputeWeights() {
    std::fill(m_weights.begin(), m_weights.begin() + m_count, 0.0f);
    for (const BodyContact& contact : m_bodyContacts) m_weights[contact.index] += contact.weight;
    for (const Contact& contact : m_contacts) {
        m_weights[contact.a] += contact.weight;
        m_weights[contact.b] += contact.weight;
    }
}

void ParticleSystem::BeforeStep() {
    m_bodiesBefore.clear();
    if (m_count == 0) return;
    for (const b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() != b2_staticBody) m_bodiesBefore.push_back(BodyBefore{body, body->GetTransform()});
    std::sort(m_bodiesBefore.begin(), m_bodiesBefore.end());
}

const b2Transform* ParticleSystem::TransformBefore(const b2Body* body) const {
    const auto found = std::lower_bound(m_bodiesBefore.begin(), m_bodiesBefore.end(), BodyBefore{body, b2Transform()});
    return found != m_bodiesBefore.end() && found->body == body ? &found->transform : nullptr;
}

// A particle meets a fixture where the path it takes this step enters the fixture. The path
// starts where the particle would be had it moved with the fixture's body through the step (a
// circle only carries it with its centre: its outline is the same however it turns), so that a
// body moving or turning into a particle pushes it ahead instead of passing over it.
void ParticleSystem::SolveCollision(float dt) {
    const std::vector<b2Fixture*> fixtures =
        ParticleFixturesIn(m_world, ParticleBounds(m_positions.data(), m_velocities.data(), m_count, dt, 0.0f));
    for (b2Fixture* fixture : fixtures) {
        // What moved a particle with the body through the step: the body's motion, or for a circle
        // its centre's alone.
        b2Transform carry;
        const bool carried = Carry(fixture->GetBody(), fixture->GetShape(), &carry);
        const int32_t children = fixture->GetShape()->GetChildCount();
        for (int32_t child = 0; child < children; ++child) {
            if (carried) CollideWith<true>(fixture, child, carry, dt);
            else CollideWith<false>(fixture, child, carry, dt);
        }
    }
}

template <bool Carried>
void ParticleSystem::CollideWith(b2Fixture* fixture, int32_t child, const b2Transform& carry, float dt) {
    b2Body* body = fixture->GetBody();
    const float mass = ParticleMass();
    const b2Vec2 margin(m_diameter, m_diameter);
    const b2AABB& box = fixture->GetAABB(child);
    ForEachIn(box.lowerBound - margin, box.upperBound + margin, [&](int32_t a) {
        const b2Vec2 ap = m_positions[a];
        const b2Vec2 av = m_velocities[a];
        b2RayCastInput input;
        if constexpr (Carried) input.p1 = b2Mul(carry, ap);
        else input.p1 = ap;
        input.p2 = ap + dt * av;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        if (!fixture->RayCast(&output, input, child)) return;
        const b2Vec2 n = output.normal;
        const b2Vec2 p = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * n;
        const b2Vec2 v = (1.0f / dt) * (p - ap);
        m_velocities[a] = v;
        b2Vec2 f = mass * (av - v);
        f = b2Dot(f, n) * n;
        body->ApplyLinearImpulse(f, p, true);
    });
}

bool ParticleSystem::Carry(const b2Body* body, const b2Shape* shape, b2Transform* carry) const {
    const b2Transform* before = TransformBefore(body);
    if (before == nullptr) return false;
    const b2Transform& now = body->GetTransform();
    if (before->p == now.p && before->q.s == now.q.s && before->q.c == now.q.c) return false;
    if (shape->GetType() == b2Shape::e_circle) {
        const b2Vec2 centre = static_cast<const b2CircleShape*>(shape)->m_p;
        carry->Set(b2Mul(now, centre) - b2Mul(*before, centre), 0.0f);
        return true;
    }
    b2Transform back;
    back.q.s = -before->q.s;
    back.q.c = before->q.c;
    back.p = -b2MulT(before->q, before->p);
    *carry = b2Mul(now, back);
    return true;
}
