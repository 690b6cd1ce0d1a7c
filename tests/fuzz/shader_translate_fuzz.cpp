// Any bytes as a stage's Direct3D program, resealed (so that the container's checksum, which
// vkd3d-shader checks first, is no wall): the translation gives GLSL or a reason, never stops the
// process (vkd3d-shader asserts what it takes on trust; the token stream's checks stand before it)
// and reads nothing outside the bytes. The stage's container records every constant-buffer slot, a
// sampler and the vertex inputs, so that programs reach the last of the libraries. The assembled
// fixture programs of tests/packages/dxbc/ and of the instruction sweep's forms are the seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/shader_translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    ShaderReflection stage;
    stage.program.assign(data, data + size);
    DxbcProgram program;
    std::string message;
    if (!Dxbc_Read(stage.program.data(), stage.program.size(), &program, &message)) return 0;
    Dxbc_Seal(stage.program.data(), program.size);
    for (int32_t slot = 0; slot < 14; ++slot) stage.buffers.push_back({"Block" + std::to_string(slot), slot, 4096});
    stage.samplers = {{"sampler__vt_BaseTexture", 0}, {"u_Other", 1}};
    stage.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}, {"TEXCOORD", 1}, {"NORMAL", 0}};
    TranslatedStage out;
    if (!ShaderTranslate_ToGlsl(stage, program.pixel, &out, &message) && message.empty()) __builtin_trap();
    return 0;
}
