#include "graphics/shaders/shader_translate.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <spirv-tools/libspirv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d_shader.h>

#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/dxbc_rewrite.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

// Our own descriptor numbering for vkd3d's interface records, read back from SPIRV-Cross's
// reflection to find each resource's Direct3D register.
constexpr unsigned kTextureBindings = 32;
constexpr unsigned kSamplerBindings = 64;
constexpr unsigned kRegisters = 16;

std::string Trimmed(const char* text) {
    std::string out = text != nullptr ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// vkd3d-shader 1.2 writes no message for some refusals (an unknown opcode is only a trace line on
// its own debug channel): its result code, by the name its header gives it, says what it was.
std::string ResultText(int result) {
    switch (result) {
    case VKD3D_ERROR_OUT_OF_MEMORY: return "vkd3d-shader: VKD3D_ERROR_OUT_OF_MEMORY";
    case VKD3D_ERROR_INVALID_ARGUMENT: return "vkd3d-shader: VKD3D_ERROR_INVALID_ARGUMENT";
    case VKD3D_ERROR_INVALID_SHADER: return "vkd3d-shader: VKD3D_ERROR_INVALID_SHADER";
    case VKD3D_ERROR_NOT_IMPLEMENTED: return "vkd3d-shader: VKD3D_ERROR_NOT_IMPLEMENTED";
    default: return "vkd3d-shader: VKD3D_ERROR (" + std::to_string(result) + ")";
    }
}

// The instructions of the program the library is known to refuse or get wrong, one a line.
std::string Faults(const DxbcStreamNeeds& needs) {
    std::string text;
    for (const DxbcInstruction* row : needs.libraryFaults)
        text += std::string("\nthe program's ") + row->name + " instruction: " + row->fault;
    return text;
}

// The token stream to SPIR-V words.
bool CompileToSpirv(const uint8_t* bytecode, size_t size, std::vector<uint32_t>* words, std::string* message) {
    std::vector<vkd3d_shader_resource_binding> bindings;
    for (unsigned reg = 0; reg < kRegisters; ++reg) {
        if (reg < static_cast<unsigned>(kGpuShaderSlotsPerStage))
            bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                                VKD3D_SHADER_BINDING_FLAG_BUFFER, {0, reg, 1}});
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                            VKD3D_SHADER_BINDING_FLAG_IMAGE | VKD3D_SHADER_BINDING_FLAG_BUFFER,
                            {0, kTextureBindings + reg, 1}});
        // vkd3d looks samplers up as images.
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                            VKD3D_SHADER_BINDING_FLAG_IMAGE, {0, kSamplerBindings + reg, 1}});
    }
    vkd3d_shader_interface_info interface{};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    interface.bindings = bindings.data();
    interface.binding_count = static_cast<unsigned>(bindings.size());
    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.next = &interface;
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_VULKAN_1_0;
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &target;
    info.source = {bytecode, size};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    vkd3d_shader_code spirv{};
    char* messages = nullptr;
    const int result = vkd3d_shader_compile(&info, &spirv, &messages);
    if (result < 0) {
        const std::string text = Trimmed(messages);
        *message = text.empty() ? ResultText(result) : text + "\n" + ResultText(result);
        vkd3d_shader_free_messages(messages);
        // Some refusals (a resource without a binding) come after the module is written, which the
        // library leaves to its caller.
        vkd3d_shader_free_shader_code(&spirv);
        return false;
    }
    vkd3d_shader_free_messages(messages);
    words->resize(spirv.size / 4);
    std::memcpy(words->data(), spirv.code, words->size() * 4);
    vkd3d_shader_free_shader_code(&spirv);
    return true;
}

// SPIRV-Cross assumes valid SPIR-V: what vkd3d-shader got wrong is caught here, in the validator's
// words, naming the instructions of the program the library is known to get wrong. The validator's
// friendly names (its messages' ids named after the module's names) cost a quarter of its time on
// every program, and vkd3d-shader's modules name little: ids are left as numbers.
bool Validate(const std::vector<uint32_t>& words, const DxbcStreamNeeds& needs, std::string* message) {
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_0);
    spv_validator_options options = spvValidatorOptionsCreate();
    spvValidatorOptionsSetFriendlyNames(options, false);
    spv_const_binary_t binary{words.data(), words.size()};
    spv_diagnostic diagnostic = nullptr;
    const bool valid = spvValidateWithOptions(context, options, &binary, &diagnostic) == SPV_SUCCESS;
    if (!valid)
        *message = "vkd3d-shader made invalid SPIR-V\nspirv-val: " +
                   Trimmed(diagnostic != nullptr ? diagnostic->error : "the module is not valid") + Faults(needs);
    spvDiagnosticDestroy(diagnostic);
    spvValidatorOptionsDestroy(options);
    spvContextDestroy(context);
    return valid;
}

