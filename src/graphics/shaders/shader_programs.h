#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/shader_reflection.h"
#include "graphics/shaders/shader_translate.h"
#include "platform/gpu/graphics_device_layer.h"

// The device programs of the game's shaders: each owns a CPU copy of every constant buffer, with a
// dirty flag that the next draw's upload clears, a table of uniforms into those copies, its
// samplers and vertex inputs, and the input layouts made for it, one per vertex format. Device
// loss releases the device objects and keeps the copies, so uniform values survive it.

struct ShaderConstantBuffer {
    int32_t slot;
    int32_t size;
    int32_t stage; // 0 vertex, 1 pixel
    std::vector<uint8_t> copy;
    GpuBuffer* device;
    bool dirty;
};

struct ShaderSampler {
    std::string name;
    int32_t slot;
    int32_t stage;
};

struct ShaderUniform {
    std::string name;
    int32_t buffer; // index into the program's buffers: the pixel stage's follow the vertex stage's
    int32_t offset;
    int32_t size;
    int32_t cls;
    int32_t columns;
    int32_t rows;
    int32_t elements;
};

struct ShaderInput {
    int32_t usage;
    int32_t index;
};

// The attributes a vertex format gives the program's inputs; `valid` false when they do not
// match, so that draws with the format are skipped and the failure is not met again.
struct ShaderInputLayout {
    uint32_t format;
    bool valid;
    int32_t stride;
    std::vector<GpuAttribute> attributes;
};

struct ShaderProgram {
    const GraphicsDeviceLayer* layer = nullptr; // the device its objects were made by; null: none
    GpuShader* vertex = nullptr;
    GpuShader* pixel = nullptr;
    GpuShaderProgram* linked = nullptr;
    ShaderReflection vertexReflection;
    ShaderReflection pixelReflection;
    // The GLSL of a stage whose container holds Direct3D bytecode, translated once when the program
    // is made: a new device compiles it again from here.
    std::string vertexGlsl;
    std::string pixelGlsl;
    // The translations' sampler uniforms, each bound to the texture unit it reads.
    std::vector<GlslSampler> translatedSamplers;
    std::vector<ShaderConstantBuffer> buffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInput> inputs;
    std::vector<ShaderInputLayout> layouts;
    int32_t lastLayout = -1;
};

// Usage code of a vertex input's semantic name (unknown names read as texture coordinates), and
// the name of a code ("INVALID" outside 1 to 14).
int32_t Shader_UsageOfSemantic(const char* semantic);
const char* Shader_SemanticOfUsage(int32_t usage);

// Makes a program from the two stages' containers: its index, or -1 when the device refuses the
// vertex stage, -2 when it refuses the pixel stage (or the two do not link). A stage's program is
// GLSL ("#version" first), or Direct3D bytecode ("DXBC" first) translated to GLSL here. `message`
// (if given) receives why: the translation's reason, or the driver's compile or link log.
int32_t ShaderProgram_Create(const ShaderReflection& vertex, const ShaderReflection& pixel,
                             std::string* message = nullptr);
ShaderProgram* ShaderProgram_Get(int32_t index);
int32_t ShaderProgram_Count();

// Writes `bytes` bytes to a uniform's place in its buffer's copy (see the file's rules for arrays
// of short vectors and for matrices of shaders of type 1, stored transposed) and flags the buffer.
// Short or long array data is refused with a line on the error console.
void ShaderProgram_SetUniform(ShaderProgram* program, int32_t uniform, const void* data, int32_t bytes,
                              int32_t shaderType);
// Uploads the dirty copies and binds every buffer to its point.
void ShaderProgram_ApplyConstantBuffers(ShaderProgram* program);
// The layout for a vertex format (built-in size or custom id), made on first use and kept.
const ShaderInputLayout* ShaderProgram_GetInputLayout(ShaderProgram* program, uint32_t format);

// Device loss and a new device: the device objects go, and come again from the kept reflections.
void Shaders_ReleaseDevice();
void Shaders_RecreateDevice();
// Every program goes (the package that made them has gone).
void ShaderPrograms_FreeAll();
