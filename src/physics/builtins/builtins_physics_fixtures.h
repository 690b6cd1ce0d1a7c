#pragma once

#include "script/builtins/builtin_functions.h"

// The fixture templates: physics_fixture_create (the new id), physics_fixture_delete, the
// material setters and the shape setters. Every one but create and delete first looks the id up
// ("The physics fixture does not exist"); lengths in pixels are converted with the current room's
// world scale and need that world.
BuiltinRoutine F_PhysicsFixtureCreate;
BuiltinRoutine F_PhysicsFixtureDelete;
BuiltinRoutine F_PhysicsFixtureSetKinematic;
BuiltinRoutine F_PhysicsFixtureSetAwake;
BuiltinRoutine F_PhysicsFixtureSetDensity;
BuiltinRoutine F_PhysicsFixtureSetRestitution;
BuiltinRoutine F_PhysicsFixtureSetFriction;
BuiltinRoutine F_PhysicsFixtureSetCollisionGroup;
BuiltinRoutine F_PhysicsFixtureSetSensor;
BuiltinRoutine F_PhysicsFixtureSetLinearDamping;
BuiltinRoutine F_PhysicsFixtureSetAngularDamping;
BuiltinRoutine F_PhysicsFixtureSetCircleShape;
BuiltinRoutine F_PhysicsFixtureSetBoxShape;
BuiltinRoutine F_PhysicsFixtureSetEdgeShape;
BuiltinRoutine F_PhysicsFixtureSetPolygonShape;
BuiltinRoutine F_PhysicsFixtureSetChainShape;
BuiltinRoutine F_PhysicsFixtureAddPoint;
