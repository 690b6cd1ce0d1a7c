#pragma once

#include "script/builtins/builtin_functions.h"

// The straight-line and potential-field planner built-ins over objects/motion/motion_planners.h, for the
// calling instance (a self that is not an instance is a runtime error). The plain forms take
// check-all as their last argument and the solid (or all) instances as obstacles; the _object
// forms take an object or instance as the obstacles. Results are 1 or 0.
BuiltinRoutine F_MpLinearStep;
BuiltinRoutine F_MpLinearStepObject;
// The path forms: a path that does not exist is a runtime error.
BuiltinRoutine F_MpLinearPath;
BuiltinRoutine F_MpLinearPathObject;
// mp_potential_settings (maxrot, rotstep, ahead, onspot): returns nothing.
BuiltinRoutine F_MpPotentialSettings;
BuiltinRoutine F_MpPotentialStep;
BuiltinRoutine F_MpPotentialStepObject;
BuiltinRoutine F_MpPotentialPath;
BuiltinRoutine F_MpPotentialPathObject;
