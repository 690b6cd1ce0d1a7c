#pragma once

// Whole frames timed on the graphics device, for the drawing benchmarks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>

#include "platform/gpu/graphics_device_layer.h"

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
