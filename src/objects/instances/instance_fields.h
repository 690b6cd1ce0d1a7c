#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/instances/instance.h"
#include "script/builtins/builtin_variables.h"

// The instance variables that are float fields of the instance, which the interpreter reads and
// writes at their place instead of through the getter and setter (script/builtins/builtin_variables.h).
// Each row of the registrar that has one names it beside its accessors. The previous position, the
// image index and the image speed live in the hot-field columns (instance_hot_fields.h), not in the
// record: their rows go through the accessors.

// What the setters of these variables do with a number (their setter calls the same).
void SN_X(CVObjectBase* self, double number);
void SN_Y(CVObjectBase* self, double number);
void SN_XPrevious(CVObjectBase* self, double number);
void SN_YPrevious(CVObjectBase* self, double number);
void SN_XStart(CVObjectBase* self, double number);
void SN_YStart(CVObjectBase* self, double number);
void SN_HSpeed(CVObjectBase* self, double number);
void SN_VSpeed(CVObjectBase* self, double number);
void SN_Direction(CVObjectBase* self, double number);
void SN_Speed(CVObjectBase* self, double number);
void SN_Friction(CVObjectBase* self, double number);
void SN_Gravity(CVObjectBase* self, double number);
void SN_GravityDirection(CVObjectBase* self, double number);
void SN_ImageIndex(CVObjectBase* self, double number);
void SN_ImageXScale(CVObjectBase* self, double number);
void SN_ImageYScale(CVObjectBase* self, double number);
void SN_ImageAngle(CVObjectBase* self, double number);
void SN_ImageAlpha(CVObjectBase* self, double number);
void SN_ImageSpeed(CVObjectBase* self, double number);

// CInstance has one base, CVObjectBase, not virtual and first, so a field's offset in the instance
// is its offset from the object base. The language leaves offsetof on a class with a base and
// virtual functions to the compiler; g++ and clang give the layout's offset (a test checks each
// field against a live instance).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define KESTLE_FLOAT_FIELD(member, store) BuiltinVariableField{static_cast<int32_t>(offsetof(CInstance, member)), store}
inline constexpr BuiltinVariableField kFieldX = KESTLE_FLOAT_FIELD(i_x, SN_X);
inline constexpr BuiltinVariableField kFieldY = KESTLE_FLOAT_FIELD(i_y, SN_Y);
inline constexpr BuiltinVariableField kFieldXStart = KESTLE_FLOAT_FIELD(i_xstart, SN_XStart);
inline constexpr BuiltinVariableField kFieldYStart = KESTLE_FLOAT_FIELD(i_ystart, SN_YStart);
inline constexpr BuiltinVariableField kFieldHSpeed = KESTLE_FLOAT_FIELD(i_hspeed, SN_HSpeed);
inline constexpr BuiltinVariableField kFieldVSpeed = KESTLE_FLOAT_FIELD(i_vspeed, SN_VSpeed);
inline constexpr BuiltinVariableField kFieldDirection = KESTLE_FLOAT_FIELD(i_direction, SN_Direction);
inline constexpr BuiltinVariableField kFieldSpeed = KESTLE_FLOAT_FIELD(i_speed, SN_Speed);
inline constexpr BuiltinVariableField kFieldFriction = KESTLE_FLOAT_FIELD(i_friction, SN_Friction);
inline constexpr BuiltinVariableField kFieldGravity = KESTLE_FLOAT_FIELD(i_gravity, SN_Gravity);
inline constexpr BuiltinVariableField kFieldGravityDirection = KESTLE_FLOAT_FIELD(i_gravitydir, SN_GravityDirection);
// A depth written goes through the setter, which queues the instance's move to its new depth.
inline constexpr BuiltinVariableField kFieldDepth = KESTLE_FLOAT_FIELD(i_depth, nullptr);
inline constexpr BuiltinVariableField kFieldImageXScale = KESTLE_FLOAT_FIELD(i_imagescalex, SN_ImageXScale);
inline constexpr BuiltinVariableField kFieldImageYScale = KESTLE_FLOAT_FIELD(i_imagescaley, SN_ImageYScale);
inline constexpr BuiltinVariableField kFieldImageAngle = KESTLE_FLOAT_FIELD(i_imageangle, SN_ImageAngle);
inline constexpr BuiltinVariableField kFieldImageAlpha = KESTLE_FLOAT_FIELD(i_imagealpha, SN_ImageAlpha);
#undef KESTLE_FLOAT_FIELD
#pragma GCC diagnostic pop
