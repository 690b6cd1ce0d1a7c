#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// SHDR: the entry offsets (0 for an empty slot), then each entry: name, type (the top bit set
// when a version block follows the attribute names), six further programs (0), this back end's
// vertex and pixel programs, the attribute names, and the version block. A stage is either a
// compiled-shader container (its layout is the engine's, src/graphics/shaders/shader_reflection.h), whose
// uniforms are laid out in their blocks as std140 places them, or the build's error text.

struct ShaderUniformSpec {
    std::string name;
    std::string type; // float, float2, float3, float4, int, int2, int3, int4, float4x4
    int32_t elements = 0;
};

struct ShaderBlockSpec {
    std::string name;
    int32_t slot = 0;
    std::vector<ShaderUniformSpec> uniforms;
};

struct ShaderStageSpec {
    bool present = false;
    bool errorText = false; // the text is the build's error, written alone
    std::string text;       // the GLSL program, or the error
    std::vector<ShaderBlockSpec> blocks;
    std::vector<std::pair<std::string, int32_t>> samplers; // name, slot
    std::vector<std::pair<std::string, int32_t>> inputs;   // semantic, index
};

struct ShaderEntry {
    bool empty = false;
    std::optional<std::string> name;
    int32_t type = 1;
    std::optional<int32_t> version;
    std::vector<std::string> attributes;
    ShaderStageSpec vertex;
    ShaderStageSpec pixel;
};

// The class, columns, rows, size and alignment of a uniform type; false for an unknown type.
struct ShaderUniformShape {
    int32_t cls, columns, rows, size, align;
};
bool ShaderUniformShapeOf(const std::string& type, ShaderUniformShape* shape);

// A stage's container bytes (offsets from its own start).
std::vector<uint8_t> ShaderContainer(const ShaderStageSpec& stage);

class ShadersWriter : public ChunkWriter {
public:
    std::vector<ShaderEntry> shaders;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
