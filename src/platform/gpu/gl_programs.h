#pragma once

#include <epoxy/gl.h>

#include "platform/gpu/graphics_device_layer.h"

// The built-in programs in GLSL 330. Their constant blocks are bound to the binding points of
// `GpuConstants` (matrices 0, vertex material 1, lights 2, pixel material 3) and their texture to
// unit 0; vertex inputs sit at fixed locations: position 0, colour 1, texture coordinate 2, normal 3.
constexpr GLuint kGlPositionLocation = kGpuInputPosition;
constexpr GLuint kGlColourLocation = kGpuInputColour;
constexpr GLuint kGlTexcoordLocation = kGpuInputTexcoord;
constexpr GLuint kGlNormalLocation = kGpuInputNormal;

// Compiles one stage from its parts (lengths null: each part ends with a zero); 0 when the driver
// refuses it, its log printed on stderr after `what`.
GLuint GlCompileShader(GLenum stage, GLsizei count, const char* const* parts, const GLint* lengths, const char* what);

// Compiles and links one program (a plain one without the fog value and the alpha test); 0 when
// the driver refuses it.
GLuint GlPrograms_Build(GpuProgram program);
