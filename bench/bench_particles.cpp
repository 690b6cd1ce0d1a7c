// 100,000 particles of one type (two colours over the life, three alphas, gravity) in one system,
// the set kept whole (they live far longer than the run): each pass of the update timed alone and
// the whole update, a particle an item; then the whole system drawn as built-in square shapes into
// the back-buffer texture of an 800 x 600 device on llvmpipe, six vertices a particle written
// straight into the batch: with no device (the vertex writing alone), then into the device with its own
// work waited for outside the timed part.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "assets/textures/embedded_textures.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "draw/particles/particles.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/random_well512.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "platform/gpu/gl_device.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kParticles = 100000;

int32_t MakeSystem() {
    Particles_Reset();
    Random_SetSeed(7);
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, PT_SHAPE_SQUARE);
    ParticleType_SetSize(type, 0.05f, 0.1f, 0, 0);
    ParticleType_SetLife(type, 1 << 30, 1 << 30);
    ParticleType_SetColour2(type, 0x0000FF, 0xFF0000);
    ParticleType_SetAlpha2(type, 1, 0);
    ParticleType_SetSpeed(type, 0.5f, 2, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetGravity(type, 0.01f, 270);
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, kWidth, 0, kHeight, PT_EMITTER_RECTANGLE, PT_DISTR_LINEAR);
    ParticleEmitter_Burst(system, emitter, type, kParticles);
    ParticleEmitter_Destroy(system, emitter);
    return system;
}

template <void (*Pass)(int32_t)>
void TimePass(benchmark::State& state) {
    MemoryManager_EnablePools();
    const int32_t system = MakeSystem();
    for (auto _ : state) Pass(system);
    state.SetItemsProcessed(state.iterations() * kParticles);
}

bool MakeDevice() {
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    if (!Bench_OpenDevice(kWidth, kHeight)) return false;
    EmbeddedTextures_InitProgram();
    Particles_CreateTextures();
    made = 1;
    return true;
}

// The draw's own work alone: no device, so the batch goes nowhere when it fills or ends.
void WriteVertices(benchmark::State& state) {
    MemoryManager_EnablePools();
    EmbeddedTextures_InitProgram();
    Particles_CreateTextures();
    const int32_t system = MakeSystem();
    for (auto _ : state) {
        ParticleSystem_DrawIt(system);
        GR_FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void Draw(benchmark::State& state) {
    if (!MakeDevice()) return state.SkipWithError("no GL device");
    const int32_t system = MakeSystem();
    Bench_TimeFrames(state, [&] {
        GR_BeginFrame();
        ParticleSystem_DrawIt(system);
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * kParticles);
}

} // namespace

BENCHMARK(TimePass<ParticleSystem_LifePass>)->Name("LifePass")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimePass<ParticleSystem_MotionPass>)->Name("MotionPass")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimePass<ParticleSystem_AppearancePass>)->Name("AppearancePass")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimePass<ParticleSystem_Update>)->Name("Update")->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(Draw)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

KESTLE_BENCHMARK_MAIN()
