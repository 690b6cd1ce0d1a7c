#pragma once

#include "script/builtins/builtin_functions.h"

// The bodies of instances: binding fixture templates to every instance of a target (the bind id
// of the last one, -1 when none was made) and removing a bind's fixtures. Both need the current
// room's world ("Cannot bind a fixture if no physics world exists for the current room").
BuiltinRoutine F_PhysicsFixtureBind;
BuiltinRoutine F_PhysicsFixtureBindExt;
BuiltinRoutine F_PhysicsRemoveFixture;

// Self's body: forces and impulses (points in pixels, vectors as given), torque, mass, the overlap
// test and the material of a bind. Each first needs self to have a body ("The instance does not
// have an associated physics representation"); all but torque and the material then need the
// current room's world ("The current room does not have a physics world representation").
BuiltinRoutine F_PhysicsApplyForce;
BuiltinRoutine F_PhysicsApplyImpulse;
BuiltinRoutine F_PhysicsApplyAngularImpulse;
BuiltinRoutine F_PhysicsApplyLocalForce;
BuiltinRoutine F_PhysicsApplyLocalImpulse;
BuiltinRoutine F_PhysicsApplyTorque;
BuiltinRoutine F_PhysicsMassProperties;
BuiltinRoutine F_PhysicsTestOverlap;
BuiltinRoutine F_PhysicsGetFriction;
BuiltinRoutine F_PhysicsGetDensity;
BuiltinRoutine F_PhysicsGetRestitution;
BuiltinRoutine F_PhysicsSetFriction;
BuiltinRoutine F_PhysicsSetDensity;
BuiltinRoutine F_PhysicsSetRestitution;
// Self's fixtures and joints drawn in the current colour (nothing without a body); needs the
// current room's world ("The current room does not have a physics world representation").
BuiltinRoutine F_PhysicsDrawDebug;
