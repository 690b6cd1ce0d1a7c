/*
 * Carries out the script-level particle calls of a physics world, scaling their lengths by m_scale
 * into metres and dividing by it again on export. A group is built in steps on one shared
 * template: begin fills in its properties, a shape call replaces its shape, and end makes the
 * group and returns its table slot. Single particles skip the template and go straight to the
 * system. Deletes work by group slot or by a shape placed in the world, and the export copies
 * chosen fields of a particle range into a buffer.
 */
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <cmath>
#include <memory>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_value.h"
#include "physics/particles/physics_particles.h"
#include "physics/physics_checks.h"
#include "physics/physics_world.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr float kParticlePi = 3.1415927f;

// Alpha 0 to 1 as a byte: the low byte of the truncated alpha × 255 (0 when that is no number).
uint8_t ParticleAlphaByte(float alpha) {
    // Alpha 0.5 gives 127.5 and so 127; alpha 2 gives 510, whose low byte is 254, so values above
    // 1 wrap and are not clamped.
    const float value = alpha * 255.0f;
    // Written as a negated range test so that NaN, which fails both comparisons, also returns 0.
    // The bounds keep the cast below within int32_t, outside which it is undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// Red is the low byte: 0x102030 gives r 0x30, g 0x20 and b 0x10. Bits above the low 24 are
// ignored.
ParticleColour ParticleColourOf(int32_t colour, float alpha) {
    ParticleColour c;
    c.r = static_cast<uint8_t>(colour & 0xFF);
    c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
    c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
    c.a = ParticleAlphaByte(alpha);
    return c;
}

// A world without a maximum of the game's holds the default number of particles at most.
void ReportPastDefaultCap(const char* name, int32_t count) {
    ReportRuntimeError("%s() The world holds %d particles and takes at most %d unless physics_particle_set_max_count "
                       "allows more (up to %d)",
                       name, count, ParticleSystem::kDefaultMaxCount, ParticleSystem::kMostMaxCount);
}

} // namespace

bool CPhysicsWorld::ParticleGroupBegin(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                       float xVelocity, float yVelocity, float angularVelocity, int32_t colour,
                                       float alpha, float strength, int32_t category) {
    const b2Vec2 position(x * m_scale, y * m_scale);
    // The sign flips along with the change to radians: 90 degrees becomes about -1.571.
    const float radians = -angle * kParticlePi / 180.0f;
    const b2Vec2 velocity(xVelocity * m_scale, yVelocity * m_scale);
    const float turning = angularVelocity * kParticlePi / 180.0f;
    // Every check runs before the template is written, so a refused begin leaves the earlier
    // template whole.
    if (!PhysicsCheck_Vector("position", x, y, position) || !PhysicsCheck_Number("angle", angle, radians) ||
        !PhysicsCheck_Vector("velocity", xVelocity, yVelocity, velocity) ||
        !PhysicsCheck_Number("angular velocity", angularVelocity, turning) ||
        !PhysicsCheck_Number("strength", strength, strength))
        return false;
    // The shape is not reset here: one made before this begin stays in use until a shape call
    // replaces it.
    ParticleGroupDef& def = m_particles.m_template;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position = position;
    def.angle = radians;
    def.linearVelocity = velocity;
    def.angularVelocity = turning;
    def.colour = ParticleColourOf(colour, alpha);
    def.strength = strength;
    def.destroyAutomatically = true;
    def.category = category;
    return true;
}

void CPhysicsWorld::ParticleGroupCircle(float radius) {
    if (!PhysicsCheck_Number("radius", radius, radius * m_scale)) return;
    auto circle = std::make_unique<b2CircleShape>();
    // A negative radius counts as its absolute value.
    circle->m_radius = std::fabs(radius * m_scale);
    m_particles.m_templateShape = std::move(circle);
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight) {
    // A zero half size becomes 1 before scaling, so (0, 5) makes a box 2 wide and 10 high in
    // script units.
    if (halfWidth == 0.0f) halfWidth = 1.0f;
    if (halfHeight == 0.0f) halfHeight = 1.0f;
    if (!PhysicsCheck_Vector("half width and height", halfWidth, halfHeight, m_scale * b2Vec2(halfWidth, halfHeight)))
        return;
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(halfWidth * m_scale, halfHeight * m_scale);
    m_particles.m_templateShape = std::move(box);
}

