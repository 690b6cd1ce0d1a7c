/*
 * Gives the room code its way into physics as a table of plain functions, so that it can make,
 * copy and destroy worlds and build fixture templates through pointers. Physics_InstallHooks hands
 * the table over. A template goes from MakeTemplate through a shape call, points for a polygon and
 * the object's settings to Bind, and DeleteTemplate ends it.
 */
#include "physics/physics_hooks.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>

#include "foundation/text/console.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

// A room's gravity the world cannot take (not finite, or past the library's range) leaves the
// world's own, with a line on the console.
CPhysicsWorld* MakeWorld(float scale, int32_t updateSpeed, float gravityX, float gravityY) {
    // Null tells the caller that no world was made. Otherwise the caller owns the world and gives
    // it back through DestroyWorld.
    if (!CPhysicsWorld::ScaleUsable(scale)) return nullptr;
    auto* world = new CPhysicsWorld(scale, updateSpeed);
    // NaN fails both comparisons, so it is refused together with numbers past the range.
    const auto usable = [](float g) { return g >= -kPhysicsLargest && g <= kPhysicsLargest; };
    // One bad component drops both: a gravity of (NaN, 10) is not applied in part.
    if (usable(gravityX) && usable(gravityY)) world->SetGravity(gravityX, gravityY);
    else
        OutputConsole->Output("The room's physics gravity (%g, %g) is out of range: its world keeps (0, 10)\n",
                              static_cast<double>(gravityX), static_cast<double>(gravityY));
    return world;
}

CPhysicsWorld* CloneWorld(const CPhysicsWorld* source) { return CPhysicsWorld::Clone(source); }

// A null world, as MakeWorld may return, is fine here, since deleting null does nothing.
void DestroyWorld(CPhysicsWorld* world) { delete world; }

void ForgetInstance(CInstance* instance) {
    CPhysicsObject* object = PhysicsObject_Of(instance);
    if (object == nullptr) return;
    if (b2Body* body = object->m_body) {
        // Inside a step the library cannot let a body go; it then stays without its instance.
        if (!body->GetWorld()->IsLocked()) object->Destroy(body->GetWorld());
        else body->GetUserData().pointer = 0;
    }
    // Comes last because the steps above still work on the instance's physics object.
    PhysicsObject_Forget(instance);
}

float Scale(const CPhysicsWorld* world) { return world->m_scale; }

CPhysicsFixture* MakeTemplate() { return PhysicsFixture_Create(); }
void SetCircle(CPhysicsFixture* fixture, float radius) { fixture->SetCircleShape(radius); }
void SetPolygon(CPhysicsFixture* fixture) { fixture->SetPolygonShape(); }
// The result is dropped, so a refused point shows only where CPhysicsFixture::AddPoint reports it.
void AddPoint(CPhysicsFixture* fixture, float x, float y) { fixture->AddPoint(x, y); }

void TakeObjectSettings(CPhysicsFixture* fixture, const CObject* object) {
    fixture->m_linearDamping = object->m_linearDamping;
    fixture->m_angularDamping = object->m_angularDamping;
    fixture->m_awake = object->m_awake;
    fixture->m_definition.isSensor = object->m_sensor;
    // The library's group index is 16 bits wide, so only -32768 to 32767 arrives unchanged. Its
    // sign matters: fixtures sharing a positive group always collide, those sharing a negative one
    // never do.
    fixture->m_definition.filter.groupIndex = static_cast<int16_t>(object->m_collisionGroup);
    fixture->m_definition.density = object->m_density;
    fixture->m_definition.restitution = object->m_restitution;
    // As physics_fixture_set_friction takes it: the library's friction mixing needs 0 or more.
    fixture->m_definition.friction = std::max(0.0f, object->m_friction);
    // Only ever switches the flag on, so a template already made kinematic stays so whatever the
    // object says.
    if (object->m_kinematic) fixture->m_kinematic = true;
}

int32_t Bind(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) {
    return world->BindFixture(fixture, instance, offsetX, offsetY, true);
}

// Goes through the id so that the template is unlinked from its bucket. A bare delete would leave
// its neighbours pointing at freed memory.
void DeleteTemplate(CPhysicsFixture* fixture) { PhysicsFixture_Delete(fixture->m_id); }

// Filled by position, so the order must follow the struct's members. SetPolygon and DeleteTemplate
// have the same signature, and swapping them would still compile.
constexpr PhysicsWorldOperations kWorlds = {
    MakeWorld, CloneWorld, DestroyWorld, ForgetInstance,     Scale, MakeTemplate, SetCircle, SetPolygon,
    AddPoint,  TakeObjectSettings, Bind, DeleteTemplate};

} // namespace

// The table has static storage, so the pointer handed over stays valid for the whole run.
void Physics_InstallHooks() { ObjectsHooks_SetPhysicsWorlds(&kWorlds); }
