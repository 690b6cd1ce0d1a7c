/*
 * Gives scripts their shader functions: selecting a shader, looking up its uniforms and samplers,
 * setting uniform values, and binding or measuring textures. Bad shader handles and arrays are
 * reported as runtime errors. The pending shader is shared state: shader_set and shader_reset
 * change it, and the uniform setters first flush the batch and apply that shader, so that the
 * values land on it. Shader_TextureArgument resolves the texture values for the texture routines
 * here.
 */
#include "graphics/shaders/builtins_shader.h"

#include <algorithm>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/textures/texture_queries.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// The uniform setters write under the shader the script selected.
void FlushAndApply() {
    // What is already batched belongs to the old uniform values, so the flush has to come before
    // the shader or its values change.
    GR_FlushBatch();
    if (Shader_Changed()) Shader_Apply();
}

// Reports and answers null when the argument is not an array.
RefDynamicArrayOfRValue* ArrayArgument(const RValue* args, int32_t i) {
    if (RValue_Kind(&args[i]) != KIND_ARRAY || args[i].arr == nullptr) {
        ReportRuntimeError("Illegal argument type");
        return nullptr;
    }
    return args[i].arr;
}

// Falls back to 1.0 for a value that names nothing, for no texture, for a missing entry and for a
// stored texel size not above zero, so the script gets a positive number in each of these cases.
double TexelSize(const RValue* args, bool height) {
    CDeviceTexture* texture = nullptr;
    if (!Shader_TextureArgument(ArgGetPtrOrInt(args, 0), &texture) || texture == nullptr) return 1.0;
    const TextureEntry* entry = Texture_GetEntry(texture->textureId);
    const float texel = entry != nullptr ? (height ? entry->texelHeight : entry->texelWidth) : 0.0f;
    return texel > 0.0f ? texel : 1.0;
}

BUILTIN(F_ShaderSet, 1) {
    const int32_t handle = ArgGetInt32(args, 0);
    if (handle != -1 && !Shader_Exists(handle)) return ReportRuntimeError("Illegal shader handle");
    // -1 selects no shader: it passes the test above without having to exist and becomes a null
    // pending shader.
    Shader_SetPending(handle == -1 ? nullptr : Shader_Get(handle));
    if (Shader_Changed()) Shader_Apply();
}

BUILTIN(F_ShaderGetName, 1) {
    const int32_t handle = ArgGetInt32(args, 0);
    if (!Shader_Exists(handle)) return ReportRuntimeError("Illegal shader index %d", handle);
    RValue_SetString(result, Shader_GetName(handle));
}

BUILTIN(F_ShaderReset, 0) {
    GR_FlushBatch();
    if (Shader_Pending() != nullptr) Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Apply();
}

// Answers from the pending shader, so a script sees its latest selection, or -1 after a reset.
BUILTIN(F_ShaderCurrent, 0) { RValue_SetReal(result, Shader_Pending() != nullptr ? Shader_Pending()->index : -1); }

BUILTIN(F_ShaderGetUniform, 2) {
    // The -1 is stored first so that it stays the answer when the handle is rejected.
    RValue_SetReal(result, -1);
    const int32_t handle = ArgGetInt32(args, 0);
    if (!Shader_Exists(handle)) return ReportRuntimeError("Illegal shader handle");
    RValue_SetReal(result, Shader_GetUniformIndex(Shader_Get(handle), ArgGetString(args, 1)));
}

BUILTIN(F_ShaderGetSamplerIndex, 2) {
    RValue_SetReal(result, -1);
    const int32_t handle = ArgGetInt32(args, 0);
    if (!Shader_Exists(handle)) return ReportRuntimeError("Illegal shader handle");
    RValue_SetReal(result, Shader_GetSamplerIndex(Shader_Get(handle), ArgGetString(args, 1)));
}

// Values after the fourth are not read.
int32_t ScalarValues(int32_t argc, const RValue* args, double values[4]) {
    // The first argument is the uniform, so the values number argc - 1: a call with 3 arguments
    // gives 2 values, one with 7 gives 4, and one with the uniform alone gives 0.
    const int32_t count = std::clamp(argc - 1, 0, 4);
    for (int32_t i = 0; i < count; ++i) values[i] = ArgGetReal(args, i + 1);
    return count;
}

BUILTIN(F_ShaderSetUniformI, 1) {
    FlushAndApply();
    double values[4];
    const int32_t count = ScalarValues(argc, args, values);
    Shader_SetUniformI(ArgGetInt32(args, 0), count, values);
}

BUILTIN(F_ShaderSetUniformF, 1) {
    FlushAndApply();
    double values[4];
    const int32_t count = ScalarValues(argc, args, values);
    Shader_SetUniformF(ArgGetInt32(args, 0), count, values);
}

