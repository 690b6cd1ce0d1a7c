// Sprites drawn a frame: 10,000 moving 2 x 2 frames on a texture page, each drawn by its own call,
// as bench/draw_vs_love.sh draws them, into the back-buffer texture of an 800 x 600 device on
// llvmpipe. The device's own work is waited for outside the timed part, so the figures are the CPU
// time per sprite, llvmpipe's vertex work on the calling thread at each flush included: frame
// wrapping, culling, the quad and the batch (Direct), and the same through draw_sprite_ext's
// routine with its arguments read (Builtin). EngineSide takes GL apart: every sprite's four
// vertices are given back to the batch once written, so that it never fills and nothing reaches
// the device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "draw/sprites/builtins_sprite_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "platform/gpu/gl_device.h"
#include "platform/window/sdl_window.h"
#include "script/values/value.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

TPageEntry g_entry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0};

// The window, the device and a sprite of one 2 x 2 white frame, made once for the whole program;
// the sprite's index, or -1.
int32_t MakeSprite() {
    static int32_t index = -2;
    if (index != -2) return index;
    index = -1;
    if (!Bench_OpenDevice(kWidth, kHeight)) return index;
    const std::vector<uint32_t> white(4, 0xFFFFFFFFu);
    g_entry.texture = static_cast<int16_t>(
        Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(white.data()), 16));
    index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    sprite->m_frames = new TPageEntry*[1]{&g_entry};
    sprite->m_frameCount = 1;
    sprite->m_width = sprite->m_height = 2;
    sprite->m_boundingRadius = Sprite_BoundingRadius(2, 2, 0, 0);
    return index;
}

float X(int32_t i, int32_t frame) { return static_cast<float>((37 * i + 3 * frame) % kWidth); }
float Y(int32_t i, int32_t frame) { return static_cast<float>((91 * i + 2 * frame) % kHeight); }

void Direct(benchmark::State& state) {
    const int32_t index = MakeSprite();
    if (index < 0) return state.SkipWithError("no GL device");
    CSprite* sprite = Sprite_Data(index);
    const int32_t count = static_cast<int32_t>(state.range(0));
    Bench_TimeFrames(state, [&](int32_t frame) {
        GR_BeginFrame();
        for (int32_t i = 0; i < count; ++i) Sprite_Draw(sprite, 0, X(i, frame), Y(i, frame), 1, 1, 0, 0xFFFFFF, 1);
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EngineSide(benchmark::State& state) {
    const int32_t index = MakeSprite();
    if (index < 0) return state.SkipWithError("no GL device");
    CSprite* sprite = Sprite_Data(index);
    const int32_t count = static_cast<int32_t>(state.range(0));
    Bench_TimeFrames(state, [&](int32_t frame) {
        GR_BeginFrame();
        for (int32_t i = 0; i < count; ++i) {
            Sprite_Draw(sprite, 0, X(i, frame), Y(i, frame), 1, 1, 0, 0xFFFFFF, 1);
            GR_UnallocVerts(4);
        }
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Builtin(benchmark::State& state) {
    const int32_t index = MakeSprite();
    if (index < 0) return state.SkipWithError("no GL device");
    const int32_t count = static_cast<int32_t>(state.range(0));
    RValue args[9] = {RValue_Number(index), RValue_Number(0), RValue_Number(0), RValue_Number(0), RValue_Number(1),
                      RValue_Number(1),     RValue_Number(0), RValue_Number(0xFFFFFF), RValue_Number(1)};
    Bench_TimeFrames(state, [&](int32_t frame) {
        GR_BeginFrame();
        for (int32_t i = 0; i < count; ++i) {
            RValue result = RValue_Number(0);
            args[2] = RValue_Number(X(i, frame));
            args[3] = RValue_Number(Y(i, frame));
            F_DrawSpriteExt(&result, nullptr, nullptr, 9, args);
        }
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Direct)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(EngineSide)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(Builtin)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

KESTLE_BENCHMARK_MAIN()
