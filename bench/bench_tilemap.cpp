// A 1024 x 1024 tilemap of 16-pixel tiles seen through a 1920 x 1080 view (121 x 68 = 8,228 cells
// reach it) on the null device: the culled range written six vertices a cell straight into the
// batch, timed per visible cell. Beside it the same map on a tile set trimmed on its page, which
// draws every cell of the map one general part draw at a time, timed per cell.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_main.h"
#include "bench_package.h"
#include "draw/sprites/tile_draw.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "rooms/layers/layer.h"
#include "rooms/tiles/tile_data.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kCells = 1024;
constexpr int32_t kTile = 16;
constexpr float kView[4] = {1000.5f, 2000.25f, 1000.5f + 1920.0f, 2000.25f + 1080.0f};
constexpr int64_t kVisible = 121 * 68;

// Sixteen 16 x 16 tiles on one 64 x 64 page, once whole and once trimmed by a pixel on top.
const char* const kSource = "tpag {\n entry sheet page 0 source 0 0 64 64\n"
                            " entry trimmed page 0 source 0 0 64 63 target 0 1 64 63 frame 64 64\n}\n"
                            "textures {\n page raw 64 64 colour 0xFFFFFFFF\n}\n"
                            "background ts {\n frame sheet\n tile_size 16 16\n columns 4\n frames_per_tile 1\n"
                            " ids 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n}\n"
                            "background ts_trimmed {\n frame trimmed\n tile_size 16 16\n columns 4\n"
                            " frames_per_tile 1\n ids 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n}\n";

CLayerTilemapElement* g_map = nullptr;

// Cells of every tile, a few of them mirrored, flipped or turned, one in sixteen empty.
void MakeMap() {
    if (g_map != nullptr) return;
    Bench_LoadPackage(kSource, "bench_tilemap");
    WindowLayer_Install(&NullWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&NullGraphicsDeviceLayer);
    if (!Window_Create(1920, 1080) || !GR_D3D_Init(1920, 1080, 0)) {
        std::fprintf(stderr, "bench_tilemap: the null device does not open\n");
        std::abort();
    }
    static CLayerTilemapElement map{};
    map.m_type = LAYER_ELEMENT_TILEMAP;
    map.m_width = map.m_height = kCells;
    map.m_mask = TILE_DEFAULT_MASK;
    map.m_cells = static_cast<uint32_t*>(MEMORY_ALLOC(sizeof(uint32_t) * kCells * kCells));
    for (uint32_t i = 0; i < static_cast<uint32_t>(kCells * kCells); ++i) {
        const uint32_t bits = (i % 7 == 0 ? TILE_MIRROR : 0u) | (i % 11 == 0 ? TILE_FLIP : 0u) |
                              (i % 13 == 0 ? TILE_ROTATE : 0u);
        map.m_cells[i] = (i * 7u) % 16u | bits;
    }
    g_map = &map;
}

void VisibleCells(benchmark::State& state) {
    MakeMap();
    g_map->m_tileSetIndex = 0;
    for (auto _ : state) {
        Room_DrawTilemap(kView, nullptr, g_map, 0, 0, 0);
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kVisible);
    // Seconds per visible cell (shown with its SI prefix: "7.5n" is 7.5 ns).
    state.counters["per_visible_cell"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kVisible), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

void TrimmedEveryCell(benchmark::State& state) {
    MakeMap();
    g_map->m_tileSetIndex = 1;
    for (auto _ : state) {
        Room_DrawTilemap(kView, nullptr, g_map, 0, 0, 0);
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kCells * kCells);
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(state.iterations() * kCells * kCells),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::OneK::kIs1000);
}

} // namespace

BENCHMARK(VisibleCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrimmedEveryCell)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

KESTLE_BENCHMARK_MAIN()