// The GLSL version to write, and the extensions to ask for: the least version with what every
// instruction needs when the device offers it, else the device's own with the extensions giving
// the rest; false, naming the instruction, when the device has neither.
bool ChooseGlsl(const DxbcStreamNeeds& needs, uint32_t* version, std::vector<const char*>* extensions,
                std::string* message) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    const int32_t offered = layer->glslVersion != nullptr ? layer->glslVersion() : 330;
    *version = static_cast<uint32_t>(std::max(330, std::min<int32_t>(needs.glsl, offered)));
    for (const DxbcInstruction* row : needs.beyond330) {
        if (row->glsl <= *version) continue;
        if (row->extension != nullptr && layer->hasExtension != nullptr && layer->hasExtension(row->extension)) {
            if (std::find(extensions->begin(), extensions->end(), row->extension) == extensions->end())
                extensions->push_back(row->extension);
            continue;
        }
        auto dotted = [](int32_t v) { return std::to_string(v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10); };
        *message = std::string("the program's ") + row->name + " instruction needs GLSL " + dotted(row->glsl) +
                   (row->extension != nullptr ? std::string(" or ") + row->extension : std::string()) +
                   ", which the device has not (it offers GLSL " + dotted(offered) + ")";
        return false;
    }
    return true;
}

struct ContextDeleter {
    void operator()(spvc_context_s* context) const { spvc_context_destroy(context); }
};

class GlslWriter {
public:
    GlslWriter(const ShaderReflection& stage, const DxbcProgram& program, bool pixel,
               const std::vector<uint8_t>* interpolation)
        : m_stage(stage), m_program(program), m_pixel(pixel), m_interpolation(interpolation) {}

    bool Run(const std::vector<uint32_t>& words, uint32_t version, const std::vector<const char*>& extensions,
             TranslatedStage* out, std::string* message);

private:
    bool Fail(std::string* message) {
        *message = Trimmed(spvc_context_get_last_error_string(m_context.get()));
        if (message->empty()) *message = "SPIRV-Cross refused the program";
        return false;
    }
    std::vector<spvc_reflected_resource> Resources(spvc_resource_type type) {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(m_resources, type, &list, &count);
        return std::vector<spvc_reflected_resource>(list, list + count);
    }
    unsigned Decoration(spvc_variable_id id, SpvDecoration decoration) {
        return spvc_compiler_get_decoration(m_compiler, id, decoration);
    }
    bool NameBlocks(std::string* message);
    void NameSamplers(std::vector<GlslSampler>* samplers);
    bool PlaceInputs(std::string* message);
    void NameVaryings();

    const ShaderReflection& m_stage;
    const DxbcProgram& m_program;
    bool m_pixel;
    const std::vector<uint8_t>* m_interpolation; // the pixel program's, for a vertex program
    std::unique_ptr<spvc_context_s, ContextDeleter> m_context;
    spvc_compiler m_compiler = nullptr;
    spvc_resources m_resources = nullptr;
};

