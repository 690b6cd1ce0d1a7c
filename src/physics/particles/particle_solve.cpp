/*
 * Carries the particles through one step in two halves. Solve first drops dead particles, lets
 * gravity, fixtures, rigid groups and walls settle the velocities, and moves the positions once.
 * It then finds contacts and weights where the particles now are, and the later passes turn those
 * into velocity changes that show in the next step's move. Flags gathered over particles and
 * groups decide which optional passes run, while pressure and damping always do. BeforeStep has to
 * run before the world steps and Solve after it, because the collision pass compares each body's
 * earlier transform with its present one.
 */
#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

#include "physics/particles/particle_system.h"

// The solve's passes work on velocities: each pass nudges the particles of a contact towards what
// would settle it within one step, scaled by its strength. The critical velocity (one diameter a
// step) bounds every speed, so no particle skips past a neighbour or a fixture's edge.

namespace {

// Weights between these make pressure: less is a particle alone, more is as packed as it gets.
constexpr float kParticleMinWeight = 1.0f;
constexpr float kParticleMaxWeight = 5.0f;
// The most a surface-tension push may change a velocity, in critical velocities.
constexpr float kParticleMaxForce = 0.5f;

} // namespace

void ParticleSystem::Solve(float dt) {
    // Written as a negated test so that a dt that is not a number is turned away along with zero
    // and negative ones; the passes below divide by dt. The recorded bodies are dropped on this
    // way out too, since they are raw pointers.
    if (!(dt > 0.0f)) {
        m_bodiesBefore.clear();
        return;
    }
    // Gathered afresh each step, before zombies leave. Bits that only zombies had therefore stay
    // set for this step, which costs at most a pass that finds little to do.
    m_allFlags = 0;
    for (int32_t i = 0; i < m_count; ++i) m_allFlags |= m_flags[i];
    if ((m_allFlags & kParticleZombie) != 0) SolveZombie();
    // Comes after SolveZombie, which leaves a group that lost its last particle with the range 0
    // to 0.
    DestroyEmptyGroups();
    if (m_count == 0) {
        m_bodiesBefore.clear();
        return;
    }
    m_allGroupFlags = 0;
    for (const ParticleGroup* group : m_groups) m_allGroupFlags |= group->m_groupFlags;

    const b2Vec2 gravity = (dt * m_gravityScale) * m_world->GetGravity();
    const float criticalVelocity = m_diameter / dt;
    const float criticalSquared = criticalVelocity * criticalVelocity;
    for (int32_t i = 0; i < m_count; ++i) {
        b2Vec2& v = m_velocities[i];
        v += gravity;
        const float v2 = b2Dot(v, v);
        // Scales the length back to the critical velocity and keeps the direction: at three times
        // the limit, the square root of 1/9 shortens v to a third.
        if (v2 > criticalSquared) v *= std::sqrt(criticalSquared / v2);
    }
    // SolveCollision looks particles up through the sorted proxies, whose indexes and cells are
    // out of date once SolveZombie has moved particles down.
    if (!m_proxiesValid) UpdateProxies();
    SolveCollision(dt);
    // Runs after collision so that what fixtures did to single particles enters the group's mean
    // motion. Walls are stopped after both, so neither a hit nor a rigid group can move them.
    if ((m_allGroupFlags & kParticleGroupRigid) != 0) SolveRigid(dt);
    if ((m_allFlags & kParticleWall) != 0)
        for (int32_t i = 0; i < m_count; ++i)
            if ((m_flags[i] & kParticleWall) != 0) m_velocities[i].SetZero();
    for (int32_t i = 0; i < m_count; ++i) m_positions[i] += dt * m_velocities[i];

    // The order matters: both contact searches walk the proxies sorted at the new positions, and
    // the weights are sums over both contact lists.
    UpdateProxies();
    UpdateContacts();
    UpdateBodyContacts();
    ComputeWeights();
    if ((m_allFlags & kParticleViscous) != 0) SolveViscous();
    if ((m_allFlags & kParticlePowder) != 0) SolvePowder(dt);
    if ((m_allFlags & kParticleTensile) != 0) SolveTensile(dt);
    if ((m_allFlags & kParticleElastic) != 0) SolveElastic(dt);
    if ((m_allFlags & kParticleSpring) != 0) SolveSpring(dt);
    if ((m_allGroupFlags & kParticleGroupSolid) != 0) SolveSolid(dt);
    if ((m_allFlags & kParticleColourMixing) != 0) SolveColourMixing();
    SolvePressure(dt);
    // Last, so that it sees the closing speeds left by all the other passes.
    SolveDamping();
    // No body is kept past the solve: scripts may destroy bodies before the next one.
    m_bodyContacts.clear();
    m_bodiesBefore.clear();
}

