/*
 * Builds, copies and tears down a room's physics world, and sets its gravity and debug drawing.
 * The constructor hooks the engine's filter, listeners and drawer, all members of this object,
 * into the library world, so they must outlive it; the destructor therefore deletes the library
 * world itself, after dropping the engine records that point into it.
 */
#include "physics/physics_world.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <cmath>

#include "physics/physics_object.h"

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(new b2World(b2Vec2(0.0f, 10.0f))), m_updateSpeed(updateSpeed), m_scale(scale) {
    m_world->SetContactFilter(&m_contactFilter);
    m_world->SetContactListener(&m_listener);
    m_world->SetDestructionListener(&m_jointListener);
    m_world->SetDebugDraw(&m_debugRender);
    ShareInitialisation();
}

CPhysicsWorld* CPhysicsWorld::Clone(const CPhysicsWorld* source) {
    // The constructor leaves the default iterations and gravity, so both are overwritten from the
    // source.
    auto* world = new CPhysicsWorld(source->m_scale, source->m_updateSpeed);
    world->m_iterations = source->m_iterations;
    world->m_world->SetGravity(source->m_world->GetGravity());
    return world;
}

void CPhysicsWorld::ShareInitialisation() {
    m_paused = false;
    m_currentCollision = nullptr;
    for (CategorySlot& slot : m_categories) slot = CategorySlot{-1, 0, 0};
    m_grownMasks = 0;
}

CPhysicsWorld::~CPhysicsWorld() {
    // The library frees every body with its world; the records that point at them go first, so no
    // instance is left pointing at a freed body, whether or not its room is the current one.
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr) continue;
        CPhysicsObject* object = PhysicsObject_Of(instance);
        if (object != nullptr && object->m_body == body) PhysicsObject_Forget(instance);
    }
    // Joint records refer to library joints, which the delete below frees with the world.
    PhysicsJoint_ForgetWorld(this);
    delete m_world;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

bool CPhysicsWorld::ScaleUsable(float scale) {
    // The absolute value admits negative scales; 0 is too small, infinity too large, and NaN fails
    // both comparisons.
    const float size = std::fabs(scale);
    return size >= 1.0e-9f && size <= 1.0e9f;
}

void CPhysicsWorld::DebugDraw(uint32_t scriptFlags) {
    static constexpr struct {
        uint32_t script, library;
    } kDebugFlags[] = {{1, b2Draw::e_shapeBit},
                       {2, b2Draw::e_jointBit},
                       {4, b2Draw::e_centerOfMassBit},
                       {8, b2Draw::e_aabbBit},
                       {64, b2Draw::e_pairBit}};
    // Script bits are translated one by one: 9 becomes the library's shape and bounding-box bits,
    // and 16, which has no row, is dropped.
    uint32_t flags = 0;
    for (const auto& f : kDebugFlags)
        if ((scriptFlags & f.script) != 0) flags |= f.library;
    m_debugRender.SetFlags(flags);
    m_world->DebugDraw();
    m_debugRender.SetFlags(0);
}
