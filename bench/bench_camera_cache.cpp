// The camera cache of the room draw: a frame of four views drawn into surface targets, each
// target pointing the default camera at its whole surface, the views pointing their cameras at
// their rectangles (one of them following something, so it moves every frame), and the whole
// window once. One item is one Camera_SetViewArea. Beside it the same frame built without the
// cache, each rectangle's orthographic matrices made again as a camera does for itself. The hit
// rate is the counter "hit_rate".
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_main.h"
#include "draw/room_draw/camera_view.h"
#include "draw/room_draw/room_draw_state.h"
#include "rooms/views/camera.h"
#include "system/window/room_draw_values.h"

namespace {

struct Area {
    float x, y, w, h, angle;
};

// The rectangles of frame `frame`, in the order the draw asks for them.
std::vector<Area> FrameAreas(int64_t frame) {
    const float moving = static_cast<float>(frame % 97);
    return {
        {0, 0, 1280, 720, 0},                                      // the whole window
        {0, 0, 320, 240, 0},  {moving, 40, 320, 240, 0},           // surface target, view following
        {0, 0, 256, 256, 0},  {400, 300, 256, 256, 0},             // surface target, still view
        {0, 0, 200, 100, 0},  {600, 0, 200, 100, 15},              // surface target, turned view
        {0, 0, 512, 384, 0},  {0, 0, 1024, 768, 0},                // surface target, whole room
    };
}

void WithCache(benchmark::State& state) {
    RoomDraw_ResetState();
    RoomDrawValues_Reset();
    CCamera camera;
    int64_t frame = 0, items = 0;
    for (auto _ : state) {
        RoomDraw_Values().frameCounter = frame;
        for (const Area& a : FrameAreas(frame++)) {
            Camera_SetViewArea(a.x, a.y, a.w, a.h, a.angle, &camera);
            ++items;
        }
        benchmark::DoNotOptimize(camera.m_view);
    }
    const CameraViewCache& cache = RoomDraw_State().cameraCache;
    state.counters["hit_rate"] = static_cast<double>(cache.hits) / static_cast<double>(cache.hits + cache.misses);
    state.SetItemsProcessed(items);
    RoomDraw_ResetState();
    RoomDrawValues_Reset();
}

void WithoutCache(benchmark::State& state) {
    CCamera camera;
    int64_t frame = 0, items = 0;
    for (auto _ : state) {
        for (const Area& a : FrameAreas(frame++)) {
            camera.m_viewX = a.x;
            camera.m_viewY = a.y;
            camera.m_viewWidth = a.w;
            camera.m_viewHeight = a.h;
            camera.m_angle = a.angle;
            camera.BuildOrthographic(a.x + a.w * 0.5f, a.y + a.h * 0.5f);
            camera.Apply();
            ++items;
        }
        benchmark::DoNotOptimize(camera.m_view);
    }
    state.SetItemsProcessed(items);
}

BENCHMARK(WithCache);
BENCHMARK(WithoutCache);

} // namespace

KESTLE_BENCHMARK_MAIN()
