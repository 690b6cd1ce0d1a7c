/*
 * Holds the game's shader table and the selection made in it, and routes uniform writes and draws
 * to the selected shader's linked program. Shader_Compile links a shader's two stages and finds
 * where its built-in uniforms sit. Shader_SetPending records a choice; applying it flushes the
 * batch, makes the choice current and uploads the built-ins. Uniform writes and Shader_Draw work
 * on the current shader, not the pending one, so a value written before the apply goes to the
 * shader selected earlier. g_shaders carries this state between the calls.
 */
#include "graphics/shaders/shaders.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/text/console.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shader_programs.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/state_manager.h"
#include "objects/events/event_context.h"
#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"

namespace {

// The table owns the shaders; `current` and `pending` merely point into it. `changed` says that
// the two differ, so an apply is due.
struct ShaderTable {
    std::vector<std::unique_ptr<CShader>> shaders;
    CShader* current = nullptr;
    CShader* pending = nullptr;
    bool changed = false;
    int32_t baseTextureStage = 0;
};

ShaderTable g_shaders;

// The first entry in list order wins, whether it matches as given or behind the prefix: with
// prefix "_", "vt_Matrices" finds "vt_Matrices" or "_vt_Matrices". An entry that is the bare
// prefix does not match an empty name through the prefix form.
int32_t FindByName(const std::vector<std::string>& names, const char* name, const char* prefix) {
    const size_t prefixLength = std::strlen(prefix);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n == name || (n.size() > prefixLength && n.compare(0, prefixLength, prefix) == 0 &&
                          n.compare(prefixLength, std::string::npos, name) == 0))
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<std::string> UniformNames(const ShaderProgram* program) {
    std::vector<std::string> names;
    for (const ShaderUniform& u : program->uniforms) names.push_back(u.name);
    return names;
}

int32_t BuiltinUniform(const ShaderProgram* program, const char* name) {
    return FindByName(UniformNames(program), name, "_");
}

ShaderProgram* CurrentProgram() {
    return g_shaders.current != nullptr ? Shader_GetProgram(g_shaders.current) : nullptr;
}

// Uniform writes end up here. The index is checked against the current program, so the -1 of a
// failed lookup writes nothing; `bytes` is passed on as given, and `data` must hold that many.
bool SetUniform(int32_t index, const void* data, int32_t bytes) {
    ShaderProgram* program = CurrentProgram();
    if (index < 0 || program == nullptr || index >= static_cast<int32_t>(program->uniforms.size())) return false;
    ShaderProgram_SetUniform(program, index, data, bytes, g_shaders.current->type);
    return true;
}

// The error of a shader that did not compile, worded as a compilation error of its stage.
void ReportCompileError(const CShader* shader) {
    const int32_t type = CurrentEvent.type;
    const char* name = CurrentEvent.shaderName;
    const bool fragment = CurrentEvent.fragmentShader;
    CurrentEvent.type = EVENT_TYPE_SHADER;
    CurrentEvent.shaderName = shader->name;
    CurrentEvent.fragmentShader = shader->errorStage == 1;
    // The reporter reads the shader's details from CurrentEvent, which may belong to an event
    // still running. A destructor puts the old values back, so they return even when the report
    // leaves by an exception.
    struct Restore {
        int32_t type;
        const char* name;
        bool fragment;
        ~Restore() {
            CurrentEvent.type = type;
            CurrentEvent.shaderName = name;
            CurrentEvent.fragmentShader = fragment;
        }
    } restore{type, name, fragment};
    // The text goes through "%s" because a driver's log may contain percent signs.
    ReportRuntimeError("%s", shader->error.c_str());
}

// The writes go to the current program, while the indices come from `shader`: the two must belong
// together, so the caller makes the shader current first. An index of -1 means the program lacks
// that uniform, and its upload is skipped.
void UploadBuiltinUniforms(CShader* shader) {
    GraphicsState& state = GraphicsState_Get();
    if (shader->matrices != -1) {
        // View, projection, world, world-view, world-view-projection.
        Matrix44 matrices[kMatrixSlots];
        for (int32_t slot = 0; slot < kMatrixSlots; ++slot) matrices[slot] = state.matrices[slot];
        Shader_SetUniformMatrix(shader->matrices, kMatrixSlots, matrices[0].m);
    }
    // Game shaders see the lights as scripts defined them.
    const LightState& lights = state.scriptLights;
    if (shader->ambientColour != -1) {
        float ambient[4];
        // The lowest byte becomes the first component: 0x00FF8040 gives 64/255 = 0.251, 128/255 =
        // 0.502, 1.0 and 0.0.
        for (int32_t k = 0; k < 4; ++k) ambient[k] = static_cast<float>((lights.ambient >> (8 * k)) & 0xFF) / 255.0f;
        Shader_SetUniformData(shader->ambientColour, 4, ambient);
    }
    if (shader->lightsDirection != -1) Shader_SetUniformData(shader->lightsDirection, 4 * kLightCount, lights.direction[0]);
    if (shader->lightsColour != -1) {
        float colours[kLightCount][4];
        // Shaders get no separate list of enabled lights here: a light whose `enabled` is 0
        // uploads a colour of zeros and so adds nothing.
        for (int32_t i = 0; i < kLightCount; ++i)
            for (int32_t k = 0; k < 4; ++k) colours[i][k] = lights.colour[i][k] * lights.enabled[i];
        Shader_SetUniformData(shader->lightsColour, 4 * kLightCount, colours[0]);
    }
    if (shader->lightsPosRange != -1)
        Shader_SetUniformData(shader->lightsPosRange, 4 * kLightCount, lights.positionRange[0]);
    if (shader->lightingEnabled != -1) {
        const int32_t on = lights.lighting ? 1 : 0;
        Shader_SetUniformIntData(shader->lightingEnabled, 1, &on);
    }
}

} // namespace

