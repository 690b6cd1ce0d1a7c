#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// The vertex buffer built-ins in registration order, the writers in their checked forms.
std::span<const BuiltinRow> VertexBufferBuiltins();

// Points the writer built-ins, vertex_submit and vertex_freeze at their checked forms, or at the
// unchecked ones of release mode.
void VertexBuffer_SetWriterMode(bool checked);
