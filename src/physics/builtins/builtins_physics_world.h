#pragma once

#include "script/builtins/builtin_functions.h"

// The world of the current room: physics_world_create (scale in metres per pixel),
// physics_world_gravity (x, y in m/s²), physics_world_update_speed (steps a second),
// physics_world_update_iterations, physics_pause_enable, physics_world_draw_debug (the world's debug
// drawing by script flags). Without a room or a world each reports
// its runtime error and changes nothing.
BuiltinRoutine F_PhysicsWorldCreate;
BuiltinRoutine F_PhysicsWorldGravity;
BuiltinRoutine F_PhysicsWorldUpdateSpeed;
BuiltinRoutine F_PhysicsWorldUpdateIterations;
BuiltinRoutine F_PhysicsPauseEnable;
BuiltinRoutine F_PhysicsWorldDrawDebug;