// Zombies leave; the rest move down in order, and groups, springs and triangles follow them.
void ParticleSystem::SolveZombie() {
    // The listener is called before anything moves, while index i still names the dying particle
    // and its data can be read.
    if (m_particleGone != nullptr && (m_allFlags & kParticleDestructionListener) != 0)
        for (int32_t i = 0; i < m_count; ++i)
            if ((m_flags[i] & (kParticleZombie | kParticleDestructionListener)) ==
                (kParticleZombie | kParticleDestructionListener))
                m_particleGone(m_particleGoneContext, this, i);
    // Maps old indexes to new ones, with -1 for the dead. If 1 and 3 of five particles die, it
    // holds 0, -1, 1, -1, 2 and kept ends at 3.
    std::vector<int32_t> moved(m_count);
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        if ((m_flags[i] & kParticleZombie) != 0) {
            moved[i] = -1;
            continue;
        }
        moved[i] = kept;
        // kept never passes i, so copying down in place overwrites nothing still to be read.
        // Weights and accumulations are not copied because the passes that use them fill them
        // again first.
        if (i != kept) {
            m_flags[kept] = m_flags[i];
            m_positions[kept] = m_positions[i];
            m_velocities[kept] = m_velocities[i];
            m_colours[kept] = m_colours[i];
            m_categories[kept] = m_categories[i];
            m_groupOf[kept] = m_groupOf[i];
            m_depth[kept] = m_depth[i];
        }
        ++kept;
    }
    auto gone = [&](int32_t i) { return moved[i] < 0; };
    // A spring or triangle goes when any of its ends is gone. Erasing has to come before
    // renumbering, as the map takes old indexes and would otherwise write -1 into a survivor.
    m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(), [&](const Pair& p) { return gone(p.a) || gone(p.b); }),
                  m_pairs.end());
    for (Pair& pair : m_pairs) {
        pair.a = moved[pair.a];
        pair.b = moved[pair.b];
    }
    m_triads.erase(std::remove_if(m_triads.begin(), m_triads.end(),
                                  [&](const Triad& t) { return gone(t.a) || gone(t.b) || gone(t.c); }),
                   m_triads.end());
    for (Triad& triad : m_triads) {
        triad.a = moved[triad.a];
        triad.b = moved[triad.b];
        triad.c = moved[triad.c];
    }
    for (ParticleGroup* group : m_groups) {
        // Starts as an empty range that any survivor narrows to its own. With the map 0, -1, 1,
        // -1, 2, a group over 1 to 4 (end excluded) becomes 1 to 2. Survivors keep their order, so
        // a group's range stays unbroken.
        int32_t first = kept, last = 0;
        bool changed = false;
        for (int32_t i = group->m_first; i < group->m_last; ++i) {
            const int32_t j = moved[i];
            if (j < 0) {
                changed = true;
                continue;
            }
            first = std::min(first, j);
            last = std::max(last, j + 1);
        }
        if (first < last) {
            group->m_first = first;
            group->m_last = last;
            // Losing a member calls for new depths; a group that merely shifted keeps those copied
            // down with its particles.
            if (changed) group->m_depthStale = true;
        } else {
            group->m_first = 0;
            group->m_last = 0;
        }
    }
    m_count = kept;
    m_proxiesValid = false;
    // These lists still hold old indexes, so they are emptied until Solve builds them again after
    // the move.
    m_contacts.clear();
    m_bodyContacts.clear();
}

// A rigid group moves as one body: its particles take the velocity of the group's mean motion and
// turn, and its placement moves with it.
void ParticleSystem::SolveRigid(float dt) {
    for (ParticleGroup* group : m_groups) {
        if ((group->m_groupFlags & kParticleGroupRigid) == 0 || group->Count() == 0) continue;
        const ParticleGroup::Statistics s = group->Compute();
        const b2Rot rotation(dt * s.angularVelocity);
        // Turns about the group's centre and then shifts: the translation is chosen so that the
        // centre itself lands on centre + dt * linearVelocity.
        const b2Transform step(s.center + dt * s.linearVelocity - b2Mul(rotation, s.center), rotation);
        group->m_transform = b2Mul(step, group->m_transform);
        // Not a true rotation but the map from a position x to (step(x) - x) / dt, hence the
        // cosine less 1. Adding dt times this velocity lands each particle exactly on its turned
        // place, so the group keeps its shape. For a quarter turn about the origin, (1, 0) gets
        // (-1, 1) / dt and arrives at (0, 1); a tangential velocity would carry it outwards.
        b2Transform velocity;
        velocity.p = (1.0f / dt) * step.p;
        velocity.q.s = (1.0f / dt) * step.q.s;
        velocity.q.c = (1.0f / dt) * (step.q.c - 1.0f);
        for (int32_t i = group->m_first; i < group->m_last; ++i) m_velocities[i] = b2Mul(velocity, m_positions[i]);
    }
}

