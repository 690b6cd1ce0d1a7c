#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// The light built-ins (light_state.h), for packages of the newer format, in registration order.
std::span<const BuiltinRow> LightBuiltins();
