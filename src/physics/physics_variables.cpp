/*
 * Gives scripts the instance variables that read and write an instance's rigid body and the
 * contact being reported. Each row of kPhysicsRows pairs a name with a getter and, for the
 * writable ones, a setter, nearly all instantiated from a few templates. The templates do the
 * guarding for room, world and body, while the small functions passed to them touch one property.
 * A read without a body gives undefined in silence; a write without one reports an error, except
 * that position and velocity writes do nothing when there is no room. Contact values come from the
 * room's world, not from the body.
 */
#include "physics/physics_variables.h"

#include <box2d/b2_body.h>

#include <cmath>
#include <iterator>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_checks.h"
#include "physics/physics_object.h"
#include "physics/physics_room_world.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variable_rules.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

namespace {

// Bodies work in metres, radians and seconds; the variables in pixels, degrees and frames, with
// the current room's world scale and the game's rate. All arithmetic is single precision.

CPhysicsObject* BodyOf(CVObjectBase* self) {
    // Every getter and setter of a body property comes through here, so the functions behind them
    // use `m_body` without a null test. A record whose body is null counts as no body.
    CInstance* instance = Instance_From(self);
    CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
    return object != nullptr && object->m_body != nullptr ? object : nullptr;
}

// Frames per second: the game speed in the newer package format, else the room's speed.
float Rate() {
    // Keeps any fraction of the game speed, where PhysicsWorld_RunUpdateSpeed truncates it. The
    // room is read without a null test, so callers must already have found a room, or a world,
    // which implies one.
    if (RunSettings_NewPackageFormat()) return static_cast<float>(FrameTimer_GetFPS(&GameSpeedTimer));
    return static_cast<float>(Room_Current()->m_speed);
}

// A body value that needs no scale: undefined without a body.
template <float (*Read)(const b2Body*)>
bool BodyValue(CVObjectBase* self, int32_t, RValue* out) {
    // `Read` is a template argument, so each property becomes a getter function of its own with
    // the signature the table needs. The index is ignored.
    const CPhysicsObject* object = BodyOf(self);
    if (object == nullptr) return BuiltinVariable_SetUndefined(out);
    return BuiltinVariable_SetReal(out, Read(object->m_body));
}

// A value in pixels: undefined without a room, a body or a world.
template <float (*Read)(const CPhysicsObject*, float scale)>
bool ScaledValue(CVObjectBase* self, int32_t, RValue* out) {
    const CPhysicsObject* object = BodyOf(self);
    // A world implies a current room, which Rate() needs when `Read` is one of the speeds. The
    // scale is fetched on each read, so a world given a new scale reports other pixels for the
    // same metres.
    const CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (object == nullptr || world == nullptr) return BuiltinVariable_SetUndefined(out);
    return BuiltinVariable_SetReal(out, Read(object, world->m_scale));
}

float Truth(bool value) { return value ? 1.0f : 0.0f; }
// The sign is the body's own, while the step gives the instance the negated angle: a body at 90
// degrees reads 90 here and sets an image angle of -90.
float Rotation(const b2Body* body) { return Physics_Degrees(body->GetAngle()); }
float AngularVelocity(const b2Body* body) { return Physics_Degrees(body->GetAngularVelocity()); }
float AngularDamping(const b2Body* body) { return body->GetAngularDamping(); }
float LinearDamping(const b2Body* body) { return body->GetLinearDamping(); }
float Bullet(const b2Body* body) { return Truth(body->IsBullet()); }
float FixedRotation(const b2Body* body) { return Truth(body->IsFixedRotation()); }
float Active(const b2Body* body) { return Truth(body->IsEnabled()); }
float Mass(const b2Body* body) { return body->GetMass(); }
// About the body's origin, not its centre of mass: the library's inertia already is (adding
// mass × centre² to it again would count the centre twice).
float Inertia(const b2Body* body) { return body->GetInertia(); }
float Dynamic(const b2Body* body) { return Truth(body->GetType() == b2_dynamicBody); }
float Kinematic(const b2Body* body) { return Truth(body->GetType() == b2_kinematicBody); }
float Sleeping(const b2Body* body) { return Truth(!body->IsAwake()); }

float PositionX(const CPhysicsObject* o, float scale) { return o->m_body->GetPosition().x / scale; }
float PositionY(const CPhysicsObject* o, float scale) { return o->m_body->GetPosition().y / scale; }
float VelocityX(const CPhysicsObject* o, float scale) { return o->m_body->GetLinearVelocity().x / scale; }
float VelocityY(const CPhysicsObject* o, float scale) { return o->m_body->GetLinearVelocity().y / scale; }
// Metres a second over metres per pixel gives pixels a second, and over frames a second gives
// pixels a frame: 3 m/s at scale 0.1 and 60 frames a second is 30, then 0.5.
float SpeedX(const CPhysicsObject* o, float scale) { return o->m_body->GetLinearVelocity().x / scale / Rate(); }
float SpeedY(const CPhysicsObject* o, float scale) { return o->m_body->GetLinearVelocity().y / scale / Rate(); }
// Built from the two per-frame components, so it shares their unit: 3 and 4 pixels a frame give 5.
// A negative scale flips the components' signs but leaves this unchanged.
float Speed(const CPhysicsObject* o, float scale) {
    const float x = SpeedX(o, scale);
    const float y = SpeedY(o, scale);
    return std::sqrt(x * x + y * y);
}
// The centre of mass differs from the origin that phy_position_x gives when the shapes are not
// balanced around that origin.
float CentreX(const CPhysicsObject* o, float scale) { return o->m_body->GetWorldCenter().x / scale; }
float CentreY(const CPhysicsObject* o, float scale) { return o->m_body->GetWorldCenter().y / scale; }
// The step stores these in metres before its sub-steps, so afterwards they tell where the body
// stood before the last step. A paused world does not refresh them.
float PreviousX(const CPhysicsObject* o, float scale) { return o->m_previousX / scale; }
float PreviousY(const CPhysicsObject* o, float scale) { return o->m_previousY / scale; }

// The contact being reported: undefined without a room or a world.
bool CollisionPoints(CVObjectBase* self, int32_t, RValue* out) {
    const CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) return BuiltinVariable_SetUndefined(out);
    return BuiltinVariable_SetReal(out, world->GetCollisionPointCount(Instance_From(self)));
}

