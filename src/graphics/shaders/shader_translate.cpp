#include "graphics/shaders/shader_translate.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d_shader.h>

#include "graphics/shaders/dxbc_container.h"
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

// The token stream to SPIR-V words.
bool CompileToSpirv(const uint8_t* bytecode, size_t size, std::vector<uint32_t>* words, std::string* message) {
    std::vector<vkd3d_shader_resource_binding> bindings;
    for (unsigned reg = 0; reg < kRegisters; ++reg) {
        if (reg < static_cast<unsigned>(kGpuShaderSlotsPerStage))
            bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                                VKD3D_SHADER_BINDING_FLAG_BUFFER, {0, reg, 1}});
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                            VKD3D_SHADER_BINDING_FLAG_IMAGE, {0, kTextureBindings + reg, 1}});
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
        return false;
    }
    vkd3d_shader_free_messages(messages);
    words->resize(spirv.size / 4);
    std::memcpy(words->data(), spirv.code, words->size() * 4);
    vkd3d_shader_free_shader_code(&spirv);
    return true;
}

struct ContextDeleter {
    void operator()(spvc_context_s* context) const { spvc_context_destroy(context); }
};

class GlslWriter {
public:
    GlslWriter(const ShaderReflection& stage, const DxbcProgram& program, bool pixel)
        : m_stage(stage), m_program(program), m_pixel(pixel) {}

    bool Run(const std::vector<uint32_t>& words, std::string* glsl, std::string* message);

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
    void NameSamplers();
    bool PlaceInputs(std::string* message);
    void NameVaryings();

    const ShaderReflection& m_stage;
    const DxbcProgram& m_program;
    bool m_pixel;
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

// A texture and sampler pair takes the name of the container's sampler at the texture's slot, which
// the GLSL cannot spell with its "sampler__" prefix (two underscores in a row are reserved).
void GlslWriter::NameSamplers() {
    const spvc_combined_image_sampler* pairs = nullptr;
    size_t count = 0;
    spvc_compiler_get_combined_image_samplers(m_compiler, &pairs, &count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t slot = static_cast<int32_t>(Decoration(pairs[i].image_id, SpvDecorationBinding) - kTextureBindings);
        std::string name = "kestle_t" + std::to_string(slot) + "_" + std::to_string(i);
        for (const ShaderSamplerInfo& sampler : m_stage.samplers) {
            if (sampler.slot != slot) continue;
            static constexpr char kPrefix[] = "sampler__";
            name = sampler.name.rfind(kPrefix, 0) == 0 ? sampler.name.substr(sizeof kPrefix - 1) : sampler.name;
        }
        spvc_compiler_set_name(m_compiler, pairs[i].combined_id, name.c_str());
        spvc_compiler_unset_decoration(m_compiler, pairs[i].combined_id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(m_compiler, pairs[i].combined_id, SpvDecorationDescriptorSet);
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

// GLSL 330 links varyings by name: both stages name them by their register, as Direct3D links them.
void GlslWriter::NameVaryings() {
    const spvc_resource_type type = m_pixel ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT;
    for (const spvc_reflected_resource& varying : Resources(type))
        spvc_compiler_set_name(m_compiler, varying.id,
                               ("kestle_io" + std::to_string(Decoration(varying.id, SpvDecorationLocation))).c_str());
}

bool GlslWriter::Run(const std::vector<uint32_t>& words, std::string* glsl, std::string* message) {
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
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    // The device's clip space is Direct3D's: neither the depth range nor y is turned.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(m_compiler, options) != SPVC_SUCCESS) return Fail(message);
    if (spvc_compiler_build_combined_image_samplers(m_compiler) != SPVC_SUCCESS) return Fail(message);
    if (spvc_compiler_create_shader_resources(m_compiler, &m_resources) != SPVC_SUCCESS) return Fail(message);
    if (!NameBlocks(message)) return false;
    NameSamplers();
    if (!m_pixel && !PlaceInputs(message)) return false;
    NameVaryings();
    const char* source = nullptr;
    if (spvc_compiler_compile(m_compiler, &source) != SPVC_SUCCESS) return Fail(message);
    *glsl = source;
    return true;
}

} // namespace

bool ShaderTranslate_ToGlsl(const ShaderReflection& stage, bool pixel, std::string* glsl, std::string* message) {
    DxbcProgram program;
    if (!Dxbc_Read(stage.program.data(), stage.program.size(), &program, message)) return false;
    if (program.pixel != pixel) {
        *message = pixel ? "the pixel stage holds a vertex program" : "the vertex stage holds a pixel program";
        return false;
    }
    std::vector<uint32_t> words;
    // The checksum covers the container's own size, not whatever follows it in the stage's block.
    if (!CompileToSpirv(stage.program.data(), program.size, &words, message)) return false;
    return GlslWriter(stage, program, pixel).Run(words, glsl, message);
}
