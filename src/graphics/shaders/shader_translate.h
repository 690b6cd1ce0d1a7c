#pragma once

#include <string>

#include "graphics/shaders/shader_reflection.h"

// Direct3D shader-model-4/5 programs of the compiled-shader containers, turned into GLSL 330 core
// for the GL device at load: vkd3d-shader makes SPIR-V of the token stream, SPIRV-Cross makes GLSL
// of that. The GLSL keeps the container's conventions: its constant buffers are std140 blocks
// named as the container's buffer records of their slots (bound by name to 4 + 14 x stage + slot),
// each texture and sampler pair one sampler2D named as the container's sampler of the texture's
// slot (bound by name to that texture unit), a vertex input at the place of its semantic and index
// in the container's input list, the varyings linked by register, and clip space left as Direct3D
// has it (the device draws with glClipControl upper-left, zero-to-one).
//
// False with the library's own message (or ours, for a mismatch between the container and its
// program) in `message`.
bool ShaderTranslate_ToGlsl(const ShaderReflection& stage, bool pixel, std::string* glsl, std::string* message);
