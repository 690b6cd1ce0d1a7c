// Direct3D shader programs translated to GLSL at load: each fixture program through our
// translation (ShaderTranslate_ToGlsl: the container read, the token stream checked and rewritten
// where vkd3d-shader needs it, vkd3d-shader, the validator, SPIRV-Cross with our names and places)
// beside the libraries' own calls alone on the same input (vkd3d_shader_compile with the same
// compile records on the container it is given, the validator (friendly names off, as ours), then
// SPIRV-Cross's C calls from
// context to GLSL at the same version, the dummy sampler included; no reflection or renaming).
// Goal: our glue adds at most 1.2x. Then a package of 50 shaders (vertex and pixel program each)
// translated, beside the same 50 programs' GLSL compiled and linked by the driver (llvmpipe, its
// shader cache off, as a first start meets it). Goal: at most 1.5x.
//
// The programs are tests/packages/dxbc/*.asm, found beside this file (or under KESTLE_SOURCE_DIR):
// texel_ps loads texels and the texture's size, bits_ps does shader-model-5 bit and half-float work
// (GLSL 4.20, firstbit_hi rewritten), loop_ps ends a loop's body with its break (rewritten).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d_shader.h>

#include "bench_main.h"
#include "dxbc/dxbc_assembler.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/shaders/dxbc_rewrite.h"
#include "graphics/shaders/shader_translate.h"
#include "platform/gpu/gl_device.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

const char* const kPrograms[] = {"sprite_vs", "sprite_ps", "tint_ps",  "offset_vs",
                                 "invert_ps", "texel_ps",  "bits_ps", "loop_ps"};

std::string SourceDir() {
    if (const char* dir = std::getenv("KESTLE_SOURCE_DIR")) return dir;
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/..";
}

// Each program as the package's container would carry it: the assembled bytes and the records
// tests/packages/shaders_dxbc.kpk gives it.
const std::map<std::string, ShaderReflection>& Programs() {
    static std::map<std::string, ShaderReflection> programs;
    if (!programs.empty()) return programs;
    for (const char* name : kPrograms) {
        std::ifstream file(SourceDir() + "/tests/packages/dxbc/" + name + ".asm");
        std::stringstream text;
        text << file.rdbuf();
        ShaderReflection stage;
        std::string error;
        if (!dxbc::Assemble(text.str(), &stage.program, &error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            std::exit(1);
        }
        const bool pixel = std::string(name).ends_with("_ps");
        if (pixel) {
            stage.samplers.push_back({"sampler__vt_BaseTexture", 0});
            stage.buffers.push_back({"PixelGlobals", 0, 32});
        } else {
            stage.buffers.push_back({"VertexGlobals", 0, 336});
            stage.inputs = {{"TEXCOORD", 0}, {"POSITION", 0}, {"COLOR", 0}};
        }
        programs[name] = std::move(stage);
    }
    return programs;
}

bool IsPixel(const std::string& name) { return name.ends_with("_ps"); }

void Translate(benchmark::State& state, const char* name) {
    const ShaderReflection& stage = Programs().at(name);
    TranslatedStage translated;
    std::string message;
    for (auto _ : state) {
        if (!ShaderTranslate_ToGlsl(stage, IsPixel(name), &translated, &message)) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(translated.glsl.data());
    }
}

// The libraries' calls alone: the compile records, the container vkd3d-shader is given (rewritten
// where the translation rewrites it) and the GLSL version are made once, outside the timed loop.
void LibrariesAlone(benchmark::State& state, const char* name) {
    const ShaderReflection& stage = Programs().at(name);
    DxbcProgram program;
    DxbcStreamNeeds needs;
    std::vector<uint8_t> rewritten;
    std::string error;
    if (!Dxbc_Read(stage.program.data(), stage.program.size(), &program, &error) ||
        !DxbcStream_Prepare(stage.program.data(), program, &rewritten, &needs, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint8_t>& input = rewritten.empty() ? stage.program : rewritten;
    std::vector<vkd3d_shader_resource_binding> bindings;
    for (unsigned reg = 0; reg < 16; ++reg) {
        if (reg < 14)
            bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                                VKD3D_SHADER_BINDING_FLAG_BUFFER, {0, reg, 1}});
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                            VKD3D_SHADER_BINDING_FLAG_IMAGE, {0, 32 + reg, 1}});
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, 0, reg, VKD3D_SHADER_VISIBILITY_ALL,
                            VKD3D_SHADER_BINDING_FLAG_IMAGE, {0, 64 + reg, 1}});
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
    info.source = {input.data(), input.size()};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    for (auto _ : state) {
        vkd3d_shader_code spirv{};
        char* messages = nullptr;
        if (vkd3d_shader_compile(&info, &spirv, &messages) < 0) state.SkipWithError("vkd3d_shader_compile");
        vkd3d_shader_free_messages(messages);
        spv_context validator = spvContextCreate(SPV_ENV_VULKAN_1_0);
        spv_validator_options validatorOptions = spvValidatorOptionsCreate();
        spvValidatorOptionsSetFriendlyNames(validatorOptions, false);
        spv_const_binary_t binary{static_cast<const uint32_t*>(spirv.code), spirv.size / 4};
        spv_diagnostic diagnostic = nullptr;
        if (spvValidateWithOptions(validator, validatorOptions, &binary, &diagnostic) != SPV_SUCCESS)
            state.SkipWithError("spvValidate");
        spvDiagnosticDestroy(diagnostic);
        spvValidatorOptionsDestroy(validatorOptions);
        spvContextDestroy(validator);
        spvc_context context = nullptr;
        spvc_context_create(&context);
        spvc_parsed_ir ir = nullptr;
        spvc_context_parse_spirv(context, static_cast<const SpvId*>(spirv.code), spirv.size / 4, &ir);
        spvc_compiler compiler = nullptr;
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler);
        spvc_compiler_options options = nullptr;
        spvc_compiler_create_compiler_options(compiler, &options);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, needs.glsl);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
        spvc_compiler_install_compiler_options(compiler, options);
        spvc_variable_id dummy = 0;
        spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy);
        spvc_compiler_build_combined_image_samplers(compiler);
        const char* glsl = nullptr;
        if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) state.SkipWithError("spvc_compiler_compile");
        benchmark::DoNotOptimize(glsl);
        spvc_context_destroy(context);
        vkd3d_shader_free_shader_code(&spirv);
    }
}

