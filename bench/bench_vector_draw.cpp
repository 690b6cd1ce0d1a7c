// One frame of a vector sprite on the null device: 200 items, each a convex shape of 50 solid
// triangles with its outline edges, drawn with anti-aliasing off and on; beside each, a plain loop
// that transforms the same points through the same matrices and writes the same 16-byte vertices
// (the fringe's too when on) with the same colour through GR_AllocVerts, the least the drawing can
// cost. Both flush the batch once per frame. Last, reading a data block of one shape of 10,000
// triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/vector_sprite.h"
#include "bench_main.h"
#include "draw/draw_state.h"
#include "draw/sprites/vector_draw.h"
#include "foundation/matrix.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "packbuilder/vector_sprite_writer.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kW = 800;
constexpr int32_t kH = 600;
// A frame holds 200 * 50 = 10,000 triangles, as many as the single shape that ReadBlock parses.
constexpr int32_t kItems = 200;
constexpr int32_t kTriangles = 50;

// Each benchmark calls this, and the library may enter a benchmark several times, so the static
// flag keeps it to one window and device. The layers are installed before the window and device
// are created through them. A failure aborts, so the flag never stands for a device that did not
// open.
void MakeDevice() {
    static bool made = false;
    if (made) return;
    made = true;
    WindowLayer_Install(&NullWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&NullGraphicsDeviceLayer);
    if (!Window_Create(kW, kH) || !GR_D3D_Init(kW, kH, 0)) {
        std::fprintf(stderr, "bench_vector_draw: the null device does not open\n");
        std::abort();
    }
}

// A convex polygon of `triangles` + 2 points on a circle (vector units), fanned.
packbuilder::VectorSubshapeSource Polygon(int32_t triangles, float radius) {
    std::vector<float> points;
    // A fan over n points makes n - 2 triangles, so 50 triangles need 52 points. The 10,000 of
    // ReadBlock need 10,002, still within the reach of 16-bit indices.
    const int32_t n = triangles + 2;
    for (int32_t i = 0; i < n; ++i) {
        // The last point stops one step short of the first, so no point is repeated. With 52
        // points and radius 400, point 0 is (400, 0) and point 13 is a quarter turn on, at about
        // (0, 400).
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        points.push_back(radius * std::cos(a));
        points.push_back(radius * std::sin(a));
    }
    packbuilder::VectorSubshapeSource sub;
    packbuilder::FanConvexPolygon(points, &sub);
    // Index of the one fill that Block puts in the same group.
    sub.fillStyle = 0;
    return sub;
}

std::vector<uint8_t> Block(int32_t triangles, int32_t items) {
    packbuilder::VectorCharacterSource shape;
    shape.id = 1;
    shape.groups.emplace_back();
    packbuilder::VectorFillSource fill;
    fill.type = VECTOR_FILL_SOLID;
    fill.colour = 0xFF336699u;
    shape.groups[0].fills.push_back(fill);
    shape.groups[0].subshapes.push_back(Polygon(triangles, 400.0f));
    packbuilder::VectorSpriteSource source;
    source.characters = {shape};
    source.bounds[1] = source.bounds[3] = 800.0f;
    source.frames.emplace_back();
    for (int32_t i = 0; i < items; ++i) {
        packbuilder::VectorItemSource item;
        item.depth = i + 1;
        // Elements 2 and 5 hold the x and y offsets. Items stand 20 to a row, 800 units apart,
        // which is the shape's diameter, so neighbours touch without overlapping. Item 45 is in
        // column 5 of row 2, at (4000, 1600).
        item.matrix[2] = static_cast<float>((i % 20) * 800);
        item.matrix[5] = static_cast<float>((i / 20) * 800);
        source.frames[0].items.push_back(item);
    }
    packbuilder::ByteBuffer block;
    std::string error;
    if (!packbuilder::WriteVectorBlock(source, &block, &error)) {
        std::fprintf(stderr, "bench_vector_draw: %s\n", error.c_str());
        std::abort();
    }
    return std::vector<uint8_t>(block.Data().begin(), block.Data().end());
}

// The block is built and parsed on the first call alone; DrawnFrame and PlainLoop then share one
// sprite, so both work from the same points.
CSprite& Sprite() {
    static CSprite sprite;
    if (sprite.m_vectorData == nullptr) {
        const std::vector<uint8_t> block = Block(kTriangles, kItems);
        std::string error;
        if (!sprite.ReadVectorData(block.data(), block.size(), 0, 0, &error)) {
            std::fprintf(stderr, "bench_vector_draw: %s\n", error.c_str());
            std::abort();
        }
        sprite.m_kind = SPRITE_KIND_VECTOR;
    }
    return sprite;
}

