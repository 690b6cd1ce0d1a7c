#include "physics/physics_variables.h"

#include <iterator>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variable_rules.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"

namespace {

// No instance has a body until binds exist: every instance reads as one without a physics
// object. The getters and guards below are the ones the bodies keep once they exist.

bool HasBody(const CInstance* instance) { return instance != nullptr && instance->m_physicsObject != nullptr; }
bool RoomHasWorld() { return Room_Current() != nullptr && Room_Current()->m_physicsWorld != nullptr; }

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
    if (Room_Current() == nullptr) return true;
    if (!RoomHasWorld()) {
        ReportRuntimeError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    return ObjectGuard(Instance_From(self));
}

constexpr BuiltinVariableRow kPhysicsRows[] = {
    {"phy_rotation", NoBody, SetBodyProperty},
    {"phy_position_x", NoBody, SetWorldProperty},
    {"phy_position_y", NoBody, SetWorldProperty},
    {"phy_angular_velocity", NoBody, SetBodyProperty},
    {"phy_linear_velocity_x", NoBody, SetWorldProperty},
    {"phy_linear_velocity_y", NoBody, SetWorldProperty},
    {"phy_speed_x", NoBody, SetWorldProperty},
    {"phy_speed_y", NoBody, SetWorldProperty},
    {"phy_angular_damping", NoBody, SetBodyProperty},
    {"phy_linear_damping", NoBody, SetBodyProperty},
    {"phy_bullet", NoBody, SetBodyProperty},
    {"phy_fixed_rotation", NoBody, SetBodyProperty},
    {"phy_active", NoBody, SetBodyProperty},
    {"phy_mass", NoBody},
    {"phy_inertia", NoBody},
    {"phy_com_x", NoBody},
    {"phy_com_y", NoBody},
    {"phy_speed", NoBody},
    {"phy_dynamic", NoBody},
    {"phy_kinematic", NoBody},
    {"phy_sleeping", NoBody},
    {"phy_position_xprevious", NoBody},
    {"phy_position_yprevious", NoBody},
    {"phy_collision_points", NoBody},
    {"phy_collision_x", NoBody},
    {"phy_collision_y", NoBody},
    {"phy_col_normal_x", NoBody},
    {"phy_col_normal_y", NoBody},
};
static_assert(std::size(kPhysicsRows) == 28);

} // namespace

void RegisterPhysicsInstanceVariables() {
    BuiltinVariable_AddTable(kPhysicsRows);
}
