// The particle solver's water step against a plain loop doing the same neighbour work. A block of
// water particles (2,000 or 10,000, diameter 1 m) is dropped into a static open box and settled
// for 300 steps of 1/60 s; then each iteration times one `ParticleSystem::Solve` (gravity, the
// speed limit, collision with the box, integration, the neighbour grid and contacts, contacts
// with the box, weights, pressure and damping) and, beside it in the same run, a plain loop over
// the same positions: a uniform grid of one-diameter cells filled by counting sort, every pair
// within one diameter with its weight, the weights summed, the pressure accumulated and applied
// per pair, then damping per pair. Counters: solver_us and plain_us (mean microseconds a step),
// their ratio (goal at most 1.5), and particle_steps_per_s of the solver. The 10,000-particle
// step's time over the 2,000 one's is the growth figure (goal at most 6).

#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench_main.h"
#include "physics/particles/particle_system.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Walls and a floor around [0, width] x [.., 0], open at the top.
void BuildBox(b2World* world, float width, float height) {
    b2BodyDef definition;
    b2Body* box = world->CreateBody(&definition);
    b2PolygonShape side;
    side.SetAsBox(width * 0.5f + 1.0f, 0.5f, b2Vec2(width * 0.5f, 0.5f), 0.0f);
    box->CreateFixture(&side, 0.0f);
    side.SetAsBox(0.5f, height * 0.5f, b2Vec2(-0.5f, -height * 0.5f), 0.0f);
    box->CreateFixture(&side, 0.0f);
    side.SetAsBox(0.5f, height * 0.5f, b2Vec2(width + 0.5f, -height * 0.5f), 0.0f);
    box->CreateFixture(&side, 0.0f);
}

// The plain loop's state: positions (fixed), velocities (worked on), and the grid.
struct PlainWater {
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<float> weights;
    std::vector<float> pressures;
    std::vector<int32_t> cellStart;
    std::vector<int32_t> sorted;
    struct Pair {
        int32_t a, b;
        float w;
        b2Vec2 n;
    };
    std::vector<Pair> pairs;
    float minX = 0, minY = 0;
    int32_t columns = 0, rows = 0;
};

