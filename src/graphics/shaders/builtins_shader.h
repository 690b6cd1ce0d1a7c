#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

struct CDeviceTexture;

// The shader built-ins, in registration order.
std::span<const BuiltinRow> ShaderBuiltins();

// A texture argument: a texture id, -1 or another number below the texture count (no texture), or
// a page entry handed out as a frame handle. Answers false when the value names nothing at all;
// else true, with the device texture (null for none).
bool Shader_TextureArgument(int64_t value, CDeviceTexture** texture);