int32_t Shader_Count() { return static_cast<int32_t>(g_shaders.shaders.size()); }
CShader* Shader_Get(int32_t index) { return Shader_Exists(index) ? g_shaders.shaders[index].get() : nullptr; }
bool Shader_Exists(int32_t index) { return index >= 0 && index < Shader_Count(); }

int32_t Shader_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (const auto& shader : g_shaders.shaders)
        if (shader->name != nullptr && std::strcmp(shader->name, name) == 0) return shader->index;
    return -1;
}

const char* Shader_GetName(int32_t index) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr && shader->name != nullptr ? shader->name : "<undefined>";
}

// The index is the position the shader is about to take, so it is read before the push. The table
// holds pointers, so the returned address stays good while later additions make the vector grow.
CShader* Shader_Add() {
    auto shader = std::make_unique<CShader>();
    shader->index = Shader_Count();
    g_shaders.shaders.push_back(std::move(shader));
    return g_shaders.shaders.back().get();
}

bool Shader_Compile(CShader* shader) {
    if (shader->hasVertex && shader->hasPixel) {
        std::string message;
        const int32_t program = ShaderProgram_Create(shader->vertex, shader->pixel, &message);
        if (program < 0) {
            // ShaderProgram_Create tells the failing stage by its negative result: -1 is the
            // vertex stage, any other the pixel stage. ReportCompileError later words the error by
            // this `errorStage`.
            shader->errorStage = program == -1 ? 0 : 1;
            shader->error = program == -1 ? "Vertex shader not compatible with this device"
                                          : "Pixel shader not compatible with this device";
            // Why follows on the lines after: the translation's reason for a Direct3D program (an
            // instruction it refuses, or the library's message), or the driver's log.
            if (!message.empty()) shader->error += "\n" + message;
            return false;
        }
        shader->program = program;
        const ShaderProgram* made = ShaderProgram_Get(program);
        std::vector<std::string> samplers;
        for (const ShaderSampler& sampler : made->samplers) samplers.push_back(sampler.name);
        const int32_t base = FindByName(samplers, "vt_BaseTexture", "sampler__");
        // What is kept is the texture slot the sampler reads, not its place in the list; the two
        // can differ.
        shader->baseTextureSlot = base >= 0 ? made->samplers[base].slot : -1;
        shader->matrices = BuiltinUniform(made, "vt_Matrices");
        shader->lightsDirection = BuiltinUniform(made, "vt_Lights_Direction");
        shader->lightsPosRange = BuiltinUniform(made, "vt_Lights_PosRange");
        shader->lightsColour = BuiltinUniform(made, "vt_Lights_Colour");
        shader->ambientColour = BuiltinUniform(made, "vt_AmbientColour");
        shader->lightingEnabled = BuiltinUniform(made, "vt_LightingEnabled");
        return true;
    }
    // A lone stage holds the text of why the build could not make the shader (read at load).
    return false;
}

ShaderProgram* Shader_GetProgram(const CShader* shader) {
    return shader != nullptr ? ShaderProgram_Get(shader->program) : nullptr;
}

int32_t Shader_GetUniformIndex(const CShader* shader, const char* name) {
    const ShaderProgram* program = Shader_GetProgram(shader);
    if (program == nullptr || name == nullptr) return -1;
    return FindByName(UniformNames(program), name, "_");
}

// The search yields a list position, which is then exchanged for the bind slot, since textures are
// set by slot.
int32_t Shader_GetSamplerIndex(const CShader* shader, const char* name) {
    const ShaderProgram* program = Shader_GetProgram(shader);
    if (program == nullptr || name == nullptr) return -1;
    std::vector<std::string> names;
    for (const ShaderSampler& sampler : program->samplers) names.push_back(sampler.name);
    const int32_t found = FindByName(names, name, "sampler__");
    return found >= 0 ? program->samplers[found].slot : -1;
}

