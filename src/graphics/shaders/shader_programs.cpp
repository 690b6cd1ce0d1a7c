/*
 * Turns pairs of vertex and pixel reflections into linked device programs and keeps them in one
 * table, whose indexes are the handles callers hold. Creation translates any Direct3D bytecode to
 * GLSL, then compiles, links and binds blocks and samplers, and a program enters the table only
 * when all of that succeeds. Uniform writes go to a memory copy of each constant buffer and reach
 * the device when the constant buffers are applied. The reflections, the translated text and those
 * copies outlive the device objects, so a lost device can be released and its programs rebuilt
 * under the same indexes.
 */
#include "graphics/shaders/shader_programs.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/text/console.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/shader_translate.h"
#include "graphics/shaders/vertex_format.h"

namespace {

// The programs are held by pointer so that a ShaderProgram keeps its address when the vector
// grows.
struct ShaderProgramTable {
    std::vector<std::unique_ptr<ShaderProgram>> programs;
};

ShaderProgramTable g_programs;

// Indexed by usage number, so the order must match the kVertexUsage constants. Entry 0 is what an
// unknown usage is given as.
constexpr const char* kSemantics[] = {"INVALID",  "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                      "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                      "TESSFACTOR", "POSITIONT",   "FOG",   "DEPTH",   "SAMPLE"};
constexpr int32_t kLastMatchedUsage = 12;
// Samplers bind to the texture stages drawing code sets.
constexpr int32_t kShaderTextureStages = 8; // DEPTH and SAMPLE are never read from a name

// The size is tested first, so a program shorter than four bytes is never read past its end. The
// terminator of the literal is left out of the comparison.
bool IsGlsl(const std::vector<uint8_t>& program) {
    static constexpr char kVersion[] = "#ver";
    return program.size() >= sizeof kVersion - 1 && std::memcmp(program.data(), kVersion, sizeof kVersion - 1) == 0;
}

// A stage's GLSL: the container's own text, or the translation kept for a Direct3D program.
bool StageText(const ShaderReflection& stage, const std::string& translated, const char** text, uint32_t* length) {
    if (IsGlsl(stage.program)) {
        *text = reinterpret_cast<const char*>(stage.program.data());
        *length = static_cast<uint32_t>(stage.program.size());
        return true;
    }
    // Without GLSL of its own or a translation the stage has no text, which MakeDeviceObjects
    // takes as a refusal of that stage.
    if (translated.empty()) return false;
    *text = translated.c_str();
    *length = static_cast<uint32_t>(translated.size());
    return true;
}

// Translates each stage that holds Direct3D bytecode: 0, or -1 / -2 for the stage that failed.
int32_t TranslateStages(ShaderProgram* program, std::string* message) {
    // The pixel program first: the vertex program's outputs take its inputs' interpolation. A
    // failure of the vertex stage is the one reported when both fail.
    const ShaderReflection* stages[] = {&program->vertexReflection, &program->pixelReflection};
    std::string* texts[] = {&program->vertexGlsl, &program->pixelGlsl};
    TranslatedStage translated[2];
    std::string why[2];
    bool failed[2] = {};
    for (int32_t stage : {1, 0}) {
        const std::vector<uint8_t>& bytes = stages[stage]->program;
        if (!Dxbc_IsBytecode(bytes.data(), bytes.size())) continue;
        // The vertex translation is given the pixel result only when that stage did not fail. If
        // the pixel stage was not bytecode, this points at an empty result, not at null.
        const TranslatedStage* pixel = stage == 0 && !failed[1] ? &translated[1] : nullptr;
        failed[stage] = !ShaderTranslate_ToGlsl(*stages[stage], stage == 1, &translated[stage], &why[stage], pixel);
    }
    // Vertex is looked at first here although it was translated last, so when both fail the answer
    // is -1 with the vertex message.
    for (int32_t stage = 0; stage < 2; ++stage) {
        if (!failed[stage]) continue;
        if (message != nullptr) *message = why[stage];
        return -1 - stage;
    }
    // The texts are moved over only once neither stage has failed. A stage that is not bytecode
    // keeps an empty text, and StageText then relies on its own GLSL.
    for (int32_t stage = 0; stage < 2; ++stage) {
        if (!Dxbc_IsBytecode(stages[stage]->program.data(), stages[stage]->program.size())) continue;
        *texts[stage] = std::move(translated[stage].glsl);
        for (GlslSampler& sampler : translated[stage].samplers) program->translatedSamplers.push_back(std::move(sampler));
    }
    return 0;
}

// `layer` tells whether the program holds device objects, so a second call does nothing. The
// layouts go too, since their validity was asked of the linked program. The buffers' memory copies
// stay, and a rebuilt program gets its uniform values back from them.
void ReleaseDeviceObjects(ShaderProgram* program) {
    if (program->layer == nullptr) return;
    const GraphicsDeviceLayer* layer = program->layer;
    layer->releaseProgram(program->linked);
    layer->releaseShader(program->vertex);
    layer->releaseShader(program->pixel);
    for (ShaderConstantBuffer& buffer : program->buffers) {
        layer->releaseBuffer(buffer.device);
        buffer.device = nullptr;
    }
    program->linked = nullptr;
    program->vertex = program->pixel = nullptr;
    program->layouts.clear();
    program->lastLayout = -1;
    program->layer = nullptr;
}

// The device objects from the reflections: 0, or -1 / -2 for the stage refused, with the driver's
// log in `log` (when given).
int32_t MakeDeviceObjects(ShaderProgram* program, std::string* log) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    const char* text = nullptr;
    uint32_t length = 0;
    if (!StageText(program->vertexReflection, program->vertexGlsl, &text, &length)) return -1;
    program->vertex = layer->createShader(false, text, length, log);
    if (program->vertex == nullptr) return -1;
    // Set as soon as one object exists: ReleaseDeviceObjects returns at once while `layer` is
    // null, and the failure path below needs it to free the vertex shader.
    program->layer = layer;
    if (StageText(program->pixelReflection, program->pixelGlsl, &text, &length))
        program->pixel = layer->createShader(true, text, length, log);
    if (program->pixel != nullptr) program->linked = layer->linkProgram(program->vertex, program->pixel, log);
    // A pixel stage without text, one that did not compile and a failed link all arrive here with
    // `linked` null, so each is reported as -2.
    if (program->linked == nullptr) {
        ReleaseDeviceObjects(program);
        return -2;
    }
    const ShaderReflection* stages[] = {&program->vertexReflection, &program->pixelReflection};
    for (int32_t stage = 0; stage < 2; ++stage) {
        for (const ShaderBufferInfo& buffer : stages[stage]->buffers) {
            // Each stage has its own run of binding points, so slot 0 of the vertex stage and slot
            // 0 of the pixel stage do not meet. ShaderProgram_ApplyConstantBuffers must use the
            // same sum. Slots out of range would fall into another run and are left unbound.
            if (buffer.slot >= 0 && buffer.slot < kGpuShaderSlotsPerStage)
                layer->bindProgramBlock(program->linked, buffer.name.c_str(),
                                        kGpuShaderBindingBase + stage * kGpuShaderSlotsPerStage + buffer.slot);
        }
        for (const ShaderSamplerInfo& sampler : stages[stage]->samplers)
            if (sampler.slot >= 0 && sampler.slot < kShaderTextureStages)
                layer->bindProgramSampler(program->linked, sampler.name.c_str(), sampler.slot);
    }
    // Translated stages have sampler names of their own, which the reflections do not give, so
    // these are bound to their units separately.
    for (const GlslSampler& sampler : program->translatedSamplers)
        if (sampler.unit >= 0 && sampler.unit < kShaderTextureStages)
            layer->bindProgramSampler(program->linked, sampler.name.c_str(), sampler.unit);
    for (ShaderConstantBuffer& buffer : program->buffers) {
        // A buffer smaller than 16 bytes, even an empty one, still gets a device buffer of 16,
        // while `size` keeps the reflected value for uploads.
        buffer.device = layer->createBuffer(static_cast<uint32_t>(std::max(buffer.size, 16)));
        GR_D3D_CheckResult("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        // The new device buffer has none of the values yet; the mark makes the next apply upload
        // the whole copy, also after the device was recreated.
        buffer.dirty = true;
    }
    return 0;
}

// A shader's program is kept for the built-in formats' fixed places and a custom format's elements.
bool FindElement(uint32_t format, const ShaderInput& input, GpuAttribute* out) {
    struct Fixed {
        uint32_t format;
        int32_t usage;
        int32_t type;
        uint32_t offset;
    };
    static constexpr Fixed kFixed[] = {
        {kVertexFormatColour, kVertexUsagePosition, kVertexTypeFloat3, 0},
        {kVertexFormatColour, kVertexUsageColour, kVertexTypeColour, 12},
        {kVertexFormatTextured, kVertexUsageTexcoord, kVertexTypeFloat2, 0},
        {kVertexFormatTextured, kVertexUsageColour, kVertexTypeColour, 8},
        {kVertexFormatTextured, kVertexUsagePosition, kVertexTypeFloat3, 12},
        {kVertexFormatNormal, kVertexUsagePosition, kVertexTypeFloat3, 0},
        {kVertexFormatNormal, kVertexUsageNormal, kVertexTypeFloat3, 12},
        {kVertexFormatNormal, kVertexUsageColour, kVertexTypeColour, 24},
        {kVertexFormatNormal, kVertexUsageTexcoord, kVertexTypeFloat2, 28},
    };
    // A custom format must match both usage and semantic index, and the first such element wins.
    // `out` is written only on success, and its location is left to the caller.
    if ((format & kVertexFormatCustomBit) != 0) {
        const VertexFormat* custom = VertexFormat_Find(format);
        if (custom == nullptr) return false;
        for (const VertexElementDescription& element : custom->description) {
            if (element.usage == input.usage && element.semanticIndex == input.index) {
                out->type = element.type;
                out->offset = static_cast<uint32_t>(element.offset);
                return true;
            }
        }
        return false;
    }
    // The built-in formats have one element per usage, so an input such as TEXCOORD1 finds nothing
    // in them.
    if (input.index != 0) return false;
    for (const Fixed& f : kFixed) {
        if (f.format == format && f.usage == input.usage) {
            out->type = f.type;
            out->offset = f.offset;
            return true;
        }
    }
    return false;
}

// A built-in format's number is itself the stride in bytes. A custom format that is not found
// gives 0, which keeps the layout from being valid.
int32_t StrideOfFormat(uint32_t format) {
    if ((format & kVertexFormatCustomBit) == 0) return static_cast<int32_t>(format);
    const VertexFormat* custom = VertexFormat_Find(format);
    return custom != nullptr ? custom->stride : 0;
}

} // namespace

