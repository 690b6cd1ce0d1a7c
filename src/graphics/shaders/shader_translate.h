#pragma once

#include <string>
#include <vector>

#include "graphics/shaders/shader_reflection.h"

// Direct3D shader-model-4/5 programs of the compiled-shader containers, turned into GLSL core for
// the GL device at load: the token stream checked and, where vkd3d-shader 1.2 goes wrong on a
// form, rewritten (dxbc_rewrite.h); vkd3d-shader makes SPIR-V of it, spirv-tools' validator checks
// that, and SPIRV-Cross makes GLSL of it. The GLSL is version 3.30 unless an instruction needs the
// built-ins of a later one: then the least version that has them, when the device offers it, or
// 3.30 with the extensions that give them.
//
// The GLSL keeps the container's conventions: its constant buffers are std140 blocks named as the
// container's buffer records of their slots (bound by name to 4 + 14 x stage + slot), each pair of
// a texture with a sampler (or with none, for a texel load or a size query) one sampler uniform
// reading the texture's unit, a vertex input at the place of its semantic and index in the
// container's input list, the varyings linked by register, and clip space left as Direct3D has it
// (the device draws with glClipControl upper-left, zero-to-one).

// A sampler uniform of the GLSL and the texture unit it reads (its texture's slot). The first
// pairing of each texture takes the name of the container's sampler record of that slot.
struct GlslSampler {
    std::string name;
    int32_t unit;
};

struct TranslatedStage {
    std::string glsl;
    std::vector<GlslSampler> samplers;
    // A pixel program's inputs: how input register i is interpolated (dcl_input_ps's mode; 0 none).
    std::vector<uint8_t> interpolation;
};

// False with the reason in `message`: the instruction and why, for one the translation refuses;
// the library's own message (vkd3d-shader, the validator, SPIRV-Cross), naming the instructions
// the library is known to get wrong; or ours, for a mismatch between the container and its
// program. A vertex program given its pixel program's translation interpolates each output as the
// pixel program declares its input (Direct3D leaves that to the pixel program; GLSL 3.30 wants
// both stages to say it).
bool ShaderTranslate_ToGlsl(const ShaderReflection& stage, bool pixel, TranslatedStage* out, std::string* message,
                            const TranslatedStage* pixelStage = nullptr);