// A package's 50 shaders, cycling over seven pairs of the fixture programs.
constexpr int kPackageShaders = 50;
const std::pair<const char*, const char*> kPairs[] = {{"sprite_vs", "sprite_ps"}, {"sprite_vs", "tint_ps"},
                                                      {"offset_vs", "sprite_ps"}, {"sprite_vs", "invert_ps"},
                                                      {"sprite_vs", "texel_ps"},  {"sprite_vs", "bits_ps"},
                                                      {"offset_vs", "loop_ps"}};
constexpr int kPairCount = static_cast<int>(std::size(kPairs));

void PackageTranslated(benchmark::State& state) {
    TranslatedStage glsl, pixelGlsl;
    std::string message;
    for (auto _ : state) {
        for (int i = 0; i < kPackageShaders; ++i) {
            const auto& [vertex, pixel] = kPairs[i % kPairCount];
            // As a program is made: the pixel program first, whose interpolation the vertex program takes.
            if (!ShaderTranslate_ToGlsl(Programs().at(pixel), true, &pixelGlsl, &message) ||
                !ShaderTranslate_ToGlsl(Programs().at(vertex), false, &glsl, &message, &pixelGlsl))
                state.SkipWithError(message.c_str());
        }
    }
}

bool MakeDevice() {
    static bool made = false;
    if (made) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    // A first start compiles every program: the driver's cache of earlier compiles is left out.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    MemoryManager_EnablePools();
    WindowLayer_Install(&SdlWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&GlGraphicsDeviceLayer);
    made = Window_Create(64, 64) && GR_D3D_Init(64, 64, kStartShowOnce);
    return made;
}

// The same 50 programs' GLSL (the translations) compiled and linked by the driver.
void PackageDriverGlsl(benchmark::State& state) {
    if (!MakeDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    std::map<std::string, std::string> texts;
    for (const auto& [name, stage] : Programs()) {
        std::string message;
        TranslatedStage translated;
        ShaderTranslate_ToGlsl(stage, IsPixel(name), &translated, &message);
        texts[name] = translated.glsl;
    }
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    for (auto _ : state) {
        for (int i = 0; i < kPackageShaders; ++i) {
            const std::string& vertex = texts[kPairs[i % kPairCount].first];
            const std::string& pixel = texts[kPairs[i % kPairCount].second];
            GpuShader* v = layer->createShader(false, vertex.c_str(), static_cast<uint32_t>(vertex.size()), nullptr);
            GpuShader* p = layer->createShader(true, pixel.c_str(), static_cast<uint32_t>(pixel.size()), nullptr);
            GpuShaderProgram* linked = layer->linkProgram(v, p, nullptr);
            if (linked == nullptr) state.SkipWithError("link");
            layer->releaseProgram(linked);
            layer->releaseShader(v);
            layer->releaseShader(p);
        }
    }
}

} // namespace

// KESTLE_BENCH_ITERATIONS=N runs each benchmark exactly N times (for instruction counts under
// callgrind on a busy machine: the difference of two counts is N iterations' work alone).
int main(int argc, char** argv) {
    const char* fixed = std::getenv("KESTLE_BENCH_ITERATIONS");
    const auto shape = [fixed](benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
        b->Unit(unit);
        if (fixed != nullptr) b->Iterations(std::atoi(fixed));
    };
    for (const char* name : kPrograms) {
        shape(benchmark::RegisterBenchmark((std::string("Translate/") + name).c_str(), Translate, name),
              benchmark::kMicrosecond);
        shape(benchmark::RegisterBenchmark((std::string("LibrariesAlone/") + name).c_str(), LibrariesAlone, name),
              benchmark::kMicrosecond);
    }
    shape(benchmark::RegisterBenchmark("PackageTranslated", PackageTranslated), benchmark::kMillisecond);
    shape(benchmark::RegisterBenchmark("PackageDriverGlsl", PackageDriverGlsl), benchmark::kMillisecond);
    return RunBenchmarks(argc, argv);
}
