// Vertex buffers: the writer built-ins per vertex of a 3-element format (position, colour, texture
// coordinate), in their checked form and in release mode's; and a 100,000-vertex buffer submitted
// every frame through the batch (not frozen) and from its static device copy (frozen), beside a
// plain GL static buffer drawn with the same shader in the same run. The shader is the package's,
// compiled by the device; device time is waited for outside the timed part, so the figures are CPU
// time per frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <vector>

#include "assets/textures/texture_table.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "bench_package.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/graphics_registrars.h"
#include "graphics/shaders/builtins_vertex_buffer.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/matrices.h"
#include "script/builtins/builtin_functions.h"

namespace {

// 100,000 is 33,333 triangles and one vertex over; the plain `glDrawArrays` leaves an incomplete
// last triangle undrawn.
constexpr int32_t kSubmitVertices = 100000;

// The locations 0, 1 and 2 are the attribute indexes `PlainGlStatic` enables, and the block and
// matrix names are repeated in `PackageSource`, so a change here has to be made in both. The
// vector stands left of the matrix, so each output component is a dot product with one std140
// column, four consecutive floats of the buffer.
const char* const kVertexShader[] = {
    "#version 330 core",
    "layout(std140) uniform VertexGlobals { mat4 _vt_Matrices[5]; };",
    "layout(location = 0) in vec3 in_Position;",
    "layout(location = 1) in vec4 in_Colour;",
    "layout(location = 2) in vec2 in_TextureCoord;",
    "out vec2 v_uv;",
    "out vec4 v_colour;",
    "void main() {",
    "    gl_Position = vec4(in_Position, 1.0) * _vt_Matrices[4];",
    "    v_uv = in_TextureCoord;",
    "    v_colour = in_Colour;",
    "}",
};
// `PlainGlStatic` never sets the sampler uniform: GL starts it at 0, which is texture stage 0, the
// same stage the package text names for it.
const char* const kPixelShader[] = {
    "#version 330 core",
    "uniform sampler2D vt_BaseTexture;",
    "in vec2 v_uv;",
    "in vec4 v_colour;",
    "out vec4 target;",
    "void main() { target = texture(vt_BaseTexture, v_uv) * v_colour; }",
};

std::string PackageSource() {
    std::string source = "gen8 {\n name \"BenchVertexBuffers\"\n}\nshader sh_vertices {\n"
                         " attribute in_Position\n attribute in_Colour\n attribute in_TextureCoord\n"
                         " input POSITION 0\n input COLOR 0\n input TEXCOORD 0\n"
                         " vertex_block VertexGlobals 0\n vertex_uniform _vt_Matrices float4x4 5\n"
                         " pixel_sampler sampler__vt_BaseTexture 0\n";
    // Each shader line becomes one quoted string with nothing escaped, so the shader text must not
    // contain a double quote.
    for (const char* line : kVertexShader) source += std::string(" vertex \"") + line + "\"\n";
    for (const char* line : kPixelShader) source += std::string(" pixel \"") + line + "\"\n";
    return source + "}\n";
}

// 24 bytes without padding: position at 0, colour at 12, texture coordinate at 16. The bytes go to
// the vertex buffer and to GL as they are, so the order must agree with `MakeFormat` and with the
// attribute offsets in `PlainGlStatic`.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The device, the package's shader and the built-ins, once for the whole program.
bool Prepare() {
    // -1 is not tried yet, 0 failed, 1 ready. It becomes 0 before the work starts, so an early
    // return counts as a failure and later benchmarks skip at once instead of trying again.
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    // The last argument 0 keeps a thread count already set in the environment. Mesa's software
    // rasteriser reads the variable when it starts, so this comes before the device is opened.
    setenv("LP_NUM_THREADS", "2", 0);
    if (!Bench_OpenDevice(64, 64)) return false;
    // `Triangles` writes positions directly in clip space, so the matrices must leave them
    // unchanged.
    GR_SetMatrices(nullptr, &kMatrixIdentity, &kMatrixIdentity);
    Bench_LoadPackage(PackageSource(), "bench_vertex_buffers");
    RegisterVertexFormatFunctions();
    RegisterVertexFunctions();
    // The package holds a single shader, hence index 0.
    made = Shader_Exists(0) && Shader_GetProgram(Shader_Get(0)) != nullptr ? 1 : 0;
    return made == 1;
}

// The elements are added in the member order of `Vertex`, which is also the order in which
// `Writers` calls the built-ins. The caller deletes the format.
uint32_t MakeFormat() {
    VertexFormat_Begin();
    VertexFormat_Add(kVertexTypeFloat3, kVertexUsagePosition);
    VertexFormat_Add(kVertexTypeColour, kVertexUsageColour);
    VertexFormat_Add(kVertexTypeFloat2, kVertexUsageTexcoord);
    return VertexFormat_End();
}

// Finds a built-in by its script name, so `Prepare` must have registered the vertex functions
// first. Taking the routine once keeps the lookup out of the timed loop.
BuiltinFn Routine(const char* name) {
    int32_t index = -1;
    Function_Find(name, &index);
    return Function_GetRecord(index)->routine;
}

// A vertex written through the three writer built-ins as the interpreter calls them.
void Writers(benchmark::State& state, bool checked) {
    if (!Prepare()) return state.SkipWithError("no GL device or shader");
    VertexBuffer_SetWriterMode(checked);
    const BuiltinFn position = Routine("vertex_position_3d");
    const BuiltinFn colour = Routine("vertex_colour");
    const BuiltinFn texcoord = Routine("vertex_texcoord");
    const uint32_t format = MakeFormat();
    const int32_t buffer = VertexBuffer_Create(32768);
    const int32_t vertices = static_cast<int32_t>(state.range(0));
    // The argument lists are built once. In the loop only the x coordinate, `p[1]`, changes, so
    // the time measured is that of the writers and not of making values.
    std::array<RValue, 4> p{RValue_Number(buffer), RValue_Number(1), RValue_Number(2), RValue_Number(0)};
    std::array<RValue, 3> c{RValue_Number(buffer), RValue_Number(0xFF8040), RValue_Number(1)};
    std::array<RValue, 3> t{RValue_Number(buffer), RValue_Number(0.5), RValue_Number(0.25)};
    RValue result{};
    for (auto _ : state) {
        // Each iteration begins the same buffer again, so its vertices replace those of the
        // iteration before.
        VertexBuffer_Begin(buffer, static_cast<int32_t>(format));
        for (int32_t i = 0; i < vertices; ++i) {
            p[1].real = i;
            position(&result, nullptr, nullptr, 4, p.data());
            colour(&result, nullptr, nullptr, 3, c.data());
            texcoord(&result, nullptr, nullptr, 3, t.data());
        }
        VertexBuffer_End(buffer);
    }
    // The count is that of the last iteration alone: 10,000 for an argument of 10,000, however
    // many iterations ran.
    if (VertexBuffer_Get(buffer)->vertexCount != static_cast<uint32_t>(vertices)) state.SkipWithError("vertices lost");
    // The writer mode outlives this function, so the checked form is put back for whatever runs
    // next.
    VertexBuffer_SetWriterMode(true);
    VertexBuffer_Delete(buffer);
    VertexFormat_Delete(format);
    state.SetItemsProcessed(state.iterations() * vertices);
}

void CheckedWriters(benchmark::State& state) { Writers(state, true); }
void FastWriters(benchmark::State& state) { Writers(state, false); }

// Tiny triangles spread over the target, so that the device's share stays small.
std::vector<Vertex> Triangles() {
    std::vector<Vertex> vertices(kSubmitVertices);
    for (int32_t i = 0; i < kSubmitVertices; ++i) {
        // `i / 3` is the triangle's number, so its three corners share one origin. Triangle 100
        // gets x = 39 / 32 - 1 = 0.21875 and y = 47 / 28 - 1, about 0.68. As 61 and 53 have no
        // common factor, the origins repeat only after 3,233 triangles.
        const float x = static_cast<float>(i / 3 % 61) / 32.0f - 1.0f, y = static_cast<float>(i / 3 % 53) / 28.0f - 1.0f;
        // Clip space is 2 wide, so on a target 64 pixels wide a side of 0.02 is 0.64 of a pixel.
        const float w = 0.02f;
        // Corner 0 is the origin, corner 1 lies to its right and corner 2 below it.
        const int32_t corner = i % 3;
        // The index fills the low 24 bits; the largest, 99,999, is 0x1869F, so it never reaches
        // the alpha byte, which stays 255.
        vertices[static_cast<size_t>(i)] = {x + (corner == 1 ? w : 0), y - (corner == 2 ? w : 0), 0,
                                            0xFF000000u | static_cast<uint32_t>(i), 0.5f, 0.5f};
    }
    return vertices;
}

void Submit(benchmark::State& state, bool frozen) {
    if (!Prepare()) return state.SkipWithError("no GL device or shader");
    const uint32_t format = MakeFormat();
    const std::vector<Vertex> vertices = Triangles();
    VertexBufferStatus status;
    const int32_t buffer = VertexBuffer_CreateFromBytes(reinterpret_cast<const uint8_t*>(vertices.data()),
                                                        static_cast<uint32_t>(vertices.size() * sizeof(Vertex)),
                                                        static_cast<int32_t>(format), &status);
    // Freezing happens once, before the timed frames; 0 means success. It is the only difference
    // between the two submit benchmarks.
    if (frozen && VertexBuffer_Freeze(VertexBuffer_Get(buffer)) != 0) return state.SkipWithError("no freeze");
    // White leaves the vertex colour as it is when the pixel shader multiplies the two.
    CDeviceTexture* white = Texture_GetDevice(GR_GetDisplay().whiteTexture);
    // The shader is made pending and applied once here, outside the timed frames.
    Shader_SetPending(Shader_Get(0));
    Shader_Apply();
    auto frame = [&] {
        GR_BeginFrame();
        VertexBuffer_Submit(buffer, kPrimitiveTriangleList, white);
        GR_EndScene();
    };
    Bench_TimeFrames(state, frame);
    // No shader is left pending or applied for the next benchmark.
    Shader_SetPending(nullptr);
    Shader_Apply();
    VertexBuffer_Delete(buffer);
    VertexFormat_Delete(format);
    state.SetItemsProcessed(state.iterations() * kSubmitVertices);
}

void SubmitThroughBatch(benchmark::State& state) { Submit(state, false); }
void SubmitFrozen(benchmark::State& state) { Submit(state, true); }

// Joins the lines with newlines, which GLSL needs because `#version` must stand on a line of its
// own. The compile status is not read here: a stage that did not compile makes the link fail,
// which `PlainGlStatic` checks. The caller deletes the shader.
GLuint Stage(GLenum kind, const char* const* lines, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::string(lines[i]) + "\n";
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same vertices in a static GL buffer drawn with the same shader text: one draw a frame.
void PlainGlStatic(benchmark::State& state) {
    // The package's shader is not drawn with here, but the GL context and the frame calls come
    // from `Prepare`.
    if (!Prepare()) return state.SkipWithError("no GL device or shader");
    const std::vector<Vertex> vertices = Triangles();
    const GLuint program = glCreateProgram();
    const GLuint vs = Stage(GL_VERTEX_SHADER, kVertexShader, std::size(kVertexShader));
    const GLuint fs = Stage(GL_FRAGMENT_SHADER, kPixelShader, std::size(kPixelShader));
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return state.SkipWithError("the plain program does not link");
    GLuint matrices = 0, vao = 0, buffer = 0;
    glGenBuffers(1, &matrices);
    glBindBuffer(GL_UNIFORM_BUFFER, matrices);
    // Five matrices of 16 floats. The diagonal of matrix m lies at m * 16 + d * 5, so matrix 1 has
    // its ones at 16, 21, 26 and 31.
    std::array<float, 80> identity{};
    for (int m = 0; m < 5; ++m)
        for (int d = 0; d < 4; ++d) identity[static_cast<size_t>(m * 16 + d * 5)] = 1.0f;
    glBufferData(GL_UNIFORM_BUFFER, sizeof identity, identity.data(), GL_STATIC_DRAW);
    // The package's block is declared at 0, so 30 stays clear of it, and it is below the 36
    // binding points GL 3.3 guarantees.
    constexpr GLuint kBinding = 30;
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexGlobals"), kBinding);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    // `glVertexAttribPointer` records the array buffer bound at the time of the call, so the
    // buffer is bound before the pointers below are set, and the vertex array object before both.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    // Normalised bytes: 255 arrives in the shader as 1.0, so the alpha of these vertices is 1.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    auto frame = [&] {
        // The frame start binds the white default texture on stage 0, which the shader samples.
        GR_BeginFrame();
        // Program, block buffer and vertex array are bound in every frame, after the device
        // layer's frame start, and the program and vertex array are unbound before its frame end.
        glUseProgram(program);
        glBindBufferBase(GL_UNIFORM_BUFFER, kBinding, matrices);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, kSubmitVertices);
        glUseProgram(0);
        glBindVertexArray(0);
        GR_EndScene();
    };
    Bench_TimeFrames(state, frame);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &matrices);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // The device layer's own bindings were changed behind it: they are made again.
    GR_D3D_RecreateDevice();
    state.SetItemsProcessed(state.iterations() * kSubmitVertices);
}

// The argument is the number of vertices written per iteration, read through `state.range(0)`.
BENCHMARK(CheckedWriters)->Arg(10000)->MinTime(BenchMinTime(0.5));
BENCHMARK(FastWriters)->Arg(10000)->MinTime(BenchMinTime(0.5));
BENCHMARK(SubmitThroughBatch)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(SubmitFrozen)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(PlainGlStatic)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