// Case does not matter. A name not matched, DEPTH and SAMPLE among them, counts as a texture
// coordinate, so a semantic made up by a shader can still be fed from a TEXCOORD element with the
// same index.
int32_t Shader_UsageOfSemantic(const char* semantic) {
    for (int32_t usage = 1; usage <= kLastMatchedUsage; ++usage)
        if (strcasecmp(semantic, kSemantics[usage]) == 0) return usage;
    return kVertexUsageTexcoord;
}

const char* Shader_SemanticOfUsage(int32_t usage) {
    return usage >= 1 && usage <= kVertexUsageLast ? kSemantics[usage] : kSemantics[0];
}

// Returns the new index, or -1 for the vertex stage and -2 for the pixel stage or the link. On
// failure the program is dropped before it reaches the table, so no index is used up.
int32_t ShaderProgram_Create(const ShaderReflection& vertex, const ShaderReflection& pixel, std::string* message) {
    auto program = std::make_unique<ShaderProgram>();
    program->vertexReflection = vertex;
    program->pixelReflection = pixel;
    if (const int32_t failed = TranslateStages(program.get(), message); failed != 0) return failed;
    const ShaderReflection* stages[] = {&vertex, &pixel};
    // All vertex buffers come before all pixel buffers, an order the uniforms' indexes below
    // depend on. The list must be complete before MakeDeviceObjects, which makes a device buffer
    // for each entry.
    for (int32_t stage = 0; stage < 2; ++stage)
        for (const ShaderBufferInfo& buffer : stages[stage]->buffers)
            program->buffers.push_back(ShaderConstantBuffer{buffer.slot, buffer.size, stage,
                                                            std::vector<uint8_t>(static_cast<size_t>(buffer.size)),
                                                            nullptr, true});
    if (const int32_t refused = MakeDeviceObjects(program.get(), message); refused != 0) return refused;
    for (int32_t stage = 0; stage < 2; ++stage)
        for (const ShaderSamplerInfo& sampler : stages[stage]->samplers)
            program->samplers.push_back(ShaderSampler{sampler.name, sampler.slot, stage});
    // Reflections number buffers within their stage, but the program has one joint list. With 2
    // vertex buffers, a pixel uniform in buffer 1 is stored with index 3.
    const int32_t vertexBuffers = static_cast<int32_t>(vertex.buffers.size());
    for (int32_t stage = 0; stage < 2; ++stage) {
        const int32_t count = static_cast<int32_t>(stages[stage]->buffers.size());
        for (const ShaderUniformInfo& u : stages[stage]->uniforms) {
            // A uniform whose buffer does not exist is left out, so ShaderProgram_SetUniform can
            // index the buffers without a test of its own.
            if (u.buffer < 0 || u.buffer >= count) continue;
            program->uniforms.push_back(ShaderUniform{u.name, u.buffer + (stage == 1 ? vertexBuffers : 0), u.offset,
                                                      u.size, u.cls, u.columns, u.rows, u.elements});
        }
    }
    // An input's place in this list is its attribute location in ShaderProgram_GetInputLayout, so
    // none may be skipped or reordered.
    for (const ShaderInputInfo& input : vertex.inputs)
        program->inputs.push_back(ShaderInput{Shader_UsageOfSemantic(input.semantic.c_str()), input.index});
    g_programs.programs.push_back(std::move(program));
    return static_cast<int32_t>(g_programs.programs.size()) - 1;
}