// Each constant buffer takes its container record's name, so the device binds it as it binds the
// GLSL path's blocks; the instance names differ by stage so the two stages never clash.
bool GlslWriter::NameBlocks(std::string* message) {
    for (const spvc_reflected_resource& block : Resources(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        const int32_t slot = static_cast<int32_t>(Decoration(block.id, SpvDecorationBinding));
        const ShaderBufferInfo* record = nullptr;
        for (const ShaderBufferInfo& buffer : m_stage.buffers)
            if (buffer.slot == slot) record = &buffer;
        if (record == nullptr) {
            *message = "constant buffer cb" + std::to_string(slot) + " has no record in the shader's container";
            return false;
        }
        spvc_compiler_set_name(m_compiler, block.base_type_id, record->name.c_str());
        spvc_compiler_set_name(m_compiler, block.id, ((m_pixel ? "kestle_pcb" : "kestle_vcb") + std::to_string(slot)).c_str());
        spvc_compiler_unset_decoration(m_compiler, block.id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(m_compiler, block.id, SpvDecorationDescriptorSet);
    }
    return true;
}

// A texture's first pairing takes the name of the container's sampler at the texture's slot, which
// the GLSL cannot spell with its "sampler__" prefix (two underscores in a row are reserved); a
// second pairing of the same texture (with another sampler, or with none for a texel load) takes a
// name of ours. Each reads the texture's unit.
void GlslWriter::NameSamplers(std::vector<GlslSampler>* samplers) {
    const spvc_combined_image_sampler* pairs = nullptr;
    size_t count = 0;
    spvc_compiler_get_combined_image_samplers(m_compiler, &pairs, &count);
    const char* stage = m_pixel ? "p" : "v";
    for (size_t i = 0; i < count; ++i) {
        const int32_t slot = static_cast<int32_t>(Decoration(pairs[i].image_id, SpvDecorationBinding) - kTextureBindings);
        std::string name = "kestle_" + std::string(stage) + "t" + std::to_string(slot) + "_" + std::to_string(i);
        bool first = true;
        for (const GlslSampler& earlier : *samplers) first = first && earlier.unit != slot;
        for (const ShaderSamplerInfo& sampler : m_stage.samplers) {
            if (!first || sampler.slot != slot) continue;
            static constexpr char kPrefix[] = "sampler__";
            name = sampler.name.rfind(kPrefix, 0) == 0 ? sampler.name.substr(sizeof kPrefix - 1) : sampler.name;
        }
        spvc_compiler_set_name(m_compiler, pairs[i].combined_id, name.c_str());
        spvc_compiler_unset_decoration(m_compiler, pairs[i].combined_id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(m_compiler, pairs[i].combined_id, SpvDecorationDescriptorSet);
        samplers->push_back({name, slot});
    }
}

// vkd3d places input vN at location N; the device feeds input i of the container's list at
// location i, found by the signature's semantic and index.
bool GlslWriter::PlaceInputs(std::string* message) {
    for (const spvc_reflected_resource& input : Resources(SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        const unsigned reg = Decoration(input.id, SpvDecorationLocation);
        const DxbcSignatureElement* element = nullptr;
        for (const DxbcSignatureElement& e : m_program.inputs)
            if (e.reg == reg && e.sysvalue == 0) element = &e;
        if (element == nullptr) {
            *message = "input v" + std::to_string(reg) + " is not in the program's input signature";
            return false;
        }
        int32_t place = -1;
        for (size_t i = 0; i < m_stage.inputs.size() && place < 0; ++i)
            if (strcasecmp(m_stage.inputs[i].semantic.c_str(), element->semantic.c_str()) == 0 &&
                m_stage.inputs[i].index == static_cast<int32_t>(element->index))
                place = static_cast<int32_t>(i);
        if (place < 0) {
            *message = "input " + element->semantic + std::to_string(element->index) +
                       " is not in the shader's list of vertex inputs";
            return false;
        }
        spvc_compiler_set_decoration(m_compiler, input.id, SpvDecorationLocation, static_cast<unsigned>(place));
        spvc_compiler_set_name(m_compiler, input.id, ("kestle_in" + std::to_string(place)).c_str());
    }
    return true;
}

// Varyings are linked by name: both stages name them by their register, as Direct3D links them,
// and say no location (which GLSL from 4.10 on would write, and a 3.30 stage beside it would not).
// A vertex program's output takes the interpolation its pixel program gives the input.
void GlslWriter::NameVaryings() {
    const spvc_resource_type type = m_pixel ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT;
    for (const spvc_reflected_resource& varying : Resources(type)) {
        const unsigned reg = Decoration(varying.id, SpvDecorationLocation);
        spvc_compiler_set_name(m_compiler, varying.id, ("kestle_io" + std::to_string(reg)).c_str());
        spvc_compiler_unset_decoration(m_compiler, varying.id, SpvDecorationLocation);
        const uint8_t mode = m_interpolation != nullptr && reg < m_interpolation->size() ? (*m_interpolation)[reg] : 0;
        if (mode == 1) spvc_compiler_set_decoration(m_compiler, varying.id, SpvDecorationFlat, 0);
        if (mode == 4 || mode == 5 || mode == 7) spvc_compiler_set_decoration(m_compiler, varying.id, SpvDecorationNoPerspective, 0);
        if (mode == 3 || mode == 5) spvc_compiler_set_decoration(m_compiler, varying.id, SpvDecorationCentroid, 0);
        if (mode == 6 || mode == 7) spvc_compiler_set_decoration(m_compiler, varying.id, SpvDecorationSample, 0);
    }
}

bool GlslWriter::Run(const std::vector<uint32_t>& words, uint32_t version, const std::vector<const char*>& extensions,
                     TranslatedStage* out, std::string* message) {
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        *message = "SPIRV-Cross could not start";
        return false;
    }
    m_context.reset(context);
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS) return Fail(message);
    if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &m_compiler) !=
        SPVC_SUCCESS)
        return Fail(message);
    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(m_compiler, &options) != SPVC_SUCCESS) return Fail(message);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, version);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    // The device's clip space is Direct3D's: neither the depth range nor y is turned.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(m_compiler, options) != SPVC_SUCCESS) return Fail(message);
    for (const char* extension : extensions)
        if (spvc_compiler_require_extension(m_compiler, extension) != SPVC_SUCCESS) return Fail(message);
    // A texel load or size query reads its texture without a sampler: GLSL reads every texture
    // through one, so such a texture is paired with a sampler of SPIRV-Cross's making.
    spvc_variable_id dummy = 0;
    if (spvc_compiler_build_dummy_sampler_for_combined_images(m_compiler, &dummy) != SPVC_SUCCESS) return Fail(message);
    if (spvc_compiler_build_combined_image_samplers(m_compiler) != SPVC_SUCCESS) return Fail(message);
    if (spvc_compiler_create_shader_resources(m_compiler, &m_resources) != SPVC_SUCCESS) return Fail(message);
    if (!NameBlocks(message)) return false;
    NameSamplers(&out->samplers);
    if (!m_pixel && !PlaceInputs(message)) return false;
    NameVaryings();
    const char* source = nullptr;
    if (spvc_compiler_compile(m_compiler, &source) != SPVC_SUCCESS) return Fail(message);
    out->glsl = source;
    return true;
}

} // namespace