// Starts with no vertices; ParticleGroupAddPoint appends them raw, and the hull is only worked out
// in ParticleGroupEnd.
void CPhysicsWorld::ParticleGroupPolygon() { m_particles.m_templateShape = std::make_unique<b2PolygonShape>(); }

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y) {
    b2Shape* shape = m_particles.m_templateShape.get();
    // A box is a polygon of four vertices to the library, so points can be added to it as well;
    // with a circle or no shape the call does nothing.
    if (shape == nullptr || shape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(shape);
    // Points past the library's limit are dropped without an error.
    if (polygon->m_count >= b2_maxPolygonVertices) return;
    if (!PhysicsCheck_Vector("point", x, y, m_scale * b2Vec2(x, y))) return;
    polygon->m_vertices[polygon->m_count++].Set(x * m_scale, y * m_scale);
}

int32_t CPhysicsWorld::ParticleGroupEnd() {
    b2Shape* shape = m_particles.m_templateShape.get();
    if (shape != nullptr && shape->GetType() == b2Shape::e_polygon) {
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        b2Vec2 points[b2_maxPolygonVertices];
        for (int32_t i = 0; i < polygon->m_count; ++i) points[i] = polygon->m_vertices[i];
        // The hull replaces the raw points in the template's own polygon. With too few points or
        // no area the error is already reported, and no group is made.
        if (!PhysicsParticles_MakePolygon(points, polygon->m_count, polygon)) return -1;
    }
    // The definition only borrows the shape that m_templateShape owns. A later shape call frees
    // that shape, so the pointer must be set afresh at each end before the system reads it.
    m_particles.m_template.shape = shape;
    ParticleSystem& system = m_particles.m_system;
    // The count is 64-bit, so adding it to the particles already held cannot overflow in the cap
    // test below.
    const int64_t planned = system.CountGroupParticles(m_particles.m_template);
    if (planned < 0) {
        ReportRuntimeError("physics_particle_group_end() The group's shape holds more particles than can be made");
        return -1;
    }
    // Past the default cap a group is refused whole; past a maximum the game set, it is cut short.
    if (system.MaxCount() == 0 && system.Count() + planned > ParticleSystem::kDefaultMaxCount) {
        ReportPastDefaultCap("physics_particle_group_end", system.Count());
        return -1;
    }
    return m_particles.StoreGroup(system.CreateParticleGroup(m_particles.m_template));
}

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xVelocity, float yVelocity,
                                      int32_t colour, float alpha, int32_t category) {
    ParticleDef def;
    def.flags = flags;
    def.position.Set(x * m_scale, y * m_scale);
    def.velocity.Set(xVelocity * m_scale, yVelocity * m_scale);
    if (!PhysicsCheck_Vector("position", x, y, def.position) ||
        !PhysicsCheck_Vector("velocity", xVelocity, yVelocity, def.velocity))
        return -1;
    def.colour = ParticleColourOf(colour, alpha);
    def.category = category;
    ParticleSystem& system = m_particles.m_system;
    // With one particle to add, >= matches the group test: a world may reach the default cap but
    // not pass it.
    if (system.MaxCount() == 0 && system.Count() >= ParticleSystem::kDefaultMaxCount) {
        ReportPastDefaultCap("physics_particle_create", system.Count());
        return -1;
    }
    return system.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticleGroup(int32_t index) {
    ParticleGroup* group = m_particles.GroupAt(index);
    if (group == nullptr) return;
    m_particles.m_system.DestroyParticlesInGroup(group);
    // The slot is emptied here without relying on the system's callback, so the index names
    // nothing once this returns.
    m_particles.ClearSlot(index);
}

bool CPhysicsWorld::JoinParticleGroups(int32_t to, int32_t from) {
    ParticleGroup* a = m_particles.GroupAt(to);
    ParticleGroup* b = m_particles.GroupAt(from);
    // Joining a group to itself is refused; otherwise clearing `from` would also lose the slot of
    // the group that is kept.
    if (a == nullptr || b == nullptr || a == b) return false;
    m_particles.ClearSlot(from);
    m_particles.m_system.JoinParticleGroups(a, b);
    return true;
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = radius * m_scale;
    // The circle stays centred on its own origin and the transform carries it to the place; the
    // box delete works the same way, unturned.
    m_particles.m_system.DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    b2PolygonShape box;
    box.SetAsBox(halfWidth * m_scale, halfHeight * m_scale);
    m_particles.m_system.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int32_t count) {
    // Must come before the loop, as `metres` has room for no more points than this.
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    b2Vec2 metres[b2_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i) metres[i] = m_scale * points[i];
    b2PolygonShape polygon;
    if (!PhysicsParticles_MakePolygon(metres, count, &polygon)) return;
    // The points are already world positions, so the transform neither moves nor turns them.
    m_particles.m_system.DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

// Writes particles from `first` up to but not including `end`, each one's chosen fields together.
// The bits of `fields` choose them in a fixed order: 19 (1 + 2 + 16) writes flags, x, y and
// category for each particle.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end) {
    ParticleSystem& system = m_particles.m_system;
    // An equal `first` and `end` passes but writes nothing; a range reaching outside the particles
    // held is refused whole.
    if (first < 0 || first >= system.Count() || end < first || end > system.Count()) return;
    const int32_t start = buffer->position;
    const uint32_t* flags = system.Flags();
    const b2Vec2* positions = system.Positions();
    const b2Vec2* velocities = system.Velocities();
    const ParticleColour* colours = system.Colours();
    const int32_t* categories = system.Categories();
    auto integer = [&](int32_t type, int64_t value) { return buffer->Write(type, BufferValue_FromInteger(type, value)) == 0; };
    auto real = [&](float value) { return buffer->Write(BUFFER_F32, BufferValue_FromReal(BUFFER_F32, value)) == 0; };
    // A write that does not fit ends the export: nothing after it would fit either.
    for (int32_t i = first; i < end; ++i) {
        if ((fields & 1) != 0 && !integer(BUFFER_U32, flags[i])) break;
        // If x fits and y does not, x stays written, so an export cut short can end in the middle
        // of a particle.
        if ((fields & 2) != 0 && !(real(positions[i].x / m_scale) && real(positions[i].y / m_scale))) break;
        if ((fields & 4) != 0 && !(real(velocities[i].x / m_scale) && real(velocities[i].y / m_scale))) break;
        if ((fields & 8) != 0) {
            const ParticleColour& c = colours[i];
            // Alpha goes in the top byte and blue in the low one: r 0x30, g 0x20, b 0x10 with
            // alpha 255 gives 0xFF302010. The bytes are widened to unsigned first, as a shift by
            // 24 in plain int could run into the sign bit.
            const uint32_t word = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
            if (!integer(BUFFER_U32, word)) break;
        }
        if ((fields & 16) != 0 && !integer(BUFFER_S32, categories[i])) break;
    }
    // Reached after a break too, so the buffer is left at the position where the export began, not
    // after the data.
    buffer->Seek(BUFFER_SEEK_START, start);
}
