// Nine-slice sprites drawn a frame: 2,000 moving 24 x 24 sprites with insets of 8, each drawn to
// 60 x 40 into the back buffer of an 800 x 600 device on llvmpipe, the device's own work waited for
// outside the timed part (bench_frames.h).
//
// Stretched: every part stretched, the nine quads written straight into the batch; beside it
// NineParts, the same nine rectangles as nine part draws of the frame, which is what a game draws
// without nine-slice settings. Tiled: the sides and centre repeated, the mesh built once and moved
// per draw; beside it TiledRebuilt, the same with the mesh built again for every draw, which is
// what keeping the geometry saves. The EngineSide forms take GL apart: each sprite's vertices are
// given back to the batch once written, so that nothing reaches the device.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/tpage_entry.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "draw/sprites/nine_slice_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/textures/texture_create.h"
#include "graphics/textures/tpage_entry_draw.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kSide = 24;
constexpr int32_t kSprites = 2000;

TPageEntry g_entry{0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, 0};

// The device and a sprite of one white frame with its settings, made once for the program.
CSprite* MakeSprite() {
    static CSprite* sprite = nullptr;
    static bool tried = false;
    if (tried) return sprite;
    tried = true;
    if (!Bench_OpenDevice(kWidth, kHeight)) return nullptr;
    const std::vector<uint32_t> white(kSide * kSide, 0xFFFFFFFFu);
    g_entry.texture = static_cast<int16_t>(
        Texture_CreateFromData(kSide, kSide, reinterpret_cast<const uint8_t*>(white.data()), kSide * kSide * 4));
    sprite = Sprite_Data(Sprite_AddEmpty());
    sprite->m_frames = new TPageEntry*[1]{&g_entry};
    sprite->m_frameCount = 1;
    sprite->m_width = sprite->m_height = kSide;
    // Kept by the sprite alone: the benchmark runs no collection.
    sprite->m_nineSlice = new CNineSliceData();
    sprite->m_nineSlice->m_left = sprite->m_nineSlice->m_top = 8;
    sprite->m_nineSlice->m_right = sprite->m_nineSlice->m_bottom = 8;
    sprite->m_nineSlice->m_enabled = true;
    return sprite;
}

void SetModes(CSprite* sprite, int32_t sides, int32_t centre) {
    for (int32_t i = 0; i < 4; ++i) sprite->m_nineSlice->m_tileModes[i] = sides;
    sprite->m_nineSlice->m_tileModes[4] = centre;
    sprite->m_nineSlice->m_meshDirty = true;
}

float X(int32_t i, int32_t frame) { return static_cast<float>((37 * i + 3 * frame) % (kWidth - 60)); }
float Y(int32_t i, int32_t frame) { return static_cast<float>((91 * i + 2 * frame) % (kHeight - 40)); }

template <typename DrawOne>
void Frames(benchmark::State& state, const DrawOne& drawOne) {
    Bench_TimeFrames(state, [&](int32_t frame) {
        GR_BeginFrame();
        for (int32_t i = 0; i < kSprites; ++i) drawOne(X(i, frame), Y(i, frame));
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void Stretched(benchmark::State& state) {
    CSprite* sprite = MakeSprite();
    if (sprite == nullptr) return state.SkipWithError("no GL device");
    SetModes(sprite, NINE_SLICE_STRETCH, NINE_SLICE_STRETCH);
    Frames(state, [&](float x, float y) {
        NineSlice_Draw(sprite->m_nineSlice, x, y, 60, 40, 0, 0xFFFFFF, 1, 0, sprite, true);
    });
}

// The nine rectangles of the stretched picture, each a part of the frame scaled into place.
void NineParts(benchmark::State& state) {
    if (MakeSprite() == nullptr) return state.SkipWithError("no GL device");
    const float source[4] = {0, 8, 16, 24}, target[4] = {0, 8, 52, 60}, targetY[4] = {0, 8, 32, 40};
    Frames(state, [&](float x, float y) {
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c)
                TPageEntry_DrawPart(&g_entry, source[c], source[r], 8, 8, x + target[c], y + targetY[r],
                                    (target[c + 1] - target[c]) / 8, (targetY[r + 1] - targetY[r]) / 8, 0, 0xFFFFFF,
                                    1);
    });
}

// The tiled sprites, the mesh kept or built again for every draw, handed to the device or given
// back to the batch.
void TiledFrames(benchmark::State& state, bool rebuild, bool engineSide) {
    CSprite* sprite = MakeSprite();
    if (sprite == nullptr) return state.SkipWithError("no GL device");
    SetModes(sprite, NINE_SLICE_REPEAT, NINE_SLICE_REPEAT);
    CNineSliceData* data = sprite->m_nineSlice;
    Frames(state, [&](float x, float y) {
        if (rebuild) data->m_meshDirty = true;
        NineSlice_Draw(data, x, y, 60, 40, 0, 0xFFFFFF, 1, 0, sprite, true);
        if (engineSide) GR_UnallocVerts(static_cast<int32_t>(data->m_mesh.vertices.size()));
    });
}

void Tiled(benchmark::State& state) { TiledFrames(state, false, false); }
void TiledRebuilt(benchmark::State& state) { TiledFrames(state, true, false); }
void TiledEngineSide(benchmark::State& state) { TiledFrames(state, false, true); }
void TiledRebuiltEngineSide(benchmark::State& state) { TiledFrames(state, true, true); }

} // namespace

BENCHMARK(Stretched)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(NineParts)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(Tiled)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(TiledRebuilt)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(TiledEngineSide)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(TiledRebuiltEngineSide)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

KESTLE_BENCHMARK_MAIN()
