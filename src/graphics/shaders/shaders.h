#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/shader_reflection.h"

struct DeviceVertexBuffer;
struct ShaderProgram;

// The game's shaders, one per entry of the package's SHDR chunk, each with this back end's two
// stages compiled into a program (or the text of why not), and the selection that scripts make:
// a shader becomes pending when selected and current when applied, which uploads the built-in
// uniforms and publishes the stage that the drawn texture goes to.

struct CShader {
    int32_t index = 0;
    const char* name = nullptr; // in the package
    int32_t type = 0;
    bool hasVertex = false;
    bool hasPixel = false;
    ShaderReflection vertex; // read only when both stages are there
    ShaderReflection pixel;
    std::string error;       // empty: compiled
    int32_t errorStage = 0;  // 0 vertex, 1 pixel
    std::vector<const char*> attributes; // in the package
    int32_t program = -1;
    int32_t baseTextureSlot = -1;
    int32_t matrices = -1;
    int32_t lightsDirection = -1;
    int32_t lightsPosRange = -1;
    int32_t lightsColour = -1;
    int32_t ambientColour = -1;
    int32_t lightingEnabled = -1;
};

// The SHDR chunk's reader.
bool SHDR_Load(uint8_t* body, uint32_t length, uint8_t* image);
// A new shader at the end of the table (the reader's).
CShader* Shader_Add();

int32_t Shader_Count();
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_FindByName(const char* name);
// "<undefined>" for an index without a shader.
const char* Shader_GetName(int32_t index);

bool Shader_Compile(CShader* shader);
ShaderProgram* Shader_GetProgram(const CShader* shader);
// The uniform or sampler of that name (also as declared with a leading "_", or a sampler's
// "sampler__" prefix): a uniform's index, a sampler's bind slot; -1 for none.
int32_t Shader_GetUniformIndex(const CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(const CShader* shader, const char* name);

// Selection. The pending shader becomes current at the next apply.
void Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Current();
bool Shader_Changed();
void Shader_Apply();
// The engine's own drawing (a partial clear) sets the game's shader aside and puts it back, without
// the error of a shader that did not compile.
CShader* Shader_SetAside();
void Shader_PutBack(CShader* shader);
// The matrices changed: the current shader's built-in matrices take them.
void Shader_MatricesChanged();
// The stage the drawn texture goes to: 0 with no shader, -1 for a shader without a base texture.
int32_t Shader_BaseTextureStage();

// Uniform writes to the current shader's program; false, writing nothing, for a bad index or
// without a current shader and program.
bool Shader_SetUniformF(int32_t index, int32_t count, const double* values);
bool Shader_SetUniformI(int32_t index, int32_t count, const double* values);
bool Shader_SetUniformData(int32_t index, int32_t count, const float* words);
bool Shader_SetUniformIntData(int32_t index, int32_t count, const int32_t* words);
bool Shader_SetUniformMatrix(int32_t index, int32_t count, const float* matrices);

// A draw with the current shader's program, when it has one: true when the shader took the draw
// (drawn, or skipped for a format its inputs do not match); false leaves it to the built-in programs.
bool Shader_Draw(int32_t primitive, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                 DeviceVertexBuffer* buffer);

// The table emptied (the package is loading again or has gone): the selection and the programs go.
void Shaders_FreeAll();