// A value of contact point i. A negative index is an error; past the points, or for an instance
// outside the pair, the value stays unset. The plain name reads point 0.
using CollisionQuery = bool (CPhysicsWorld::*)(const CInstance*, int32_t, float*, float*) const;
// One function serves four variables: `Query` chooses point or normal, `Y` the coordinate, and
// `Name` the text for the error.
template <CollisionQuery Query, bool Y, const char* Name>
bool CollisionValue(CVObjectBase* self, int32_t index, RValue* out) {
    const CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) return BuiltinVariable_SetUndefined(out);
    // Settled before the range test, so that a read with no index is not judged as an index.
    if (index == ARRAY_INDEX_NONE) index = 0;
    if (index < 0) {
        ReportRuntimeError("Invalid index passed to %s %d", Name, index);
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    // Returning true with `out` untouched makes this a read that found no value, not an error; a
    // negative index returns false after its report.
    if (!(world->*Query)(Instance_From(self), index, &x, &y)) return true;
    return BuiltinVariable_SetReal(out, Y ? y : x);
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kCollisionX[] = "phy_collision_x";
constexpr char kCollisionY[] = "phy_collision_y";
constexpr char kNormalX[] = "phy_col_normal_x";
constexpr char kNormalY[] = "phy_col_normal_y";

// The object guard: the instance's body, or null after the report.
CPhysicsObject* GuardedBody(CVObjectBase* self) {
    // The name is looked up only on failure. Both a missing instance and a null name fall back to
    // "<undefined>", so the report has text to print.
    if (CPhysicsObject* object = BodyOf(self)) return object;
    CInstance* instance = Instance_From(self);
    const char* name = instance != nullptr ? Object_GetName(instance->i_objindex) : "<undefined>";
    ReportRuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                       "this object.",
                       name != nullptr ? name : "<undefined>");
    return nullptr;
}

