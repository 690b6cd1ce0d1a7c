/*
 * Builds the built-in programs from shared GLSL text: a stage is a head with its uniform blocks, a
 * few #define lines and one body, so two bodies serve all the variants. GlPrograms_Build picks the
 * defines, compiles both stages through GlCompileShader, links them and then sets block bindings
 * and the texture unit. A GL context must be current, and the caller owns the program it gets
 * back.
 */
#include "platform/gpu/gl_programs.h"

#include <cstdio>
#include <string>

namespace {

// The blocks every stage may read. The two material blocks have names of their own: within one GL
// program, blocks of the same name in two stages must be one block.
constexpr const char* kBlocks = R"(#version 330 core
layout(std140) uniform ModelViewProjectionConstantBuffer {
    layout(row_major) mat4 worldmat;
    layout(row_major) mat4 worldviewmat;
    layout(row_major) mat4 worldviewprojmat;
};
layout(std140) uniform VertexMaterialConstantBuffer {
    uint lightingenable;
    uint fogenable;
    float fogstart;
    float rcpfogrange;
};
struct Light {
    vec3 posdir;
    float range;
    vec4 diffusecol;
};
layout(std140) uniform LightingConstantBuffer {
    vec4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
};
)";

// The pixel block spells its colour as three floats: the engine packs it right after the first
// word, where std140 would not put a vec3.
constexpr const char* kPixelBlock = R"(#version 330 core
layout(std140) uniform PixelMaterialConstantBuffer {
    uint pixelfogenable;
    float fogcolr;
    float fogcolg;
    float fogcolb;
    uint alphatestenable;
    float alpharef;
    vec2 pad;
};
)";

// Vectors stand on the left of the matrices, so positions and normals are row vectors. Fog leaves
// here unclamped: with fogstart 10 and rcpfogrange 0.05, a view depth of 20 gives 0.5. Light
// directions point away from the light, hence the dot product with -n. The len > 0.0 test keeps a
// vertex lying exactly on a point light from dividing by zero. Ambient is added after the vertex
// colour is multiplied in, and alpha passes through unlit.
constexpr const char* kVertexBody = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
#ifdef TEXTURED
layout(location = 2) in vec2 inTexcoord;
out vec2 texcoord;
#endif
#ifdef LIT
layout(location = 3) in vec3 inNormal;
#endif
out vec4 colour;
#ifndef PLAIN
out float fog;
#endif

void main() {
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = p * worldviewprojmat;
    colour = inColour;
#ifdef TEXTURED
    texcoord = inTexcoord;
#endif
#ifndef PLAIN
    fog = fogenable != 0u ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;
#endif
#ifdef LIT
    if (lightingenable != 0u) {
        vec3 n = normalize(inNormal * mat3(worldmat));
        vec3 at = (p * worldmat).xyz;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 8; ++i) sum += max(0.0, dot(-n, m_dirlights[i].posdir)) * m_dirlights[i].diffusecol.rgb;
        for (int i = 0; i < 8; ++i) {
            vec3 d = at - m_pointlights[i].posdir;
            float len = length(d);
            if (len > 0.0 && len < m_pointlights[i].range)
                sum += max(0.0, dot(-n, d / len)) * m_pointlights[i].diffusecol.rgb;
        }
        colour = vec4(min(sum * inColour.rgb + ambientcol.rgb, vec3(1.0)), inColour.a);
    }
#endif
}
)";

// The alpha test sees texture times vertex colour and drops equality too: with alpharef 0.5, an
// alpha of 0.5 is discarded. Fog is clamped here, after interpolation, and blends only rgb, so
// alpha is kept for blending.
constexpr const char* kPixelBody = R"(
in vec4 colour;
#ifndef PLAIN
in float fog;
#endif
#ifdef TEXTURED
in vec2 texcoord;
uniform sampler2D simpleTexture;
#endif
out vec4 target;

void main() {
#ifdef TEXTURED
    vec4 c = texture(simpleTexture, texcoord) * colour;
#else
    vec4 c = colour;
#endif
#ifndef PLAIN
    if (alphatestenable != 0u && alpharef >= c.a) discard;
    if (pixelfogenable != 0u) c.rgb = c.rgb + clamp(fog, 0.0, 1.0) * (vec3(fogcolr, fogcolg, fogcolb) - c.rgb);
#endif
    target = c;
}
)";

// The head goes first because GLSL wants #version before any other directive or declaration; the
// defines must precede the body that tests them.
GLuint Compile(GLenum stage, const char* head, const char* defines, const char* body) {
    const char* parts[] = {head, defines, body};
    return GlCompileShader(stage, 3, parts, nullptr, "built-in shader");
}

// A name with no active block in the linked program is skipped, since passing GL_INVALID_INDEX on
// would raise a GL error.
void BindBlock(GLuint program, const char* name, GpuConstants binding) {
    GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, static_cast<GLuint>(binding));
}

} // namespace

GLuint GlCompileShader(GLenum stage, GLsizei count, const char* const* parts, const GLint* lengths, const char* what) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, count, parts, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Zero-filled, so it prints as an empty string if the driver writes nothing; a longer log is
    // cut to 1023 characters.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "%s: %s\n", what, log);
    glDeleteShader(shader);
    return 0;
}

GLuint GlPrograms_Build(GpuProgram which) {
    const GpuProgram full = GpuProgram_Full(which);
    // A program that is its own full form is not plain.
    const bool plain = which != full;
    const bool textured = full != GpuProgram::Untextured;
    std::string vertexDefines = full == GpuProgram::Lit        ? "#define TEXTURED\n#define LIT\n"
                                : full == GpuProgram::Untextured ? ""
                                                                 : "#define TEXTURED\n";
    std::string pixelDefines = textured ? "#define TEXTURED\n" : "";
    if (plain) {
        // Both stages need PLAIN together: a pixel stage that reads fog fails to link against a
        // vertex stage that does not write it.
        vertexDefines += "#define PLAIN\n";
        pixelDefines += "#define PLAIN\n";
    }
    GLuint vertex = Compile(GL_VERTEX_SHADER, kBlocks, vertexDefines.c_str(), kVertexBody);
    GLuint pixel = Compile(GL_FRAGMENT_SHADER, kPixelBlock, pixelDefines.c_str(), kPixelBody);
    // Both stages are compiled before this test, so one failure still leaves the other shader to
    // delete.
    if (vertex == 0 || pixel == 0) {
        if (vertex != 0) glDeleteShader(vertex);
        if (pixel != 0) glDeleteShader(pixel);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them when the program goes.
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    // Linking resets block bindings, so they are set after it.
    BindBlock(program, "ModelViewProjectionConstantBuffer", GpuConstants::Matrices);
    BindBlock(program, "VertexMaterialConstantBuffer", GpuConstants::VertexMaterial);
    BindBlock(program, "LightingConstantBuffer", GpuConstants::Lights);
    BindBlock(program, "PixelMaterialConstantBuffer", GpuConstants::PixelMaterial);
    if (textured) {
        // glUniform1i writes to the current program, so this one is made current first. Afterwards
        // no program is current, and a caller that had one in use must set it again.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "simpleTexture"), 0);
        glUseProgram(0);
    }
    return program;
}
