#pragma once

#include "script/builtins/builtin_functions.h"

// The effect built-ins (fx_*) and the layer ones that take effect objects, registered by the
// resource family for packages of the newer format.
BuiltinRoutine F_FxCreate;
BuiltinRoutine F_FxGetName;
BuiltinRoutine F_FxGetParameterNames;
BuiltinRoutine F_FxGetParameter;
BuiltinRoutine F_FxGetParameters;
BuiltinRoutine F_FxGetSingleLayer;
BuiltinRoutine F_FxSetParameter;
BuiltinRoutine F_FxSetParameters;
BuiltinRoutine F_FxSetSingleLayer;
BuiltinRoutine F_LayerSetFx;
BuiltinRoutine F_LayerGetFx;