// The body properties: only the object guard. A write whose number the library cannot take is
// refused (false, after the report).
template <bool (*Write)(CPhysicsObject*, float)>
bool SetBodyProperty(CVObjectBase* self, int32_t, RValue* value) {
    // The number is taken before the guard runs, so the value is converted even when there turns
    // out to be no body.
    const double number = BuiltinVariable_Number(value);
    CPhysicsObject* object = GuardedBody(self);
    if (object == nullptr) return false;
    return Write(object, static_cast<float>(number));
}

// Position and velocity: nothing without a room, then the world guard, then the object guard.
template <bool (*Write)(CPhysicsObject*, float value, float scale)>
bool SetWorldProperty(CVObjectBase* self, int32_t, RValue* value) {
    const double number = BuiltinVariable_Number(value);
    // A write with no room reports nothing and counts as done, while a room without a world is an
    // error. Past these tests Rate() has a room to read and the write has a scale.
    if (Room_Current() == nullptr) return true;
    const CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) {
        ReportRuntimeError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    CPhysicsObject* object = GuardedBody(self);
    if (object == nullptr) return false;
    return Write(object, static_cast<float>(number), world->m_scale);
}

// Each write checks the number it hands the library, named as the variable (in its units).
bool WriteRotation(CPhysicsObject* o, float v) {
    // The check gets both the script's degrees and their radians; the setter still takes degrees.
    if (!PhysicsCheck_Number("phy_rotation", v, Physics_Radians(v))) return false;
    o->SetRotation(v);
    return true;
}
bool WriteAngularVelocity(CPhysicsObject* o, float v) {
    if (!PhysicsCheck_Number("phy_angular_velocity", v, Physics_Radians(v))) return false;
    o->SetAngularVelocity(v);
    return true;
}
bool WriteAngularDamping(CPhysicsObject* o, float v) {
    // Damping has no unit to convert, so the same number is passed twice, and the range also rules
    // out negative values.
    if (!PhysicsCheck_Number("phy_angular_damping", v, v, PhysicsRange::NotNegative)) return false;
    o->m_body->SetAngularDamping(v);
    return true;
}
bool WriteLinearDamping(CPhysicsObject* o, float v) {
    if (!PhysicsCheck_Number("phy_linear_damping", v, v, PhysicsRange::NotNegative)) return false;
    o->m_body->SetLinearDamping(v);
    return true;
}
bool WriteBullet(CPhysicsObject* o, float v) {
    o->m_body->SetBullet(BuiltinVariable_OverOneHalf(v));
    return true;
}
// Passes on the setter's own answer, so this write can be refused, unlike the bullet and active
// switches, which return true.
bool WriteFixedRotation(CPhysicsObject* o, float v) { return o->SetFixedRotation(BuiltinVariable_OverOneHalf(v)); }
bool WriteActive(CPhysicsObject* o, float v) {
    o->SetEnabled(BuiltinVariable_OverOneHalf(v));
    return true;
}
// A position or velocity in metres: one coordinate is the script's, the other the body's own.
template <bool Y>
bool WritePosition(CPhysicsObject* o, float v, float scale) {
    // Pixel 100 at scale 0.1 becomes 10 metres. The other coordinate is read back from the body,
    // so writing x and then y ends with both new values.
    const float metres = v * scale;
    if (!PhysicsCheck_Number(Y ? "phy_position_y" : "phy_position_x", v, metres)) return false;
    const b2Vec2 p = o->m_body->GetPosition();
    o->SetPosition(Y ? p.x : metres, Y ? metres : p.y);
    return true;
}
// Callers convert first, because linear velocity and speed differ by the frame rate; `given` stays
// apart so that the check also has the script's number.
template <bool Y>
bool WriteVelocity(CPhysicsObject* o, float metresPerSecond, float given, const char* name) {
    if (!PhysicsCheck_Number(name, given, metresPerSecond)) return false;
    const b2Vec2 v = o->m_body->GetLinearVelocity();
    o->SetLinearVelocity(Y ? v.x : metresPerSecond, Y ? metresPerSecond : v.y);
    return true;
}
bool WritePositionX(CPhysicsObject* o, float v, float scale) { return WritePosition<false>(o, v, scale); }
bool WritePositionY(CPhysicsObject* o, float v, float scale) { return WritePosition<true>(o, v, scale); }
bool WriteVelocityX(CPhysicsObject* o, float v, float scale) {
    return WriteVelocity<false>(o, v * scale, v, "phy_linear_velocity_x");
}
bool WriteVelocityY(CPhysicsObject* o, float v, float scale) {
    return WriteVelocity<true>(o, v * scale, v, "phy_linear_velocity_y");
}
// The inverse of SpeedX: 0.5 pixels a frame at scale 0.1 and 60 frames a second is 3 m/s.
bool WriteSpeedX(CPhysicsObject* o, float v, float scale) { return WriteVelocity<false>(o, v * scale * Rate(), v, "phy_speed_x"); }
bool WriteSpeedY(CPhysicsObject* o, float v, float scale) { return WriteVelocity<true>(o, v * scale * Rate(), v, "phy_speed_y"); }

