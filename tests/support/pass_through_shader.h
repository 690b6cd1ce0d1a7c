#pragma once

// The vertex half of a shader block in a package's source, for tests that need a shader to compile
// or to draw through: the engine's three vertex attributes, the position through the
// world-view-projection matrix, the texture coordinate passed on as v_uv. A block is
// "shader NAME {\n", its own lines (type), this, its pixel half and "}\n".
inline constexpr char kPassThroughVertex[] = R"(    attribute in_Position
    attribute in_TextureCoord
    attribute in_Colour
    input POSITION 0
    input TEXCOORD 0
    input COLOR 0
    vertex_block VertexGlobals 0
    vertex_uniform _vt_Matrices float4x4 5
    vertex "#version 330 core"
    vertex "layout(std140) uniform VertexGlobals { mat4 _vt_Matrices[5]; };"
    vertex "layout(location = 0) in vec3 in_Position;"
    vertex "layout(location = 1) in vec2 in_TextureCoord;"
    vertex "layout(location = 2) in vec4 in_Colour;"
    vertex "out vec2 v_uv;"
    vertex "void main() {"
    vertex "    gl_Position = vec4(in_Position, 1.0) * _vt_Matrices[4];"
    vertex "    v_uv = in_TextureCoord;"
    vertex "}"
)";
