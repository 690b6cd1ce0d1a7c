// One frame of the debug overlay on the null device, with the frame display on (flag 0x2): 1,000
// timing markers drawn as bars with the five ticks and the frame-rate line, and 200 lines of
// outlined debug text; beside it the same number of plain quads (one per marker and per glyph of
// every outline copy) written through GR_AllocVerts in the same program, the least that drawing
// them can cost. Both flush the batch once per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "assets/textures/embedded_textures.h"
#include "bench_main.h"
#include "debugger/overlay/debug_overlay_draw.h"
#include "draw/debug_draw.h"
#include "foundation/run/debug_overlay_flags.h"
#include "foundation/run/timing.h"
#include "foundation/timing_markers.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kW = 800;
constexpr int32_t kH = 600;
constexpr int32_t kMarkers = 1000;
constexpr int32_t kLines = 200;
constexpr const char* kLine = "instance 100123 obj_player x 1234.5 y 678.9";

void MakeDevice() {
    static bool made = false;
    if (made) return;
    made = true;
    Timing_Init();
    EmbeddedTextures_InitProgram();
    WindowLayer_Install(&NullWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&NullGraphicsDeviceLayer);
    if (!Window_Create(kW, kH) || !GR_D3D_Init(kW, kH, 0)) {
        std::fprintf(stderr, "bench_debug_overlay: the null device does not open\n");
        std::abort();
    }
    Window_State().requestedWidth = kW;
    Window_State().requestedHeight = kH;
    DebugDraw_Init();
}

// The frame's markers: 1,000 in all ("Total" among them), pushed and popped in pairs.
void RecordMarkers() {
    TimingBars_BeginFrame();
    for (int32_t i = 1; i < kMarkers; ++i) {
        TimingBars_Push(kTimingColourText, "Text");
        TimingBars_Pop();
    }
}

void OverlayFrame(benchmark::State& state) {
    MakeDevice();
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    for (auto _ : state) {
        RecordMarkers();
        DebugOverlay_Draw();
        DebugOverlay_Begin();
        for (int32_t i = 0; i < kLines; ++i) {
            DebugDraw_TextOutlined(10.0f, static_cast<float>(30 + (i % 36) * 16), 0xFF000000u, 0xFFFFFFFFu, "%s %d",
                                   kLine, i);
        }
        DebugOverlay_End();
        GR_FlushBatch();
    }
    DebugOverlayFlags = 0;
}

// The same vertices as plain quads: one per marker, five per glyph of every line (its outline's four
// copies and itself), six vertices each.
void PlainQuads(benchmark::State& state) {
    MakeDevice();
    char line[128];
    const int32_t glyphs = std::snprintf(line, sizeof line, "%s %d", kLine, 100);
    const int32_t quads = kMarkers + kLines * 5 * glyphs;
    CDeviceTexture* font = DebugDraw_BindFont();
    for (auto _ : state) {
        int32_t left = quads;
        while (left > 0) {
            const int32_t run = left < 2000 ? left : 2000;
            auto* v = static_cast<Vertex2D*>(GR_AllocVerts(kPrimitiveTriangleList, font, kVertexFormatTextured, run * 6));
            for (int32_t q = 0; q < run; ++q) {
                const auto x = static_cast<float>(q % 100), y = static_cast<float>(q / 100);
                *v++ = {0, 0, 0xFFFFFFFFu, x, y, 0.7f};
                *v++ = {1, 0, 0xFFFFFFFFu, x + 8, y, 0.7f};
                *v++ = {1, 1, 0xFFFFFFFFu, x + 8, y + 13, 0.7f};
                *v++ = {1, 1, 0xFFFFFFFFu, x + 8, y + 13, 0.7f};
                *v++ = {0, 1, 0xFFFFFFFFu, x, y + 13, 0.7f};
                *v++ = {0, 0, 0xFFFFFFFFu, x, y, 0.7f};
            }
            left -= run;
        }
        GR_FlushBatch();
    }
}

} // namespace

BENCHMARK(OverlayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainQuads)->Unit(benchmark::kMicrosecond);

KESTLE_BENCHMARK_MAIN()