// The ids follow the row order, so a row moved or inserted renumbers others. Rows without a third
// entry name no setter.
constexpr BuiltinVariableRow kPhysicsRows[] = {
    {"phy_rotation", BodyValue<Rotation>, SetBodyProperty<WriteRotation>},
    {"phy_position_x", ScaledValue<PositionX>, SetWorldProperty<WritePositionX>},
    {"phy_position_y", ScaledValue<PositionY>, SetWorldProperty<WritePositionY>},
    {"phy_angular_velocity", BodyValue<AngularVelocity>, SetBodyProperty<WriteAngularVelocity>},
    {"phy_linear_velocity_x", ScaledValue<VelocityX>, SetWorldProperty<WriteVelocityX>},
    {"phy_linear_velocity_y", ScaledValue<VelocityY>, SetWorldProperty<WriteVelocityY>},
    {"phy_speed_x", ScaledValue<SpeedX>, SetWorldProperty<WriteSpeedX>},
    {"phy_speed_y", ScaledValue<SpeedY>, SetWorldProperty<WriteSpeedY>},
    {"phy_angular_damping", BodyValue<AngularDamping>, SetBodyProperty<WriteAngularDamping>},
    {"phy_linear_damping", BodyValue<LinearDamping>, SetBodyProperty<WriteLinearDamping>},
    {"phy_bullet", BodyValue<Bullet>, SetBodyProperty<WriteBullet>},
    {"phy_fixed_rotation", BodyValue<FixedRotation>, SetBodyProperty<WriteFixedRotation>},
    {"phy_active", BodyValue<Active>, SetBodyProperty<WriteActive>},
    {"phy_mass", BodyValue<Mass>},
    {"phy_inertia", BodyValue<Inertia>},
    {"phy_com_x", ScaledValue<CentreX>},
    {"phy_com_y", ScaledValue<CentreY>},
    {"phy_speed", ScaledValue<Speed>},
    {"phy_dynamic", BodyValue<Dynamic>},
    {"phy_kinematic", BodyValue<Kinematic>},
    {"phy_sleeping", BodyValue<Sleeping>},
    {"phy_position_xprevious", ScaledValue<PreviousX>},
    {"phy_position_yprevious", ScaledValue<PreviousY>},
    {"phy_collision_points", CollisionPoints},
    {"phy_collision_x", CollisionValue<&CPhysicsWorld::GetCollisionPoint, false, kCollisionX>},
    {"phy_collision_y", CollisionValue<&CPhysicsWorld::GetCollisionPoint, true, kCollisionY>},
    {"phy_col_normal_x", CollisionValue<&CPhysicsWorld::GetCollisionNormal, false, kNormalX>},
    {"phy_col_normal_y", CollisionValue<&CPhysicsWorld::GetCollisionNormal, true, kNormalY>},
};
// 28 rows fill ids 56 to 83 (56 + 28 - 1 = 83); another count would shift the variables registered
// after them, so the build stops instead.
static_assert(std::size(kPhysicsRows) == 28);

} // namespace

// The rows have static lifetime, so they stay valid after this call returns.
void RegisterPhysicsInstanceVariables() {
    BuiltinVariable_AddTable(kPhysicsRows);
}
