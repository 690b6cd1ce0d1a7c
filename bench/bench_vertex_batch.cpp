// Quads a second through the vertex batch (reservations written in place, submitted by the flush),
// as six list vertices each and as four (the quads drawn through the device's shared index list),
// beside a plain GL loop doing the same work in the same context: one buffer mapped once a frame,
// the same built-in program, one draw per 16,384 vertices. Both draw textured 24-byte quads into
// the frame's back-buffer texture on llvmpipe; the device's own work is waited for outside the
// timed part (glFinish), so the figures are CPU time per quad.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "assets/textures/device_texture.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/matrices.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/gl_programs.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

constexpr int32_t kBatchVertices = 16384;

// The window and the device, made once for the whole program.
bool MakeDevice() {
    static bool made = false;
    if (made) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    MemoryManager_EnablePools();
    WindowLayer_Install(&SdlWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&GlGraphicsDeviceLayer);
    made = Window_Create(64, 64) && GR_D3D_Init(64, 64, kStartShowOnce);
    // The quads are written in clip space.
    if (made) GR_SetMatrices(nullptr, &kMatrixIdentity, &kMatrixIdentity);
    return made;
}

// Six vertices of a small quad at a place that moves with the quad's number.
inline void WriteQuad(Vertex* v, int32_t i) {
    const float x = static_cast<float>(i % 61) / 32.0f - 1.0f, y = static_cast<float>(i % 53) / 28.0f - 1.0f;
    const float w = 0.05f;
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i);
    v[0] = {0, 0, colour, x, y, 0};
    v[1] = {1, 0, colour, x + w, y, 0};
    v[2] = {0, 1, colour, x, y - w, 0};
    v[3] = {1, 0, colour, x + w, y, 0};
    v[4] = {1, 1, colour, x + w, y - w, 0};
    v[5] = {0, 1, colour, x, y - w, 0};
}

// Frames of quads through the batch, each quad written by `write` (its texture, its number).
template <typename Write>
void TimeBatchFrames(benchmark::State& state, Write write) {
    if (!MakeDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    const int32_t quads = static_cast<int32_t>(state.range(0));
    CDeviceTexture* texture = GR_DefaultTexture();
    auto frame = [&] {
        GR_BeginFrame();
        for (int32_t i = 0; i < quads; ++i) write(texture, i);
        GR_EndScene();
    };
    Bench_TimeFrames(state, frame);
    state.SetItemsProcessed(state.iterations() * quads);
}

void Batch(benchmark::State& state) {
    TimeBatchFrames(state, [](CDeviceTexture* texture, int32_t i) {
        WriteQuad(static_cast<Vertex*>(GR_AllocVerts(kPrimitiveTriangleList, texture, kVertexFormatTextured, 6)), i);
    });
}

// The same quads reserved as quads: four vertices each, in strip order.
void BatchQuads(benchmark::State& state) {
    TimeBatchFrames(state, [](CDeviceTexture* texture, int32_t i) {
        Vertex six[6];
        WriteQuad(six, i);
        TexturedVertex* v = GR_AllocQuads(texture, QuadOrder::Strip, 1);
        for (int k : {0, 1, 2, 4}) *v++ = {six[k].u, six[k].v, six[k].colour, six[k].x, six[k].y, six[k].z};
    });
}

// The same quads with GL alone: a buffer mapped without synchronisation where there is room, and
// invalidated when the frame starts over, filled in place, one draw per 16,384 vertices.
void PlainGl(benchmark::State& state) {
    if (!MakeDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    const int32_t quads = static_cast<int32_t>(state.range(0));
    const GLuint program = GlPrograms_Build(GpuProgram::Textured);
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(quads) * 6 * sizeof(Vertex);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(kGlTexcoordLocation);
    glEnableVertexAttribArray(kGlColourLocation);
    glEnableVertexAttribArray(kGlPositionLocation);
    glVertexAttribPointer(kGlTexcoordLocation, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(kGlColourLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(kGlPositionLocation, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    auto frame = [&] {
        // The frame start binds the default texture on stage 0, which the quads sample.
        GR_BeginFrame();
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        int32_t first = 0;
        for (int32_t start = 0; start < quads;) {
            const int32_t count = std::min(quads - start, kBatchVertices / 6);
            auto* v = static_cast<Vertex*>(glMapBufferRange(
                GL_ARRAY_BUFFER, static_cast<GLintptr>(first) * sizeof(Vertex), count * 6 * sizeof(Vertex),
                GL_MAP_WRITE_BIT | (first == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT)));
            for (int32_t i = 0; i < count; ++i) WriteQuad(v + i * 6, start + i);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            glDrawArrays(GL_TRIANGLES, first, count * 6);
            first += count * 6;
            start += count;
        }
        glUseProgram(0);
        glBindVertexArray(0);
        GR_EndScene();
    };
    Bench_TimeFrames(state, frame);
    // The device layer's own bindings were changed behind it: they are made again.
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    GR_D3D_RecreateDevice();
    state.SetItemsProcessed(state.iterations() * quads);
}

BENCHMARK(Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(BatchQuads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(PlainGl)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