// Selecting costs nothing until the apply. With A current, choosing B sets `changed`, and choosing
// A again clears it, so no flush or upload follows.
void Shader_SetPending(CShader* shader) {
    if (shader == g_shaders.pending) return;
    g_shaders.pending = shader;
    g_shaders.changed = shader != g_shaders.current;
}

CShader* Shader_Pending() { return g_shaders.pending; }
CShader* Shader_Current() { return g_shaders.current; }
bool Shader_Changed() { return g_shaders.changed; }
int32_t Shader_BaseTextureStage() { return g_shaders.baseTextureStage; }

namespace {

void MakePendingCurrent(bool report) {
    // Vertices already batched were meant for the old shader, so they are drawn before `current`
    // moves on.
    GR_FlushBatch();
    g_shaders.current = g_shaders.pending;
    g_shaders.changed = false;
    CShader* shader = g_shaders.current;
    if (report && shader != nullptr && !shader->error.empty()) ReportCompileError(shader);
    if (shader == nullptr) {
        g_shaders.baseTextureStage = 0;
        return;
    }
    g_shaders.baseTextureStage = shader->baseTextureSlot;
    if (Shader_GetProgram(shader) != nullptr) UploadBuiltinUniforms(shader);
}

} // namespace

void Shader_Apply() { MakePendingCurrent(true); }

// The result is what Shader_PutBack needs afterwards. With no shader current and none pending,
// nothing is flushed.
CShader* Shader_SetAside() {
    CShader* current = g_shaders.current;
    Shader_SetPending(nullptr);
    if (g_shaders.changed) MakePendingCurrent(false);
    return current;
}

// Becoming current again uploads the built-in uniforms anew, so matrices or lights changed in
// between reach the shader.
void Shader_PutBack(CShader* shader) {
    Shader_SetPending(shader);
    if (g_shaders.changed) MakePendingCurrent(false);
}

void Shader_MatricesChanged() {
    CShader* shader = g_shaders.current;
    if (shader == nullptr || shader->matrices == -1 || CurrentProgram() == nullptr) return;
    Matrix44 matrices[kMatrixSlots];
    for (int32_t slot = 0; slot < kMatrixSlots; ++slot) matrices[slot] = GraphicsState_Get().matrices[slot];
    Shader_SetUniformMatrix(shader->matrices, kMatrixSlots, matrices[0].m);
}

// Takes one to four components; a larger count is cut to 4. A count of 0 or less sends no bytes,
// yet still returns true when the index is good.
bool Shader_SetUniformF(int32_t index, int32_t count, const double* values) {
    float words[4] = {};
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) words[i] = NarrowToFloat(values[i]);
    return SetUniform(index, words, 4 * count);
}

bool Shader_SetUniformI(int32_t index, int32_t count, const double* values) {
    int32_t words[4] = {};
    count = std::clamp(count, 0, 4);
    // The value passes through 64 bits and keeps its low 32, so 4294967301 (2^32 + 5) arrives as
    // 5.
    for (int32_t i = 0; i < count; ++i) words[i] = static_cast<int32_t>(TruncateToInt64(values[i]));
    return SetUniform(index, words, 4 * count);
}

bool Shader_SetUniformData(int32_t index, int32_t count, const float* words) { return SetUniform(index, words, 4 * count); }
bool Shader_SetUniformIntData(int32_t index, int32_t count, const int32_t* words) {
    return SetUniform(index, words, 4 * count);
}
// Here `count` is in matrices, 16 floats or 64 bytes apiece, where the two writers above count
// 4-byte words.
bool Shader_SetUniformMatrix(int32_t index, int32_t count, const float* matrices) {
    return SetUniform(index, matrices, 64 * count);
}

bool Shader_Draw(int32_t primitive, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                 DeviceVertexBuffer* buffer) {
    ShaderProgram* program = CurrentProgram();
    if (program == nullptr || program->layer == nullptr) return false;
    const ShaderInputLayout* layout = ShaderProgram_GetInputLayout(program, format);
    // Returning true swallows the draw: the shader was selected, so the built-in programs must not
    // draw these vertices in its place.
    if (layout == nullptr || !layout->valid) return true;
    GR_D3D_ApplyStates(false);
    ShaderProgram_ApplyConstantBuffers(program);
    program->layer->drawProgram(VertexBatch_Topology(primitive), program->linked, layout->attributes.data(),
                                static_cast<int32_t>(layout->attributes.size()), layout->stride, buffer->buffer,
                                byteOffset, vertexCount);
    return true;
}

void Shaders_FreeAll() {
    // Replacing the whole table destroys the shaders and clears both selection pointers together,
    // so neither is left pointing at a freed shader.
    g_shaders = ShaderTable{};
    ShaderPrograms_FreeAll();
}
