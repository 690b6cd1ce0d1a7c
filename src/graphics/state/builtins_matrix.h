#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// The matrix built-ins of every package, in registration order: the renderer's matrices read and
// set, the builders, the product and the point transform.
std::span<const BuiltinRow> MatrixBuiltins();
// The scripts' matrix stack (matrix_stack.h), for packages of the newer format.
std::span<const BuiltinRow> MatrixStackBuiltins();