void PlainStep(PlainWater& s) {
    const int32_t n = static_cast<int32_t>(s.positions.size());
    const float diameter = 1.0f;
    // Counting sort into cells.
    s.minX = s.minY = b2_maxFloat;
    float maxX = -b2_maxFloat, maxY = -b2_maxFloat;
    for (const b2Vec2& p : s.positions) {
        s.minX = std::min(s.minX, p.x);
        s.minY = std::min(s.minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    s.columns = static_cast<int32_t>((maxX - s.minX) / diameter) + 1;
    s.rows = static_cast<int32_t>((maxY - s.minY) / diameter) + 1;
    s.cellStart.assign(static_cast<size_t>(s.columns) * s.rows + 1, 0);
    std::vector<int32_t> cellOf(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cx = static_cast<int32_t>((s.positions[i].x - s.minX) / diameter);
        const int32_t cy = static_cast<int32_t>((s.positions[i].y - s.minY) / diameter);
        cellOf[i] = cy * s.columns + cx;
        ++s.cellStart[cellOf[i] + 1];
    }
    for (size_t c = 1; c < s.cellStart.size(); ++c) s.cellStart[c] += s.cellStart[c - 1];
    s.sorted.resize(n);
    std::vector<int32_t> fill(s.cellStart.begin(), s.cellStart.end() - 1);
    for (int32_t i = 0; i < n; ++i) s.sorted[fill[cellOf[i]]++] = i;
    // Pairs within one diameter: own cell (later ones), right, and the three below.
    s.pairs.clear();
    auto consider = [&](int32_t a, int32_t b) {
        const b2Vec2 d = s.positions[b] - s.positions[a];
        const float d2 = b2Dot(d, d);
        if (d2 >= diameter * diameter) return;
        const float distance = std::sqrt(d2);
        s.pairs.push_back({a, b, 1.0f - distance / diameter, distance > 0 ? (1.0f / distance) * d : b2Vec2(0, 0)});
    };
    for (int32_t cy = 0; cy < s.rows; ++cy)
        for (int32_t cx = 0; cx < s.columns; ++cx) {
            const int32_t c = cy * s.columns + cx;
            for (int32_t i = s.cellStart[c]; i < s.cellStart[c + 1]; ++i) {
                const int32_t a = s.sorted[i];
                for (int32_t j = i + 1; j < s.cellStart[c + 1]; ++j) consider(a, s.sorted[j]);
                const int32_t neighbours[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
                for (const auto& offset : neighbours) {
                    const int32_t nx = cx + offset[0], ny = cy + offset[1];
                    if (nx < 0 || nx >= s.columns || ny >= s.rows) continue;
                    const int32_t other = ny * s.columns + nx;
                    for (int32_t j = s.cellStart[other]; j < s.cellStart[other + 1]; ++j) consider(a, s.sorted[j]);
                }
            }
        }
    s.weights.assign(n, 0.0f);
    for (const auto& pair : s.pairs) {
        s.weights[pair.a] += pair.w;
        s.weights[pair.b] += pair.w;
    }
    const float critical = diameter / kDt;
    const float perWeight = ParticleSystem::kPressureStrength * critical * critical;
    s.pressures.resize(n);
    for (int32_t i = 0; i < n; ++i) s.pressures[i] = perWeight * std::max(0.0f, std::min(s.weights[i], 5.0f) - 1.0f);
    const float perPressure = kDt / diameter;
    for (const auto& pair : s.pairs) {
        const b2Vec2 f = (perPressure * pair.w * (s.pressures[pair.a] + s.pressures[pair.b])) * pair.n;
        s.velocities[pair.a] -= f;
        s.velocities[pair.b] += f;
    }
    for (const auto& pair : s.pairs) {
        const float vn = b2Dot(s.velocities[pair.b] - s.velocities[pair.a], pair.n);
        if (vn < 0.0f) {
            const b2Vec2 f = (0.5f * pair.w * vn) * pair.n;
            s.velocities[pair.a] += f;
            s.velocities[pair.b] -= f;
        }
    }
}

void WaterStepAgainstPlainLoop(benchmark::State& state) {
    const int32_t wanted = static_cast<int32_t>(state.range(0));
    const float stride = ParticleSystem::kStride;
    const int32_t across = static_cast<int32_t>(std::sqrt(static_cast<float>(wanted))) + 1;
    const float width = across * stride + 4.0f;
    b2World world(b2Vec2(0.0f, 10.0f));
    BuildBox(&world, width, across * stride * 3.0f);
    ParticleSystem system(&world);
    b2PolygonShape block;
    const float half = across * stride * 0.5f;
    block.SetAsBox(half, wanted / static_cast<float>(across) * stride * 0.5f);
    ParticleGroupDef def;
    def.shape = &block;
    def.position.Set(width * 0.5f, -half - 1.0f);
    system.CreateParticleGroup(def);
    for (int i = 0; i < 300; ++i) {
        world.Step(kDt, 10, 10);
        system.Solve(kDt);
    }
    PlainWater plain;
    plain.positions.assign(system.Positions(), system.Positions() + system.Count());
    plain.velocities.assign(system.Velocities(), system.Velocities() + system.Count());

    double solverUs = 0, plainUs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        system.Solve(kDt);
        const auto t1 = std::chrono::steady_clock::now();
        PlainStep(plain);
        const auto t2 = std::chrono::steady_clock::now();
        solverUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        plainUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
        benchmark::DoNotOptimize(plain.velocities.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["particles"] = system.Count();
    state.counters["solver_us"] = solverUs / iterations;
    state.counters["plain_us"] = plainUs / iterations;
    state.counters["ratio"] = solverUs / plainUs;
    state.counters["particle_steps_per_s"] = system.Count() * iterations / (solverUs * 1e-6);
}

BENCHMARK(WaterStepAgainstPlainLoop)->Arg(2000)->Arg(10000)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
