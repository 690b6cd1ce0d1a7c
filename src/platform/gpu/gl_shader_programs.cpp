#include "platform/gpu/gl_shader_programs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_programs.h"

struct GpuShader {
    GLuint id = 0;
};

struct GpuShaderProgram {
    GLuint id = 0;
};

GpuShader* GlShader_Create(bool pixel, const char* source, uint32_t length) {
    if (source == nullptr || length == 0) return nullptr;
    const GLint size = static_cast<GLint>(length);
    const GLuint id = GlCompileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, 1, &source, &size,
                                      pixel ? "pixel shader" : "vertex shader");
    if (id == 0) return nullptr;
    return new GpuShader{id};
}

void GlShader_Release(GpuShader* shader) {
    if (shader == nullptr) return;
    if (GlContext_Exists()) glDeleteShader(shader->id);
    delete shader;
}

GpuShaderProgram* GlShaderProgram_Link(GpuShader* vertex, GpuShader* pixel) {
    if (vertex == nullptr || pixel == nullptr) return nullptr;
    const GLuint id = glCreateProgram();
    glAttachShader(id, vertex->id);
    glAttachShader(id, pixel->id);
    glLinkProgram(id);
    glDetachShader(id, vertex->id);
    glDetachShader(id, pixel->id);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader link: %s\n", log);
        glDeleteProgram(id);
        return nullptr;
    }
    return new GpuShaderProgram{id};
}

void GlShaderProgram_Release(GpuShaderProgram* program) {
    if (program == nullptr) return;
    if (GlContext_Exists()) glDeleteProgram(program->id);
    delete program;
}

void GlShaderProgram_BindBlock(GpuShaderProgram* program, const char* name, int32_t binding) {
    const GLuint index = glGetUniformBlockIndex(program->id, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program->id, index, static_cast<GLuint>(binding));
}

// A sampler's record may carry the "sampler__" prefix that the program text cannot spell (names
// with two underscores in a row are the GLSL compiler's own): the bare name is tried next.
void GlShaderProgram_BindSampler(GpuShaderProgram* program, const char* name, int32_t stage) {
    static constexpr char kPrefix[] = "sampler__";
    GLint location = glGetUniformLocation(program->id, name);
    if (location < 0 && std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0)
        location = glGetUniformLocation(program->id, name + sizeof kPrefix - 1);
    if (location < 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program->id);
    glUniform1i(location, stage);
    glUseProgram(static_cast<GLuint>(previous));
}

bool GlShaderProgram_ReadsOnly(GpuShaderProgram* program, const int32_t* locations, int32_t count) {
    GLint active = 0;
    glGetProgramiv(program->id, GL_ACTIVE_ATTRIBUTES, &active);
    for (GLint i = 0; i < active; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program->id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // Built-in inputs (gl_VertexID...) take no attribute.
        if (std::string(name).rfind("gl_", 0) == 0) continue;
        const GLint location = glGetAttribLocation(program->id, name);
        if (std::find(locations, locations + count, location) == locations + count) return false;
    }
    return true;
}

GLuint GlShaderProgram_Id(const GpuShaderProgram* program) { return program != nullptr ? program->id : 0; }
