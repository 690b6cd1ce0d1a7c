#pragma once

#include "script/builtins/builtin_functions.h"

// The joint built-ins. Each creator joins the bodies of two instances (-1 self, -2 other, an
// object's first instance or an instance id), converting positions from pixels and angles from
// degrees, and answers the new joint's id, or -1 after a runtime error: "Unable to find instance:
// %d" for an instance not found, the creator's own text when one has no body, "The current room
// does not have a physics world representation" when there is no world.
BuiltinRoutine F_PhysicsJointDistanceCreate;
BuiltinRoutine F_PhysicsJointRopeCreate;
BuiltinRoutine F_PhysicsJointRevoluteCreate;
BuiltinRoutine F_PhysicsJointPrismaticCreate;
BuiltinRoutine F_PhysicsJointWeldCreate;
BuiltinRoutine F_PhysicsJointFrictionCreate;
BuiltinRoutine F_PhysicsJointPulleyCreate;
BuiltinRoutine F_PhysicsJointWheelCreate;
// The gear's further arguments are two joint ids and the ratio: after the instances are found, an
// id without a record is "A joint does not exist"; two joints that are not both revolute or
// prismatic joints of the current room's world give -1 without a word.
BuiltinRoutine F_PhysicsJointGearCreate;

// A joint by id: its motor, its property codes, its deletion. Every id without a record is "A
// joint does not exist", but deletion, which ignores it (and the ids of another room's world).
BuiltinRoutine F_PhysicsJointEnableMotor;
BuiltinRoutine F_PhysicsJointGetValue;
BuiltinRoutine F_PhysicsJointSetValue;
BuiltinRoutine F_PhysicsJointDelete;