// An index out of range gives null. The pointer stays good until ShaderPrograms_FreeAll, also
// across a release and rebuild of the device objects.
ShaderProgram* ShaderProgram_Get(int32_t index) {
    return index >= 0 && index < ShaderProgram_Count() ? g_programs.programs[index].get() : nullptr;
}

int32_t ShaderProgram_Count() { return static_cast<int32_t>(g_programs.programs.size()); }

// Writes to the memory copy only, so several uniforms of one buffer cost a single upload at the
// next ShaderProgram_ApplyConstantBuffers. It also works while the program has no device objects.
void ShaderProgram_SetUniform(ShaderProgram* program, int32_t index, const void* data, int32_t bytes,
                              int32_t shaderType) {
    if (program == nullptr || index < 0 || index >= static_cast<int32_t>(program->uniforms.size()) || bytes < 0) return;
    const ShaderUniform& u = program->uniforms[index];
    ShaderConstantBuffer& buffer = program->buffers[u.buffer];
    uint8_t* at = buffer.copy.data() + u.offset;
    const auto* from = static_cast<const uint8_t*>(data);
    // For an array of two-column vectors z is 8, so 24 bytes make n = 3 elements, copied to
    // offsets 0, 16 and 32.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        // Each element of an array of short vectors takes a 16-byte register of its own.
        const int32_t z = 4 * u.columns;
        const int32_t n = z > 0 ? bytes / z : 0;
        if (n < 1) {
            ErrorConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The last element needs no padding after it: 3 elements of 8 bytes end at 48 - 16 + 8 =
        // 40, so a uniform of 40 bytes takes them. The sum is made in 64 bits so that a large n
        // cannot overflow it.
        if (16LL * n - 16 + z > u.size) {
            ErrorConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (int32_t i = 0; i < n; ++i) std::memcpy(at + 16 * i, from + z * i, static_cast<size_t>(z));
        // A part element goes to the next register, as far as the uniform reaches.
        const int32_t rest = std::min(bytes - n * z, u.size - 16 * n);
        // With 20 bytes of 8-byte elements, n is 2 and the 4 bytes left go to offset 32. When the
        // uniform ends before that register, `rest` is negative and nothing is copied.
        if (rest > 0) std::memcpy(at + 16 * n, from + n * z, static_cast<size_t>(rest));
    } else if (shaderType == 1 && u.columns == 4 && u.rows == 4 && u.cls == kShaderClassMatrix) {
        // Only whole matrices are written: 100 bytes give one, and the other 36 are ignored. Each
        // is transposed on its way, so element 1 of the source lands at element 4.
        const int32_t matrices = std::min(bytes, u.size) / 64;
        for (int32_t k = 0; k < matrices; ++k) {
            float in[16];
            float out[16];
            std::memcpy(in, from + 64 * k, sizeof in);
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
            std::memcpy(at + 64 * k, out, sizeof out);
        }
    } else {
        // Data longer than the uniform is cut to its size without a message, unlike the array form
        // above, which refuses it.
        const int32_t n = std::min(bytes, u.size);
        if (n > 0) std::memcpy(at, from, static_cast<size_t>(n));
    }
    buffer.dirty = true;
}

// Uploads the buffers that changed and binds them all. Binding is repeated even for unchanged
// buffers because every program uses the same range of binding points, and another one may have
// been applied in between.
void ShaderProgram_ApplyConstantBuffers(ShaderProgram* program) {
    if (program == nullptr || program->layer == nullptr) return;
    for (ShaderConstantBuffer& buffer : program->buffers) {
        if (buffer.dirty) {
            if (buffer.device != nullptr)
                program->layer->writeBuffer(buffer.device, buffer.copy.data(), static_cast<uint32_t>(buffer.size));
            buffer.dirty = false;
        }
        if (buffer.slot >= 0 && buffer.slot < kGpuShaderSlotsPerStage)
            program->layer->bindConstantBuffer(
                kGpuShaderBindingBase + buffer.stage * kGpuShaderSlotsPerStage + buffer.slot, buffer.device);
    }
}

// The layout is worked out once for each vertex format and then kept. The pointer leads into the
// `layouts` vector, so it holds only until a call with a new format adds an entry or the device
// objects are released.
const ShaderInputLayout* ShaderProgram_GetInputLayout(ShaderProgram* program, uint32_t format) {
    if (program == nullptr || program->layer == nullptr) return nullptr;
    // Draws tend to repeat a format, so the layout used last is tried before the list is searched.
    if (program->lastLayout >= 0 && program->layouts[program->lastLayout].format == format)
        return &program->layouts[program->lastLayout];
    for (size_t i = 0; i < program->layouts.size(); ++i) {
        if (program->layouts[i].format == format) {
            program->lastLayout = static_cast<int32_t>(i);
            return &program->layouts[i];
        }
    }
    ShaderInputLayout layout{format, false, StrideOfFormat(format), {}};
    const int32_t inputs = std::min(static_cast<int32_t>(program->inputs.size()), kGpuMaxAttributes);
    for (int32_t i = 0; i < inputs; ++i) {
        GpuAttribute attribute{i, 0, 0};
        // Inputs the format lacks are left out, but the others keep their location: if input 1 of
        // three is missing, the attributes have locations 0 and 2.
        if (FindElement(format, program->inputs[i], &attribute)) layout.attributes.push_back(attribute);
    }
    if (!layout.attributes.empty()) {
        std::vector<int32_t> locations;
        for (const GpuAttribute& a : layout.attributes) locations.push_back(a.location);
        // The stride is tested first, and the device is then asked whether the program reads
        // nothing outside these locations. A layout with no attributes at all skips this step and
        // stays invalid without a message.
        layout.valid = layout.stride > 0 &&
                       program->layer->programReadsOnly(program->linked, locations.data(),
                                                        static_cast<int32_t>(locations.size()));
        if (!layout.valid)
            OutputConsole->Output(
                "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    // A failure is kept too, so that it is not met again.
    program->layouts.push_back(std::move(layout));
    program->lastLayout = static_cast<int32_t>(program->layouts.size()) - 1;
    return &program->layouts.back();
}

// The programs stay in the table, so indexes held elsewhere remain usable after
// Shaders_RecreateDevice.
void Shaders_ReleaseDevice() {
    for (auto& program : g_programs.programs) ReleaseDeviceObjects(program.get());
}

// Old objects are released first, through the layer that made them, as MakeDeviceObjects
// overwrites the pointers. A program that cannot be rebuilt is left with a null `layer`, and
// applying its buffers or asking for a layout then does nothing.
void Shaders_RecreateDevice() {
    for (auto& program : g_programs.programs) {
        ReleaseDeviceObjects(program.get());
        MakeDeviceObjects(program.get(), nullptr);
    }
}

// The device objects must go first, since the pointers to them are held in the programs being
// cleared. Indexes given out before no longer hold, and new ones start again at 0.
void ShaderPrograms_FreeAll() {
    Shaders_ReleaseDevice();
    g_programs.programs.clear();
}
