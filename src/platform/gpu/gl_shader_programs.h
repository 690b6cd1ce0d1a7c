#pragma once

#include <epoxy/gl.h>

#include "platform/gpu/graphics_device_layer.h"

// The game's programs on GL: each stage compiled from its GLSL text, the two linked into one
// program whose blocks and samplers are bound by name.

GpuShader* GlShader_Create(bool pixel, const char* source, uint32_t length, std::string* log);
void GlShader_Release(GpuShader* shader);
GpuShaderProgram* GlShaderProgram_Link(GpuShader* vertex, GpuShader* pixel, std::string* log);
void GlShaderProgram_Release(GpuShaderProgram* program);
void GlShaderProgram_BindBlock(GpuShaderProgram* program, const char* name, int32_t binding);
void GlShaderProgram_BindSampler(GpuShaderProgram* program, const char* name, int32_t stage);
bool GlShaderProgram_ReadsOnly(GpuShaderProgram* program, const int32_t* locations, int32_t count);
GLuint GlShaderProgram_Id(const GpuShaderProgram* program);