void ParticleSystem::SolveViscous() {
    const float invMass = ParticleInvMass();
    for (const BodyContact& contact : m_bodyContacts) {
        const int32_t a = contact.index;
        if ((m_flags[a] & kParticleViscous) == 0) continue;
        const b2Vec2 p = m_positions[a];
        const b2Vec2 v = contact.body->GetLinearVelocityFromWorldPoint(p) - m_velocities[a];
        // contact.mass is the effective mass of particle and body at this point, so f is an
        // impulse: the particle takes it through its inverse mass and the body takes the opposite.
        // Between two particles the masses are equal and drop out, so f there is a plain velocity
        // change.
        const b2Vec2 f = (kViscousStrength * contact.mass * contact.weight) * v;
        m_velocities[a] += invMass * f;
        contact.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const Contact& contact : m_contacts) {
        if ((FlagsOf(contact) & kParticleViscous) == 0) continue;
        const b2Vec2 v = m_velocities[contact.b] - m_velocities[contact.a];
        const b2Vec2 f = (kViscousStrength * contact.weight) * v;
        m_velocities[contact.a] += f;
        m_velocities[contact.b] -= f;
    }
}

// Powder pushes apart only what is closer than the stride it was laid out at.
void ParticleSystem::SolvePowder(float dt) {
    const float strength = kPowderStrength * m_diameter / dt;
    // A contact weighs 1 - distance / diameter, so this is the weight of two particles exactly one
    // stride apart. Were the stride 0.75 diameters, contacts of weight 0.25 or less would not
    // push.
    const float minWeight = 1.0f - kStride;
    const float invMass = ParticleInvMass();
    for (const BodyContact& contact : m_bodyContacts) {
        const int32_t a = contact.index;
        if ((m_flags[a] & kParticlePowder) == 0 || !(contact.weight > minWeight)) continue;
        const b2Vec2 p = m_positions[a];
        // A body contact's normal points from the particle into the fixture, as a pair's points
        // from a to b. Subtracting f from the particle thus drives it out.
        const b2Vec2 f = (strength * contact.mass * (contact.weight - minWeight)) * contact.normal;
        m_velocities[a] -= invMass * f;
        contact.body->ApplyLinearImpulse(f, p, true);
    }
    for (const Contact& contact : m_contacts) {
        if ((FlagsOf(contact) & kParticlePowder) == 0 || !(contact.weight > minWeight)) continue;
        const b2Vec2 f = (strength * (contact.weight - minWeight)) * contact.normal;
        m_velocities[contact.a] -= f;
        m_velocities[contact.b] += f;
    }
}

// Surface tension: a particle with fewer neighbours on one side is drawn towards them.
void ParticleSystem::SolveTensile(float dt) {
    std::fill(m_accumulation2.begin(), m_accumulation2.begin() + m_count, b2Vec2(0.0f, 0.0f));
    for (const Contact& contact : m_contacts) {
        if ((FlagsOf(contact) & kParticleTensile) == 0) continue;
        // The factor peaks at 0.25 for a weight of 0.5 and vanishes at both ends. Summed up, each
        // particle gets a vector away from its neighbours, which cancels out where they surround
        // it evenly.
        const b2Vec2 weighted = ((1.0f - contact.weight) * contact.weight) * contact.normal;
        m_accumulation2[contact.a] -= weighted;
        m_accumulation2[contact.b] += weighted;
    }
    const float criticalVelocity = m_diameter / dt;
    const float pressureStrength = kSurfaceTensionPressure * criticalVelocity;
    const float normalStrength = kSurfaceTensionNormal * criticalVelocity;
    const float maxVariation = kParticleMaxForce * criticalVelocity;
    for (const Contact& contact : m_contacts) {
        if ((FlagsOf(contact) & kParticleTensile) == 0) continue;
        const int32_t a = contact.a, b = contact.b;
        const float h = m_weights[a] + m_weights[b];
        const b2Vec2 s = m_accumulation2[b] - m_accumulation2[a];
        // A positive fn pushes the pair apart and a negative one draws it together. Weights of 0.8
        // and 0.7 make h - 2 equal to -0.5, a pull for a positive strength. The cap limits the
        // push alone, not the pull.
        const float fn =
            std::min(pressureStrength * (h - 2.0f) + normalStrength * b2Dot(s, contact.normal), maxVariation) * contact.weight;
        const b2Vec2 f = fn * contact.normal;
        m_velocities[a] -= f;
        m_velocities[b] += f;
    }
}

