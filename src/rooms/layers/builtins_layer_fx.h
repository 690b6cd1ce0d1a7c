#pragma once

#include "script/builtins/builtin_functions.h"

// The layer effect built-ins that need no effect object; the resource family registers them
// (layer_clear_fx, layer_enable_fx, layer_fx_is_enabled). layer_set_fx and layer_get_fx, which take
// effect objects, stand on the graphics floor (graphics/effects/builtins_fx.h).
BuiltinRoutine F_LayerClearFx;
BuiltinRoutine F_LayerEnableFx;
BuiltinRoutine F_LayerFxIsEnabled;
