#include "physics/physics_variables.h"

#include <iterator>

#include "objects/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/builtin_variable_rules.h"
#include "script/builtin_variables.h"
#include "script/errors/runtime_error.h"

namespace {

// No body and no physics world exist until the physics world is built: every instance reads as
// one without a physics object, and every room as one without a world. The getters and guards
// below are the ones the bodies keep once they exist.

bool HasBody(const CInstance* instance) { return instance != nullptr && instance->m_physicsObject != nullptr; }
bool RoomHasWorld() { return false; }

// What a getter gives for an instance without a body, or a room without a world: undefined.
bool NoBody(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

bool ObjectGuard(CInstance* instance) {
    if (HasBody(instance)) return true;
    const char* name = instance != nullptr ? Object_GetName(instance->i_objindex) : "<undefined>";
    ReportRuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                       "this object.",
                       name != nullptr ? name : "<undefined>");
    return false;
}

// The body properties: only the object guard.
bool SetBodyProperty(CVObjectBase* self, int32_t, RValue* value) {
    (void)BuiltinVariable_Number(value);
    return ObjectGuard(Instance_From(self));
}

// Position and velocity: nothing without a room, then the world guard, then the object guard.
bool SetWorldProperty(CVObjectBase* self, int32_t, RValue* value) {
    (void)BuiltinVariable_Number(value);
    if (CurrentRoom == nullptr) return true;
    if (!RoomHasWorld()) {
        ReportRuntimeError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    return ObjectGuard(Instance_From(self));
}

struct PhysicsRow {
    const char* name;
    BuiltinVariableSetter setter;
};

constexpr PhysicsRow kRows[] = {
    {"phy_rotation", SetBodyProperty},
    {"phy_position_x", SetWorldProperty},
    {"phy_position_y", SetWorldProperty},
    {"phy_angular_velocity", SetBodyProperty},
    {"phy_linear_velocity_x", SetWorldProperty},
    {"phy_linear_velocity_y", SetWorldProperty},
    {"phy_speed_x", SetWorldProperty},
    {"phy_speed_y", SetWorldProperty},
    {"phy_angular_damping", SetBodyProperty},
    {"phy_linear_damping", SetBodyProperty},
    {"phy_bullet", SetBodyProperty},
    {"phy_fixed_rotation", SetBodyProperty},
    {"phy_active", SetBodyProperty},
    {"phy_mass", nullptr},
    {"phy_inertia", nullptr},
    {"phy_com_x", nullptr},
    {"phy_com_y", nullptr},
    {"phy_speed", nullptr},
    {"phy_dynamic", nullptr},
    {"phy_kinematic", nullptr},
    {"phy_sleeping", nullptr},
    {"phy_position_xprevious", nullptr},
    {"phy_position_yprevious", nullptr},
    {"phy_collision_points", nullptr},
    {"phy_collision_x", nullptr},
    {"phy_collision_y", nullptr},
    {"phy_col_normal_x", nullptr},
    {"phy_col_normal_y", nullptr},
};
static_assert(std::size(kRows) == 28);

} // namespace

void RegisterPhysicsInstanceVariables() {
    for (const PhysicsRow& row : kRows) BuiltinVariable_Add(row.name, NoBody, row.setter);
}