BUILTIN(F_ShaderSetUniformIArray, 2) {
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr) return;
    // This comes before the length test, so an empty array still flushes the batch and applies the
    // shader before the error is reported.
    FlushAndApply();
    if (array->m_length <= 0) return ReportRuntimeError("Illegal array count");
    std::vector<int32_t> words(static_cast<size_t>(array->m_length));
    // The array holds script values, while the shader call takes a plain block of integers, so
    // each element is converted into a copy.
    for (int32_t i = 0; i < array->m_length; ++i) words[i] = ArgGetInt32(array->m_items, i);
    Shader_SetUniformIntData(ArgGetInt32(args, 0), array->m_length, words.data());
}

BUILTIN(F_ShaderSetUniformFArray, 2) {
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr) return;
    FlushAndApply();
    if (array->m_length <= 0) return ReportRuntimeError("Illegal array count");
    std::vector<float> words(static_cast<size_t>(array->m_length));
    for (int32_t i = 0; i < array->m_length; ++i) words[i] = ArgGetFloat(array->m_items, i);
    Shader_SetUniformData(ArgGetInt32(args, 0), array->m_length, words.data());
}

BUILTIN(F_ShaderSetUniformMatrix, 1) {
    FlushAndApply();
    Matrix44 world;
    // The script passes no matrix of its own: the uniform receives the world matrix current at the
    // time of the call.
    GR_GetMatrix(kMatrixWorld, &world);
    Shader_SetUniformMatrix(ArgGetInt32(args, 0), 1, world.m);
}

BUILTIN(F_ShaderSetUniformMatrixArray, 2) {
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr) return;
    FlushAndApply();
    if (array->m_length < 16) return ReportRuntimeError("Illegal array count");
    // Whole matrices only: 40 elements give 40 / 16 = 2 matrices, so 32 floats are read and the
    // last 8 ignored. The test above guarantees at least one matrix.
    const int32_t matrices = array->m_length / 16;
    std::vector<float> words(static_cast<size_t>(16 * matrices));
    for (int32_t i = 0; i < 16 * matrices; ++i) words[i] = ArgGetFloat(array->m_items, i);
    Shader_SetUniformMatrix(ArgGetInt32(args, 0), matrices, words.data());
}

BUILTIN(F_ShaderIsCompiled, 1) {
    RValue_SetReal(result, 0);
    const int32_t handle = ArgGetInt32(args, 0);
    if (!Shader_Exists(handle)) return ReportRuntimeError("Illegal shader handle");
    // A shader counts as compiled when its stored error text is empty.
    RValue_SetReal(result, Shader_Get(handle)->error.empty() ? 1 : 0);
}

BUILTIN(F_ShadersAreSupported, 0) { RValue_SetReal(result, 1); }

BUILTIN(F_TextureSetStage, 2) {
    GR_FlushBatch();
    CDeviceTexture* texture = nullptr;
    // For -1 the lookup answers true with a null texture, which is passed on to the stage. A value
    // that names nothing answers false and leaves the stage as it is.
    if (Shader_TextureArgument(ArgGetPtrOrInt(args, 1), &texture)) GR_SetTexture(ArgGetInt32(args, 0), texture);
}

BUILTIN(F_TextureGetTexelWidth, 1) { RValue_SetReal(result, TexelSize(args, false)); }
BUILTIN(F_TextureGetTexelHeight, 1) { RValue_SetReal(result, TexelSize(args, true)); }

// The rows with a count of -1 are the scalar setters, whose routines work out the number of values
// from argc.
constexpr BuiltinRow kShaderBuiltins[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

} // namespace

std::span<const BuiltinRow> ShaderBuiltins() { return kShaderBuiltins; }

bool Shader_TextureArgument(int64_t value, CDeviceTexture** texture) {
    *texture = nullptr;
    // The range is tested before the cast: 4294967297 would otherwise be cut down to 1 and could
    // pick an unrelated texture.
    if (value >= INT32_MIN && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value))) {
        *texture = Texture_GetDevice(static_cast<int32_t>(value));
        return true;
    }
    // Reached only when no texture exists under the value. With a table count of 10, an unused id
    // 7 means no texture, while 12 goes on to the frame handle lookup.
    if (value == -1 || value < TextureTable_Count()) return true;
    // Anything else must be a page entry the engine handed out: no number is taken as an address.
    const TPageEntry* entry = FrameHandle_Find(value);
    if (entry == nullptr) return false;
    const int32_t id = entry->texture;
    // The id from the entry is tested like one given directly, since finding the entry does not
    // prove that its texture exists.
    if (!Texture_Exists(id)) return false;
    *texture = Texture_GetDevice(id);
    return true;
}
