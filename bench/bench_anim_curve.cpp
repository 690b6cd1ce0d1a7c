// Animation-curve evaluation: AnimCurveChannel_Evaluate on a cached channel of each interpolation
// type (linear through 8 points, catmull-rom and bezier through 8 points at 16 iterations: 8, 113
// and 225 samples), beside a plain binary search and lerp over the same samples in a
// std::vector, which is the floor the cache can reach. One item is one evaluation; the inputs walk
// 0..1 in an order unrelated to the samples. The last case rebuilds the cache before every
// evaluation, as a script that moves a point each step makes it do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_sampling.h"

namespace {

CAnimCurveChannel* Channel(int32_t type) {
    auto* channel = new CAnimCurveChannel();
    channel->m_type = type;
    for (int i = 0; i < 8; ++i) {
        auto* point = new CCurvePoint();
        point->m_posx = static_cast<float>(i) / 7.0f;
        point->m_value = static_cast<float>((i * 37) % 11);
        point->m_outHandleX = 0.05f;
        point->m_inHandleX = -0.05f;
        channel->m_points.push_back(point);
    }
    return channel;
}

std::vector<float> Inputs() {
    std::vector<float> xs;
    for (int i = 0; i < 4096; ++i) xs.push_back(static_cast<float>((i * 2654435761u) % 10007u) / 10007.0f);
    return xs;
}

void Evaluate(benchmark::State& state) {
    MemoryManager_EnablePools();
    CAnimCurveChannel* channel = Channel(static_cast<int32_t>(state.range(0)));
    const std::vector<float> xs = Inputs();
    AnimCurveChannel_Evaluate(channel, 0.0f);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(AnimCurveChannel_Evaluate(channel, xs[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
    state.counters["samples"] = static_cast<double>(channel->m_samples.size());
}

// The same search and lerp over a copy of the channel's samples: no staleness check.
void PlainSearch(benchmark::State& state) {
    MemoryManager_EnablePools();
    CAnimCurveChannel* channel = Channel(static_cast<int32_t>(state.range(0)));
    AnimCurveChannel_Evaluate(channel, 0.0f);
    const std::vector<CurveSample> samples = channel->m_samples;
    const std::vector<float> xs = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        const float x = xs[i++ & 4095];
        auto after = std::upper_bound(samples.begin() + 1, samples.end() - 1, x,
                                      [](float v, const CurveSample& s) { return v < s.x; });
        const CurveSample& a = *(after - 1);
        const CurveSample& b = *after;
        benchmark::DoNotOptimize(a.value + (x - a.x) / (b.x - a.x) * (b.value - a.value));
    }
    state.SetItemsProcessed(state.iterations());
}

void RebuildEachTime(benchmark::State& state) {
    MemoryManager_EnablePools();
    CAnimCurveChannel* channel = Channel(static_cast<int32_t>(state.range(0)));
    const std::vector<float> xs = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        channel->m_points[3]->SetChanged();
        benchmark::DoNotOptimize(AnimCurveChannel_Evaluate(channel, xs[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Evaluate)->Arg(ANIMCURVE_LINEAR)->Arg(ANIMCURVE_CATMULL_ROM)->Arg(ANIMCURVE_BEZIER);
BENCHMARK(PlainSearch)->Arg(ANIMCURVE_LINEAR)->Arg(ANIMCURVE_CATMULL_ROM)->Arg(ANIMCURVE_BEZIER);
BENCHMARK(RebuildEachTime)->Arg(ANIMCURVE_CATMULL_ROM)->Arg(ANIMCURVE_BEZIER);

} // namespace

KESTLE_BENCHMARK_MAIN()
