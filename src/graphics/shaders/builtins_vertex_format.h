#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// The vertex format built-ins, in registration order.
std::span<const BuiltinRow> VertexFormatBuiltins();
