#pragma once

#include "script/builtins/builtin_functions.h"

// The bodies of instances: binding fixture templates to every instance of a target (the bind id
// of the last one, -1 when none was made) and removing a bind's fixtures. Both need the current
// room's world ("Cannot bind a fixture if no physics world exists for the current room").
BuiltinRoutine F_PhysicsFixtureBind;
BuiltinRoutine F_PhysicsFixtureBindExt;
BuiltinRoutine F_PhysicsRemoveFixture;
