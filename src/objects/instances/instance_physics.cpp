#include <cmath>

#include "assets/sprites/sprite_table.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"

namespace {

// Unequal scales would make an ellipse, which no body can have; this close counts as equal.
constexpr float kUniformScale = 0.0001f;

const PhysicsWorldOperations* Physics() {
    const PhysicsWorldOperations* physics = ObjectsHooks_Get().physicsWorlds;
    return physics != nullptr && physics->makeTemplate != nullptr ? physics : nullptr;
}

// The template goes also when a report in the shape or the bind leaves by an exception.
class TemplateOwner {
  public:
    TemplateOwner(const PhysicsWorldOperations* physics, CPhysicsFixture* fixture)
        : m_physics(physics), m_fixture(fixture) {}
    ~TemplateOwner() { m_physics->deleteTemplate(m_fixture); }
    TemplateOwner(const TemplateOwner&) = delete;
    TemplateOwner& operator=(const TemplateOwner&) = delete;

  private:
    const PhysicsWorldOperations* m_physics;
    CPhysicsFixture* m_fixture;
};

} // namespace

void CInstance::CreatePhysicsFixture(CRoom* room) {
    const PhysicsWorldOperations* physics = Physics();
    const CObject* object = m_objectRecord;
    if (physics == nullptr || object == nullptr || !object->m_usesPhysics || !Sprite_Exists(i_spriteindex) ||
        room == nullptr || room->m_physicsWorld == nullptr)
        return;
    const int32_t count = object->m_shapePointCount;
    const ShapePoint* points = object->m_shapePoints;
    if (count <= 0 || points == nullptr) {
        OutputConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const char* name = object->m_name != nullptr ? object->m_name : "<undefined>";
    const float scale = physics->scale(room->m_physicsWorld);
    const float xs = i_imagescalex;
    const float ys = i_imagescaley;
    // The errors come before the template is made, so that one raised leaves none behind.
    if (object->m_shapeKind == 0) {
        if (count < 2) {
            ReportRuntimeError("Corrupt shape data for %s\n", name);
            return;
        }
        if (std::fabs(xs - ys) >= kUniformScale) {
            ReportRuntimeError(
                "Image scale for physics object using circle collision should not vary across axes: %s\n",
                name);
            return;
        }
    }
    CPhysicsFixture* fixture = physics->makeTemplate();
    const TemplateOwner owner(physics, fixture);
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    switch (object->m_shapeKind) {
    case 0:
        // The first point is the circle's centre from the sprite's origin, the second's x its
        // radius; the body's origin is the centre.
        physics->setCircle(fixture, scale * points[1].x * xs);
        offsetX = -points[0].x * xs;
        offsetY = -points[0].y * xs;
        break;
    case 1:
    case 2:
        physics->setPolygon(fixture);
        // A mirrored shape is walked backwards, so that it keeps its winding.
        if (xs * ys < 0.0f) {
            for (int32_t i = count - 1; i >= 0; --i)
                physics->addPoint(fixture, scale * points[i].x * xs, scale * points[i].y * ys);
        } else {
            for (int32_t i = 0; i < count; ++i)
                physics->addPoint(fixture, scale * points[i].x * xs, scale * points[i].y * ys);
        }
        break;
    default:
        break;
    }
    physics->takeObjectSettings(fixture, object);
    physics->bind(room->m_physicsWorld, fixture, this, offsetX, offsetY);
}

void CInstance::DestroyPhysicsObject() {
    if (m_physicsObject == nullptr) return;
    const PhysicsWorldOperations* physics = ObjectsHooks_Get().physicsWorlds;
    if (physics != nullptr && physics->forgetInstance != nullptr) physics->forgetInstance(this);
}

void CInstance::BindToRoomPhysics(CRoom* room) {
    DestroyPhysicsObject();
    if (m_objectRecord != nullptr && m_objectRecord->m_usesPhysics) CreatePhysicsFixture(room);
}
