// A position along a 10,000-point path: which computed segment a distance falls on, found by the
// scan that walks the points in order and by a binary search over the distances (upper_bound),
// which must give the same index; and `CPath::GetPosition` as a whole (it searches). The
// distances asked for are spread over the whole path, so the scan walks half the points on
// average.
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "bench_main.h"
#include "objects/motion/path.h"

namespace {

constexpr int32_t kPoints = 10000;

const CPath& LongPath() {
    static const CPath path = [] {
        CPath p;
        std::vector<PathPoint> points;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> step(0.5f, 8.0f);
        float x = 0, y = 0;
        for (int32_t i = 0; i < kPoints; ++i) {
            points.push_back(PathPoint{x, y, 100.0f});
            x += step(random);
            y += std::sin(static_cast<float>(i) * 0.1f) * step(random);
        }
        p.Set(PATH_STRAIGHT, 0, 4, points);
        return p;
    }();
    return path;
}

std::vector<float> Fractions() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> t(0.0f, 1.0f);
    std::vector<float> fractions(1024);
    for (float& f : fractions) f = t(random);
    return fractions;
}

template <int32_t (CPath::*Find)(float) const>
void BM_Segment(benchmark::State& state) {
    const CPath& path = LongPath();
    const std::vector<float> fractions = Fractions();
    for (float f : fractions)
        if (path.SegmentByScan(path.GetLength() * f) != path.SegmentBySearch(path.GetLength() * f)) {
            state.SkipWithError("the scan and the search disagree");
            return;
        }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize((path.*Find)(path.GetLength() * fractions[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetPosition(benchmark::State& state) {
    const CPath& path = LongPath();
    const std::vector<float> fractions = Fractions();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(path.GetPosition(fractions[i++ & 1023]));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_Segment, &CPath::SegmentByScan)->Name("SegmentByScan");
BENCHMARK_TEMPLATE(BM_Segment, &CPath::SegmentBySearch)->Name("SegmentBySearch");
BENCHMARK(BM_GetPosition);

} // namespace

KESTLE_BENCHMARK_MAIN()