// Each triangle of an elastic group is pulled back towards its rest shape, turned as it now lies.
void ParticleSystem::SolveElastic(float dt) {
    const float strength = kElasticStrength / dt;
    for (const Triad& triad : m_triads) {
        if ((triad.flags & kParticleElastic) == 0) continue;
        const int32_t a = triad.a, b = triad.b, c = triad.c;
        // Works on where the corners would be after one more step, so velocities already changed
        // by earlier passes and triangles count.
        b2Vec2 pa = m_positions[a] + dt * m_velocities[a];
        b2Vec2 pb = m_positions[b] + dt * m_velocities[b];
        b2Vec2 pc = m_positions[c] + dt * m_velocities[c];
        const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= mid;
        pb -= mid;
        pc -= mid;
        b2Rot r;
        // The summed cross and dot products give the sine and cosine, up to a common scale, of the
        // turn that best fits the rest shape to the present one. Corners that have all met in one
        // point give zero for both, and the triangle is skipped for want of a direction.
        r.s = b2Cross(triad.pa, pa) + b2Cross(triad.pb, pb) + b2Cross(triad.pc, pc);
        r.c = b2Dot(triad.pa, pa) + b2Dot(triad.pb, pb) + b2Dot(triad.pc, pc);
        const float r2 = r.s * r.s + r.c * r.c;
        if (!(r2 > 0.0f)) continue;
        const float invR = 1.0f / std::sqrt(r2);
        r.s *= invR;
        r.c *= invR;
        // An offset divided by dt is the velocity that closes it in one step, so k * dt is the
        // share of the way each corner is taken to its target.
        const float k = strength * triad.strength;
        m_velocities[a] += k * (b2Mul(r, triad.pa) - pa);
        m_velocities[b] += k * (b2Mul(r, triad.pb) - pb);
        m_velocities[c] += k * (b2Mul(r, triad.pc) - pc);
    }
}

void ParticleSystem::SolveSpring(float dt) {
    const float strength = kSpringStrength / dt;
    for (const Pair& pair : m_pairs) {
        if ((pair.flags & kParticleSpring) == 0) continue;
        const b2Vec2 pa = m_positions[pair.a] + dt * m_velocities[pair.a];
        const b2Vec2 pb = m_positions[pair.b] + dt * m_velocities[pair.b];
        const b2Vec2 d = pb - pa;
        const float r1 = d.Length();
        if (!(r1 > 0.0f)) continue;
        // With a rest distance of 1 and a length of 1.5, f has 0.5 times the strengths over dt and
        // points from b to a, so the ends approach. Both ends move, so a combined strength of 0.5
        // would close the whole gap in a step. Ends at the same place were skipped above, as they
        // would divide by zero.
        const b2Vec2 f = (strength * pair.strength * (pair.distance - r1) / r1) * d;
        m_velocities[pair.a] -= f;
        m_velocities[pair.b] += f;
    }
}

// Particles of different groups meeting inside a solid group are pushed out by how deep they are.
void ParticleSystem::SolveSolid(float dt) {
    // Depths are worked out again only for solid groups marked stale, before the contacts below
    // read them.
    for (ParticleGroup* group : m_groups)
        if ((group->m_groupFlags & kParticleGroupSolid) != 0 && group->m_depthStale) ComputeDepth(group);
    const float strength = kEjectionStrength / dt;
    for (const Contact& contact : m_contacts) {
        const int32_t a = contact.a, b = contact.b;
        if (m_groupOf[a] == m_groupOf[b]) continue;
        const float h = m_depth[a] + m_depth[b];
        const b2Vec2 f = (strength * h * contact.weight) * contact.normal;
        m_velocities[a] -= f;
        m_velocities[b] += f;
    }
}

