// Physics particles drawn as sprite frames: 10,000 particles of a world at scale 0.1 drawn with a
// 4 x 4 frame, on the null device (no GL: the batch is dropped at each flush, so only the
// selection and the vertex writing are timed). Draw is each particle in its own colour, DrawExt
// all in one colour, turned; beside them PlainLoop writes the same six vertices a particle into a
// block of the same size, with nothing selected or looked up: the floor the goal (1.3x) is set
// against. Callgrind (valgrind --tool=callgrind ... --benchmark_filter='^Draw$') puts the cost in
// the vertex writing, not in the counting pass (under 10 instructions a particle): the six
// corners are built once a draw, not once a particle through an index table.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "bench_main.h"
#include "graphics/device/vertex_batch.h"
#include "physics/draw/physics_particle_draw.h"
#include "physics/physics_world.h"

namespace {

constexpr int32_t kParticles = 10000;

TPageEntry g_frame{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};

struct Scene {
    CPhysicsWorld* world;
    int32_t sprite;
};

// Made once for the program and kept: the benchmark ends with the process.
const Scene& MakeScene() {
    static Scene scene = [] {
        const int32_t texture = Texture_AllocSlot();
        TextureEntry* page = Texture_GetEntry(texture);
        page->width = page->height = 64;
        page->texelWidth = page->texelHeight = 1.0f / 64.0f;
        g_frame.texture = static_cast<int16_t>(texture);
        const int32_t sprite = Sprite_AddEmpty();
        CSprite* data = Sprite_Data(sprite);
        data->m_frames = new TPageEntry*[1]{&g_frame};
        data->m_frameCount = 1;
        data->m_originX = data->m_originY = 2;
        auto* world = new CPhysicsWorld(0.1f, 60);
        for (int32_t i = 0; i < kParticles; ++i)
            world->CreateParticle(0, static_cast<float>(i % 800), static_cast<float>(i / 800 * 10), 0, 0, 0xFFFFFF,
                                  1, 0);
        return Scene{world, sprite};
    }();
    return scene;
}

void Draw(benchmark::State& state) {
    const Scene& scene = MakeScene();
    for (auto _ : state) {
        PhysicsParticles_Draw(scene.world, 0, 0, scene.sprite, 0);
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(Draw);

void DrawExt(benchmark::State& state) {
    const Scene& scene = MakeScene();
    for (auto _ : state) {
        PhysicsParticles_DrawExt(scene.world, 0, 0, scene.sprite, 0, 2.0f, 2.0f, 30.0f, 0x3366CC, 0.5f);
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(DrawExt);

void PlainLoop(benchmark::State& state) {
    const Scene& scene = MakeScene();
    const b2Vec2* positions = scene.world->m_particles.m_system.Positions();
    std::vector<TexturedVertex> block(static_cast<size_t>(kParticles) * 6);
    static constexpr float kX[6] = {-2, 2, 2, 2, -2, -2}, kY[6] = {-2, -2, 2, 2, 2, -2};
    static constexpr float kU[6] = {0, 1, 1, 1, 0, 0}, kV[6] = {0, 0, 1, 1, 1, 0};
    for (auto _ : state) {
        TexturedVertex* v = block.data();
        for (int32_t i = 0; i < kParticles; ++i) {
            const float px = positions[i].x * 10.0f, py = positions[i].y * 10.0f;
            for (int32_t k = 0; k < 6; ++k) *v++ = TexturedVertex{kU[k], kV[k], 0xFFFFFFFFu, px + kX[k], py + kY[k], 0};
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(PlainLoop);

} // namespace

KESTLE_BENCHMARK_MAIN()
