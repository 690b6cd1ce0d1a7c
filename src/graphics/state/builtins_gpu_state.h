#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// draw_texture_flush and draw_flush, for every package.
std::span<const BuiltinRow> DrawFlushBuiltins();
// The gpu_* built-ins over the GPU state record (gpu_state.h), for packages of the newer format,
// in registration order.
std::span<const BuiltinRow> GpuStateBuiltins();