bool ShaderTranslate_ToGlsl(const ShaderReflection& stage, bool pixel, TranslatedStage* out, std::string* message,
                            const TranslatedStage* pixelStage) {
    *out = TranslatedStage{};
    DxbcProgram program;
    if (!Dxbc_Read(stage.program.data(), stage.program.size(), &program, message)) return false;
    if (program.pixel != pixel) {
        *message = pixel ? "the pixel stage holds a vertex program" : "the vertex stage holds a pixel program";
        return false;
    }
    std::vector<uint8_t> rewritten;
    DxbcStreamNeeds needs;
    if (!DxbcStream_Prepare(stage.program.data(), program, &rewritten, &needs, message)) return false;
    const std::vector<uint8_t>* interpolation = pixelStage != nullptr ? &pixelStage->interpolation : nullptr;
    // Outputs read at each sample are declared so in the vertex program too.
    if (interpolation != nullptr &&
        std::any_of(interpolation->begin(), interpolation->end(), [](uint8_t mode) { return mode == 6 || mode == 7; })) {
        needs.glsl = std::max(needs.glsl, kDxbcSampleInterpolation.glsl);
        needs.beyond330.push_back(&kDxbcSampleInterpolation);
    }
    uint32_t version = 330;
    std::vector<const char*> extensions;
    if (!ChooseGlsl(needs, &version, &extensions, message)) return false;
    std::vector<uint32_t> words;
    // The checksum covers the container's own size, not whatever follows it in the stage's block.
    const bool same = rewritten.empty();
    if (!CompileToSpirv(same ? stage.program.data() : rewritten.data(), same ? program.size : rewritten.size(), &words,
                        message)) {
        *message += Faults(needs);
        return false;
    }
    if (!Validate(words, needs, message)) return false;
    out->interpolation = needs.interpolation;
    return GlslWriter(stage, program, pixel, interpolation).Run(words, version, extensions, out, message);
}