void ParticleSystem::SolveColourMixing() {
    constexpr int32_t strength = static_cast<int32_t>(256.0f * kColourMixingStrength);
    auto mix = [](uint8_t& a, uint8_t& b) {
        // The strength is in 256ths, and shifting by 9 rather than 8 halves the change, as both
        // sides move. At strength 128, values 100 and 200 give d = 25 and become 125 and 175;
        // their sum is kept.
        const int32_t d = (strength * (static_cast<int32_t>(b) - static_cast<int32_t>(a))) >> 9;
        a = static_cast<uint8_t>(a + d);
        b = static_cast<uint8_t>(b - d);
    };
    for (const Contact& contact : m_contacts) {
        if ((m_flags[contact.a] & m_flags[contact.b] & kParticleColourMixing) == 0) continue;
        ParticleColour& ca = m_colours[contact.a];
        ParticleColour& cb = m_colours[contact.b];
        mix(ca.r, cb.r);
        mix(ca.g, cb.g);
        mix(ca.b, cb.b);
        mix(ca.a, cb.a);
    }
}

// Pressure grows with how packed a particle is (its weight) and pushes the pair of each contact
// apart; a fixture's body takes the push back.
void ParticleSystem::SolvePressure(float dt) {
    const float criticalVelocity = m_diameter / dt;
    const float pressurePerWeight = kPressureStrength * m_density * criticalVelocity * criticalVelocity;
    for (int32_t i = 0; i < m_count; ++i) {
        // Powder builds no pressure from crowding, though it still gets the part that comes from
        // its neighbour or from a fixture.
        const float w = (m_flags[i] & kParticlePowder) != 0 ? 0.0f : m_weights[i];
        // Weights of 0.6, 3 and 8 count as 0, 2 and 4: nothing below the minimum, and no further
        // growth past the maximum.
        m_accumulation[i] = pressurePerWeight * std::max(0.0f, std::min(w, kParticleMaxWeight) - kParticleMinWeight);
    }
    // Multiplied by pressurePerWeight, the density cancels and kPressureStrength *
    // criticalVelocity remains. Two particles of weight 3 in a contact of weight 0.5 each change
    // by 0.5 * (2 + 2) = 2 times that.
    const float velocityPerPressure = dt / (m_density * m_diameter);
    const float invMass = ParticleInvMass();
    for (const BodyContact& contact : m_bodyContacts) {
        const int32_t a = contact.index;
        const b2Vec2 p = m_positions[a];
        // A fixture has no pressure of its own, so the contact's weight supplies its side; even a
        // lone particle, whose own pressure is 0, is pushed off.
        const float h = m_accumulation[a] + pressurePerWeight * contact.weight;
        const b2Vec2 f = (velocityPerPressure * contact.weight * contact.mass * h) * contact.normal;
        m_velocities[a] -= invMass * f;
        contact.body->ApplyLinearImpulse(f, p, true);
    }
    for (const Contact& contact : m_contacts) {
        const float h = m_accumulation[contact.a] + m_accumulation[contact.b];
        const b2Vec2 f = (velocityPerPressure * contact.weight * h) * contact.normal;
        m_velocities[contact.a] -= f;
        m_velocities[contact.b] += f;
    }
}

// Damping takes away the speed at which contacts close.
void ParticleSystem::SolveDamping() {
    const float invMass = ParticleInvMass();
    for (const BodyContact& contact : m_bodyContacts) {
        const int32_t a = contact.index;
        const b2Vec2 p = m_positions[a];
        const b2Vec2 v = contact.body->GetLinearVelocityFromWorldPoint(p) - m_velocities[a];
        const float vn = b2Dot(v, contact.normal);
        if (vn < 0.0f) {
            // No half is needed here, as contact.mass already accounts for both sides: the closing
            // speed falls by the share m_damping * contact.weight. Since vn is negative, f points
            // from the fixture back to the particle.
            const b2Vec2 f = (m_damping * contact.weight * contact.mass * vn) * contact.normal;
            m_velocities[a] += invMass * f;
            contact.body->ApplyLinearImpulse(-f, p, true);
        }
    }
    for (const Contact& contact : m_contacts) {
        const b2Vec2 v = m_velocities[contact.b] - m_velocities[contact.a];
        const float vn = b2Dot(v, contact.normal);
        // Half to each of two equal masses: at full weight the pair stops closing, never bounces.
        if (vn < 0.0f) {
            const b2Vec2 f = (0.5f * m_damping * contact.weight * vn) * contact.normal;
            m_velocities[contact.a] += f;
            m_velocities[contact.b] -= f;
        }
    }
}
