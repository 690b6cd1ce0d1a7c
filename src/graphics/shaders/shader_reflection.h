#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A compiled-shader container, as the package carries one per stage of a shader: its constant
// buffers, uniforms, samplers and vertex inputs, and the device program. On this back end the
// program is GLSL 330 text ("#version" first), its constant buffers std140 blocks bound by name,
// its samplers bound by name to their slots and its inputs at the attribute locations their order
// gives (input i at location i). The parsed form owns copies of everything it read.
//
// Container words (little-endian; offsets from the container's start, 0 for none):
//   0 header, 4 constant-buffer count, 8 uniform count, 12 sampler count, 16 a further count (not
//   read), 20 input count, 24 program size, 28 constant-buffer records (20 bytes: name, slot, two
//   unused, size), 32 uniform records (32 bytes: name, buffer, offset, size, class, columns, rows,
//   elements), 36 sampler records (12 bytes: name, slot, unused), 40 further records (not read),
//   44 input records (20 bytes: semantic name, index, three unused), 48 program.
constexpr uint32_t kShaderContainerHead = 52;

// Uniform class codes: a matrix is class 5; the rest are the build side's own.
constexpr int32_t kShaderClassMatrix = 5;
// The largest constant buffer a container may declare.
constexpr int32_t kShaderMaxBufferBytes = 65536;

struct ShaderBufferInfo {
    std::string name;
    int32_t slot;
    int32_t size;
};

struct ShaderUniformInfo {
    std::string name;
    int32_t buffer; // index among this stage's constant buffers
    int32_t offset;
    int32_t size;
    int32_t cls;
    int32_t columns;
    int32_t rows;
    int32_t elements; // 0: not an array
};

struct ShaderSamplerInfo {
    std::string name;
    int32_t slot;
};

struct ShaderInputInfo {
    std::string semantic;
    int32_t index;
};

struct ShaderReflection {
    int32_t header = 0;
    std::vector<ShaderBufferInfo> buffers;
    std::vector<ShaderUniformInfo> uniforms;
    std::vector<ShaderSamplerInfo> samplers;
    std::vector<ShaderInputInfo> inputs;
    std::vector<uint8_t> program;
};

// Parses the container at `container`, of which `available` bytes may be read. Damage (a count,
// record, name or the program reaching past those bytes, a uniform outside its buffer) is
// reported as a damaged package naming `where`, and answers false.
bool ShaderReflection_Parse(const uint8_t* container, uint32_t available, const char* where, ShaderReflection* out);