void DrawnFrame(benchmark::State& state) {
    MakeDevice();
    CSprite& sprite = Sprite();
    // The setting outlasts this call, so it is put back to off after the loop.
    Draw_SetSwfAntiAlias(state.range(0) != 0);
    for (auto _ : state) {
        Sprite_DrawVectorFrame(&sprite, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        GR_FlushBatch();
    }
    Draw_SetSwfAntiAlias(false);
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Laid over the memory that GR_AllocVerts returns, so its 16 bytes and field order must match
// kVertexFormatColour.
struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};

void PlainLoop(benchmark::State& state) {
    MakeDevice();
    const CSprite& sprite = Sprite();
    const bool fringe = state.range(0) != 0;
    const VectorData& data = *sprite.m_vectorData;
    // One subshape stands for the whole drawing because Block makes a single character with one
    // group and one subshape, shared by all the items.
    const VectorSubshape& sub = data.characters[0].groups[0].subshapes[0];
    Matrix44 frame = kMatrixIdentity;
    // Scale sits on the diagonal and the offset in elements 12 and 13, as the point sums below
    // read them. The offset of 10 is the position DrawnFrame passes.
    frame.m[0] = frame.m[5] = kVectorUnitScale;
    frame.m[12] = frame.m[13] = 10.0f;
    // Sized once before timing, so the loop itself allocates nothing for the points.
    std::vector<VectorPoint> inner(sub.fillVertices.size()), outer(sub.fillVertices.size());
    const uint32_t colour = 0xFE336598u;
    for (auto _ : state) {
        for (const VectorItem& item : data.timeline.frames[0].items) {
            Matrix44 m;
            // Joining the two matrices once per item leaves a single transform for each point.
            Matrix_Multiply(&m, &item.matrix, &frame);
            for (size_t i = 0; i < inner.size(); ++i) {
                const VectorPoint p = sub.fillVertices[i];
                inner[i] = {p.x * m.m[0] + p.y * m.m[4] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + m.m[13]};
            }
            if (fringe) {
                for (size_t i = 0; i < inner.size(); ++i) {
                    const VectorPoint o = sub.fillEdgeOffsets[i];
                    // An edge offset is a direction, so it takes the matrix without elements 12
                    // and 13; inner[i] already carries the translation.
                    outer[i] = {inner[i].x + o.x * m.m[0] + o.y * m.m[4], inner[i].y + o.x * m.m[1] + o.y * m.m[5]};
                }
                const size_t edges = sub.fillEdges.size() / 2;
                auto* v = static_cast<PlainVertex*>(
                    GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, static_cast<int32_t>(6 * edges)));
                // Each edge, a pair of point indices, becomes a quad of two triangles between the
                // inner and outer outlines. Masking with 0xFFFFFF clears the alpha of the outer
                // corners, so 0xFE336598 becomes 0x00336598 and the colour fades outwards.
                for (size_t e = 0; e < edges; ++e) {
                    const uint16_t i = sub.fillEdges[2 * e], j = sub.fillEdges[2 * e + 1];
                    *v++ = {inner[i].x, inner[i].y, 0, colour};
                    *v++ = {inner[j].x, inner[j].y, 0, colour};
                    *v++ = {outer[i].x, outer[i].y, 0, colour & 0xFFFFFFu};
                    *v++ = {outer[i].x, outer[i].y, 0, colour & 0xFFFFFFu};
                    *v++ = {inner[j].x, inner[j].y, 0, colour};
                    *v++ = {outer[j].x, outer[j].y, 0, colour & 0xFFFFFFu};
                }
            }
            auto* v = static_cast<PlainVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour,
                                                              static_cast<int32_t>(sub.fillTriangles.size())));
            // The list is written without indices, so every triangle corner is a vertex: 50
            // triangles give 150 vertices from 52 transformed points. The reservation above is the
            // same count, so the writes fill it exactly.
            for (uint16_t index : sub.fillTriangles) *v++ = {inner[index].x, inner[index].y, 0, colour};
        }
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void ReadBlock(benchmark::State& state) {
    const std::vector<uint8_t> block = Block(10000, 1);
    for (auto _ : state) {
        // A new sprite for each pass makes every read start from empty; its destruction at the end
        // of the body is timed too.
        CSprite sprite;
        std::string error;
        if (!sprite.ReadVectorData(block.data(), block.size(), 0, 0, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(sprite.m_vectorData);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

} // namespace

// The argument turns anti-aliasing on in DrawnFrame and the fringe on in PlainLoop, so rows with
// equal arguments are the ones to compare.
BENCHMARK(DrawnFrame)->Arg(0)->Arg(1);
BENCHMARK(PlainLoop)->Arg(0)->Arg(1);
BENCHMARK(ReadBlock);

KESTLE_BENCHMARK_MAIN()
