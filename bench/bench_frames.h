#pragma once

// Whole frames timed on the graphics device, for the drawing benchmarks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/view.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

// The program's window under the offscreen driver and the GL device in it, with a 2-D view of the
// whole size: false when either cannot be made.
inline bool Bench_OpenDevice(int32_t width, int32_t height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    MemoryManager_EnablePools();
    WindowLayer_Install(&SdlWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&GlGraphicsDeviceLayer);
    if (!Window_Create(width, height) || !GR_D3D_Init(width, height, kStartShowOnce)) return false;
    GR_SetView2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    return true;
}

// Times whole frames, each up to the device's end of its work (waited for untimed); the first
// frames compile llvmpipe's code and grow the ring, untimed. A frame that takes a number is given
// its own, counted from 0 across the warm-up.
template <typename Frame>
void Bench_TimeFrames(benchmark::State& state, const Frame& frame) {
    int32_t number = 0;
    const auto run = [&] {
        if constexpr (std::is_invocable_v<const Frame&, int32_t>) frame(number++);
        else frame();
    };
    for (int warm = 0; warm < 3; ++warm) run();
    GraphicsDeviceLayer_Get()->waitIdle();
    for (auto _ : state) {
        run();
        state.PauseTiming();
        GraphicsDeviceLayer_Get()->waitIdle();
        state.ResumeTiming();
    }
}
